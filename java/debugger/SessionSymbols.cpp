// The symbol engine and the watches over the running debug session.
#include "java/debugger/SessionSymbols.h"

#include "java/debugger/DebugLookups.h"
#include "java/debugger/JavaDebugger.h"
#include "java/model/JavaProject.h"
#include "platform/IniProfile.h"

// Null while the session is not connected, even if it holds a link, so the engine's
// InitDebugContext and value reads then raise "InspectForm not initialised".
TDbgPlugin *TSessionInspectContext::Link() { return session_.IsConnected() ? session_.Link() : nullptr; }

TDebugInfo &TSessionInspectContext::DebugInfo() { return session_.DebugInfo(); }

int TSessionInspectContext::TargetByteOrder() { return session_.GetTargetByteOrder(); }

const TClassListData *TSessionInspectContext::StopClassEntry() { return session_.StopEntry(); }

uint32_t TSessionInspectContext::StopPC() { return session_.StopAddress(); }

// True only with a stop location, an active Java tab, and the stop class among the loaded classes
// with that tab as its source. A stop class not yet loaded counts as not in the tab.
bool TSessionInspectContext::StopClassInActiveTab()
{
    const TClassListData *entry = session_.StopEntry();
    QObject *tab = session_.Host().GetActiveJavaTab();
    if (!entry || !tab)
        return false;
    const TClassData *cls = FindLoadedClass(session_.DebugInfo().LoadedClasses(), entry->ClassName);
    return cls && cls->SourceTab == tab;
}

// Empty without an active Java tab; otherwise the loaded classes whose SourceTab is that tab, in
// the debug information's order.
std::vector<TClassData *> TSessionInspectContext::ActiveTabClasses()
{
    std::vector<TClassData *> out;
    if (QObject *tab = session_.Host().GetActiveJavaTab())
        for (const auto &cls : session_.DebugInfo().LoadedClasses())
            if (cls->SourceTab == tab)
                out.push_back(cls.get());
    return out;
}

int TSessionInspectContext::ArrayDisplayLimit() { return session_.Host().GetArrayDisplayLimit(); }

bool TSessionInspectContext::IsDebugging() { return session_.IsDebugging(); }

TSessionInspector::TSessionInspector(TJavaDebugger &session)
    : session_(session), context_(session), engine_(context_), watches_(engine_, list_)
{
}

bool TSessionInspector::IsSymbolValid(const QString &expression)
{
    // Cleared first, so after a failed bind FormatSymbolValue returns false instead of showing the
    // previous symbol. The engine's parts are copied because the next parse rebuilds them.
    hint_.parts.clear();
    if (!watches_.IsSymbolValid(expression, false))
        return false;
    CopySymbolParts(hint_.parts, engine_.Parts());
    return true;
}

bool TSessionInspector::FormatSymbolValue(QStringList &lines)
{
    if (hint_.parts.empty())
        return false;
    // Takes the current link and resets the array range before reading; raises when the session
    // has no link.
    engine_.InitDebugContext();
    return watches_.FormatSymbolValue(hint_, lines);
}

TIniProfile *TSessionInspector::SessionFile()
{
    // Without an App there is no session file, so the history is neither loaded nor saved.
    TJavaProject *app = session_.Host().JavaApp();
    return app ? app->GetSessionIniFile() : nullptr;
}

std::optional<QStringList> TSessionInspector::LoadHistory()
{
    TIniProfile *file = SessionFile();
    if (!file)
        return std::nullopt;
    return TWatches::LoadInspectHistory(*file);
}

void TSessionInspector::SaveHistory(const QStringList &history)
{
    if (TIniProfile *file = SessionFile()) {
        try {
            TWatches::SaveInspectHistory(*file, history);
        } catch (const std::exception &) {
            // A history that cannot be written is not worth a message.
        }
    }
}
