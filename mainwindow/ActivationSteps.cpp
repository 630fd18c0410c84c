/*
 * Filters active and inactive notices. Notices within 500 ms of a resize set bounce_ and are
 * dropped. Others record the state and post a Step, which runs the callback only if no step came
 * within 500 ms and the state has not changed. Unsigned subtraction keeps intervals right across
 * clock wraparound.
 */
#include "mainwindow/ActivationSteps.h"

TActivationSteps::TActivationSteps(std::function<uint32_t()> clock, std::function<void(std::function<void()>)> post)
    : clock_(std::move(clock)), post_(std::move(post))
{
}

void TActivationSteps::Resized()
{
    lastResize_ = clock_();
    resized_ = true;
}

void TActivationSteps::ApplicationStateChanged(bool active)
{
    if (resized_ && clock_() - lastResize_ < kQuietMs) {
        bounce_ = true;
        return;
    }
    bounce_ = false;
    active_ = active;
    // The weak pointer fails once the object is destroyed, so a late post does nothing.
    post_([this, active, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            Step(active);
    });
}

void TActivationSteps::Step(bool activation)
{
    const uint32_t now = clock_();
    const bool tooSoon = stepped_ && now - lastStep_ < kQuietMs;
    lastStep_ = now;
    stepped_ = true;
    if (tooSoon || active_ != activation || bounce_)
        return;
    if (activation) {
        ++activations_;
        if (OnActivate)
            OnActivate();
    } else {
        ++deactivations_;
        if (OnDeactivate)
            OnDeactivate();
    }
}
