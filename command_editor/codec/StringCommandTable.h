#pragma once
// The commands whose last parameter is a string: once the units of a command
// match a row's pattern, what follows up to a zero is that string.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Pattern units: 0xAA, letters, 0xFF and 0xFE match themselves; these match
// a range of units.
inline constexpr char16_t PatternAnyUpTo7 = u'\u00BF'; // 0x00 to 0x07
inline constexpr char16_t PatternAnyUpTo3 = u'\u00B7'; // 0x00 to 0x03
inline constexpr char16_t PatternAny = u'\u25AA';      // any unit
inline constexpr char16_t PatternAnyToo = u'\u203C';   // any unit

struct TStringCommand {
    std::u16string_view Pattern;
    bool Wide; // the string is 16-bit, high byte first
    bool Text; // free text, not a name or a file path
};

inline constexpr std::size_t StringCommandCount = 38;
// The longest pattern; no longer run of units can match.
inline constexpr std::size_t StringCommandMaxPattern = 13;
static_assert(StringCommandMaxPattern < 16);

// Tried in this order; the first match wins.
extern const std::array<TStringCommand, StringCommandCount> StringCommandTable;

// Bit n of entry c: some row has n units and the letter c second. A
// caller that looks up after every unit asks this first.
extern const std::array<uint16_t, 128> StringCommandLengths;
inline bool StringCommandMayMatch(uint16_t second, std::size_t n)
{
    return second < StringCommandLengths.size() && n < 16 && (StringCommandLengths[second] >> n & 1) != 0;
}

// The index of the first row whose pattern has exactly n units, each
// matching, or -1.
int FindStringCommand(const uint16_t *units, std::size_t n);
// The same over bytes.
int FindStringCommand(const uint8_t *bytes, std::size_t n);

// Test window: lets the tests look inside; the program does not call these.
// Whether one unit matches one unit of a row's pattern (the look-ups use
// ranges made from the patterns while compiling).
bool PatternUnitMatches(char16_t pattern, uint16_t unit);
