// The Java page's enable rules as a table of states, the panel's
// reachability, the select-panel text and the Run and Start decisions.
#include "java/editor/text/JavaActionRules.h"

#include <gtest/gtest.h>

namespace {

// Everything that makes an action possible, as a starting point.
TJavaActionState AllSet()
{
    TJavaActionState s;
    s.java = s.page = s.app = s.tabs = s.panel = true;
    return s;
}

struct TRuleCase {
    const char *title;
    std::function<void(TJavaActionState &)> change;
    // Enabled afterwards; every other action of `watched` is disabled.
    QStringList on;
};

const QStringList kWatched = {"RunA",      "StepIntoA",     "StepOverA",   "StepOutA",   "PauseProgramA", "StopDebuggingA",
                              "BuildA",    "DeployA",       "StartA",      "TerminateVM", "AddWatchA",     "EditWatchA",
                              "DeleteWatchA", "ShowMemoryStatusA", "ClearJavaProjectA", "AddJavaFilesA", "RebootPanelA",
                              "ToggleBreakpointA"};

} // namespace

TEST(JavaActionRules, TableOfStates)
{
    const QStringList idle = {"RunA", "StepIntoA", "BuildA", "DeployA", "StartA", "TerminateVM", "ClearJavaProjectA",
                              "AddJavaFilesA", "RebootPanelA", "ToggleBreakpointA"};
    const std::vector<TRuleCase> cases = {
        {"everything there, no session", [](TJavaActionState &) {}, idle},
        {"no Java", [](TJavaActionState &s) { s.java = false; }, {"RebootPanelA"}},
        {"another page", [](TJavaActionState &s) { s.page = false; }, {"RebootPanelA"}},
        {"no panel", [](TJavaActionState &s) { s.panel = false; },
         {"BuildA", "ClearJavaProjectA", "AddJavaFilesA", "ToggleBreakpointA"}},
        {"no App", [](TJavaActionState &s) { s.app = false; }, {"DeployA", "StartA", "TerminateVM", "RebootPanelA", "ToggleBreakpointA"}},
        {"building", [](TJavaActionState &s) { s.building = true; },
         {"ClearJavaProjectA", "AddJavaFilesA", "RebootPanelA", "ToggleBreakpointA"}},
        {"no tabs", [](TJavaActionState &s) { s.tabs = false; },
         {"RunA", "StepIntoA", "BuildA", "DeployA", "StartA", "TerminateVM", "ClearJavaProjectA", "AddJavaFilesA", "RebootPanelA"}},
        {"stopped at a line", [](TJavaActionState &s) { s.debugging = true; s.sessionState = 2; },
         {"RunA", "StepIntoA", "StepOverA", "StepOutA", "StopDebuggingA", "AddWatchA", "EditWatchA", "DeleteWatchA",
          "ShowMemoryStatusA", "RebootPanelA", "ToggleBreakpointA"}},
        {"running under the debugger", [](TJavaActionState &s) { s.debugging = true; s.sessionState = 3; },
         {"RunA", "PauseProgramA", "StopDebuggingA", "DeleteWatchA", "ShowMemoryStatusA", "RebootPanelA", "ToggleBreakpointA"}},
        {"connected, not yet stopped", [](TJavaActionState &s) { s.debugging = true; s.sessionState = 1; },
         {"RunA", "StopDebuggingA", "AddWatchA", "EditWatchA", "DeleteWatchA", "ShowMemoryStatusA", "RebootPanelA",
          "ToggleBreakpointA"}},
        {"the project write holds Run, Deploy and Start",
         [](TJavaActionState &s) { s.disabled = {"RunA", "DeployA", "StartA"}; },
         {"BuildA", "TerminateVM", "ClearJavaProjectA", "AddJavaFilesA", "RebootPanelA", "ToggleBreakpointA"}},
        {"held during a session: stepping goes on",
         [](TJavaActionState &s) { s.disabled = {"RunA", "DeployA", "StartA"}; s.debugging = true; s.sessionState = 2; },
         {"StepIntoA", "StepOverA", "StepOutA", "StopDebuggingA", "AddWatchA", "EditWatchA", "DeleteWatchA",
          "ShowMemoryStatusA", "RebootPanelA", "ToggleBreakpointA"}},
    };
    for (const TRuleCase &c : cases) {
        SCOPED_TRACE(c.title);
        TJavaActionState s = AllSet();
        c.change(s);
        QStringList on;
        for (const QString &name : kWatched)
            if (JavaActionEnabled(name, s))
                on << name;
        QStringList expected = c.on;
        expected.sort();
        on.sort();
        EXPECT_EQ(on.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}

// Off the Java page nothing the page carries runs.
TEST(JavaActionRules, AnotherPageDisablesEveryPageAction)
{
    TJavaActionState s = AllSet();
    s.page = false;
    for (const int state : {0, 2, 3}) {
        s.debugging = state != 0;
        s.sessionState = state;
        for (const QString &name : JavaRuleActions()) {
            if (name == "RebootPanelA")
                continue;
            EXPECT_FALSE(JavaActionEnabled(name, s)) << name.toStdString() << " state " << state;
        }
    }
    EXPECT_FALSE(JavaActionEnabled("NoSuchA", AllSet()));
}

// Step Into without a session is Run's twin, lock included.
TEST(JavaActionRules, StepIntoWithoutSessionFollowsRun)
{
    for (int bits = 0; bits < 64; ++bits) {
        TJavaActionState s;
        s.java = bits & 1;
        s.page = bits & 2;
        s.panel = bits & 4;
        s.app = bits & 8;
        s.building = bits & 16;
        if (bits & 32)
            s.disabled = {"RunA"};
        EXPECT_EQ(JavaActionEnabled("StepIntoA", s), JavaActionEnabled("RunA", s)) << bits;
    }
}

// Clearing all breakpoints needs no session; the invalid ones are known
// only to a session, whatever it is doing, the project write aside.
TEST(JavaActionRules, BreakpointCommands)
{
    struct Case {
        const char *title;
        std::function<void(TJavaActionState &)> change;
        bool all, invalid;
    } cases[] = {
        {"no session", [](TJavaActionState &) {}, true, false},
        {"no App, no tabs, no panel", [](TJavaActionState &s) { s.app = s.tabs = s.panel = false; }, true, false},
        {"stopped", [](TJavaActionState &s) { s.debugging = true; s.sessionState = 2; }, true, true},
        {"running", [](TJavaActionState &s) { s.debugging = true; s.sessionState = 3; }, true, true},
        {"held by the project write",
         [](TJavaActionState &s) { s.debugging = true; s.disabled = {"RunA", "DeployA", "StartA"}; }, true, true},
        {"no Java", [](TJavaActionState &s) { s.java = false; s.debugging = true; }, false, false},
        {"another page", [](TJavaActionState &s) { s.page = false; s.debugging = true; }, false, false},
    };
    for (const Case &c : cases) {
        TJavaActionState s = AllSet();
        c.change(s);
        EXPECT_EQ(JavaActionEnabled("ClearAllBreakpointsA", s), c.all) << c.title;
        EXPECT_EQ(JavaActionEnabled("ClearInvalidBreakpointsA", s), c.invalid) << c.title;
    }
}

TEST(JavaActionRules, TargetAvailability)
{
    struct Case {
        const char *title;
        TJavaTargetState state;
        bool available;
        bool chosen;
    } cases[] = {
        {"busy session", {false, false, 1, true, 0}, false, true},
        {"USB with a device", {true, false, 1, false, 0}, true, true},
        {"USB without a device", {true, false, 1, false, -1}, false, false},
        {"USB port kind with the simulator running", {true, false, 1, true, -1}, true, true},
        {"serial line", {true, false, 2, false, -1}, true, true},
        {"Ethernet", {true, false, 3, false, -1}, true, true},
        {"during a reboot", {true, true, 2, false, 0}, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsTargetAvailable(c.state), c.available) << c.title;
        EXPECT_EQ(IsTargetChosen(c.state), c.chosen) << c.title;
    }
}

// Only the commands on the panel tell that none is chosen, and only while
// it is what they miss.
TEST(JavaActionRules, MissingPanelText)
{
    TJavaActionState none;
    none.java = none.page = none.app = true;
    none.noTarget = true;
    const QString text = "No Vyla panel chosen: start the simulator on the Device page or connect a panel.";
    for (const char *action : {"RunA", "StartA", "DeployA", "StepIntoA", "TerminateVM", "RebootPanelA"}) {
        EXPECT_FALSE(JavaActionEnabled(action, none)) << action;
        EXPECT_EQ(JavaActionMissingText(action, none), text) << action;
    }
    EXPECT_TRUE(JavaActionMissingText("BuildA", none).isEmpty());
    TJavaActionState busy = none;
    busy.noTarget = false;
    EXPECT_TRUE(JavaActionMissingText("RunA", busy).isEmpty());
    TJavaActionState debugging = none;
    debugging.debugging = true;
    EXPECT_TRUE(JavaActionMissingText("StepIntoA", debugging).isEmpty());
}

TEST(JavaActionRules, SelectPanelMessageAndSequenceDecisions)
{
    const QString tail = "Please select an Vyla panel on the <A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A>"
                         "<FONT color=\"#000000\"> ribbon.";
    EXPECT_EQ(SelectPanelMessage("No USB Device selected"), "No USB Device selected\f" + tail);
    EXPECT_EQ(SelectPanelMessage("Heading\fbody "), "Heading\fbody " + tail);

    EXPECT_EQ(NextRunStep(true, -1, true), TJavaNextStep::Build);
    EXPECT_EQ(NextRunStep(false, 1, true), TJavaNextStep::WriteProject);
    EXPECT_EQ(NextRunStep(false, 0, false), TJavaNextStep::Stop);
    EXPECT_EQ(NextRunStep(false, -1, false), TJavaNextStep::WriteBinary);
    EXPECT_EQ(NextRunStep(false, -1, true), TJavaNextStep::Start);

    // Start runs the panel's binary as it is only without an App.
    EXPECT_TRUE(StartUsesPanelBinary(false));
    EXPECT_FALSE(StartUsesPanelBinary(true));
}
