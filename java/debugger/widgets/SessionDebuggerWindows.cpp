/*
 * Connects the session's inspector engine to the inspector window. TInspectFormEngine forwards the
 * window's requests to that engine, converts its results into the window's value, row and class
 * types, and also serves as the engine's view, passing texts back to the window while one exists.
 * TSessionDebuggerWindows owns the session inspector and this adapter, hands the adapter to the
 * base windows, and gives it each inspector window as it is created. Watch operations go straight
 * to the session inspector.
 */
#include "java/debugger/widgets/SessionDebuggerWindows.h"

#include "java/debugger/DebugInfo.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/JavaDebugger.h"

namespace {

// Converts a debug-information class into the lookup's form, in field order, turning each field's
// signature into the type name the inspector uses.
TLookupClass LookupClassOf(const TClassData &cls)
{
    TLookupClass out;
    out.name = cls.ClassName;
    out.superName = cls.SuperClassName;
    for (const auto &field : cls.Fields)
        out.fields.push_back({field->Name, TInspectEngine::TypeNameOfSignature(field->Signature)});
    return out;
}

} // namespace

TInspectFormEngine::TInspectFormEngine(TSessionInspector &inspector) : inspector_(inspector)
{
    // The adapter becomes the engine's view at construction, so engine callbacks arrive here even
    // before a window is attached; until then the view calls do nothing or return empty values.
    inspector_.Engine().SetView(this);
}

void TInspectFormEngine::InitDebugContext() { inspector_.Engine().InitDebugContext(); }

QString TInspectFormEngine::ParseSymbol(const QString &text, bool showErrors)
{
    return inspector_.Engine().ParseSymbol(text, showErrors);
}

bool TInspectFormEngine::ResolveSymbol(bool showErrors) { return inspector_.Engine().ResolveSymbol(showErrors); }

QString TInspectFormEngine::ReadSymbolValue()
{
    TInspectEngine &engine = inspector_.Engine();
    return engine.ReadSymbolValue(engine.Parts());
}

TInspectValue TInspectFormEngine::DescribeValue()
{
    const TShownValue shown = inspector_.Engine().DescribeValue();
    TInspectValue value;
    // The kind is converted by its numeric value, so both kind enumerations must list their
    // members in the same order.
    value.kind = TInspectValue::Kind(shown.kind);
    value.text = shown.text;
    value.newValue = shown.newValue;
    value.length = shown.length;
    value.first = shown.first;
    value.last = shown.last;
    value.className = shown.className;
    value.reference = shown.reference;
    return value;
}

bool TInspectFormEngine::ReadArrayRows(int first, int last, std::vector<std::pair<int, QString>> &rows, QString &error)
{
    TInspectEngine &engine = inspector_.Engine();
    rows.clear();
    // With no parsed symbol parts there is no array to read, and rows is already empty.
    if (engine.Parts().empty())
        return false;
    std::vector<TArrayRow> read;
    const bool ok = engine.ReadArrayRows(engine.Parts().back(), first, last, read, error);
    // Rows read before a failure are still passed on; the engine's shown range is updated only
    // when the whole read succeeded.
    for (const TArrayRow &row : read)
        rows.emplace_back(row.index, row.value);
    if (ok) {
        engine.FirstIndex = first;
        engine.LastIndex = last;
    }
    return ok;
}

QString TInspectFormEngine::CheckArrayRange(int first, int &last, int length, bool &focusLast)
{
    return inspector_.Engine().CheckArrayRange(first, last, length, focusLast);
}

std::vector<TInspectFieldRow> TInspectFormEngine::ObjectFieldRows(const QString &className, uint32_t reference)
{
    std::vector<TInspectFieldRow> rows;
    for (const TFieldRow &r : inspector_.Engine().ObjectFieldRows(className, reference))
        rows.push_back({r.name, r.type, r.value, r.image, r.expandable, r.reference, r.className});
    return rows;
}

bool TInspectFormEngine::SetNewValue(const QString &text, int selectedRow)
{
    // The row is held only for the length of the engine call, so the engine can ask
    // SelectedArrayRow which array row to change; outside that call the answer is -1.
    selectedRow_ = selectedRow;
    const bool ok = inspector_.Engine().SetNewValue(text);
    selectedRow_ = -1;
    // On success the watches are read again, since they may show the value just changed.
    if (ok)
        inspector_.RefreshWatches();
    return ok;
}

void TInspectFormEngine::AddWatch(const QString &text) { inspector_.AddWatch(text); }

std::optional<TLookupClass> TInspectFormEngine::LookupClassOfSymbol(const QString &text)
{
    if (const TClassData *cls = inspector_.Engine().LookupClassOfSymbol(text))
        return LookupClassOf(*cls);
    return std::nullopt;
}

std::optional<TLookupClass> TInspectFormEngine::FindLoadedClass(const QString &name)
{
    if (const TClassData *cls = ::FindLoadedClass(inspector_.Session().DebugInfo().LoadedClasses(), name))
        return LookupClassOf(*cls);
    return std::nullopt;
}

std::optional<QStringList> TInspectFormEngine::LoadHistory() { return inspector_.LoadHistory(); }

void TInspectFormEngine::SaveHistory(const QStringList &history) { inspector_.SaveHistory(history); }

// form_ is a guarded pointer that turns null once the window is destroyed, so this and the view
// calls below then do nothing.
bool TInspectFormEngine::ValuePagesVisible() { return form_ && form_->ValuePagesVisible(); }

void TInspectFormEngine::ShowPanelText(const QString &text)
{
    if (form_)
        form_->ShowPanelText(text);
}

QString TInspectFormEngine::SymbolText() { return form_ ? form_->SymbolText() : QString(); }

void TInspectFormEngine::SetSymbolText(const QString &text)
{
    if (form_)
        form_->SetSymbolText(text);
}

void TInspectFormEngine::SetSymbolCaret(int pos)
{
    if (form_)
        form_->SetSymbolCaret(pos);
}

void TInspectFormEngine::SelectSymbolText(int start, int length)
{
    if (form_)
        form_->SelectSymbolText(start, length);
}

void TInspectFormEngine::EnableNewValue(bool on)
{
    if (form_)
        form_->EnableNewValue(on);
}

// The window fills its object page itself from DescribeValue.
bool TInspectFormEngine::ShowObjectPage(TClassData *, uint32_t) { return false; }

int TInspectFormEngine::SelectedArrayRow() { return selectedRow_; }

// inspector_ is declared before engine_, so it is constructed first and the reference the engine
// keeps to it is valid.
TSessionDebuggerWindows::TSessionDebuggerWindows(QWidget *parent, TFileTreeView *classTree, TJavaDebugger &session)
    : TDebuggerWindows(parent, classTree), inspector_(session), engine_(inspector_)
{
    SetSession(&session);
    SetInspectEngine(&engine_);
}

TSessionDebuggerWindows::~TSessionDebuggerWindows() = default;

void TSessionDebuggerWindows::CreateInspector()
{
    TDebuggerWindows::CreateInspector();
    // The adapter is pointed at the new window after the base class has created it.
    engine_.SetForm(Inspector());
}
