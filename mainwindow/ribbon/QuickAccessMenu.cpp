/*
 * Implements the Quick Access Toolbar customize menu. A form in a pop-up lists one check item per
 * titled, enabled toolbar button; checking an item shows or hides its button, and dragging items
 * reorders the buttons. The constructor runs BuildItems, which fills the list from the toolbar,
 * then LoadSettings, which reorders and checks the items from the registry section, then
 * ApplyToToolBar, which makes the toolbar match the list. Mouse-down, drop and SetItemChecked post
 * ApplyToToolBar as a later call, and SaveSettings writes each item's signed position and the
 * toolbar's placement. The pop-up replaces the toolbar's customize-button drop-down, and its open
 * and close handlers press and release that button.
 */
#include "mainwindow/ribbon/QuickAccessMenu.h"

#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Every entry, including the per-caption order values and ShowBelow, is stored under this one
// registry section.
const QString kSection = QStringLiteral("QAT_Menu");

// The button a check item stands for.
class TButtonObject : public TItemObject {
public:
    // The button is held by QPointer, so a destroyed button reads back as null.
    explicit TButtonObject(TGlowButton *b) : button(b) {}
    QPointer<TGlowButton> button;
};

TGlowButton *ButtonOf(const TPolyItem *item)
{
    // The result is null for a missing item, for an item whose object is not a TButtonObject, or
    // for a destroyed button; ApplyToToolBar skips all three.
    auto *object = item ? dynamic_cast<TButtonObject *>(item->ItemObject()) : nullptr;
    return object ? object->button.data() : nullptr;
}

} // namespace

TQAT_MenuForm::TQAT_MenuForm(TQuickAccessToolBar *toolBar, QWidget *parent) : QWidget(parent), toolBar_(toolBar)
{
    setObjectName(QStringLiteral("QAT_MenuForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new TPolyList(this);
    list_->setObjectName(QStringLiteral("QAT_APM"));
    list_->TransparentItems = true;
    layout->addWidget(list_);
    BuildItems();
    LoadSettings();
    ApplyToToolBar();

    list_->viewport()->installEventFilter(this);
    list_->OnMouseDown = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &pos) {
        // The list turns the check mark after this; the toolbar follows it.
        const int index = list_->ItemAt(pos);
        // Only a mouse-down on a check item schedules an update; the header, separators and text
        // items are ignored.
        if (index < 0 || list_->Item(index)->ItemClass() != TPolyItemClass::Check)
            return;
        QPointer<TQAT_MenuForm> self(this);
        PostMainThreadCall([self] {
            if (self)
                self->ApplyToToolBar();
        });
    };
    list_->OnStartDrag = [this](QObject *) {
        TPolyItem *item = list_->SelectedItem();
        if (item && item->ItemClass() == TPolyItemClass::Check)
            return;
        QPointer<TPolyList> list(list_);
        // A drag that did not start on a check item is cancelled in a posted call, so only check
        // items can be dragged.
        PostMainThreadCall([list] {
            if (list)
                list->CancelDrag();
        });
    };
    // Drop targets are limited to the check-item block between the header and the first separator.
    list_->OnDragOver = [this](QObject *, int target, bool &allow) { allow = AllowDragTo(target); };
    list_->OnDragDrop = [this](QObject *) {
        QPointer<TQAT_MenuForm> self(this);
        PostMainThreadCall([self] {
            if (self)
                self->ApplyToToolBar();
        });
    };

    // The form's height is the sum of the item heights plus 4, and its width is fixed at 260.
    int height = 0;
    for (int i = 0; i < list_->Count(); ++i)
        height += list_->Item(i)->Height;
    resize(260, height + 4);

    // The host lives with the toolbar; this form lives in the host's window.
    auto *popup = new TFormPopup(toolBar_.data());
    popup_ = popup;
    popup->setObjectName(QStringLiteral("QAT_TPM"));
    popup->SetContent(this);
    popup->OnPopup = [this](QObject *) {
        SetRibbonHintWidth(-3);
        if (OnOpenChanged)
            OnOpenChanged(true);
        QPointer<TQuickAccessToolBar> bar(toolBar_);
        // The customize button is pressed in a posted call guarded by a QPointer, so a toolbar
        // destroyed in the meantime is skipped.
        PostMainThreadCall([bar] {
            if (bar && bar->CustomizeButton())
                bar->CustomizeButton()->SetDown(true);
        });
    };
    popup->OnClosePopup = [this](QObject *, bool) {
        SetRibbonHintWidth(-1);
        if (toolBar_ && toolBar_->CustomizeButton())
            toolBar_->CustomizeButton()->SetDown(false);
        // The list's selection is cleared on close, so the next open starts with no highlighted
        // item.
        list_->Unselect();
        if (OnOpenChanged)
            OnOpenChanged(false);
    };
    if (toolBar_ && toolBar_->CustomizeButton()) {
        // The customize button opens this menu instead of its own.
        TGlowButton *customize = toolBar_->CustomizeButton();
        // The button's own drop-down menu is cleared before this pop-up takes its place, and the
        // check style lets the button show a pressed state while the pop-up is open.
        customize->SetDropDownMenu(nullptr);
        customize->SetDropDownPopup(popup);
        customize->SetCheckStyle(true);
    }
}

TQAT_MenuForm::~TQAT_MenuForm()
{
    // This form may go with its pop-up or its tool bar while either is being
    // destroyed itself; a pop-up already past its own destructor no longer
    // casts to TFormPopup and is left to finish on its own.
    TFormPopup *popup = Popup();
    if (popup && popup->IsOpen())
        popup->ClosePopup(false);
    // The pop-up is deleted here only when the toolbar is already gone. Detaching this form from
    // its parent first keeps that deletion from reaching the form, which is already being
    // destroyed.
    if (popup && toolBar_.isNull()) {
        setParent(nullptr);
        delete popup;
    }
}

QString TQAT_MenuForm::CheckItemHint()
{
    return QStringLiteral("\u2022  Check / uncheck to display toolbar item\n\u2022  Drag to change order of appearance");
}

bool TQAT_MenuForm::eventFilter(QObject *watched, QEvent *event)
{
    // Tooltip events on the viewport are always consumed: a check item shows the hint for its own
    // rectangle, and any other spot hides the tooltip.
    if (watched == list_->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = list_->ItemAt(help->pos());
        if (index >= 0 && list_->Item(index)->ItemClass() == TPolyItemClass::Check)
            QToolTip::showText(help->globalPos(), CheckItemHint(), list_->viewport(), list_->ItemRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TQAT_MenuForm::BuildItems()
{
    list_->BeginUpdate();
    // The header sits at index 0, so the check items occupy indices 1...n, followed by a
    // separator, the toolbar-place item, a separator and Close.
    auto *header = list_->AddItem<THeaderItem>();
    header->Caption = QStringLiteral("Customize Quick Access Toolbar");
    header->Enabled = false;
    header->Tag = 0;
    if (toolBar_) {
        int left = -1;
        for (const QPointer<TGlowButton> &b : toolBar_->Buttons()) {
            // Destroyed buttons, buttons without a hint title and disabled buttons are left out. A
            // hidden but enabled button still appears, unchecked.
            if (!b || b->OfficeHint().Title.isEmpty() || !b->isEnabled())
                continue;
            auto *item = list_->AddItem<TCheckItem>();
            item->Caption = b->OfficeHint().Title;
            // A button without the qatTag property gets tag 0.
            item->Tag = b->property("qatTag").toInt();
            item->Checked = !b->isHidden();
            item->Picture = b->Icon();
            item->Height = 24;
            item->SetItemObject(std::make_unique<TButtonObject>(b));
            checks_.push_back(item);
            // buttonWidth_ is taken from the leftmost listed button, at least 1, and
            // ApplyToToolBar uses it as the horizontal step.
            if (left < 0 || b->x() < left) {
                left = b->x();
                buttonWidth_ = std::max(1, b->width());
            }
        }
        startLeft_ = toolBar_->LeftMargin();
    }
    // Algorithm 1 orders by tag; equal tags keep the toolbar's order.
    std::vector<TCheckItem *> ordered = checks_;
    // Example: toolbar order A, B, C with tags 2, 0, 2 becomes B, A, C.
    std::stable_sort(ordered.begin(), ordered.end(), [](TCheckItem *a, TCheckItem *b) { return a->Tag < b->Tag; });
    for (size_t i = 0; i < ordered.size(); ++i)
        list_->MoveItem(list_->IndexOf(ordered[i]), int(i) + 1);
    checks_ = ordered;
    list_->AddItem<TSeparatorItem>()->Height = 1;
    showToolbarItem_ = list_->AddItem<TTextItem>();
    showToolbarItem_->Height = 24;
    showToolbarItem_->OnItemSelect = [this](TPolyItem *, bool &allow) {
        allow = false;
        if (TFormPopup *popup = Popup())
            popup->ClosePopup(true);
        ToggleToolBarPlace();
    };
    list_->AddItem<TSeparatorItem>()->Height = 1;
    auto *closeItem = list_->AddItem<TTextItem>();
    closeItem->Caption = QStringLiteral("&Close Menu");
    closeItem->Height = 24;
    closeItem->OnItemSelect = [this](TPolyItem *, bool &allow) {
        allow = false;
        if (TFormPopup *popup = Popup())
            popup->ClosePopup(true);
    };
    list_->EndUpdate();
}

void TQAT_MenuForm::LoadSettings()
{
    std::vector<TQuickAccessEntry> entries;
    for (TCheckItem *c : checks_)
        entries.push_back({c->Caption, c->Tag, c->Checked});
    TMyRegistry *registry = GetMyRegistry();
    std::vector<TQuickAccessEntry> ordered = entries;
    // Registry keys are the item captions. The lookup returns nullopt when there is no registry or
    // when the stored value equals the kQatNotStored default.
    ApplyStoredQuickAccess(ordered, [registry](const QString &key) -> std::optional<int> {
        if (!registry)
            return std::nullopt;
        const int value = registry->ReadInteger(key, kQatNotStored, kSection);
        if (value == kQatNotStored)
            return std::nullopt;
        return value;
    });
    // Match the ordered entries back to their items (captions are unique).
    std::vector<TCheckItem *> items;
    for (const TQuickAccessEntry &e : ordered) {
        // An entry whose caption matches no item is skipped, and checks_ is rebuilt from the
        // matched items only.
        auto it = std::find_if(checks_.begin(), checks_.end(), [&](TCheckItem *c) { return c->Caption == e.key; });
        if (it == checks_.end())
            continue;
        (*it)->Tag = e.tag;
        (*it)->Checked = e.checked;
        items.push_back(*it);
    }
    list_->BeginUpdate();
    for (size_t i = 0; i < items.size(); ++i)
        list_->MoveItem(list_->IndexOf(items[i]), int(i) + 1);
    list_->EndUpdate();
    checks_ = items;
    if (toolBar_ && registry)
        toolBar_->SetBelow(registry->ReadInteger(QStringLiteral("ShowBelow"), 0, kSection) != 0);
    UpdateShowToolbarCaption();
}

void TQAT_MenuForm::SaveSettings() const
{
    TMyRegistry *registry = GetMyRegistry();
    if (!registry)
        return;
    int position = 0;
    for (int i = 0; i < list_->Count(); ++i) {
        TPolyItem *item = list_->Item(i);
        if (item->ItemClass() != TPolyItemClass::Check)
            continue;
        ++position;
        // Example: A checked, B unchecked, C checked are written as A=1, B=-2, C=3. The magnitude
        // is the 1-based order and the sign is the checked state.
        registry->WriteInteger(item->Caption, static_cast<TCheckItem *>(item)->Checked ? position : -position, kSection);
    }
    registry->WriteInteger(QStringLiteral("ShowBelow"), toolBar_ && toolBar_->IsBelow() ? 1 : 0, kSection);
}

QStringList TQAT_MenuForm::ItemCaptions() const
{
    QStringList captions;
    for (int i = 0; i < list_->Count(); ++i) {
        if (list_->Item(i)->ItemClass() == TPolyItemClass::Check)
            captions << list_->Item(i)->Caption;
    }
    return captions;
}

// checkIndex counts check items only, from 0; an index past the last one returns false.
bool TQAT_MenuForm::IsItemChecked(int checkIndex) const
{
    int n = 0;
    for (int i = 0; i < list_->Count(); ++i) {
        // n advances only on check items, because the && skips n++ for every other item class.
        if (list_->Item(i)->ItemClass() == TPolyItemClass::Check && n++ == checkIndex)
            return static_cast<TCheckItem *>(list_->Item(i))->Checked;
    }
    return false;
}

void TQAT_MenuForm::SetItemChecked(int checkIndex, bool checked)
{
    int n = 0;
    for (int i = 0; i < list_->Count(); ++i) {
        if (list_->Item(i)->ItemClass() == TPolyItemClass::Check && n++ == checkIndex) {
            static_cast<TCheckItem *>(list_->Item(i))->Checked = checked;
            // The list is repainted and ApplyToToolBar is posted, so the toolbar follows the
            // change just as it does after a click.
            list_->viewport()->update();
            QPointer<TQAT_MenuForm> self(this);
            PostMainThreadCall([self] {
                if (self)
                    self->ApplyToToolBar();
            });
            return;
        }
    }
}

int TQAT_MenuForm::FirstSeparatorIndex() const
{
    for (int i = 0; i < list_->Count(); ++i) {
        if (list_->Item(i)->ItemClass() == TPolyItemClass::Separator)
            return i;
    }
    // Without a separator the whole list counts as the check-item block.
    return list_->Count();
}

// Example: header at 0, four checks at 1...4 and a separator at 5 allow targets 1...4 and refuse 0
// and 5.
bool TQAT_MenuForm::AllowDragTo(int listIndex) const { return listIndex >= 1 && listIndex < FirstSeparatorIndex(); }

void TQAT_MenuForm::ApplyToToolBar()
{
    if (!toolBar_)
        return;
    // Each shown button is put at its place in the menu's order; the
    // toolbar's own arrangement then keeps that order.
    int x = startLeft_;
    for (int i = 0; i < list_->Count(); ++i) {
        TPolyItem *item = list_->Item(i);
        if (item->ItemClass() != TPolyItemClass::Check)
            continue;
        TGlowButton *button = ButtonOf(item);
        if (!button)
            continue;
        const bool shown = static_cast<TCheckItem *>(item)->Checked;
        button->setVisible(shown);
        if (shown) {
            button->move(x, button->y());
            x += buttonWidth_;
        }
    }
    toolBar_->Arrange();
    // While the pop-up is open, its window follows the customize button's new global x, keeping
    // its own y.
    if (TFormPopup *popup = Popup(); popup && popup->IsOpen() && toolBar_->CustomizeButton() && popup->PopupWindow()) {
        QWidget *w = popup->PopupWindow();
        const QPoint at = toolBar_->CustomizeButton()->mapToGlobal(QPoint(0, 0));
        w->move(at.x(), w->y());
    }
}

void TQAT_MenuForm::ToggleToolBarPlace()
{
    if (!toolBar_)
        return;
    toolBar_->SetBelow(!toolBar_->IsBelow());
    UpdateShowToolbarCaption();
}

void TQAT_MenuForm::UpdateShowToolbarCaption()
{
    // The caption names the place the toolbar would move to, the opposite of where it is now.
    showToolbarItem_->Caption = toolBar_ && toolBar_->IsBelow() ? QStringLiteral("Show &Toolbar on Top")
                                                                  : QStringLiteral("Show &Toolbar Below");
    list_->viewport()->update();
}

QString TQAT_MenuForm::ShowToolbarCaption() const { return showToolbarItem_->Caption; }
