#pragma once
// The debugger's own windows as the session sees them: the class tree, the
// memory-status window, the runtime-exception window, the watches, the
// inspector and the breakpoint list. TPlainDebuggerWindows is the least
// form of each: no class tree, rows and exception fields in the message
// box, no watches, the breakpoint list as text.
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TIniProfile;
class TJavaDebugger;

// What the runtime-exception window shows.
struct TRuntimeExceptionInfo {
    QString className;
    // "%s %s%s" (return type, method, parameters) or "???".
    QString method;
    QString sourceName;
    // "line (text of that line)", "n/a (...)" or "???".
    QString line;
};

class IJavaDebuggerWindows {
public:
    virtual ~IJavaDebuggerWindows() = default;

    // ---- the class tree: one node per class entry (its index in the class list)
    virtual void ClassTreeBeginUpdate() {}
    virtual void ClassTreeEndUpdate() {}
    virtual void ClassTreeClear() = 0;
    // image 0 with debug information, 1 without.
    virtual void ClassTreeAdd(int entryIndex, const QString &className, int image) = 0;
    virtual void ClassTreeExpand() = 0;

    // ---- the "Java VM Memory Status" window
    virtual void MemoryStatusClear() = 0;
    virtual void MemoryStatusAddRow(const QString &label, const QString &value) = 0;
    virtual void MemoryStatusShow() = 0;
    virtual void MemoryStatusHide() = 0;
    virtual bool MemoryStatusVisible() = 0;

    // ---- the runtime-exception window (modal): true for "go to";
    // dontShowAgain comes back ticked or not.
    virtual bool ShowRuntimeException(const TRuntimeExceptionInfo &info, bool &dontShowAgain) = 0;

    // ---- watches
    // After every stop; may raise (the session ignores it).
    virtual void RefreshWatches() = 0;
    // The session left its stop: every entry shows "n/a" or suspended.
    virtual void ResetWatches() = 0;
    // The WatchList section of the session file.
    virtual void SaveWatches(TIniProfile &ini) = 0;
    virtual void LoadWatches(TIniProfile &ini) = 0;
    virtual void ClearWatches() = 0;
    virtual void AddWatch(const QString &expression) = 0;
    virtual bool IsSymbolValid(const QString &expression) = 0;
    virtual bool FormatSymbolValue(QStringList &lines) = 0;

    // ---- the inspector
    virtual void CreateInspector() = 0;
    virtual void InitInspectorContext() = 0;
    virtual void OpenInspector(const QString &expression) = 0;

    // ---- the breakpoint list window of the session's breakpoints (modal):
    // the row chosen with OK, -1 none.
    virtual int ShowBreakpointList(TJavaDebugger &session) = 0;
};

class TPlainDebuggerWindows : public IJavaDebuggerWindows {
public:
    void ClassTreeClear() override {}
    void ClassTreeAdd(int, const QString &, int) override {}
    void ClassTreeExpand() override {}

    void MemoryStatusClear() override { rows_.clear(); }
    void MemoryStatusAddRow(const QString &label, const QString &value) override { rows_.emplace_back(label, value); }
    // The rows in the message box; the box is gone when this returns.
    void MemoryStatusShow() override;
    void MemoryStatusHide() override {}
    bool MemoryStatusVisible() override { return false; }

    // Test window: the tests look inside through these; the program does not call them.
    const std::vector<std::pair<QString, QString>> &MemoryRows() const { return rows_; }

    // The fields in the message box, Yes = go to.
    bool ShowRuntimeException(const TRuntimeExceptionInfo &info, bool &dontShowAgain) override;

    void RefreshWatches() override {}
    void ResetWatches() override {}
    void SaveWatches(TIniProfile &) override {}
    void LoadWatches(TIniProfile &) override {}
    void ClearWatches() override {}
    void AddWatch(const QString &) override {}
    bool IsSymbolValid(const QString &) override { return false; }
    bool FormatSymbolValue(QStringList &) override { return false; }

    void CreateInspector() override {}
    void InitInspectorContext() override {}
    void OpenInspector(const QString &) override {}

    // The list as text in the message box.
    int ShowBreakpointList(TJavaDebugger &session) override;

private:
    std::vector<std::pair<QString, QString>> rows_;
};
