#pragma once
// The IDE's watch list over the session's watches: the view shows the
// session's list and hands the user's commands back to it.
#include "java/ide/JavaWatchView.h"

#include <QPointer>

class TJavaDebugger;
class TSessionDebuggerWindows;
class TWatchList;
class TWatches;

class TJavaWatchBridge : public IJavaViewsDebugger {
public:
    TJavaWatchBridge(TJavaDebugger &session, TSessionDebuggerWindows &windows, TJavaWatchView *view);
    ~TJavaWatchBridge() override;

    bool IsDebugging() const override;
    bool ChangeWatchSymbol(int watch, const QString &expression) override;
    void RefreshWatches() override;
    void UpdateWatch(int watch) override;
    void SetWatchSuspended(int watch, bool suspended) override;
    bool ResolveSymbol(int watch) override;
    void SetWatchFormat(int watch, int format) override;
    void DeleteWatch(int watch) override;
    void InspectForWatch(const QString &expression) override;
    void OpenInspector(const QString &expression, int mode) override;
    void ShowMemoryStatus() override;
    bool OnWatchDblClick(int watch) override;

    // The session's list into the view.
    void ShowRows();

private:
    TWatchList &List();
    TWatches &Watches();

    TJavaDebugger &session_;
    TSessionDebuggerWindows &windows_;
    QPointer<TJavaWatchView> view_;
};
