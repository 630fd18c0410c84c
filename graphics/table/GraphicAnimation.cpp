// The preview animation: one tick armed at a time, each frame shown for its
// own delay, endlessly.
#include "graphics/table/MyGraphics.h"

#include "project/CheckedAccess.h"
#include "project/EEProm.h"

bool TMyGraphics::IsAnimated()
{
    const int32_t count = GetGraphicCount();
    if (CurrentGraphic >= count) {
        CurrentGraphic = uint16_t(count - 1);
        return false;
    }
    return CurrentRecord().entry.animated();
}

uint16_t TMyGraphics::GetLastFrameIndex()
{
    if (!IsAnimated())
        return 0;
    return uint16_t(CurrentRecord().animation.frame_count() - 1);
}

void TMyGraphics::StartAnimation()
{
    if (!OnFrameChange || !IsAnimated()) {
        StopAnimation();
        return;
    }
    // The graphic may have been replaced by one with fewer frames while it
    // played: start again at its first frame rather than fail in a tick.
    const graphic_qkt52xx_t &graphic = CurrentRecord();
    if (CurrentFrame >= graphic.frames.size())
        CurrentFrame = 0;
    if (graphic.frames.empty()) {
        StopAnimation();
        return;
    }
    const unsigned interval = unsigned(graphic.frames[CurrentFrame].delay()) * 10;
    timer_->Start(interval == 0 ? 1 : interval);
}

void TMyGraphics::StopAnimation()
{
    if (timer_)
        timer_->ClearInterval();
}

void TMyGraphics::SetAnimate(bool on)
{
    if (on == Animate)
        return;
    Animate = on;
    if (on)
        StartAnimation();
    else
        StopAnimation();
}

void TMyGraphics::RestartAnimation()
{
    if (Animate)
        StartAnimation();
    else
        StopAnimation();
}

void TMyGraphics::AnimationTick()
{
    if (!Animate) {
        StopAnimation();
        return;
    }
    StartAnimation();
    if (OnFrameChange)
        OnFrameChange(*this);
    // Nothing to step through when the last graphic went away meanwhile
    // (the handler may also have changed the project).
    const int32_t count = GetGraphicCount();
    if (CurrentGraphic >= count || size_t(CurrentGraphic) >= project_.graphics.size()) {
        CurrentFrame = 0;
        return;
    }
    const size_t frames = project_.graphics[CurrentGraphic].frames.size();
    ++CurrentFrame;
    if (CurrentFrame >= frames)
        CurrentFrame = 0;
}
