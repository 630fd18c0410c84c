// The session's breakpoints and its debug-session file.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaDebugger.h"

const std::vector<TBreakpointData> &TJavaDebugger::Breakpoints() const { return breakpoints_; }

bool TJavaDebugger::AddBreakpoint(const QString &file, int line, uint32_t, uint16_t)
{
    if (!HasBreakpoint(file, line, true))
        breakpoints_.push_back({file, line + 1, true});
    return true;
}

bool TJavaDebugger::RemoveBreakpoint(const QString &key, int line)
{
    for (auto it = breakpoints_.rbegin(); it != breakpoints_.rend(); ++it)
        if (it->file == key && it->line == line + 1) {
            breakpoints_.erase(std::next(it).base());
            return true;
        }
    return false;
}

void TJavaDebugger::ShiftBreakpointLines(const QString &key, int fromLine, int delta)
{
    for (TBreakpointData &b : breakpoints_)
        if (b.file == key && b.line >= fromLine)
            b.line += delta;
}

void TJavaDebugger::ClearAllBreakpoints() { breakpoints_.clear(); }

bool TJavaDebugger::UpdateBreakpoints() { return IsConnected(); }

void TJavaDebugger::MarkAllBreakpointsValid()
{
    for (TBreakpointData &b : breakpoints_)
        b.valid = true;
    host_.RepaintEditors();
}

void TJavaDebugger::ShowBreakpointList() { windows_->ShowBreakpointList(*this); }

void TJavaDebugger::LoadSession(const QString &, bool) {}

void TJavaDebugger::SaveSession(const QString &) {}
