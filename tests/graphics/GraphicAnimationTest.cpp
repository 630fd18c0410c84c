// The preview animation driven by a timer the test fires by hand.
#include "GraphicTableKit.h"

using namespace tabletest;

namespace {

// Watch records CurrentFrame at each frame change, so tests can check which frames were shown.
struct Animation_ : TableTest {
    std::vector<int> shown;
    void Watch()
    {
        table->OnFrameChange = [this](TMyGraphics &t) { shown.push_back(t.CurrentFrame); };
    }
};

TEST_F(Animation_, DelaysArmTheirIntervals)
{
    // Delays become intervals of ten times the delay, with 0 taken as 1: switching on arms 1, and
    // then the fires for frames 0 and 1 arm 1 and 50. Delay 65535 gives 655350, which needs more
    // than 16 bits.
    Add(Animation({0, 5, 65535}));
    Watch();
    table->SetAnimate(true);
    timer->Fire();
    timer->Fire();
    EXPECT_EQ(timer->starts, (std::vector<unsigned>{1, 1, 50}));
    timer->Fire();
    EXPECT_EQ(timer->starts.back(), 655350u);
}

TEST_F(Animation_, PlaysEndlesslyWhateverTheRepetitions)
{
    graphic_qkt52xx_t g = Animation({1, 2, 3});
    // Repetitions of 1 are set, yet the six fires cycle through the frames twice and the timer
    // stays armed.
    g.animation.set_repetitions(1);
    Add(g);
    Watch();
    table->SetAnimate(true);
    table->SetAnimate(true); // on again: not armed again
    EXPECT_EQ(timer->starts.size(), 1u);
    for (int i = 0; i < 6; ++i)
        timer->Fire();
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_TRUE(timer->armed);
}

TEST_F(Animation_, LateTickAfterSwitchingOffOnlyDisarms)
{
    Add(Animation({1, 2}));
    Watch();
    table->SetAnimate(true);
    table->SetAnimate(false);
    EXPECT_FALSE(timer->armed);
    const size_t starts = timer->starts.size();
    // The tick arrives after switching off; it shows nothing and arms nothing.
    timer->Fire(true);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(timer->starts.size(), starts);
    EXPECT_EQ(table->CurrentFrame, 0);
}

TEST_F(Animation_, StaticSelectionHaltsAndRestartResumes)
{
    Add(Animation({1, 2, 3}));
    Add(Still());
    Watch();
    table->SetAnimate(true);
    timer->Fire(); // shows 0
    // Selecting the still graphic lets one more tick through, which shows frame 0 again and then
    // halts the timer while Animate stays on.
    table->SelectGraphic(1);
    timer->Fire(); // one more frame change, then halted
    EXPECT_EQ(shown, (std::vector<int>{0, 0}));
    EXPECT_FALSE(timer->armed);
    EXPECT_EQ(table->CurrentFrame, 0);
    EXPECT_TRUE(table->Animate);
    table->SelectGraphic(0);
    table->RestartAnimation();
    EXPECT_TRUE(timer->armed);
    timer->Fire();
    EXPECT_EQ(shown.back(), 0);
}

TEST_F(Animation_, EmptyHandlerNeverArms)
{
    // Without an OnFrameChange handler, neither switching on nor restarting arms the timer.
    Add(Animation({1, 2}));
    table->SetAnimate(true);
    table->RestartAnimation();
    EXPECT_TRUE(timer->starts.empty());
    EXPECT_FALSE(timer->armed);
}

TEST_F(Animation_, SelectionAndLastFrameQueries)
{
    graphic_qkt52xx_t twelve = Animation(std::vector<uint16_t>(12, 1));
    Add(Still());
    Add(twelve);
    Add(twelve);
    // The index 5 is out of range for three graphics.
    table->CurrentGraphic = 5;
    EXPECT_FALSE(table->IsAnimated()); // graphic 2 is animated, yet the answer is false
    EXPECT_EQ(table->CurrentGraphic, 2);
    EXPECT_EQ(table->GetLastFrameIndex(), 11);
    table->SelectGraphic(0);
    EXPECT_EQ(table->GetLastFrameIndex(), 0);
}

TEST_F(Animation_, GraphicsVanishingWhilePlayingRaiseNothing)
{
    // The last graphic removed while playing: disarmed, one frame change,
    // CurrentFrame 0.
    Add(Animation({1, 2, 3}));
    Watch();
    table->SetAnimate(true);
    timer->Fire();
    timer->Fire();
    // All graphics are cleared between ticks; the next tick still changes frame once and leaves
    // CurrentGraphic at 65535.
    eeprom.graphics.clear();
    eeprom.graphic_file_infos.clear();
    eeprom.GraphicCount = 0;
    EXPECT_NO_THROW(timer->Fire());
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_FALSE(timer->armed);
    EXPECT_EQ(table->CurrentFrame, 0);
    EXPECT_EQ(table->CurrentGraphic, 65535);

    // A graphic replaced by one with fewer frames while at frame 2: it
    // restarts at frame 0.
    Add(Animation({1, 2, 3}));
    table->SelectGraphic(0);
    table->RestartAnimation();
    timer->Fire();
    timer->Fire();
    ASSERT_EQ(table->CurrentFrame, 2);
    // The graphic is replaced by a two-frame one while at frame 2. The next tick shows frame 0,
    // arms its delay 4 as 40 and moves CurrentFrame to 1.
    eeprom.graphics[0] = Animation({4, 5});
    shown.clear();
    EXPECT_NO_THROW(timer->Fire());
    EXPECT_EQ(shown, std::vector<int>{0});
    EXPECT_EQ(timer->starts.back(), 40u);
    EXPECT_EQ(table->CurrentFrame, 1);
    EXPECT_NO_THROW(table->StartAnimation());
}

} // namespace
