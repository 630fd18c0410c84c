/*
 * Decides from a TJavaActionState snapshot whether a Java page command is enabled, and why it is
 * not. Rules() maps each action name to a function returning a bit mask of TNeed requirements.
 * Unmet() checks each bit against the state and returns the bits that fail. An action is enabled
 * when it has a rule, is not held by the project-write lock, and Unmet gives 0.
 * JavaActionGreyedReasons turns the same unmet bits and lock test into texts, so the update pass
 * and its explanation read one rule set. Small helpers cover target reachability and the
 * panel-selection messages.
 */
#include "java/editor/text/JavaActionRules.h"

#include <functional>
#include <map>

namespace {

// What an action needs; its rule is that all of them hold.
enum TNeed : unsigned {
    // Each need is one bit, so an action's needs combine with | and Unmet returns the failing ones
    // as a mask.
    NeedJava = 1u << 0,
    NeedPage = 1u << 1,
    NeedPanel = 1u << 2,
    NeedNoBuild = 1u << 3,
    NeedApp = 1u << 4,
    NeedSession = 1u << 5,
    NeedNoSession = 1u << 6,
    NeedStopped = 1u << 7,  // the session stopped at a line
    NeedRunning = 1u << 8,  // the session's program runs
    NeedNotRunning = 1u << 9,
    NeedTabs = 1u << 10,
};

using TNeeds = std::function<unsigned(const TJavaActionState &)>;

// Wraps a fixed mask as a rule that ignores the state; in the table only StepIntoA's rule reads
// the state.
TNeeds Always(unsigned needs)
{
    return [needs](const TJavaActionState &) { return needs; };
}

// Shared masks: kRun starts a program on the panel, kStopped steps a stopped session, kWatch edits
// watches while the program is not running, kTransfer works on the panel outside a session, and
// kAppCommand changes the App outside a session.
constexpr unsigned kRun = NeedJava | NeedPage | NeedPanel | NeedNoBuild | NeedApp;
constexpr unsigned kStopped = NeedJava | NeedPage | NeedSession | NeedStopped;
constexpr unsigned kWatch = NeedApp | NeedJava | NeedPage | NeedSession | NeedNotRunning;
constexpr unsigned kTransfer = NeedJava | NeedPage | NeedPanel | NeedNoBuild | NeedNoSession;
constexpr unsigned kAppCommand = NeedApp | NeedJava | NeedPage | NeedNoSession;

// Rules that the project write's lock can override.
const QSet<QString> &Lockable()
{
    // Only these names are checked against state.disabled; a disabled entry for any other action
    // has no effect.
    static const QSet<QString> names = {"RunA", "StartA", "DeployA", "TerminateVM", "StepIntoA"};
    return names;
}

const std::map<QString, TNeeds> &Rules()
{
    // Built once on first use; std::map keeps the names sorted, and JavaRuleActions returns them
    // in that order.
    static const std::map<QString, TNeeds> rules = {
        {"RunA", Always(kRun)},
        // Without a session it starts one as Run does.
        {"StepIntoA", [](const TJavaActionState &s) { return s.debugging ? kStopped : kRun; }},
        {"StepOverA", Always(kStopped)},
        {"StepOutA", Always(kStopped)},
        {"StopDebuggingA", Always(NeedJava | NeedPage | NeedSession)},
        {"PauseProgramA", Always(NeedJava | NeedPage | NeedSession | NeedRunning)},
        {"ToggleBreakpointA", Always(NeedJava | NeedPage | NeedTabs)},
        {"OpenBreakpointListA", Always(NeedJava | NeedPage)},
        {"ClearAllBreakpointsA", Always(NeedJava | NeedPage)},
        // Only a session knows which breakpoints are invalid.
        {"ClearInvalidBreakpointsA", Always(NeedJava | NeedPage | NeedSession)},
        {"AddWatchA", Always(NeedJava | NeedPage | NeedSession | NeedNotRunning)},
        {"EditWatchA", Always(kWatch)},
        {"EnableSuspendWatchA", Always(kWatch)},
        {"OpenInspectMenuA", Always(kWatch)},
        {"DeleteWatchA", Always(NeedApp | NeedJava | NeedPage | NeedSession)},
        {"ShowMemoryStatusA", Always(NeedJava | NeedPage | NeedSession)},
        {"BuildA", Always(NeedJava | NeedPage | NeedApp | NeedNoSession | NeedNoBuild)},
        {"DeployA", Always(kTransfer)},
        {"StartA", Always(kTransfer)},
        {"TerminateVM", Always(kTransfer)},
        {"RebootPanelA", Always(NeedPanel)},
        {"ClearJavaProjectA", Always(kAppCommand)},
        {"RenameJavaProjectA", Always(kAppCommand)},
        {"RemoveFromJavaAppA", Always(kAppCommand)},
        {"SetMainClassA", Always(kAppCommand)},
        {"NewProjectTabA", Always(kAppCommand)},
        {"AddJavaFilesA", Always(kAppCommand)},
        {"CreateNewJavaProjectA", Always(NeedJava | NeedPage | NeedNoSession)},
        {"CreateNewEmptyJavaProjectA", Always(NeedJava | NeedPage | NeedNoSession)},
        {"OpenProjectFolderA", Always(NeedApp | NeedJava | NeedPage)},
        {"SaveJavaProjectA", Always(NeedJava | NeedPage | NeedApp)},
        {"LoadJavaProjectA", Always(NeedJava | NeedPage | NeedNoSession)},
        // No condition of their own; the page keeps them.
        {"GetHelpA", Always(NeedPage)},
        {"CleanJavaProjectA", Always(NeedPage)},
        {"NewVYLAProjectA", Always(NeedPage)},
        {"RenameFileA", Always(NeedPage)},
    };
    return rules;
}

// The needs of the action that the state does not meet; 0 when it may run.
unsigned Unmet(unsigned needs, const TJavaActionState &s)
{
    // Each pair ties a need to whether the state meets it. The three session needs read
    // sessionState, where 2 is stopped and 3 is running. For example, kWatch with app, java, page
    // and debugging true and sessionState 3 returns just NeedNotRunning.
    const std::pair<TNeed, bool> met[] = {
        {NeedJava, s.java},
        {NeedPage, s.page},
        {NeedPanel, s.panel},
        {NeedNoBuild, !s.building},
        {NeedApp, s.app},
        {NeedSession, s.debugging},
        {NeedNoSession, !s.debugging},
        {NeedStopped, s.sessionState == 2},
        {NeedRunning, s.sessionState == 3},
        {NeedNotRunning, s.sessionState != 3},
        {NeedTabs, s.tabs},
    };
    unsigned unmet = 0;
    for (const auto &[need, ok] : met)
        if ((needs & need) && !ok)
            unmet |= need;
    return unmet;
}

// The action the project write's lock is asked about: Step Into without a
// session starts one as Run does, so the lock on Run holds it too.
bool IsLocked(const QString &action, const TJavaActionState &state)
{
    // For StepIntoA without a session the lock is looked up under RunA, but the action itself must
    // be lockable; for example, disabled = {RunA} greys StepIntoA only while debugging is false.
    const QString locked = action == QLatin1String("StepIntoA") && !state.debugging ? QStringLiteral("RunA") : action;
    return Lockable().contains(action) && state.disabled.contains(locked);
}

} // namespace

bool JavaActionEnabled(const QString &action, const TJavaActionState &state)
{
    // Unknown names are disabled, and the lock is checked before the rule's needs.
    const auto it = Rules().find(action);
    if (it == Rules().end())
        return false;
    if (IsLocked(action, state))
        return false;
    return Unmet(it->second(state), state) == 0;
}

const QStringList &JavaRuleActions()
{
    // Filled once from Rules(), so the list is sorted by name.
    static const QStringList names = [] {
        QStringList list;
        for (const auto &[name, rule] : Rules())
            list << name;
        return list;
    }();
    return names;
}

bool IsTargetAvailable(const TJavaTargetState &s)
{
    // The device session must be idle and not rebooting, and a target must be chosen.
    if (!s.idle || s.rebooting)
        return false;
    return IsTargetChosen(s);
}

bool IsTargetChosen(const TJavaTargetState &s)
{
    // Only port kind 1 (USB) needs more: a running simulator or a USB device index of 0 or above.
    // Every other kind counts as chosen; for example, portKind 1, no simulator and usbDevice -1
    // gives false.
    return s.portKind != 1 || s.simulator || s.usbDevice >= 0;
}

QString JavaActionMissingText(const QString &action, const TJavaActionState &state)
{
    // The hint applies only with no target chosen, outside a debug session, and to the actions
    // that use the panel; everything else gets an empty string.
    static const QSet<QString> onPanel = {"RunA", "StartA", "DeployA", "StepIntoA", "TerminateVM", "RebootPanelA"};
    if (!state.noTarget || state.debugging || !onPanel.contains(action))
        return {};
    return QStringLiteral("No Vyla panel chosen: start the simulator on the Device page or connect a panel.");
}

QStringList JavaActionGreyedReasons(const QString &action, const TJavaActionState &state)
{
    const auto it = Rules().find(action);
    if (it == Rules().end())
        return {};
    const unsigned unmet = Unmet(it->second(state), state);
    QStringList reasons;
    // A controller without Java replaces every other reason with this single line.
    if (unmet & NeedJava)
        return {QStringLiteral("The project's controller does not run Java.")};
    // The lock is not a need bit, so it is tested separately, exactly as JavaActionEnabled does.
    if (IsLocked(action, state))
        reasons << QStringLiteral("The project is being written to the panel.");
    if (unmet & NeedApp)
        reasons << QStringLiteral("No Java App: make one with New Java App, or Import one.");
    // An unmet NeedPanel has two causes, told apart by noTarget: nothing chosen, or a chosen
    // target that is busy.
    if (unmet & NeedPanel)
        reasons << (state.noTarget ? QStringLiteral("No Vyla panel chosen: start the simulator on the Device page or connect a panel.")
                                   : QStringLiteral("The Vyla panel is busy: a transfer or a reboot is under way."));
    if (unmet & NeedNoBuild)
        reasons << QStringLiteral("The Java App is being built.");
    if (unmet & NeedSession)
        reasons << QStringLiteral("No debug session: Run (F5) starts one.");
    if (unmet & NeedNoSession)
        reasons << QStringLiteral("A debug session runs: Stop (Shift+F5) ends it.");
    // What the session does matters only where there is one.
    if (!(unmet & NeedSession)) {
        // Session-state reasons are skipped when the session itself is missing; for example, Step
        // Over without a session shows only the session line.
        const QString runs = QStringLiteral("The program runs: Pause it or wait for a breakpoint.");
        // While the program runs (3), NeedStopped shares the running text; in any other state,
        // such as 1 connected, the program has not stopped yet.
        if (unmet & NeedStopped)
            reasons << (state.sessionState == 3 ? runs : QStringLiteral("The program has not stopped at a line yet."));
        if (unmet & NeedNotRunning)
            reasons << runs;
        // A stopped program (2) points to Run; any other state means the program has not started.
        if (unmet & NeedRunning)
            reasons << (state.sessionState == 2 ? QStringLiteral("The program is stopped: Run (F5) lets it go on.")
                                                : QStringLiteral("The program has not started yet."));
    }
    if (unmet & NeedTabs)
        reasons << QStringLiteral("No file is open in the editor.");
    // NeedPage has no text, so an action greyed only because the page is inactive gets an empty
    // list.
    return reasons;
}

QString SelectPanelMessage(const QString &text)
{
    QString message = text;
    // In these messages \f separates the heading from the body. When the text has none, one is
    // appended so the added sentence follows it. For example, "Build failed" becomes "Build
    // failed\f" followed by the sentence.
    if (!message.contains(QLatin1Char('\f')))
        message += QLatin1Char('\f');
    return message + QStringLiteral("Please select an Vyla panel on the <A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A>"
                                    "<FONT color=\"#000000\"> ribbon.");
}

// Start uses the panel's binary only without an App; hasApp false gives true.
bool StartUsesPanelBinary(bool hasApp) { return !hasApp; }
