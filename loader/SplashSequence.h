#pragma once
// The order of the splash's intro clip and its close timer: an intro
// section, a loop section repeated until the main program reports, and an
// end section; any player trouble switches to the still picture.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

// The clip player behind the splash; the widget side implements it over
// the media player, tests with a script.
class ISplashPlayer {
public:
    virtual ~ISplashPlayer() = default;
    // Plays fromMs..toMs and reports the end through OnSectionEnd; false
    // when it cannot play.
    virtual bool Play(int fromMs, int toMs) = 0;
    virtual void Stop() = 0;
    virtual int LengthMs() const = 0;

    std::function<void()> OnSectionEnd;
    std::function<void()> OnError;
};

class TSplashSequence {
public:
    static constexpr int kIntroEnd = 2200;
    static constexpr int kLoopStart = 2160;
    static constexpr int kLoopEnd = 4360;
    static constexpr int kEndStart = 4320;
    static constexpr int kLoops = 15;
    static constexpr int kCreatedMs = 30000;
    static constexpr int kVideoMs = 20000;
    static constexpr int kStillMs = 10000;
    static constexpr int kCloseSoonMs = 100;

    // player may be null: the still picture is shown from the start.
    explicit TSplashSequence(ISplashPlayer *player);
    // Sets the player before the clip starts.
    void SetPlayer(ISplashPlayer *player);

    // (Re)starts the close timer with ms; 0 stops it.
    std::function<void(int ms)> RestartCloseTimer;
    // Shows the still picture in place of the clip.
    std::function<void()> ShowStill;

    // The close timer starts with the form.
    void Created();
    // The main program was started: the clip begins.
    void StartVideo();
    void SectionEnded();
    void MainStarted();
    // The main window is on the screen: the splash, which stays on top,
    // would only cover it now, so it leaves at once, whatever plays.
    void MainShown();
    void PlayerError();
    // The close timer fired: stop everything and show the still picture
    // for the fade (the timer stays off).
    void Closing();

    bool StillMode() const { return stillMode_; }

    // Test window: the tests look inside through these; the program does not call them.
    int VideoState() const { return videoState_; }
    bool IsMainStarted() const { return mainStarted_; }

private:
    void EnterStill(bool keepTimerOff);
    void Restart(int ms);

    ISplashPlayer *player_;
    int videoState_ = 0;
    int loopCount_ = 0;
    bool mainStarted_ = false;
    bool stillMode_ = false;
};

struct TScreenArea {
    QRect geometry;  // the whole screen
    QRect available; // without panels and docks
};

// Where the splash goes: centred on the available area of the screen that
// contains point, or of the nearest one (divisions toward zero).
QPoint SplashPosition(const std::vector<TScreenArea> &screens, const QPoint &point, const QSize &splash);

// The fade: window opacity 255, 250 ... 0 in 52 steps.
constexpr int kFadeSteps = 52;
constexpr int kFadeStepMs = 5;
inline int FadeAlpha(int step) { return 255 - 5 * step; }
