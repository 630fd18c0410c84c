// Finding characters by code, and decoding legacy one-bit flash fonts.
#include "project/EEProm.h"

#include "foundation/Characters.h"
#include "foundation/ProgramOptions.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

namespace {

unifont_t FontWithCodes(std::initializer_list<uint16_t> codes, uint32_t properties)
{
    // The codes are stored in the order given, and the header range is taken from the first and
    // last of them. The list must not be empty, since front() and back() are read.
    unifont_t f;
    f.header.set_properties(properties);
    for (uint16_t code : codes) {
        unichar_data_t c;
        c.code = code;
        c.width = 8;
        f.chars.push_back(c);
    }
    f.header.set_first_char(f.chars.front().code);
    f.header.set_last_char(f.chars.back().code);
    return f;
}

unifont_t Contiguous(uint16_t first, uint16_t last)
{
    unifont_t f;
    // The loop variable is an int so that last = 0xFFFF ends the loop. A uint16_t counter would
    // wrap to 0 and never exceed last.
    for (int code = first; code <= last; ++code) {
        unichar_data_t c;
        c.code = uint16_t(code);
        f.chars.push_back(c);
    }
    f.header.set_first_char(first);
    f.header.set_last_char(last);
    return f;
}

// Pixels of the two monochrome forms, addressed independently of the codec.
bool PagePixel(const byte_v_t &data, size_t start, int width, int x, int y)
{
    // Page form: each byte holds 8 vertical pixels of one column, with bit y % 8 in byte x of page
    // y / 8. With width 10, pixel (3, 10) is bit 2 of byte start + 13.
    return data.at(start + size_t(x) + size_t(y / 8) * size_t(width)) & (1u << (y % 8));
}
bool RowPixel(const byte_v_t &data, int width, int x, int y)
{
    // Row form: each row is padded to whole bytes, with the leftmost pixel in the top bit. With
    // width 10 there are 2 bytes per row, and pixel (9, 1) is mask 0x40 in byte 3.
    const int rowBytes = (width + 7) / 8;
    return data.at(size_t(y) * size_t(rowBytes) + size_t(x / 8)) & (0x80u >> (x % 8));
}

byte_v_t Pattern(size_t bytes, uint32_t seed)
{
    // A linear congruential step that takes bits 16 to 23 of the state. The same seed always gives
    // the same bytes, so failures are repeatable.
    byte_v_t b(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = uint8_t(seed >> 16);
    }
    return b;
}

font_qkt52xx_t FixedLegacy(uint16_t first, uint16_t last, uint16_t width, uint16_t height)
{
    font_qkt52xx_t f;
    f.header.set_font_name("Legacy");
    f.header.set_font_number(3);
    f.header.set_first_char(first);
    f.header.set_last_char(last);
    f.header.set_no_of_chars(uint16_t(last - first + 1));
    f.header.set_width(width);
    f.header.set_height(height);
    f.header.set_horz_spacing(1);
    f.header.set_vert_spacing(2);
    // Each character takes width × pages bytes. For 10 × 12 that is 10 × 2 = 20 bytes, and four
    // characters give the 80 checked in FixedWidthDecoding.
    const size_t perChar = size_t(width) * ((height + 7u) / 8u);
    f.bitmap = Pattern(perChar * size_t(last - first + 1), 7);
    return f;
}

// Widths 3, 9, 12, stored out of order in the pixel block.
font_qkt52xx_t ProportionalLegacy(uint16_t height)
{
    font_qkt52xx_t f;
    f.header.set_first_char(0x41);
    f.header.set_last_char(0x43);
    f.header.set_height(height);
    f.header.set_width(12);
    f.header.set_properties(FONT_PROPORTIONAL);
    const uint16_t widths[3] = {3, 9, 12};
    // The block is sized for the highest offset, 100, plus 3 × pages for the width-3 character,
    // plus 16 spare bytes. The other two characters end well before 100; for height 13, 40 + 12 ×
    // 2 = 64.
    const uint32_t offsets[3] = {100, 0, 40};
    const size_t pages = (height + 7u) / 8u;
    f.bitmap = Pattern(100 + 3 * pages + 16, 11);
    for (int i = 0; i < 3; ++i) {
        character_data_qkt52xx_t e;
        e.set_code(0xFFFF); // the code field plays no part
        e.set_width(widths[i]);
        e.set_offset(offsets[i]);
        f.chars.push_back(e);
    }
    return f;
}

// Checks every pixel of each decoded row-form character against the page-form source. A
// fixed-width character starts at i × width × pages, and a proportional one at its entry's offset.
// Row data is (width + 7) / 8 bytes per row, so 10 × 12 gives 2 × 12 = 24 bytes.
void ExpectSamePixels(const font_qkt52xx_t &legacy, const unifont_t &font)
{
    const int height = legacy.header.height();
    const bool proportional = legacy.header.properties() & FONT_PROPORTIONAL;
    ASSERT_EQ(font.chars.size(), size_t(legacy.header.last_char() - legacy.header.first_char() + 1));
    for (size_t i = 0; i < font.chars.size(); ++i) {
        const unichar_data_t &c = font.chars[i];
        EXPECT_EQ(c.code, legacy.header.first_char() + i);
        const int width = proportional ? legacy.chars[i].width() : legacy.header.width();
        const size_t start = proportional ? legacy.chars[i].offset() : i * size_t(width) * ((height + 7u) / 8u);
        ASSERT_EQ(c.width, width);
        ASSERT_EQ(c.data.size(), size_t((width + 7) / 8 * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(RowPixel(c.data, width, x, y), PagePixel(legacy.bitmap, start, width, x, y))
                    << "char " << i << " x " << x << " y " << y;
    }
}

} // namespace

TEST(FontLookup, ContiguousFont)
{
    const unifont_t f = Contiguous(32, 126);
    // In a contiguous font the index is code − first: 65 − 32 = 33. Codes outside 32..126 give −1.
    EXPECT_EQ(TEEProm::GetCharIndex(f, 65), 33);
    EXPECT_EQ(TEEProm::GetCharIndex(f, 31), -1);
    EXPECT_EQ(TEEProm::GetCharIndex(f, 127), -1);
    EXPECT_EQ(TEEProm::GetNextCharIndex(f, 126), -1);
    // A code below the range gives the first character. The next code after the last one is
    // reported as 0.
    EXPECT_EQ(TEEProm::GetNextCharIndex(f, 10), 0);
    EXPECT_EQ(TEEProm::GetNextCharIndex(f, 65), 34);
    EXPECT_EQ(TEEProm::GetNextCharCode(f, 65), 66);
    EXPECT_EQ(TEEProm::GetNextCharCode(f, 126), 0);
    EXPECT_EQ(TEEProm::FindCharIndex(f, 65), 33);
}

TEST(FontLookup, NonContiguousFont)
{
    unifont_t f = FontWithCodes({65, 200, 8364}, FONT_NONCONTIGUOUS);
    EXPECT_EQ(TEEProm::GetCharIndex(f, 200), 1);
    EXPECT_EQ(TEEProm::GetCharIndex(f, 150), -1);
    EXPECT_EQ(TEEProm::GetCharIndex(f, 8365), -1);
    // For a missing code, the next index is that of the first higher code: 150 gives 200, which is
    // index 1.
    EXPECT_EQ(TEEProm::GetNextCharIndex(f, 150), 1);
    EXPECT_EQ(TEEProm::GetNextCharIndex(f, 65), 1);
    EXPECT_EQ(TEEProm::GetNextCharIndex(f, 8364), -1);
    EXPECT_EQ(TEEProm::GetNextCharCode(f, 200), 8364);
    EXPECT_EQ(TEEProm::GetNextCharCode(f, 8364), 0);
    // Code 0 is below every entry, so the first code, 65, comes back.
    EXPECT_EQ(TEEProm::GetNextCharCode(f, 0), 65);
    ASSERT_NE(TEEProm::FindChar(f, 8364), nullptr);
    EXPECT_EQ(TEEProm::FindChar(f, 8364), &f.chars[2]);
    EXPECT_EQ(TEEProm::FindChar(f, 8363), nullptr);
    EXPECT_EQ(TEEProm::FindChar(f, 0xFFFF), nullptr);

    // Codes compare unsigned.
    unifont_t high = FontWithCodes({0x7FFF, 0x8000, 0xFFFF}, FONT_NONCONTIGUOUS);
    // Codes 0x8000 and up sort above 0x7FFF. Compared as signed 16-bit values they would come
    // first and these lookups would fail.
    EXPECT_EQ(TEEProm::GetCharIndex(high, 0xFFFF), 2);
    EXPECT_EQ(TEEProm::GetNextCharCode(high, 0x7FFF), 0x8000);
    EXPECT_EQ(TEEProm::GetNextCharIndex(high, 0xFFFF), -1);

    unifont_t empty;
    const unifont_t &constEmpty = empty;
    // Both the non-const and the const overloads return null on an empty font.
    EXPECT_EQ(TEEProm::FindChar(empty, 0), nullptr);
    EXPECT_EQ(TEEProm::FindChar(constEmpty, 65), nullptr);
    EXPECT_EQ(TEEProm::FindCharIndex(empty, 65), -1);
}

TEST(FontLookup, SortByCode)
{
    unifont_t f = FontWithCodes({0xFFFF, 65, 0x8000, 7, 65}, FONT_NONCONTIGUOUS);
    // Sorting is ascending by unsigned code, and duplicate codes are kept.
    TEEProm::SortChars(f);
    std::vector<uint16_t> codes;
    for (const unichar_data_t &c : f.chars)
        codes.push_back(c.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{7, 65, 65, 0x8000, 0xFFFF}));
}

TEST(LegacyFont, FixedWidthDecoding)
{
    vylatest::AnsweringUserInteraction user;
    const font_qkt52xx_t legacy = FixedLegacy(65, 68, 10, 12);
    EXPECT_EQ(legacy.bitmap.size(), 4u * 20u);

    const font_qkt52xx_t rows = TEEProm::FlashFontToRowForm(legacy);
    // Row form needs 2 bytes per row × 12 rows = 24 bytes per character, against 20 in page form.
    // The header is copied unchanged.
    EXPECT_EQ(rows.bitmap.size(), 4u * 24u);
    EXPECT_EQ(rows.header, legacy.header);

    unifont_t font;
    font.filters.resize(1);
    font.info.set_valid(1);
    TEEProm::FlashFontToUnifont(font, legacy);
    ExpectSamePixels(legacy, font);
    for (const unichar_data_t &c : font.chars)
        EXPECT_EQ(c.data.size(), 24u);
    EXPECT_EQ(font.header.font_name(), QByteArray("Legacy"));
    EXPECT_EQ(font.header.font_number(), 3);
    EXPECT_EQ(font.header.horz_spacing(), 1);
    EXPECT_EQ(font.header.vert_spacing(), 2);
    EXPECT_EQ(font.header.extras(), 0u);
    // Conversion copies the name, number and spacings, clears extras and the info's valid flag,
    // and leaves filters as they were.
    EXPECT_EQ(font.info.valid(), 0);
    EXPECT_EQ(font.filters.size(), 1u); // the filters stay
    // With four characters, at least eight keep-alives are expected.
    EXPECT_GE(user.keepAlives, 8);      // the user interface breathes per character
}

TEST(LegacyFont, ProportionalDecoding)
{
    for (uint16_t height : {5, 8, 13}) {
        SCOPED_TRACE(height);
        const font_qkt52xx_t legacy = ProportionalLegacy(height);
        const font_qkt52xx_t rows = TEEProm::FlashFontToRowForm(legacy);
        // The entries now point into the row-form block, one after the other.
        EXPECT_EQ(rows.chars[0].offset(), 0u);
        // Row-form entries follow code order, whatever the legacy offsets. Widths 3, 9 and 12 take
        // 1, 2 and 2 bytes per row, which gives offsets 0, 1 × h and 3 × h and a total of 5 × h.
        EXPECT_EQ(rows.chars[1].offset(), 1u * height);
        EXPECT_EQ(rows.chars[2].offset(), 3u * height);
        EXPECT_EQ(rows.bitmap.size(), 5u * height);
        unifont_t font;
        TEEProm::FlashFontToUnifont(font, legacy);
        ExpectSamePixels(legacy, font);
    }
}

TEST(LegacyFont, BadFontsRaiseTheRangeErrorOrGiveNothing)
{
    // Fewer entries than codes.
    font_qkt52xx_t legacy = ProportionalLegacy(8);
    legacy.chars.pop_back();
    unifont_t font;
    // With the last entry removed, the third code has no entry and the range error is thrown.
    EXPECT_THROW(TEEProm::FlashFontToUnifont(font, legacy), std::out_of_range);

    // Offsets and pixel blocks that do not hold the characters.
    legacy = ProportionalLegacy(8);
    legacy.chars[1].set_offset(0xFFFFFFFFu);
    EXPECT_THROW(TEEProm::FlashFontToRowForm(legacy), std::out_of_range);
    legacy = ProportionalLegacy(8);
    // Character 0 is 3 bytes wide with one page, so starting 2 bytes before the end runs one byte
    // past it.
    legacy.chars[0].set_offset(uint32_t(legacy.bitmap.size()) - 2);
    EXPECT_THROW(TEEProm::FlashFontToRowForm(legacy), std::out_of_range);
    legacy = FixedLegacy(65, 68, 10, 12);
    // One byte short of the 80 the four characters need.
    legacy.bitmap.resize(legacy.bitmap.size() - 1);
    EXPECT_THROW(TEEProm::FlashFontToUnifont(font, legacy), std::out_of_range);
    legacy = FixedLegacy(0, 1, 8, 8);
    legacy.header.set_width(0xFFFF);
    legacy.header.set_height(0xFFFF);
    legacy.header.set_last_char(0xFFFF);
    // A width, height and last code of 0xFFFF demand far more bytes than the block holds, and the
    // range error is raised.
    EXPECT_THROW(TEEProm::FlashFontToUnifont(font, legacy), std::out_of_range);

    // A last character below the first: no characters, not 65536.
    legacy = FixedLegacy(65, 68, 10, 12);
    legacy.header.set_first_char(70);
    legacy.header.set_last_char(60);
    // Entries already in the font are dropped, not kept, when the range is empty.
    font.chars.resize(3);
    TEEProm::FlashFontToUnifont(font, legacy);
    EXPECT_TRUE(font.chars.empty());
    EXPECT_TRUE(TEEProm::FlashFontToRowForm(legacy).bitmap.empty());
}

TEST(LegacyFont, CodePageOfTheCharacters)
{
    WriteProgramOption(QStringLiteral("AnsiCodePage"), QStringLiteral("1250"));
    ReloadAnsiCodePage();
    font_qkt52xx_t legacy = FixedLegacy(65, 66, 8, 8);
    legacy.header.set_properties(0x0000);
    unifont_t font;
    TEEProm::FlashFontToUnifont(font, legacy);
    // The top 16 bits of the properties carry the code page. When they are zero, the ANSI page
    // from the program option (1250 here) is used. The low 16 bits are copied as they are.
    EXPECT_EQ(font.header.code_page_field(), 1250);
    EXPECT_EQ(font.header.properties() & 0xFFFF, 0u);

    legacy.header.set_properties((65001u << 16) | FONT_SYMBOL);
    TEEProm::FlashFontToUnifont(font, legacy);
    EXPECT_EQ(font.header.code_page_field(), 65001);
    EXPECT_EQ(font.header.properties() & 0xFFFF, uint32_t(FONT_SYMBOL));

    // The option persists beyond this test, so 1252 is written back and its effect checked.
    WriteProgramOption(QStringLiteral("AnsiCodePage"), QStringLiteral("1252"));
    ReloadAnsiCodePage();
    EXPECT_EQ(GetAnsiCodePage(), 1252);
}

TEST(LegacyFont, ConvertEveryFontInOrder)
{
    // A proportional font one entry short of its codes cannot be converted.
    font_qkt52xx_t shortTable = ProportionalLegacy(8);
    shortTable.chars.pop_back();
    struct Case {
        const char *name;
        std::vector<font_qkt52xx_t> legacy;
        int bad; // the index returned, -1 when all convert
    };
    const Case cases[] = {
        {"all convert", {FixedLegacy(65, 68, 10, 12), ProportionalLegacy(8)}, -1},
        {"none", {}, -1},
        {"the second is bad", {ProportionalLegacy(5), shortTable, FixedLegacy(65, 68, 10, 12)}, 1},
        {"the first is bad", {shortTable, ProportionalLegacy(8)}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unifont_t> fonts(5);
        // The result is the index of the first font that fails, or −1. The five starting entries
        // are replaced by the converted fonts, so the size shows where conversion stopped.
        EXPECT_EQ(TEEProm::ConvertFlashFonts(fonts, c.legacy), c.bad);
        // The fonts before the bad one, or all of them, in order.
        const size_t converted = c.bad < 0 ? c.legacy.size() : size_t(c.bad);
        ASSERT_EQ(fonts.size(), converted);
        for (size_t i = 0; i < converted; ++i)
            ExpectSamePixels(c.legacy[i], fonts[i]);
    }
}
