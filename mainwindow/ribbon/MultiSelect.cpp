/*
 * Implements multi-select for one page's item list. TMultiSelectControl ties the page's checkable
 * Select action, its glow button and a three-entry menu to the list's TagMode and tags, and
 * TBatchVisitor walks the tagged items for a batch operation. The control keeps the action's
 * checked state and the button's down state in step with TagMode. When the list reports tag
 * changes and no tag is left, the end-of-selection rule leaves the mode and runs OnSelectionEnded.
 * Between items the visitor runs the event loop with an application-wide filter that drops user
 * input but records Escape in a shared flag, which the batch reads to stop.
 */
#include "mainwindow/ribbon/MultiSelect.h"

#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// This is one flag for the whole process. MarkEscapePressed sets it, and each batch clears it at
// its start and end.
std::atomic<bool> g_escapeMarked{false};

// Installed on the application while a batch lets events run between its
// items: Escape is marked, every other key, button and wheel event is
// dropped, so no click can start a second operation inside the batch.
class TBatchInputHold : public QObject {
public:
    TBatchInputHold() { qApp->installEventFilter(this); }
    ~TBatchInputHold() override { qApp->removeEventFilter(this); }

protected:
    // Returning true drops the event for every object in the application; an Escape press is
    // marked and then dropped too. Other event types, such as paints and timers, pass through, so
    // the window keeps drawing.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                MarkEscapePressed();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

// The start index is clamped to 0. Example with tags at 2 and 5: from 3 gives 5, and from 6 gives
// -1.
int NextTagged(const TCommonAdvPolyMenu *list, int from)
{
    for (int i = std::max(from, 0); i < list->GetCount(); ++i) {
        if (list->IsTagged(i))
            return i;
    }
    return -1;
}

// The table is indexed by page 0...3. Each row holds the object names for the action, the menu and
// the three menu entries, in that order.
const TMultiSelectNames kNames[] = {
    {"SelectGraphicsA", "SelectGraphicsAPM", "SelectAllMI", "ToggleSelectionsMI", "UnselectMI"},
    {"SelectFontsA", "SelectFontsAPM", "MenuItem6", "MenuItem7", "MenuItem8"},
    {"SelectMacrosA", "SelectMacrosAPM", "SelectAllMacrosMI", "ToggleMacroSelectMI", "DeselectAllMacrosMI"},
    {"SelectMessagesA", "SelectMessagesAPM", "MenuItem1", "MenuItem4", "MenuItem5"},
};

} // namespace

void MarkEscapePressed() { g_escapeMarked = true; }
void ClearEscapeMark() { g_escapeMarked = false; }
bool EscapeMarked() { return g_escapeMarked.load(); }

const TMultiSelectNames *MultiSelectNames(int page)
{
    // For a page outside the table the result is null, and the control then leaves all object
    // names as they are.
    return page >= 0 && page < int(std::size(kNames)) ? &kNames[page] : nullptr;
}

// ------------------------------------------------------------------ batch

int TBatchVisitor::Run(const TVisit &visit, TMultiSelectControl *control)
{
    // The per-run state is reset here, so a visitor reused for a second run starts clean.
    stoppedByEscape_ = false;
    ClearEscapeMark();
    int finished = 0;
    // The end rule runs however the batch ends, a throwing visit included.
    struct TEndRule {
        TMultiSelectControl *control;
        ~TEndRule()
        {
            if (control)
                control->EndOfSelection();
        }
    } endRule{control};
    if (!list_ || !visit)
        return 0;
    int index = NextTagged(list_, 0);
    while (index >= 0) {
        // The item pointer is taken before the visit so its index can be found again afterwards.
        TPolyItem *item = list_->List()->Item(index);
        if (!visit(index))
            break;
        // The visit may have removed its item or moved others.
        const int now = item ? list_->List()->IndexOf(item) : -1;
        // If the visit removed the item, index keeps its old value and the search restarts there,
        // where the next item now sits. Example: tags at 2 and 4; the visit removes item 2, so the
        // old item 4 becomes 3, and NextTagged(2) finds it.
        if (now >= 0) {
            list_->SetTag(now, false);
            index = now + 1;
        }
        // An item counts as finished even when the visit removed it.
        ++finished;
        {
            // The hold lives only for this processEvents call, so the filter is gone again before
            // the next visit runs.
            std::unique_ptr<TBatchInputHold> hold;
            if (HoldInput)
                hold = std::make_unique<TBatchInputHold>();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        // Escape stops the batch after the current item is finished and untagged; every later
        // tagged item stays tagged.
        if (EscapeMarked()) {
            stoppedByEscape_ = true;
            break;
        }
        index = NextTagged(list_, index);
    }
    // Clearing the mark again keeps an Escape pressed during this batch from stopping the next
    // one.
    ClearEscapeMark();
    return finished;
}

// ------------------------------------------------------------ the control

TMultiSelectControl::TMultiSelectControl(int page, TCommonAdvPolyMenu *list, TKitAction *selectAction,
                                         TGlowButton *button, QObject *parent)
    : QObject(parent), list_(list), action_(selectAction), button_(button)
{
    const TMultiSelectNames *names = MultiSelectNames(page);
    // The button owns its menu; without one the control does.
    menu_ = new QMenu(button);
    if (!button)
        ownedMenu_.reset(menu_);
    selectAll_ = menu_->addAction(QStringLiteral("&Select All Items"));
    toggle_ = menu_->addAction(QStringLiteral("&Toggle Selections"));
    deselectAll_ = menu_->addAction(QStringLiteral("&Deselect All Items"));
    if (names) {
        menu_->setObjectName(QString::fromLatin1(names->menu));
        selectAll_->setObjectName(QString::fromLatin1(names->selectAll));
        toggle_->setObjectName(QString::fromLatin1(names->toggle));
        deselectAll_->setObjectName(QString::fromLatin1(names->deselectAll));
    }
    connect(selectAll_, &QAction::triggered, this, [this] { SelectAll(); });
    connect(toggle_, &QAction::triggered, this, [this] { Toggle(); });
    connect(deselectAll_, &QAction::triggered, this, [this] { DeselectAll(); });

    if (action_) {
        // A name the action already has is kept; the table's name is used only when the action's
        // name is empty.
        if (names && action_->objectName().isEmpty())
            action_->setObjectName(QString::fromLatin1(names->action));
        action_->setCheckable(true);
        // The callbacks hold a QPointer, so once the control is destroyed they do nothing.
        QPointer<TMultiSelectControl> self(this);
        action_->OnExecute = [self](QObject *) {
            if (self)
                self->SelectButtonClick();
        };
        action_->OnUpdate = [self](QObject *) {
            if (self)
                self->UpdateSelectAction();
        };
    }
    if (button_) {
        if (action_)
            button_->SetAction(action_);
        button_->SetDropDownMenu(menu_);
    }
    if (list_) {
        // The earlier OnTagsChanged handler is kept and called first, so any other client of the
        // list still runs before TagsChanged.
        auto previous = list_->OnTagsChanged;
        QPointer<TMultiSelectControl> self(this);
        list_->OnTagsChanged = [self, previous](TCommonAdvPolyMenu *menu, int index) {
            if (previous)
                previous(menu, index);
            if (self)
                self->TagsChanged();
        };
    }
}

TMultiSelectControl::~TMultiSelectControl() = default;

bool TMultiSelectControl::IsMultiSelect() const { return list_ && list_->TagMode; }

void TMultiSelectControl::ShowButton(bool down)
{
    // Only changed states are written, so repeated calls with the same value leave the action and
    // button untouched.
    if (action_ && action_->isChecked() != down)
        action_->setChecked(down);
    if (button_ && button_->Down() != down)
        button_->SetDown(down);
}

void TMultiSelectControl::SetMode(bool on)
{
    if (list_)
        list_->TagMode = on;
    ShowButton(on);
}

void TMultiSelectControl::SelectButtonClick()
{
    if (!list_)
        return;
    // Leaving the mode untags every item first, while entering it keeps the existing tags.
    const bool on = !list_->TagMode;
    if (!on)
        list_->SetTagRange(0, list_->GetCount() - 1, false);
    SetMode(on);
}

void TMultiSelectControl::SelectAll()
{
    if (!list_)
        return;
    list_->SetTagRange(0, list_->GetCount() - 1, true);
    SetMode(true);
}

void TMultiSelectControl::Toggle()
{
    if (!list_)
        return;
    list_->ToggleTagRange(0, list_->GetCount() - 1);
    // The mode stays on only if some tag survives the inversion. Example: with all three items
    // tagged, Toggle leaves none tagged and turns the mode off.
    SetMode(list_->GetTaggedCount() > 0);
}

void TMultiSelectControl::DeselectAll()
{
    if (!list_)
        return;
    list_->SetTagRange(0, list_->GetCount() - 1, false);
    SetMode(false);
}

void TMultiSelectControl::TagsChanged()
{
    if (!list_)
        return;
    ShowButton(list_->TagMode);
    // This is how the mode ends when the user untags the last item by hand.
    if (list_->GetTaggedCount() == 0)
        EndOfSelection();
}

void TMultiSelectControl::EndOfSelection()
{
    // The rule does nothing while any item is still tagged. After a batch stopped by Escape or by
    // a false visit, the mode therefore stays on with the remaining tags.
    if (!list_ || list_->GetTaggedCount() > 0)
        return;
    SetMode(false);
    if (OnSelectionEnded)
        OnSelectionEnded();
}

void TMultiSelectControl::UpdateSelectAction()
{
    if (!action_)
        return;
    // CanSelect, when set, replaces the default rule that the list exists and has at least one
    // item.
    const bool enabled = CanSelect ? CanSelect() : (list_ && list_->GetCount() > 0);
    if (action_->isEnabled() != enabled)
        action_->setEnabled(enabled);
    // A disabled action unchecks itself and releases its button, but the list's TagMode is not
    // changed here.
    if (!enabled)
        ShowButton(false);
}

int TMultiSelectControl::VisitTagged(const TBatchVisitor::TVisit &visit, bool *stoppedByEscape)
{
    TBatchVisitor visitor(list_);
    // Passing this as the control makes the end-of-selection rule run after the batch.
    const int finished = visitor.Run(visit, this);
    if (stoppedByEscape)
        *stoppedByEscape = visitor.StoppedByEscape();
    return finished;
}
