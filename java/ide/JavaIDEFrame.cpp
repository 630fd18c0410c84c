/*
 * Runs the Java page's commands against the target device: building the App, writing the project
 * and the binary to it, starting, stopping and rebooting the VM, debugging, and adding class
 * files. The Execute* commands chain asynchronous steps through two handler slots,
 * onBuildFinished_ for a build's end and the target's OnJobDone for a transfer's end. Each handler
 * either starts the next step or calls ClearHandlers to end the sequence. Every stored or posted
 * callback holds a weak_ptr copy of alive_, which the destructor resets, so late results find no
 * frame. The reboot runs on a worker thread that shares a TRebootJob with the GUI thread; the GUI
 * thread can wait for it or stop it.
 */
#include "java/ide/JavaIDEFrame.h"

#include "device/link/Commands.h"
#include "device/link/LinkHooks.h"
#include "foundation/Error.h"
#include "foundation/FolderUtils.h"
#include "foundation/GuiThread.h"
#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "foundation/StoredAnswer.h"
#include "java/debugger/JavaDebugger.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaError.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "java/panels/ExecutionThread.h"
#include "project/EEProm.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// Shown twice during a deploy of a binary older than its sources: when the write starts, and again
// from OnStaleDeployDone once the write has succeeded.
const QString kStaleBinary =
    QStringLiteral("The Java sources changed since the last build: Build (Ctrl+F7) to include the changes.");
// The message for a run or deploy sequence that ends because TerminateVM failed right after a
// build.
const QString kNotResponding = QStringLiteral("Error starting Java binary\fVyla panel not responding correctly.");

// A device or VM failure as the user reads it: its text with the error
// icon when it is meant to be shown.
void ReportJavaError(const EJavaError &error)
{
    // An error whose Shown() is false ends quietly: callers have already dropped the sequence's
    // handlers.
    if (error.Shown())
        ShowMsgBox(error.UserText(), MB_ICONHAND | MB_OK);
}

} // namespace

// The frame is a child of the IDE, so Qt deletes it along with the IDE. The debugger is made here
// because the destructor dereferences debugger_ without checking it.
TJavaIDEFrame::TJavaIDEFrame(TJavaIDE &ide) : QObject(&ide), ide_(ide)
{
    setObjectName(QStringLiteral("TJavaIDEFrame"));
    CreateDebugger();
}

TJavaIDEFrame::~TJavaIDEFrame()
{
    // The window stops a reboot's worker before it takes down the device
    // link; a frame going on its own stops it here all the same. Its
    // result, posted meanwhile, finds no frame.
    alive_.reset();
    // This blocks and serves events until the worker has ended, cancelling the device transfer on
    // each round.
    StopRebootJob();
    // The session's end here tells nobody: the window around is going.
    debugger_->OnStateChanged = nullptr;
    // The IDE may outlive the frame: it must not keep asking a session gone.
    if (ide_.IsDebugging())
        debugger_->StopDebugging(false);
    // Only the frame's own debugger is taken out of the IDE; a session that someone else set
    // stays.
    if (&ide_.Session() == debugger_.get())
        ide_.SetSession(nullptr);
}

TJavaProject &TJavaIDEFrame::Project() const { return ide_.Project(); }

bool TJavaIDEFrame::IsJavaAvailable() const { return ide_.JavaAvailable(); }

bool TJavaIDEFrame::AutoWriteProject() const
{
    // The option mirrors the project-write question's remembered Yes.
    return options.AutoWriteProject || StoredAnswer(QStringLiteral("AutoWriteProject")) == IDYES;
}

// Waits 200 ms. On the reboot worker or any other non-GUI thread it simply sleeps. On the GUI
// thread it keeps serving events other than user input, so the window repaints and posted calls
// run while clicks and keys wait.
void TJavaIDEFrame::Pause200()
{
    QElapsedTimer clock;
    clock.start();
    if (QThread::currentThread() != qApp->thread()) {
        QThread::msleep(200);
        return;
    }
    // Each round waits at most the time still left and at least 1 ms. For example, at 150 ms
    // elapsed the call may wait 50 ms, so WaitForMoreEvents cannot hold the loop past the 200 ms.
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents,
                                        int(std::max<qint64>(1, 200 - clock.elapsed())));
}

// ------------------------------------------------------------------ rules

TJavaActionState TJavaIDEFrame::State() const
{
    // A snapshot of everything the action rules read. JavaActionMissingText and the enabling of
    // actions judge from it, not from live queries.
    TJavaActionState s;
    s.java = IsJavaAvailable();
    // IsJavaPageActive is a hook that may be unset; when unset, the page counts as not active.
    s.page = IsJavaPageActive && IsJavaPageActive();
    s.debugging = ide_.IsDebugging();
    s.sessionState = ide_.Session().SessionState();
    s.app = Project().HasJavaApp();
    s.building = Project().IsBuilding();
    s.tabs = !ide_.Tabs()->Tabs().empty();
    s.panel = IsTargetAvailable();
    // noTarget is true only when a target is neither available nor chosen.
    s.noTarget = !s.panel && !IsTargetChosen();
    s.disabled = disabled_;
    return s;
}

TJavaTargetState TJavaIDEFrame::TargetState() const
{
    TJavaTargetState t;
    t.idle = target_->IsIdle();
    // The flag is read atomically because the reboot worker clears it from its own thread.
    t.rebooting = rebootJob_->rebooting.load();
    t.portKind = target_->PortKind();
    t.simulator = target_->SimulatorActive();
    t.usbDevice = target_->UsbDeviceIndex();
    return t;
}

bool TJavaIDEFrame::IsTargetAvailable() const
{
    // With no target at all, the target counts as neither available nor chosen.
    return target_ && ::IsTargetAvailable(TargetState());
}

bool TJavaIDEFrame::IsTargetChosen() const
{
    return target_ && ::IsTargetChosen(TargetState());
}

QString TJavaIDEFrame::MissingText(const QString &action) const
{
    return JavaActionMissingText(action, State());
}

// Each name is trimmed and blank names are skipped. The first action whose objectName matches is
// disabled, and its name is kept in disabled_ so that IsActionDisabled can force it off again
// later. A name that matches no action is not stored. Any std::exception raised during the loop
// comes out as an EVylaError.
void TJavaIDEFrame::DisableActions(const QStringList &names, const QList<QPointer<QAction>> &actions)
{
    try {
        for (const QString &raw : names) {
            const QString name = raw.trimmed();
            if (name.isEmpty())
                continue;
            for (const QPointer<QAction> &action : actions) {
                if (action && action->objectName() == name) {
                    disabled_.insert(name);
                    action->setEnabled(false);
                    break;
                }
            }
        }
    } catch (const std::exception &) {
        throw EVylaError(QStringLiteral("TJavaIDEFrame::DisableActions() - an error occured"));
    }
}

// This only forgets the names; it does not enable any QAction itself.
void TJavaIDEFrame::EnableActions() { disabled_.clear(); }

bool TJavaIDEFrame::IsActionDisabled(QAction *action) const
{
    // A disabled name makes this return true and sets the action off again, so it undoes any
    // enabling that happened since DisableActions.
    if (!action || disabled_.isEmpty() || !disabled_.contains(action->objectName()))
        return false;
    action->setEnabled(false);
    return true;
}

// ---------------------------------------------------------------- the App

int TJavaIDEFrame::RemoveJavaApp(bool ask)
{
    // With no App there is nothing to remove, and IDYES lets the caller go on.
    if (!Project().HasJavaApp())
        return IDYES;
    int answer = IDYES;
    // The box can be suppressed by a remembered answer. ID_NOTSHOWN with a stored No returns IDNO.
    // Any other ID_NOTSHOWN goes on with the removal and is itself the returned value.
    if (ask) {
        const QString key = QStringLiteral("AutoCloseJavaApp");
        answer = ShowMsgBox(QStringLiteral("Removing Java App\fDo you really want to remove the Java App from the Vyla project?"),
                            MB_YESNO | MB_ICONQUESTION, key, QStringLiteral("Remove without asking"));
        // A box no longer shown stands for the answer it was ticked with.
        if (answer == ID_NOTSHOWN && StoredAnswer(key) == IDNO)
            return IDNO;
        // Any other answer, such as IDNO, is returned unchanged and nothing is removed.
        if (answer != IDYES && answer != ID_NOTSHOWN)
            return answer;
    }
    // Order: a running debug session is stopped before the session is saved and its breakpoints
    // cleared. Only then are the App and the built binaries dropped.
    IJavaDebugSession &session = ide_.Session();
    if (session.IsDebugging())
        session.StopDebugging(false);
    session.SaveSession(QString());
    session.ClearAllBreakpoints();
    TJavaIDECore &core = ide_.Core();
    core.Project().ClearJavaApp();
    {
        // The core's binaries are reset only while holding its mutex, as in ExecuteClean.
        std::lock_guard lock(core.BinariesMutex());
        core.Binaries().Reset();
    }
    if (ClearConsole)
        ClearConsole();
    // Re-evaluates the debug panels against the session state after the stop.
    ShowDebugPanels();
    return answer;
}

void TJavaIDEFrame::ProjectFileDataLoaded(bool loaded, const QString &projectFile)
{
    if (loaded && OnShowJavaPage)
        OnShowJavaPage();
    // Breakpoints are cleared on every load, whether or not a session file follows.
    IJavaDebugSession &session = ide_.Session();
    session.ClearAllBreakpoints();
    if (!projectFile.isEmpty()) {
        const QFileInfo file(projectFile);
        // A damaged number in the file stops reading it there; the project
        // itself has loaded.
        try {
            // The session file sits beside the project file, with the same base name and .ini:
            // "/work/demo.proj" gives "/work/demo.ini".
            session.LoadSession(file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".ini"));
        } catch (const EVylaError &e) {
            ShowMsgBox(e.Text(), MB_OK | MB_ICONHAND);
        }
    }
}

void TJavaIDEFrame::StopDebugger()
{
    if (ide_.IsDebugging())
        ide_.Session().StopDebugging(false);
    ShowDebugPanels();
}

void TJavaIDEFrame::ShowDebugPanels()
{
    // The debug panels are shown only while a session is debugging and the Java page is active;
    // otherwise they are hidden.
    ide_.ShowDebuggerPanels(ide_.IsDebugging() && ide_.IsJavaPageActive());
}

void TJavaIDEFrame::ShowStatusText(const QString &text)
{
    // Text for the status line is dropped when the Java page is not active, or when the hook is
    // unset.
    if (!(IsJavaPageActive && IsJavaPageActive()))
        return;
    ShowTimedStatus(text);
}

void TJavaIDEFrame::EnterPage()
{
    // Asks why the "RunA" action cannot run. Any reason is shown for ten seconds and kept, so that
    // LeavePage can take it away again.
    pageStatus_ = MissingText(QStringLiteral("RunA"));
    if (!pageStatus_.isEmpty())
        ShowTimedStatus(pageStatus_);
}

void TJavaIDEFrame::LeavePage()
{
    const QString shown = std::exchange(pageStatus_, QString());
    // The status is cleared only if it still shows this page's own text, so a message put there
    // meanwhile stays.
    if (shown.isEmpty() || !SetStatusPanel || !StatusPanelText || StatusPanelText() != shown)
        return;
    SetStatusPanel(QString());
    // Deleting the pending timer keeps its later timeout from clearing whatever text comes next. A
    // null QPointer deletes nothing.
    delete statusTimer_.data();
}

void TJavaIDEFrame::ShowTimedStatus(const QString &text)
{
    if (!SetStatusPanel)
        return;
    SetStatusPanel(text);
    // Only one timer lives at a time: the old one is deleted so it cannot blank the new text
    // early.
    delete statusTimer_.data();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(10000);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (SetStatusPanel)
            SetStatusPanel(QString());
        timer->deleteLater();
    });
    // statusTimer_ is a QPointer, so it turns null once the timer deletes itself after clearing
    // the text.
    statusTimer_ = timer;
    timer->start();
}

// -------------------------------------------------------------- the panel

bool TJavaIDEFrame::IsRespondingVylaPanel() { return target_ && PanelResponds(*target_); }

bool TJavaIDEFrame::PanelResponds(IJavaTarget &target)
{
    // The guard is held for as long as the NOP exchange takes.
    TListenOff quiet(target);
    const cmd_result_t result = target.Commands().SendNop();
    // Either acknowledgement counts as an answer. TerminateVM takes an answering panel as one with
    // no VM left to stop.
    if (result == go_ack || result == go_bl_ack)
        return true;
    // A system error becomes a je_no_response exception; any other reply just gives false.
    if (result == go_sys_err)
        throw EJavaError(je_no_response, QString(), QStringLiteral("TJavaIDEFrame::IsRespondingVylaPanel()"));
    return false;
}

bool TJavaIDEFrame::IsDeviceSelected(bool quiet)
{
    // The device counts as selected when the primary target is the simulator, or when a USB device
    // index is set and the port kind is 1.
    if (target_ && (target_->PrimaryIsSimulator() || (target_->UsbDeviceIndex() >= 0 && target_->PortKind() == 1)))
        return true;
    if (!quiet)
        ShowSelectPanelMessage(QStringLiteral("No USB Device selected"));
    return false;
}

void TJavaIDEFrame::ShowSelectPanelMessage(const QString &text)
{
    ShowMsgBox(SelectPanelMessage(text), MB_ICONASTERISK | MB_OK);
}

bool TJavaIDEFrame::IsJavaSupportedByActualChip(bool report)
{
    if (!target_)
        return false;
    try {
        TListenOff quiet(*target_);
        int model = 0;
        int family = target_->Commands().IdentifyController(model);
        // A first answer of model 0 gets one more try before it is believed.
        if (model == 0)
            family = target_->Commands().IdentifyController(model);
        // With report set, a model that is still 0 becomes a je_no_response error, which the
        // handler below reports.
        if (report && model == 0)
            throw EJavaError(je_no_response, QString(),
                             QStringLiteral("TJavaIDEFrame::IsJavaSupportedByActualChip - chip_id == qkti_unknown"));
        // Java support is feature 11 of the model, as TEEProm knows it.
        if (TEEProm::SupportsFeature(model, 11))
            return true;
        if (report)
            ShowMsgBox(QStringLiteral("Feature not supported\fJava not supported by ")
                           + EscapeHtml(QString::fromLatin1(TEEProm::GetControllerName(family, model)))
                           + QStringLiteral(" controller."),
                       MB_ICONHAND | MB_OK);
    } catch (const EJavaError &error) {
        // Every failure path ends in false. An EJavaError is shown through ReportJavaError; any
        // other exception stays silent.
        ReportJavaError(error);
    } catch (const std::exception &) {
    }
    return false;
}

bool TJavaIDEFrame::IsJavaDownloadAndStartPossible()
{
    // There are three cases. A panel that answers gets the chip check, with messages. A selected
    // device that does not answer gets its VM stopped, asking first. With neither, the method
    // throws.
    if (IsRespondingVylaPanel())
        return IsJavaSupportedByActualChip(true);
    if (IsDeviceSelected(true))
        return TerminateVM(true, true);
    throw EJavaError(je_no_response, QString(),
                     QStringLiteral("TJavaIDEFrame::IsJavaDownloadAndStartPossible - no USB device selected"));
}

bool TJavaIDEFrame::StopRunningVM()
{
    if (!target_)
        return false;
    TListenOff quiet(*target_);
    try {
        // A nonzero StopVM result counts as stopped. An EJavaError with code 1 propagates; any
        // other gives false.
        return ide_.Session().StopVM() != 0;
    } catch (const EJavaError &error) {
        if (error.Code() == 1)
            throw;
        return false;
    }
}

int TJavaIDEFrame::AskStopRunningVM()
{
    try {
        // A panel that does not answer may be busy with something else:
        // the VM itself tells whether there is a program to stop.
        if (IsRespondingVylaPanel() || !ide_.Session().IsProgramRunning())
            return IDYES;
        const QString key = QStringLiteral("ShowVMIsRunningMessage");
        const int answer = ShowMsgBox(QStringLiteral("Java VM is running\fDo you want to stop the currently running Java Binary?"),
                                      MB_YESNO | MB_ICONQUESTION, key);
        // A suppressed box stands for its stored answer: a stored No gives IDNO, anything else
        // IDYES.
        if (answer == ID_NOTSHOWN)
            return StoredAnswer(key) == IDNO ? IDNO : IDYES;
        return answer;
    } catch (const EJavaError &error) {
        // A je_vm_interface error propagates to the caller; any other EJavaError reads as IDNO.
        if (error.Code() == je_vm_interface)
            throw;
        return IDNO;
    }
}

bool TJavaIDEFrame::TerminateVM(bool reportErrors, bool askFirst)
{
    try {
        // An answering panel needs no stop, so the method returns true at once.
        if (IsRespondingVylaPanel())
            return true;
        if (ide_.IsDebugging()) {
            // During a debug session, ending the session replaces the question and the plain stop.
            ide_.Session().StopDebugging(false);
        } else {
            if (askFirst && AskStopRunningVM() == IDNO)
                return false;
            try {
                StopRunningVM();
            } catch (const std::exception &) {
                // If the first stop fails with any exception, the result is false, with no
                // message.
                return false;
            }
        }
        // After the first stop come at most three rounds of check, 200 ms pause and stop again, so
        // the method gives up after about 600 ms of pauses.
        for (int i = 0; i < 3; ++i) {
            if (IsRespondingVylaPanel())
                return true;
            Pause200();
            StopRunningVM();
        }
        if (reportErrors)
            ShowMsgBox(QStringLiteral("Couldn't terminate Java VM\fPlease try to reboot the Vyla panel manually."),
                       MB_ICONHAND | MB_OK);
    } catch (const EJavaError &error) {
        // Only a je_vm_interface error is reported, and only when reportErrors is set; any other
        // ends as false.
        if (reportErrors && error.Code() == je_vm_interface)
            ReportJavaError(error);
    }
    return false;
}

bool TJavaIDEFrame::StopVMForDeviceAccess()
{
    // With no device selected there is no VM to stop, so device access may go ahead.
    if (!IsDeviceSelected(true))
        return true;
    return TerminateVM(false, true);
}

bool TJavaIDEFrame::StartJavaBinary(bool withDebugger)
{
    if (!target_)
        throw EJavaError(je_text_only, QStringLiteral("Communication error\fGot no response from the Vyla panel."));
    TListenOff quiet(*target_);
    // Without the debugger, a running VM is stopped without asking. With the debugger, the
    // caller's sequence has already stopped it.
    if (!withDebugger && !TerminateVM(false, false))
        throw EJavaError(je_text_only, QStringLiteral("Couldn't start Java Binary\fTry to reboot the Vyla panel."));
    TCommands &commands = target_->Commands();
    cmd_result_t result = go_success;
    // Right after a firmware start the first answer can be a no: an
    // acknowledged no gets a second chance.
    bool valid = commands.CheckJavaBinary(0, result);
    // A second CheckJavaBinary runs only when the first said no with go_ack; any other failed
    // reply is judged at once.
    if (!valid && result == go_ack)
        valid = commands.CheckJavaBinary(0, result);
    if (valid) {
        // The console is cleared and shown before the start command, so the program's first output
        // lands in it.
        if (ClearConsole)
            ClearConsole();
        if (ShowConsole)
            ShowConsole();
        if (!target_->ConsoleOpen())
            JavaReopenConsole();
        // JavaStartJS starts the binary for the debugger; JavaStartOVS starts it on its own.
        result = withDebugger ? commands.JavaStartJS() : commands.JavaStartOVS();
        if (target_->PrimaryIsSimulator())
            Pause200();
        if (result == go_ack)
            return true;
        if (result == go_nack)
            throw EJavaError(je_command, QString());
        throw EJavaError(je_text_only, QStringLiteral("Failed to start Java Binary\fPlease check the connection to the remote VM."));
    }
    // An invalid binary acknowledged with go_ack means the panel answered but holds no valid
    // binary; go_nack and any other reply get their own errors.
    if (result == go_ack)
        throw EJavaError(je_text_only, QStringLiteral("No Java Binary found\fNo valid Java Binary on Vyla panel.\nPlease make "
                                                      "sure a Java Binary has been written or try rebooting the Vyla panel."));
    if (result == go_nack)
        throw EJavaError(je_command, QString());
    throw EJavaError(je_text_only, QStringLiteral("Communication error\fGot no response from the Vyla panel."));
}

void TJavaIDEFrame::RunJavaBinary(bool withDebugger)
{
    // The debugger is started through a posted call, after the handler that called this has
    // returned.
    if (StartJavaBinary(withDebugger) && withDebugger)
        PostStartDebugging();
}

void TJavaIDEFrame::StartDebugging()
{
    // A project that is not ready for debugging makes this return quietly, with no error and no
    // panel change.
    if (!Project().IsReadyForDebugging())
        return;
    const QString archive = Project().GetDebugFileName();
    // An empty debug file name is an EJavaError with code 5.
    if (archive.isEmpty())
        throw EJavaError(5, QStringLiteral("Unable to process .debug file. File is empty."),
                         QStringLiteral("TJavaIDEFrame::StartDebugging()"));
    ide_.Session().StartDebugging(archive);
    ShowDebugPanels();
}

void TJavaIDEFrame::PostStartDebugging()
{
    std::weak_ptr<int> alive = alive_;
    // The posted call starts the debugger only if the frame still exists, and shows any EJavaError
    // itself, since no caller is left to catch it.
    PostMainThreadCall([this, alive] {
        if (alive.expired())
            return;
        try {
            StartDebugging();
        } catch (const EJavaError &error) {
            ReportJavaError(error);
        }
    });
}

// ---------------------------------------------------------- the sequences

void TJavaIDEFrame::ClearHandlers()
{
    // Ends a sequence: the build handler and the transfer handler are both dropped, and the target
    // stops passing success to a handler.
    onBuildFinished_ = nullptr;
    if (target_) {
        target_->OnJobDone() = nullptr;
        target_->SetSuccessToHandler(false);
    }
}

bool TJavaIDEFrame::HasTransferHandler() const { return target_ && bool(target_->OnJobDone()); }

void TJavaIDEFrame::InstallBuildHandler(std::function<void(bool)> handler) { onBuildFinished_ = std::move(handler); }

void TJavaIDEFrame::InstallTransferHandler(void (TJavaIDEFrame::*handler)(int, bool), bool tellsSuccess)
{
    if (!target_)
        return;
    // Any earlier transfer handler is replaced. The member pointer runs on this frame only while
    // alive_ has not expired.
    target_->SetSuccessToHandler(tellsSuccess);
    std::weak_ptr<int> alive = alive_;
    target_->OnJobDone() = [this, alive, handler](int kind, bool success) {
        if (!alive.expired())
            (this->*handler)(kind, success);
    };
}

void TJavaIDEFrame::BuildJavaApp(bool debugInfo, bool notify)
{
    if (!Project().HasJavaApp()) {
        ShowMsgBox(QStringLiteral("No Java App created yet\fPlease create a new Java App first or open an existing one."),
                   MB_ICONHAND | MB_OK);
        return;
    }
    // The "OutputLDP" panel is brought forward, if it exists, so the build's output can be seen.
    if (QDockWidget *output = ide_.Panel(QStringLiteral("OutputLDP"))) {
        output->show();
        output->raise();
    }
    std::weak_ptr<int> alive = alive_;
    try {
        Project().Build(debugInfo, notify, [this, alive](bool success) {
            if (alive.expired())
                return;
            // The handler may install the next one: it runs from a copy.
            std::function<void(bool)> handler = onBuildFinished_;
            // onBuildFinished_ is read when the build ends, not when it starts, so a handler
            // installed after Build was called still applies.
            if (handler)
                handler(success);
        });
    } catch (const EJavaError &) {
        // An EJavaError goes to the caller, which clears the handlers and reports it. Other
        // exceptions end the sequence here with a box.
        throw;
    } catch (const std::exception &error) {
        ClearHandlers();
        ShowMsgBox(QStringLiteral("Java Binary build failed\f") + EscapeHtml(QString::fromUtf8(error.what())),
                   MB_ICONHAND | MB_OK);
    }
}

bool TJavaIDEFrame::WriteProjectIfChanged()
{
    const QString key = QStringLiteral("AutoWriteProject");
    int answer = ShowMsgBox(
        QStringLiteral("Write Vyla project before Java Binary start?\fDo you want the Panelsmith to check if the project on the "
                       "Vyla panel is up to date?\nIf different the Vyla project will be written to the Vyla panel before the "
                       "Java Binary is started.\n\nThe Java Binary on the Vyla panel will be overwritten. Note that this might "
                       "take a considerable time for large projects."),
        MB_YESNO | MB_ICONQUESTION, key, QStringLiteral("Auto write Vyla project"));
    // A suppressed box stands for its stored answer: a stored No is No, anything else Yes.
    if (answer == ID_NOTSHOWN)
        answer = StoredAnswer(key) == IDNO ? IDNO : IDYES;
    // false means the caller goes on with its own next step. That happens when the user declines,
    // when there is no target, or when GetPanelMd5 returns false.
    if (answer != IDYES || !target_)
        return false;
    bool failed = false;
    if (!target_->GetPanelMd5(failed))
        return false;
    // true means the caller stops: either a project write has started and its transfer handler
    // carries the sequence on, or the sequence has ended below.
    if (!failed && target_->VerifyProjectOnPanel())
        return true;
    // The check failed or the write did not start: the sequence ends here,
    // and no handler of it is left to run on a later build or transfer.
    ClearHandlers();
    return true;
}

bool TJavaIDEFrame::WriteJavaBinaryToPanel()
{
    if (!target_)
        return false;
    const bool started = target_->WriteJavaBinary();
    // A write that did not start drops the transfer handler, so it cannot fire on an unrelated
    // transfer; the build handler stays.
    if (!started)
        target_->OnJobDone() = nullptr;
    return started;
}

void TJavaIDEFrame::PostWriteJavaBinary()
{
    std::weak_ptr<int> alive = alive_;
    // The write starts from the event loop, after the handler that posted it has returned.
    PostMainThreadCall([this, alive] {
        if (!alive.expired())
            WriteJavaBinaryToPanel();
    });
}

void TJavaIDEFrame::DeployImmediately()
{
    // An immediate deploy needs built bytecode; it never starts a build.
    if (!ide_.Core().HasJavaBytecode()) {
        ShowMsgBox(QStringLiteral("No Java Binary created\fPlease build the Binary first."), MB_ICONHAND | MB_OK);
        return;
    }
    // An immediate deploy builds nothing: a binary older than its sources
    // goes as it is, and the status line says so while it is written (under
    // the transfer's boxes) and again once it is.
    if (Project().HasJavaApp() && Project().IsBuildRequired(false)) {
        ShowStatusText(kStaleBinary);
        // The stale-note handler is installed only for a stale binary; otherwise the write runs
        // with whatever handler is already set.
        InstallTransferHandler(&TJavaIDEFrame::OnStaleDeployDone);
    }
    WriteJavaBinaryToPanel();
}

// true means a step was started, or the sequence ended, and the caller must leave the rest to the
// handlers. false means everything is current, with the handlers already cleared. The order of
// checks is build, then project write, then binary write.
bool TJavaIDEFrame::PrepareJavaBinaryOnPanel()
{
    // runWithDebugger_ goes to IsBuildRequired, so a run with the debugger can ask for a build
    // that a plain start would not need.
    if (Project().IsBuildRequired(runWithDebugger_)) {
        BuildJavaApp(true, true);
        return true;
    }
    if (WriteProjectIfChanged())
        return true;
    if (!Project().IsBytecodeOnDisplayUpToDate()) {
        PostWriteJavaBinary();
        return true;
    }
    ClearHandlers();
    return false;
}

bool TJavaIDEFrame::BuildDeployAndStart()
{
    // A written project or binary is a step of the run: the status line
    // tells it, and the run goes on without a box to close.
    InstallTransferHandler(&TJavaIDEFrame::OnRunTransferDone, true);
    InstallBuildHandler([this](bool success) { OnRunBuildDone(success); });
    // A step was started, so the run goes on in the handlers. false tells the caller that nothing
    // has started yet.
    if (PrepareJavaBinaryOnPanel())
        return false;
    return StartJavaBinary(runWithDebugger_);
}

void TJavaIDEFrame::OnRunBuildDone(bool success)
{
    // The build slot is emptied first: this build's handler must not run again on a later build.
    onBuildFinished_ = nullptr;
    try {
        if (!success) {
            // The build output shows why; the sequence ends here.
            ClearHandlers();
            return;
        }
        // After a build the VM is stopped without asking. Failing that ends the sequence with
        // kNotResponding.
        if (!TerminateVM(false, false)) {
            ClearHandlers();
            ShowMsgBox(kNotResponding, MB_ICONHAND | MB_OK);
            return;
        }
        Project().SetModified(true);
        // The same chain as PrepareJavaBinaryOnPanel, without its build step. A step that starts
        // here leaves the run to the transfer handler.
        if (WriteProjectIfChanged())
            return;
        if (!Project().IsBytecodeOnDisplayUpToDate()) {
            PostWriteJavaBinary();
            return;
        }
        // Nothing remains to write, so the handlers are cleared before the binary is started.
        ClearHandlers();
        RunJavaBinary(runWithDebugger_);
    } catch (const EJavaError &error) {
        ClearHandlers();
        ReportJavaError(error);
    }
}

void TJavaIDEFrame::OnRunTransferDone(int kind, bool success)
{
    if (!target_)
        return;
    // The handler is taken out of the target first, so it cannot fire twice. A copy is kept for
    // the one case that puts it back.
    std::function<void(int, bool)> copy = std::move(target_->OnJobDone());
    target_->OnJobDone() = nullptr;
    // A transfer ends the wait for a build: none is pending in this run.
    onBuildFinished_ = nullptr;
    // A failed transfer, or Java no longer available, ends the run; both handlers are already
    // gone.
    if (!success || !IsJavaAvailable())
        return;
    try {
        // A program that does not stop is not started over: the sequence
        // ends with the message.
        if (!TerminateVM(false, false)) {
            ShowMsgBox(kNotResponding, MB_ICONHAND | MB_OK);
            return;
        }
        // The kinds match the status texts: 4 follows a binary write, 3 a project write. Any other
        // kind ends the run silently.
        if (kind == 4) {
            ShowStatusText(QStringLiteral("Java Binary written"));
            RunJavaBinary(runWithDebugger_);
        } else if (kind == 3) {
            if (!Project().IsBytecodeOnDisplayUpToDate()) {
                // After a project write with a stale binary, the handler is put back so that the
                // binary write's end, kind 4, starts the program.
                target_->OnJobDone() = copy;
                PostWriteJavaBinary();
            } else {
                ShowStatusText(QStringLiteral("Vyla project and Java Binary written"));
                RunJavaBinary(runWithDebugger_);
            }
        }
    } catch (const EJavaError &error) {
        ClearHandlers();
        ReportJavaError(error);
    }
}

void TJavaIDEFrame::OnDeployBuildDone(bool success)
{
    onBuildFinished_ = nullptr;
    try {
        if (!success) {
            ClearHandlers();
            return;
        }
        // writing is true when WriteProjectIfChanged took over the sequence. In that case the
        // debug archive is not opened here.
        bool writing = false;
        if (TerminateVM(false, false)) {
            Project().SetModified(true);
            // This handler is installed before the project check, so a write that check starts
            // reports back here.
            InstallTransferHandler(&TJavaIDEFrame::OnDeployTransferDone);
            writing = WriteProjectIfChanged();
            if (!writing) {
                if (!Project().IsBytecodeOnDisplayUpToDate()) {
                    PostWriteJavaBinary();
                } else {
                    ClearHandlers();
                    ShowStatusText(QStringLiteral("Java Binary is up to date"));
                }
            }
        } else {
            ClearHandlers();
            ShowMsgBox(kNotResponding, MB_ICONHAND | MB_OK);
        }
        // When no project write is under way, the debug archive is opened even if the VM did not
        // stop.
        if (!writing)
            ide_.Session().OpenDebugArchive(Project().GetDebugFileName());
    } catch (const EJavaError &error) {
        ClearHandlers();
        ReportJavaError(error);
    } catch (const std::exception &) {
        ClearHandlers();
    }
}

void TJavaIDEFrame::OnDeployTransferDone(int kind, bool success)
{
    // The handlers are cleared first, so this is the sequence's last handler. A binary write
    // posted below runs with no handler installed.
    ClearHandlers();
    if (!success || !IsJavaAvailable())
        return;
    try {
        if (!TerminateVM(false, false)) {
            ShowMsgBox(QStringLiteral("Error writing Java binary\fVyla panel not responding correctly."), MB_ICONHAND | MB_OK);
        } else if (kind == 3) {
            if (!Project().IsBytecodeOnDisplayUpToDate())
                PostWriteJavaBinary();
            else
                ShowStatusText(QStringLiteral("Vyla project and Java Binary written"));
        } else if (kind == 4) {
            ShowStatusText(QStringLiteral("Java Binary written"));
        }
    } catch (const EJavaError &error) {
        ReportJavaError(error);
    }
}

void TJavaIDEFrame::OnStaleDeployDone(int kind, bool success)
{
    // Only the transfer's handler is this one's: a build handler stays.
    if (target_) {
        target_->OnJobDone() = nullptr;
        target_->SetSuccessToHandler(false);
    }
    // Only a successful binary write repeats the stale note, so it replaces the status that the
    // write itself left.
    if (success && kind == 4)
        ShowStatusText(kStaleBinary);
}

void TJavaIDEFrame::OnBuildDone(bool success)
{
    if (success) {
        try {
            // A failure to open the archive is ignored: the build itself has succeeded.
            ide_.Session().OpenDebugArchive(Project().GetDebugFileName());
        } catch (const std::exception &) {
        }
    }
    // The build slot is emptied whatever the outcome, so the next build starts with no handler.
    onBuildFinished_ = nullptr;
}

// ---------------------------------------------------------------- commands

void TJavaIDEFrame::ExecuteRun()
{
    // Run always means a run with the debugger, set before any check so that the handlers it leads
    // to see it.
    runWithDebugger_ = true;
    if (!IsDeviceSelected(false))
        return;
    if (!Project().HasJavaApp()) {
        ShowMsgBox(QStringLiteral("No Java App created\fPlease create a Java App first."), MB_ICONHAND | MB_OK);
        return;
    }
    try {
        // A session already debugging gets StartDebugging again, instead of a new download.
        if (ide_.IsDebugging()) {
            StartDebugging();
            return;
        }
        // BuildDeployAndStart returns true only when the binary started at once; otherwise the
        // handlers start the debugger later, through PostStartDebugging.
        if (IsJavaDownloadAndStartPossible() && BuildDeployAndStart())
            StartDebugging();
    } catch (const EJavaError &error) {
        ClearHandlers();
        ReportJavaError(error);
    } catch (const std::exception &) {
        ClearHandlers();
    }
}

void TJavaIDEFrame::ExecuteStepInto()
{
    if (ide_.IsDebugging()) {
        ide_.Session().StepInto();
        return;
    }
    // With no session running, the debugger is armed to stop at main, and a full Run follows.
    ide_.Session().SetStopAtMain(true);
    ExecuteRun();
}

void TJavaIDEFrame::ExecuteStart()
{
    try {
        if (!IsJavaDownloadAndStartPossible())
            return;
        // StartUsesPanelBinary decides whether the binary already on the panel is started as it
        // is, or whether a full build-and-deploy runs without the debugger.
        if (StartUsesPanelBinary(Project().HasJavaApp())) {
            StartJavaBinary(false);
            return;
        }
        runWithDebugger_ = false;
        BuildDeployAndStart();
    } catch (const EJavaError &error) {
        ClearHandlers();
        ReportJavaError(error);
    }
}

void TJavaIDEFrame::ExecuteDeploy()
{
    try {
        // Without the auto-write option, or without an App, the binary goes straight to the panel
        // with no project check.
        if (!AutoWriteProject() || !Project().HasJavaApp()) {
            DeployImmediately();
            return;
        }
        if (!IsJavaDownloadAndStartPossible())
            return;
        InstallBuildHandler([this](bool success) { OnDeployBuildDone(success); });
        InstallTransferHandler(&TJavaIDEFrame::OnDeployTransferDone);
        // false means nothing had to be built or written, and the handlers are already cleared.
        if (!PrepareJavaBinaryOnPanel())
            ShowStatusText(QStringLiteral("Java Binary is up to date"));
    } catch (const EJavaError &error) {
        ClearHandlers();
        ReportJavaError(error);
    }
}

void TJavaIDEFrame::ExecuteBuild()
{
    // The handler is installed before the build, so its end opens the new debug archive.
    InstallBuildHandler([this](bool success) { OnBuildDone(success); });
    try {
        BuildJavaApp(true, true);
    } catch (const EJavaError &error) {
        ClearHandlers();
        ReportJavaError(error);
    }
}

void TJavaIDEFrame::ExecuteClean()
{
    TJavaIDECore &core = ide_.Core();
    {
        std::lock_guard lock(core.BinariesMutex());
        core.Binaries().Reset();
    }
    const QString folder = Project().GetTempFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        CreateOrEmptyDirectory(folder);
    if (ClearBuildOutput)
        ClearBuildOutput();
    if (ClearConsole)
        ClearConsole();
    if (target_)
        target_->SetImageOutOfDate();
    Project().View().BinaryEmptied();
}

void TJavaIDEFrame::ExecuteTerminateVM()
{
    try {
        // An answering panel means no VM is running, so there is nothing to stop.
        if (IsRespondingVylaPanel()) {
            ShowStatusText(QStringLiteral("Remote Java VM not running"));
            return;
        }
        if (IsDeviceSelected(true)) {
            // A device that is selected but does not answer gets its VM stopped without asking,
            // with error messages shown.
            if (TerminateVM(true, false))
                ShowStatusText(QStringLiteral("Remote Java VM stopped"));
            return;
        }
    } catch (const EJavaError &error) {
        ReportJavaError(error);
        return;
    }
    ShowMsgBox(QStringLiteral("Couldn't terminate Java VM\fNo USB Device selected. Please select an Vyla panel \non the "
                              "<A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A><FONT color=\"#000000\"> ribbon or reboot "
                              "the Vyla panel manually."),
               MB_ICONASTERISK | MB_OK);
}

void TJavaIDEFrame::ExecuteReboot()
{
    // The exchange makes a second reboot while one runs do nothing. Every early return below
    // clears the flag and emits, so the actions come back.
    if (rebootJob_->rebooting.exchange(true))
        return;
    emit RebootStateChanged();
    int answer = IDNO;
    try {
        answer = AskStopRunningVM();
    } catch (const EJavaError &error) {
        // The actions the reboot held come back before the error is told.
        rebootJob_->rebooting = false;
        emit RebootStateChanged();
        ReportJavaError(error);
        return;
    } catch (...) {
        rebootJob_->rebooting = false;
        emit RebootStateChanged();
        throw;
    }
    if (answer == IDNO || !target_) {
        rebootJob_->rebooting = false;
        emit RebootStateChanged();
        return;
    }
    // A debug session ends here: its end changes the debugger's windows,
    // which only the GUI thread may touch. The job then only talks to the
    // panel.
    if (ide_.IsDebugging()) {
        try {
            ide_.Session().StopDebugging(false);
        } catch (const std::exception &) {
            // The job finds the session still open and reports the failure.
        }
    }
    // The job waits for the panel to come back; the GUI thread goes on.
    // It takes everything it needs now and reaches nothing of the frame or
    // the debug session, which the window may take down meanwhile: the
    // window waits for the job before it takes down the device link.
    // Its result comes back as a posted call.
    IJavaTarget *target = target_;
    // sessionOpen is read after the stop attempt: if the stop failed, the job skips the reboot and
    // reports the failure.
    const bool sessionOpen = ide_.IsDebugging();
    int baudRate = 0;
    std::function<int()> stopVM;
    try {
        baudRate = target->BaudRate();
        // Everything the worker needs is taken here on the GUI thread. If taking it throws, the
        // flag is cleared and the error propagates.
        stopVM = ide_.Session().DetachedStopVM();
    } catch (...) {
        rebootJob_->rebooting = false;
        emit RebootStateChanged();
        throw;
    }
    // The job state is shared: the worker keeps it alive even after the frame is gone.
    const std::shared_ptr<TRebootJob> job = rebootJob_;
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->running = true;
        job->stop = false;
    }
    std::weak_ptr<int> alive = alive_;
    // The raw pointer is used only inside the posted call, after the alive check, on the GUI
    // thread.
    TJavaIDEFrame *frame = this; // for the posted result, on the GUI thread
    auto *worker = new TExecutionThread;
    worker->job = [target, sessionOpen, baudRate, stopVM, job, alive, frame] {
        const auto stopped = [job] { return job->stop.load(); };
        bool ok = false;
        try {
            // The stop flag is checked between steps, and handed down to the VM stop and the
            // reboot command, so StopRebootJob ends the work at the next check.
            if (!sessionOpen && !stopped() && TerminateVMFor(*target, stopVM, stopped) && !stopped()) {
                TListenOff quiet(*target);
                ok = target->Commands().Reboot(baudRate, QString(), false, stopped) == go_ack;
            }
        } catch (const std::exception &) {
            ok = false;
        }
        // Told to stop, the worker leaves the window to close in peace.
        if (!stopped())
            PostMainThreadCall([alive, frame, ok] {
                if (alive.expired())
                    return;
                if (ok)
                    frame->ShowStatusText(QStringLiteral("Vyla panel rebooted"));
                else
                    ShowMsgBox(QStringLiteral("Reboot failed\fThe Vyla panel could not be rebooted.\nPlease try a hardware reset."),
                               MB_ICONHAND | MB_OK);
                emit frame->RebootFinished(ok);
            });
        // rebooting is cleared before running. running turns false under the mutex, and the notify
        // comes after it, so a waiter that wakes sees the job ended.
        job->rebooting = false;
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->running = false;
        }
        job->ended.notify_all();
        // The worker's result is 1 for a successful reboot and 0 otherwise.
        return ok ? 1 : 0;
    };
    worker->start();
}

bool TJavaIDEFrame::IsRebootJobRunning() const
{
    // running is read under the job's mutex, which the worker takes to clear it.
    std::lock_guard<std::mutex> lock(rebootJob_->mutex);
    return rebootJob_->running;
}

void TJavaIDEFrame::ServeEventsWhileRebootRuns(bool userInput)
{
    {
        // This waits up to 10 ms on the end signal, then serves events for up to 10 ms. The lock
        // is released in between, so the worker can finish meanwhile.
        std::unique_lock<std::mutex> lock(rebootJob_->mutex);
        if (!rebootJob_->running)
            return;
        rebootJob_->ended.wait_for(lock, std::chrono::milliseconds(10));
    }
    // The window stays painted, posted calls run, and so do the worker's
    // calls on the GUI thread.
    QCoreApplication::processEvents(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 10);
}

bool TJavaIDEFrame::WaitForRebootJob(int boundMs, const std::function<bool()> &giveUp, bool userInput)
{
    QElapsedTimer clock;
    clock.start();
    while (IsRebootJobRunning()) {
        // A negative boundMs sets no time limit. giveUp is asked on each round. Either one stops
        // the job and returns false.
        if ((boundMs >= 0 && clock.elapsed() >= boundMs) || (giveUp && giveUp())) {
            StopRebootJob();
            return false;
        }
        ServeEventsWhileRebootRuns(userInput);
    }
    return true;
}

void TJavaIDEFrame::StopRebootJob()
{
    if (!IsRebootJobRunning())
        return;
    // stop is set before the loop, so every check the worker makes from now on sees it.
    rebootJob_->stop = true;
    while (IsRebootJobRunning()) {
        // A request under way ends at once; one that starts after this
        // round is ended at the next.
        if (target_)
            target_->Commands().CancelTransfer();
        ServeEventsWhileRebootRuns(false);
    }
}

bool TJavaIDEFrame::TerminateVMFor(IJavaTarget &target, const std::function<int()> &stopVM,
                                   const std::function<bool()> &stop)
{
    // TerminateVM without a session, a question or a message, on the reboot's worker.
    const auto stopRunning = [&] {
        TListenOff quiet(target);
        try {
            return stopVM() != 0;
        } catch (const EJavaError &error) {
            if (error.Code() == 1)
                throw;
            return false;
        }
    };
    try {
        if (PanelResponds(target))
            return true;
        try {
            stopRunning();
        } catch (const std::exception &) {
            return false;
        }
        // At most three rounds, as in TerminateVM, each ended early by the stop flag. Pause200
        // sleeps here, since this runs off the GUI thread.
        for (int i = 0; i < 3 && !stop(); ++i) {
            if (PanelResponds(target))
                return true;
            Pause200();
            stopRunning();
        }
    } catch (const EJavaError &) {
    }
    return false;
}

void TJavaIDEFrame::StartWithoutDeploy()
{
    try {
        // This starts the binary already on the panel: no build, and no project or binary write.
        if (!IsJavaDownloadAndStartPossible())
            return;
        StartJavaBinary(false);
        ShowStatusText(QStringLiteral("Remote Java VM started"));
    } catch (const EJavaError &error) {
        ReportJavaError(error);
    }
}

void TJavaIDEFrame::SetBuildWithDebugInfo(bool value)
{
    // The App marks the project modified when the value changes.
    Project().SetBuildWithDebugInfo(value);
    emit BuildOptionChanged(value);
}

void TJavaIDEFrame::NewVylaProject()
{
    // The new-project hook runs before the Java App is cleared from the project.
    if (CreateNewProject)
        CreateNewProject();
    Project().ClearJavaApp();
}

void TJavaIDEFrame::AddJavaSourceFiles()
{
    if (!Project().HasJavaApp())
        throw EVylaError(QStringLiteral("TJavaProject::AddJavaSourceFiles() - No Java App created yet"));
    if (!AddFilesDialog)
        return;
    for (const QString &file : AddFilesDialog())
        Project().AddFile(file, true);
}

void TJavaIDEFrame::PausePoll()
{
    // A pause needs both: the pause action enabled and the pause key held, with the key hook set.
    if (Enabled(QStringLiteral("PauseProgramA")) && PauseKeyHeld && PauseKeyHeld())
        ide_.Session().Pause();
}

// --------------------------------------------------------- new class files

TJavaTab *TJavaIDEFrame::AddEmptyClassJavaTab(QString &name)
{
    // name is in and out. An empty name becomes "ClassName", and on success it becomes the saved
    // file's base name: saving as "Motor.java" gives "Motor".
    if (name.isEmpty())
        name = QStringLiteral("ClassName");
    // The folder is remembered across calls: first the project folder, then the folder of the last
    // saved class.
    if (saveFolder_.isEmpty())
        saveFolder_ = Project().GetProjectFolder();
    const QString path = SaveClassDialog ? SaveClassDialog(saveTitle_, saveFolder_, name + QStringLiteral(".java")) : QString();
    // An unset dialog hook or a cancelled dialog gives null, before any tab is made.
    if (path.isEmpty())
        return nullptr;
    saveFolder_ = QFileInfo(path).absolutePath();
    TJavaTab *tab = ide_.Tabs()->NewJavaTab();
    if (!tab)
        throw EVylaError(QStringLiteral("TJavaIDEFrame::AddEmptyClassJavaTab() - java_tab == NULL"));
    if (tab->SaveFile(path, false, false) != IDYES)
        return nullptr;
    name = QFileInfo(tab->GetFileName()).completeBaseName();
    return tab;
}

TJavaTab *TJavaIDEFrame::AddTemplateJavaTab(const QString &className, const QString &templateName)
{
    // Only "App" and "MainClass" get their own dialog title; any other class keeps the current
    // one.
    if (className == QLatin1String("App"))
        saveTitle_ = QStringLiteral("Adding Application Class to Java App");
    else if (className == QLatin1String("MainClass"))
        saveTitle_ = QStringLiteral("Adding Main Class to Java App");
    QString name = className;
    TJavaTab *tab = AddEmptyClassJavaTab(name);
    // The next class added later is no part of a new App.
    saveTitle_ = QStringLiteral("Save File");
    if (!tab)
        return nullptr;
    // The template gets the name the user saved under, not className.
    tab->Frame()->InsertClassTemplate(name, templateName);
    if (tab->SaveFile(QString(), false, false) != IDYES)
        throw EVylaError(QStringLiteral("TJavaIDEFrame::AddTemplateJavaTab() - couldn't save template"));
    Project().AddJavaSourceFile(tab->GetFileName());
    return tab;
}

TJavaTab *TJavaIDEFrame::AddMainClassJavaTab()
{
    TJavaTab *tab = AddTemplateJavaTab(QStringLiteral("MainClass"), QStringLiteral("MainClass"));
    // The saved file becomes the App's main class; a cancelled dialog leaves the main class as it
    // was.
    if (tab)
        Project().SetMainClass(tab->GetFileName());
    return tab;
}

TJavaTab *TJavaIDEFrame::AddEmptyMainClassJavaTab()
{
    TJavaTab *tab = AddTemplateJavaTab(QStringLiteral("MainClass"), QStringLiteral("MainClassEmpty"));
    if (tab)
        Project().SetMainClass(tab->GetFileName());
    return tab;
}

bool TJavaIDEFrame::ReopenConsole()
{
    // Off the GUI thread, the reopen is posted and true is returned before it has happened. The
    // QPointer skips the call if the frame is gone by then.
    if (!IsGuiThread()) {
        QPointer<TJavaIDEFrame> guard(this);
        PostMainThreadCall([guard] {
            if (guard)
                guard->ReopenConsole();
        });
        return true;
    }
    // On the GUI thread, the result is the hook's own, and false when the hook is unset.
    return ReopenConsoleChannel && ReopenConsoleChannel();
}
