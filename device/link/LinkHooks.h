#pragma once
// What the device link asks of parts of the program built above it (the
// Java IDE, the panel properties dialog). Each answers the truth while
// nothing is registered: no Java program runs, no dialog is busy.
#include <QString>

#include <functional>

struct TJavaLinkHooks {
    // False when a running Java program must keep the panel.
    std::function<bool()> stopVMForDeviceAccess;
    // Closes the console channel and opens the Java console again.
    std::function<void()> reopenConsole;
    // Stops a running debug session.
    std::function<void()> stopDebugger;
    // A Java debug session is open (the simulator's buttons wait for it).
    std::function<bool()> isDebugging;
};

void SetJavaLinkHooks(const TJavaLinkHooks &hooks);
// The hooks set now, so that one part can set its own and keep the rest.
TJavaLinkHooks JavaLinkHooks();
bool JavaStopVMForDeviceAccess();
void JavaReopenConsole();
void JavaStopDebugger();
// False while no debugger answers.
bool JavaIsDebugging();

// The panel properties dialog's busy test.
void SetPanelPropertiesBusyTest(std::function<bool()> test);
bool PanelPropertiesBusy();

// The link's debug log lines ("Cmd-TX: ...", "Cmd-RX: ..."). They go to the
// program's debug log; a test may install a sink of its own.
void SetLinkLogSink(std::function<void(const QString &)> sink);
void LinkLog(const QString &line);
