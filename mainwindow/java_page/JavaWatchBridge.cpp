/*
 * Mirrors the session's watch list in the IDE's watch view and turns the view's commands, which
 * name a watch by its id, into the session's index-based watch calls. The list's changed callback
 * redraws the view, and the bridge registers itself with the view. Both links are set at
 * construction and cleared at destruction.
 */
#include "mainwindow/java_page/JavaWatchBridge.h"

#include "java/debugger/JavaDebugger.h"
#include "java/debugger/SymbolParts.h"
#include "java/debugger/WatchList.h"
#include "java/debugger/widgets/SessionDebuggerWindows.h"

TJavaWatchBridge::TJavaWatchBridge(TJavaDebugger &session, TSessionDebuggerWindows &windows, TJavaWatchView *view)
    : session_(session), windows_(windows), view_(view)
{
    // Set before the first ShowRows, so every later list change redraws the view.
    List().changed = [this] { ShowRows(); };
    if (view_)
        view_->SetDebugger(this);
    ShowRows();
}

TJavaWatchBridge::~TJavaWatchBridge()
{
    // Cleared so that neither the list nor the view calls a bridge that has been freed.
    List().changed = nullptr;
    if (view_)
        view_->SetDebugger(nullptr);
}

TWatchList &TJavaWatchBridge::List() { return windows_.WatchList(); }
TWatches &TJavaWatchBridge::Watches() { return windows_.Inspect().Watches(); }

void TJavaWatchBridge::ShowRows()
{
    // view_ is a QPointer, so a destroyed view turns this into a no-op.
    if (!view_)
        return;
    std::vector<TWatchRow> rows;
    for (const TWatchEntry &e : List().entries) {
        TWatchRow r;
        r.id = e.id;
        r.caption = e.caption;
        r.value = e.value;
        r.image = e.image;
        r.hasRecord = e.parts != nullptr;
        if (e.parts) {
            // Only the four display-format bits go to the view; for example vfHex plus other flags
            // shows as vfHex.
            r.format = int(e.parts->formatFlags & (vfBinary | vfDecimal | vfHex | vfChar));
            if (!e.parts->parts.empty())
                r.partKind = e.parts->parts.back().kind;
        }
        rows.push_back(r);
    }
    view_->SetRows(rows);
}

bool TJavaWatchBridge::IsDebugging() const { return session_.IsDebugging(); }

bool TJavaWatchBridge::ChangeWatchSymbol(int watch, const QString &expression)
{
    const int index = List().IndexOf(watch);
    if (index < 0)
        return false;
    TWatchEntry &entry = List().entries[size_t(index)];
    const QString before = entry.caption;
    // The session's call takes only an index, so the new expression reaches it through the entry's
    // caption.
    entry.caption = expression;
    if (Watches().ChangeWatchSymbol(index))
        return true;
    // Refused: the entry keeps its symbol.
    if (const int again = List().IndexOf(watch); again >= 0)
        List().entries[size_t(again)].caption = before;
    return false;
}

void TJavaWatchBridge::RefreshWatches() { ShowRows(); }

void TJavaWatchBridge::UpdateWatch(int watch) { SetWatchSuspended(watch, false); }

void TJavaWatchBridge::SetWatchSuspended(int watch, bool suspended)
{
    if (const int index = List().IndexOf(watch); index >= 0)
        Watches().SetSuspended(index, suspended);
}

bool TJavaWatchBridge::ResolveSymbol(int watch)
{
    // Changing the format re-reads the value already.
    (void)watch;
    return false;
}

void TJavaWatchBridge::SetWatchFormat(int watch, int format)
{
    const int index = List().IndexOf(watch);
    if (index < 0)
        return;
    const TWatchEntry &entry = List().entries[size_t(index)];
    if (!entry.parts)
        return;
    // Keeps every flag except the format bits, then adds the new format; for example kept flags X
    // with format vfDecimal give X|vfDecimal.
    const uint32_t kept = entry.parts->formatFlags & ~uint32_t(vfBinary | vfDecimal | vfHex | vfChar);
    Watches().SetFormat(index, kept | uint32_t(format));
}

void TJavaWatchBridge::DeleteWatch(int watch)
{
    if (const int index = List().IndexOf(watch); index >= 0)
        Watches().DeleteWatch(index);
}

void TJavaWatchBridge::InspectForWatch(const QString &expression) { windows_.OpenAddWatch(expression); }

void TJavaWatchBridge::OpenInspector(const QString &expression, int mode)
{
    (void)mode;
    windows_.OpenInspector(expression);
}

void TJavaWatchBridge::ShowMemoryStatus() { session_.ShowMemoryStatus(); }

bool TJavaWatchBridge::OnWatchDblClick(int watch)
{
    const int index = List().IndexOf(watch);
    if (index < 0)
        return false;
    // The session's double-click works on the selection, so the selection must be set before the
    // call.
    List().selected = index;
    return Watches().OnWatchDblClick();
}
