// The character set of a conversion, the preview pages and the small
// queries of the font page, on small synthetic fonts.
#include "FontTestKit.h"

#include "fonts/filters/CharFilterTables.h"
#include "project/char_filters/CharFilterFields.h"

#include <gtest/gtest.h>

using namespace fonttest;

namespace {

// Builds a filter over the one range from `from` to `to`. `include` chooses between including and
// excluding, and the defaults give an enabled filter that is not shown.
TCharFilter Filter(bool include, int from, int to, bool enabled = true, bool shown = false)
{
    TCharFilter f;
    SetCharFilterEnabled(f, enabled);
    SetCharFilterInclude(f, include);
    SetCharFilterShown(f, shown);
    // The range count is stored apart from the Ranges vector and is set to match its single entry.
    f.Ranges = {{from, to}};
    SetCharFilterRangeCount(f, 1);
    return f;
}

// The glyph table of a face with glyphs in the given ranges.
void SetGlyphs(TFontConvert &fc, std::vector<TGlyphRange> ranges)
{
    // Only the glyph table written into fc is kept; the lowest, highest and count outputs are
    // dropped. Each range is a first code and a count: the "no glyph" case finds 0x100 missing
    // after {0, 0x100}.
    uint16_t lo, hi;
    int count;
    BuildGlyphTableFromRanges(&ranges, fc.GlyphTable.data(), lo, hi, count);
}

// A non-contiguous font with the given codes, each `width` wide.
unifont_t Sparse(std::vector<uint16_t> codes, int width = 4, int height = 8)
{
    // MakeFont supplies the header and the span from the first to the last code. The characters
    // are then replaced by exactly the given codes, each with a blank bitmap of height rows of
    // RowBytes(width, 1) bytes, and the character count is set to match. The list must not be
    // empty, since front() and back() are read.
    unifont_t f = MakeFont(codes.front(), codes.back(), width, height, 1, true, FONT_NONCONTIGUOUS);
    f.chars.clear();
    for (uint16_t c : codes) {
        unichar_data_t ch;
        ch.code = c;
        ch.width = uint16_t(width);
        ch.data.assign(size_t(height * RowBytes(width, 1)), 0);
        f.chars.push_back(ch);
    }
    f.header.set_no_of_chars(uint16_t(codes.size()));
    return f;
}

void InkAll(unifont_t &f)
{
    // 0xFF sets every bit, including the padding bits of a row, so each character has ink at any
    // bit depth.
    for (unichar_data_t &ch : f.chars)
        std::fill(ch.data.begin(), ch.data.end(), uint8_t(0xFF));
}

} // namespace

// ------------------------------------------------------- character set

TEST(CharSet, OtherCodePagesLeaveTablesAlone)
{
    // The sentinel values in both tables, and first and last at 0x20..0x7F, show that code page
    // 1252 makes BuildUnicodeTables return false without writing any of them.
    Store s;
    s.fc.GlyphTable[0x41] = 0x77;
    s.fc.FilterTable[0x41] = 0x55;
    uint16_t first = 0x20, last = 0x7F;
    TFontSpec spec;
    spec.Name = QStringLiteral("DejaVu Sans");
    EXPECT_FALSE(s.fc.BuildUnicodeTables(spec, 1252, {Filter(true, 0, 0xFFFF)}, first, last));
    EXPECT_EQ(first, 0x20);
    EXPECT_EQ(last, 0x7F);
    EXPECT_EQ(s.fc.GlyphTable[0x41], 0x77);
    EXPECT_EQ(s.fc.FilterTable[0x41], 0x55);
}

TEST(CharSet, Membership)
{
    struct Case {
        const char *name;
        TVCharFilterList filters;
        std::vector<std::pair<uint16_t, bool>> expected;
    };
    // A later filter decides for codes that two filters share, so "include then exclude" drops the
    // capitals and "exclude then include" keeps them. The surrogates 0xD800..0xDFFF stay out even
    // though glyphs and the filter cover them, while 0xD7FF is in. A disabled filter has no
    // effect, and tab, line feed and carriage return stay out of a filter that starts at 0x20.
    const std::vector<Case> cases = {
        {"basic latin", {Filter(true, 0x20, 0x7E)}, {{0x41, true}, {0x09, false}, {0x0A, false}, {0x0D, false}, {0x80, false}}},
        {"include then exclude", {Filter(true, 0x20, 0xFF), Filter(false, 0x41, 0x5A)}, {{0x41, false}, {0x5A, false}, {0x61, true}, {0xE9, true}}},
        {"exclude then include", {Filter(false, 0x41, 0x5A), Filter(true, 0x20, 0xFF)}, {{0x41, true}, {0x5A, true}, {0x61, true}}},
        {"surrogates never", {Filter(true, 0xD000, 0xDFFF)}, {{0xD800, false}, {0xDBFF, false}, {0xDFFF, false}, {0xD7FF, true}}},
        {"disabled filter", {Filter(true, 0x20, 0xFF), Filter(false, 0x41, 0x5A, false)}, {{0x41, true}}},
        {"shown filter", {Filter(true, 0x20, 0xFF, true, true)}, {{0x41, true}, {0x1F, false}}},
        {"no glyph", {Filter(true, 0, 0xFFFF)}, {{0x0100, false}, {0xFFFF, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        // Every case has the same glyphs: 0..0xFF, 0xD000..0xDFFF and 0xFFFF. A code is therefore
        // in the set only when it has a glyph and the filters admit it.
        SetGlyphs(s.fc, {{0, 0x100}, {0xD000, 0x1000}, {0xFFFF, 1}});
        BuildCharFilterTable(c.filters, s.fc.FilterTable.data());
        for (auto [code, in] : c.expected)
            EXPECT_EQ(s.fc.IsCharInSet(code), in) << std::hex << code;
    }
    Store s;
    // A shown filter both admits its codes and marks them with CLASS_SHOWN in the filter table.
    BuildCharFilterTable({Filter(true, 0x20, 0xFF, true, true)}, s.fc.FilterTable.data());
    EXPECT_EQ(s.fc.FilterTable[0x41] & CLASS_SHOWN, CLASS_SHOWN);
}

TEST(CharSet, SmallServices)
{
    Store s;
    s.fonts = {Sparse({0x20, 0x41, 0x42})};
    // Index -1 names no font and still gives 1 bit per pixel; font 0 is a 1-bit sparse font.
    EXPECT_EQ(s.fc.GetBitsPerPixel(-1), 1);
    EXPECT_EQ(s.fc.GetBitsPerPixel(1), 1);

    // Before InitFontHeader the font carries characters, valid info and a filter. The checks below
    // show that all of them are reset besides the header being written; 96 characters is 0x7F -
    // 0x20 + 1.
    unifont_t f = MakeFont(0x30, 0x31, 5, 5, 1);
    f.info.set_valid(1);
    f.filters = {Filter(true, 1, 2)};
    TFontConvert::InitFontHeader(f, 3, 0x20, 0x7F, 12, 14, 4);
    EXPECT_EQ(f.header.properties(), 0x31u);
    EXPECT_EQ(f.header.no_of_chars(), 96);
    EXPECT_EQ(f.header.character_table(), 56u);
    EXPECT_EQ(f.header.font_number(), 3);
    EXPECT_EQ(f.header.horz_spacing(), 1);
    EXPECT_EQ(f.header.vert_spacing(), 1);
    EXPECT_EQ(f.header.font_name(), QByteArray());
    EXPECT_TRUE(f.chars.empty());
    EXPECT_EQ(f.info, font_file_info_t());
    EXPECT_TRUE(f.filters.empty());

    // CopyFontCodes copies the header and each character's code, in the same order, but no bitmap
    // data.
    unifont_t copy;
    TFontConvert::CopyFontCodes(copy, s.fonts[0]);
    EXPECT_EQ(copy.header, s.fonts[0].header);
    ASSERT_EQ(copy.chars.size(), 3u);
    EXPECT_EQ(copy.chars[1].code, 0x41);
    EXPECT_TRUE(copy.chars[1].data.empty());
}

// ------------------------------------------------------- preview pages

TEST(PreviewPages, Pages)
{
    // GetCharRanges for font 0 in an area of width by height returns the preview pages, each as a
    // first and a last code.
    struct Case {
        const char *name;
        unifont_t font;
        int width, height;
        std::vector<TCharsFromTo> expected;
    };
    // A contiguous font without characters still gives one page over its header range.
    unifont_t emptyContiguous = MakeFont(0x20, 0x7E, 4, 8, 1);
    emptyContiguous.chars.clear();
    // A font whose first code is 0 gives no pages at all.
    unifont_t zeroFirst = MakeFont(0, 5, 4, 8, 1);
    // Ten characters of width 4, spacing 1: a line of 30 holds 6 (x = 25
    // before the 6th: 25 + 4 < 30), each line 8 + 1 high.
    unifont_t ten = MakeFont(0x30, 0x39, 4, 8, 1);
    ten.header.set_horz_spacing(1);
    ten.header.set_vert_spacing(1);
    unifont_t symbol = ten;
    symbol.header.set_properties(symbol.header.properties() | FONT_SYMBOL);
    symbol.header.set_horz_spacing(3);
    unifont_t wide = MakeFont(0x41, 0x44, 20, 8, 1);
    // In the two-page cases the second page opens at the last code of the first. For example, 0x35
    // holds the sixth place of the only line and then starts the next page.
    const std::vector<Case> cases = {
        {"fits", ten, 1000, 1000, {{0x30, 0x39}}},
        {"empty contiguous", emptyContiguous, 100, 100, {{0x20, 0x7E}}},
        {"first char 0", zeroFirst, 100, 100, {}},
        {"one line a page", ten, 30, 10, {{0x30, 0x35}, {0x35, 0x39}}},
        // Without spacing a line holds 7 (x = 24 before the 7th).
        {"symbol font", symbol, 30, 10, {{0x30, 0x36}, {0x36, 0x39}}},
        // Each character opens a line; one line fits: one code a page.
        {"narrow area", wide, 10, 10, {{0x41, 0x41}, {0x42, 0x42}, {0x43, 0x43}, {0x44, 0x44}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        s.fonts = {c.font};
        EXPECT_EQ(s.fc.GetCharRanges(0, c.width, c.height), c.expected);
    }
    // With no fonts, index 0 is out of range and GetCharRanges throws std::out_of_range.
    Store s;
    EXPECT_THROW(s.fc.GetCharRanges(0, 10, 10), std::out_of_range);
}

TEST(PreviewPages, IncomingLastCodeIsIgnored)
{
    const unifont_t font = MakeFont(0x30, 0x39, 4, 8, 1);
    // Incoming last codes below first and at the top of the range all give the same result.
    for (uint16_t lastIn : {0, 0x31, 0xFFFF}) {
        uint16_t first = 0x32, last = lastIn;
        TFontConvert::GetPageRange(font, 30, 10, first, last);
        EXPECT_EQ(first, 0x32);
        EXPECT_EQ(last, 0x38); // no spacing: seven of width 4 on a line of 30
    }
}

// ------------------------------------------------------------- queries

TEST(FontQueries, CountsAndFlags)
{
    Store s;
    // The second font has no characters but carries FONT_UNICODE_FILTERS, which IsUnicode reports.
    unifont_t empty = MakeFont(0x20, 0x20, 4, 8, 1, false, FONT_UNICODE_FILTERS);
    empty.chars.clear();
    s.fonts = {MakeFont(0x20, 0x7E, 4, 8, 1), empty};
    // 95 is 0x7E - 0x20 + 1. An empty font or index -1 gives 0, and index 2 is not Unicode because
    // there is no third font.
    EXPECT_EQ(s.fc.GetCharCount(0), 95);
    EXPECT_EQ(s.fc.GetCharCount(1), 0);
    EXPECT_EQ(s.fc.GetCharCount(-1), 0);
    EXPECT_FALSE(s.fc.IsUnicode(0));
    EXPECT_TRUE(s.fc.IsUnicode(1));
    EXPECT_FALSE(s.fc.IsUnicode(2));
    // The names do not follow the mode numbers: mode 1 is "AA3" and mode 2 is "AA2". Modes outside
    // 0..2 give an empty name.
    const std::vector<std::pair<int, QString>> names = {{0, "AA1"}, {1, "AA3"}, {2, "AA2"}, {3, ""}, {-1, ""}};
    for (const auto &[mode, name] : names)
        EXPECT_EQ(GetAntiAliasModeName(mode), name);
}

TEST(FontQueries, SnapToExistingChar)
{
    struct Case {
        uint16_t code;
        bool previous;
        bool found;
        uint16_t result;
    };
    // The font holds 0x30, 0x41, 0x50 and 0x60. An existing code returns true and stays. Any other
    // code returns false and moves: 0x45 goes forward to 0x50 or back to 0x41, 0x10 below the
    // first goes to 0x30 both ways, and 0x70 above the last goes to 0x60 forward but to 0x50 back.
    const std::vector<Case> cases = {
        {0x41, false, true, 0x41}, {0x45, false, false, 0x50}, {0x45, true, false, 0x41},
        {0x10, false, false, 0x30}, {0x10, true, false, 0x30}, {0x70, false, false, 0x60},
        {0x70, true, false, 0x50},
    };
    Store s;
    s.fonts = {Sparse({0x30, 0x41, 0x50, 0x60})};
    // Snapping works on the selected font, so font 0 is selected before the cases run.
    s.fc.SelectFont(0);
    for (const Case &c : cases) {
        uint16_t code = c.code;
        EXPECT_EQ(s.fc.SnapToExistingChar(code, c.previous), c.found) << std::hex << c.code;
        EXPECT_EQ(code, c.result) << std::hex << c.code << " " << c.previous;
    }
    // A store without fonts finds nothing and leaves the code as it was.
    Store none;
    uint16_t code = 0x45;
    EXPECT_FALSE(none.fc.SnapToExistingChar(code, false));
    EXPECT_EQ(code, 0x45);
}

TEST(FontQueries, SampleText)
{
    struct Case {
        const char *name;
        unifont_t font;
        QString expected;
    };
    unifont_t latin = MakeFont(0x20, 0x7E, 4, 8, 1);
    InkAll(latin);
    // Only the space is blank; every code from 0x21 up has ink.
    latin.chars[0].data.assign(latin.chars[0].data.size(), 0); // the space
    unifont_t digits = MakeFont(0x30, 0x39, 4, 8, 1);
    InkAll(digits);
    unifont_t lateA = MakeFont(0x3C, 0x42, 4, 8, 1); // 0x41 among the last three
    InkAll(lateA);
    unifont_t gap = Sparse({0x21, 0x22, 0x30, 0x45, 0x46, 0x47, 0x48});
    InkAll(gap);
    unifont_t gapLate = Sparse({0x21, 0x22, 0x30, 0x45, 0x46});
    InkAll(gapLate);
    unifont_t blank = MakeFont(0x41, 0x45, 4, 8, 1);
    unifont_t twoInked = MakeFont(0x41, 0x45, 4, 8, 1);
    // Only 'B' at index 1 and 'E' at index 4 get an ink byte; the other three characters stay
    // blank.
    twoInked.chars[1].data[0] = 0x80;
    twoInked.chars[4].data[3] = 0x10;
    // The sample holds at most three inked characters. It starts at 'A' when 'A' and two codes
    // after it exist, and the other starts come from the strings below. Blank characters are
    // skipped, so "two inked" gives only "BE" and a blank font gives an empty string.
    const std::vector<Case> cases = {
        {"from A", latin, "ABC"},
        {"range without A", digits, "012"},
        {"A among the last three", lateA, "<=>"},
        {"gap at A", gap, "\"0E"},
        {"gap at A, late", gapLate, "!\"0"},
        {"no ink", blank, ""},
        {"two inked", twoInked, "BE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        s.fonts = {c.font};
        EXPECT_EQ(s.fc.GetCharString(0), c.expected);
    }
    // With no fonts, index 0 gives a null QString rather than throwing.
    Store s;
    EXPECT_EQ(s.fc.GetCharString(0), QString());
}
