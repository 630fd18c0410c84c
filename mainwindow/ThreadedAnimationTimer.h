#pragma once
// The preview animation's timer in the program: a time-critical timer
// thread whose ticks arrive on the GUI thread.
#include "graphics/table/AnimationTimer.h"

class TThreadedTimer;

class TThreadedAnimationTimer final : public TAnimationTimer {
public:
    TThreadedAnimationTimer();
    ~TThreadedAnimationTimer() override;

    void Start(unsigned ms) override;
    void ClearInterval() override;
    void Stop() override;

private:
    TThreadedTimer *timer_ = nullptr; // frees itself once its thread ends
};
