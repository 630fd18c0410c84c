/*
 * Loads and saves the find dialog's options and its find, replace and directory histories through
 * TMyRegistry: one section for the options, and one section per history keyed "0", "1" and so on
 * in order. Load range-checks the numbers and fits the stored indices to the histories it read.
 * Save rewrites whole sections. It also keeps the newest-first rule for histories and decides
 * which of three positions the find, replace and find-in-files tabs take.
 */
#include "mainwindow/dialogs/TextFindSettings.h"

#include "foundation/MyRegistry.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("FindForm");

int ReadBounded(const TMyRegistry &reg, const char *key, int defaultValue, int low, int high)
{
    const int value = reg.ReadInteger(QString::fromLatin1(key), defaultValue, kSection);
    // An out-of-range value gives the default, not the nearest bound: a stored SearchWhere of 5
    // reads as 1.
    return value < low || value > high ? defaultValue : value;
}

bool ReadBool(const TMyRegistry &reg, const char *key, bool defaultValue)
{
    // Any nonzero integer reads as true, so a stored 2 counts as 1.
    return reg.ReadInteger(QString::fromLatin1(key), defaultValue ? 1 : 0, kSection) != 0;
}

// An index past the history selects the first entry.
int FitIndex(int index, const QStringList &history) { return index < 0 || index >= history.size() ? 0 : index; }

QList<QPair<QString, QString>> HistoryValues(const QStringList &history)
{
    QList<QPair<QString, QString>> values;
    for (const QString &text : history) {
        if (values.size() >= kFindHistoryLimit)
            break;
        // Keys come from the count already stored, not from the position in the history, so a
        // skipped text leaves no gap. For example, {"a", "x\ny", "b"} is stored as "0"="a" and
        // "1"="b"; ReadHistory needs this because it stops at the first missing key.
        if (IsStorableHistoryText(text))
            values.append({QString::number(values.size()), text});
    }
    return values;
}

} // namespace

bool IsStorableHistoryText(const QString &text)
{
    if (text.isEmpty() || text.size() > kStorableTextLimit)
        return false;
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    }
    return true;
}

void AddToHistory(QStringList &history, const QString &text)
{
    if (text.isEmpty())
        return;
    // Removing before prepending moves an equal text to the top instead of keeping it twice:
    // {"b","a"} plus "a" gives {"a","b"}.
    history.removeAll(text);
    history.prepend(text);
    // Trimming from the end drops the oldest entries once kFindHistoryLimit is passed.
    while (history.size() > kFindHistoryLimit)
        history.removeLast();
}

QStringList ReadHistory(const TMyRegistry &reg, const QString &section)
{
    QStringList history;
    const auto values = reg.ReadSectionValues(section);
    for (int i = 0; i < kFindHistoryLimit; ++i) {
        const QString key = QString::number(i);
        // Each key is looked up by exact string, so the order in which the store returns its
        // values does not matter.
        auto it = std::find_if(values.begin(), values.end(), [&](const auto &kv) { return kv.first == key; });
        // The first missing key ends the history: with keys "0", "1" and "3", only two entries are
        // read.
        if (it == values.end())
            break;
        history << it->second;
    }
    return history;
}

TTextFindSettings TTextFindSettings::Load(const TMyRegistry &reg)
{
    TTextFindSettings s;
    s.wholeWords = ReadBool(reg, "WholeWords", false);
    s.matchCase = ReadBool(reg, "MatchCase", false);
    s.doWrap = ReadBool(reg, "DoWrap", true);
    s.useRegularExpression = ReadBool(reg, "UseRegularExpression", false);
    s.searchRecursively = ReadBool(reg, "IsSearchRecursively", true);
    // Direction is stored inverted: 0 means search up, and any other value means down. Save writes
    // b(!searchUp) to match.
    s.searchUp = reg.ReadInteger(QStringLiteral("Direction"), 1, kSection) == 0;
    s.searchWhere = ReadBounded(reg, "SearchWhere", 1, 0, 2);
    s.findHistory = ReadHistory(reg, QStringLiteral("FindStrings"));
    s.replaceHistory = ReadHistory(reg, QStringLiteral("ReplaceStrings"));
    s.directoryHistory = ReadHistory(reg, QStringLiteral("DirectoryStrings"));
    // The indices are fitted after the histories are read because FitIndex needs their sizes; an
    // empty history forces 0.
    s.findItemIndex = FitIndex(reg.ReadInteger(QStringLiteral("FindItemIndex"), 0, kSection), s.findHistory);
    s.replaceItemIndex = FitIndex(reg.ReadInteger(QStringLiteral("ReplaceItemIndex"), 0, kSection), s.replaceHistory);
    s.directoryItemIndex =
        FitIndex(reg.ReadInteger(QStringLiteral("DirectoryItemIndex"), 0, kSection), s.directoryHistory);
    return s;
}

void TTextFindSettings::Save(TMyRegistry &reg) const
{
    const auto b = [](bool v) { return QString::number(v ? 1 : 0); };
    reg.ReplaceSection(kSection, {{"WholeWords", b(wholeWords)},
                                  {"MatchCase", b(matchCase)},
                                  {"DoWrap", b(doWrap)},
                                  {"UseRegularExpression", b(useRegularExpression)},
                                  {"IsSearchRecursively", b(searchRecursively)},
                                  {"Direction", b(!searchUp)},
                                  {"SearchWhere", QString::number(searchWhere)},
                                  {"FindItemIndex", QString::number(findItemIndex)},
                                  {"ReplaceItemIndex", QString::number(replaceItemIndex)},
                                  {"DirectoryItemIndex", QString::number(directoryItemIndex)}});
    reg.ReplaceSection(QStringLiteral("FindStrings"), HistoryValues(findHistory));
    reg.ReplaceSection(QStringLiteral("ReplaceStrings"), HistoryValues(replaceHistory));
    reg.ReplaceSection(QStringLiteral("DirectoryStrings"), HistoryValues(directoryHistory));
}

void TFindTabSlots::SetReplaceEnabled(bool on)
{
    replaceEnabled_ = on;
    // Replace takes slot 2 when find in files holds slot 1, otherwise slot 1. Disabling it sets
    // -1, so Tabs leaves it out.
    replaceTab_ = on ? (findInFilesEnabled_ ? 2 : 1) : -1;
}

void TFindTabSlots::SetFindInFilesEnabled(bool on)
{
    findInFilesEnabled_ = on;
    if (on) {
        // Find in files always takes slot 1 and pushes an enabled replace tab to slot 2.
        findInFilesTab_ = 1;
        if (replaceEnabled_)
            replaceTab_ = 2;
    } else {
        // Replace keeps its slot, so an owner's saved position stays valid.
        findInFilesTab_ = -1;
    }
}

QList<TFindTabSlots::TTab> TFindTabSlots::Tabs() const
{
    TTab tabAt[3];
    bool used[3] = {false, false, false};
    const auto put = [&](int pos, TTab tab) {
        // Positions outside 0..2 and slots already taken are skipped, so the earlier put wins in
        // the order find, replace, find in files.
        if (pos >= 0 && pos < 3 && !used[pos]) {
            tabAt[pos] = tab;
            used[pos] = true;
        }
    };
    put(findTab_, tabFind);
    put(replaceTab_, tabReplace);
    if (findInFilesEnabled_)
        put(findInFilesTab_, tabFindInFiles);
    QList<TTab> tabs;
    // Walking the slots in order closes the gaps. With replace at 2 after find in files was
    // disabled, slots 0 and 2 give {tabFind, tabReplace}.
    for (int i = 0; i < 3; ++i) {
        if (used[i])
            tabs << tabAt[i];
    }
    return tabs;
}

QString TFindTabSlots::Caption(TTab tab)
{
    switch (tab) {
    case tabReplace:
        return QStringLiteral("Replace Text");
    case tabFindInFiles:
        return QStringLiteral("Find in Files");
    default:
        return QStringLiteral("Find Text");
    }
}

QString TFindTabSlots::Title(TTab tab)
{
    switch (tab) {
    case tabReplace:
        return QStringLiteral("Replace");
    case tabFindInFiles:
        return QStringLiteral("Find in Files");
    default:
        return QStringLiteral("Find");
    }
}
