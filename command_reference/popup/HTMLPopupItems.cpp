// The parameter editor's item field and colour fields: the project's items
// taken from the pages' item lists with names from the pages, the sort
// buttons and the preview beside the field; the colour fields' drop-down of
// standard colours with "More Colors..." leading to the picker.
#include "command_reference/popup/HTMLPopup.h"

#include "foundation/Color.h"
#include "foundation/widgets/MessageBeep.h"
#include "ui/dialogs/ColorLiterals.h"
#include "ui/kit/SpinEdit.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/KitStyles.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/kit/OfficeSelector.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// Our own fixed previews: a grey frame with a sign inside.
QPixmap FixedPreview(int kind)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(192, 192, 192));
    p.drawRect(0, 0, 47, 47);
    switch (kind) {
    case THTMLPopup::pv_TextItemOk:
        p.setPen(QPen(QColor(0, 150, 0), 4));
        p.drawLine(12, 25, 21, 34);
        p.drawLine(21, 34, 37, 14);
        break;
    case THTMLPopup::pv_NoTextItem:
    case THTMLPopup::pv_NoPreview:
    default:
        p.setPen(QPen(QColor(200, 0, 0), 3));
        p.drawEllipse(QRect(12, 12, 24, 24));
        p.drawLine(16, 32, 32, 16);
        break;
    }
    return pixmap;
}

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

void THTMLPopup::SetItemMenu(int kind, TCommonAdvPolyMenu *menu)
{
    if (kind >= 0 && kind < 4)
        itemMenus_[kind] = menu;
}

void THTMLPopup::SetItemNameSource(int kind, TItemNameSource source)
{
    if (kind >= 0 && kind < 4)
        nameSources_[kind] = std::move(source);
}

QString THTMLPopup::GetItemName(int kind, int index) const
{
    return OnGetItemName ? OnGetItemName(kind, index) : QString();
}

void THTMLPopup::LoadItemEntries(ControlSlot &slot)
{
    static const char *const labels[] = {"Graphic", "Font", "Macro", "Message"};
    kindLabel_ = itemKind_ >= 0 ? QString::fromLatin1(labels[itemKind_]) : QString();
    itemEntries_.clear();
    itemPictures_.clear();
    if (itemKind_ >= 0 && itemMenus_[itemKind_]) {
        // The page's list: what it shows, and the names the page gives.
        TCommonAdvPolyMenu *menu = itemMenus_[itemKind_];
        const TCommonAdvPolyMenu::TCountPin pin(*menu);
        const int count = pin.Count();
        for (int j = 0; j < count; ++j) {
            TItemEntry e;
            e.number = j;
            e.name = GetItemName(itemKind_, j);
            e.caption = menu->GetItemCaption(j);
            e.description = menu->GetItemDescription(j);
            e.animated = itemKind_ == ik_Graphics && menu->GetGraphicNumber(j) == 1;
            if (itemKind_ == ik_Graphics || itemKind_ == ik_Fonts) {
                if (const QImage *picture = menu->GetItemPicture(j); picture && !picture->isNull())
                    itemPictures_[j] = *picture;
            }
            itemEntries_.push_back(e);
        }
    } else if (itemKind_ >= 0 && itemSources_[itemKind_]) {
        itemEntries_ = itemSources_[itemKind_]();
    }
    // A list that exists offers its none entry even while it is empty; a
    // list that was never handed over offers nothing.
    const bool listExists = itemKind_ >= 0 && (itemMenus_[itemKind_] || itemSources_[itemKind_]);
    if (listExists && slot.minimum < 0 && (itemEntries_.empty() || itemEntries_.front().number != -1)) {
        TItemEntry none;
        none.number = -1;
        none.name = itemKind_ == ik_Messages ? QStringLiteral("[No Message]") : QStringLiteral("[No Macro]");
        none.caption = none.name;
        itemEntries_.insert(itemEntries_.begin(), none);
    }
    for (TItemEntry &e : itemEntries_) {
        // Items without a name cannot be picked by name; an animated-only
        // parameter takes animated graphics only.
        if (itemByName_)
            e.enabled = e.enabled && !e.name.isEmpty() && e.number >= 0;
        if (itemAnimatedOnly_ && e.number >= 0 && !e.animated)
            e.enabled = false;
    }
    SortItems(itemEntries_, sortByName_, slot.minimum < 0);
}

void THTMLPopup::UpdateDropDownHeader()
{
    const QString kind = kindLabel_.isEmpty() ? QString() : kindLabel_ + QLatin1Char(' ');
    dropHeader_->setText(kind + (sortByName_ ? QStringLiteral("Items Sorted by Name")
                                             : QStringLiteral("Items Sorted by Index")));
}

void THTMLPopup::SortDropDownItems(bool byName)
{
    ControlSlot *slot = nullptr;
    for (ControlSlot &s : slots_)
        if (s.kind == ck_Items && s.inUse)
            slot = &s;
    sortByName_ = byName;
    SortItems(itemEntries_, byName, slot != nullptr && slot->minimum < 0);
    UpdateDropDownHeader();
    FillItemList();
    // The field's item keeps the selection.
    const QString text = slot ? static_cast<TKitEdit *>(slot->control)->Text() : QString();
    const int at = FindItem(itemEntries_, text, 0, itemByName_);
    if (at >= 0)
        itemList_->setCurrentRow(at);
}

void THTMLPopup::UpdateItemPreview(const QString &text)
{
    const bool textItems = itemKind_ != ik_Graphics && itemKind_ != ik_Fonts;
    const int at = FindItem(itemEntries_, text, 0, itemByName_);
    if (at < 0) {
        const int kind = textItems ? pv_NoTextItem : pv_NoPreview;
        if (previewKind_ != kind) {
            previewImage_->setPixmap(FixedPreview(kind));
            previewKind_ = kind;
            previewNumber_ = -1;
        }
        return;
    }
    const TItemEntry &e = itemEntries_[size_t(at)];
    if (textItems) {
        if (previewKind_ != pv_TextItemOk)
            previewImage_->setPixmap(FixedPreview(pv_TextItemOk));
        previewKind_ = pv_TextItemOk;
        previewNumber_ = e.number;
        return;
    }
    if (previewKind_ == pv_Item && previewNumber_ == e.number)
        return;
    // The item's picture at the top left of a white square with a silver
    // border.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::white);
    {
        QPainter p(&pixmap);
        if (auto it = itemPictures_.find(e.number); it != itemPictures_.end())
            p.drawImage(QPoint(0, 0), it->second);
        p.setPen(QColor(192, 192, 192));
        p.drawRect(0, 0, 47, 47);
    }
    previewImage_->setPixmap(pixmap);
    previewKind_ = pv_Item;
    previewNumber_ = e.number;
}

// ---------------------------------------------------------------- colour fields

namespace {

// The picker's custom colours into one selector (the program's picker, or a
// passing one that reads them from the settings).
void LoadSelectorCustomColors(TOfficeColorSelector *selector)
{
    if (!selector)
        return;
    if (TColorPickerForm *picker = TColorPickerForm::Instance()) {
        picker->LoadCustomColors(selector);
        return;
    }
    TColorPickerForm passing;
    passing.LoadCustomColors(selector);
}

} // namespace

TOfficeColorSelector *THTMLPopup::ColorSelector(int slotIndex) const
{
    int n = 0;
    for (const ControlSlot &slot : slots_) {
        if (slot.kind != ck_Color)
            continue;
        if (n == slotIndex)
            return n < int(colorSelectors_.size()) ? colorSelectors_[size_t(n)] : nullptr;
        ++n;
    }
    return nullptr;
}

void THTMLPopup::UpdateCustomColors()
{
    for (TOfficeColorSelector *selector : colorSelectors_)
        LoadSelectorCustomColors(selector);
}

void THTMLPopup::OpenColorSelector(ControlSlot &slot)
{
    if (!slot.inUse || slot.value == nullptr)
        return;
    // The click that closed the drop-down must not open it again.
    if (NowMs() - colorSelectorClosedAt_ < 300)
        return;
    int n = 0;
    for (ControlSlot &s : slots_) {
        if (&s == &slot)
            break;
        if (s.kind == ck_Color)
            ++n;
    }
    while (int(colorSelectors_.size()) <= n) {
        // Made on first use, for every colour field up to this one.
        const int index = int(colorSelectors_.size());
        ControlSlot *owner = nullptr;
        int k = 0;
        for (ControlSlot &s : slots_) {
            if (s.kind == ck_Color && k++ == index)
                owner = &s;
        }
        auto *selector = new TOfficeColorSelector(owner->control);
        selector->setObjectName(QStringLiteral("ColorSelector%1").arg(index));
        selector->AddStandardTools();
        ApplyColorSelectorStyle(selector);
        selector->hide();
        selector->OnDropDownClose = [this](QObject *) {
            colorSelectorClosedAt_ = NowMs();
            closeOnDeactivate_ = true;
        };
        selector->OnSelect = [this, owner, selector](QObject *, int tool) {
            if (tool < 0 || tool >= int(selector->Tools().size()))
                return;
            const TColorTool &t = selector->Tools()[size_t(tool)];
            if (t.Kind == TColorTool::tkColor) {
                ColorChosen(*owner, QColorToColor(t.Value));
            } else if (t.Kind == TColorTool::tkButton && t.Tag == 999) {
                // "More Colors...": the picker; cancelled, nothing changes.
                QTimer::singleShot(0, this, [this, owner] { PickSlotColor(*owner); });
            }
        };
        colorSelectors_.push_back(selector);
        LoadSelectorCustomColors(selector);
    }
    TOfficeColorSelector *selector = colorSelectors_[size_t(n)];
    // The drop-down opens under the field.
    selector->setGeometry(0, slot.control->height(), slot.control->width(), 0);
    selector->SetSelectedColor(ColorToQColor(TColor(uint32_t(*reinterpret_cast<int32_t *>(slot.value)) & 0xFFFFFF)));
    closeOnDeactivate_ = false;
    selector->DropDown();
}
