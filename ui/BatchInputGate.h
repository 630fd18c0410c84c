#pragma once
// Between the items of a long batch on the GUI thread (adding many files,
// reloading, refreshing or exporting tagged items) pending events run once,
// so the window repaints and Escape can be pressed, while every other key,
// button and wheel event is dropped: no click queued during one item can
// start a second operation inside the batch. Linux has no key state to poll,
// so Escape presses are handed to the owner's mark instead.
//
// Input is held back only during a pass: a message box the batch shows
// between passes gets its input as usual.
#include <QObject>
#include <functional>

// While it lives, the user's keys, buttons, wheel, touch, drop and
// context-menu events are dropped application-wide; each Escape press runs
// onEscape. With holdClose, no window can be closed under the waiting caller
// either; with passModal, a modal box shown meanwhile gets its input.
class TUserInputHold final : public QObject {
public:
    explicit TUserInputHold(std::function<void()> onEscape, bool holdClose = false, bool passModal = false);
    ~TUserInputHold() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> onEscape_;
    bool holdClose_;
    bool passModal_;
};

class TBatchInputGate {
public:
    // onEscape runs for each Escape press seen during a pass.
    explicit TBatchInputGate(std::function<void()> onEscape = {}) : onEscape_(std::move(onEscape)) {}

    // Processes pending events once with user input held back; true when
    // Escape was pressed during this pass.
    bool Pass();

    // One pass of a gate of its own; sets escapeMark when Escape was pressed
    // and answers the mark (also when it was set before).
    static bool ProcessEventsGated(bool &escapeMark, const std::function<void()> &onEscape = {});

private:
    std::function<void()> onEscape_;
    bool escape_ = false;
};
