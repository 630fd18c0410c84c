/*
 * Builds byte tables with one entry per UTF-16 code unit from 0 to 0xFFFF.
 * BuildGlyphTableFromRanges marks the codes a font's glyph ranges cover and reports their count
 * and bounds. BuildCharFilterTable applies the enabled filters in list order, each later filter
 * overriding the include or exclude bit set before. Both reject code 0, and every code below 32
 * that IsPrintableChar refuses.
 */
#include "fonts/filters/CharFilterTables.h"

#include "foundation/Characters.h"
#include "project/char_filters/CharFilterFields.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t LastCode = 0xFFFF;

void MarkSurrogatesAndControls(uint8_t *table)
{
    // Surrogate entries are overwritten with GLYPH_SURROGATE, replacing any GLYPH_PRESENT a range
    // put there.
    std::memset(table + 0xD800, GLYPH_SURROGATE, 0xE000 - 0xD800);
    for (int code = 1; code < 32; ++code)
        if (!IsPrintableChar(QChar(char16_t(code))))
            table[code] |= GLYPH_REJECTED;
}

// Sets and clears the class bits of a run of table bytes. Blocks of a fixed
// size let the compiler handle many bytes per instruction; the scalar loop
// of unknown length is not vectorised at the usual optimisation level.
void MarkClass(uint8_t *bytes, size_t count, uint8_t set, uint8_t keep)
{
    constexpr size_t kBlock = 64;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        uint8_t *block = bytes + i;
        for (size_t j = 0; j < kBlock; ++j)
            block[j] = uint8_t((block[j] | set) & keep);
    }
    // Remainder after the blocks: a count of 150 gives two blocks of 64, then 22 bytes here.
    for (; i < count; ++i)
        bytes[i] = uint8_t((bytes[i] | set) & keep);
}

} // namespace

bool BuildGlyphTableFromRanges(const std::vector<TGlyphRange> *ranges, uint8_t *table, uint16_t &lowest,
                               uint16_t &highest, int &count)
{
    count = 0;
    if (!ranges)
        return false;
    std::memset(table, 0, CharTableSize);
    table[0] = GLYPH_REJECTED;
    bool found = false;
    for (const TGlyphRange &r : *ranges) {
        const int64_t first = r.First;
        // Clipped at 0xFFFF: First 0xFFF0 with Count 32 marks only 16 codes.
        const int64_t last = std::min<int64_t>(first + int64_t(r.Count) - 1, LastCode);
        if (first <= last) {
            std::memset(table + first, GLYPH_PRESENT, size_t(last - first + 1));
            count += int(last - first + 1);
        }
        // Lowest comes from the first usable range and highest from the last, so they bound the
        // set only for ascending ranges; with no usable range both keep their earlier values.
        if (first > LastCode || r.Count == 0)
            continue;
        if (!found)
            lowest = uint16_t(first);
        highest = uint16_t(last);
        found = true;
    }
    MarkSurrogatesAndControls(table);
    return !ranges->empty();
}

void BuildCharFilterTable(const TVCharFilterList &filters, uint8_t *table)
{
    std::memset(table, 0, CharTableSize);
    table[0] = CLASS_REJECTED;
    for (const TCharFilter &f : filters) {
        if (!CharFilterEnabled(f))
            continue;
        const bool include = CharFilterInclude(f);
        // Example: an earlier include filter marks 'A'; a later exclude filter sets EXCLUDED and
        // its keep mask clears INCLUDED. SHOWN is only ever added.
        const uint8_t set = uint8_t((include ? CLASS_INCLUDED : CLASS_EXCLUDED) | (CharFilterShown(f) ? CLASS_SHOWN : 0));
        const uint8_t keep = uint8_t(~(include ? CLASS_EXCLUDED : CLASS_INCLUDED));
        for (const TCharFilterItem &r : f.Ranges) {
            // Ranges from damaged files may reach outside the table.
            const int64_t from = std::max<int64_t>(r.From, 0);
            const int64_t to = std::min<int64_t>(r.To, LastCode);
            int64_t k = from;
            // Codes below 32 go one at a time: printable ones take the class, the others are only
            // marked rejected.
            for (; k <= to && k < 32; ++k) {
                if (IsPrintableChar(QChar(char16_t(k))))
                    table[k] = uint8_t((table[k] | set) & keep);
                else
                    table[k] |= CLASS_REJECTED;
            }
            if (k <= to)
                MarkClass(table + k, size_t(to - k + 1), set, keep);
        }
    }
}
