#pragma once
// The Java page's commands: the enable rules of its actions and the write
// lock over them; Build, Run, Start and Deploy, which chain the build, the
// project or Java binary write and the start request on the panel or in
// the simulator; the App and VM commands (clean, terminate, reboot, the
// build option, new class files from templates); removing the App.
//
// A Run or Deploy is a chain of stages that end later (the build, a
// transfer job). Each stage gets its completion handler installed before
// it starts; the handler continues the chain on the GUI thread and the
// chain clears the handlers when it ends. Device requests are synchronous
// on the GUI thread, each with its own time-out; the device session's
// listening is off around each and comes back on every way out.
#include "java/debugger/JavaDebuggerHost.h"
#include "java/editor/text/JavaActionRules.h"
#include "java/model/JavaDeviceSession.h"
#include "foundation/ProgramOptions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QTimer;
class TJavaIDE;
class TJavaProject;
class TJavaDebugger;
class TJavaDebugViews;
class TJavaTab;

// What the commands need of the device link besides its requests.
class IJavaTarget : public IJavaDeviceSession {
public:
    virtual bool IsIdle() const = 0;
    // The chosen port kind (1 USB, 2 serial, 3 Ethernet, 4 simulator).
    virtual int PortKind() const = 0;
    // The primary channel is open on the simulator.
    virtual bool PrimaryIsSimulator() const = 0;
    virtual bool SimulatorActive() const = 0;
    virtual int UsbDeviceIndex() const = 0;
    virtual int BaudRate() const = 0;
    // True when the panel's project differs from the open one or the check
    // failed (failed set); starts nothing.
    virtual bool GetPanelMd5(bool &failed) = 0;
    // Starts the project write; true when it started.
    virtual bool VerifyProjectOnPanel() = 0;
    // Starts the Java binary write; true when it started.
    virtual bool WriteJavaBinary() = 0;
    // The transfer jobs' completion handler (kind 3 project, 4 binary).
    virtual std::function<void(int kind, bool success)> &OnJobDone() = 0;
    // While set, a transfer that the handler continues shows no success
    // box: the handler's sequence tells the user in the status line.
    virtual void SetSuccessToHandler(bool on) = 0;
    virtual bool ConsoleOpen() const = 0;
    // The project's image must be compiled anew before the next comparison.
    virtual void SetImageOutOfDate() = 0;
};

// The IDE's options, loaded and stored by the program options; the file
// switches start as the option table has them.
struct TJavaIDEOptions {
    bool AutoSaveFilesOnExit = JavaOptionDefault(QStringLiteral("AutoSaveFilesOnExit")) != 0;
    bool AutoLoadFilesOnGetFocus = JavaOptionDefault(QStringLiteral("AutoLoadFilesOnGetFocus")) != 0;
    bool AutoSaveFilesOnLooseFocus = JavaOptionDefault(QStringLiteral("AutoSaveFilesOnLooseFocus")) != 0;
    bool StopDebugOnModify = false;
    bool AutoWriteProject = false;
    bool runOption = true;
    bool inspectorOption = true;
};

// The frame holds the debug session for the program's whole run and is
// its host (JavaIDEFrameDebug.cpp).
class TJavaIDEFrame : public QObject, public IJavaDebuggerHost {
    Q_OBJECT
public:
    explicit TJavaIDEFrame(TJavaIDE &ide);
    ~TJavaIDEFrame() override;
    TJavaDebugger &Debugger() const { return *debugger_; }

    TJavaIDE &Ide() const { return ide_; }
    TJavaProject &Project() const;
    void SetTarget(IJavaTarget *target) { target_ = target; }
    IJavaTarget *Target() const { return target_; }
    TJavaIDEOptions options;

    // What the frame asks of the window around it.
    std::function<bool()> IsJavaPageActive;
    std::function<void()> OnShowJavaPage;
    // Panel 3 of the status bar; empty text clears it.
    std::function<void(const QString &)> SetStatusPanel;
    std::function<QString()> StatusPanelText;
    std::function<void()> ClearConsole;
    // Shows the console's received text now (bound by the device console).
    std::function<void()> FlushConsoleText;
    std::function<void()> ShowConsole;
    std::function<void()> ClearBuildOutput;
    // A new project for the last controller and panel; true when made.
    std::function<bool()> CreateNewProject;
    // The save dialog of new class files ("Save File", no filter): the
    // chosen path, empty when cancelled.
    std::function<QString(const QString &title, const QString &folder, const QString &name)> SaveClassDialog;
    // The add-files dialog: the chosen files in the dialog's order.
    std::function<QStringList()> AddFilesDialog;
    // The Pause key is held down.
    std::function<bool()> PauseKeyHeld;

    // ---- rules
    TJavaActionState State() const;
    bool IsTargetAvailable() const;
    bool IsTargetChosen() const;
    bool Enabled(const QString &action) const { return JavaActionEnabled(action, State()); }
    // Why the action is greyed for want of a panel; empty otherwise.
    QString MissingText(const QString &action) const;
    // Why the action is greyed, one line per thing missing; empty when it
    // may run.
    QStringList GreyedReasons(const QString &action) const { return JavaActionGreyedReasons(action, State()); }
    void DisableActions(const QStringList &names, const QList<QPointer<QAction>> &actions);
    void EnableActions();
    bool IsActionDisabled(QAction *action) const;
    bool IsRebooting() const { return rebootJob_->rebooting.load(); }
    // The reboot's worker is under way (it talks to the device link).
    bool IsRebootJobRunning() const;
    // GUI thread: waits for the reboot's worker while the window is
    // repainted and posted calls run (the worker hands the GUI thread work
    // of its own, an Ethernet link's sockets). It ends when the worker
    // ended (true), or when giveUp answers true or boundMs (-1: none)
    // have passed: the worker is then told to stop, and the wait goes on
    // until it has (false). The worker's "panel rebooted" or "Reboot
    // failed" is not told once it was told to stop. With userInput the
    // user's input is delivered as well (the caller filters it); without,
    // it waits.
    bool WaitForRebootJob(int boundMs, const std::function<bool()> &giveUp, bool userInput);
    // Tells the reboot's worker to stop and waits until it has, as above.
    // The window calls it before it takes down the device link.
    void StopRebootJob();

    // ---- the App in the project
    // 6 removed or nothing to remove, 0 removed without asking, else the
    // answer that kept it.
    int RemoveJavaApp(bool ask);
    // A project file's Java block was read: the breakpoints are those of
    // the session file beside it, and an App brings the Java page up.
    void ProjectFileDataLoaded(bool loaded, const QString &projectFile);
    void StopDebugger();
    void ShowDebugPanels();
    void ShowStatusText(const QString &text) override;
    // Entering the page without a panel says on the status line what is
    // missing; leaving it takes that text away, unless another has taken
    // its place meanwhile.
    void EnterPage();
    void LeavePage();

    // ---- the panel
    bool IsRespondingVylaPanel();
    bool IsDeviceSelected(bool quiet);
    void ShowSelectPanelMessage(const QString &text);
    bool IsJavaSupportedByActualChip(bool report);
    bool IsJavaDownloadAndStartPossible();
    bool TerminateVM(bool reportErrors, bool askFirst);
    bool StopRunningVM();
    int AskStopRunningVM();
    bool StopVMForDeviceAccess();
    bool StartJavaBinary(bool withDebugger);
    void RunJavaBinary(bool withDebugger);
    void StartDebugging();

    // ---- the sequences
    void BuildJavaApp(bool debugInfo, bool notify);
    bool WriteProjectIfChanged();
    bool WriteJavaBinaryToPanel();
    void DeployImmediately();
    bool PrepareJavaBinaryOnPanel();
    bool BuildDeployAndStart();
    void OnRunBuildDone(bool success);
    void OnRunTransferDone(int kind, bool success);
    void OnDeployBuildDone(bool success);
    void OnDeployTransferDone(int kind, bool success);
    // The end of an immediate deploy of a binary older than its sources.
    void OnStaleDeployDone(int kind, bool success);
    void OnBuildDone(bool success);
    bool HasTransferHandler() const;

    // ---- commands
    void ExecuteRun();
    void ExecuteStepInto();
    void ExecuteStart();
    void ExecuteDeploy();
    void ExecuteBuild();
    void ExecuteClean();
    void ExecuteTerminateVM();
    void ExecuteReboot();
    void StartWithoutDeploy();
    void SetBuildWithDebugInfo(bool value);
    void NewVylaProject();
    void AddJavaSourceFiles();
    // The update pass of PauseProgramA: pauses while the Pause key is held.
    void PausePoll();

    // ---- new class files
    TJavaTab *AddEmptyClassJavaTab(QString &name);
    TJavaTab *AddTemplateJavaTab(const QString &name, const QString &templateName);
    TJavaTab *AddClassJavaTab(const QString &name) { return AddTemplateJavaTab(name, QString()); }
    TJavaTab *AddMainClassJavaTab();
    TJavaTab *AddEmptyMainClassJavaTab();
    void ClearSaveDialogFolder() { saveFolder_.clear(); }

    // The console channel after the link changed: the device console
    // closes and opens it again (bound by it); false when it did not open.
    std::function<bool()> ReopenConsoleChannel;
    // From any thread; the reopening runs on the GUI thread.
    bool ReopenConsole();

    // ---- the debug session's host
    TDebugTab GetJavaTab(const QString &path, const QString &name = QString()) override;
    TDebugTab OpenJavaTab(const QString &path, const QString &name = QString()) override;
    TDebugTab GetActiveJavaTab() override;
    void ActivateJavaTab(const QString &path, const QString &name = QString()) override;
    void SelectDockPanel(TDebugTab tab) override;
    void ShowSourceLine(const QString &path, int line) override;
    void ClearExecutionPoints() override;
    void RepaintEditors() override;
    void SetExecutionPoint(TDebugTab tab, int line) override;
    void HighlightLine(TDebugTab tab, int line) override;
    void MarkCodeLine(TDebugTab tab, int line) override;
    void SetCaretLine(TDebugTab tab, int line) override;
    void CenterCaret(TDebugTab tab) override;
    void RepaintTab(TDebugTab tab) override;
    bool CanFocusTab(TDebugTab tab) override;
    void FocusTab(TDebugTab tab) override;
    void ShowJavaPage() override;
    int GetJavaBinariesSize() override;
    uint8_t ExceptionOption() override { return options.runOption ? 1 : 0; }
    bool EvaluateOnShow() override { return options.inspectorOption; }
    TJavaProject *JavaApp() override { return &Project(); }
    bool HasJavaIni() override;
    QString ReadJavaIni(const QString &section, const QString &key, const QString &def) override;
    QString GetTempFolder() override;
    void ShowThreads(const std::vector<TThreadRow> &rows, int selected) override;
    void ShowThreadBox(const QStringList &items, int current) override;
    int ThreadBoxChoice() override;
    void ShowCallStack(const std::vector<TCallStackRow> &rows) override;
    void FlushConsole() override
    {
        if (FlushConsoleText)
            FlushConsoleText();
    }

    // Test window: the tests look inside through these; the program does not call them.
    bool HasBuildHandler() const { return bool(onBuildFinished_); }
    TJavaDebugViews *DebugViews() const { return views_; }

signals:
    void BuildOptionChanged(bool withDebugInfo);
    // A reboot began or was called off: the rules read IsTargetAvailable.
    void RebootStateChanged();
    void RebootFinished(bool success);
    // The debug session began, ended, stopped or let its program run on:
    // the commands that depend on it follow at once, not at the next idle
    // pass, which a modal question would hold off.
    void SessionStateChanged();

private:
    // Only with a target.
    TJavaTargetState TargetState() const;
    void ClearHandlers();
    void InstallBuildHandler(std::function<void(bool)> handler);
    // `tellsSuccess`: the handler's sequence reports a written project or
    // binary in the status line, so the transfer shows no success box.
    void InstallTransferHandler(void (TJavaIDEFrame::*handler)(int, bool), bool tellsSuccess = false);
    void PostWriteJavaBinary();
    void PostStartDebugging();
    bool IsJavaAvailable() const;
    bool AutoWriteProject() const;
    // 200 ms during which the interface stays alive.
    static void Pause200();
    // The panel answers its no-operation request (no VM runs).
    static bool PanelResponds(IJavaTarget &target);
    // TerminateVM as the reboot's worker runs it: no session, question or
    // message; stopVM sends the stop-program request.
    // stop: the worker was told to give up.
    static bool TerminateVMFor(IJavaTarget &target, const std::function<int()> &stopVM,
                               const std::function<bool()> &stop);
    // Serves the GUI thread's events for up to 10 ms while the reboot's
    // worker runs.
    void ServeEventsWhileRebootRuns(bool userInput);

    void CreateDebugger();
    // The editors' value hints belong to the stop they were shown at.
    void HideValueHints();
    // The text on the status line for ten seconds.
    void ShowTimedStatus(const QString &text);

    TJavaIDE &ide_;
    IJavaTarget *target_ = nullptr;
    std::unique_ptr<TJavaDebugger> debugger_;
    TJavaDebugViews *views_ = nullptr;
    QSet<QString> disabled_;
    // Shared by the frame and its reboot worker, which may outlive the frame.
    struct TRebootJob {
        std::atomic<bool> rebooting{false};
        // The worker is to give up: the window goes.
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
    };
    std::shared_ptr<TRebootJob> rebootJob_ = std::make_shared<TRebootJob>();
    bool runWithDebugger_ = true;
    std::function<void(bool)> onBuildFinished_;
    QPointer<QTimer> statusTimer_;
    QString pageStatus_;
    QString saveFolder_;
    QString saveTitle_ = QStringLiteral("Save File");
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
