// The Java IDE frame as the debug session's host: the session reaches the
// editor tabs, the views and the Java App through these.
#include "java/debugger/JavaDebugger.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/JavaTab.h"
#include "java/ide/JavaDebugViews.h"
#include "java/ide/JavaIDE.h"
#include "java/ide/JavaIDEFrame.h"
#include "java/ide/JavaTabList.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaIDECore.h"
#include "java/model/JavaProject.h"
#include "platform/IniProfile.h"
#include "ui/memo/SyntaxMemo.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>

namespace {

// The tab behind a handle, or null when it was closed since.
TJavaTab *LiveTab(TJavaIDE &ide, TDebugTab handle)
{
    // A null handle or an absent tab list gives null at once, so the callers below can use the
    // result without checking the list again.
    if (!handle || !ide.Tabs())
        return nullptr;
    const std::vector<TJavaTab *> &tabs = ide.Tabs()->Tabs();
    // Handles are compared as plain pointers against the tabs open now. A handle that the session
    // kept after its tab closed matches none of them and yields null, so the tab is never touched.
    const auto it = std::find_if(tabs.begin(), tabs.end(), [handle](TJavaTab *t) { return t == handle; });
    return it == tabs.end() ? nullptr : *it;
}

} // namespace

void TJavaIDEFrame::CreateDebugger()
{
    // The session is built with the frame as its host, so each of its calls to tabs, views and the
    // App comes back through the methods in this file.
    debugger_ = std::make_unique<TJavaDebugger>(*this);
    debugger_->OnSessionChanged = [this] { ShowDebugPanels(); };
    // A change of the session's state first hides the value hints, which belong to the stop just
    // left, and then tells the commands at once.
    debugger_->OnStateChanged = [this] {
        HideValueHints();
        emit SessionStateChanged();
    };
    ide_.SetSession(debugger_.get());
    QDockWidget *threads = ide_.Panel(QStringLiteral("ThreadsLDP"));
    QDockWidget *stack = ide_.Panel(QStringLiteral("CallStackLDP"));
    // Without both dock panels no views are made and views_ stays null. The thread and call-stack
    // methods below then do nothing, and ThreadBoxChoice answers -1.
    if (!threads || !stack)
        return;
    views_ = new TJavaDebugViews(threads, stack);
    // The views' callbacks capture the session itself rather than the frame, so they call the
    // debugger directly.
    TJavaDebugger *session = debugger_.get();
    views_->OnUpdateThreads = [session] { session->UpdateThreads(); };
    views_->OnShowCallStack = [session] { session->ShowCallStack(); };
    views_->OnSelectFrame = [session](uint32_t address, int row) { session->SelectStackFrame(address, row); };
}

TDebugTab TJavaIDEFrame::GetJavaTab(const QString &path, const QString &name)
{
    return ide_.Tabs() ? ide_.Tabs()->GetJavaTab(path, name) : nullptr;
}

TDebugTab TJavaIDEFrame::OpenJavaTab(const QString &path, const QString &name)
{
    try {
        return ide_.Tabs() ? ide_.Tabs()->OpenJavaTab(path, name) : nullptr;
    } catch (const std::exception &) {
        // A file that cannot be read gets no tab; the session goes on without.
        return nullptr;
    }
}

TDebugTab TJavaIDEFrame::GetActiveJavaTab() { return ide_.Tabs() ? ide_.Tabs()->GetActiveJavaTab() : nullptr; }

void TJavaIDEFrame::ActivateJavaTab(const QString &path, const QString &name)
{
    // When no open tab matches the path and name, the selection stays as it is.
    if (TJavaTab *tab = ide_.Tabs() ? ide_.Tabs()->GetJavaTab(path, name) : nullptr)
        ide_.Tabs()->SelectTab(tab);
}

void TJavaIDEFrame::SelectDockPanel(TDebugTab handle)
{
    if (TJavaTab *tab = LiveTab(ide_, handle))
        ide_.Tabs()->SelectTab(tab);
}

void TJavaIDEFrame::ShowSourceLine(const QString &path, int line)
{
    // The frame scrolls to the line only when the IDE handed back a tab for the path.
    if (TJavaTab *tab = ide_.ShowSourceLine(path, line))
        tab->Frame()->ShowLine(line);
}

void TJavaIDEFrame::ClearExecutionPoints()
{
    if (ide_.Tabs())
        for (TJavaTab *tab : ide_.Tabs()->Tabs()) {
            // A cursor line of -1 means no debug cursor. It is cleared before the tab's execution
            // point marks are removed.
            tab->Frame()->SetDebugCursor(-1);
            tab->Frame()->RemoveAllExecutionPoints();
        }
}

void TJavaIDEFrame::HideValueHints()
{
    if (ide_.Tabs())
        for (TJavaTab *tab : ide_.Tabs()->Tabs())
            tab->Frame()->HideValueHint();
}

void TJavaIDEFrame::RepaintEditors()
{
    if (ide_.Tabs())
        for (TJavaTab *tab : ide_.Tabs()->Tabs())
            tab->Frame()->RefreshMarks();
}

void TJavaIDEFrame::SetExecutionPoint(TDebugTab handle, int line)
{
    TJavaTab *tab = LiveTab(ide_, handle);
    // A handle whose tab has closed changes nothing.
    if (!tab)
        return;
    // The program stands on one line: a cursor that another tab kept from
    // an earlier stop (a class whose tab the clearing did not reach) would
    // show a second, stale execution point.
    if (line >= 0)
        for (TJavaTab *other : ide_.Tabs()->Tabs())
            if (other != tab && other->Frame()->DebugCursorLine() >= 0)
                other->Frame()->SetDebugCursor(-1);
    // A negative line clears the cursor of this tab only, because the loop above runs only for
    // line >= 0.
    tab->Frame()->SetDebugCursor(line);
    // At a stop the editor takes the keys and the mouse's value hints,
    // which it shows only while it has the focus.
    TSyntaxMemo *memo = tab->GetMemo();
    // Focus is taken only when the editor is visible and its window is active, so a stop in a
    // hidden tab or an inactive window leaves the focus where it is.
    if (line >= 0 && memo->isVisible() && memo->window()->isActiveWindow())
        memo->setFocus(Qt::OtherFocusReason);
}

void TJavaIDEFrame::HighlightLine(TDebugTab handle, int line)
{
    if (TJavaTab *tab = LiveTab(ide_, handle))
        tab->Frame()->HighlightLine(line, -1);
}

void TJavaIDEFrame::MarkCodeLine(TDebugTab handle, int line)
{
    if (TJavaTab *tab = LiveTab(ide_, handle))
        tab->Frame()->MarkCodeLine(line);
}

void TJavaIDEFrame::SetCaretLine(TDebugTab handle, int line)
{
    if (TJavaTab *tab = LiveTab(ide_, handle); tab && line >= 0 && line < tab->GetMemo()->LineTotal())
        tab->GetMemo()->SetCaretPos(tab->GetMemo()->LineStartPos(line));
}

void TJavaIDEFrame::CenterCaret(TDebugTab handle)
{
    // SCI_VERTICALCENTRECARET is the Scintilla message that scrolls the view so the caret's line
    // sits in the vertical middle.
    if (TJavaTab *tab = LiveTab(ide_, handle))
        tab->GetMemo()->SendScintilla(QsciScintillaBase::SCI_VERTICALCENTRECARET);
}

void TJavaIDEFrame::RepaintTab(TDebugTab handle)
{
    if (TJavaTab *tab = LiveTab(ide_, handle))
        tab->Frame()->RefreshMarks();
}

bool TJavaIDEFrame::CanFocusTab(TDebugTab handle)
{
    TJavaTab *tab = LiveTab(ide_, handle);
    // A tab can take focus only while its editor accepts input and the tab is visible relative to
    // the tab list.
    return tab && tab->GetMemo()->isEnabled() && tab->isVisibleTo(ide_.Tabs());
}

void TJavaIDEFrame::FocusTab(TDebugTab handle)
{
    if (TJavaTab *tab = LiveTab(ide_, handle))
        tab->GetMemo()->setFocus();
}

void TJavaIDEFrame::ShowJavaPage()
{
    if (OnShowJavaPage)
        OnShowJavaPage();
}

int TJavaIDEFrame::GetJavaBinariesSize() { return int(ide_.Core().GetJavaBinariesSize()); }

bool TJavaIDEFrame::HasJavaIni() { return QFileInfo(JavaIniPath()).isFile(); }

QString TJavaIDEFrame::ReadJavaIni(const QString &section, const QString &key, const QString &def)
{
    return TIniProfile(JavaIniPath()).ReadString(section, key, def);
}

QString TJavaIDEFrame::GetTempFolder() { return Project().GetTempFolder(); }

void TJavaIDEFrame::ShowThreads(const std::vector<TThreadRow> &rows, int selected)
{
    if (views_)
        views_->ShowThreads(rows, selected);
}

void TJavaIDEFrame::ShowThreadBox(const QStringList &items, int current)
{
    if (views_)
        views_->ShowThreadBox(items, current);
}

// With no views there is no choice, and -1 is answered.
int TJavaIDEFrame::ThreadBoxChoice() { return views_ ? views_->ThreadBoxChoice() : -1; }

void TJavaIDEFrame::ShowCallStack(const std::vector<TCallStackRow> &rows)
{
    if (!views_)
        return;
    views_->ShowCallStack(rows);
    // A method's name cut in the middle says little of the frame.
    ide_.GivePanelItsRowsWidth(ide_.Panel(QStringLiteral("CallStackLDP")));
}
