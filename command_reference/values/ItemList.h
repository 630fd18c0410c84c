#pragma once
// The item drop-down's list without its window: the project's graphics,
// fonts, macros or messages offered for a parameter, sorted by name or by
// number, matched against the field's text, filtered by typed characters,
// and the focus moved over their grid.
#include <QString>

#include <vector>

struct TItemEntry {
    int number = 0;       // the item's index in the project; -1: the "none" entry
    QString name;         // may be empty
    bool enabled = true;  // takes part in matching and focus
    bool hidden = false;  // filtered out
    // What the page's item list shows of the item (its hint).
    QString caption;
    QString description;
    bool animated = false; // graphics: an animated graphic
};

// By name (the first entry kept in place when fixedFirst): named entries
// before unnamed ones, names compared ignoring case, equal names and unnamed
// entries by number. Otherwise by number.
void SortItems(std::vector<TItemEntry> &entries, bool byName, bool fixedFirst);

// The first enabled entry whose key (its name in name mode, else its number)
// equals (mode 0), begins with (1) or contains (2) the text; -1 when none.
// In index mode leading zeros of the text are dropped ("007" finds 7).
int FindItem(const std::vector<TItemEntry> &entries, const QString &text, int mode, bool nameMode);

// The entries whose lower-cased name contains the filter (every entry for an
// empty filter); apply: hide the others. The position of the first match, -1
// when none; count: the matches.
int FilterItems(std::vector<TItemEntry> &entries, const QString &filter, bool apply, int &count);

// The characters typed into the drop-down's grid.
class TItemFilter {
public:
    static constexpr int MaxLength = 31;
    QString Filter;
    // A typed character (8: Backspace); false when it was refused (the
    // caller beeps): the filter and the entries stay as they were.
    bool KeyTyped(std::vector<TItemEntry> &entries, char16_t key);
};

// Navigation over a grid of columns: the next focusable entry from current
// for a key (Qt::Key_Left ... Qt::Key_Down, Page Up/Down, Home, End).
// Left and Right wrap over all entries, Up and Down over the rows; paging
// stops at the first and last row. -1 when nothing can take the focus.
int MoveItemFocus(const std::vector<TItemEntry> &entries, int current, int key, int columns, int pageRows);

// An index typed into the field brought into the item range: below -1 (or
// below 0 without a none entry) to the lowest, above the maximum to it.
int ClampItemIndex(long long value, bool noneAllowed, int maximum);
