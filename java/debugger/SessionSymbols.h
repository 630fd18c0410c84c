#pragma once
// The session's inspector engine and watch list: the symbol engine over the
// debug session's link, debug information and stop location, the watches
// it re-reads at every stop, and the inspector's history in the
// debug-session file. The debugger's windows own one and forward the
// session's watch and inspector hooks to it.
#include "java/debugger/SymbolEngine.h"
#include "java/debugger/WatchList.h"

#include <optional>

class TJavaDebugger;

// What the engine needs of the session, taken from the session itself.
class TSessionInspectContext : public IInspectContext {
public:
    explicit TSessionInspectContext(TJavaDebugger &session) : session_(session) {}
    TDbgPlugin *Link() override;
    TDebugInfo &DebugInfo() override;
    int TargetByteOrder() override;
    const TClassListData *StopClassEntry() override;
    uint32_t StopPC() override;
    bool StopClassInActiveTab() override;
    std::vector<TClassData *> ActiveTabClasses() override;
    int ArrayDisplayLimit() override;
    bool IsDebugging() override;

private:
    TJavaDebugger &session_;
};

class TSessionInspector {
public:
    explicit TSessionInspector(TJavaDebugger &session);

    TInspectEngine &Engine() { return engine_; }
    TWatchList &WatchList() { return list_; }
    TWatches &Watches() { return watches_; }
    TJavaDebugger &Session() { return session_; }

    // ---- the session's hooks
    void RefreshWatches() { watches_.RefreshWatches(); }
    void ResetWatches() { watches_.ResetWatches(); }
    void ClearWatches() { list_.Clear(); }
    void AddWatch(const QString &expression) { watches_.AddWatch(expression); }
    // The editor's question before a value hint: binds without messages and
    // keeps the parts for FormatSymbolValue.
    bool IsSymbolValid(const QString &expression);
    // The value hint of the symbol IsSymbolValid bound last.
    bool FormatSymbolValue(QStringList &lines);
    // The WatchList section.
    void SaveWatches(TIniProfile &file) { watches_.SaveWatchList(file); }
    void LoadWatches(TIniProfile &file) { watches_.LoadWatchList(file); }

    // ---- the inspector's symbol history in the App's debug-session file
    // (nothing without one).
    std::optional<QStringList> LoadHistory();
    void SaveHistory(const QStringList &history);

private:
    TIniProfile *SessionFile();

    TJavaDebugger &session_;
    TSessionInspectContext context_;
    TInspectEngine engine_;
    TWatchList list_;
    TWatches watches_;
    TSymbolPartCollection hint_;
};
