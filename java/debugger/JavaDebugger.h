#pragma once
// The source-level debug session of the Java IDE: the debug information of
// the built App, the debug link to the VM with its event thread, the
// breakpoints, the run control and the stop and end events, the threads,
// call stack and memory status. One lives beside the IDE frame for the
// program's whole run and reaches the IDE only through IJavaDebuggerHost
// and its windows through IJavaDebuggerWindows.
//
// Its members are split over several files: JavaDebugger.cpp (the session,
// its link and debug project), JavaDebuggerRun.cpp (starting, running,
// stepping, pausing, the VM's stop and end), JavaDebuggerThreads.cpp
// (threads, call stack, memory status).
//
// Addresses are class-relative (the VM's address minus the code base it
// reported) unless named absolute; source lines count from 1, the host's
// lines from 0.
#include "java/debugger/Breakpoints.h"
#include "java/debugger/DebugInfo.h"
#include "java/debugger/SessionFile.h"
#include "java/debugger/JavaDebuggerHost.h"
#include "java/debugger/JavaDebuggerWindows.h"
#include "java/debugger/VMEventSink.h"
#include "java/debug_session/JavaDebugSession.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class EJavaError;
class TDbgPlugin;
class TDebugInfo;
class TVMThread;
struct TClassData;
struct TClassListData;

class TJavaDebugger : public IJavaDebugSession,
                      public IVMEventSink,
                      private IDebugSourceTabs,
                      private IBreakpointSession {
public:
    // windows null: the plain stand-ins, owned by the session.
    explicit TJavaDebugger(IJavaDebuggerHost &host, IJavaDebuggerWindows *windows = nullptr);
    ~TJavaDebugger() override;
    TJavaDebugger(const TJavaDebugger &) = delete;
    TJavaDebugger &operator=(const TJavaDebugger &) = delete;

    IJavaDebuggerHost &Host() const { return host_; }
    IJavaDebuggerWindows &Windows() const { return *windows_; }
    // The debugger's windows take over from the stand-ins (null: back to them).
    void SetWindows(IJavaDebuggerWindows *windows);
    // A session began or ended (the IDE shows or hides its debug panels).
    std::function<void()> OnSessionChanged;
    // The session's state changed: it began or ended, stopped, or its
    // program runs on (run, step).
    std::function<void()> OnStateChanged;

    // ---- states (IJavaDebugSession)
    bool IsDebugging() const override { return state_ != 0; }
    bool IsStopped() const override { return state_ == 2; }
    int SessionState() const override { return state_; }
    QString StopClass() const override;
    int RunMode() const override { return runMode_; }
    bool IsConnected() const;

    // ---- the link
    bool CreateDbgPlugin();
    void DestroyDbgPlugin();
    bool ConnectToTarget();
    void DisconnectFromTarget();
    bool IsProgramRunning() override;
    int StopVM() override;
    std::function<int()> DetachedStopVM() override;
    TDbgPlugin *Link() const { return link_.get(); }
    uint32_t CodeBase() const;

    // Test window: the tests look inside through these; the program does not call them.
    uint32_t MaxBreakpoints() const { return uint32_t(breaks_.Maximum()); }
    bool RunToMain() const { return runToMain_; }
    bool ShowRuntimeExceptions() const { return showRuntimeExceptions_; }
    int StopLine() const { return stopLine_; }
    // The reason of the VM's last stop (1 exception, 2 breakpoint, 6 pause...).
    uint16_t LastStopReason() const { return lastReason_; }
    const QString &MainParams() const { return sessionFile_.Params(); }

    // ---- the debug project
    bool OpenDebugProject(const QString &archivePath);
    bool CloseDebugProject();
    bool StopDebugging(bool ask) override;
    void AbortSession(const EJavaError &error);
    void ClearExecutionPoint();
    void ClearExecutionState();

    // ---- debug information, the session's side
    void OpenDebugArchive(const QString &archivePath) override;
    void CloseDebugArchive();
    void LoadClassList();
    TClassData *LoadClass(const QString &className, bool openTab, bool raiseErrors);
    TClassData *OpenClassSource(const QString &className, bool openTab, bool raiseErrors, bool force);
    void MarkCodeLinesOfFile(const QString &sourcePath, bool openTab, bool raiseErrors) override;
    void ShowMainMethod(TClassData *mainClass);
    void ReleaseEditorReferences(QObject *tab) override;
    void OnClassTreeDblClick(int entryIndex);
    int GetTargetByteOrder() override;
    // The archive path without extension; empty while none is open.
    const QString &ArchiveBasePath() const;
    // The debug information: the class list and the loaded classes.
    TDebugInfo &DebugInfo() const { return *info_; }

    // ---- run control
    void StartDebugging(const QString &archivePath) override;
    void SetRunToMain(bool on) { runToMain_ = on; }
    void SetStopAtMain(bool on) override { SetRunToMain(on); }
    bool RunToStart();
    bool RunProgram(uint32_t target);
    void RunStep(int mode);
    void RunStepOut();
    void StepOut() override;
    void StepOver() override;
    void StepInto() override;
    void Pause() override;
    // The exception's class (null: none), its line and whether to go there.
    TClassData *ShowRuntimeException(uint16_t reason, uint32_t raiseAddress, int &line, bool &goTo);

    // ---- stop location
    TClassListData *StopEntry() const { return stopEntry_; }
    uint32_t StopAddress() const { return stopAddress_; }

    // ---- threads, call stack, memory status
    bool ReadThreads();
    void UpdateThreads();
    bool ReadCallStack();
    void ShowCallStack();
    // A double click on a frame of the call stack: `frame` is its row (0
    // the innermost), -1 the first row of that address. The next step
    // starts from that frame.
    void SelectStackFrame(uint32_t absoluteAddress, int frame = -1);
    QString DescribePC(int32_t address);
    // The name of the class whose record lies at an image offset; empty
    // when unknown.
    QString ClassNameAt(int32_t offset);
    void ShowMemoryStatus();
    const std::vector<TThreadRow> &Threads() const { return threads_; }
    const QStringList &ThreadBox() const { return threadBox_; }

    // ---- breakpoints (IJavaDebugSession's, kept by the breakpoint list)
    TBreakpointList &BreakpointList() { return breaks_; }
    const std::vector<TBreakpointData> &Breakpoints() const override { return breaks_.Items(); }
    bool AddBreakpoint(const QString &key, int line) override { return breaks_.AddBreakpoint(key, line); }
    bool AddBreakpoint(const QString &file, int line, int passCount, int thread)
    {
        return breaks_.AddBreakpoint(file, line, passCount, thread);
    }
    bool RemoveBreakpoint(const QString &key, int line) override { return breaks_.RemoveBreakpoint(key, line); }
    void ShiftBreakpointLines(const QString &key, int fromLine, int delta) override
    {
        breaks_.ShiftBreakpointLines(key, fromLine, delta);
    }
    void ClearAllBreakpoints() override { breaks_.ClearAllBreakpoints(); }
    bool UpdateBreakpoints() { return breaks_.UpdateBreakpoints(); }
    void MarkAllBreakpointsValid() { breaks_.MarkAllBreakpointsValid(); }
    void ShowBreakpointList();

    // ---- the debug-session file; empty path: the App's own
    void LoadSession(const QString &fileName) override { LoadSession(fileName, false); }
    void LoadSession(const QString &fileName, bool skipBreakpoints);
    void SaveSession(const QString &fileName) override;

    // ---- watches and inspector (the windows)
    bool IsSymbolValid(const QString &expression) override;
    bool FormatSymbolValue(QStringList &lines) override;
    void AddWatch(const QString &expression) override;
    void InspectSymbol(const QString &expression) override;

    // ---- the VM event thread's side (IVMEventSink)
    TDbgPlugin *CurrentLink() override { return currentLink_.load(); }
    bool IsConnected() override { return std::as_const(*this).IsConnected(); }
    void SetSessionState(int state) override;
    void VMCmdPCPosition(uint32_t pc, uint16_t reason, uint32_t extra) override;
    void OnProgramEnd(uint16_t code) override;

private:
    // Every change of the session state goes here: the IDE hears of a
    // session beginning or ending.
    void SetState(int state);
    // Runs a command; an EJavaError ends the session and is reported.
    void Guarded(const std::function<void()> &command);
    void HandleStop(uint32_t pc, uint16_t reason, uint32_t extra);
    // A step from a caller's frame: the VM steps only from the frame it
    // stands in, so the frames inside the chosen one are left one step out
    // after the other first.
    void StepFromCallerFrame(int mode);
    // The stop is one of those step-outs: true when it was taken care of
    // (the next one sent, or the step itself from the frame reached).
    bool StepOnTowardsFrame(uint32_t pc, uint16_t reason);
    void HighlightSessionLine(TDebugTab tab, int line);
    void ClearStopLocation();
    QString LinkLogPath();
    TClassListData *MainEntry() const;
    // What the breakpoint list asks of the session.
    TDbgPlugin *ConnectedLink() override { return IsConnected() ? link_.get() : nullptr; }
    IBreakpointLines *DebugLines() override { return info_->IsArchiveOpen() ? &lines_ : nullptr; }
    void StopDebuggingNow() override { StopDebugging(false); }
    void RepaintEditors() override { host_.RepaintEditors(); }
    // Where the debug information opens source tabs.
    QObject *OpenSourceTab(const QString &path) override;
    void SelectDockPanel(QObject *tab) override { host_.SelectDockPanel(tab); }
    void MarkCodeLine(QObject *tab, int line) override { host_.MarkCodeLine(tab, line); }
    void RepaintTab(QObject *tab) override { host_.RepaintTab(tab); }

    IJavaDebuggerHost &host_;
    std::unique_ptr<IJavaDebuggerWindows> ownWindows_;
    IJavaDebuggerWindows *windows_;

    bool runToMain_ = false;
    bool firstStart_ = false;
    TClassListData *stopEntry_ = nullptr;
    int stopLine_ = 0;
    uint32_t stopAddress_ = 0;
    uint16_t lastReason_ = 0;
    TClassData *mainClass_ = nullptr;
    bool projectOpen_ = false;
    bool showRuntimeExceptions_ = true;
    std::unique_ptr<TDbgPlugin> link_;
    std::atomic<TDbgPlugin *> currentLink_{nullptr};
    std::unique_ptr<TVMThread> thread_;
    int runMode_ = 0;
    int state_ = 0;
    std::unique_ptr<TDebugInfo> info_;
    TDebugInfoLines lines_{*info_};
    TBreakpointList breaks_{*this};
    TDebugSessionFile sessionFile_{breaks_, nullptr};

    std::vector<TThreadRow> threads_;
    QStringList threadBox_;
    std::vector<TCallStackRow> callStack_;

    // The stop handler set the VM going again (a step past a line's
    // middle): the session stays running after it.
    bool steppedOn_ = false;

    // The frame the next step starts from, 0 the innermost; set by a
    // double click in the stack of the thread the VM stopped in.
    int stepFrame_ = 0;
    // Whether the call stack shown is that of the thread the VM stopped in.
    bool stackOfStop_ = true;
    // Where the VM stopped: a frame of another thread's stack gives way to
    // it when a step begins, since the VM steps the thread it stopped in.
    TClassListData *vmStopEntry_ = nullptr;
    uint32_t vmStopAddress_ = 0;
    // A step from a caller's frame under way: the step-outs still to come
    // (counting the one running) and the step (3, 4, 5) it is.
    int frameStepOuts_ = 0;
    int frameStepMode_ = 0;
    // The tab whose line the session highlighted (a chosen frame, an
    // exception's line); the highlight goes when the program runs on.
    TDebugTab highlightTab_ = nullptr;
};
