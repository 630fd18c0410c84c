#pragma once
// When the Java page's commands may run, what a Run or Deploy does next,
// and the texts they show: pure rules over a snapshot of the IDE's state,
// so that the page's update pass and the tests ask the same thing.
#include <QSet>
#include <QString>
#include <QStringList>

// The state every rule reads.
struct TJavaActionState {
    bool java = false;      // the target controller runs Java
    bool page = false;      // the Java page is the active ribbon page
    bool debugging = false; // a debug session exists
    int sessionState = 0;   // 0 none, 1 connected, 2 stopped, 3 running
    bool app = false;       // the project holds a Java App
    bool building = false;  // its build runs
    bool tabs = false;      // an editor tab is open
    bool panel = false;     // the panel or the simulator can be reached
    bool noTarget = false;  // neither a panel nor the simulator is chosen
    // Actions the project write holds disabled.
    QSet<QString> disabled;
};

// Whether the named action is enabled; false for a name without a rule.
bool JavaActionEnabled(const QString &action, const TJavaActionState &state);
// The actions that have a rule here.
const QStringList &JavaRuleActions();
// What keeps an action that works on the panel greyed when no panel is
// chosen, for its hint and the status line; empty otherwise.
QString JavaActionMissingText(const QString &action, const TJavaActionState &state);
// Why the action is greyed, one line per thing it waits for (the project
// write, the App, the panel, the build, the debug session and what its
// program does, an open file); empty while it may run, and for what only
// the page itself keeps greyed.
QStringList JavaActionGreyedReasons(const QString &action, const TJavaActionState &state);

// Whether the panel can be reached for a Java command.
struct TJavaTargetState {
    bool idle = false;      // the device session is idle
    bool rebooting = false; // a panel reboot runs
    int portKind = 0;       // 1 USB, 2 serial, 3 Ethernet, 4 simulator
    bool simulator = false; // the simulator runs
    int usbDevice = -1;     // the chosen USB device, -1 none
};
bool IsTargetAvailable(const TJavaTargetState &state);
// Whether a panel or the simulator is chosen at all (busy or not).
bool IsTargetChosen(const TJavaTargetState &state);

// "Please select an Vyla panel ..." after the text (and a heading end).
QString SelectPanelMessage(const QString &text);

// The Start command's two paths: the binary already on the panel, or the
// full build, write and start without the debugger. With an App the panel's
// binary is checked against the App's, whatever the project-write choice:
// a panel that holds none or an older one gets the App's before it starts.
bool StartUsesPanelBinary(bool hasApp);

