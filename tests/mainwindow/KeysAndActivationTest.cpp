#include "mainwindow/ActivationSteps.h"
#include "mainwindow/HotKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HotKeys, CtrlKeysActOnReleaseWithARegisteredTarget)
{
    THotKeys keys;
    int runs = 0;
    // No target: everything passes.
    EXPECT_FALSE(keys.HandleHotKey(Qt::Key_J, Qt::ControlModifier, true));
    EXPECT_FALSE(keys.HandleHotKey(Qt::Key_J, Qt::ControlModifier, false));
    keys.SetTarget(Qt::Key_J, [&] { ++runs; return true; });
    keys.SetTarget(Qt::Key_Plus, [&] { ++runs; return true; });
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool pressed;
        bool swallowed;
        int runsAfter;
    };
    const Case cases[] = {
        {Qt::Key_J, Qt::ControlModifier, true, false, 0},       // the press passes on
        {Qt::Key_J, Qt::ControlModifier, false, true, 1},       // the release acts
        {Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, false, false, 1},
        {Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier, false, false, 1}, // Ctrl alone only
        {Qt::Key_J, Qt::ControlModifier | Qt::MetaModifier, false, false, 1},
        {Qt::Key_J, Qt::NoModifier, false, false, 1},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, false, true, 2}, // zoom ignores Shift
        {Qt::Key_Minus, Qt::ControlModifier, false, false, 2},  // no target
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keys.HandleHotKey(c.key, c.modifiers, c.pressed), c.swallowed) << c.key;
        EXPECT_EQ(runs, c.runsAfter) << c.key;
    }
    // A target that did not act lets the key pass.
    keys.SetTarget(Qt::Key_F1, [] { return false; });
    EXPECT_FALSE(keys.HandleHotKey(Qt::Key_F1, Qt::ControlModifier, false));
    // Ctrl itself reaches its listener and is never swallowed.
    std::vector<bool> control;
    keys.OnControlKey = [&](bool pressed) { control.push_back(pressed); };
    EXPECT_FALSE(keys.HandleHotKey(Qt::Key_Control, Qt::ControlModifier, true));
    EXPECT_FALSE(keys.HandleHotKey(Qt::Key_Control, Qt::NoModifier, false));
    EXPECT_EQ(control, (std::vector<bool>{true, false}));
}

struct ActivationFixture {
    uint32_t now = 10000;
    std::vector<std::function<void()>> posted;
    TActivationSteps steps{[this] { return now; }, [this](std::function<void()> fn) { posted.push_back(std::move(fn)); }};
    void RunPosted()
    {
        auto calls = std::move(posted);
        posted.clear();
        for (auto &fn : calls)
            fn();
    }
};

TEST(ActivationSteps, FiveHundredMillisecondsApart)
{
    ActivationFixture f;
    f.steps.ApplicationStateChanged(true);
    f.RunPosted();
    EXPECT_EQ(f.steps.ActivationsRun(), 1);
    f.now += 100;
    f.steps.ApplicationStateChanged(false);
    f.RunPosted();
    f.now += 100;
    f.steps.ApplicationStateChanged(true);
    f.RunPosted();
    EXPECT_EQ(f.steps.ActivationsRun(), 1); // within 500 ms: once
    EXPECT_EQ(f.steps.DeactivationsRun(), 0);
    f.now += 600;
    f.steps.ApplicationStateChanged(false);
    f.RunPosted();
    EXPECT_EQ(f.steps.DeactivationsRun(), 1);

    // A resize followed within 500 ms by an activation change runs none.
    ActivationFixture g;
    g.steps.Resized();
    g.now += 200;
    g.steps.ApplicationStateChanged(true);
    g.RunPosted();
    g.now += 100;
    g.steps.ApplicationStateChanged(false);
    g.RunPosted();
    EXPECT_EQ(g.steps.ActivationsRun() + g.steps.DeactivationsRun(), 0);
    EXPECT_TRUE(g.posted.empty());
    g.now += 600;
    g.steps.ApplicationStateChanged(true);
    g.RunPosted();
    EXPECT_EQ(g.steps.ActivationsRun(), 1);

    // A state that changed again before the step ran: no step.
    ActivationFixture h;
    h.steps.ApplicationStateChanged(true);
    h.steps.ApplicationStateChanged(false);
    h.RunPosted();
    EXPECT_EQ(h.steps.ActivationsRun(), 0);
}

// A step still queued when its window (and the steps with it) went away
// runs nothing: the next window's start must not call into the old one.
TEST(ActivationSteps, AStepPostedBeforeTheStepsWentAwayDoesNothing)
{
    std::vector<std::function<void()>> posted;
    int calls = 0;
    {
        TActivationSteps steps([] { return 10000u; }, [&](std::function<void()> fn) { posted.push_back(std::move(fn)); });
        steps.OnActivate = [&] { ++calls; };
        steps.ApplicationStateChanged(true);
    }
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    EXPECT_EQ(calls, 0);
}

} // namespace
