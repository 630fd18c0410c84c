/*
 * Orders the splash clip through states held in videoState_: 0 intro, 1 loop, 2 end. Player
 * notices and main-program notices move the states, and the results reach the form only through
 * RestartCloseTimer and ShowStill. Still mode is one-way: once entered, clip events are ignored.
 * SplashPosition picks where the window goes.
 */
#include "loader/SplashSequence.h"

#include <climits>
#include <cstdlib>

TSplashSequence::TSplashSequence(ISplashPlayer *player) { SetPlayer(player); }

// A null player only clears the pointer; no callbacks are hooked.
void TSplashSequence::SetPlayer(ISplashPlayer *player)
{
    player_ = player;
    if (player_) {
        player_->OnSectionEnd = [this] { SectionEnded(); };
        player_->OnError = [this] { PlayerError(); };
    }
}

void TSplashSequence::Restart(int ms)
{
    if (RestartCloseTimer)
        RestartCloseTimer(ms);
}

void TSplashSequence::Created()
{
    Restart(kCreatedMs);
}

void TSplashSequence::StartVideo()
{
    if (stillMode_)
        return;
    videoState_ = 0;
    if (!player_) {
        EnterStill(false);
        return;
    }
    // The close timer is set before the clip plays.
    Restart(kVideoMs);
    if (!player_->Play(0, kIntroEnd))
        EnterStill(false);
}

void TSplashSequence::SectionEnded()
{
    if (stillMode_)
        return;
    // A started main program sends intro or loop straight to the last loop count. Ending during
    // the intro gives count 15, then 16, so the end section plays next.
    if (mainStarted_ && videoState_ < 2) {
        videoState_ = 1;
        loopCount_ = kLoops;
    }
    switch (videoState_) {
    // After the intro, counts 1..14 each play the loop, and count 15 plays the end section.
    case 0:
        loopCount_ = 0;
        videoState_ = 1;
        break;
    case 1:
        break;
    default:
        // The end section is over, so the splash closes in 100 ms.
        Restart(kCloseSoonMs);
        return;
    }
    ++loopCount_;
    bool ok;
    if (loopCount_ >= kLoops) {
        videoState_ = 2;
        ok = player_->Play(kEndStart, player_->LengthMs());
    } else {
        ok = player_->Play(kLoopStart, kLoopEnd);
    }
    if (!ok)
        EnterStill(false);
}

void TSplashSequence::MainStarted()
{
    mainStarted_ = true;
    // While video plays, the flag only shortens the loop. The timer is shortened only in still
    // mode.
    if (stillMode_)
        Restart(kCloseSoonMs);
}

void TSplashSequence::MainShown()
{
    mainStarted_ = true;
    Restart(kCloseSoonMs);
}

void TSplashSequence::PlayerError() { EnterStill(false); }

void TSplashSequence::Closing()
{
    Restart(0);
    EnterStill(true);
}

void TSplashSequence::EnterStill(bool keepTimerOff)
{
    if (stillMode_)
        return;
    if (player_)
        player_->Stop();
    stillMode_ = true;
    if (ShowStill)
        ShowStill();
    if (!keepTimerOff)
        Restart(mainStarted_ ? kCloseSoonMs : kStillMs);
}

namespace {

// Zero for a point inside; right() and bottom() are inclusive. long long keeps the squares from
// overflowing int.
long long DistanceSquared(const QRect &r, const QPoint &p)
{
    long long dx = 0, dy = 0;
    if (p.x() < r.left())
        dx = r.left() - p.x();
    else if (p.x() > r.right())
        dx = p.x() - r.right();
    if (p.y() < r.top())
        dy = r.top() - p.y();
    else if (p.y() > r.bottom())
        dy = p.y() - r.bottom();
    return dx * dx + dy * dy;
}

} // namespace

// Empty input gives (0, 0), and ties keep the first screen. Example: available area 0,0,1920,1040
// with a 468x294 splash gives (726, 373).
QPoint SplashPosition(const std::vector<TScreenArea> &screens, const QPoint &point, const QSize &splash)
{
    if (screens.empty())
        return QPoint(0, 0);
    const TScreenArea *best = &screens.front();
    long long bestDistance = LLONG_MAX;
    for (const TScreenArea &s : screens) {
        const long long d = DistanceSquared(s.geometry, point);
        if (d < bestDistance) {
            bestDistance = d;
            best = &s;
        }
    }
    const QRect &a = best->available;
    return QPoint(a.left() + (a.width() - splash.width()) / 2, a.top() + (a.height() - splash.height()) / 2);
}
