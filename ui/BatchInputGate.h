#pragma once
// Between the items of a long batch on the GUI thread (adding many files,
// reloading or exporting tagged items) pending events run once, so the
// window repaints and Escape can be pressed, while every other key, button
// and wheel event is dropped: no click can start a second operation inside
// the batch. Linux has no key state to poll, so Escape presses are passed
// to the owner's mark instead.
#include <functional>

class TBatchInputGate {
public:
    // onEscape runs for each Escape press seen while the gate is passed.
    explicit TBatchInputGate(std::function<void()> onEscape) : onEscape_(std::move(onEscape)) {}

    // Processes pending events once with user input held back; true when
    // Escape was pressed during this pass.
    bool Pass();

private:
    std::function<void()> onEscape_;
};
