#include "command_editor/codec/StringCommandTable.h"

namespace {
// "\m" yields FF FE (a name), "\f" yields FF FF (a file path).
constexpr TStringCommand Row(std::u16string_view pattern, bool wide, bool text)
{
    return TStringCommand{pattern, wide, text};
}
} // namespace

constexpr std::array<TStringCommand, StringCommandCount> StringCommandTable = {{
    Row(u"\u00AADU", true, true),                         // Write Unicode Text
    Row(u"\u00AAC?U", true, true),                        // Get Unicode Text Extent
    Row(u"\u00AADT", false, true),                        // Write Text
    Row(u"\u00AAOVA", false, true),                       // Set Java Main Method Arguments
    Row(u"\u00AADt\u00FF\u00FE", false, false),           // Write Text Message
    Row(u"\u00AAC?T", false, true),                       // Get Text Extent
    Row(u"\u00AAC?t\u00FF\u00FE", false, false),          // Get Text Message Extent
    Row(u"\u00AAXPT", false, false),                      // Set Message Name Prefix
    Row(u"\u00AAXPG", false, false),                      // Set Graphic Name Prefix
    Row(u"\u00AAXPO", false, false),                      // Set Macro Name Prefix
    Row(u"\u00AAXPF", false, false),                      // Set Font Name Prefix
    Row(u"\u00AAXST", false, false),                      // Set Message Name Suffix
    Row(u"\u00AAXSG", false, false),                      // Set Graphic Name Suffix
    Row(u"\u00AAXSO", false, false),                      // Set Macro Name Suffix
    Row(u"\u00AAXSF", false, false),                      // Set Font Name Suffix
    Row(u"\u00AASw\u00B7", false, false),                 // Write String to File
    Row(u"\u00AASF", false, false),                       // Open Directory and Read First Entry
    Row(u"\u00AASG", false, false),                       // Get File Status
    Row(u"\u00AASK", false, false),                       // Delete File
    Row(u"\u00AASM", false, false),                       // Make Directory
    Row(u"\u00AAgL\u00BF\u00FF\u00FE", false, false),     // Load Animated Graphics
    Row(u"\u00AAgL\u00BF\u00FF\u00FF", false, false),     // Load Animated Graphics
    Row(u"\u00AAOE\u00FF\u00FE", false, false),           // Execute Macro
    Row(u"\u00AAOe\u00FF\u00FE", false, false),           // Execute Protected Macro
    Row(u"\u00AAOJ\u00FF\u00FE", false, false),           // Jump to Macro
    Row(u"\u00AAG\u00FF\u00FE", false, false),            // Display Local Graphic
    Row(u"\u00AAG\u00FF\u00FF", false, false),            // Display Local Graphic
    Row(u"\u00AATM\u00FF\u00FE", false, false),           // Set Touch Field Make Macro
    Row(u"\u00AATB\u00FF\u00FE", false, false),           // Set Touch Field Break Macro
    Row(u"\u00AATT\u00FF\u00FE", false, false),           // Set Touch Field Text Message
    Row(u"\u00AAAF\u00FF\u00FE", false, false),           // Set Font
    Row(u"\u00AAC?G\u00FF\u00FE", false, false),          // Get Graphic Info
    Row(u"\u00AAC?G\u00FF\u00FF", false, false),          // Get Graphic Info
    Row(u"\u00AAgbG\u00BF\u25AA\u25AA\u25AA\u25AA\u00FF\u00FE", false, false), // Set Animation Background Graphic
    Row(u"\u00AAgbG\u00BF\u25AA\u25AA\u25AA\u25AA\u00FF\u00FF", false, false), // Set Animation Background Graphic
    Row(u"\u00AAgA\u25AA\u25AA\u25AA\u25AA\u25AA\u25AA\u25AA\u25AA\u00FF\u00FE", false, false), // Display Graphic Area
    Row(u"\u00AAgA\u25AA\u25AA\u25AA\u25AA\u25AA\u25AA\u25AA\u25AA\u00FF\u00FF", false, false), // Display Graphic Area
    Row(u"\u00AATv\u25AA\u25AA\u25AA\u00FF\u00FE", false, false), // Start Demonstration Mode
}};

namespace {

// The units a pattern unit matches, as the range Low .. Low + Span.
struct TUnitRange {
    uint16_t Low = 0;
    uint16_t Span = 0;
};

constexpr TUnitRange PatternUnitRange(char16_t pattern)
{
    switch (pattern) {
    case PatternAnyUpTo7:
        return {0, 0x07};
    case PatternAnyUpTo3:
        return {0, 0x03};
    case PatternAny:
    case PatternAnyToo:
        return {0, 0xFFFF};
    default:
        return {pattern, 0};
    }
}

constexpr bool InRange(TUnitRange range, uint16_t unit)
{
    return uint16_t(unit - range.Low) <= range.Span;
}

} // namespace

bool PatternUnitMatches(char16_t pattern, uint16_t unit)
{
    return InRange(PatternUnitRange(pattern), unit);
}

namespace {

// Every row starts with the introducer and a fixed letter: the rows are
// indexed by length and that letter, in table order, so that a look-up
// tries only the few rows that can match instead of the whole table. The
// index is built while compiling, and the build fails if a row does not
// fit it.
struct TStringCommandIndex {
    static constexpr std::size_t Letters = 128;
    static constexpr std::size_t MaxRows = 8;
    struct TBucket {
        uint8_t Count = 0;
        uint8_t Rows[MaxRows] = {};
    };
    TBucket Buckets[StringCommandMaxPattern + 1][Letters] = {};
    bool Complete = true;

    constexpr TStringCommandIndex()
    {
        for (std::size_t row = 0; row < StringCommandTable.size(); ++row) {
            const std::u16string_view pattern = StringCommandTable[row].Pattern;
            if (pattern.size() < 3 || pattern.size() > StringCommandMaxPattern || pattern[0] != 0xAA ||
                pattern[1] >= Letters) {
                Complete = false;
                continue;
            }
            TBucket &bucket = Buckets[pattern.size()][pattern[1]];
            if (bucket.Count == MaxRows) {
                Complete = false;
                continue;
            }
            bucket.Rows[bucket.Count++] = uint8_t(row);
        }
    }
};

constexpr TStringCommandIndex Index;
static_assert(Index.Complete, "every string command must be reachable through the index");

// Each pattern unit as the range of units it matches, so that a look-up
// compares numbers rather than decoding the pattern for every unit.
struct TPatternRanges {
    TUnitRange Units[StringCommandCount][StringCommandMaxPattern] = {};

    constexpr TPatternRanges()
    {
        for (std::size_t row = 0; row < StringCommandTable.size(); ++row) {
            const std::u16string_view pattern = StringCommandTable[row].Pattern;
            for (std::size_t i = 0; i < pattern.size() && i < StringCommandMaxPattern; ++i)
                Units[row][i] = PatternUnitRange(pattern[i]);
        }
    }
    bool Matches(std::size_t row, std::size_t i, uint16_t unit) const { return InRange(Units[row][i], unit); }
};

constexpr TPatternRanges Ranges;

constexpr std::array<uint16_t, 128> Lengths()
{
    std::array<uint16_t, 128> lengths{};
    for (std::size_t n = 0; n <= StringCommandMaxPattern; ++n)
        for (std::size_t c = 0; c < lengths.size(); ++c)
            if (Index.Buckets[n][c].Count > 0)
                lengths[c] |= uint16_t(1u << n);
    return lengths;
}

template <typename Unit>
int FindRow(const Unit *units, std::size_t n)
{
    if (n < 3 || n > StringCommandMaxPattern || units[0] != 0xAA || units[1] >= TStringCommandIndex::Letters)
        return -1;
    const TStringCommandIndex::TBucket &bucket = Index.Buckets[n][units[1]];
    for (std::size_t r = 0; r < bucket.Count; ++r) {
        const std::size_t row = bucket.Rows[r];
        std::size_t i = 2;
        while (i < n && Ranges.Matches(row, i, units[i]))
            ++i;
        if (i == n)
            return int(row);
    }
    return -1;
}
} // namespace

constexpr std::array<uint16_t, 128> StringCommandLengths = Lengths();

int FindStringCommand(const uint16_t *units, std::size_t n) { return FindRow(units, n); }
int FindStringCommand(const uint8_t *bytes, std::size_t n) { return FindRow(bytes, n); }
