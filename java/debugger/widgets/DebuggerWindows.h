#pragma once
// The debugger's windows behind the session's windows seam: the class tree
// in the IDE's "Class List" panel, the memory-status window, the
// runtime-exception dialog, the breakpoint list and the inspector. The
// watches stay with the plain forms until the symbol engine serves them.
#include "java/debugger/JavaDebuggerWindows.h"
#include "java/debugger/widgets/SymbolValueWindow.h"
#include "java/debugger/widgets/SmallWindows.h"

#include <QPointer>

#include <functional>
#include <memory>

class TJavaDebugger;

class TDebuggerWindows : public TPlainDebuggerWindows {
public:
    // parent: the window the dialogs centre on; classTree: the tree the
    // class list fills (may be null).
    TDebuggerWindows(QWidget *parent, TFileTreeView *classTree);
    ~TDebuggerWindows() override;

    // The session whose class tree double clicks open sources.
    void SetSession(TJavaDebugger *session) { session_ = session; }
    // The symbol engine of the inspector (null: no inspector window).
    void SetInspectEngine(IInspectFormEngine *engine);

    void ClassTreeBeginUpdate() override;
    void ClassTreeEndUpdate() override;
    void ClassTreeClear() override;
    void ClassTreeAdd(int entryIndex, const QString &className, int image) override;
    void ClassTreeExpand() override;

    void MemoryStatusClear() override;
    void MemoryStatusAddRow(const QString &label, const QString &value) override;
    void MemoryStatusShow() override;
    void MemoryStatusHide() override;
    bool MemoryStatusVisible() override;

    bool ShowRuntimeException(const TRuntimeExceptionInfo &info, bool &dontShowAgain) override;

    void CreateInspector() override;
    void InitInspectorContext() override;
    void OpenInspector(const QString &expression) override;
    // The inspector in add-watch mode.
    void OpenAddWatch(const QString &expression);
    // Whether the session shows values as soon as the inspector opens.
    bool evaluateOnShow = true;

    int ShowBreakpointList(TJavaDebugger &session) override;

    // Test window: the tests look inside through these; the program does not call them.
    TInfoForm *MemoryStatusWindow() const { return memory_; }

    TInspectForm *Inspector() const { return inspector_; }

private:
    QPointer<QWidget> parent_;
    QPointer<TFileTreeView> classTree_;
    QPointer<TInfoForm> memory_;
    QPointer<TInspectForm> inspector_;
    IInspectFormEngine *engine_ = nullptr;
    TJavaDebugger *session_ = nullptr;
};
