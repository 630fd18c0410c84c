/*
 * Runs a TPolyList as a menu of picture items. The list is either one the caller supplies or one
 * created and owned inside the dock panel. Either way, its handlers and two event hooks are routed
 * back into the menu. Kind (0 to 4) picks the item looks, whether items are numbered, and whether
 * image-text tiles replace the thumbnail items. While the list is empty it holds a single text
 * item with the empty caption. Selection, Ctrl/Shift tagging around an anchor item, page keys,
 * wheel steps and drag reordering are handled here and reported through the On… handlers.
 * SetUpdating brackets batches so that renumbering and column fitting run once, at the end.
 */
#include "ui/kit/ItemListMenu.h"

#include "foundation/Error.h"
#include "foundation/GuiThread.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/Styles.h"
#include "ui/WindowProcHook.h"
#include "ui/kit/KitBase.h"
#include "ui/kit/KitStyles.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <cstring>

namespace {

// The looks used when no styles form exists. The tagged and macro variants are derived from the
// plain look through the styles form's static helpers.
struct TDefaultLooks {
    TItemSampleLook sample;
    TItemSampleLook tagged = TStylesForm::Tagged(TItemSampleLook());
    TItemSampleLook macro = TStylesForm::Macro(TItemSampleLook());
    TItemSampleLook taggedMacro = TStylesForm::Tagged(TStylesForm::Macro(TItemSampleLook()));
    TItemSampleLook imageText = TStylesForm::ImageText();
    TPolyListLook list;
};
const TDefaultLooks &Defaults()
{
    // Built on first use and kept for the program's lifetime, so the returned references stay
    // valid.
    static const TDefaultLooks looks;
    return looks;
}

QString EmptyCaption()
{
    return TStylesForm::Instance() ? TStylesForm::Instance()->EmptySampleCaption
                                   : QStringLiteral("No items to display");
}

const TPolyListLook &ListLook()
{
    return TStylesForm::Instance() ? TStylesForm::Instance()->PolySampleAPM : Defaults().list;
}

} // namespace

namespace {
void DrawThumbnailFrame(QPainter &p, int w, int h, const TItemSampleLook &look);
} // namespace

// Fits a w×h picture into an m×m box, keeping its proportions, and centres it in the 48-pixel
// frame offset by 1. Pictures no larger than m are not enlarged, and a zero or negative size gives
// an empty rect. Example: 200×100 with m = 46 becomes 46×23 at (1, 12). A 1000×10 strip shrinks to
// height 0, which gives an empty target. The 64-bit product keeps large sizes from overflowing.
QRect FitItemThumbnail(int w, int h, int m)
{
    if (w <= 0 || h <= 0)
        return {};
    if (!(w <= m && h <= m)) {
        if (h < w) {
            h = std::min(m, int(qint64(h) * m * 1000 / w / 1000));
            w = m;
        } else {
            w = std::min(m, int(qint64(w) * m * 1000 / h / 1000));
            h = m;
        }
    }
    return QRect((46 - w) / 2 + 1, (46 - h) / 2 + 1, w, h);
}

// Extra pixels for item numbers longer than two digits: 6 per extra digit. Index 999 has 3 digits
// and gets 6. Index 1000 gets 12. Index 0 or less counts as 1 digit and gets 0.
int NumberWidthExtra(int index)
{
    const int digits = index <= 0 ? 1 : int(std::log10(double(index))) + 1;
    return digits > 2 ? 6 * digits - 12 : 0;
}

// ---------------------------------------------------------------- construction

TCommonAdvPolyMenu::TCommonAdvPolyMenu(QWidget *dockPanel, TPolyList *givenList, int kind)
    : dockPanel_(dockPanel), kind_(kind), alive_(std::make_shared<bool>(true))
{
    RequireGuiThread("TCommonAdvPolyMenu::TCommonAdvPolyMenu()");
    // An unknown kind throws before any list or hook is created.
    if (kind < 0 || kind > 4)
        throw EVylaError(QStringLiteral("Found undefined type in TCommonAdvPolyMenu()"));
    if (givenList)
        ApplyPolyListStyle(givenList, false, false);
    // Kind 4 gets no caption margin. For the others, AdjustNumberWidth adds the number width on
    // top of this base.
    CaptionMarginBase = kind == 4 ? 0 : SampleItem().CaptionMargin;
    ColumnWidth = ScaleToDpi(175);
    Numbered = kind == 1 || kind == 2;
    if (givenList) {
        list_ = givenList;
    } else {
        // The created list is owned and deleted by the menu. It goes into the dock panel's layout
        // if it has one, and is otherwise just sized to the panel.
        list_ = new TPolyList(dockPanel);
        list_->setObjectName(QStringLiteral("CommonAdvPolyMenu"));
        ownsList_ = true;
        if (dockPanel) {
            list_->setGeometry(dockPanel->rect());
            if (dockPanel->layout())
                dockPanel->layout()->addWidget(list_);
        }
    }
    // These lambdas capture this. For a list the menu does not own, the destructor clears them so
    // the list cannot call into a destroyed menu.
    list_->OnResize = [this](QObject *) { AdjustColumns(); };
    list_->OnStartDrag = [this](QObject *) { StartDrag(); };
    list_->OnDragOver = [](QObject *, int, bool &) {};
    list_->OnDragDrop = [this](QObject *) { Dropped = true; };
    list_->OnEndDrag = [this](QObject *) { EndDrag(); };
    // A deselection is allowed only when SelectItem has just armed AllowDeselect. The flag resets
    // on every request, so a deselection the list starts by itself is refused.
    list_->OnItemDeSelect = [this](QObject *, bool &allow) {
        allow = AllowDeselect;
        AllowDeselect = false;
    };
    list_->OnMouseDown = [this](QObject *, Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint &p) {
        MouseDown(b, m, p);
    };
    // Page keys move the selection through PageMove, and zeroing the key keeps the list from
    // acting on it as well.
    list_->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            PageMove(key == Qt::Key_PageUp);
            key = 0;
        }
    };
    // The same ListHook sees events sent to the list and events sent to its viewport.
    hook_ = std::make_unique<TWindowProcHook>(list_, &TCommonAdvPolyMenu::ListHook, this);
    viewportHook_ = std::make_unique<TWindowProcHook>(list_->viewport(), &TCommonAdvPolyMenu::ListHook, this);
    const TPolyListLook &look = ListLook();
    list_->SetSpacing(look.HorizontalSpacing, look.VerticalSpacing);
    list_->ShowFocus = look.ShowFocus;
    if (kind == 4)
        list_->SetReorder(false);
    // A new menu starts with the empty-list item, and its columns are fitted at once.
    ShowEmptyText();
    AdjustColumns();
}

TCommonAdvPolyMenu::~TCommonAdvPolyMenu()
{
    *alive_ = false;
    // Clearing with destroying set never dispatches posted events and frees the item objects. The
    // hooks are removed before an owned list is deleted.
    Clear(true);
    hook_.reset();
    viewportHook_.reset();
    if (ownsList_)
        delete list_;
    else if (list_) {
        list_->OnResize = nullptr;
        list_->OnStartDrag = nullptr;
        list_->OnDragOver = nullptr;
        list_->OnDragDrop = nullptr;
        list_->OnEndDrag = nullptr;
        list_->OnItemDeSelect = nullptr;
        list_->OnMouseDown = nullptr;
        list_->OnKeyDown = nullptr;
    }
}

// Kinds 1 and 2 use the macro look, kind 4 the image-text look, and the rest the plain sample
// look. Each comes from the styles form when one exists.
const TItemSampleLook &TCommonAdvPolyMenu::SampleItem() const
{
    const TStylesForm *s = TStylesForm::Instance();
    switch (kind_) {
    case 1:
    case 2:
        return s ? s->MacroWI : Defaults().macro;
    case 4:
        return s ? s->SampleITI : Defaults().imageText;
    default:
        return s ? s->SampleWI : Defaults().sample;
    }
}

const TItemSampleLook &TCommonAdvPolyMenu::TaggedSampleItem() const
{
    const TStylesForm *s = TStylesForm::Instance();
    if (kind_ == 1 || kind_ == 2)
        return s ? s->TaggedMacroWI : Defaults().taggedMacro;
    return s ? s->TaggedSampleWI : Defaults().tagged;
}

int TCommonAdvPolyMenu::RowHeight() const
{
    // One item's scaled height plus the list's vertical spacing, in pixels. PageMove and
    // ScrollWheelDelta step by this.
    return ScaleToFormDpi(list_, SampleItem().Height) + list_->VerticalSpacing;
}

void TCommonAdvPolyMenu::AdjustColumns()
{
    if (!list_)
        return;
    // Example: a 400-pixel-wide list with ColumnWidth 175 gets 2 columns. The result is never less
    // than 1. The item count here includes the empty-list item.
    const int columns = std::max(1, list_->width() / std::max(1, ColumnWidth));
    list_->SetAutoSizeMode(list_->Count() < columns ? asmNone : asmItems);
    if (list_->Columns() != columns)
        list_->SetColumns(columns);
}

// ---------------------------------------------------------------- items

void TCommonAdvPolyMenu::StyleWedgeItem(TWedgeItem *item, bool tagged)
{
    // SetTag keeps the caption colour it had before this restyle.
    const TItemSampleLook &s = tagged ? TaggedSampleItem() : SampleItem();
    // Heights and pictures follow the list's DPI; the 48-pixel thumbnail
    // is drawn once and shown at the scaled size.
    item->Height = ScaleToFormDpi(list_, s.Height);
    item->DescriptionSize = s.DescriptionSize;
    item->StatusLeftOffset = s.StatusLeftOffset;
    item->StatusTopOffset = s.StatusTopOffset;
    item->ImageWidth = ScaleToFormDpi(list_, s.ImageWidth);
    item->ImageHeight = ScaleToFormDpi(list_, s.ImageHeight);
    item->CaptionMargin = s.CaptionMargin;
    item->Enabled = s.Enabled;
    item->CaptionColor = s.CaptionColor;
    item->Background = s.Background;
    item->Border = s.Border;
}

void TCommonAdvPolyMenu::StyleImageTextItem(TImageTextItem *item)
{
    const TItemSampleLook &s = SampleItem();
    // The tile shows a bold caption and two lines below it: never less
    // than the list's font needs for them.
    QFont bold = list_->font();
    bold.setBold(true);
    // The minimum height is the bold line, two normal lines and 6 pixels. With a 16-pixel bold
    // height and 16-pixel line spacing that is 54.
    const int lines = QFontMetrics(bold).height() + 2 * QFontMetrics(list_->font()).lineSpacing() + 6;
    item->Height = std::max(ScaleToFormDpi(list_, s.Height), lines);
    item->CaptionMargin = s.CaptionMargin;
    item->Enabled = s.Enabled;
    item->CaptionColor = s.CaptionColor;
    // Marked selectable, so these tiles count in GetCount.
    item->Selectable = true;
}

// Runs before each numbered item is drawn, because the item's index, and so its number width, can
// change with removals and moves. Fields are written only when their value differs.
void TCommonAdvPolyMenu::AdjustNumberWidth(TPolyItem *item)
{
    auto *wedge = static_cast<TWedgeItem *>(item);
    const int index = item->Index();
    const int extra = NumberWidthExtra(index);
    // Example: a 175-pixel item whose number needs no extra width gets a status offset of 25 - 175
    // = -150.
    const int offset = 25 + extra - list_->ItemRect(index).width();
    if (wedge->StatusLeftOffset != offset)
        wedge->StatusLeftOffset = offset;
    if (wedge->CaptionMargin != CaptionMarginBase + extra)
        wedge->CaptionMargin = CaptionMarginBase + extra;
}

int TCommonAdvPolyMenu::AddItem(const QImage *image, const QString &caption, const QString &description, int number)
{
    RequireGuiThread("TCommonAdvPolyMenu::AddItem()");
    // Kind 4 holds only image-text tiles, so no thumbnail item is added and -1 is returned.
    if (kind_ == 4)
        return -1;
    auto *item = list_->AddItem<TWedgeItem>();
    // The new item is added first and the empty-list item, still at index 0, is removed after.
    // That is why the index is read only after styling.
    HideEmptyText();
    item->Caption = EscapeAmpersands(caption);
    item->Description = description;
    StyleWedgeItem(item, false);
    DrawItemImage(item, image);
    // Kind 0 items carry a numbered graphic object, which also gets its own copy of the image
    // further down.
    if (kind_ == 0)
        item->SetItemObject(std::make_unique<TGraphicObject>(dockPanel_, number));
    if (Numbered)
        item->OnItemStartDraw = [this](TPolyItem *it) { AdjustNumberWidth(it); };
    DrawGraphicItemImage(item, image);
    if (!Updating)
        RenumberItems();
    item->OnItemSelect = [this](TPolyItem *it, bool &allow) { ItemSelect(it, allow); };
    const int index = item->Index();
    // During a batch only the list's own selection moves. The remembered index makes
    // SetUpdating(false) renumber and refit the columns once. Outside a batch, the menu's
    // SelectItem also scrolls to the item.
    if (Updating) {
        PendingSelectIndex = index;
        list_->SelectItem(index);
    } else {
        SelectItem(index, false);
        AdjustColumns();
    }
    return index;
}

int TCommonAdvPolyMenu::AddImageTextItem(const QString &thumbText, const QColor &thumbColor, const QString &caption,
                                         const QString &description, const QString &objectText, int objectNumber)
{
    RequireGuiThread("TCommonAdvPolyMenu::AddImageTextItem()");
    auto *item = list_->AddItem<TImageTextItem>();
    HideEmptyText();
    item->Caption = EscapeAmpersands(caption);
    item->Description = description;
    StyleImageTextItem(item);
    DrawItemThumbnail(item, thumbText, thumbColor);
    // The handler is looked up at click time, so setting OnImageItemClick later still takes
    // effect.
    item->OnItemClick = [this](QObject *sender, TPolyItem *it) {
        if (OnImageItemClick)
            OnImageItemClick(sender, it);
    };
    auto object = std::make_unique<TStringObject>(objectText);
    object->Number = objectNumber;
    item->SetItemObject(std::move(object));
    AdjustColumns();
    return item->Index();
}

// Used for the empty-list item. It does not remove the empty-list item and does not refit columns.
int TCommonAdvPolyMenu::AddTextItem(const QString &caption, const QString &description, bool enabled)
{
    auto *item = list_->AddItem<TTextItem>();
    item->Caption = EscapeAmpersands(caption);
    item->Description = description;
    item->Enabled = enabled;
    item->CaptionColor = TStylesForm::Instance() ? TStylesForm::Instance()->EmptySampleCaptionColor
                                                 : QColor(0x80, 0x80, 0x80);
    item->CaptionMargin = 8;
    return item->Index();
}

bool TCommonAdvPolyMenu::DeleteItem(int index)
{
    // Only thumbnail items can be deleted, so the empty-list item and image-text tiles stay.
    if (!IsValidIndex(index) || list_->Item(index)->ItemClass() != TPolyItemClass::Wedge)
        return false;
    list_->RemoveItem(index);
    return true;
}

void TCommonAdvPolyMenu::RemoveItem(int index)
{
    RequireGuiThread("TCommonAdvPolyMenu::RemoveItem()");
    // If the removed item was selected, or nothing is selected, the previous item is selected
    // instead, or the first one when index 0 was removed. Example: removing selected item 3
    // selects 2.
    if (DeleteItem(index) && list_->Count() > 0) {
        const int selected = GetSelectedIndex();
        if (selected < 0 || selected == index)
            SelectItem(index == 0 ? 0 : index - 1, false);
        RenumberItems();
    }
    // Runs even when nothing was deleted. It adds the empty-list item only if the list is now
    // empty.
    ShowEmptyText();
}

void TCommonAdvPolyMenu::Clear(bool destroying)
{
    if (!list_)
        return;
    // The update is opened only when no batch is already open. Removing from the end keeps the
    // lower indices valid.
    if (!Updating)
        list_->BeginUpdate();
    for (int i = GetCount() - 1; i >= 0; --i) {
        list_->RemoveItem(i);
        // Dispatching while the menu and its owner are being destroyed
        // could hand a posted call the dying list: only in a plain clear.
        if (!destroying && i % 20 == 0)
            QCoreApplication::sendPostedEvents();
    }
    // This path returns with the list's update still open and no empty-list item. It only frees
    // the objects of items that remain.
    if (destroying) {
        FreeItemObjects();
        return;
    }
    ShowEmptyText();
    if (!Updating)
        list_->EndUpdate();
}

void TCommonAdvPolyMenu::FreeItemObjects()
{
    for (int i = 0; i < list_->Count(); ++i)
        list_->Item(i)->SetItemObject(nullptr);
}

void TCommonAdvPolyMenu::ShowEmptyText()
{
    // Adds the empty-list item only to an empty list, so repeated calls never stack text items.
    if (list_->Count() > 0)
        return;
    AddTextItem(EmptyCaption(), QString(), false);
    EmptyTextShown = true;
}

void TCommonAdvPolyMenu::HideEmptyText()
{
    if (!EmptyTextShown)
        return;
    // The empty-list item is always the only item, at index 0, until the first real item is added.
    list_->RemoveItem(0);
    EmptyTextShown = false;
}

bool TCommonAdvPolyMenu::MoveSelectedItem(int newIndex, bool renumber)
{
    const int selected = GetSelectedIndex();
    // Refuses a move with no selection, a move to the same place, or a target outside
    // 0..GetCount()-1.
    if (selected < 0 || newIndex == selected || newIndex < 0 || newIndex >= GetCount())
        return false;
    list_->MoveItem(selected, newIndex);
    if (renumber)
        RenumberItems();
    return true;
}

// ---------------------------------------------------------------- selection

bool TCommonAdvPolyMenu::IsValidIndex(int index) const { return index >= 0 && index < GetCount(); }

// Holds GetCount at its value from construction for the pin's lifetime. The destructor restores
// the previous pin, so pins nest.
TCommonAdvPolyMenu::TCountPin::TCountPin(const TCommonAdvPolyMenu &menu)
    : menu_(menu)
    , previous_(menu.pinnedCount_)
{
    // Cleared first so that GetCount computes a fresh count instead of returning an outer pin's
    // value.
    menu_.pinnedCount_ = -1;
    menu_.pinnedCount_ = menu_.GetCount();
}

TCommonAdvPolyMenu::TCountPin::~TCountPin() { menu_.pinnedCount_ = previous_; }

// While no pin is active, counts the items whose IsSelectable is true, so it can differ from
// list_->Count().
int TCommonAdvPolyMenu::GetCount() const
{
    if (!list_)
        return 0;
    if (pinnedCount_ >= 0)
        return pinnedCount_;
    int n = 0;
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Item(i)->IsSelectable())
            ++n;
    return n;
}

void TCommonAdvPolyMenu::SelectItem(int index, bool byUser)
{
    RequireGuiThread("TCommonAdvPolyMenu::SelectItem()");
    if (!IsValidIndex(index))
        return;
    // AllowDeselect is armed just before unselecting, so OnItemDeSelect lets this one deselection
    // through.
    if (list_->SelectedItem() && list_->SelectedIndex() != index) {
        AllowDeselect = true;
        list_->Unselect();
    }
    list_->ScrollToItem(index);
    list_->SelectItem(index);
    // ItemSelect clears SelectedByUser after OnItemSelected. It is set here after the list's own
    // select.
    SelectedByUser = byUser;
}


int TCommonAdvPolyMenu::GetSelectedIndex() const { return list_ ? list_->SelectedIndex() : -1; }

// The anchor follows every selection request, even a refused one. A SuppressSelect armed by
// MouseDown refuses exactly one request and then clears itself.
void TCommonAdvPolyMenu::ItemSelect(TPolyItem *item, bool &allow)
{
    const int index = item->Index();
    AnchorIndex = index;
    if (SuppressSelect) {
        allow = false;
        SuppressSelect = false;
        return;
    }
    allow = true;
    if (OnItemSelected)
        OnItemSelected(this, index);
    SelectedByUser = false;
}

void TCommonAdvPolyMenu::PageMove(bool up)
{
    const int h = std::max(1, RowHeight());
    // Visible rows divided by columns, at least 1. Example: a 300-pixel viewport, a 60-pixel row
    // and 2 columns give a step of 2.
    int step = std::max(1, list_->viewport()->height() / h / std::max(1, list_->Columns()));
    if (up)
        step = -step;
    const int count = GetCount();
    if (count == 0)
        return;
    // The result is clamped to the valid range. Paging down from no selection (-1) by 2 selects
    // item 1.
    SelectItem(std::clamp(GetSelectedIndex() + step, 0, count - 1), false);
}

int TCommonAdvPolyMenu::ScrollWheelDelta(int delta) const
{
    const int h = std::max(1, RowHeight());
    const int n = kind_ == 4 ? list_->Count() : GetCount();
    const int height = list_->viewport()->height();
    // Returns 0 when every item fits between the margins, so the wheel does not scroll.
    if (height - list_->TopMargin - list_->BottomMargin >= n * h - list_->VerticalSpacing)
        return 0;
    // Scrolls one row fewer than fit, at least one. Example: a 300-pixel viewport, no top margin
    // and 60-pixel rows scroll 240 pixels. The sign follows the wheel.
    const int rows = std::max(1, (height - list_->TopMargin) / h - 1);
    return delta < 0 ? -rows * h : rows * h;
}

TWedgeItem *TCommonAdvPolyMenu::GetItem(int index) const
{
    if (!IsValidIndex(index) || list_->Item(index)->ItemClass() != TPolyItemClass::Wedge)
        return nullptr;
    return static_cast<TWedgeItem *>(list_->Item(index));
}

QString TCommonAdvPolyMenu::GetItemCaption(int index) const
{
    return IsValidIndex(index) ? list_->Item(index)->Caption : QString();
}

QString TCommonAdvPolyMenu::GetItemDescription(int index) const
{
    return IsValidIndex(index) ? list_->Item(index)->Description : QString();
}

// The pointer refers to the item's own picture and is valid only while that item exists.
QImage *TCommonAdvPolyMenu::GetItemPicture(int index) const
{
    if (!IsValidIndex(index))
        return nullptr;
    TPolyItem *item = list_->Item(index);
    if (item->ItemClass() == TPolyItemClass::Wedge)
        return &static_cast<TWedgeItem *>(item)->Picture();
    if (item->ItemClass() == TPolyItemClass::ImageText)
        return &static_cast<TImageTextItem *>(item)->Picture;
    return nullptr;
}

void TCommonAdvPolyMenu::SetItemCaption(int index, const QString &caption)
{
    if (IsValidIndex(index)) {
        // Escaped the same way as in AddItem.
        list_->Item(index)->Caption = EscapeAmpersands(caption);
        list_->viewport()->update();
    }
}

void TCommonAdvPolyMenu::SetItemDescription(int index, const QString &description)
{
    if (IsValidIndex(index)) {
        list_->Item(index)->Description = description;
        list_->viewport()->update();
    }
}

void TCommonAdvPolyMenu::SetItemColor(int index, const QColor &color)
{
    if (IsValidIndex(index)) {
        list_->Item(index)->CaptionColor = color;
        list_->viewport()->update();
    }
}

int TCommonAdvPolyMenu::GetGraphicNumber(int index) const
{
    // Only kind 0 items carry graphic numbers. Any other kind, or an invalid index, gives 0.
    if (kind_ != 0 || !IsValidIndex(index))
        return 0;
    auto *object = dynamic_cast<TGraphicObject *>(list_->Item(index)->ItemObject());
    return object ? object->number : 0;
}

// ---------------------------------------------------------------- tags

bool TCommonAdvPolyMenu::IsTagged(int index) const
{
    // Bit 0 of Tag is the tag. SetTag leaves the other bits as they are.
    return IsValidIndex(index) && (list_->Item(index)->Tag & 1) != 0;
}

void TCommonAdvPolyMenu::SetTag(int index, bool tagged)
{
    TWedgeItem *item = GetItem(index);
    if (!item)
        return;
    // Restyling switches to the tagged or plain look but keeps a caption colour set through
    // SetItemColor.
    const QColor caption = item->CaptionColor;
    StyleWedgeItem(item, tagged);
    item->CaptionColor = caption;
    item->Tag = tagged ? (item->Tag | 1) : (item->Tag & ~1);
    list_->viewport()->update();
}

void TCommonAdvPolyMenu::ToggleTag(int index) { SetTag(index, !IsTagged(index)); }

void TCommonAdvPolyMenu::SetTagRange(int from, int to, bool tagged)
{
    // Works in either direction. It stops at the first invalid index, while ToggleTagRange skips
    // invalid ones.
    if (from > to)
        std::swap(from, to);
    SetUpdating(true);
    for (int i = from; i <= to; ++i) {
        if (!IsValidIndex(i))
            break;
        SetTag(i, tagged);
    }
    SetUpdating(false);
}

void TCommonAdvPolyMenu::ToggleTagRange(int from, int to)
{
    if (from > to)
        std::swap(from, to);
    SetUpdating(true);
    for (int i = from; i <= to; ++i)
        if (IsValidIndex(i))
            ToggleTag(i);
    SetUpdating(false);
}

// Counts over every list item, not only the selectable ones.
int TCommonAdvPolyMenu::GetTaggedCount() const
{
    int n = 0;
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Item(i)->Tag & 1)
            ++n;
    return n;
}

// ---------------------------------------------------------------- mouse, keys, drags

void TCommonAdvPolyMenu::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint &pos)
{
    // A plain click selects and moves the anchor. Tagging follows only with Ctrl or Shift, or in
    // tag mode. Ctrl toggles the item and remembers its new state. Shift tags from the anchor to
    // the item. Ctrl+Shift applies the remembered state to that range. Example: anchor 2 then
    // Shift-click 5 tags 2 through 5.
    if (kind_ == 4 || button != Qt::LeftButton)
        return;
    const int index = list_->ItemAt(pos);
    const bool valid = IsValidIndex(index);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (!ctrl && !shift && valid) {
        if (GetSelectedIndex() != index)
            SelectItem(index, true);
        AnchorIndex = index;
    }
    if (!valid || (!ctrl && !shift && !TagMode))
        return;
    if (ctrl && !shift) {
        ToggleTag(index);
        RangeTagValue = IsTagged(index);
    } else if (shift && !ctrl) {
        SetTagRange(AnchorIndex, index, true);
        RangeTagValue = true;
    } else if (ctrl && shift) {
        SetTagRange(AnchorIndex, index, RangeTagValue);
    } else {
        ToggleTag(index);
    }
    AnchorIndex = index;
    // Tag mode stays on while any item is tagged, so plain clicks keep toggling until none is
    // left.
    TagMode = GetTaggedCount() > 0;
    // The list's own selection that follows the press is refused once; an
    // item that is selected already gets none, so nothing is left armed.
    if (ctrl || shift)
        SuppressSelect = GetSelectedIndex() != index;
    else
        RangeTagValue = true;
    if (!TagMode)
        RangeTagValue = true;
    if (OnTagsChanged)
        OnTagsChanged(this, index);
}

void TCommonAdvPolyMenu::StartDrag()
{
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    // A drag started without the left button, or with Shift or Ctrl held, is cancelled from a
    // posted call. The weak flag and guarded pointer make that call do nothing if the menu or the
    // list is gone by then.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) || (mods & (Qt::ShiftModifier | Qt::ControlModifier))) {
        std::weak_ptr<bool> alive = alive_;
        QPointer<TPolyList> list = list_;
        PostMainThreadCall([alive, list] {
            if (!alive.expired() && *alive.lock() && list)
                list->CancelDrag();
        });
        return;
    }
    // The dragged item and its starting index are recorded, so EndDrag can report the move and
    // undo it if needed.
    DragItem = list_->SelectedItem();
    DragFromIndex = DragItem ? list_->IndexOf(DragItem) : -1;
    Dropped = false;
}

void TCommonAdvPolyMenu::EndDrag()
{
    const int current = DragItem ? list_->IndexOf(DragItem) : -1;
    // After a drop, OnItemMoved can veto the move, and the item is then moved back to its starting
    // index. Renumbering follows in every case.
    if (Dropped && DragItem && current >= 0 && DragFromIndex >= 0) {
        bool allow = true;
        if (OnItemMoved)
            OnItemMoved(this, DragFromIndex, current, allow);
        if (!allow)
            list_->MoveItem(list_->IndexOf(DragItem), DragFromIndex);
    }
    DragItem = nullptr;
    Dropped = false;
    RenumberItems();
}

QString TCommonAdvPolyMenu::ItemHintAt(const QPoint &viewportPos)
{
    const int index = list_->ItemAt(viewportPos);
    // The empty-list item gets no hint, and neither does an item when no handler is set.
    if (!IsValidIndex(index) || EmptyTextShown || !OnGetItemHint)
        return {};
    return OnGetItemHint(this, index);
}

void TCommonAdvPolyMenu::ListHook(void *context, QWidget *, QEvent *event, bool &handled)
{
    auto *self = static_cast<TCommonAdvPolyMenu *>(context);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Space:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The window's way on to the next control, as in every other
            // control; Ctrl and Alt with it stay the list's (in the main
            // window, Ctrl+Tab is taken by its walk before the list).
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return;
            handled = true;
            return;
        case Qt::Key_Delete:
            // Fires only on the first press, not on auto-repeat or release. The key is swallowed
            // either way.
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && self->OnDeleteKey)
                self->OnDeleteKey(self);
            handled = true;
            return;
        default:
            handled = true;
            return;
        }
    }
    case QEvent::ShortcutOverride:
        // Letters never reach the list, nor trigger shortcuts through it.
        return;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Right-button presses, releases and double clicks never reach the list.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            handled = true;
        return;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        QWidget *viewport = self->list_->viewport();
        const QPoint pos = viewport->mapFromGlobal(help->globalPos());
        const QString text = self->ItemHintAt(pos);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport, self->list_->ItemRect(self->list_->ItemAt(pos)));
        handled = true;
        return;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Negated so that a wheel turned away from the user, which gives a positive delta, scrolls
        // toward the top.
        self->list_->ScrollBy(-self->ScrollWheelDelta(wheel->angleDelta().y()));
        handled = true;
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------- pictures

void TCommonAdvPolyMenu::UpdateItemImage(int index, const QImage *image)
{
    // Replaces the thumbnail and, for kind 0, the graphic object's copy of the image.
    if (!IsValidIndex(index))
        return;
    DrawItemImage(list_->Item(index), image);
    DrawGraphicItemImage(list_->Item(index), image);
    list_->viewport()->update();
}


namespace {
// Our own thumbnail frame: a light card with a thin border.
void DrawThumbnailFrame(QPainter &p, int w, int h, const TItemSampleLook &look)
{
    p.fillRect(0, 0, w, h, look.FrameFill);
    p.setPen(look.FrameBorder);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
}
} // namespace

void TCommonAdvPolyMenu::DrawItemImage(TPolyItem *item, const QImage *image)
{
    // A null or empty image leaves the item's current picture unchanged.
    if (kind_ == 4 || !item || !image || image->isNull() || item->ItemClass() != TPolyItemClass::Wedge)
        return;
    // The frame is drawn once per look; each item copies it and gets the
    // fitted picture copied in unchanged (no blending with the frame).
    const TItemSampleLook &look = SampleItem();
    // The cached frame is redrawn only when the look's frame colours change.
    if (frameCache_.isNull() || frameFill_ != look.FrameFill || frameBorder_ != look.FrameBorder) {
        frameCache_ = QImage(48, 48, QImage::Format_RGB32);
        QPainter p(&frameCache_);
        DrawThumbnailFrame(p, 48, 48, look);
        frameFill_ = look.FrameFill;
        frameBorder_ = look.FrameBorder;
    }
    // The picture is fitted when the item is first shown: the source and the
    // frame are shared until then, so that what the caller does to its image
    // afterwards or a new look does not reach the item.
    const QRect target = FitItemThumbnail(image->width(), image->height(), kind_ == 3 ? 44 : 46);
    static_cast<TWedgeItem *>(item)->SetPictureSource([source = *image, frameLook = frameCache_, target] {
        QImage frame = frameLook.copy();
        // A picture far longer than wide (or the other way) fits as no
        // column (or no row) at all: the frame alone.
        if (target.isEmpty())
            return frame;
        // The thumbnail has no alpha: the picture is made opaque before it
        // is shrunk. Shrinking with alpha would go through the toolkit's
        // premultiplied round trip, whose rounding follows the processor's
        // vector unit, so the same picture gave other bytes on other machines.
        const QImage opaque = source.hasAlphaChannel() ? source.convertToFormat(QImage::Format_RGB32) : source;
        // Scaling is skipped at the same size. The final conversion gives 4 bytes per pixel, which
        // the row copy below needs.
        const QImage fitted = (opaque.size() == target.size()
                                   ? opaque
                                   : opaque.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                                  .convertToFormat(QImage::Format_RGB32);
        // RGB32 pixels take 4 bytes, hence x × 4. The target always lies inside the 48×48 frame,
        // at most up to pixel 47.
        for (int y = 0; y < target.height(); ++y)
            std::memcpy(frame.scanLine(target.y() + y) + target.x() * 4, fitted.constScanLine(y), size_t(target.width()) * 4);
        return frame;
    });
}

void TCommonAdvPolyMenu::DrawItemThumbnail(TPolyItem *item, const QString &text, const QColor &color)
{
    if (!item || item->ItemClass() != TPolyItemClass::ImageText)
        return;
    // A 48×36 tile. Text wider or taller than the tile starts at the left or top edge, and the
    // clip keeps it inside the border.
    QImage frame(48, 36, QImage::Format_RGB32);
    QPainter p(&frame);
    DrawThumbnailFrame(p, 48, 36, SampleItem());
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(text);
    const int th = fm.height();
    const int x = std::max(0, (48 - tw) / 2);
    const int y = std::max(0, (36 - th) / 2);
    p.setClipRect(QRect(QPoint(2, 2), QPoint(43, 31)));
    p.drawText(QRect(x, y, std::max(tw, 1), th), Qt::AlignLeft | Qt::AlignTop, text);
    p.end();
    static_cast<TImageTextItem *>(item)->Picture = frame;
}

void TCommonAdvPolyMenu::DrawGraphicItemImage(TPolyItem *item, const QImage *image)
{
    // Only kind 0 items keep the full image, on their graphic object.
    if (kind_ != 0 || !item || !image)
        return;
    if (auto *object = dynamic_cast<TGraphicObject *>(item->ItemObject()))
        object->image = *image;
}

// ---------------------------------------------------------------- batches

void TCommonAdvPolyMenu::SetUpdating(bool on)
{
    // Repeated on-calls open the list's update only once.
    if (on) {
        if (!Updating)
            list_->BeginUpdate();
        Updating = true;
        return;
    }
    if (Updating) {
        // If items were added in the batch, they are renumbered and the columns refitted once.
        // Updating is cleared meanwhile so those calls act, inside the list's still-open update.
        if (PendingSelectIndex >= 0) {
            Updating = false;
            RenumberItems();
            AdjustColumns();
            Updating = true;
            PendingSelectIndex = -1;
        }
        list_->EndUpdate();
        // Lets the list repaint before returning without handling user input.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    Updating = false;
}

// Numbers the thumbnail items 0, 1, 2… in list order, skipping other items, into their status
// caption.
void TCommonAdvPolyMenu::RenumberItems()
{
    if (!Updating)
        list_->BeginUpdate();
    int number = 0;
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Item(i)->ItemClass() == TPolyItemClass::Wedge)
            static_cast<TWedgeItem *>(list_->Item(i))->StatusCaption = QString::number(number++);
    if (!Updating)
        list_->EndUpdate();
}
