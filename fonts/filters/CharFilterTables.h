#pragma once
// The two 65536-byte per-code tables that decide which characters a Unicode
// font gets: the glyph table (what the chosen font can draw) and the class
// table (what the ordered filter list decides). The caller owns both.
#include "project/CharFilter.h"

#include <cstdint>
#include <vector>

constexpr int CharTableSize = 65536;

// Glyph table bits.
enum : uint8_t {
    GLYPH_REJECTED = 0x01,  // NUL (unless the font has a glyph for it), TAB, LF, CR
    GLYPH_PRESENT = 0x02,   // the font has a glyph for the code
    GLYPH_SURROGATE = 0x04, // 0xD800..0xDFFF, exactly this value
};

// Class table bits.
enum : uint8_t {
    CLASS_REJECTED = 0x01,
    CLASS_INCLUDED = 0x10,
    CLASS_EXCLUDED = 0x20,
    CLASS_SHOWN = 0x80,
};

// One run of glyphs as the font-face layer reports it.
struct TGlyphRange {
    uint32_t First = 0; // first code
    uint32_t Count = 0; // number of consecutive codes with glyphs
};

// Builds the glyph table from a font's glyph ranges, clipped to 0..0xFFFF.
// No list (the font's glyph set could not be read): false; the table and the
// codes are untouched, the count 0. An empty list: false, the table holds
// only the marks for NUL, TAB, LF, CR and the surrogates. Otherwise true,
// with the lowest and highest glyph code and the number of glyphs.
bool BuildGlyphTableFromRanges(const std::vector<TGlyphRange> *ranges, uint8_t *table, uint16_t &lowest,
                               uint16_t &highest, int &count);

// Builds the class table of the filter list: the last enabled filter that
// covers a code decides between included and excluded.
void BuildCharFilterTable(const TVCharFilterList &filters, uint8_t *table);
