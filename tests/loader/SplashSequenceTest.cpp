#include "loader/SplashSequence.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class ScriptedPlayer : public ISplashPlayer {
public:
    bool Play(int from, int to) override
    {
        sections.emplace_back(from, to);
        return !failPlay;
    }
    void Stop() override { ++stops; }
    int LengthMs() const override { return 6700; }
    std::vector<std::pair<int, int>> sections;
    int stops = 0;
    bool failPlay = false;
};

struct Fixture {
    ScriptedPlayer player;
    TSplashSequence sequence{&player};
    std::vector<int> timers;
    int stills = 0;
    Fixture()
    {
        sequence.RestartCloseTimer = [this](int ms) { timers.push_back(ms); };
        sequence.ShowStill = [this] { ++stills; };
        sequence.Created();
    }
};

TEST(SplashSequence, IntroLoopsAndEnd)
{
    Fixture f;
    f.sequence.StartVideo();
    for (int i = 0; i < 40 && f.sequence.VideoState() < 2; ++i)
        f.player.OnSectionEnd();
    ASSERT_EQ(f.player.sections.size(), 16u);
    EXPECT_EQ(f.player.sections.front(), std::make_pair(0, 2200));
    for (size_t i = 1; i <= 14; ++i)
        EXPECT_EQ(f.player.sections[i], std::make_pair(2160, 4360));
    EXPECT_EQ(f.player.sections.back(), std::make_pair(4320, 6700));
    f.player.OnSectionEnd();
    EXPECT_EQ(f.timers, (std::vector<int>{30000, 20000, 100}));
    EXPECT_EQ(f.stills, 0);
}

TEST(SplashSequence, StartReportDuringTheIntroGoesToTheEnd)
{
    Fixture f;
    f.sequence.StartVideo();
    f.sequence.MainStarted();
    f.player.OnSectionEnd();
    EXPECT_EQ(f.player.sections.back(), std::make_pair(4320, 6700));
    EXPECT_EQ(f.sequence.VideoState(), 2);
    // A report during the loop section also ends it after that section.
    Fixture g;
    g.sequence.StartVideo();
    g.player.OnSectionEnd();
    g.player.OnSectionEnd();
    g.sequence.MainStarted();
    g.player.OnSectionEnd();
    EXPECT_EQ(g.player.sections.size(), 4u);
    EXPECT_EQ(g.player.sections.back(), std::make_pair(4320, 6700));
}

// The main window on the screen: the splash, which stays on top, leaves
// at once, whatever section plays, and the clip ends with it.
TEST(SplashSequence, TheShownMainWindowEndsTheSplashAtOnce)
{
    for (int sectionsBefore : {0, 1, 5}) {
        Fixture f;
        f.sequence.StartVideo();
        for (int i = 0; i < sectionsBefore; ++i)
            f.player.OnSectionEnd();
        const size_t played = f.player.sections.size();
        f.sequence.MainShown();
        EXPECT_EQ(f.timers.back(), 100) << sectionsBefore;
        EXPECT_TRUE(f.sequence.IsMainStarted());
        f.sequence.Closing();
        EXPECT_EQ(f.player.stops, 1);
        EXPECT_EQ(f.player.sections.size(), played);
    }
    // In the still picture too.
    Fixture g;
    g.player.failPlay = true;
    g.sequence.StartVideo();
    g.sequence.MainShown();
    EXPECT_EQ(g.timers.back(), 100);
}

TEST(SplashSequence, PlayerTroubleShowsTheStillPicture)
{
    // An error while playing: still picture, 10 s, then 100 ms after the
    // start report.
    Fixture f;
    f.sequence.StartVideo();
    f.player.OnError();
    EXPECT_TRUE(f.sequence.StillMode());
    EXPECT_EQ(f.stills, 1);
    EXPECT_EQ(f.timers.back(), 10000);
    f.sequence.MainStarted();
    EXPECT_EQ(f.timers.back(), 100);
    f.player.OnSectionEnd(); // late notices change nothing
    EXPECT_EQ(f.player.sections.size(), 1u);

    // A clip that cannot start at all.
    Fixture g;
    g.player.failPlay = true;
    g.sequence.StartVideo();
    EXPECT_TRUE(g.sequence.StillMode());
    EXPECT_EQ(g.timers, (std::vector<int>{30000, 20000, 10000}));

    // No player: the still picture from the start.
    TSplashSequence none(nullptr);
    std::vector<int> timers;
    int stills = 0;
    none.RestartCloseTimer = [&](int ms) { timers.push_back(ms); };
    none.ShowStill = [&] { ++stills; };
    none.Created();
    none.StartVideo();
    EXPECT_EQ(stills, 1);
    EXPECT_EQ(timers, (std::vector<int>{30000, 10000}));

    // The close keeps the timer off.
    Fixture h;
    h.sequence.StartVideo();
    h.sequence.Closing();
    EXPECT_EQ(h.timers.back(), 0);
    EXPECT_TRUE(h.sequence.StillMode());
    EXPECT_EQ(h.player.stops, 1);
}

TEST(SplashSequence, PlacementCentresOnTheScreenOfThePoint)
{
    const std::vector<TScreenArea> screens{
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
        {QRect(1920, -200, 1281, 1024), QRect(1920, -170, 1281, 994)},
    };
    const QSize splash(468, 294);
    struct Case {
        QPoint point;
        QPoint expected;
    };
    const Case cases[] = {
        {{10, 10}, {726, 373}},
        {{2000, 100}, {1920 + 406, -170 + 350}},  // the main window was last on the second screen
        {{5000, 100}, {1920 + 406, -170 + 350}},  // right of everything: the nearest screen
        {{-300, 500}, {726, 373}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplashPosition(screens, c.point, splash), c.expected) << c.point.x();
    // Division toward zero on a screen smaller than the splash.
    const std::vector<TScreenArea> tiny{{QRect(0, 0, 300, 200), QRect(0, 0, 301, 200)}};
    EXPECT_EQ(SplashPosition(tiny, {0, 0}, splash), QPoint(-83, -47));
}

TEST(SplashSequence, FadeSteps)
{
    EXPECT_EQ(FadeAlpha(0), 255);
    EXPECT_EQ(FadeAlpha(1), 250);
    EXPECT_EQ(FadeAlpha(kFadeSteps - 1), 0);
}

} // namespace
