#pragma once
// The watch list of a debug session: the symbols whose values are read at
// every stop of the VM, as a plain model that the IDE's watch view shows,
// the session's operations on it, and its part of the debug-session file.
#include "java/debugger/SymbolParts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TInspectEngine;
class TIniProfile;

enum : int {
    wi_active = 3,
    wi_suspended = 4,
    wi_invalid = 5,
};

struct TWatchEntry {
    QString caption;       // the symbol text
    int image = wi_active; // 3 active, 4 suspended, 5 invalid
    QString value;         // value text or placeholder
    bool hasReason = false;
    QString reason;        // why an invalid watch is invalid
    std::unique_ptr<TSymbolPartCollection> parts; // none: no parts
};

class TWatchList {
public:
    std::vector<TWatchEntry> entries;
    int selected = -1;
    // Column widths the session file keeps (-1 fit the contents, -2 the header).
    int columnValue = -1, columnSymbol = -1;
    // Called after every change, for the view.
    std::function<void()> changed;

    void Clear();
    void Changed() const
    {
        if (changed)
            changed();
    }
};

// The session's watch operations over the inspector engine's symbols.
class TWatches {
public:
    TWatches(TInspectEngine &engine, TWatchList &list) : engine_(engine), list_(list) {}

    static const QString kNotAvailable;   // "n/a"
    static const QString kSuspended;      // "(watch suspended)"
    static const QString kInvalid;        // "(invalid watch)"
    static const QString kOutOfScope;     // "(watch out of scope)"
    static constexpr int kMaxValueText = 260;

    bool IsSymbolValid(const QString &text, bool showErrors);
    std::unique_ptr<TSymbolPartCollection> ParseWatchSymbol(const QString &text, bool showErrors);
    // Empty text: the inspector's symbol text.
    void AddWatch(const QString &text);
    bool ChangeWatchSymbol(int index);
    // -1: the selected entry.
    void DeleteWatch(int index = -1);
    void RefreshWatches();
    void ReevaluateWatch(int index);
    bool ResolveSymbol(TSymbolPartCollection &collection, QString &text);
    void WatchResolveError(TSymbolPartCollection &collection, int firstPart, QString &text);
    void MarkWatchInvalid(int index, const QString &reason);
    void UpdateWatch(int index);
    // The value hint's lines.
    bool FormatSymbolValue(TSymbolPartCollection &collection, QStringList &lines);
    // The double click: true when the entry is to be edited; an invalid
    // entry's reason is shown instead.
    bool OnWatchDblClick();
    // Before the debug project closes: placeholders back.
    void ResetWatches();

    // ---- the debug-session file
    void SaveWatchList(TIniProfile &file);
    void LoadWatchList(const TIniProfile &file);
    static void SaveInspectHistory(TIniProfile &file, const QStringList &history);
    static QStringList LoadInspectHistory(const TIniProfile &file);

private:
    TWatchEntry *Entry(int index);
    bool ResolveAndUpdate(int index);

    TInspectEngine &engine_;
    TWatchList &list_;
};
