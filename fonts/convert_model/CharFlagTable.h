#pragma once
// Turning text into character ranges: a flag per UTF-16 unit, then one pass
// over the codes that a filter can hold. Marking is linear in the text and
// ranging one pass over 63487 codes, however large the text.
#include "fonts/filters/CharFilterObject.h"

#include <QStringView>
#include <cstdint>
#include <vector>

// One byte per UTF-16 unit 0x0000-0xFFFF; 0 absent, anything else present.
using TCharFlagTable = std::vector<uint8_t>;

// A zeroed table.
TCharFlagTable NewCharFlagTable();

// Sets the entry of every UTF-16 unit of the text. Surrogate halves are
// marked like any unit; the range step never takes them.
void MarkTextChars(TCharFlagTable &table, QStringView text);

// The run of codes being collected; From 0 means no run is open, so code 0
// can never start a range.
struct TPendingRange {
    int32_t From = 0;
    int32_t To = 0;
};

// Appends the pending run to the filter's ranges, sets Lowest for the
// first one, adds to CharCount and closes the run. Highest is the caller's.
void AppendFilterRange(TCharFilterObject &filter, TPendingRange &pending);

// Replaces the filter's ranges by the runs of the table over 0x0001-0xD7FF
// and 0xE000-0xFFFF (code 0 and the surrogates never enter a range).
// Highest is the end of the last range; SingleRange is cleared when there
// is more than one range and otherwise keeps its value.
void SetRangesFromFlags(TCharFilterObject &filter, const TCharFlagTable &table);
