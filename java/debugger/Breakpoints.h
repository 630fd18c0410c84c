#pragma once
// The user's breakpoints: source positions (file, 1-based line) that live
// across debug sessions. While a session runs each one is resolved through
// the debug information into an absolute VM address and loaded into the VM
// with REQ_SETBREAK; a line without code stays in the list, marked invalid.
// File names compare exactly everywhere (Linux file systems tell case apart).
#include "java/debug_session/JavaDebugSession.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TDbgPlugin;

// What the breakpoints read of the debug information: the class entries in
// archive order and the line tables of their classes.
class IBreakpointLines {
public:
    virtual ~IBreakpointLines() = default;
    virtual int ClassCount() const = 0;
    // Full path of the source file entry i was compiled from (empty: unknown).
    virtual QString ClassSourcePath(int entry) const = 0;
    // Loads the class of entry i (no tab, no error shown); false without one.
    virtual bool LoadClass(int entry) = 0;
    // The class-relative address of a 1-based line in a loaded class, 0 when
    // the class has no code for it.
    virtual uint32_t ClassLineToPC(int entry, int line) = 0;
    // Whether a line-table entry of one of the loaded class's methods has
    // exactly this line.
    virtual bool ClassHasLine(int entry, int line) = 0;
};

class TDebugInfo;
struct TClassData;

// The breakpoints' view of the session's debug information.
class TDebugInfoLines : public IBreakpointLines {
public:
    explicit TDebugInfoLines(TDebugInfo &info) : info_(info) {}
    int ClassCount() const override;
    QString ClassSourcePath(int entry) const override;
    bool LoadClass(int entry) override { return Class(entry) != nullptr; }
    uint32_t ClassLineToPC(int entry, int line) override;
    bool ClassHasLine(int entry, int line) override;

private:
    // The entry's class, loaded on first use; null when the archive has none
    // or its text cannot be read.
    TClassData *Class(int entry);

    TDebugInfo &info_;
};

// What the breakpoints need of the debug session that owns them.
class IBreakpointSession {
public:
    virtual ~IBreakpointSession() = default;
    virtual bool IsDebugging() const = 0;
    // The session's open link; null without a connection.
    virtual TDbgPlugin *ConnectedLink() = 0;
    // The session's debug information; null before it was read.
    virtual IBreakpointLines *DebugLines() = 0;
    // Ends the session without asking: the VM's breakpoints are no longer known.
    virtual void StopDebuggingNow() = 0;
    // The editors draw their gutters from the list again.
    virtual void RepaintEditors() = 0;
};

class TBreakpointList {
public:
    static constexpr int kDefaultMaximum = 16;

    explicit TBreakpointList(IBreakpointSession &session) : session_(session) {}

    IBreakpointSession &Session() const { return session_; }
    const std::vector<TBreakpointData> &Items() const { return items_; }
    // The VM's limit replaces the default when a session connects.
    int Maximum() const { return maximum_; }
    void SetMaximum(int maximum) { maximum_ = maximum; }

    // line0 counts from 0 (the editor's lines). True when the breakpoint is
    // in the list afterwards (added now or already there); false at the limit.
    bool AddBreakpoint(const QString &file, int line0, int passCount = 0, int thread = 0);
    bool SetBreakpoint(const TBreakpointData &breakpoint);
    bool RemoveBreakpoint(const QString &file, int line0);
    // null or a breakpoint without a file: false.
    bool RemoveBreakpoint(const TBreakpointData *breakpoint);
    // An empty name clears all.
    void ClearBreakpointsOfFile(const QString &file);
    void ClearAllBreakpoints() { ClearBreakpointsOfFile(QString()); }
    // Sends nothing: invalid breakpoints are not in the VM.
    void ClearInvalidBreakpoints();
    // Every breakpoint of the file whose (1-based) line is at least `line`
    // moves by delta.
    void ShiftBreakpointLines(const QString &file, int line, int delta);

    struct TLineAddress {
        uint32_t address = 0; // absolute, 0 when not found
        int entry = -1;       // class entry that serves the line
    };
    TLineAddress LineToAddress(const QString &file, int line);
    // False without a breakpoint or a connection.
    bool ValidateBreakpoint(TBreakpointData *breakpoint);
    // Re-validates all and reloads them into the VM; false without a connection.
    bool UpdateBreakpoints();
    void ReloadBreakpointsInVM();
    // null: all breakpoints in one request.
    bool ClearBreakpointInVM(const TBreakpointData *breakpoint);
    // null: every valid breakpoint in list order.
    bool UploadBreakpoint(const TBreakpointData *breakpoint);
    // When the debug project closes: between sessions every breakpoint counts as valid.
    void MarkAllBreakpointsValid();
    void RepaintBreakpoints() { session_.RepaintEditors(); }
    bool CheckBreakpointLimit();

    // The breakpoint window: showWindow shows it modally and returns the row
    // the user chose with OK (-1 none); the chosen breakpoint's file is shown
    // at its line (0-based) through showSource; then the breakpoints are
    // updated.
    void ShowBreakpointList(const std::function<int()> &showWindow,
                            const std::function<void(const QString &file, int line0)> &showSource);
    // The list as text, one breakpoint per line, for a window-less view.
    QString ListText() const;

private:
    int IndexOf(const QString &file, int line) const;
    // Removes item i, clearing it in the VM first during a session.
    void RemoveAt(int index);

    IBreakpointSession &session_;
    std::vector<TBreakpointData> items_;
    int maximum_ = kDefaultMaximum;
};
