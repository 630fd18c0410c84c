// The session's breakpoints and its debug-session file: the breakpoint
// list and the file keep them, the session hands them its link, its debug
// information, its windows and the App.
#include "java/debugger/JavaDebugger.h"

void TJavaDebugger::ShowBreakpointList()
{
    breaks_.ShowBreakpointList([this] { return windows_->ShowBreakpointList(*this); },
                               [this](const QString &file, int line) { host_.ShowSourceLine(file, line); });
}

void TJavaDebugger::LoadSession(const QString &fileName, bool skipBreakpoints)
{
    sessionFile_.SetApp(host_.JavaApp());
    sessionFile_.LoadSession(fileName, skipBreakpoints);
}

void TJavaDebugger::SaveSession(const QString &fileName)
{
    sessionFile_.SetApp(host_.JavaApp());
    sessionFile_.SaveSession(fileName);
}
