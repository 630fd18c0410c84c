/*
 * Pure list logic for the item drop-down, working on one vector of TItemEntry that the caller
 * owns. It covers sorting, matching the field's text, filtering by typed characters and moving the
 * grid focus. TItemFilter::KeyTyped calls FilterItems twice: first as a dry run, to refuse a
 * character that would leave no match, then to set the hidden flags. MoveItemFocus reads those
 * hidden flags and the enabled flags through Focusable, so the focus never lands on an entry the
 * filter has hidden.
 */
#include "command_reference/values/ItemList.h"

#include <QtGlobal>

#include <algorithm>

void SortItems(std::vector<TItemEntry> &entries, bool byName, bool fixedFirst)
{
    if (!byName) {
        // stable_sort keeps entries with equal numbers in their current order.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TItemEntry &a, const TItemEntry &b) { return a.number < b.number; });
        return;
    }
    // With fixedFirst the entry at position 0 is left out of the sort; the empty check keeps
    // begin() + 1 from passing end().
    const auto first = entries.begin() + (fixedFirst && !entries.empty() ? 1 : 0);
    std::stable_sort(first, entries.end(), [](const TItemEntry &a, const TItemEntry &b) {
        // Named entries go before unnamed ones: a named a against an unnamed b answers true, the
        // reverse answers false.
        if (a.name.isEmpty() != b.name.isEmpty())
            return !a.name.isEmpty();
        if (!a.name.isEmpty()) {
            // Both names are lower-cased before the locale compare, so case never decides the
            // order; a tie falls through to the number, keeping the order strict.
            const int c = QString::localeAwareCompare(a.name.toLower(), b.name.toLower());
            if (c != 0)
                return c < 0;
        }
        return a.number < b.number;
    });
}

int FindItem(const std::vector<TItemEntry> &entries, const QString &text, int mode, bool nameMode)
{
    QString t = text;
    // Leading zeros are stripped but one character is always kept, so "000" becomes "0" and still
    // finds entry 0.
    if (!nameMode)
        while (t.size() > 1 && t[0] == u'0')
            t.remove(0, 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TItemEntry &e = entries[i];
        const QString key = nameMode ? e.name : QString::number(e.number);
        // Disabled entries never match, and neither do empty keys, such as an unnamed entry in
        // name mode.
        if (!e.enabled || key.isEmpty())
            continue;
        const bool fits = mode == 0 ? key == t : mode == 1 ? key.startsWith(t) : key.contains(t);
        if (fits)
            return int(i);
    }
    return -1;
}

int FilterItems(std::vector<TItemEntry> &entries, const QString &filter, bool apply, int &count)
{
    count = 0;
    int first = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        TItemEntry &e = entries[i];
        // The filter is compared as it is against a lower-cased name; KeyTyped lower-cases every
        // character it adds, so the filter stays lower case.
        const bool match = filter.isEmpty() || (!e.name.isEmpty() && e.name.toLower().contains(filter));
        if (match) {
            ++count;
            if (first < 0)
                first = int(i);
            // In the dry run the loop stops at the first match, so count is then at most 1 and no
            // hidden flag changes.
            if (!apply)
                return first;
        }
        if (apply)
            e.hidden = !match;
    }
    return first;
}

bool TItemFilter::KeyTyped(std::vector<TItemEntry> &entries, char16_t key)
{
    const QString before = Filter;
    // 8 is Backspace, and Backspace on an empty filter is refused.
    if (key == 8) {
        if (Filter.isEmpty())
            return false;
        Filter.chop(1);
    } else {
        if (Filter.size() >= MaxLength)
            return false;
        Filter += QChar(key).toLower();
    }
    int count = 0;
    // The dry run comes before anything changes: a character that leaves no match is undone by
    // restoring before. An emptied filter skips the check, since it matches every entry.
    if (!Filter.isEmpty() && FilterItems(entries, Filter, false, count) < 0) {
        Filter = before;
        return false;
    }
    // The apply pass hides the entries that do not match; with an empty filter it unhides every
    // entry.
    FilterItems(entries, Filter, true, count);
    return true;
}

namespace {

bool Focusable(const std::vector<TItemEntry> &entries, int i)
{
    return i >= 0 && i < int(entries.size()) && entries[size_t(i)].enabled && !entries[size_t(i)].hidden;
}

} // namespace

int MoveItemFocus(const std::vector<TItemEntry> &entries, int current, int key, int columns, int pageRows)
{
    const int n = int(entries.size());
    if (n == 0)
        return -1;
    columns = std::max(1, columns);
    // Rows round up: 10 entries in 3 columns give 4 rows, and the last row holds only index 9.
    const int rows = (n + columns - 1) / columns;
    const auto firstFocusable = [&](int from, int step) {
        // Visits at most n positions. Adding n before the modulo lets a step of -1 from index 0
        // reach n - 1.
        for (int k = 0, i = from; k < n; ++k, i = (i + step + n) % n)
            if (Focusable(entries, i))
                return i;
        return -1;
    };
    // An out-of-range current, such as -1 before anything has the focus, takes the first focusable
    // entry whatever the key.
    if (current < 0 || current >= n)
        return firstFocusable(0, 1);
    switch (key) {
    case Qt::Key_Left:
        return firstFocusable((current - 1 + n) % n, -1);
    case Qt::Key_Right:
        return firstFocusable((current + 1) % n, 1);
    case Qt::Key_Home:
        return firstFocusable(0, 1);
    case Qt::Key_End:
        return firstFocusable(n - 1, -1);
    default:
        break;
    }
    const bool paging = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const int dir = (key == Qt::Key_Up || key == Qt::Key_PageUp) ? -1 : 1;
    const int row = current / columns, column = current % columns;
    // Example with 3 columns and 4 rows: current 7 is row 2, column 1, and Key_Down targets row 3.
    // From row 3, Down wraps to row 0, while Page Down clamps to row 3.
    int target = row + dir * (paging ? std::max(1, pageRows) : 1);
    if (paging)
        target = std::clamp(target, 0, rows - 1);
    else
        target = (target + rows) % rows;
    // The target row, searched from the column on in the move's direction,
    // then back; row by row further when the row has nothing.
    for (int r = target, tried = 0; tried < rows; ++tried) {
        // Cells past n in a short last row fail Focusable's bounds check, so they are skipped.
        for (int c = column; c >= 0 && c < columns; c += dir)
            if (Focusable(entries, r * columns + c))
                return r * columns + c;
        for (int c = column - dir; c >= 0 && c < columns; c -= dir)
            if (Focusable(entries, r * columns + c))
                return r * columns + c;
        r += dir;
        if (r < 0 || r >= rows) {
            if (paging)
                break;
            r = (r + rows) % rows;
        }
        // A wrapping move that comes back to the starting row gives up, and current is kept.
        if (r == row && !paging)
            break;
    }
    return current;
}

int ClampItemIndex(long long value, bool noneAllowed, int maximum)
{
    const long long low = noneAllowed ? -1 : 0;
    // The value arrives as long long, so an overlong typed number is clamped without overflowing
    // first.
    return int(std::clamp<long long>(value, low, maximum));
}
