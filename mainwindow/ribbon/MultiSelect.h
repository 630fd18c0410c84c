#pragma once
// Several items of one page's item list at once: the page's Select button
// and its menu switch the list's multi-select mode and its tags, and batch
// operations (remove, save, export, reload, refresh) walk the tagged items
// through TBatchVisitor, which the user can stop with Escape.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QAction;
class TCommonAdvPolyMenu;
class TGlowButton;
class TKitAction;

// Escape pressed since the mark was last cleared. Linux has no key state
// that can be asked while the GUI thread is busy, so the main window's
// application filter marks every Escape press and a batch reads the mark.
void MarkEscapePressed();
void ClearEscapeMark();
bool EscapeMarked();

class TMultiSelectControl;

// Visits the tagged items of a list in list order and untags each one it
// finished. Between items it lets events run (so that Escape can be
// pressed) while all other user input is held back, and stops once Escape
// was pressed. A visit may remove its item.
class TBatchVisitor {
public:
    // visit(index) returns false to stop the batch after that item (its
    // item is then not untagged).
    using TVisit = std::function<bool(int index)>;

    explicit TBatchVisitor(TCommonAdvPolyMenu *list) : list_(list) {}

    // Runs the batch; the end-of-selection rule of the control (when given)
    // runs afterwards on every path. Returns the number of items finished.
    int Run(const TVisit &visit, TMultiSelectControl *control = nullptr);

    bool StoppedByEscape() const { return stoppedByEscape_; }
    // Whether input other than Escape is held back while the batch runs
    // between items (on by default; a test may switch it off).
    bool HoldInput = true;

private:
    TCommonAdvPolyMenu *list_;
    bool stoppedByEscape_ = false;
};

// The names of one page's multi-select controls.
struct TMultiSelectNames {
    const char *action;      // SelectGraphicsA ...
    const char *menu;        // SelectGraphicsAPM ...
    const char *selectAll;   // "&Select All Items"
    const char *toggle;      // "&Toggle Selections"
    const char *deselectAll; // "&Deselect All Items"
};
// For pages 0 (Graphics) ... 3 (Messages); null for any other page.
const TMultiSelectNames *MultiSelectNames(int page);

// Binds an item list to its Select action, the action's button and the
// button's menu. The action is checkable; its button shows the list's
// multi-select mode.
class TMultiSelectControl : public QObject {
public:
    // page picks the names (0...3). The control chains the list's
    // OnTagsChanged and takes the action's OnExecute and OnUpdate; button
    // may be null (the action then has other clients).
    TMultiSelectControl(int page, TCommonAdvPolyMenu *list, TKitAction *selectAction, TGlowButton *button,
                        QObject *parent = nullptr);
    ~TMultiSelectControl() override;

    // The Select action's enable rule ("a graphic exists"); unset: the list
    // has items.
    std::function<bool()> CanSelect;
    // Runs after the end-of-selection rule left multi-select mode (the
    // graphic and font lists recount what Refresh can act on).
    std::function<void()> OnSelectionEnded;

    TCommonAdvPolyMenu *List() const { return list_; }
    QMenu *Menu() const { return menu_; }
    QAction *SelectAllItem() const { return selectAll_; }
    QAction *ToggleItem() const { return toggle_; }
    QAction *DeselectAllItem() const { return deselectAll_; }

    bool IsMultiSelect() const;

    // The Select button: the mode is inverted; leaving it untags all.
    void SelectButtonClick();
    void SelectAll();
    void Toggle();
    void DeselectAll();
    // The list reported that its tags changed.
    void TagsChanged();
    // After a batch, and whenever the list has no tagged item left: such a
    // list leaves multi-select mode and the button is released.
    void EndOfSelection();
    // The Select action's update: enabled by the rule; a disabled action
    // releases its button.
    void UpdateSelectAction();

    // Walks the tagged items (TBatchVisitor) and applies the end rule.
    int VisitTagged(const TBatchVisitor::TVisit &visit, bool *stoppedByEscape = nullptr);

private:
    void SetMode(bool on);
    void ShowButton(bool down);

    TCommonAdvPolyMenu *list_;
    QPointer<TKitAction> action_;
    QPointer<TGlowButton> button_;
    QMenu *menu_ = nullptr;
    std::unique_ptr<QMenu> ownedMenu_;
    QAction *selectAll_ = nullptr;
    QAction *toggle_ = nullptr;
    QAction *deselectAll_ = nullptr;
};
