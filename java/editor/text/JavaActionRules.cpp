#include "java/editor/text/JavaActionRules.h"

#include <functional>
#include <map>

namespace {

using TRule = std::function<bool(const TJavaActionState &)>;

bool Run(const TJavaActionState &s) { return s.java && s.page && s.panel && !s.building && s.app; }
bool Stopped(const TJavaActionState &s) { return s.java && s.page && s.debugging && s.sessionState == 2; }
bool Watch(const TJavaActionState &s) { return s.app && s.java && s.page && s.debugging && s.sessionState != 3; }
bool Transfer(const TJavaActionState &s) { return s.java && s.page && s.panel && !s.building && !s.debugging; }
bool AppCommand(const TJavaActionState &s) { return s.app && s.java && s.page && !s.debugging; }

// Rules that the project write's lock can override.
const QSet<QString> &Lockable()
{
    static const QSet<QString> names = {"RunA", "StartA", "DeployA", "TerminateVM", "StepIntoA"};
    return names;
}

const std::map<QString, TRule> &Rules()
{
    static const std::map<QString, TRule> rules = {
        {"RunA", Run},
        {"StepIntoA", [](const TJavaActionState &s) { return s.debugging ? Stopped(s) : Run(s); }},
        {"StepOverA", Stopped},
        {"StepOutA", Stopped},
        {"StopDebuggingA", [](const TJavaActionState &s) { return s.java && s.page && s.debugging; }},
        {"PauseProgramA", [](const TJavaActionState &s) { return s.java && s.page && s.debugging && s.sessionState == 3; }},
        {"ToggleBreakpointA", [](const TJavaActionState &s) { return s.java && s.page && s.tabs; }},
        {"OpenBreakpointListA", [](const TJavaActionState &s) { return s.java && s.page; }},
        {"ClearAllBreakpointsA", [](const TJavaActionState &s) { return s.java && s.page; }},
        // Only a session knows which breakpoints are invalid.
        {"ClearInvalidBreakpointsA", [](const TJavaActionState &s) { return s.java && s.page && s.debugging; }},
        {"AddWatchA", [](const TJavaActionState &s) { return s.java && s.page && s.debugging && s.sessionState != 3; }},
        {"EditWatchA", Watch},
        {"EnableSuspendWatchA", Watch},
        {"OpenInspectMenuA", Watch},
        {"DeleteWatchA", [](const TJavaActionState &s) { return s.app && s.java && s.page && s.debugging; }},
        {"ShowMemoryStatusA", [](const TJavaActionState &s) { return s.java && s.page && s.debugging; }},
        {"BuildA", [](const TJavaActionState &s) { return s.java && s.page && s.app && !s.debugging && !s.building; }},
        {"DeployA", Transfer},
        {"StartA", Transfer},
        {"TerminateVM", Transfer},
        {"RebootPanelA", [](const TJavaActionState &s) { return s.panel; }},
        {"ClearJavaProjectA", AppCommand},
        {"RenameJavaProjectA", AppCommand},
        {"RemoveFromJavaAppA", AppCommand},
        {"SetMainClassA", AppCommand},
        {"NewProjectTabA", AppCommand},
        {"AddJavaFilesA", AppCommand},
        {"CreateNewJavaProjectA", [](const TJavaActionState &s) { return s.java && s.page && !s.debugging; }},
        {"CreateNewEmptyJavaProjectA", [](const TJavaActionState &s) { return s.java && s.page && !s.debugging; }},
        {"OpenProjectFolderA", [](const TJavaActionState &s) { return s.app && s.java && s.page; }},
        {"SaveJavaProjectA", [](const TJavaActionState &s) { return s.java && s.page && s.app; }},
        {"LoadJavaProjectA", [](const TJavaActionState &s) { return s.java && s.page && !s.debugging; }},
        // No condition of their own; the page keeps them.
        {"GetHelpA", [](const TJavaActionState &s) { return s.page; }},
        {"CleanJavaProjectA", [](const TJavaActionState &s) { return s.page; }},
        {"NewVYLAProjectA", [](const TJavaActionState &s) { return s.page; }},
        {"RenameFileA", [](const TJavaActionState &s) { return s.page; }},
    };
    return rules;
}

} // namespace

bool JavaActionEnabled(const QString &action, const TJavaActionState &state)
{
    const auto it = Rules().find(action);
    if (it == Rules().end())
        return false;
    // StepIntoA without a session starts one as Run does, so the lock on
    // Run holds it too.
    const QString locked = action == QLatin1String("StepIntoA") && !state.debugging ? QStringLiteral("RunA") : action;
    if (Lockable().contains(action) && state.disabled.contains(locked))
        return false;
    return it->second(state);
}

const QStringList &JavaRuleActions()
{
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
    if (!s.idle || s.rebooting)
        return false;
    return IsTargetChosen(s);
}

bool IsTargetChosen(const TJavaTargetState &s)
{
    return s.portKind != 1 || s.simulator || s.usbDevice >= 0;
}

QString JavaActionMissingText(const QString &action, const TJavaActionState &state)
{
    static const QSet<QString> onPanel = {"RunA", "StartA", "DeployA", "StepIntoA", "TerminateVM", "RebootPanelA"};
    if (!state.noTarget || state.debugging || !onPanel.contains(action))
        return {};
    return QStringLiteral("No Vyla panel chosen: start the simulator on the Device page or connect a panel.");
}

QString SelectPanelMessage(const QString &text)
{
    QString message = text;
    if (!message.contains(QLatin1Char('\f')))
        message += QLatin1Char('\f');
    return message + QStringLiteral("Please select an Vyla panel on the <A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A>"
                                    "<FONT color=\"#000000\"> ribbon.");
}

TJavaNextStep NextRunStep(bool needsBuild, int projectWrite, bool binaryCurrent)
{
    if (needsBuild)
        return TJavaNextStep::Build;
    if (projectWrite == 1)
        return TJavaNextStep::WriteProject;
    if (projectWrite == 0)
        return TJavaNextStep::Stop;
    return binaryCurrent ? TJavaNextStep::Start : TJavaNextStep::WriteBinary;
}

bool StartUsesPanelBinary(bool hasApp) { return !hasApp; }
