#pragma once
// What the Java IDE's windows ask of a debug session. Breakpoint lines
// count from 1; the editor's lines count from 0, so memo line L has the
// breakpoint line L + 1. File keys are full paths, or the tab's name for a
// file without one; they compare exactly.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QObject;

struct TBreakpointData {
    QString file;
    int line = 0;
    bool valid = true;
    // Absolute VM address of the line, 0 until the line was resolved.
    uint32_t address = 0;
    // The VM lets this many passes go by before it stops; 0 stops at once.
    int passCount = 0;
    // Only this thread stops; 0 any.
    int thread = 0;
};

class IJavaDebugSession {
public:
    virtual ~IJavaDebugSession() = default;

    virtual bool IsDebugging() const = 0;
    virtual bool IsStopped() const = 0;
    // The class the program stopped in; empty while it runs.
    virtual QString StopClass() const = 0;
    // 0 while stopped, 1 to 5 while running or stepping.
    virtual int RunMode() const = 0;

    virtual const std::vector<TBreakpointData> &Breakpoints() const = 0;
    // Memo line from 0; true when added or already there.
    virtual bool AddBreakpoint(const QString &key, int line) = 0;
    virtual bool RemoveBreakpoint(const QString &key, int line) = 0;
    virtual void ShiftBreakpointLines(const QString &key, int fromLine, int delta) = 0;
    virtual void ClearAllBreakpoints() = 0;

    // With ask, a question first; false when the user keeps the session.
    virtual bool StopDebugging(bool ask) = 0;
    virtual void ReleaseEditorReferences(QObject *tab) = 0;
    virtual void MarkCodeLinesOfFile(const QString &file, bool open, bool report) = 0;
    virtual bool IsSymbolValid(const QString &expression) = 0;
    virtual bool FormatSymbolValue(QStringList &lines) = 0;
    virtual void AddWatch(const QString &expression) = 0;
    virtual void InspectSymbol(const QString &expression) = 0;
    virtual void SaveSession(const QString &fileName) = 0;

    // Running the App under the debugger. A session that cannot do these
    // (none running, or no debugger built in) answers as below: nothing
    // starts, nothing stops, no program is known to run.
    // 0 none, 1 connected, 2 stopped at a position, 3 running.
    virtual int SessionState() const { return IsDebugging() ? (IsStopped() ? 2 : 3) : 0; }
    // Connects, loads the build's debug information and runs to the first
    // line of main at the first start, else continues.
    virtual void StartDebugging(const QString &debugArchive) { (void)debugArchive; }
    virtual void OpenDebugArchive(const QString &debugArchive) { (void)debugArchive; }
    virtual void LoadSession(const QString &fileName) { (void)fileName; }
    // The next start stops at the first line of main.
    virtual void SetStopAtMain(bool on) { stopAtMain_ = on; }
    virtual void StepInto() {}
    virtual void StepOver() {}
    virtual void StepOut() {}
    virtual void Pause() {}
    // The stop-program request over the debug link: 1 sent, 0 not.
    virtual int StopVM() { return 0; }
    // The same request as a call for a worker thread: what it needs of the
    // session is taken now, and the call reaches nothing of the session.
    virtual std::function<int()> DetachedStopVM()
    {
        return [] { return 0; };
    }
    // Whether the VM says a Java program runs. A session that cannot ask
    // takes the panel's busy answer for it: a program runs.
    virtual bool IsProgramRunning() { return true; }

    // Whether a file has a breakpoint on a memo line.
    bool HasBreakpoint(const QString &key, int line, bool includeInvalid) const
    {
        for (const TBreakpointData &b : Breakpoints())
            if ((includeInvalid || b.valid) && b.line == line + 1 && b.file == key)
                return true;
        return false;
    }

private:
    bool stopAtMain_ = false;
};

// No session: the breakpoints the user sets before debugging starts.
class TNoDebugSession : public IJavaDebugSession {
public:
    bool IsDebugging() const override { return false; }
    bool IsStopped() const override { return false; }
    QString StopClass() const override { return {}; }
    int RunMode() const override { return 0; }

    const std::vector<TBreakpointData> &Breakpoints() const override { return breakpoints_; }
    bool AddBreakpoint(const QString &key, int line) override
    {
        if (!HasBreakpoint(key, line, true))
            breakpoints_.push_back({key, line + 1, true});
        return true;
    }
    bool RemoveBreakpoint(const QString &key, int line) override
    {
        for (auto it = breakpoints_.rbegin(); it != breakpoints_.rend(); ++it)
            if (it->file == key && it->line == line + 1) {
                breakpoints_.erase(std::next(it).base());
                return true;
            }
        return false;
    }
    void ShiftBreakpointLines(const QString &key, int fromLine, int delta) override
    {
        for (TBreakpointData &b : breakpoints_)
            if (b.file == key && b.line >= fromLine)
                b.line += delta;
    }
    void ClearAllBreakpoints() override { breakpoints_.clear(); }

    bool StopDebugging(bool) override { return true; }
    void ReleaseEditorReferences(QObject *) override {}
    void MarkCodeLinesOfFile(const QString &, bool, bool) override {}
    bool IsSymbolValid(const QString &) override { return false; }
    bool FormatSymbolValue(QStringList &) override { return false; }
    void AddWatch(const QString &) override {}
    void InspectSymbol(const QString &) override {}
    void SaveSession(const QString &) override {}

protected:
    std::vector<TBreakpointData> breakpoints_;
};
