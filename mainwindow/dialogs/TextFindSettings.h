#pragma once
// What the find dialog keeps between runs (section "FindForm" and the three
// histories) and its rule for the three tab slots. Plain QtCore.
#include <QString>
#include <QStringList>

class TMyRegistry;

// The longest history kept, and the longest text the store reads back.
constexpr int kFindHistoryLimit = 20;
constexpr int kStorableTextLimit = 2047;

struct TTextFindSettings {
    bool wholeWords = false;
    bool matchCase = false;
    bool doWrap = true;
    bool useRegularExpression = false;
    bool searchRecursively = true;
    bool searchUp = false;
    int searchWhere = 1; // 0 Java App files, 1 directory, 2 open Java tabs
    int findItemIndex = 0;
    int replaceItemIndex = 0;
    int directoryItemIndex = 0;
    QStringList findHistory;
    QStringList replaceHistory;
    QStringList directoryHistory;

    // Every value range-checked; a missing store gives the defaults.
    static TTextFindSettings Load(const TMyRegistry &reg);
    // Each section replaced in one locked write; texts that the store could
    // not give back unchanged stay out.
    void Save(TMyRegistry &reg) const;
};

// Puts text at the top of a history (an equal entry moves up; at most
// kFindHistoryLimit entries). An empty text changes nothing.
void AddToHistory(QStringList &history, const QString &text);
// Whether a history text survives the settings file: no CR, LF or NUL and
// within the store's read limit.
bool IsStorableHistoryText(const QString &text);
QStringList ReadHistory(const TMyRegistry &reg, const QString &section);

// The three tab slots: each tab's position, -1 when absent.
class TFindTabSlots {
public:
    enum TTab { tabFind, tabReplace, tabFindInFiles };

    void SetReplaceEnabled(bool on);
    void SetFindInFilesEnabled(bool on);
    bool ReplaceEnabled() const { return replaceEnabled_; }
    bool FindInFilesEnabled() const { return findInFilesEnabled_; }

    // Test window: the tests look inside through these; the program does not call them.
    int ReplaceTab() const { return replaceTab_; }

    // The tabs that exist, in slot order.
    QList<TTab> Tabs() const;
    static QString Caption(TTab tab);
    static QString Title(TTab tab);

private:
    bool replaceEnabled_ = true;
    bool findInFilesEnabled_ = false;
    int findTab_ = 0;
    int replaceTab_ = -1;
    int findInFilesTab_ = -1;
};
