/*
 * Marks the UTF-16 units of texts in a byte table and turns the marked codes into a filter's
 * ranges. MarkTextChars first grows the table to 65536 entries so that any unit can index it.
 * SetRangesFromFlags clears the filter, then scans the two spans with one pending run. Each closed
 * run goes through AppendFilterRange, which keeps Lowest, RangeCount and CharCount up to date.
 */
#include "fonts/convert_model/CharFlagTable.h"

#include <algorithm>

namespace {

constexpr size_t TableSize = 0x10000;

// A run opens at the first set code and closes at the next unset one. For example, 0x41-0x43 set
// and 0x44 unset gives the range 0x41-0x43 and adds 3 to CharCount.
void CollectRuns(TCharFilterObject &filter, const TCharFlagTable &table, int32_t first, int32_t last,
                 TPendingRange &pending)
{
    // A short table (never made by NewCharFlagTable) reads as absent past its end.
    const int32_t size = static_cast<int32_t>(std::min(table.size(), TableSize));
    for (int32_t c = first; c <= last; ++c) {
        const bool set = c < size && table[static_cast<size_t>(c)] != 0;
        if (set && pending.From == 0) {
            pending.From = c;
        } else if (!set && pending.From != 0) {
            pending.To = c - 1;
            AppendFilterRange(filter, pending);
        }
    }
    // A run still open at the end of the span is closed at last, so no range crosses from one span
    // into the next.
    if (pending.From != 0) {
        pending.To = last;
        AppendFilterRange(filter, pending);
    }
}

} // namespace

TCharFlagTable NewCharFlagTable() { return TCharFlagTable(TableSize, 0); }

void MarkTextChars(TCharFlagTable &table, QStringView text)
{
    // A longer table is left as it is; only a shorter one is grown, with zeros, so that unit
    // 0xFFFF is in range.
    if (table.size() < TableSize)
        table.resize(TableSize, 0);
    uint8_t *flags = table.data();
    for (QChar c : text)
        flags[c.unicode()] = 1;
}

void AppendFilterRange(TCharFilterObject &filter, TPendingRange &pending)
{
    if (filter.Ranges().empty())
        filter.SetLowest(pending.From);
    filter.Ranges().push_back({pending.From, pending.To});
    filter.SetRangeCount(static_cast<int32_t>(filter.Ranges().size()));
    filter.SetCharCount(filter.CharCount() + (pending.To - pending.From + 1));
    pending = {};
}

void SetRangesFromFlags(TCharFilterObject &filter, const TCharFlagTable &table)
{
    filter.ClearRanges();
    TPendingRange pending;
    CollectRuns(filter, table, 0x0001, 0xD7FF, pending);
    CollectRuns(filter, table, 0xE000, 0xFFFF, pending);
    if (!filter.Ranges().empty())
        filter.SetHighest(filter.Ranges().back().To);
    if (filter.Ranges().size() > 1)
        filter.SetSingleRange(false);
}
