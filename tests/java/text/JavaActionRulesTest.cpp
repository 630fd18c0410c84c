// The Java page's enable rules as a table of states, the panel's
// reachability, the select-panel text and the Run and Start decisions.
#include "java/editor/text/JavaActionRules.h"

#include <gtest/gtest.h>

namespace {

// Everything that makes an action possible, as a starting point.
TJavaActionState AllSet()
{
    // Flags not set here keep TJavaActionState's defaults; the first case of TableOfStates shows
    // that with these nothing is building and no session runs.
    TJavaActionState s;
    s.java = s.page = s.app = s.tabs = s.panel = true;
    return s;
}

// Each case changes a fresh copy of AllSet's state and lists what is enabled afterwards.
struct TRuleCase {
    const char *title;
    std::function<void(TJavaActionState &)> change;
    // Enabled afterwards; every other action of `watched` is disabled.
    QStringList on;
};

// The 18 actions TableOfStates checks in every case; any of them missing from a case's list must
// be disabled in that case.
const QStringList kWatched = {"RunA",      "StepIntoA",     "StepOverA",   "StepOutA",   "PauseProgramA", "StopDebuggingA",
                              "BuildA",    "DeployA",       "StartA",      "TerminateVM", "AddWatchA",     "EditWatchA",
                              "DeleteWatchA", "ShowMemoryStatusA", "ClearJavaProjectA", "AddJavaFilesA", "RebootPanelA",
                              "ToggleBreakpointA"};

} // namespace

TEST(JavaActionRules, TableOfStates)
{
    // With no session, Step Over, Step Out, Pause, Stop and the watch and memory commands are off;
    // the rest of kWatched is on.
    const QStringList idle = {"RunA", "StepIntoA", "BuildA", "DeployA", "StartA", "TerminateVM", "ClearJavaProjectA",
                              "AddJavaFilesA", "RebootPanelA", "ToggleBreakpointA"};
    // sessionState 1, 2 and 3 go with the titles connected, stopped at a line and running. Step
    // Over and Step Out need 2, Add and Edit Watch need 1 or 2, and Pause needs 3. RebootPanelA is
    // off only without the panel: it stays on without Java and on another page.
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
        // Sorting both lists and joining each into one string makes the check ignore order, and a
        // failure shows the whole difference at once.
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
    // States 0, 2 and 3 cover no session, stopped and running, and debugging follows from the
    // state.
    for (const int state : {0, 2, 3}) {
        s.debugging = state != 0;
        s.sessionState = state;
        for (const QString &name : JavaRuleActions()) {
            // The reboot command is the exception: as TableOfStates shows, it stays on off the
            // page.
            if (name == "RebootPanelA")
                continue;
            EXPECT_FALSE(JavaActionEnabled(name, s)) << name.toStdString() << " state " << state;
        }
    }
    // An unknown action name is never enabled, even with every flag set.
    EXPECT_FALSE(JavaActionEnabled("NoSuchA", AllSet()));
}

// Step Into without a session is Run's twin, lock included.
TEST(JavaActionRules, StepIntoWithoutSessionFollowsRun)
{
    // The six low bits give all 64 combinations of Java, page, panel, App, building and a lock on
    // RunA alone. Step Into must match Run in each, so locking only RunA greys Step Into as well.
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
        // Clear All needs only Java and the page. Clear Invalid also needs debugging set, whatever
        // sessionState is: the held case leaves sessionState at AllSet's default.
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
    // Chosen and available differ. A busy session or a reboot keeps a target chosen but
    // unavailable, and USB with -1 as the last value is neither. Serial and Ethernet with that
    // same -1 are both.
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
    // Java, page and App are set, but the panel is absent and flagged as no target.
    none.java = none.page = none.app = true;
    none.noTarget = true;
    const QString text = "No Vyla panel chosen: start the simulator on the Device page or connect a panel.";
    // Each of these six commands is greyed and names the missing panel.
    for (const char *action : {"RunA", "StartA", "DeployA", "StepIntoA", "TerminateVM", "RebootPanelA"}) {
        EXPECT_FALSE(JavaActionEnabled(action, none)) << action;
        EXPECT_EQ(JavaActionMissingText(action, none), text) << action;
    }
    // Build stays on without a panel, as TableOfStates shows, so it has nothing to say about one.
    EXPECT_TRUE(JavaActionMissingText("BuildA", none).isEmpty());
    TJavaActionState busy = none;
    busy.noTarget = false;
    // With noTarget cleared the panel is busy rather than missing, so the missing-panel text
    // disappears.
    EXPECT_TRUE(JavaActionMissingText("RunA", busy).isEmpty());
    TJavaActionState debugging = none;
    debugging.debugging = true;
    // During a session Step Into no longer asks for the panel.
    EXPECT_TRUE(JavaActionMissingText("StepIntoA", debugging).isEmpty());
}

TEST(JavaActionRules, SelectPanelMessageAndSequenceDecisions)
{
    const QString tail = "Please select an Vyla panel on the <A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A>"
                         "<FONT color=\"#000000\"> ribbon.";
    // A message without a form feed gets one before the tail.
    EXPECT_EQ(SelectPanelMessage("No USB Device selected"), "No USB Device selected\f" + tail);
    // A message that already has a form feed gets the tail appended directly, after its own
    // trailing space.
    EXPECT_EQ(SelectPanelMessage("Heading\fbody "), "Heading\fbody " + tail);

    // Start runs the panel's binary as it is only without an App.
    EXPECT_TRUE(StartUsesPanelBinary(false));
    EXPECT_FALSE(StartUsesPanelBinary(true));
}

// On the Java page every command that is greyed says why, and only then:
// over every combination of what the rules read.
TEST(JavaActionRules, AGreyedCommandAlwaysHasAReason)
{
    const int sessionStates[] = {0, 1, 2, 3};
    // The low bits set panel, App, building, tabs and the lock of Run, Deploy and Start, with
    // noTarget only when the panel is absent. Each of the 128 combinations is tried with all four
    // session states.
    for (int bits = 0; bits < 128; ++bits) {
        for (const int session : sessionStates) {
            TJavaActionState s;
            s.java = s.page = true;
            s.panel = bits & 1;
            s.noTarget = !s.panel && (bits & 2);
            s.app = bits & 4;
            s.building = bits & 8;
            s.tabs = bits & 16;
            if (bits & 32)
                s.disabled = {"RunA", "DeployA", "StartA"};
            s.debugging = session != 0;
            s.sessionState = session;
            for (const QString &name : JavaRuleActions()) {
                QStringList reasons = JavaActionGreyedReasons(name, s);
                // Each action must be enabled exactly when it has no reasons.
                EXPECT_EQ(JavaActionEnabled(name, s), reasons.isEmpty())
                    << name.toStdString() << " bits " << bits << " session " << session << ": "
                    << reasons.join("|").toStdString();
                // removeDuplicates returns how many entries it removed, so 0 means no reason
                // repeats.
                EXPECT_EQ(reasons.removeDuplicates(), 0) << name.toStdString();
            }
        }
    }
    // An unknown name gets no reasons.
    EXPECT_TRUE(JavaActionGreyedReasons("NoSuchA", AllSet()).isEmpty());
}

TEST(JavaActionRules, GreyedReasonsNameWhatIsMissing)
{
    const QString noPanel = "No Vyla panel chosen: start the simulator on the Device page or connect a panel.";
    const QString runs = "The program runs: Pause it or wait for a breakpoint.";
    const struct Case {
        const char *title;
        const char *action;
        std::function<void(TJavaActionState &)> change;
        QStringList reasons;
    } cases[] = {
        {"Run without an App", "RunA", [](TJavaActionState &s) { s.app = false; },
         {"No Java App: make one with New Java App, or Import one."}},
        {"Run without an App or a panel", "RunA",
         [](TJavaActionState &s) {
             // Without the panel and with noTarget, Run names the missing panel after the App
             // reason. The next case drops the panel without noTarget and gets the busy reason
             // instead.
             s.app = s.panel = false;
             s.noTarget = true;
         },
         {"No Java App: make one with New Java App, or Import one.", noPanel}},
        {"Run while the panel is busy", "RunA", [](TJavaActionState &s) { s.panel = false; },
         {"The Vyla panel is busy: a transfer or a reboot is under way."}},
        {"Run during the project write", "RunA", [](TJavaActionState &s) { s.disabled = {"RunA"}; },
         {"The project is being written to the panel."}},
        {"Run while building", "RunA", [](TJavaActionState &s) { s.building = true; }, {"The Java App is being built."}},
        {"Step Over without a session", "StepOverA", [](TJavaActionState &) {},
         {"No debug session: Run (F5) starts one."}},
        {"Step Over while the program runs", "StepOverA",
         [](TJavaActionState &s) {
             // While the program runs, Step Over and Add Watch both give the same runs reason.
             s.debugging = true;
             s.sessionState = 3;
         },
         {runs}},
        {"Step Out before the first stop", "StepOutA",
         [](TJavaActionState &s) {
             // State 1 means connected but not yet stopped, so Step Out has no line to leave.
             s.debugging = true;
             s.sessionState = 1;
         },
         {"The program has not stopped at a line yet."}},
        {"Pause at a stop", "PauseProgramA",
         [](TJavaActionState &s) {
             // At a stop Pause has nothing to pause and points to Run.
             s.debugging = true;
             s.sessionState = 2;
         },
         {"The program is stopped: Run (F5) lets it go on."}},
        {"Add Watch while the program runs", "AddWatchA",
         [](TJavaActionState &s) {
             s.debugging = true;
             s.sessionState = 3;
         },
         {runs}},
        {"Memory Status without a session", "ShowMemoryStatusA", [](TJavaActionState &) {},
         {"No debug session: Run (F5) starts one."}},
        {"Edit a watch without an App or a session", "EditWatchA", [](TJavaActionState &s) { s.app = false; },
         {"No Java App: make one with New Java App, or Import one.", "No debug session: Run (F5) starts one."}},
        {"Build during a session", "BuildA",
         [](TJavaActionState &s) {
             // Build is refused for the whole session, not just while the program runs.
             s.debugging = true;
             s.sessionState = 2;
         },
         {"A debug session runs: Stop (Shift+F5) ends it."}},
        {"Deploy without a panel", "DeployA",
         [](TJavaActionState &s) {
             // Deploy needs the panel only, so the missing panel is its one reason.
             s.panel = false;
             s.noTarget = true;
         },
         {noPanel}},
        {"Toggle Breakpoint without a file", "ToggleBreakpointA", [](TJavaActionState &s) { s.tabs = false; },
         {"No file is open in the editor."}},
        {"no Java: that alone", "RunA",
         [](TJavaActionState &s) {
             // Without Java, only the Java reason is given, even though the App and the panel are
             // gone too.
             s.java = s.app = s.panel = false;
             s.noTarget = true;
         },
         {"The project's controller does not run Java."}},
        {"another page: no reason of its own", "StopDebuggingA",
         [](TJavaActionState &s) {
             // Off the page the command is greyed with an empty list of reasons;
             // AGreyedCommandAlwaysHasAReason never meets this case because it keeps page set.
             s.page = false;
             s.debugging = true;
             s.sessionState = 2;
         },
         {}},
    };
    for (const Case &c : cases) {
        TJavaActionState s = AllSet();
        c.change(s);
        // Lists compare in order, so the App reason has to come before the panel or session
        // reason.
        EXPECT_EQ(JavaActionGreyedReasons(c.action, s), c.reasons) << c.title;
    }
}
