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
    int id = -1;           // stable key of the entry for the view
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
    // The index of the entry with that id, -1 when gone.
    int IndexOf(int id) const;
    // A new entry's id.
    int NextId() { return nextId_++; }
    void Changed() const
    {
        if (changed)
            changed();
    }

private:
    int nextId_ = 1;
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
    // The IDE's commands on an entry: enable or suspend, the value format.
    void SetSuspended(int index, bool suspended);
    void SetFormat(int index, uint32_t flags);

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
