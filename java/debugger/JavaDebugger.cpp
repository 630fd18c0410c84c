/*
 * Runs the core of the debug session. It builds the debug link to the VM from the "Java.ini"
 * settings and tears it down again, and it opens and closes the debug project around that link.
 * Every state change passes through SetState, which is where the IDE's callbacks fire. The link is
 * always released through DestroyDbgPlugin, which clears the atomic currentLink_ before closing
 * the link and its thread, so the event thread's CurrentLink() stops returning it first. Commands
 * run through Guarded, which turns an exception into an ended session plus a message box or a
 * status line.
 */
#include "java/debugger/JavaDebugger.h"

#include "foundation/StoredAnswer.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/DebugInfo.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/JavaErrors.h"
#include "java/debugger/VMThread.h"
#include "java/debugger/VmStopLink.h"

#include <QFileInfo>

namespace {

const QString kCreateOrigin = QStringLiteral("TJavaDebugger::CreateDbgPlugin()");

} // namespace

TJavaDebugger::TJavaDebugger(IJavaDebuggerHost &host, IJavaDebuggerWindows *windows)
    : host_(host), ownWindows_(std::make_unique<TPlainDebuggerWindows>()), windows_(ownWindows_.get()),
      info_(std::make_unique<TDebugInfo>())
{
    SetWindows(windows);
    info_->SetSourceTabs(this);
    // Each class-list entry goes to the class tree with its image index, through windows_ as it is
    // at call time, so a later SetWindows redirects it.
    info_->SetClassSink([this](const TClassListData &entry, int image) {
        windows_->ClassTreeAdd(entry.EntryIndex, entry.ClassName, image);
    });
    // The session file's watch hooks also read windows_ when they run, not when they are made.
    sessionFile_.loadWatches = [this](TIniProfile &file) { windows_->LoadWatches(file); };
    sessionFile_.saveWatches = [this](TIniProfile &file) { windows_->SaveWatches(file); };
    windows_->CreateInspector();
}

TJavaDebugger::~TJavaDebugger()
{
    DestroyDbgPlugin();
}

void TJavaDebugger::SetWindows(IJavaDebuggerWindows *windows)
{
    // ownWindows_ lives as long as the session, so falling back to it never leaves windows_
    // dangling.
    windows_ = windows ? windows : ownWindows_.get();
}

QString TJavaDebugger::StopClass() const
{
    // A class is reported only while a stop entry exists and runMode_ is 0; in any other case the
    // result is empty.
    return stopEntry_ && runMode_ == 0 ? stopEntry_->ClassName : QString();
}

bool TJavaDebugger::IsConnected() const
{
    return link_ && link_->IsOpen();
}

uint32_t TJavaDebugger::CodeBase() const
{
    return link_ ? link_->CodeBase() : 0;
}

// ------------------------------------------------------------------ link

QString TJavaDebugger::LinkLogPath()
{
    // Logging is on unless the key holds something other than "Y", so a missing key logs. An empty
    // result means no log, and GetTempFolder may throw.
    if (host_.ReadJavaIni(QStringLiteral("VMCommunication"), QStringLiteral("LogCommunication"), QStringLiteral("Y")) !=
        QLatin1String("Y"))
        return {};
    return host_.GetTempFolder() + QStringLiteral("VMComm.log");
}

bool TJavaDebugger::CreateDbgPlugin()
{
    // A previous link is closed first, so repeated calls never leave two links open.
    DestroyDbgPlugin();
    if (!host_.HasJavaIni())
        throw EJavaError(7, QStringLiteral("\"Java.ini\" not found"), kCreateOrigin, false);
    // MakeVmLink fills link_ and thread_, and only then is the new link published to the event
    // thread.
    MakeVmLink(*this, LinkLogPath(), GetTargetByteOrder(), link_, thread_);
    currentLink_ = link_.get();
    const QString port =
        host_.ReadJavaIni(QStringLiteral("VMCommunication"), QStringLiteral("ComPort"), QStringLiteral("USB"));
    return link_->Open(port);
}

void TJavaDebugger::DestroyDbgPlugin()
{
    currentLink_ = nullptr;
    CloseVmLink(link_, thread_);
}

bool TJavaDebugger::ConnectToTarget()
{
    if (!CreateDbgPlugin())
        return false;
    // When the sync fails, the link is terminated and destroyed, so a false result leaves nothing
    // open.
    if (!link_->CmdSync()) {
        link_->CmdTerm();
        DestroyDbgPlugin();
        return false;
    }
    // The breakpoint list is capped at the count the target reported in its sync reply.
    breaks_.SetMaximum(link_->SyncInfo().maxBreakpoints);
    link_->CmdSetBreak(0, 0, 0, 2);
    return true;
}

void TJavaDebugger::DisconnectFromTarget()
{
    // A failing terminate command is caught so the link is still destroyed before the failure is
    // rethrown as a code 7 EJavaError.
    if (IsConnected()) {
        QString failure;
        try {
            link_->CmdTerm();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        DestroyDbgPlugin();
        if (!failure.isNull())
            throw EJavaError(7, failure, QStringLiteral("TJavaDebugger::DisconnectFromTarget()"));
    } else {
        DestroyDbgPlugin();
    }
    // The memory status window is hidden on both paths.
    if (windows_->MemoryStatusVisible())
        windows_->MemoryStatusHide();
}

// If no link is open, a temporary one is made for this single query and destroyed even when the
// query throws. Code 7 errors propagate, and any other EJavaError reads as not running.
bool TJavaDebugger::IsProgramRunning()
{
    try {
        if (IsConnected())
            return link_->CmdGetVMRunning();
        bool running = false;
        try {
            running = CreateDbgPlugin() && link_->CmdGetVMRunning();
        } catch (...) {
            DestroyDbgPlugin();
            throw;
        }
        DestroyDbgPlugin();
        return running;
    } catch (const EJavaError &e) {
        if (e.Code() == 7)
            throw;
        return false;
    }
}

int TJavaDebugger::StopVM()
{
    try {
        if (IsConnected())
            link_->CmdTerm();
        bool sent = false;
        try {
            // Returns 1 only when the temporary link was created and the terminate command
            // succeeded. Code 1 errors propagate, and any other EJavaError gives 0.
            sent = CreateDbgPlugin() && link_->CmdTerm();
        } catch (...) {
            DestroyDbgPlugin();
            throw;
        }
        DestroyDbgPlugin();
        return sent ? 1 : 0;
    } catch (const EJavaError &e) {
        if (e.Code() == 1)
            throw;
        return 0;
    }
}

std::function<int()> TJavaDebugger::DetachedStopVM()
{
    // The settings are read now and the lambda captures them by value, so the returned function
    // needs nothing of the session when it runs later.
    TVmLinkSettings settings;
    settings.iniFound = host_.HasJavaIni();
    if (settings.iniFound) {
        settings.port = host_.ReadJavaIni(QStringLiteral("VMCommunication"), QStringLiteral("ComPort"), QStringLiteral("USB"));
        try {
            // If the log path throws, logPath stays empty.
            settings.logPath = LinkLogPath();
        } catch (const std::exception &) {
            // Without a build folder the request goes unlogged.
        }
    }
    settings.byteOrder = GetTargetByteOrder();
    return [settings] { return TVmStopLink(settings).StopVM(); };
}

// ------------------------------------------------------------------ debug project

bool TJavaDebugger::OpenDebugProject(const QString &archivePath)
{
    // The state becomes 1 before anything else, and any open project is closed first.
    SetState(1);
    if (projectOpen_)
        CloseDebugProject();
    bool result = false;
    QString failure;
    try {
        OpenDebugArchive(archivePath);
        TClassListData *first = MainEntry();
        // Without a main entry or a loadable main class, mainClass_ is null, the archive is closed
        // and the result stays false.
        mainClass_ = first ? LoadClass(first->ClassName, runToMain_, true) : nullptr;
        if (!mainClass_) {
            CloseDebugArchive();
        } else {
            if (runToMain_)
                ShowMainMethod(mainClass_);
            // Each class whose source file already has an open tab gets its source opened again,
            // so that tab picks up the debug information.
            for (const auto &entry : info_->ClassList()) {
                const QString path = entry->SourcePath;
                if (!path.isEmpty() && host_.GetJavaTab(path))
                    OpenClassSource(entry->ClassName, true, false, true);
            }
            projectOpen_ = true;
            result = true;
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (const auto *java = dynamic_cast<const EJavaError *>(&e))
            failure = java->UserText();
    }
    // The empty name selects the App's own session file, and true skips its breakpoints.
    LoadSession(QString(), true);
    UpdateBreakpoints();
    if (!failure.isNull())
        throw DebugArchiveError(archivePath, failure);
    return result;
}

bool TJavaDebugger::CloseDebugProject()
{
    // Returns false, doing nothing, when no project is open.
    if (!projectOpen_)
        return false;
    ClearExecutionState();
    MarkAllBreakpointsValid();
    try {
        // The session is saved before the archive closes, and a failed save is ignored.
        SaveSession(QString());
    } catch (...) {
    }
    host_.ClearExecutionPoints();
    mainClass_ = nullptr;
    info_->ClearLoadedClasses();
    CloseDebugArchive();
    SetState(0);
    return true;
}

bool TJavaDebugger::StopDebugging(bool ask)
{
    if (IsDebugging() && ask) {
        const QString key = QStringLiteral("ShowStopDebugMessage");
        // If the box is suppressed under this key, ID_NOTSHOWN comes back; only a stored IDNO then
        // cancels, and anything else stops.
        int answer = ShowMsgBox(QStringLiteral("Stop Debugger\fYou are about to stop the debugger.\n\nStop Debugger now ?"),
                                MB_YESNO | MB_ICONQUESTION, key);
        if (answer == ID_NOTSHOWN)
            answer = StoredAnswer(key) == IDNO ? IDNO : IDYES;
        if (answer == IDNO)
            return false;
    }
    // EJavaErrors from closing or disconnecting are swallowed, so the state below is reset in
    // every case.
    try {
        CloseDebugProject();
        DisconnectFromTarget();
    } catch (const EJavaError &) {
    }
    // A session whose link went away without a debug project (a failed
    // start) ends here too.
    SetState(0);
    runMode_ = 0;
    return true;
}

void TJavaDebugger::AbortSession(const EJavaError &error)
{
    StopDebugging(false);
    ReportJavaError(error);
}

void TJavaDebugger::Guarded(const std::function<void()> &command)
{
    auto abort = [this](const EJavaError &error) {
        try {
            AbortSession(error);
        } catch (const EJavaError &quiet) {
            // Not for the message box (its text has several parts or it is
            // not meant to be shown): the session is over all the same, and
            // the status line says why instead of nothing at all.
            // Its heading and its last part make the line.
            QStringList parts;
            // Example: the user text "Link\fdetail\fPort busy" gives "Link: Port busy", and a text
            // with a single part shows just that part.
            for (const QString &part : quiet.UserText().split(u'\f', Qt::SkipEmptyParts))
                if (!part.trimmed().isEmpty())
                    parts << part.simplified();
            if (!parts.isEmpty())
                host_.ShowStatusText(parts.size() > 1 ? parts.first() + QStringLiteral(": ") + parts.last() : parts.first());
        }
    };
    try {
        command();
    } catch (const EJavaError &error) {
        abort(error);
    } catch (const std::exception &e) {
        // Another part's failure (a build folder that cannot be made, a
        // file that cannot be read) ends the session like the debugger's own.
        abort(EJavaError(7, QString::fromUtf8(e.what()), QStringLiteral("TJavaDebugger")));
    }
}

void TJavaDebugger::SetState(int state)
{
    // changed is true only when crossing between 0 and nonzero. For example, 0→1 fires both
    // callbacks, while 1→2 fires only OnStateChanged.
    const bool changed = (state_ == 0) != (state == 0);
    const bool moved = state_ != state;
    state_ = state;
    if (changed && OnSessionChanged)
        OnSessionChanged();
    if (moved && OnStateChanged)
        OnStateChanged();
}

void TJavaDebugger::ClearStopLocation()
{
    stopEntry_ = nullptr;
    stopLine_ = 0;
    stopAddress_ = 0;
    vmStopEntry_ = nullptr;
    vmStopAddress_ = 0;
    stepFrame_ = 0;
}

void TJavaDebugger::ClearExecutionPoint()
{
    HighlightSessionLine(nullptr, -1);
    // The highlight always goes, but gutter marks are cleared only when the stop location has a
    // line of 1 or more.
    if (!stopEntry_ || stopLine_ <= 0)
        return;
    const auto clear = [this](const TClassListData *entry) {
        // The class is looked up without opening a tab and without raising errors; a class with no
        // source tab is skipped.
        TClassData *cls = entry ? LoadClass(entry->ClassName, false, false) : nullptr;
        if (TDebugTab tab = cls ? cls->SourceTab : nullptr)
            host_.SetExecutionPoint(tab, -1);
    };
    clear(stopEntry_);
    // A chosen frame of another class leaves the VM's own stop in its tab.
    if (vmStopEntry_ != stopEntry_)
        clear(vmStopEntry_);
}

void TJavaDebugger::HighlightSessionLine(TDebugTab tab, int line)
{
    // One highlight of the session's at a time: the one before goes.
    if (highlightTab_ && highlightTab_ != tab)
        host_.HighlightLine(highlightTab_, -1);
    highlightTab_ = tab;
    // Passing a null tab only removes the earlier highlight.
    if (tab)
        host_.HighlightLine(tab, line);
}

void TJavaDebugger::ClearExecutionState()
{
    // The run state, stop location and views are reset together, so no stale frame or thread stays
    // on screen.
    runMode_ = 0;
    frameStepOuts_ = 0;
    HighlightSessionLine(nullptr, -1);
    ClearStopLocation();
    callStack_.clear();
    threads_.clear();
    host_.ShowCallStack(callStack_);
    host_.ShowThreads(threads_, -1);
    windows_->ResetWatches();
}

// ------------------------------------------------------------------ watches and inspector

bool TJavaDebugger::IsSymbolValid(const QString &expression) { return windows_->IsSymbolValid(expression); }
bool TJavaDebugger::FormatSymbolValue(QStringList &lines) { return windows_->FormatSymbolValue(lines); }
void TJavaDebugger::AddWatch(const QString &expression) { windows_->AddWatch(expression); }

void TJavaDebugger::InspectSymbol(const QString &expression)
{
    // The inspector context is initialised before the inspector is opened on the expression.
    windows_->InitInspectorContext();
    windows_->OpenInspector(expression);
}

