/*
 * Adapts a TThreadedTimer to the TAnimationTimer interface by forwarding each tick to OnTimer.
 * Stop drops the pointer, so Start and ClearInterval do nothing after it.
 */
#include "mainwindow/ThreadedAnimationTimer.h"

#include "ui/ThreadedTimer.h"

TThreadedAnimationTimer::TThreadedAnimationTimer() : timer_(new TThreadedTimer())
{
    timer_->OnTimer = [this](TThreadedTimer *) {
        if (OnTimer)
            OnTimer();
    };
}

TThreadedAnimationTimer::~TThreadedAnimationTimer() { Stop(); }

void TThreadedAnimationTimer::Start(unsigned ms)
{
    if (timer_)
        timer_->Start(ms, true);
}

void TThreadedAnimationTimer::ClearInterval()
{
    if (timer_)
        timer_->ClearInterval();
}

void TThreadedAnimationTimer::Stop()
{
    if (!timer_)
        return;
    // A terminated timer delivers nothing, so its handler may go with us.
    timer_->Stop();
    timer_->OnTimer = nullptr;
    timer_ = nullptr;
}
