// The font store: header accessors, cell size, first and last character,
// restoring from the backup set. One group per concern, small hand-made
// fonts.
#include "FontTestKit.h"

#include "foundation/Error.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <random>
#include <stdexcept>
#include <string>

using namespace fonttest;

namespace {

// Ink in the given columns of every row.
void Ink(unichar_data_t &ch, int height, int bpp, int from, int to, int value = -1)
{
    // Works on the reference matrix and repacks with the character's own code, so only the bytes
    // change; from and to are inclusive columns inside the character's width, and a negative value
    // means full ink, e.g. (1 << 2) - 1 = 3 at 2 bits per pixel.
    Pixels p = Unpack(ch, height, bpp);
    for (int y = 0; y < height; ++y)
        for (int x = from; x <= to; ++x)
            p.at(x, y) = value < 0 ? (1 << bpp) - 1 : value;
    // Pack gives back the same width, since the matrix was unpacked at ch.width, so only the data
    // is taken over.
    ch.data = Pack(p, ch.code).data;
}

// Columns of the character that hold ink.
std::pair<int, int> InkColumns(const unichar_data_t &ch, int height, int bpp)
{
    // Gives {-1, -1} for a character without ink, so blank characters can be compared against a
    // plain pair.
    int l, r, t, b;
    if (!InkBox(Unpack(ch, height, bpp), l, r, t, b))
        return {-1, -1};
    return {l, r};
}

// ------------------------------------------------------------- the store

TEST(FontStore, EmptyFontList)
{
    Store s;
    EXPECT_FALSE(s.fc.IsValidFont(0));
    EXPECT_EQ(s.fc.GetCurrFontIndex(), -1);
    // The outputs start at 1 so the check shows that a failed GetCharRange still clears them to 0.
    uint16_t first = 1, last = 1;
    EXPECT_FALSE(s.fc.GetCharRange(0, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(s.fc.GetFontName(0).isEmpty());
    // The size limits and both tables, with as many entries as there are 16-bit codes, exist
    // before any font is loaded.
    EXPECT_EQ(s.fc.MaxCharWidth, 255);
    EXPECT_EQ(s.fc.MaxCharHeight, 255);
    EXPECT_EQ(s.fc.GlyphTable.size(), 65536u);
    EXPECT_EQ(s.fc.FilterTable.size(), 65536u);
}

TEST(FontStore, SelectingFonts)
{
    Store s;
    s.fonts = {MakeFont(0x20, 0x21, 5, 8, 1), MakeFont(0x20, 0x21, 5, 8, 1), MakeFont(0x20, 0x21, 5, 8, 1)};
    // With a non-empty list and no selection made yet, font 0 counts as current.
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 0);
    s.fc.SelectFont(2);
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 2);
    // -1 and 3 lie outside 0..2 and are ignored, so the selection stays at 2.
    s.fc.SelectFont(-1);
    s.fc.SelectFont(3);
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 2);
    // The list shrinks under the store: no current font until one is selected.
    s.fonts.pop_back();
    EXPECT_EQ(s.fc.GetCurrFontIndex(), -1);
    // With no current font, IsCurrProportional throws std::out_of_range rather than answering
    // false.
    EXPECT_THROW(s.fc.IsCurrProportional(), std::out_of_range);
    s.fc.SelectFont(1);
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 1);
    // The list grows while a font is current: the store still finds it.
    s.fonts.resize(40, MakeFont(0x20, 0x21, 5, 8, 1));
    // Bit 0 of the properties is the proportional flag, the same bit MakeFont sets; the store
    // reads it through the grown list at index 1.
    s.fonts[1].header.set_properties(s.fonts[1].header.properties() | 1);
    EXPECT_TRUE(s.fc.IsCurrProportional());
}

TEST(FontStore, GuardedAndUnguardedAccessors)
{
    Store s;
    s.fonts = {MakeFont(0x20, 0x7E, 5, 8, 2)};
    // The two indices just outside a one-font list.
    const int32_t bad[] = {-1, 1};
    // Guarded accessors answer with defaults and guarded setters do nothing; the unguarded ones
    // throw std::out_of_range.
    for (int32_t n : bad) {
        uint16_t a = 9, b = 9;
        EXPECT_FALSE(s.fc.GetCharRange(n, a, b));
        EXPECT_EQ(s.fc.GetCodePage(n), 0);
        s.fc.SetCodePage(n, 1250);
        EXPECT_TRUE(s.fc.GetFontName(n).isEmpty());
        EXPECT_FALSE(s.fc.SetFontName(n, "x"));
        bool symbol = true;
        int32_t h = 3, v = 3;
        EXPECT_FALSE(s.fc.GetSpacing(n, symbol, h, v));
        EXPECT_FALSE(symbol);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(s.fc.GetHorzSpacing(n), 0);
        EXPECT_EQ(s.fc.GetVertSpacing(n), 0);
        // A missing font reports 1 bit per pixel, not 0.
        EXPECT_EQ(s.fc.GetBitsPerPixel(n), 1);
        // These setters return nothing; the comparison after the loop shows they left the font
        // untouched.
        s.fc.SetHorzSpacing(n, 3);
        s.fc.SetFirstChar(n, 0x30);
        s.fc.SetLastChar(n, 0x30);
        // Size, proportional, symbol and character-width accessors do not check the index and
        // throw std::out_of_range.
        EXPECT_THROW(s.fc.GetHeight(n), std::out_of_range);
        EXPECT_THROW(s.fc.GetWidth(n), std::out_of_range);
        EXPECT_THROW(s.fc.SetHeight(n, 9), std::out_of_range);
        EXPECT_THROW(s.fc.SetWidth(n, 9), std::out_of_range);
        EXPECT_THROW(s.fc.IsProportional(n), std::out_of_range);
        EXPECT_THROW(s.fc.SetProportional(n, true), std::out_of_range);
        EXPECT_THROW(s.fc.IsSymbol(n), std::out_of_range);
        EXPECT_THROW(s.fc.SetSymbol(n, true), std::out_of_range);
        EXPECT_THROW(s.fc.SetCharWidth(n, 0x41, 3), std::out_of_range);
    }
    EXPECT_EQ(s.fonts[0], MakeFont(0x20, 0x7E, 5, 8, 2));
    EXPECT_EQ(s.fc.GetBitsPerPixel(0), 2);
    // Works on a font without the store: MakeFont keeps bpp - 1 from bit 4 up, so (4 - 1) << 4
    // reads back as 4.
    EXPECT_EQ(TFontConvert::GetBitsPerPixelOf(MakeFont(1, 1, 1, 1, 4)), 4);
    EXPECT_EQ(s.fc.GetHeight(0), 8);
    EXPECT_EQ(s.fc.GetWidth(0), 5);
}

TEST(FontStore, SpacingSymbolAndCodePage)
{
    Store s;
    s.fonts = {MakeFont(0x20, 0x21, 5, 8, 3, true, 0x04 | 0x08)};
    struct {
        int32_t value;
        uint16_t stored;
    } spacing[] = {{7, 7}, {16, 7}, {-1, 7}, {0, 0}, {15, 15}};
    for (const auto &c : spacing) {
        s.fc.SetHorzSpacing(0, c.value);
        s.fc.SetVertSpacing(0, c.value);
        EXPECT_EQ(s.fc.GetHorzSpacing(0), c.stored) << c.value;
        EXPECT_EQ(s.fc.GetVertSpacing(0), c.stored) << c.value;
    }
    bool symbol = false;
    int32_t h = -1, v = -1;
    EXPECT_TRUE(s.fc.GetSpacing(0, symbol, h, v));
    EXPECT_FALSE(symbol);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(v, 15);
    s.fc.SetSymbol(0, true);
    EXPECT_TRUE(s.fc.IsSymbol(0));
    // For a symbol font GetSpacing still returns true but reports both spacings as 0.
    EXPECT_TRUE(s.fc.GetSpacing(0, symbol, h, v));
    EXPECT_TRUE(symbol);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);

    // The code page lives in the high 16 bits of the properties; setting it must leave the low
    // half as it was.
    const uint32_t low = s.fonts[0].header.properties() & 0xFFFF;
    s.fc.SetCodePage(0, 65001);
    EXPECT_EQ(s.fc.GetCodePage(0), 65001);
    EXPECT_EQ(s.fonts[0].header.properties() & 0xFFFF, low);
    s.fc.SetSymbol(0, false);
    // Clearing the symbol flag drops only bit 1 (value 2) of the low half; 65001 << 16 is
    // 0xFDE90000.
    EXPECT_EQ(s.fonts[0].header.properties(), (65001u << 16) | (low & ~2u));
}

TEST(FontStore, FontNames)
{
    Store s;
    s.fonts = {MakeFont(0x20, 0x21, 5, 8, 1)};
    // The name occupies the first 32 bytes of the raw header; the pointer lets the test read and
    // write them directly.
    uint8_t *field = s.fonts[0].header.bytes.data();

    const QString forty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
    // Forty letters do not fit: 31 are kept and byte 31 holds the terminator.
    EXPECT_TRUE(s.fc.SetFontName(0, forty));
    EXPECT_EQ(s.fc.GetFontName(0), forty.left(31));
    EXPECT_EQ(field[31], 0);
    field[31] = 0; // setting the stored name again writes nothing
    const auto before = s.fonts[0].header.bytes;
    // A name equal to the stored one returns false and leaves every header byte as it was.
    EXPECT_FALSE(s.fc.SetFontName(0, forty.left(31)));
    EXPECT_EQ(s.fonts[0].header.bytes, before);
    // Puts the 31 letters back so that byte 1 still holds 'B' for the empty-name check.
    EXPECT_TRUE(s.fc.SetFontName(0, forty));

    // An empty name clears the first byte only.
    EXPECT_TRUE(s.fc.SetFontName(0, QString()));
    EXPECT_EQ(field[0], 0);
    EXPECT_EQ(field[1], 'B');
    EXPECT_TRUE(s.fc.GetFontName(0).isEmpty());
    // Clearing an already empty name is no change, so false.
    EXPECT_FALSE(s.fc.SetFontName(0, QString()));

    // Through the ANSI code page (1252 unless set otherwise).
    EXPECT_TRUE(s.fc.SetFontName(0, QStringLiteral("Größe €")));
    // In code page 1252 ö is 0xF6 and € is 0x80, at positions 2 and 6 of "Größe €".
    EXPECT_EQ(field[2], 0xF6);
    EXPECT_EQ(field[6], 0x80);
    EXPECT_EQ(s.fc.GetFontName(0), QStringLiteral("Größe €"));

    // A full 32-byte name from a file has no terminator: all 32 are read.
    for (int i = 0; i < 32; ++i)
        field[i] = uint8_t('a' + i % 26);
    // Read without a terminator the name is 32 characters long, one more than SetFontName stores.
    EXPECT_EQ(s.fc.GetFontName(0).size(), 32);
}

TEST(FontStore, BlankCharacters)
{
    // 5 pixels at 3 bits per pixel are 15 bits, 2 bytes a row, times 8 rows gives 16 zero bytes.
    const unichar_data_t ch = TFontConvert::MakeBlankChar(0x41, 5, 8, 3);
    EXPECT_EQ(ch.code, 0x41);
    EXPECT_EQ(ch.width, 5);
    EXPECT_EQ(ch.data, std::vector<uint8_t>(16, 0));
    // The size comes from the font: 12 pixels at 1 bit per pixel are 2 bytes a row, times 3 rows
    // gives 6.
    const unichar_data_t f = TFontConvert::MakeBlankCharFor(MakeFont(1, 1, 12, 3, 1), 7);
    EXPECT_EQ(f.code, 7);
    EXPECT_EQ(f.width, 12);
    EXPECT_EQ(f.data.size(), 6u);
}

TEST(FontStore, WorksOnTheProjectsFontsAndKeepsTheWindowAlive)
{
    // Builds the store over a project's font list instead of a Store, so the edits are checked on
    // project.fonts itself.
    TDevice device;
    TEEProm project(device);
    std::vector<unifont_t> backup;
    TDraw draw;
    TFontConvert fc(project, backup, draw);
    // Codes 0x20..0x29 give 10 characters.
    project.fonts.push_back(MakeFont(0x20, 0x29, 8, 4, 1));

    // Counts keep-alive calls and records texts; each whole-font edit below is expected to call it
    // once for each of the 10 characters.
    vylatest::AnsweringUserInteraction ui;
    fc.SetHeight(0, 6);
    EXPECT_EQ(project.fonts[0].header.height(), 6);
    EXPECT_EQ(ui.keepAlives, 10); // once per character
    ui.keepAlives = 0;
    fc.ShiftCharUp(0, true, 1);
    EXPECT_EQ(ui.keepAlives, 10);
    ui.keepAlives = 0;
    fc.CenterAllChars();
    EXPECT_EQ(ui.keepAlives, 10);
    // None of the three edits records a text.
    EXPECT_TRUE(ui.texts.isEmpty());
}

// ------------------------------------------------------------ cell size

TEST(FontCellSize, Height)
{
    Store s;
    // Character 0x42 of font 0 is repacked at width 3, so the two characters of the proportional
    // font differ in row size.
    s.fonts = {MakeFont(0x41, 0x42, 5, 8, 1, true), MakeFont(0x41, 0x41, 12, 10, 1)};
    s.fonts[0].chars[1] = Pack(Pixels(3, 8, 1), 0x42);
    Ink(s.fonts[0].chars[0], 8, 1, 0, 4);
    s.fc.SelectFont(1);

    s.fc.SetHeight(0, 8); // same height: nothing, not even the selection
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 1);

    // A real change makes the edited font current.
    s.fc.SetHeight(0, 10);
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 0);
    EXPECT_EQ(s.fonts[0].header.height(), 10);
    // Ink stays at the top: 5 inked pixels at 1 bit per pixel are 0xF8 a row, and the two added
    // bottom rows are 0.
    std::vector<uint8_t> expected(8, 0xF8);
    expected.insert(expected.end(), 2, 0);
    EXPECT_EQ(s.fonts[0].chars[0].data, expected);
    EXPECT_EQ(s.fonts[0].chars[1].data.size(), 10u); // 3 pixels: one byte a row

    Ink(s.fonts[1].chars[0], 10, 1, 0, 11);
    // Shrinking keeps the top seven rows; 12 inked pixels pack to 0xFF, 0xF0 a row.
    s.fc.SetHeight(1, 7);
    std::vector<uint8_t> sevenRows;
    for (int y = 0; y < 7; ++y)
        sevenRows.insert(sevenRows.end(), {0xFF, 0xF0});
    EXPECT_EQ(s.fonts[1].chars[0].data, sevenRows);
    EXPECT_EQ(s.fonts[1].header.height(), 7);

    // Each character's row size comes from its own width.
    Store p;
    p.fonts = {MakeFont(0x41, 0x42, 12, 4, 1, true)};
    // Width 3 packs to 1 byte a row and width 12 to 2, so 5 rows give 5 and 10 bytes.
    p.fonts[0].chars[0] = Pack(Pixels(3, 4, 1), 0x41);
    p.fc.SetHeight(0, 5);
    EXPECT_EQ(p.fonts[0].chars[0].data.size(), 5u);
    EXPECT_EQ(p.fonts[0].chars[1].data.size(), 10u);
}

TEST(FontCellSize, OutOfRangeValuesAreRefused)
{
    Store s;
    s.fonts = {MakeFont(0x41, 0x42, 5, 8, 1)};
    const unifont_t before = s.fonts[0];
    // Negative values and values past 16 bits are refused with an EVylaError naming the method;
    // the font stays as it was.
    for (int32_t bad : {-1, -8, 65536, 1 << 30}) {
        try {
            s.fc.SetHeight(0, bad);
            FAIL() << bad;
        } catch (const EVylaError &e) {
            EXPECT_TRUE(e.Text().startsWith("TFontConvert::SetHeight() - ")) << e.Text().toStdString();
        }
        try {
            s.fc.SetWidth(0, bad);
            FAIL() << bad;
        } catch (const EVylaError &e) {
            EXPECT_TRUE(e.Text().startsWith("TFontConvert::SetWidth() - ")) << e.Text().toStdString();
        }
    }
    EXPECT_EQ(s.fonts[0], before);
}

TEST(FontCellSize, WidthOfAProportionalFont)
{
    Store s;
    // The eight inked columns 2..9 of the first character are moved to the left edge and cut to
    // the new 6-wide cell.
    s.fonts = {MakeFont(0x41, 0x43, 10, 3, 1, true)};
    Ink(s.fonts[0].chars[0], 3, 1, 2, 9);
    Ink(s.fonts[0].chars[1], 3, 1, 1, 3);
    s.fc.SetWidth(0, 6);
    EXPECT_EQ(s.fonts[0].header.width(), 6);
    EXPECT_EQ(s.fonts[0].chars[0].width, 6);
    EXPECT_EQ(InkColumns(s.fonts[0].chars[0], 3, 1), std::make_pair(0, 5));
    // Six inked pixels at 1 bit per pixel are 0xFC a row.
    EXPECT_EQ(s.fonts[0].chars[0].data, std::vector<uint8_t>(3, 0xFC));
    // The second character, inked in columns 1..3, ends three columns wide.
    EXPECT_EQ(s.fonts[0].chars[1].width, 3);
    // The blank third character gets a third of the cell: 6 / 3 = 2.
    EXPECT_EQ(s.fonts[0].chars[2].width, 2);
    EXPECT_TRUE(s.fc.IsProportional(0));

    Store t;
    t.fonts = {MakeFont(0x41, 0x41, 10, 3, 1, true)};
    t.fc.SetWidth(0, 4);
    EXPECT_EQ(t.fonts[0].chars[0].width, 2); // 4 / 3 = 1, raised to 2
}

TEST(FontCellSize, WidthOfAMonospacedFont)
{
    Store s;
    s.fonts = {MakeFont(0x41, 0x42, 8, 2, 2)};
    // Ink of value 2 in columns 1..5, five columns wide, at 2 bits per pixel.
    Ink(s.fonts[0].chars[0], 2, 2, 1, 5, 2);
    // A monospaced font gives every character the new cell width and centres its ink.
    s.fc.SetWidth(0, 12);
    EXPECT_FALSE(s.fc.IsProportional(0));
    EXPECT_EQ(s.fonts[0].header.width(), 12);
    for (const unichar_data_t &ch : s.fonts[0].chars)
        EXPECT_EQ(ch.width, 12);
    // Five inked columns in a 12-wide cell leave 7 blank ones, and the left side gets 7 / 2 = 3.
    EXPECT_EQ(InkColumns(s.fonts[0].chars[0], 2, 2), std::make_pair(3, 7)); // 3 blank left, 4 right
    // 12 pixels at 2 bits per pixel are 3 bytes a row, times 2 rows.
    EXPECT_EQ(s.fonts[0].chars[0].data.size(), 2u * 3u);
    EXPECT_EQ(InkColumns(s.fonts[0].chars[1], 2, 2), std::make_pair(-1, -1));
}

TEST(FontCellSize, WidthOfAFontWithoutCharacters)
{
    Store s;
    // A first code above the last gives no characters; the width is still written to the header
    // and the font stays monospaced.
    s.fonts = {MakeFont(0x41, 0x40, 8, 2, 1)};
    s.fonts[0].chars.clear();
    s.fc.SetWidth(0, 12);
    EXPECT_EQ(s.fonts[0].header.width(), 12);
    EXPECT_FALSE(s.fc.IsProportional(0));
}

TEST(FontCellSize, Proportional)
{
    Store s;
    s.fonts = {MakeFont(0x41, 0x41, 8, 2, 1, true), MakeFont(0x41, 0x42, 8, 2, 1)};
    Ink(s.fonts[1].chars[0], 2, 1, 3, 4);
    const unifont_t before = s.fonts[1];

    s.fc.SelectFont(1);
    s.fc.SetProportional(0, true); // already proportional: nothing, selection kept
    // Font 1 is already monospaced, so this changes nothing either.
    s.fc.SetProportional(1, false);
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 1);
    EXPECT_EQ(s.fonts[1], before);

    s.fc.SetProportional(1, true, false); // the flag only
    EXPECT_TRUE(s.fc.IsProportional(1));
    EXPECT_EQ(s.fonts[1].chars, before.chars);

    s.fc.SetProportional(1, false);
    s.fc.SetProportional(1, true); // adjusting the widths
    // Ink in columns 3..4 is moved to the left edge and the width shrinks to those 2 columns.
    EXPECT_EQ(s.fonts[1].chars[0].width, 2);
    EXPECT_EQ(InkColumns(s.fonts[1].chars[0], 2, 1), std::make_pair(0, 1));
    EXPECT_EQ(s.fonts[1].chars[1].width, 2); // blank: 8 / 3

    // Back to monospaced while another font is current.
    s.fc.SelectFont(0);
    s.fc.SetProportional(1, false);
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 0);
    EXPECT_FALSE(s.fc.IsProportional(1));
    // Back to monospaced, each character takes the cell width 8 again and its ink is centred: 2
    // inked columns leave 6, so 3 on the left, columns 3..4.
    EXPECT_EQ(s.fonts[1].chars[0].width, 8);
    EXPECT_EQ(InkColumns(s.fonts[1].chars[0], 2, 1), std::make_pair(3, 4));
}

// ---------------------------------------------- first and last character

TEST(FontFirstLast, Cases)
{
    // Each character's first byte holds its own code, so kept characters can be told from added
    // blank ones.
    auto ascii = [] {
        unifont_t f = MakeFont(0x20, 0x7E, 6, 4, 1);
        for (unichar_data_t &ch : f.chars)
            ch.data[0] = uint8_t(ch.code);
        return f;
    };
    // Counts are last - first + 1, e.g. 0x7E - 0x41 + 1 = 62 and 0x7E - 0x1E + 1 = 97.
    struct Case {
        const char *what;
        bool first;
        uint16_t code;
        size_t count;
        uint16_t firstCode, lastCode;
    } cases[] = {
        {"first up", true, 0x41, 62, 0x41, 0x7E},
        {"first down", true, 0x1E, 97, 0x1E, 0x7E},
        {"first same", true, 0x20, 95, 0x20, 0x7E},
        {"last down", false, 0x7A, 91, 0x20, 0x7A},
        {"last up", false, 0x80, 97, 0x20, 0x80},
        {"last same", false, 0x7E, 95, 0x20, 0x7E},
        {"first to last", true, 0x7E, 1, 0x7E, 0x7E},
        {"last to first", false, 0x20, 1, 0x20, 0x20},
    };
    for (const Case &c : cases) {
        Store s;
        // A one-character font sits at index 0, so the edit on font 1 must also move the selection
        // away from 0.
        s.fonts = {MakeFont(1, 1, 1, 1, 1), ascii()};
        if (c.first)
            s.fc.SetFirstChar(1, c.code);
        else
            s.fc.SetLastChar(1, c.code);
        const unifont_t &f = s.fonts[1];
        EXPECT_EQ(s.fc.GetCurrFontIndex(), 1) << c.what;
        EXPECT_EQ(f.chars.size(), c.count) << c.what;
        EXPECT_EQ(f.header.no_of_chars(), c.count) << c.what;
        EXPECT_EQ(f.header.first_char(), c.firstCode) << c.what;
        EXPECT_EQ(f.header.last_char(), c.lastCode) << c.what;
        for (size_t i = 0; i < f.chars.size(); ++i) {
            const unichar_data_t &ch = f.chars[i];
            // Codes must run without gaps from the new first code; a mismatch stops the case
            // before its data is read.
            ASSERT_EQ(ch.code, c.firstCode + i) << c.what;
            EXPECT_EQ(ch.width, 6) << c.what;
            EXPECT_EQ(ch.data.size(), 4u) << c.what;
            // Kept characters are untouched; added ones are blank.
            const bool kept = ch.code >= 0x20 && ch.code <= 0x7E;
            EXPECT_EQ(ch.data[0], kept ? uint8_t(ch.code) : 0) << c.what;
        }
    }
}

TEST(FontFirstLast, AddedCharactersComeFromTheBackup)
{
    Store s;
    // Proportional font 0x20..0x7E, with a backup set reaching from 0x10 to 0x80.
    s.fonts = {MakeFont(0x20, 0x7E, 8, 2, 1, true)};
    s.backup = {MakeFont(0x10, 0x80, 8, 2, 1, true)};
    Ink(s.backup[0].chars[0x7F - 0x10], 2, 1, 2, 4);
    // Extending to 0x80 adds 0x7F and 0x80, which the backup font holds.
    s.fc.SetLastChar(0, 0x80);
    ASSERT_EQ(s.fonts[0].chars.size(), 97u);
    // Index 0x7F - 0x20 = 95 in the extended font.
    const unichar_data_t &restored = s.fonts[0].chars[0x7F - 0x20];
    EXPECT_EQ(restored.code, 0x7F);
    EXPECT_EQ(restored.width, 8);
    // The backup ink in columns 2..4 lands at 0..2, while the width stays the cell's 8.
    EXPECT_EQ(InkColumns(restored, 2, 1), std::make_pair(0, 2)); // aligned left
    EXPECT_EQ(s.fonts[0].chars.back().code, 0x80);
}

TEST(FontFirstLast, Refusals)
{
    Store s;
    // Font 1 carries the 0x04 property bit, the only difference its refusals can come from.
    s.fonts = {MakeFont(0x20, 0x7E, 6, 4, 1), MakeFont(0x41, 0x43, 6, 4, 1, false, 0x04)};
    const auto before = s.fonts;
    struct {
        bool first;
        int32_t font;
        uint16_t code;
        const char *text;
    } cases[] = {
        {true, 1, 0x42, "SetFirstChar() can't be done on non-contiguous fonts!"},
        {false, 1, 0x42, "SetLastChar() can't be done on non-contiguous fonts!"},
        {true, 0, 0x7F, "TFontConvert::SetFirstChar() - the first character must not lie above the last character"},
        {false, 0, 0x1F, "TFontConvert::SetLastChar() - the last character must not lie below the first character"},
    };
    for (const auto &c : cases) {
        // The other font is made current first, so the check after the catch shows a refused edit
        // still selects the font it was asked for.
        s.fc.SelectFont(1 - c.font);
        try {
            if (c.first)
                s.fc.SetFirstChar(c.font, c.code);
            else
                s.fc.SetLastChar(c.font, c.code);
            FAIL() << c.text;
        } catch (const EVylaError &e) {
            EXPECT_EQ(e.Text(), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(s.fc.GetCurrFontIndex(), c.font);
        EXPECT_EQ(s.fonts, before);
    }
    s.fc.SelectFont(0);
    // Indices -1 and 2 lie outside the two-font list and are ignored: no change and no new
    // selection.
    s.fc.SetFirstChar(-1, 0x30);
    s.fc.SetLastChar(2, 0x30);
    EXPECT_EQ(s.fonts, before);
    EXPECT_EQ(s.fc.GetCurrFontIndex(), 0);
}

// ------------------------------------------------------------- restoring

TEST(FontRestore, Cases)
{
    auto font = [](int width, int height, int bpp, bool proportional) {
        return MakeFont(0x41, 0x44, width, height, bpp, proportional);
    };
    // Starts non-empty so the test can see RestoreChar clear the message.
    QString message = QStringLiteral("stale");

    {   // no backup font at the current index
        Store s;
        s.fonts = {font(8, 3, 1, true), font(8, 3, 1, true)};
        s.backup = {font(8, 3, 1, true)};
        Ink(s.backup[0].chars[0], 3, 1, 0, 7);
        // Font 1 is current and the backup list holds only font 0, so there is nothing to restore
        // from: success, an emptied message and no change.
        s.fc.SelectFont(1);
        const auto before = s.fonts;
        EXPECT_TRUE(s.fc.RestoreChar(0x41, message));
        EXPECT_TRUE(message.isEmpty());
        EXPECT_EQ(s.fonts, before);
    }
    struct Refusal {
        const char *what;
        unifont_t backup;
        uint16_t code;
        const char *reason;
    };
    // A backup font in which 0x42 is missing while 0x41 and 0x43 are kept.
    unifont_t withoutB = font(8, 3, 1, true);
    withoutB.chars.erase(withoutB.chars.begin() + 1);
    const Refusal refusals[] = {
        {"code outside the font", font(8, 3, 1, true), 0x45, "Character does not exist in the backup set."},
        {"code missing in the backup", withoutB, 0x42, "Character does not exist in the backup set."},
        {"other height", font(8, 4, 1, true), 0x41, "Backup character set has different height."},
        {"other depth", font(8, 3, 2, true), 0x41, "Backup character set has different bits per pixel."},
    };
    for (const Refusal &r : refusals) {
        Store s;
        s.fonts = {font(8, 3, 1, true)};
        s.backup = {r.backup};
        // Every backup byte is 0x3C, so any character copied by a refused restore would show.
        for (unichar_data_t &ch : s.backup[0].chars)
            std::fill(ch.data.begin(), ch.data.end(), 0x3C);
        const auto before = s.fonts;
        EXPECT_FALSE(s.fc.RestoreChar(r.code, message)) << r.what;
        // The message is a fixed heading, a form feed, then the reason.
        EXPECT_EQ(message, QStringLiteral("Unable to restore character\f") + QString::fromLatin1(r.reason)) << r.what;
        EXPECT_EQ(s.fonts, before) << r.what;
    }
}

TEST(FontRestore, ProportionalAndMonospaced)
{
    QString message;
    {
        Store s;
        s.fonts = {MakeFont(0x41, 0x42, 6, 3, 1, true)};
        s.backup = {MakeFont(0x41, 0x42, 6, 3, 1, true)};
        // The backup character is 10 pixels wide, wider than the 6-wide cell.
        s.backup[0].chars[0] = Pack(Pixels(10, 3, 1), 0x41); // wider than the cell
        Ink(s.backup[0].chars[0], 3, 1, 2, 9);
        Ink(s.backup[0].chars[1], 3, 1, 3, 4);
        ASSERT_TRUE(s.fc.RestoreChar(0x41, message));
        // The 8 inked columns 2..9 are moved left and cut to the cell: width 6, ink 0..5.
        EXPECT_EQ(s.fonts[0].chars[0].width, 6);
        EXPECT_EQ(InkColumns(s.fonts[0].chars[0], 3, 1), std::make_pair(0, 5));
        ASSERT_TRUE(s.fc.RestoreChar(0x42, message));
        EXPECT_EQ(s.fonts[0].chars[1].width, 6);
        // Ink at 3..4 moves to 0..1, yet the width stays the cell's 6 rather than shrinking to the
        // ink.
        EXPECT_EQ(InkColumns(s.fonts[0].chars[1], 3, 1), std::make_pair(0, 1));
    }
    {
        Store s;
        s.fonts = {MakeFont(0x41, 0x41, 9, 3, 2)};
        s.backup = {MakeFont(0x41, 0x41, 5, 3, 2, true)};
        // One column of value-2 ink at column 4 of a proportional backup 5 wide.
        Ink(s.backup[0].chars[0], 3, 2, 4, 4, 2);
        ASSERT_TRUE(s.fc.RestoreChar(0x41, message));
        EXPECT_EQ(s.fonts[0].chars[0].width, 9);
        // In the 9-wide monospaced font one inked column is centred: (9 - 1) / 2 = 4.
        EXPECT_EQ(InkColumns(s.fonts[0].chars[0], 3, 2), std::make_pair(4, 4));
        const unichar_data_t once = s.fonts[0].chars[0];
        // Restoring the same character again must give the same bytes and an empty message.
        ASSERT_TRUE(s.fc.RestoreChar(0x41, message));
        EXPECT_EQ(s.fonts[0].chars[0], once);
        EXPECT_TRUE(message.isEmpty());
    }
}

} // namespace

// ----------------------------------------------------- whole-font edits

namespace {

// A font of varied characters: blank ones, ink on either edge, full rows,
// single pixels, noise, and a proportional font's varied widths.
unifont_t VariedFont(int bpp, bool proportional, int width, int height, uint32_t seed)
{
    // 96 characters, 0x20..0x7F; the kind of each follows its code modulo 8, kinds 5..7 being
    // noise.
    unifont_t f = MakeFont(0x20, 0x20 + 95, width, height, bpp, proportional);
    // std::mt19937 yields the same sequence for a seed on every platform, so the fonts, and the
    // pinned digests made from them, stay the same as long as the draws keep their order.
    std::mt19937 rng(seed);
    for (unichar_data_t &ch : f.chars) {
        const int kind = ch.code % 8;
        if (proportional)
            ch.width = uint16_t(1 + rng() % uint32_t(width + 3));
        Pixels p(ch.width, height, bpp);
        const int top = int(rng() % uint32_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < ch.width; ++x) {
                int v = 0;
                switch (kind) {
                case 0: break; // blank
                // Value 1 in the leftmost column of each row.
                case 1: v = x == 0 ? 1 : 0; break;
                // Full ink in the rightmost column from row top down.
                case 2: v = x == ch.width - 1 && y >= top ? (1 << bpp) - 1 : 0; break;
                case 3: v = (1 << bpp) - 1; break;
                case 4: v = x == ch.width / 2 && y == top ? 1 : 0; break;
                // About one pixel in three gets a random value, which can itself be 0.
                default: v = rng() % 3 == 0 ? int(rng() % uint32_t(1 << bpp)) : 0; break;
                }
                p.at(x, y) = v;
            }
        ch.data = Pack(p, ch.code).data;
    }
    return f;
}

std::string FontDigest(const unifont_t &f)
{
    // MD5 over the raw header, then each character's code, width and bytes, in list order.
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(f.header.bytes.data()), qsizetype(f.header.bytes.size())));
    for (const unichar_data_t &ch : f.chars) {
        // Code and width are hashed in the machine's byte order, so the pinned digests hold for
        // one byte order.
        const uint16_t head[2] = {ch.code, ch.width};
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(head), sizeof head));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(ch.data.data()), qsizetype(ch.data.size())));
    }
    return hash.result().toHex().toStdString();
}

} // namespace

// Widening and narrowing, proportional and back, centring and automatic
// widths over whole fonts of 1 to 4 bits per pixel: the bytes each step
// leaves are pinned, so that faster code cannot change a single one.
TEST(FontWholeEdits, BytesOfEachStepArePinned)
{
    struct Case {
        int bpp;
        bool proportional;
        int width, height;
        std::vector<std::string> digests; // after each step below
        // Bits past the width in the last byte of every third row.
        bool dirtyPadding = false;
    };
    // Each case lists six digests, one after each of the six steps below.
    const std::vector<Case> cases = {
        {1, false, 10, 12,
         {"52e3302d02e0d378c305d66cbc8d6ef4", "339a2deac8d8232921aa28e143ae50ac", "f3711c74b0bdcd54ef7c7429e6a83559",
          "f3711c74b0bdcd54ef7c7429e6a83559", "339a2deac8d8232921aa28e143ae50ac", "f3711c74b0bdcd54ef7c7429e6a83559"}},
        {2, false, 7, 9,
         {"b308bf9b40130fdcb27959f5a3f7612b", "78f0d20c5799a7845fb7144486cba442", "9283303749ddaee7e5c910ca2b7e0786",
          "9283303749ddaee7e5c910ca2b7e0786", "78f0d20c5799a7845fb7144486cba442", "9283303749ddaee7e5c910ca2b7e0786"}},
        {3, false, 9, 11,
         {"1e9132714a5a4fa414f800cd937cd290", "22e187b8c0fceeb383509f5d33823f6f", "94ce0080ec09c4bd5e982d954015ad4a",
          "94ce0080ec09c4bd5e982d954015ad4a", "22e187b8c0fceeb383509f5d33823f6f", "94ce0080ec09c4bd5e982d954015ad4a"}},
        {4, false, 16, 24,
         {"eb5ad5bb7ea5a7f4c0c85edb62eff97c", "635542a06e6da5891f4cec4d3672bcd4", "2a000e377078f578eb35c503b8984e12",
          "2a000e377078f578eb35c503b8984e12", "635542a06e6da5891f4cec4d3672bcd4", "2a000e377078f578eb35c503b8984e12"}},
        {1, true, 13, 8,
         {"8cbfb5c4f4b2b9827c4fa27d4fef6743", "0ab7f1e967c2de1a8bc7f5214db30263", "94cf0a9831df87f2a5d798970436b655",
          "94cf0a9831df87f2a5d798970436b655", "70e2d4d4dd986e5048d79e1f737340de", "70e2d4d4dd986e5048d79e1f737340de"}},
        {4, true, 6, 5,
         {"b4fdea311761a6f530de86777e2a2afb", "7dc109c10c0f8b9c36eb9aa0aa24dfb7", "461ae191b8a3ac5d92f4b53adf64e461",
          "461ae191b8a3ac5d92f4b53adf64e461", "395fa85bf52a708d8200e93d7306edc2", "395fa85bf52a708d8200e93d7306edc2"}},
        // Rows longer than 16 bytes, and bits set past the width.
        {4, false, 36, 10,
         {"775573b10521fc106c0711c928f9b7af", "6b07993a3929eb905d115be3d2b05ec5", "0d76a941252edfd67e8ff331b470406d",
          "0d76a941252edfd67e8ff331b470406d", "6b07993a3929eb905d115be3d2b05ec5", "0d76a941252edfd67e8ff331b470406d"}},
        {2, true, 70, 6,
         {"5819b237aecc0be4b941c36d5c64e1b1", "f5a80b2b0c704e82a268b4fda2c2cdc3", "9849a47b34bde4caf8db3cd85d37b85e",
          "9849a47b34bde4caf8db3cd85d37b85e", "bc1aaaaa5eee30f10cd3ef49cb88dfff", "bc1aaaaa5eee30f10cd3ef49cb88dfff"}},
        {4, false, 9, 8,
         {"7f7c6543053b2c258d814f94322c0c29", "620e1f9df9c42b8cc63d6de031201dea", "c3f05da7288be65a2ed21e7a0e0cda99",
          "c3f05da7288be65a2ed21e7a0e0cda99", "620e1f9df9c42b8cc63d6de031201dea", "c3f05da7288be65a2ed21e7a0e0cda99"}, true},
        {1, false, 13, 7,
         {"be625a3e47a2f3ca4ff0f00e23f4ce66", "e630641ea602316541a9dfee473a794a", "249aed9cb57fb981a6c18c961bf84e12",
          "249aed9cb57fb981a6c18c961bf84e12", "e630641ea602316541a9dfee473a794a", "249aed9cb57fb981a6c18c961bf84e12"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, " << (c.proportional ? "proportional" : "monospaced")
                                        << ", width " << c.width);
        Store s;
        // Seed from depth and width, so each case gets its own font.
        s.fonts = {VariedFont(c.bpp, c.proportional, c.width, c.height, uint32_t(c.bpp * 100 + c.width))};
        if (c.dirtyPadding)
            for (unichar_data_t &ch : s.fonts[0].chars) {
                // E.g. width 9 at 4 bits per pixel: 36 bits, 5 bytes a row, 36 % 8 = 4 bits used
                // in the last byte, mask 0xFF >> 4 = 0x0F.
                const size_t rowBytes = (size_t(ch.width) * size_t(c.bpp) + 7) / 8;
                const int used = int(size_t(ch.width) * size_t(c.bpp) % 8);
                // When used is 0 the row fills whole bytes, there is no padding and no row is
                // touched.
                for (size_t y = 0; used && y < size_t(c.height); y += 3)
                    ch.data[y * rowBytes + rowBytes - 1] |= uint8_t(0xFF >> used) & uint8_t(ch.code);
            }
        std::vector<std::string> got;
        const auto step = [&] { got.push_back(FontDigest(s.fonts[0])); };
        // Widen by 5, then narrow to 3 below the starting width.
        s.fc.SetWidth(0, c.width + 5);
        step();
        s.fc.SetWidth(0, c.width - 3);
        step();
        s.fc.SetProportional(0, !c.proportional);
        step();
        s.fc.CenterAllChars();
        step();
        s.fc.SetProportional(0, c.proportional);
        step();
        // AutoWidth on a proportional font, after selecting it, is the last step.
        s.fc.SelectFont(0);
        s.fc.SetProportional(0, true);
        s.fc.AutoWidth(0x20, true);
        step();
        EXPECT_EQ(got, c.digests);
    }
}

// A monospaced width change against its steps taken one after the other
// over the whole font (automatic widths, fitting to the new cell, back to
// monospaced and centred), over fonts of 1 to 4 bits per pixel whose rows
// fit one word and do not, widening and narrowing: the same bytes.
TEST(FontWholeEdits, WidthChangeGivesTheBytesOfItsSteps)
{
    // Takes the steps by hand: proportional with width adjustment, new header width, each
    // character fitted to the cell, then back to monospaced.
    const auto stepwise = [](Store &s, int width) {
        s.fc.SelectFont(0);
        s.fc.SetProportional(0, true, true);
        // The font is edited in place through the pointer GetFont returns.
        unifont_t &font = *s.fc.GetFont(0);
        const int height = font.header.height();
        const int bpp = TFontConvert::GetBitsPerPixelOf(font);
        font.header.set_width(uint16_t(width));
        // The loop runs over the index range this call leaves in RangeFirstIndex..RangeLastIndex.
        s.fc.SelectCurrCharRange(true);
        for (int i = s.fc.RangeFirstIndex; i <= s.fc.RangeLastIndex; ++i)
            s.fc.FitCharWidthOf(&font.chars[size_t(i)], width, height, bpp);
        s.fc.SetProportional(0, false);
    };
    const auto compare = [&](int bpp, int width, int target, int height, uint32_t seed) {
        SCOPED_TRACE(testing::Message() << bpp << " bpp, width " << width << " to " << target << ", height " << height);
        // Both stores start from copies of the same font.
        const unifont_t font = VariedFont(bpp, false, width, height, seed);
        Store whole, steps;
        whole.fonts = {font};
        steps.fonts = {font};
        whole.fc.SetWidth(0, target);
        stepwise(steps, target);
        EXPECT_EQ(FontDigest(whole.fonts[0]), FontDigest(steps.fonts[0]));
        // The digest pins the hashed fields; the equality also compares the whole unifont_t.
        EXPECT_EQ(whole.fonts[0], steps.fonts[0]);
    };
    // Tall characters: around the most bytes a character is moved with at once.
    compare(4, 30, 32, 256, 11);
    // Narrowing from 32, and a height of 280 past 256, cover the other side of the same sizes.
    compare(4, 32, 30, 256, 12);
    compare(4, 30, 32, 280, 13);
    int cases = 0;
    for (int bpp : {1, 2, 3, 4})
        for (int width : {1, 3, 8, 13, 16, 31, 33, 40})
            for (int change : {-7, -2, 1, 4, 9}) {
                const int target = width + change;
                if (target < 1)
                    continue;
                // Heights run from 3 to 11.
                compare(bpp, width, target, 3 + (width + bpp) % 9, uint32_t(bpp * 1000 + width * 10 + change + 7));
                ++cases;
            }
    // 4 depths × 8 widths × 5 changes = 160, less 3 skipped a depth, gives 148.
    EXPECT_GT(cases, 140);
}
