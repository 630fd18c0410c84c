#pragma once
// What the debug session needs of the Java IDE around it: the editor tabs
// and their gutter marks, the frame's status text and page, the debugger
// options, the Java App's folders and settings, and the threads and call
// stack views. The session reaches the IDE through this alone, so tests
// put a recording host in its place.
//
// Every line here counts from 0 (the editor's lines); the session turns its
// 1-based source lines into these. A tab is the editor tab's object; it may
// go away at any time, and the session asks the host before it uses one it
// kept (ReleaseEditorReferences tells it a tab is gone).
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TJavaProject;

using TDebugTab = QObject *;

// One row of the threads view.
struct TThreadRow {
    uint16_t id = 0;
    // "Running", "Sleep", "Suspended", "Wait lock", "Wait notify" or empty.
    QString state;
    // Class of the thread object; empty when unknown.
    QString className;
    // 6 for the thread the VM stopped in, -1 for none.
    int image = -1;
    // The thread's program address, class-relative.
    uint32_t address = 0;

    bool operator==(const TThreadRow &) const = default;
};

// One row of the call-stack view.
struct TCallStackRow {
    // "%s %s.%s%s" (return type, simple class name, method, parameters) or "????".
    QString method;
    // The frame's absolute program address in decimal: for the innermost
    // frame its counter, for a caller the address of its call (one before
    // the return address the VM keeps).
    QString addressText;
    // The same address, class-relative.
    uint32_t address = 0;

    bool operator==(const TCallStackRow &) const = default;
};

class IJavaDebuggerHost {
public:
    virtual ~IJavaDebuggerHost() = default;

    // ---- the editor tabs (null: none)
    virtual TDebugTab GetJavaTab(const QString &path, const QString &name = QString()) = 0;
    // Creates and docks the tab when the file has none.
    virtual TDebugTab OpenJavaTab(const QString &path, const QString &name = QString()) = 0;
    virtual TDebugTab GetActiveJavaTab() = 0;
    virtual void ActivateJavaTab(const QString &path, const QString &name = QString()) = 0;
    virtual void SelectDockPanel(TDebugTab tab) = 0;
    // Opens the file's tab and shows the line.
    virtual void ShowSourceLine(const QString &path, int line) = 0;
    virtual void ClearExecutionPoints() = 0;
    virtual void RepaintEditors() = 0;

    // ---- one tab
    // -1 removes the mark.
    virtual void SetExecutionPoint(TDebugTab tab, int line) = 0;
    virtual void HighlightLine(TDebugTab tab, int line) = 0;
    virtual void MarkCodeLine(TDebugTab tab, int line) = 0;
    // The caret to column 0 of the line.
    virtual void SetCaretLine(TDebugTab tab, int line) = 0;
    virtual void CenterCaret(TDebugTab tab) = 0;
    virtual void RepaintTab(TDebugTab tab) = 0;
    virtual bool CanFocusTab(TDebugTab tab) = 0;
    virtual void FocusTab(TDebugTab tab) = 0;

    // ---- the frame
    virtual void ShowStatusText(const QString &text) = 0;
    virtual void ShowJavaPage() = 0;
    virtual int GetJavaBinariesSize() = 0;
    // The most array elements read at once; 0: no limit.
    virtual int GetArrayDisplayLimit() { return 0; }

    // ---- the debugger options
    // Sent with every run and step request.
    virtual uint8_t ExceptionOption() = 0;
    // Handed to the inspector.
    virtual bool EvaluateOnShow() = 0;

    // ---- the Java App
    // Its folders, main class, project files and session file; null for none.
    virtual TJavaProject *JavaApp() = 0;
    // Whether the tool chain's "Java.ini" exists, and its text by section
    // and key.
    virtual bool HasJavaIni() = 0;
    virtual QString ReadJavaIni(const QString &section, const QString &key, const QString &def) = 0;
    // The App's private build folder, ending with "/"; may raise.
    virtual QString GetTempFolder() = 0;

    // ---- the views
    // `selected`: the row shown as selected, -1 none.
    virtual void ShowThreads(const std::vector<TThreadRow> &rows, int selected) = 0;
    // The thread box: its entries and the one shown (-1 none).
    virtual void ShowThreadBox(const QStringList &items, int current) = 0;
    // The entry the user chose in the thread box, -1 none.
    virtual int ThreadBoxChoice() = 0;
    virtual void ShowCallStack(const std::vector<TCallStackRow> &rows) = 0;
    // Shows the console text the program sent so far, at once.
    virtual void FlushConsole() {}
};
