// The character set of a conversion: the glyph and filter tables of the
// font store, the membership test, and the small services around a
// conversion.
#include "fonts/engine/FontConvert.h"

#include "fonts/filters/CharFilterTables.h"
#include "project/EEProm.h"

// Builds the per-code glyph and filter tables of a Unicode conversion, tests a code against both,
// and sets up or copies font headers. BuildGlyphTable feeds the face's Unicode ranges to
// BuildGlyphTableFromRanges; BuildUnicodeTables fills the store's GlyphTable and FilterTable,
// which IsCharInSet then reads by code. Both tables are indexed directly by code, so each must
// already hold an entry for every code tested.
constexpr uint32_t UnicodeCodePage = 65001;

bool BuildGlyphTable(const TFontSpec &font, uint8_t *table, uint16_t &lowest, uint16_t &highest, int &count)
{
    std::vector<TUnicodeRange> faceRanges;
    const bool known = GetFontUnicodeRanges(font, faceRanges);
    std::vector<TGlyphRange> ranges;
    if (known) {
        ranges.reserve(faceRanges.size());
        for (const TUnicodeRange &r : faceRanges)
            ranges.push_back({r.First, r.Count});
    }
    // A face whose glyph set cannot be read gives an empty character set.
    if (!BuildGlyphTableFromRanges(&ranges, table, lowest, highest, count) || !known) {
        lowest = 0;
        highest = 0;
        return false;
    }
    return true;
}

bool TFontConvert::BuildUnicodeTables(const TFontSpec &font, uint32_t codePage, const TVCharFilterList &filters,
                                      uint16_t &first, uint16_t &last)
{
    if (codePage != UnicodeCodePage)
        return false;
    uint16_t lowest = 0, highest = 0;
    int count = 0;
    // The result is not checked: a face whose glyphs cannot be read still returns true here, with
    // first = last = 0.
    BuildGlyphTable(font, GlyphTable.data(), lowest, highest, count);
    first = lowest;
    last = highest;
    BuildCharFilterTable(filters, FilterTable.data());
    return true;
}

bool TFontConvert::IsCharInSet(uint16_t code) const
{
    // In the set only when the glyph is present, not rejected, not a surrogate, and its filter
    // class is included.
    const uint8_t glyph = GlyphTable[code];
    return (glyph & (GLYPH_REJECTED | GLYPH_PRESENT | GLYPH_SURROGATE)) == GLYPH_PRESENT &&
           (FilterTable[code] & CLASS_INCLUDED);
}

void TFontConvert::InitFontHeader(unifont_t &font, uint16_t n, uint16_t first, uint16_t last, uint16_t width,
                                  uint16_t height, int32_t bitsPerPixel)
{
    font.header = font_table_t();
    font.header.set_font_number(n);
    font.header.set_character_table(56);
    // Example: first 32 and last 126 give 95 characters.
    font.header.set_no_of_chars(uint16_t(int(last) - int(first) + 1));
    font.header.set_first_char(first);
    font.header.set_last_char(last);
    font.header.set_width(width);
    font.header.set_height(height);
    // The depth is stored as bitsPerPixel - 1 in two bits from bit 4: 1 bit gives 0, 4 bits give
    // 0x30.
    font.header.set_properties(FONT_PROPORTIONAL | (uint32_t((bitsPerPixel - 1) & 3) << 4));
    font.header.set_horz_spacing(1);
    font.header.set_vert_spacing(1);
    font.chars.clear();
    TEEProm::ClearFont(font);
}

void TFontConvert::CopyFontCodes(unifont_t &destination, const unifont_t &source)
{
    destination.chars.reserve(destination.chars.size() + source.chars.size());
    // Only code and width are copied, so the added characters hold no pixel bytes; the header
    // copied afterwards replaces the destination's.
    for (const unichar_data_t &ch : source.chars) {
        unichar_data_t copy;
        copy.code = ch.code;
        copy.width = ch.width;
        destination.chars.push_back(std::move(copy));
    }
    destination.header = source.header;
}
