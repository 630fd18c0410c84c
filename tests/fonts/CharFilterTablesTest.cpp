/*
 * Tests the building of per-character lookup tables and the Unicode script table.
 * BuildCharFilterTable turns a filter list into one byte per code with include, exclude and shown
 * bits. BuildGlyphTableFromRanges marks the codes a glyph set covers and reports their lowest,
 * highest and count. Range makes a single-range filter of either kind, and ExpectTable compares a
 * whole table with listed spans, expecting zeros elsewhere. Tables are prefilled with 0xEE or 0x5A
 * and reused across cases, so each build must rewrite every entry.
 */
#include "fonts/filters/CharFilterTables.h"
#include "fonts/filters/UnicodeScriptTable.h"

#include "project/char_filters/CharFilterFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// The kind follows include, so an exclude filter gets cfk_user_exclude; no name, id or range count
// is set.
TCharFilter Range(int32_t from, int32_t to, bool include, bool shown = false, bool enabled = true)
{
    TCharFilter f;
    SetCharFilterKind(f, include ? cfk_user_include : cfk_user_exclude);
    SetCharFilterEnabled(f, enabled);
    SetCharFilterShown(f, shown);
    SetCharFilterInclude(f, include);
    f.Ranges = {{from, to}};
    return f;
}

struct Span {
    int from, to;
    uint8_t value;
};

// The table holds `spans` and zeros elsewhere, entry 0 aside.
void ExpectTable(const std::vector<uint8_t> &table, uint8_t entry0, std::initializer_list<Span> spans,
                 const char *what)
{
    std::vector<uint8_t> expected(CharTableSize, 0);
    expected[0] = entry0;
    for (const Span &s : spans)
        for (int k = s.from; k <= s.to; ++k)
            expected[size_t(k)] = s.value;
    // Stops at the first differing entry, so a wholly wrong table gives one failure rather than
    // one per entry.
    for (int k = 0; k < CharTableSize; ++k)
        if (table[size_t(k)] != expected[size_t(k)]) {
            ADD_FAILURE() << what << ": entry 0x" << std::hex << k << " is 0x" << int(table[size_t(k)])
                          << ", expected 0x" << int(expected[size_t(k)]);
            return;
        }
}

TEST(CharFilterTable, Cases)
{
    struct Case {
        const char *what;
        TVCharFilterList filters;
        std::initializer_list<Span> spans;
    };
    // An include sets 0x10 and clears 0x20, an exclude does the reverse, and shown adds 0x80,
    // applied in list order. In "shown include, then exclude", 0x41..0x5A first become 0x90; then
    // 0x90 | 0x20 = 0xB0, and clearing 0x10 leaves 0xA0. Entry 0 is always 0x01, and entries 9, 10
    // and 13 keep 0x01 under any filter.
    const Case cases[] = {
        {"no filters", {}, {}},
        {"disabled filter", {Range(0x41, 0x5A, true, true, false)}, {}},
        {"include then exclude", {Range(0x41, 0x5A, true), Range(0x50, 0x60, false)},
         {{0x41, 0x4F, 0x10}, {0x50, 0x60, 0x20}}},
        {"exclude then include", {Range(0x50, 0x60, false), Range(0x41, 0x5A, true)},
         {{0x41, 0x5A, 0x10}, {0x5B, 0x60, 0x20}}},
        {"shown include, then exclude", {Range(0x41, 0x5A, true, true), Range(0x41, 0x5A, false)},
         {{0x41, 0x5A, 0xA0}}},
        {"controls", {Range(0x00, 0x1F, true)},
         {{1, 8, 0x10}, {9, 10, 0x01}, {11, 12, 0x10}, {13, 13, 0x01}, {14, 0x1F, 0x10}}},
        {"range turned round", {Range(0x60, 0x41, true)}, {}},
        {"damaged range", {Range(-5, 70000, true)}, {{1, 8, 0x10}, {9, 10, 1}, {11, 12, 0x10}, {13, 13, 1},
                                                       {14, 0xFFFF, 0x10}}},
        {"huge range", {Range(INT32_MIN, INT32_MAX, false)}, {{1, 8, 0x20}, {9, 10, 1}, {11, 12, 0x20}, {13, 13, 1},
                                                               {14, 0xFFFF, 0x20}}},
        {"beyond the table", {Range(0x10000, 0x7FFFFFFF, true)}, {}},
    };
    // Because the table is reused from 0xEE, each build must overwrite every entry, not only those
    // its filters touch.
    std::vector<uint8_t> table(CharTableSize, 0xEE);
    for (const Case &c : cases) {
        // A turned-round range adds nothing, and ranges are clipped to the table: -5..70000 covers
        // entries 1 to 0xFFFF, and a range starting at 0x10000 covers none.
        BuildCharFilterTable(c.filters, table.data());
        ExpectTable(table, 0x01, c.spans, c.what);
    }
}

// Overlapping runs of every length from 0 to 200 at shifting starts, mixed
// include and exclude filters: each entry as the byte rule gives it.
TEST(CharFilterTable, RunsOfAnyLengthFollowTheByteRule)
{
    TVCharFilterList filters;
    for (int n = 0; n <= 200; ++n) {
        // Starts step by 37 modulo 500 from 32, so runs overlap at shifting places, and n = 0
        // gives an empty range. The flags vary with n: exclude when n % 3 == 1, shown when n % 5
        // == 0, disabled when n % 7 == 6.
        const int from = 32 + (n * 37) % 500;
        filters.push_back(Range(from, from + n - 1, n % 3 != 1, n % 5 == 0, n % 7 != 6));
    }
    // A shown exclude over 0x1000..0xFFFF and then an include over all but its ends: the ends stay
    // 0xA0, while the inside becomes 0xB0 with 0x20 cleared, that is 0x90.
    filters.push_back(Range(0x1000, 0xFFFF, false, true));
    filters.push_back(Range(0x1001, 0xFFFE, true));
    std::vector<uint8_t> expected(CharTableSize, 0);
    expected[0] = 0x01;
    // Applies each enabled filter in order: set its own bit and shown bit, then clear the opposite
    // kind's bit. No range here starts below 32, so the fixed entries need no special handling.
    for (const TCharFilter &f : filters) {
        if (!CharFilterEnabled(f))
            continue;
        const bool include = CharFilterInclude(f);
        const uint8_t set = uint8_t((include ? 0x10 : 0x20) | (CharFilterShown(f) ? 0x80 : 0));
        const uint8_t keep = uint8_t(~(include ? 0x20 : 0x10));
        for (int k = f.Ranges[0].From; k <= f.Ranges[0].To; ++k)
            expected[size_t(k)] = uint8_t((expected[size_t(k)] | set) & keep);
    }
    std::vector<uint8_t> table(CharTableSize, 0xEE);
    BuildCharFilterTable(filters, table.data());
    for (int k = 0; k < CharTableSize; ++k)
        if (table[size_t(k)] != expected[size_t(k)]) {
            ADD_FAILURE() << "entry 0x" << std::hex << k << " is 0x" << int(table[size_t(k)]) << ", expected 0x"
                          << int(expected[size_t(k)]);
            break;
        }
}

TEST(GlyphTable, FromRanges)
{
    std::vector<uint8_t> table(CharTableSize, 0xEE);
    uint16_t lowest = 7, highest = 7;
    int count = -1;

    // A glyph range is a first code and a count: {0x20, 95} covers 0x20..0x7E, giving lowest 0x20,
    // highest 0x7E and count 95.
    const std::vector<TGlyphRange> ascii = {{0x20, 95}};
    EXPECT_TRUE(BuildGlyphTableFromRanges(&ascii, table.data(), lowest, highest, count));
    EXPECT_EQ(lowest, 0x20);
    EXPECT_EQ(highest, 0x7E);
    EXPECT_EQ(count, 95);
    // Covered codes hold 2. Entries 9, 10 and 13 hold 1 when not covered, and 0xD800..0xDFFF
    // always hold 4.
    ExpectTable(table, 0x01, {{9, 10, 1}, {13, 13, 1}, {0x20, 0x7E, 2}, {0xD800, 0xDFFF, 4}}, "ascii");

    const std::vector<TGlyphRange> withNul = {{0, 11}, {0x41, 2}, {0xD7F0, 0x20}, {0xFFF0, 0x40}};
    EXPECT_TRUE(BuildGlyphTableFromRanges(&withNul, table.data(), lowest, highest, count));
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 0xFFFF);
    // All 0x20 codes from 0xD7F0 count, although only 0xD7F0..0xD7FF are marked, while {0xFFF0,
    // 0x40} counts only the 0x10 codes up to 0xFFFF. Covered entries 9 and 10 become 3 and entry 0
    // becomes 2, while entry 13, outside {0, 11}, stays 1.
    EXPECT_EQ(count, 11 + 2 + 0x20 + 0x10);
    ExpectTable(table, 0x02,
                {{1, 8, 2}, {9, 10, 3}, {13, 13, 1}, {0x41, 0x42, 2}, {0xD7F0, 0xD7FF, 2}, {0xD800, 0xDFFF, 4},
                 {0xFFF0, 0xFFFF, 2}},
                "with NUL");

    // No glyph set: only the marks; the codes stay.
    lowest = 7;
    highest = 7;
    const std::vector<TGlyphRange> none;
    EXPECT_FALSE(BuildGlyphTableFromRanges(&none, table.data(), lowest, highest, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lowest, 7);
    EXPECT_EQ(highest, 7);
    ExpectTable(table, 0x01, {{9, 10, 1}, {13, 13, 1}, {0xD800, 0xDFFF, 4}}, "none");

    // The glyph set could not be read: table and codes untouched.
    std::memset(table.data(), 0x5A, CharTableSize);
    // Setting count to 3 first shows that even this failure resets it to 0.
    count = 3;
    EXPECT_FALSE(BuildGlyphTableFromRanges(nullptr, table.data(), lowest, highest, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lowest, 7);
    EXPECT_EQ(table[0], 0x5A);
    EXPECT_EQ(table[0xFFFF], 0x5A);
}

TEST(UnicodeScripts, Table)
{
    // The table has 153 rows, followed by a closing row of nulls and zeros at index
    // UnicodeScriptCount.
    ASSERT_EQ(UnicodeScriptCount, 153);
    const TUnicodeScript &end = UnicodeScriptTable[UnicodeScriptCount];
    EXPECT_EQ(end.Name, nullptr);
    EXPECT_EQ(end.From, 0u);
    EXPECT_EQ(end.To, 0u);
    EXPECT_EQ(end.Region, 0u);
    EXPECT_STREQ(UnicodeScriptTable[0].Name, "Basic Latin");
    EXPECT_EQ(UnicodeScriptTable[0].From, 0x20u);
    EXPECT_EQ(UnicodeScriptTable[0].To, 0x7Fu);
    EXPECT_STREQ(UnicodeScriptTable[152].Name, "Specials");
    // Ids run from UnicodeScriptFirstId, pinned here so that the last row, index 152, has id 252.
    EXPECT_EQ(UnicodeScriptFirstId + 152, 252);
    EXPECT_EQ(UnicodeScriptTable[152].From, 0xFFF0u);
    EXPECT_EQ(UnicodeScriptTable[152].To, 0xFFFFu);
    EXPECT_STREQ(UnicodeScriptTable[16].Name, "N'Ko");
    EXPECT_STREQ(UnicodeScriptTable[51].Name, "Tai Lue");
    EXPECT_STREQ(UnicodeScriptTable[65].Name, "Latin extended additional");

    std::map<uint32_t, int> perRegion;
    // Each row must lie within 0..0xFFFF, stay clear of 0xD800..0xDFFF, and start after the
    // previous row ends, so the rows are sorted and never overlap.
    for (int i = 0; i < UnicodeScriptCount; ++i) {
        const TUnicodeScript &s = UnicodeScriptTable[i];
        ASSERT_NE(s.Name, nullptr) << i;
        EXPECT_LE(s.From, s.To) << s.Name;
        EXPECT_LE(s.To, 0xFFFFu) << s.Name;
        EXPECT_TRUE(s.To < 0xD800 || s.From > 0xDFFF) << s.Name;
        if (i > 0) {
            EXPECT_GT(s.From, UnicodeScriptTable[i - 1].To) << s.Name;
        }
        ++perRegion[s.Region];
    }
    // The per-region counts add up to 153, so every row has one of these regions, and regions 0
    // and 10 have none.
    const std::map<uint32_t, int> expected = {{1, 8}, {2, 3}, {3, 4}, {4, 26}, {5, 28}, {6, 11},
                                              {7, 19}, {8, 19}, {9, 4}, {11, 31}};
    EXPECT_EQ(perRegion, expected);
}

} // namespace
