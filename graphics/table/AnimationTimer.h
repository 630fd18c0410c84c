#pragma once
// The one-shot timer that drives the preview animation. The program's
// implementation runs on a timer thread and delivers each tick on the GUI
// thread; the graphic table only needs these four operations.
#include <functional>

class TAnimationTimer {
public:
    virtual ~TAnimationTimer() = default;

    // Called on the GUI thread for each tick.
    std::function<void()> OnTimer;

    // Arms one tick after `ms` milliseconds.
    virtual void Start(unsigned ms) = 0;
    // Arms nothing more; a wait already under way may still end in a tick.
    virtual void ClearInterval() = 0;
    // Ends the timer for good.
    virtual void Stop() = 0;
};
