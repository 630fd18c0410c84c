// The session's breakpoints and its debug-session file: the list and the
// file do the work, the session hands them its link, debug information and
// windows.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaDebugger.h"

TDbgPlugin *TJavaDebugger::ConnectedLink() { return IsConnected() ? link_.get() : nullptr; }

const std::vector<TBreakpointData> &TJavaDebugger::Breakpoints() const { return breaks_.Items(); }

bool TJavaDebugger::AddBreakpoint(const QString &file, int line, uint32_t passCount, uint16_t thread)
{
    return breaks_.AddBreakpoint(file, line, int(passCount), thread);
}

bool TJavaDebugger::RemoveBreakpoint(const QString &key, int line) { return breaks_.RemoveBreakpoint(key, line); }

void TJavaDebugger::ShiftBreakpointLines(const QString &key, int fromLine, int delta)
{
    breaks_.ShiftBreakpointLines(key, fromLine, delta);
}

void TJavaDebugger::ClearAllBreakpoints() { breaks_.ClearAllBreakpoints(); }

bool TJavaDebugger::UpdateBreakpoints() { return breaks_.UpdateBreakpoints(); }

void TJavaDebugger::MarkAllBreakpointsValid() { breaks_.MarkAllBreakpointsValid(); }

void TJavaDebugger::ShowBreakpointList()
{
    // The window edits the list itself and picks no line to show yet.
    breaks_.ShowBreakpointList(
        [this] {
            windows_->ShowBreakpointList(*this);
            return -1;
        },
        [this](const QString &file, int line0) { host_.ShowSourceLine(file, line0); });
}

void TJavaDebugger::LoadSession(const QString &fileName, bool skipBreakpoints)
{
    sessionFile_.LoadSession(fileName, skipBreakpoints);
    mainParams_ = sessionFile_.Params();
}

void TJavaDebugger::SaveSession(const QString &fileName) { sessionFile_.SaveSession(fileName); }
