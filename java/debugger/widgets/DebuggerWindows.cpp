/*
 * Implements the debugger's windows seam with Qt windows. Class-tree calls go to the optional file
 * tree view, and memory-status calls fill a TInfoForm that is created on first use. Runtime
 * exceptions and the breakpoint list run as modal dialogs, and the inspector is built on demand
 * from the symbol engine. The breakpoint list reaches the session through TSessionBreakpoints,
 * which maps row indexes onto the session's breakpoint vector. Windows are held through QPointer,
 * so a window deleted elsewhere reads as null instead of dangling.
 */
#include "java/debugger/widgets/DebuggerWindows.h"

#include "java/debugger/JavaDebugger.h"
#include "java/debugger/widgets/BreakWindows.h"
#include "java/debugger/widgets/SymbolValueWindow.h"
#include "java/debugger/widgets/SmallWindows.h"

#include <QCheckBox>
#include <QTreeWidget>

namespace {

// The session's breakpoints as the list window sees them.
class TSessionBreakpoints : public IBreakpointListHost {
public:
    explicit TSessionBreakpoints(TJavaDebugger &session) : session_(session) {}
    int BreakpointCount() const override { return int(session_.Breakpoints().size()); }
    TBreakRowData BreakpointAt(int index) const override
    {
        // at() throws for an index outside the vector. Only file, line and validity are copied, so
        // the row's pass count and thread stay 0.
        const TBreakpointData &b = session_.Breakpoints().at(size_t(index));
        TBreakRowData row;
        row.file = b.file;
        row.line = b.line;
        row.valid = b.valid;
        return row;
    }
    void SetBreakpointOptions(int index, int passCount, int thread) override
    {
        // The session keeps a breakpoint by file and line; its pass count
        // and thread go to the VM when the breakpoints are reloaded.
        const TBreakpointData &b = session_.Breakpoints().at(size_t(index));
        const QString file = b.file;
        const int line0 = b.line - 1;
        // The reference b may not survive the removal, so file and line are copied before it.
        session_.RemoveBreakpoint(file, line0);
        session_.AddBreakpoint(file, line0, uint32_t(passCount), uint16_t(thread));
    }
    void RemoveBreakpointAt(int index) override
    {
        // A copy is taken, and its address is what the breakpoint list removes by.
        const TBreakpointData b = session_.Breakpoints().at(size_t(index));
        session_.BreakpointList().RemoveBreakpoint(&b);
    }
    void ClearAllBreakpoints() override { session_.ClearAllBreakpoints(); }
    std::vector<TVMThreadInfo> ReadThreads() override
    {
        std::vector<TVMThreadInfo> threads;
        if (!session_.IsConnected())
            return threads;
        // A failed read and any exception from it both give an empty list, so the window then
        // shows no threads.
        try {
            if (!session_.ReadThreads())
                return threads;
        } catch (...) {
            return threads;
        }
        for (const TThreadRow &t : session_.Threads())
            threads.push_back({int(t.id), 0, t.className.isEmpty() ? QStringLiteral("???") : t.className});
        return threads;
    }

private:
    TJavaDebugger &session_;
};

} // namespace

TDebuggerWindows::TDebuggerWindows(QWidget *parent, TFileTreeView *classTree)
    : parent_(parent), classTree_(classTree)
{
    if (classTree_) {
        // A double click passes the node's entry index to the session; it does nothing while no
        // session is set or when the node has no entry.
        QObject::connect(classTree_, &QTreeWidget::itemDoubleClicked, classTree_, [this](QTreeWidgetItem *item) {
            const QVariant entry = TFileTreeView::NodeData(item);
            if (session_ && entry.isValid())
                session_->OnClassTreeDblClick(entry.toInt());
        });
    }
}

TDebuggerWindows::~TDebuggerWindows()
{
    // data() is null for a window that was already deleted, and deleting null does nothing.
    delete memory_.data();
    delete inspector_.data();
}

void TDebuggerWindows::SetInspectEngine(IInspectFormEngine *engine)
{
    engine_ = engine;
    // A new engine discards the old inspector. CreateInspector builds a new one only for a
    // non-null engine, because TInspectForm is constructed from it.
    delete inspector_.data();
    CreateInspector();
}

// ---- the class tree

void TDebuggerWindows::ClassTreeBeginUpdate()
{
    if (classTree_)
        classTree_->BeginUpdate();
}

void TDebuggerWindows::ClassTreeEndUpdate()
{
    if (classTree_)
        classTree_->EndUpdate();
}

void TDebuggerWindows::ClassTreeClear()
{
    if (classTree_)
        classTree_->ClearList();
}

void TDebuggerWindows::ClassTreeAdd(int entryIndex, const QString &className, int image)
{
    if (!classTree_)
        return;
    QTreeWidgetItem *node = classTree_->AddNode(className, entryIndex);
    if (node)
        classTree_->SetImageIndex(node, image);
}

void TDebuggerWindows::ClassTreeExpand()
{
    if (!classTree_)
        return;
    // A class without a package is a root of its own and keeps its state.
    for (int i = 0; i < classTree_->topLevelItemCount(); ++i)
        if (classTree_->topLevelItem(i)->childCount() > 0)
            classTree_->CheckNodeLevelState(classTree_->topLevelItem(i));
    classTree_->ExpandAll();
}

// ---- the memory status

void TDebuggerWindows::MemoryStatusClear()
{
    // Any memory-status call creates the window first, so rows can be added before it is shown.
    if (!memory_) {
        memory_ = new TInfoForm(parent_);
        memory_->setWindowTitle(QStringLiteral("Java VM Memory Status"));
    }
    memory_->Clear();
}

void TDebuggerWindows::MemoryStatusAddRow(const QString &label, const QString &value)
{
    if (!memory_)
        MemoryStatusClear();
    memory_->AddLineText(label, value);
}

void TDebuggerWindows::MemoryStatusShow()
{
    if (!memory_)
        MemoryStatusClear();
    memory_->show();
    memory_->raise();
}

void TDebuggerWindows::MemoryStatusHide()
{
    if (memory_)
        memory_->hide();
}

bool TDebuggerWindows::MemoryStatusVisible() { return memory_ && memory_->isVisible(); }

// ---- the runtime exception

bool TDebuggerWindows::ShowRuntimeException(const TRuntimeExceptionInfo &info, bool &dontShowAgain)
{
    TRuntimeExcepForm form(parent_);
    form.Fill(info.className, info.method, info.sourceName, info.line);
    const int result = form.exec();
    // The checkbox is read whether the dialog was accepted or cancelled.
    dontShowAgain = form.DontShowCheck()->isChecked();
    // True only when the dialog closes accepted, that is, when exec returns 1.
    return result == 1;
}

// ---- the inspector

void TDebuggerWindows::CreateInspector()
{
    if (engine_ && !inspector_)
        inspector_ = new TInspectForm(*engine_, parent_);
}

void TDebuggerWindows::InitInspectorContext()
{
    if (engine_)
        engine_->InitDebugContext();
}

void TDebuggerWindows::OpenInspector(const QString &expression)
{
    CreateInspector();
    // With a session, its setting overwrites evaluateOnShow; without one, the field keeps its last
    // value.
    if (session_)
        evaluateOnShow = session_->Host().EvaluateOnShow();
    if (inspector_)
        inspector_->Open(false, expression, evaluateOnShow);
}

void TDebuggerWindows::OpenAddWatch(const QString &expression)
{
    CreateInspector();
    // Add-watch mode never evaluates on opening.
    if (inspector_)
        inspector_->Open(true, expression, false);
}

// ---- the breakpoint list

int TDebuggerWindows::ShowBreakpointList(TJavaDebugger &session)
{
    TSessionBreakpoints breakpoints(session);
    // breakpoints is declared before form, so it is destroyed after it; the form keeps a pointer
    // to it as its host.
    TBreaksForm form(parent_);
    form.ShowBreakpoints(breakpoints);
    const int result = form.exec();
    const int chosen = form.GotoIndex();
    // The session goes to the chosen row's line and reloads the breakpoints.
    return result == QDialog::Accepted ? chosen : -1;
}
