#pragma once
// The debugger's windows with the symbol engine behind them: the inspector
// window reads, shows and changes values through the session's inspector
// engine, and the session's watch hooks reach its watch list.
#include "java/debugger/SessionSymbols.h"
#include "java/debugger/widgets/DebuggerWindows.h"
#include "java/debugger/widgets/SymbolValueWindow.h"

class TJavaDebugger;

// The inspector window's engine: the session's symbol engine, with the
// window as the engine's view of it.
class TInspectFormEngine : public IInspectFormEngine, public IInspectView {
public:
    explicit TInspectFormEngine(TSessionInspector &inspector);
    // The window the engine shows its texts in (null: none open).
    void SetForm(TInspectForm *form) { form_ = form; }

    // ---- IInspectFormEngine
    void InitDebugContext() override;
    QString ParseSymbol(const QString &text, bool showErrors) override;
    bool ResolveSymbol(bool showErrors) override;
    QString ReadSymbolValue() override;
    TInspectValue DescribeValue() override;
    bool ReadArrayRows(int first, int last, std::vector<std::pair<int, QString>> &rows, QString &error) override;
    QString CheckArrayRange(int first, int &last, int length, bool &focusLast) override;
    std::vector<TInspectFieldRow> ObjectFieldRows(const QString &className, uint32_t reference) override;
    bool SetNewValue(const QString &text, int selectedRow) override;
    void AddWatch(const QString &text) override;
    std::optional<TLookupClass> LookupClassOfSymbol(const QString &text) override;
    std::optional<TLookupClass> FindLoadedClass(const QString &name) override;
    std::optional<QStringList> LoadHistory() override;
    void SaveHistory(const QStringList &history) override;

    // ---- IInspectView
    bool ValuePagesVisible() override;
    void ShowPanelText(const QString &text) override;
    QString SymbolText() override;
    void SetSymbolText(const QString &text) override;
    void SetSymbolCaret(int pos) override;
    void SelectSymbolText(int start, int length) override;
    void EnableNewValue(bool on) override;
    bool ShowObjectPage(TClassData *cls, uint32_t reference) override;
    int SelectedArrayRow() override;

private:
    TSessionInspector &inspector_;
    QPointer<TInspectForm> form_;
    int selectedRow_ = -1;
};

class TSessionDebuggerWindows : public TDebuggerWindows {
public:
    TSessionDebuggerWindows(QWidget *parent, TFileTreeView *classTree, TJavaDebugger &session);
    ~TSessionDebuggerWindows() override;

    TSessionInspector &Inspect() { return inspector_; }
    // The list the IDE's watch view shows.
    TWatchList &WatchList() { return inspector_.WatchList(); }

    void RefreshWatches() override { inspector_.RefreshWatches(); }
    void ResetWatches() override { inspector_.ResetWatches(); }
    void SaveWatches(TIniProfile &ini) override { inspector_.SaveWatches(ini); }
    void LoadWatches(TIniProfile &ini) override { inspector_.LoadWatches(ini); }
    void ClearWatches() override { inspector_.ClearWatches(); }
    void AddWatch(const QString &expression) override { inspector_.AddWatch(expression); }
    bool IsSymbolValid(const QString &expression) override { return inspector_.IsSymbolValid(expression); }
    bool FormatSymbolValue(QStringList &lines) override { return inspector_.FormatSymbolValue(lines); }
    void CreateInspector() override;

private:
    TSessionInspector inspector_;
    TInspectFormEngine engine_;
};
