// The threads, the call stack and the memory status of a stopped VM, and
// the description of a program address for the console.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/TraceLookup.h"
#include "java/debugger/JavaErrors.h"

#include "foundation/UserInteraction.h"

#include <algorithm>

namespace {

// Turns a thread's flag word into its state text for the threads view.
QString ThreadStateText(uint16_t flags)
{
    // Bit 0x20 marks the thread the VM stopped in (ReadThreads gives that row image 6) and is no
    // state, so it is cleared first; a word of only that bit reads as "Running".
    flags &= uint16_t(~0x20);
    if (flags == 0)
        return QStringLiteral("Running");
    // The first set bit in this order wins: flags 0x0C (suspended and waiting on a lock) read as
    // "Suspended". A word with only other bits, such as 0x01, gives an empty text.
    static const std::pair<uint16_t, const char *> kStates[] = {
        {0x02, "Sleep"}, {0x04, "Suspended"}, {0x08, "Wait lock"}, {0x10, "Wait notify"}};
    for (const auto &[bit, text] : kStates)
        if (flags & bit)
            return QString::fromLatin1(text);
    return {};
}

// "%d%%  [%d of %d<unit>]"; a size of 0 has no share to show.
QString ShareText(uint32_t free, uint32_t size, const char *unit)
{
    // The share is computed in 64 bits so free * 100 cannot overflow; free 2048 of size 8192 gives
    // "25%", and the whole text "25%  [2048 of 8192 bytes]".
    const QString share = size ? QString::number(uint64_t(free) * 100 / size) + QLatin1Char('%') : QStringLiteral("n/a");
    return QStringLiteral("%1  [%2 of %3%4]").arg(share).arg(free).arg(size).arg(QLatin1String(unit));
}

} // namespace

bool TJavaDebugger::ReadThreads()
{
    // Without a link or a reply, the rows of the last read stay as they were and false is
    // returned.
    std::optional<jdbg::RspGetThreads> reply = link_ ? link_->CmdGetThreads() : std::nullopt;
    if (!reply)
        return false;
    threads_.clear();
    threadBox_.clear();
    for (const jdbg::ThreadEntry &t : reply->threads) {
        // The class is found by the offset of the thread's class record from the code base, not by
        // its pc; a record outside every class range leaves the class name empty.
        TClassListData *entry = FindClassEntryByOffset(info_->ClassList(), int32_t(t.classRecordAddress - CodeBase()));
        TThreadRow row;
        row.id = t.id;
        row.state = ThreadStateText(t.flags);
        row.className = entry ? entry->ClassName : QString();
        // The stopped-thread mark that both the stopped-row choice below and ReadCallStack test as
        // image >= 0.
        row.image = (t.flags & 0x20) ? 6 : -1;
        row.address = t.pc - CodeBase();
        threads_.push_back(row);
        // ReadCallStack reads the thread id back from the text before the first colon, so the box
        // text must keep this form.
        threadBox_ << QStringLiteral("%1: %2").arg(t.id).arg(row.className);
    }
    // With more than one thread the one the VM stopped in is the one to
    // show, and its stack the one the call-stack view reads.
    int stopped = threads_.empty() ? -1 : 0;
    // The last marked row wins if several carry the mark; with none marked, row 0 is shown.
    for (size_t i = 0; i < threads_.size(); ++i)
        if (threads_[i].image >= 0)
            stopped = int(i);
    host_.ShowThreads(threads_, stopped);
    host_.ShowThreadBox(threadBox_, stopped);
    return true;
}

void TJavaDebugger::UpdateThreads()
{
    if (!IsConnected() || !IsDebugging())
        return;
    try {
        ReadThreads();
    } catch (const EJavaError &e) {
        // ReportJavaError throws the error on again when it does not show it, so such an error
        // still leaves this method.
        ReportJavaError(e);
    }
}

bool TJavaDebugger::ReadCallStack()
{
    int chosen = host_.ThreadBoxChoice();
    // A choice outside the box, such as one left from a longer list, falls back to the first
    // thread, or -1 for an empty box, and the box is shown again with it.
    if (chosen < 0 || chosen >= threadBox_.size()) {
        chosen = threadBox_.isEmpty() ? -1 : 0;
        host_.ShowThreadBox(threadBox_, chosen);
    }
    // With no thread, id 0 is asked, the same id HandleStop asks for the stopped thread's stack.
    const uint16_t threadId = chosen < 0 ? 0 : uint16_t(threadBox_[chosen].section(QLatin1Char(':'), 0, 0).toUInt());
    std::optional<jdbg::RspGetStack> reply = link_ ? link_->CmdGetStack(threadId) : std::nullopt;
    if (!reply)
        return false;
    const bool anyMarked =
        std::any_of(threads_.begin(), threads_.end(), [](const TThreadRow &t) { return t.image >= 0; });
    // True when the stack shown is that of the thread the VM stopped in, or cannot be told apart
    // from it (no marked row, or the choice has no row). SelectStackFrame lets a step start from a
    // chosen frame only when this holds.
    stackOfStop_ = chosen < 0 || size_t(chosen) >= threads_.size() || !anyMarked || threads_[size_t(chosen)].image >= 0;
    callStack_.clear();
    for (size_t i = 0; i < reply->frames.size(); ++i) {
        const jdbg::StackFrame &frame = reply->frames[i];
        // The frame's method is an absolute address; its offset from the code base finds the class
        // entry by offset range and the method by address.
        const int32_t method = int32_t(frame.method - CodeBase());
        TCallStackRow row;
        row.method = QStringLiteral("????");
        if (TClassListData *entry = FindClassEntryByOffset(info_->ClassList(), method))
            if (TClassData *cls = LoadClass(entry->ClassName, false, false))
                if (TMethodsData *m = FindMethodByAddress(*cls, method))
                    row.method = QStringLiteral("%1 %2.%3%4")
                                     .arg(MethodReturnTypeText(*m), ShortClassName(cls->ClassName), m->Name,
                                          MethodParamsText(*m));
        // A caller is shown at its call, so that its line, a double click
        // and a step from there all start from the call's line.
        const uint32_t at = reply->LineAddress(i);
        row.addressText = QString::number(at);
        // Kept relative to the code base, the same measure as stopAddress_, so SelectStackFrame
        // can match rows against a stop.
        row.address = at - CodeBase();
        callStack_.push_back(row);
    }
    host_.ShowCallStack(callStack_);
    return true;
}

void TJavaDebugger::ShowCallStack()
{
    if (!IsConnected() || !IsDebugging())
        return;
    try {
        // Threads are read first only when the box is empty; a failed read ends here without a
        // message.
        if (threadBox_.isEmpty() && !ReadThreads())
            return;
        if (threadBox_.isEmpty()) {
            ShowMsgBox(QStringLiteral("No thread to show\fThere are curently no running threads."), MB_ICONASTERISK);
            return;
        }
        ReadCallStack();
    } catch (const EJavaError &e) {
        ReportJavaError(e);
    }
}

void TJavaDebugger::SelectStackFrame(uint32_t absoluteAddress, int frame)
{
    Guarded([&] {
        stopAddress_ = absoluteAddress - CodeBase();
        TClassData *cls = FindLoadedClassByPC(info_->LoadedClasses(), int32_t(stopAddress_));
        const int line = cls ? ClassPCToLine(*cls, int32_t(stopAddress_)) : 0;
        // An address outside every loaded class, or with no source line, changes only the stop
        // address.
        if (!line)
            return;
        cls = LoadClass(QString(cls->ClassName), true, true);
        if (!cls)
            return;
        stopEntry_ = FindClassEntry(info_->ClassList(), cls->ClassName);
        stopLine_ = line;
        // Which frame: a recursion shows one address in several rows, so
        // the row counts where the caller names it.
        if (frame < 0 || size_t(frame) >= callStack_.size() || callStack_[size_t(frame)].address != stopAddress_) {
            // When the given index does not hold this address, the first row holding it is taken,
            // or -1 when none does.
            const auto row = std::find_if(callStack_.begin(), callStack_.end(),
                                          [this](const TCallStackRow &r) { return r.address == stopAddress_; });
            frame = row == callStack_.end() ? -1 : int(row - callStack_.begin());
        }
        // A frame on another thread's stack, or no row, makes stepFrame_ negative, so RunStep
        // steps from the VM's own stop; frame 0 steps in place, a larger frame steps out first.
        stepFrame_ = stackOfStop_ ? frame : -1;
        if (TDebugTab tab = cls->SourceTab)
            HighlightSessionLine(tab, line - 1);
    });
}

QString TJavaDebugger::ClassNameAt(int32_t offset)
{
    try {
        // Any error in the lookup gives an empty name instead of leaving the call.
        return info_ ? NameJavaClassAt(*info_, offset) : QString();
    } catch (...) {
        return {};
    }
}

QString TJavaDebugger::DescribePC(int32_t address)
{
    try {
        // Any error while describing the address gives an empty text.
        return DescribeJavaPC(*info_, address);
    } catch (...) {
        return {};
    }
}

void TJavaDebugger::ShowMemoryStatus()
{
    if (!IsConnected())
        return;
    Guarded([&] {
        // A failed request leaves the window's rows as they were.
        if (!link_->CmdGetMemStat())
            return;
        const jdbg::RspSync &vm = link_->SyncInfo();
        const jdbg::RspGetMemStat &mem = link_->MemStat();
        windows_->MemoryStatusClear();
        // The total size is a fixed value, not one read from the VM.
        windows_->MemoryStatusAddRow(QStringLiteral("Total memory size"), QStringLiteral("%1 bytes").arg(1048576));
        windows_->MemoryStatusAddRow(QStringLiteral("Binary size"),
                                     QStringLiteral("%1 bytes").arg(host_.GetJavaBinariesSize()));
        windows_->MemoryStatusAddRow(QStringLiteral("Free heap"), ShareText(mem.freeHeap, vm.heapSize, " bytes"));
        windows_->MemoryStatusAddRow(QStringLiteral("Free references (in Heap)"),
                                     ShareText(mem.freeRefs, vm.refCount, ""));
        windows_->MemoryStatusAddRow(QStringLiteral("Free strings cache (in Heap)"),
                                     ShareText(mem.freeStrings, vm.stringCacheSize, " entries"));
        windows_->MemoryStatusAddRow(QStringLiteral("Free threads"), ShareText(mem.freeThreads, vm.threadCount, ""));
        windows_->MemoryStatusAddRow(QStringLiteral("Max breakpoints"), QString::number(vm.maxBreakpoints));
        // With TPlainDebuggerWindows this is always false, so each call shows the rows again in a
        // message box.
        if (!windows_->MemoryStatusVisible())
            windows_->MemoryStatusShow();
    });
}
