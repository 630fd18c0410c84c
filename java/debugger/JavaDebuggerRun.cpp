// The run control of the debug session: starting, running to main,
// continuing, stepping, pausing, and the VM's stop and end events.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/JavaErrors.h"

#include "foundation/TextFunctions.h"
#include "foundation/UserInteraction.h"

namespace {

const QString kMainName = QStringLiteral("main");
const QString kNotConnected = QStringLiteral("Not connected to target, unable to run program.");
const QString kNoProject = QStringLiteral("No project loaded, unable to run program.");

} // namespace

void TJavaDebugger::StartDebugging(const QString &archivePath)
{
    Guarded([&] {
        if (!IsConnected() || firstStart_) {
            // A link that does not open and says nothing (a device without a
            // debug channel) is reported here, not left silent.
            if (!ConnectToTarget()) {
                if (!link_)
                    return;
                DestroyDbgPlugin();
                ShowMsgBox(QStringLiteral("Java VM Interface Error\fNot connected to remote VM"), MB_ICONHAND);
                return;
            }
            firstStart_ = true;
        }
        if (!projectOpen_) {
            if (!OpenDebugProject(archivePath))
                return;
            firstStart_ = true;
        }
        if (firstStart_) {
            RunToStart();
            firstStart_ = false;
        } else {
            RunProgram(0);
        }
    });
}

bool TJavaDebugger::RunToStart()
{
    const QString origin = QStringLiteral("TJavaDebugger::RunToStart()");
    if (!IsConnected())
        throw EJavaError(7, kNotConnected, origin);
    if (info_->ArchiveBasePath().isEmpty())
        throw EJavaError(7, kNoProject, origin);
    ClearStopLocation();
    TClassListData *first = MainEntry();
    TClassData *cls = first ? LoadClass(first->ClassName, false, true) : nullptr;
    const int32_t start = cls ? FindMethodStartPC(*cls, QStringLiteral("main"), QStringLiteral("([Ljava/lang/String;)V")) : 0;
    if (!runToMain_)
        RunProgram(0);
    else if (start)
        RunProgram(uint32_t(start));
    runToMain_ = false;
    if (!cls || !start)
        throw EJavaError(5, QStringLiteral("Unable to locate main() method starting PC value."), origin);
    return true;
}

bool TJavaDebugger::RunProgram(uint32_t target)
{
    const QString origin = QStringLiteral("TJavaDebugger::RunProgram()");
    if (info_->ArchiveBasePath().isEmpty())
        throw EJavaError(5, kNoProject, origin);
    if (!IsConnected())
        throw EJavaError(5, kNotConnected, origin);
    if (runMode_ == 1 || runMode_ == 2)
        return true;
    ClearExecutionPoint();
    stepFrame_ = 0;
    frameStepOuts_ = 0;
    if (!link_->CmdRun(host_.ExceptionOption(), target)) {
        runMode_ = 0;
        SetState(0);
        ShowMsgBox(QStringLiteral("Unable to run Java program\fUnexpected response from remote VM. Please reload your "
                                  "project and restart the remote VM in debug mode, then try again."),
                   MB_ICONHAND);
        return false;
    }
    if (state_ == 0)
        ClearStopLocation();
    runMode_ = target ? 2 : 1;
    SetState(3);
    return true;
}

void TJavaDebugger::RunStep(int mode)
{
    ClearExecutionPoint();
    if (!IsConnected())
        throw EJavaError(7, QString(), QStringLiteral("TJavaDebugger::RunStep()"));
    if (state_ == 0) {
        RunToStart();
        return;
    }
    if (stepFrame_ < 0) {
        // A frame of another thread was chosen: the VM steps the thread it
        // stopped in, from where it stands.
        stopEntry_ = vmStopEntry_;
        stopAddress_ = vmStopAddress_;
        stepFrame_ = 0;
    }
    if (!stopEntry_) {
        runMode_ = 0;
        throw EJavaError(5, QStringLiteral("No debug class found."), QStringLiteral("TJavaDebugger::RunStep()"));
    }
    if (stepFrame_ > 0) {
        StepFromCallerFrame(mode);
        return;
    }
    TClassData *cls = LoadClass(stopEntry_->ClassName, true, true);
    if (!cls) {
        DestroyDbgPlugin();
        return;
    }
    int32_t target = ClassNextLinePC(*cls, int32_t(stopAddress_));
    if (!target)
        target = ClassMethodEndPC(*cls, int32_t(stopAddress_));
    if (!target) {
        RunStepOut();
        return;
    }
    runMode_ = mode;
    link_->CmdStep(mode, uint32_t(target), host_.ExceptionOption());
}

void TJavaDebugger::RunStepOut()
{
    ClearExecutionPoint();
    if (TDebugTab tab = mainClass_ ? mainClass_->SourceTab : nullptr) {
        if (host_.CanFocusTab(tab)) {
            host_.FocusTab(tab);
            host_.SelectDockPanel(tab);
        }
    }
    if (state_ != 0 && link_) {
        if (stepFrame_ > 0) {
            StepFromCallerFrame(5);
            return;
        }
        stepFrame_ = 0;
        runMode_ = 5;
        link_->CmdStepOut(host_.ExceptionOption());
    }
}

void TJavaDebugger::StepFromCallerFrame(int mode)
{
    // Out of the chosen frame is one step out more than into it.
    frameStepOuts_ = mode == 5 ? stepFrame_ + 1 : stepFrame_;
    frameStepMode_ = mode;
    stepFrame_ = 0;
    runMode_ = mode;
    link_->CmdStepOut(host_.ExceptionOption());
}

bool TJavaDebugger::StepOnTowardsFrame(uint32_t pc, uint16_t reason)
{
    if (frameStepOuts_ <= 0)
        return false;
    // A breakpoint, an exception or a pause on the way ends the step there.
    if (reason != 4) {
        frameStepOuts_ = 0;
        return false;
    }
    if (--frameStepOuts_ > 0) {
        link_->CmdStepOut(host_.ExceptionOption());
        steppedOn_ = true;
        return true;
    }
    // Out of the chosen frame: its caller is where the step stops.
    if (frameStepMode_ == 5)
        return false;
    // Back in the chosen frame, behind its call. A return onto the first
    // instruction of a line has reached the next line; from the middle of
    // the call's line the step goes on as from there.
    const int32_t address = int32_t(pc - CodeBase());
    TClassData *cls = FindLoadedClassByPC(info_->LoadedClasses(), address);
    if (!cls || ClassPCToLine(*cls, address) == 0 || ClassLineStartsAt(*cls, address))
        return false;
    stopEntry_ = FindClassEntry(info_->ClassList(), cls->ClassName);
    stopAddress_ = uint32_t(address);
    RunStep(frameStepMode_);
    steppedOn_ = link_ != nullptr;
    return true;
}

void TJavaDebugger::StepOut()
{
    if (!IsConnected() || state_ != 2)
        return;
    SetState(3);
    Guarded([&] { RunStepOut(); });
}

void TJavaDebugger::StepOver()
{
    if (!IsConnected() || state_ != 2)
        return;
    SetState(3);
    Guarded([&] { RunStep(3); });
}

void TJavaDebugger::StepInto()
{
    if (!IsConnected() || state_ != 2)
        return;
    SetState(3);
    Guarded([&] { RunStep(4); });
}

void TJavaDebugger::Pause()
{
    if (!IsConnected() || state_ != 3 || runMode_ < 1 || runMode_ > 3)
        return;
    Guarded([&] { link_->CmdPause(); });
}

// ------------------------------------------------------------------ events

void TJavaDebugger::SetSessionState(int state)
{
    // A handler that ended the session (or set the VM going again) keeps
    // what it left: the end of its event must not bring back a stop.
    if (state == 2 && (state_ == 0 || !link_ || steppedOn_)) {
        steppedOn_ = false;
        return;
    }
    if (state_ == 0 && state == 3)
        return;
    SetState(state);
}

void TJavaDebugger::VMCmdPCPosition(uint32_t pc, uint16_t reason, uint32_t extra)
{
    if (state_ == 0)
        return;
    lastReason_ = reason;
    Guarded([&] { HandleStop(pc, reason, extra); });
}

void TJavaDebugger::HandleStop(uint32_t pc, uint16_t reason, uint32_t extra)
{
    // Wherever the VM stops, it stands in the innermost frame.
    stepFrame_ = 0;
    if (StepOnTowardsFrame(pc, reason))
        return;
    const QString origin = QStringLiteral("TJavaDebugger::VMCmdPCPosition()");
    int32_t address = int32_t(pc - CodeBase());
    TClassListData *entry = FindClassEntryByPC(info_->ClassList(), address);
    if (!entry)
        throw EJavaError(5, QString::asprintf("Unable to locate class info.\nPC: 0x%08X", uint32_t(address)), origin);
    if (!entry->HasDebugInfo) {
        // Stopped inside a library class: the first frame of the stopped
        // thread that lies in a class with debug information counts.
        std::optional<jdbg::RspGetStack> stack = link_->CmdGetStack(0);
        bool found = false;
        if (stack)
            for (size_t i = 0; i < stack->frames.size(); ++i) {
                // A caller stands at its call, not at the line after it.
                const int32_t at = int32_t(stack->LineAddress(i) - CodeBase());
                TClassListData *e = FindClassEntryByPC(info_->ClassList(), at);
                if (e && e->HasDebugInfo) {
                    address = at;
                    found = true;
                    break;
                }
            }
        if (!found) {
            runMode_ = 0;
            throw EJavaError(5, QStringLiteral("Unable to read the current thread call stack."),
                             QStringLiteral("TJavaDebugger::VMCmdPCPosition"));
        }
    }
    TClassData *cls = nullptr;
    try {
        cls = FindLoadedClassByPC(info_->LoadedClasses(), address);
        if (!cls) {
            const QString name = ClassNameByPC(info_->ClassList(), address);
            if (!name.isEmpty())
                cls = LoadClass(name, false, true);
        }
    } catch (const EJavaError &e) {
        throw EJavaError(5, e.UserText(), origin);
    } catch (const std::exception &e) {
        throw EJavaError(5, QString::fromUtf8(e.what()), origin);
    }
    if (!cls) {
        DestroyDbgPlugin();
        return;
    }
    int exceptionLine = 0;
    bool goTo = false;
    TClassData *exceptionClass = ShowRuntimeException(reason, extra, exceptionLine, goTo);

    stopAddress_ = uint32_t(address);
    const int line = ClassPCToLine(*cls, address);
    if (line == 0) {
        // The step starts from this class, not from the previous stop's.
        stopEntry_ = FindClassEntry(info_->ClassList(), cls->ClassName);
        RunStep(3);
        steppedOn_ = link_ != nullptr;
        return;
    }
    cls = LoadClass(QString(cls->ClassName), true, true);
    if (!cls) {
        DestroyDbgPlugin();
        return;
    }
    stopEntry_ = FindClassEntry(info_->ClassList(), cls->ClassName);
    stopLine_ = line;
    vmStopEntry_ = stopEntry_;
    vmStopAddress_ = stopAddress_;
    if (TDebugTab tab = cls->SourceTab)
        host_.SetExecutionPoint(tab, line - 1);
    runMode_ = 0;
    try {
        windows_->RefreshWatches();
    } catch (...) {
    }
    ReadThreads();
    ReadCallStack();
    if (windows_->MemoryStatusVisible())
        ShowMemoryStatus();
    if (goTo && exceptionClass && exceptionLine > 0)
        if (TDebugTab tab = exceptionClass->SourceTab) {
            host_.ShowJavaPage();
            HighlightSessionLine(tab, exceptionLine - 1);
        }
}

TClassData *TJavaDebugger::ShowRuntimeException(uint16_t reason, uint32_t raiseAddress, int &line, bool &goTo)
{
    line = 0;
    goTo = false;
    if (reason != 1 || !showRuntimeExceptions_)
        return nullptr;
    const int32_t address = int32_t(raiseAddress - CodeBase());
    TClassListData *entry = FindClassEntryByPC(info_->ClassList(), address);
    if (!entry)
        return nullptr;
    TRuntimeExceptionInfo fields;
    TClassData *cls = LoadClass(entry->ClassName, false, false);
    if (cls) {
        fields.className = cls->ClassName;
        fields.sourceName = entry->SourceFile;
        if (TMethodsData *method = FindMethodByAddress(*cls, address)) {
            fields.method = QStringLiteral("%1 %2%3").arg(MethodReturnTypeText(*method), method->Name,
                                                          MethodParamsText(*method));
            line = method->PCToLine(address);
            fields.line = (line ? QString::number(line) : QStringLiteral("n/a")) + QStringLiteral(" (") +
                          ReadFileLine(entry->SourcePath, line) + QLatin1Char(')');
        } else {
            fields.method = fields.line = QStringLiteral("???");
        }
    }
    bool dontShow = false;
    const bool goToAsked = windows_->ShowRuntimeException(fields, dontShow);
    if (dontShow)
        showRuntimeExceptions_ = false;
    if (goToAsked && cls) {
        cls = LoadClass(QString(cls->ClassName), true, false);
        goTo = cls && cls->SourceTab;
    }
    return goTo ? cls : nullptr;
}

void TJavaDebugger::OnProgramEnd(uint16_t code)
{
    // The VM prints its end (an exception's stack trace) just before it
    // sends the end: the console shows it while the classes are still
    // known, so its counter lines can name their source lines.
    host_.FlushConsole();
    const QString reason = GetVMExitReason(code);
    if (reason != QLatin1String("Program has ended"))
        ShowMsgBox(QStringLiteral("Java VM terminated execution unexpectedly\fExit reason: %1.").arg(reason),
                   MB_ICONHAND);
    CloseDebugProject();
    DestroyDbgPlugin();
    SetState(0);
    runMode_ = 0;
}
