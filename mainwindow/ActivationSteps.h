#pragma once
// The steps that run when the program becomes active or inactive, kept
// apart from resizes and from each other by 500 ms.
#include <cstdint>
#include <functional>
#include <memory>

class TActivationSteps {
public:
    static constexpr uint32_t kQuietMs = 500;

    // clock: milliseconds (monotonic); post: runs a function after the
    // current event (the main window passes PostMainThreadCall).
    TActivationSteps(std::function<uint32_t()> clock, std::function<void(std::function<void()>)> post);

    void Resized();
    void ApplicationStateChanged(bool active);

    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;

    // Test window: the tests look inside through these; the program does not call them.
    int ActivationsRun() const { return activations_; }
    int DeactivationsRun() const { return deactivations_; }

    // No resize and no step within the last kQuietMs: a change of state now
    // is taken.
    bool Quiet() const
    {
        const uint32_t now = clock_();
        return (!resized_ || now - lastResize_ >= kQuietMs) && (!stepped_ || now - lastStep_ >= kQuietMs);
    }

private:
    void Step(bool activation);

    std::function<uint32_t()> clock_;
    std::function<void(std::function<void()>)> post_;
    uint32_t lastResize_ = 0;
    uint32_t lastStep_ = 0;
    bool resized_ = false;
    bool stepped_ = false;
    bool active_ = false;
    bool bounce_ = false;
    int activations_ = 0;
    int deactivations_ = 0;
    // A step posted before this object went away finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
