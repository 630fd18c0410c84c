/*
 * Keeps the user's breakpoints and, during a session, mirrors them in the VM. TDebugInfoLines
 * adapts TDebugInfo for the list: it loads a class on demand and turns a load error into "no
 * class". TBreakpointList stores 1-based lines; adding or removing changes items_ first, then,
 * while debugging, resolves the line through the class entries of that exact source path and sends
 * CmdSetBreak with kSet, kClear or kClearAll over the session's link. A failed clear ends the
 * session through StopDebuggingNow, a failed upload only shows a message, and most changes end by
 * asking the session to repaint the editors.
 */
#include "java/debugger/Breakpoints.h"

#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/DebugInfo.h"
#include "java/debugger/DebugLookups.h"

#include <QFileInfo>

namespace {

// Operation codes sent as the last argument of CmdSetBreak.
enum : uint16_t { kClear = 0, kSet = 1, kClearAll = 2 };

const QString kCheckConnection = QStringLiteral("Please check the connection to the remote VM.\n");

bool SameFile(const QString &a, const QString &b) { return a == b; }

TDbgPlugin *OpenLink(IBreakpointSession &session)
{
    TDbgPlugin *link = session.ConnectedLink();
    // A link that exists but is not open counts as none, so the VM steps below return early.
    return link && link->IsOpen() ? link : nullptr;
}

} // namespace

int TDebugInfoLines::ClassCount() const { return int(info_.ClassList().size()); }

QString TDebugInfoLines::ClassSourcePath(int entry) const
{
    return entry >= 0 && entry < ClassCount() ? info_.ClassList()[size_t(entry)]->SourcePath : QString();
}

TClassData *TDebugInfoLines::Class(int entry)
{
    if (entry < 0 || entry >= ClassCount())
        return nullptr;
    try {
        // A read error becomes null, which callers treat the same as an entry without a class.
        return info_.LoadClass(info_.ClassList()[size_t(entry)]->ClassName, false, false);
    } catch (const EVylaError &) {
        return nullptr;
    }
}

uint32_t TDebugInfoLines::ClassLineToPC(int entry, int line)
{
    const TClassData *cls = Class(entry);
    // An unloadable class gives 0, the same answer as a line without code.
    return cls ? uint32_t(::ClassLineToPC(*cls, line)) : 0;
}

bool TDebugInfoLines::ClassHasLine(int entry, int line)
{
    if (const TClassData *cls = Class(entry))
        for (const auto &method : cls->Methods)
            for (const TLineNoData &l : method->LineNos)
                if (l.Line == line)
                    return true;
    return false;
}

int TBreakpointList::IndexOf(const QString &file, int line) const
{
    // Searched from the back, so the latest matching entry is the one found.
    for (int i = int(items_.size()) - 1; i >= 0; --i)
        if (items_[size_t(i)].line == line && SameFile(items_[size_t(i)].file, file))
            return i;
    return -1;
}

bool TBreakpointList::AddBreakpoint(const QString &file, int line0, int passCount, int thread)
{
    TBreakpointData breakpoint;
    breakpoint.file = file;
    breakpoint.line = line0 + 1;
    breakpoint.passCount = passCount;
    breakpoint.thread = thread;
    return SetBreakpoint(breakpoint);
}

bool TBreakpointList::SetBreakpoint(const TBreakpointData &breakpoint)
{
    // A breakpoint already present counts as success and is not checked against the limit.
    if (IndexOf(breakpoint.file, breakpoint.line) >= 0)
        return true;
    if (!CheckBreakpointLimit())
        return false;
    items_.push_back(breakpoint);
    if (session_.IsDebugging()) {
        // A copy: validating and sending may reach back into the list.
        TBreakpointData added = items_.back();
        ValidateBreakpoint(&added);
        // Looked up again, since validating may have changed the list; if the entry is gone, only
        // the copy is uploaded.
        const int index = IndexOf(added.file, added.line);
        if (index >= 0) {
            items_[size_t(index)].valid = added.valid;
            items_[size_t(index)].address = added.address;
        }
        // An invalid breakpoint stays in the list but is never sent to the VM.
        if (added.valid)
            UploadBreakpoint(&added);
    }
    RepaintBreakpoints();
    return true;
}

bool TBreakpointList::CheckBreakpointLimit()
{
    // With the default maximum of 16, the seventeenth new breakpoint shows the message and returns
    // false.
    if (int(items_.size()) < maximum_)
        return true;
    ShowMsgBox(QStringLiteral("Maximum number of breakpoints has been reached\f") +
                   QStringLiteral("The maximum allowed number of breakpoints is: %1.\n").arg(maximum_),
               MB_OK | MB_ICONEXCLAMATION, QStringLiteral("ShowMaxBreakpointMessage"));
    return false;
}

void TBreakpointList::RemoveAt(int index)
{
    // Copied before erasing, since the erase invalidates the element the VM request needs.
    const TBreakpointData removed = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    // Taken out first: a failed clear stops the session, which walks the list.
    if (session_.IsDebugging())
        ClearBreakpointInVM(&removed);
}

bool TBreakpointList::RemoveBreakpoint(const QString &file, int line0)
{
    const int index = IndexOf(file, line0 + 1);
    if (index < 0)
        return false;
    RemoveAt(index);
    RepaintBreakpoints();
    return true;
}

bool TBreakpointList::RemoveBreakpoint(const TBreakpointData *breakpoint)
{
    if (!breakpoint || breakpoint->file.isEmpty())
        return false;
    return RemoveBreakpoint(breakpoint->file, breakpoint->line - 1);
}

void TBreakpointList::ClearBreakpointsOfFile(const QString &file)
{
    if (file.isEmpty()) {
        // One clear-all request goes out before the list is emptied; ClearBreakpointInVM sends
        // nothing for an empty list, so this order matters.
        if (session_.IsDebugging())
            ClearBreakpointInVM(nullptr);
        items_.clear();
    } else {
        // Walking backwards keeps erasures from shifting entries not yet visited; the bound is
        // re-checked each step in case the list shrank during RemoveAt's call into the session.
        for (int i = int(items_.size()) - 1; i >= 0; --i)
            if (i < int(items_.size()) && SameFile(items_[size_t(i)].file, file))
                RemoveAt(i);
    }
    RepaintBreakpoints();
}

void TBreakpointList::ClearInvalidBreakpoints()
{
    std::erase_if(items_, [](const TBreakpointData &b) { return !b.valid; });
    RepaintBreakpoints();
}

void TBreakpointList::ShiftBreakpointLines(const QString &file, int line, int delta)
{
    for (TBreakpointData &b : items_)
        if (b.line >= line && SameFile(b.file, file))
            b.line += delta;
}

TBreakpointList::TLineAddress TBreakpointList::LineToAddress(const QString &file, int line)
{
    TDbgPlugin *link = OpenLink(session_);
    IBreakpointLines *lines = session_.DebugLines();
    // Without a link or debug information no address can be found.
    if (!link || !lines)
        return {};
    // A file may hold several classes, and a line can belong to any of them:
    // the classes of this file are asked in archive order until one has code
    // there. Only classes of this very file count, so that a file of the same
    // name in another package cannot catch the breakpoint.
    const int count = lines->ClassCount();
    for (int entry = 0; entry < count; ++entry) {
        // Classes from another source path, or whose class cannot be loaded, are skipped.
        if (!SameFile(lines->ClassSourcePath(entry), file) || !lines->LoadClass(entry))
            continue;
        // The first class with code on the line wins; its class-relative PC plus the link's code
        // base gives the absolute address, so PC 0x40 with base 0x1000 gives 0x1040.
        if (const uint32_t address = lines->ClassLineToPC(entry, line))
            return {address + link->CodeBase(), entry};
    }
    return {};
}

bool TBreakpointList::ValidateBreakpoint(TBreakpointData *breakpoint)
{
    if (!breakpoint || !OpenLink(session_))
        return false;
    // Reset first, so a failed lookup leaves the breakpoint invalid with address 0.
    breakpoint->valid = false;
    breakpoint->address = 0;
    const TLineAddress found = LineToAddress(breakpoint->file, breakpoint->line);
    IBreakpointLines *lines = session_.DebugLines();
    // A nonzero address is not enough: the line itself must also appear in one of the class's line
    // tables.
    if (found.address != 0 && found.entry >= 0 && lines && lines->ClassHasLine(found.entry, breakpoint->line)) {
        breakpoint->valid = true;
        breakpoint->address = found.address;
    }
    // True even for an invalid breakpoint: the result says only whether the check could run.
    return true;
}

bool TBreakpointList::UpdateBreakpoints()
{
    if (!OpenLink(session_))
        return false;
    for (TBreakpointData &b : items_) {
        // Only files that exist on disk are resolved; a tab-name key or a deleted file becomes
        // invalid without a lookup.
        if (!b.file.isEmpty() && QFileInfo(b.file).isFile()) {
            if (!ValidateBreakpoint(&b))
                throw EVylaError(QStringLiteral("TJavaDebugger::UpdateBreakpoints() - Breakpoint couldn't be validated"));
        } else {
            b.valid = false;
        }
    }
    // After re-validation the VM is cleared in one request and every valid breakpoint is sent
    // again.
    ReloadBreakpointsInVM();
    RepaintBreakpoints();
    return true;
}

void TBreakpointList::ReloadBreakpointsInVM()
{
    ClearBreakpointInVM(nullptr);
    UploadBreakpoint(nullptr);
}

bool TBreakpointList::ClearBreakpointInVM(const TBreakpointData *breakpoint)
{
    TDbgPlugin *link = OpenLink(session_);
    if (!link)
        return false;
    // Invalid breakpoints were never sent, so there is nothing to clear and that counts as
    // success.
    if (breakpoint && !breakpoint->valid)
        return true;
    // A clear-all with an empty list sends nothing and returns false.
    if (!breakpoint && items_.empty())
        return false;
    bool replied = false;
    try {
        // Pass count and thread go along with a single clear as well.
        replied = breakpoint ? link->CmdSetBreak(breakpoint->address, uint32_t(breakpoint->passCount),
                                                 uint16_t(breakpoint->thread), kClear)
                             : link->CmdSetBreak(0, 0, 0, kClearAll);
    } catch (const std::exception &) {
        replied = false;
    }
    if (replied)
        return true;
    // Only a single clear shows a message; either way the session ends, since the VM's breakpoints
    // are no longer known.
    if (breakpoint)
        ShowMsgBox(QStringLiteral("Unable to clear breakpoints from VM\f") + kCheckConnection, MB_OK | MB_ICONHAND);
    session_.StopDebuggingNow();
    return false;
}

bool TBreakpointList::UploadBreakpoint(const TBreakpointData *breakpoint)
{
    TDbgPlugin *link = OpenLink(session_);
    if (!link)
        return false;
    if (!breakpoint && items_.empty())
        return false;
    // A copy, so that calls reaching back into the session cannot change what is being sent.
    std::vector<TBreakpointData> sending;
    if (breakpoint)
        sending.push_back(*breakpoint);
    else
        sending = items_;
    bool replied = true;
    try {
        // Sending stops at the first request without a reply; invalid entries are skipped.
        for (size_t i = 0; replied && i < sending.size(); ++i) {
            const TBreakpointData &b = sending[i];
            if (b.valid)
                replied = link->CmdSetBreak(b.address, uint32_t(b.passCount), uint16_t(b.thread), kSet);
        }
    } catch (const std::exception &) {
        replied = false;
    }
    // Unlike a failed clear, a failed upload leaves the session running.
    if (!replied) {
        ShowMsgBox(QStringLiteral("Unable to upload breakpoints to VM\f") + kCheckConnection, MB_OK | MB_ICONHAND);
        return false;
    }
    return true;
}

void TBreakpointList::MarkAllBreakpointsValid()
{
    for (TBreakpointData &b : items_)
        b.valid = true;
    RepaintBreakpoints();
}

void TBreakpointList::ShowBreakpointList(const std::function<int()> &showWindow,
                                         const std::function<void(const QString &, int)> &showSource)
{
    // With no breakpoints the window is not shown and nothing is updated.
    if (items_.empty()) {
        ShowMsgBox(QStringLiteral("No breakpoint set\fPlease set at least one breakpoint first.\n"),
                   MB_OK | MB_ICONASTERISK);
        return;
    }
    const int chosen = showWindow ? showWindow() : -1;
    // Rows outside the list are ignored; the 1-based line goes back to the editor's 0-based count.
    if (chosen >= 0 && chosen < int(items_.size()) && showSource)
        showSource(items_[size_t(chosen)].file, items_[size_t(chosen)].line - 1);
    // Runs after OK and after cancel alike.
    UpdateBreakpoints();
}

QString TBreakpointList::ListText() const
{
    QString text;
    for (const TBreakpointData &b : items_) {
        // Gives lines such as "/src/A.java (12), pass count 3, invalid".
        text += b.file + QStringLiteral(" (") + QString::number(b.line) + u')';
        if (b.passCount)
            text += QStringLiteral(", pass count %1").arg(b.passCount);
        if (b.thread)
            text += QStringLiteral(", thread %1").arg(b.thread);
        if (!b.valid)
            text += QStringLiteral(", invalid");
        text += QLatin1Char('\n');
    }
    return text;
}
