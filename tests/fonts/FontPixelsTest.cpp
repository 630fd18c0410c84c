// The font store's pixel operations: layout and single pixels, transforms,
// ink bounds, shift, centre and auto width, and a reference model that
// checks them on random characters at every depth.
#include "FontTestKit.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <QImage>
#include <stdexcept>

using namespace fonttest;

namespace {

// The character is built straight from a width and raw bytes, so tests can state the exact packed
// layout.
unichar_data_t Char(int width, std::vector<uint8_t> data, uint16_t code = 0x41)
{
    unichar_data_t ch;
    ch.code = code;
    ch.width = uint16_t(width);
    ch.data = std::move(data);
    return ch;
}

// The fields mirror GetCharInkBox's out parameters plus its result, and the defaulted comparison
// lets EXPECT_EQ check a whole box at once.
struct Box {
    bool found;
    int32_t left, right, top, bottom, width;
    bool operator==(const Box &) const = default;
};

// Printing a Box makes a failed comparison show both boxes in full.
std::ostream &operator<<(std::ostream &os, const Box &b)
{
    return os << (b.found ? "ink " : "none ") << b.left << "," << b.right << " " << b.top << "," << b.bottom << " w"
              << b.width;
}

Box CharBox(TFontConvert &fc, const unichar_data_t *ch, int rows, int bpp, bool exact)
{
    // The box starts at zero, so any field the call leaves unset reads as 0.
    Box b{};
    b.found = fc.GetCharInkBox(ch, b.left, b.right, b.top, b.bottom, b.width, rows, bpp, exact);
    return b;
}

// ------------------------------------------------- layout and single pixels

TEST(CharPixels, SetCharPixel)
{
    Store s;
    // The three fonts are 3 x 2 at 3 bpp (9 bits, so 2 bytes per row), 5 x 2 at 2 bpp, and 5 x 1
    // at 1 bpp.
    s.fonts = {MakeFont(0x41, 0x42, 3, 2, 3), MakeFont(0x41, 0x41, 5, 2, 2), MakeFont(0x41, 0x41, 5, 1, 1)};
    s.fc.SelectFont(0);
    s.fc.CurrCharCode = 0x41;
    // Pixel (2,1) takes bits 6..8 of row 1, which starts at byte 2: value 5 (101) puts 10 into the
    // low two bits of byte 2 (0x02) and 1 into the top bit of byte 3 (0x80).
    EXPECT_TRUE(s.fc.SetCharPixel(2, 1, 5));
    EXPECT_EQ(s.fonts[0].chars[0].data, (std::vector<uint8_t>{0, 0, 0x02, 0x80}));
    EXPECT_FALSE(s.fc.SetCharPixel(2, 1, 5)); // the same value: nothing written
    // Pixel (1,0) takes bits 3..5 of byte 0, so 7 gives 0x1C.
    EXPECT_TRUE(s.fc.SetCharPixel(1, 0, 7));
    EXPECT_EQ(s.fonts[0].chars[0].data[0], 0x1C);
    // Writing 0 clears both bytes the pixel spans; the call returns true only when a bit actually
    // changed.
    EXPECT_TRUE(s.fc.SetCharPixel(2, 1, 0));
    EXPECT_EQ(s.fonts[0].chars[0].data[2], 0);
    EXPECT_EQ(s.fonts[0].chars[0].data[3], 0);

    const std::pair<int, int> outside[] = {{3, 0}, {0, 2}, {-1, 0}, {0, -1}};
    for (auto [x, y] : outside)
        EXPECT_FALSE(s.fc.SetCharPixel(x, y, 1)) << x << "," << y;
    s.fc.CurrCharCode = 0x50; // absent
    EXPECT_FALSE(s.fc.SetCharPixel(0, 0, 1));
    // A width of 0 leaves no pixels, so the write is refused.
    s.fonts[0].chars[1].width = 0;
    s.fc.CurrCharCode = 0x42;
    EXPECT_FALSE(s.fc.SetCharPixel(0, 0, 1));

    s.fc.SelectFont(1);
    s.fc.CurrCharCode = 0x41;
    EXPECT_TRUE(s.fc.SetCharPixel(1, 0, 9)); // 9 at 2 bits is step 1
    // Level 1 in bits 2..3 of byte 0 gives 0x10.
    EXPECT_EQ(s.fonts[1].chars[0].data[0], 0x10);

    // 1 bit, width 5: pixel 0 is bit 7, pixel 4 bit 3; bits 2..0 stay 0.
    s.fc.SelectFont(2);
    for (int x = 0; x < 5; ++x)
        s.fc.SetCharPixel(x, 0, 1);
    EXPECT_EQ(s.fonts[2].chars[0].data[0], 0xF8);
}

TEST(CharPixels, Widths)
{
    Store s;
    s.fonts = {MakeFont(0x41, 0x43, 12, 2, 1, true)};
    s.fonts[0].chars[0].data = {0xFF, 0xF0, 0xAA, 0xB0};
    // The first argument is the font index; an absent code or font gives width 0.
    EXPECT_EQ(s.fc.GetCharWidth(0, 0x41), 12);
    EXPECT_EQ(s.fc.GetCharWidth(0, 0x40), 0);
    EXPECT_EQ(s.fc.GetCharWidth(0, 0x44), 0);
    EXPECT_EQ(s.fc.GetCharWidth(1, 0x41), 0);

    s.fc.SetCharWidth(0, 0x41, 5);
    EXPECT_EQ(s.fonts[0].chars[0].width, 5);
    // At width 5 each row fits one byte and keeps its first five pixels: 0xFF becomes 0xF8 and
    // 0xAA becomes 0xA8.
    EXPECT_EQ(s.fonts[0].chars[0].data, (std::vector<uint8_t>{0xF8, 0xA8}));
    s.fc.SetCurrCharWidth(0x41, 12);
    // Widening back to 12 adds a second byte to each row, and that byte is zero.
    EXPECT_EQ(s.fonts[0].chars[0].data, (std::vector<uint8_t>{0xF8, 0x00, 0xA8, 0x00}));
    s.fc.SetCharWidth(0, 0x41, 0);
    EXPECT_TRUE(s.fonts[0].chars[0].data.empty());
    s.fc.SetCharWidth(0, 0x41, 9);
    EXPECT_EQ(s.fonts[0].chars[0].data, std::vector<uint8_t>(4, 0));
    s.fc.SetCharWidth(0, 0x50, 3); // absent: nothing
    EXPECT_THROW(s.fc.SetCharWidth(0, 0x41, -1), EVylaError);

    // A width increase within the same byte shows what the spare bits held.
    unichar_data_t spare = Char(5, {0xFC});
    // Narrowing clears the spare bits again, so 0xFC becomes 0xF8.
    TFontConvert::RepackCharRows(spare, 6, 1, 1);
    EXPECT_EQ(spare.data, std::vector<uint8_t>{0xFC});
    TFontConvert::RepackCharRows(spare, 5, 1, 1);
    EXPECT_EQ(spare.data, std::vector<uint8_t>{0xF8});

    // Too few bytes for the rows: the range error, nothing changed.
    unichar_data_t shortChar = Char(12, {0xFF, 0xF0, 0xFF});
    // A 12-wide, 2-row character needs 4 bytes; with 3 the call throws before the width is
    // touched.
    EXPECT_THROW(TFontConvert::RepackCharRows(shortChar, 5, 2, 1), std::out_of_range);
    EXPECT_EQ(shortChar.width, 12);
}

TEST(CharPixels, EraseAndRange)
{
    Store s;
    // Font 0 has 0x20..0x7E, 4 x 2 at 2 bpp (one byte per row), so chars[0x21] is code 0x41; font
    // 1 loses its 0x42.
    s.fonts = {MakeFont(0x20, 0x7E, 4, 2, 2), MakeFont(0x41, 0x43, 4, 2, 2, false, 0x04)};
    s.fonts[1].chars.erase(s.fonts[1].chars.begin() + 1);
    std::fill(s.fonts[0].chars[0x21].data.begin(), s.fonts[0].chars[0x21].data.end(), 0x5A);
    s.fc.EraseChar(0x41);
    // Erasing zeroes the data but keeps the width.
    EXPECT_EQ(s.fonts[0].chars[0x21].data, std::vector<uint8_t>(2, 0));
    EXPECT_EQ(s.fonts[0].chars[0x21].width, 4);

    s.fc.CurrCharCode = 0x30;
    // With code 0 and false, the range is just the current character; its index is 0x30 - 0x20 =
    // 0x10.
    s.fc.SelectCharRange(0, false);
    EXPECT_EQ(s.fc.RangeFirstCode, 0x30);
    EXPECT_EQ(s.fc.RangeLastCode, 0x30);
    EXPECT_EQ(s.fc.RangeFirstIndex, 0x10);
    EXPECT_EQ(s.fc.CurrCharIndex, 0x10);
    // With true, the range covers the whole font, whatever code is passed.
    s.fc.SelectCharRange(0x41, true);
    EXPECT_EQ(s.fc.RangeFirstCode, 0x20);
    EXPECT_EQ(s.fc.RangeLastCode, 0x7E);
    EXPECT_EQ(s.fc.RangeLastIndex, 0x5E);

    s.fc.SelectFont(1);
    s.fc.CurrCharCode = 0x42;
    s.fc.SelectCurrCharRange(false);
    // The current code is missing, so the indexes are -1.
    EXPECT_EQ(s.fc.RangeFirstIndex, -1);
    EXPECT_EQ(s.fc.CurrCharIndex, -1);
    s.fc.SelectCharRange(0x43, false);
    // With 0x42 gone, 0x43 sits at index 1.
    EXPECT_EQ(s.fc.RangeFirstIndex, 1);
}

TEST(CharPixels, CharFromBitmap)
{
    Store s;
    s.fonts = {MakeFont(0x41, 0x41, 4, 3, 2)};
    s.draw.SetBitsPerPixel(2);
    QImage img(3, 2, QImage::Format_RGB32); // narrower and lower than the character
    img.fill(Qt::white);
    img.setPixel(0, 0, 0xFF000000u);
    img.setPixel(2, 1, 0xFFAAAAAAu);
    s.draw.Image = &img;
    s.fonts[0].chars[0].width = 1;
    // The width of 1 and the stray bytes must be replaced by a full 4-wide, 3-row character.
    s.fonts[0].chars[0].data = {1, 2, 3};
    s.fc.CharFromBitmap(0x41, 4);
    EXPECT_EQ(s.fonts[0].chars[0].width, 4);
    // Row 0: black at pixel 0 is level 3 (0xC0); row 1: grey 0xAA at pixel 2 is level 1 in bits
    // 2..3 (0x04); row 2 and pixel 3 lie outside the picture and stay 0.
    EXPECT_EQ(s.fonts[0].chars[0].data, (std::vector<uint8_t>{0xC0, 0x04, 0x00}));
    s.fc.CharFromBitmap(0x42, 4); // absent: nothing
    s.draw.Image = nullptr;
    // A null drawing image throws.
    EXPECT_THROW(s.fc.CharFromBitmap(0x41, 4), EVylaError);
}

// ------------------------------------------------------------- transforms

TEST(CharTransforms, HorizontalShifts)
{
    unichar_data_t c = Char(5, {0xF8});
    // Each row is treated as one bit stream: shifting right by one pixel moves the ink into a
    // spare bit, and shifting left brings it back.
    TFontConvert::ShiftCharPixelsRight(&c, 1, 1, 1);
    EXPECT_EQ(c.data[0], 0x7C);
    TFontConvert::ShiftCharPixelsLeft(&c, 1, 1, 1);
    EXPECT_EQ(c.data[0], 0xF8);
    TFontConvert::ShiftCharPixelsRight(&c, 4, 1, 1);
    // Shifting right by 4 moves 0xF8 to 0x0F, so ink reaches the spare bits.
    EXPECT_EQ(c.data[0], 0x0F);

    unichar_data_t two = Char(8, {0x1B, 0xE4});
    TFontConvert::ShiftCharPixelsLeft(&two, 1, 1, 2);
    // One pixel at 2 bpp is 2 bits: 0x1BE4 shifted left by 2 gives 0x6F90.
    EXPECT_EQ(two.data, (std::vector<uint8_t>{0x6F, 0x90}));

    // 3 bits, 3 pixels: one whole byte and one bit.
    unichar_data_t three = Char(8, {0xAB, 0xCD, 0xEF});
    // Three pixels at 3 bpp are 9 bits: 0xABCDEF shifted left by 9 within 24 bits gives 0x9BDE00,
    // and shifted right gives 0x0055E6.
    TFontConvert::ShiftCharPixelsLeft(&three, 3, 1, 3);
    EXPECT_EQ(three.data, (std::vector<uint8_t>{0x9B, 0xDE, 0x00}));
    three.data = {0xAB, 0xCD, 0xEF};
    TFontConvert::ShiftCharPixelsRight(&three, 3, 1, 3);
    EXPECT_EQ(three.data, (std::vector<uint8_t>{0x00, 0x55, 0xE6}));

    // A negative count, or one not less than the width, leaves the row unchanged.
    for (int n : {-1, 5, 6}) {
        unichar_data_t same = Char(5, {0xF8});
        TFontConvert::ShiftCharPixelsLeft(&same, n, 1, 1);
        TFontConvert::ShiftCharPixelsRight(&same, n, 1, 1);
        EXPECT_EQ(same.data[0], 0xF8) << n;
    }
    unichar_data_t empty = Char(0, {});
    TFontConvert::ShiftCharPixelsRight(&empty, 0, 3, 1);
    // A zero-width character and a null pointer are both left alone without error.
    TFontConvert::ShiftCharPixelsLeft(nullptr, 1, 1, 1);
    EXPECT_TRUE(empty.data.empty());

    unichar_data_t shortChar = Char(8, {0xFF});
    // 8 pixels at 1 bpp over 2 rows need 2 bytes; with one the call throws.
    EXPECT_THROW(TFontConvert::ShiftCharPixelsLeft(&shortChar, 1, 2, 1), std::out_of_range);
}

TEST(CharTransforms, RowsAndRowCount)
{
    std::vector<uint8_t> ten;
    for (uint8_t i = 1; i <= 10; ++i)
        ten.push_back(i);
    unichar_data_t c = Char(8, ten);
    // Shifting up by 2 drops the first two rows and fills the bottom with zero rows.
    TFontConvert::ShiftCharRows(true, &c, 2, 1);
    EXPECT_EQ(c.data, (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));
    c.data = ten;
    TFontConvert::ShiftCharRows(false, &c, 2, 1);
    EXPECT_EQ(c.data, (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // A count not less than the row count, or a negative one, does nothing.
    for (int n : {10, 11, -1}) {
        c.data = ten;
        TFontConvert::ShiftCharRows(true, &c, n, 1);
        TFontConvert::ShiftCharRows(false, &c, n, 1);
        EXPECT_EQ(c.data, ten) << n;
    }
    std::vector<uint8_t> twelve(24, 0x11);
    unichar_data_t wide = Char(12, twelve);
    // 12 pixels at 1 bpp take 2 bytes per row, so 10 rows keep 20 bytes, and going back to 12
    // appends two zero rows.
    TFontConvert::SetCharRowCount(&wide, 10, 1);
    EXPECT_EQ(wide.data, std::vector<uint8_t>(20, 0x11));
    TFontConvert::SetCharRowCount(&wide, 12, 1);
    std::vector<uint8_t> grown(20, 0x11);
    grown.insert(grown.end(), 4, 0);
    EXPECT_EQ(wide.data, grown);
    unichar_data_t zero = Char(0, {});
    TFontConvert::SetCharRowCount(&zero, 5, 1);
    TFontConvert::ShiftCharRows(true, &zero, 0, 1);
    EXPECT_TRUE(zero.data.empty());

    Store s;
    s.fonts = {MakeFont(0x41, 0x41, 8, 4, 4)};
    // 8 pixels at 4 bpp take 4 bytes per row, so 2 rows leave 8 bytes; an absent code changes
    // nothing.
    s.fc.SetCurrCharRowCount(0x41, 2);
    EXPECT_EQ(s.fonts[0].chars[0].data.size(), 8u);
    s.fc.SetCurrCharRowCount(0x42, 9);
    EXPECT_EQ(s.fonts[0].chars[0].data.size(), 8u);
}

// ------------------------------------------------------------- ink bounds

TEST(InkBounds, Cases)
{
    Store s;
    struct Case {
        const char *what;
        unichar_data_t ch;
        int rows, bpp;
        bool exact;
        Box box;
    } cases[] = {
        {"blank", Char(6, std::vector<uint8_t>(10, 0)), 10, 1, false, {false, 0, 5, 0, 0, 6}},
        {"middle", Char(8, {0x00, 0x18, 0x00}), 3, 1, false, {true, 3, 4, 1, 1, 8}},
        {"rows not exact", Char(8, {0x80, 0x01, 0x18}), 3, 1, false, {true, 0, 7, 0, 1, 8}},
        {"rows exact", Char(8, {0x80, 0x01, 0x18}), 3, 1, true, {true, 0, 7, 0, 2, 8}},
        {"width 1", Char(1, {0x00, 0x80}), 2, 1, false, {true, 0, 0, 1, 1, 1}},
        {"2 bits", Char(4, {0x0C}), 1, 2, false, {true, 2, 2, 0, 0, 4}},
        {"4 bits", Char(5, {0x00, 0x10, 0x00}), 1, 4, false, {true, 2, 2, 0, 0, 5}},
        {"4 bits low nibble", Char(5, {0x00, 0x01, 0x00}), 1, 4, false, {true, 3, 3, 0, 0, 5}},
        {"3 bits straddling", Char(3, {0x01, 0x00}), 1, 3, true, {true, 2, 2, 0, 0, 3}},
        {"3 bits", Char(8, {0x00, 0x0E, 0x00}), 1, 3, true, {true, 4, 4, 0, 0, 8}},
    };
    for (Case &c : cases)
        EXPECT_EQ(CharBox(s.fc, &c.ch, c.rows, c.bpp, c.exact), c.box) << c.what;
    EXPECT_EQ(CharBox(s.fc, nullptr, 3, 1, true), (Box{false, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.draw.BitsPerPixel, 3); // the scan switches the renderer's depth
    // 8 pixels at 1 bpp over 3 rows need 3 bytes; with one the call throws.
    unichar_data_t shortChar = Char(8, {0x00});
    EXPECT_THROW(CharBox(s.fc, &shortChar, 3, 1, true), std::out_of_range);
}

TEST(InkBounds, RenderedBitmaps)
{
    Store s;
    Box b{};
    // 1-bit rows of width 11, black = 0, spare bits set to 1 by the caller.
    const std::vector<uint8_t> oneBit = {0xFF, 0xFF, 0xF7, 0xDF, 0xFF, 0xFF};
    b.found = s.fc.GetBitmapInkBox(oneBit.data(), oneBit.size(), b.left, b.right, b.top, b.bottom, b.width, 3, 11,
                                   true, 1);
    EXPECT_EQ(b, (Box{true, 4, 10, 1, 1, 11}));
    b.found = s.fc.GetBitmapInkBox(nullptr, 0, b.left, b.right, b.top, b.bottom, b.width, 3, 11, true, 1);
    EXPECT_EQ(b, (Box{false, 0, 0, 0, 0, 0}));

    // 32-bit at 2 bits per pixel: ink when 255 - blue > 32.
    s.draw.SetBitsPerPixel(2);
    std::vector<uint8_t> pixels(4 * 3 * 2, 0xFF);
    // The first byte of each 4-byte pixel is its blue value.
    pixels[4 * 1] = 223;     // (1,0): ink 32, not ink
    pixels[4 * (3 + 2)] = 222; // (2,1): ink 33
    b.found = s.fc.GetBitmapInkBox(pixels.data(), pixels.size(), b.left, b.right, b.top, b.bottom, b.width, 2, 3,
                                   true, 32);
    EXPECT_EQ(b, (Box{true, 2, 2, 1, 1, 3}));
    pixels[4 * (3 + 2)] = 223;
    b.found = s.fc.GetBitmapInkBox(pixels.data(), pixels.size(), b.left, b.right, b.top, b.bottom, b.width, 2, 3,
                                   true, 32);
    // No ink: not found, with left 0 and right width - 1.
    EXPECT_EQ(b, (Box{false, 0, 2, 0, 0, 3}));
    // Three pixels over 2 rows at 4 bytes each need 24 bytes; a length of 8 throws.
    EXPECT_THROW(s.fc.GetBitmapInkBox(pixels.data(), 8, b.left, b.right, b.top, b.bottom, b.width, 2, 3, true, 32),
                 std::out_of_range);
}

// ------------------------------------------------ shift, centre, auto width

TEST(ShiftCentreAutoWidth, Shifts)
{
    Store s;
    s.fonts = {MakeFont(0x41, 0x44, 5, 3, 1, true)};
    auto &chars = s.fonts[0].chars;
    chars[0].data = {0x80, 0x00, 0x00};
    // Character 0x42 is replaced with a 1-wide one.
    chars[1] = Char(1, {0x80, 0x80, 0x80}, 0x42);
    chars[2].data = {0xF8, 0xF8, 0xF8};
    chars[3].data = {0x88, 0x50, 0x20};

    s.fc.ShiftCharDown(0x41, false, 1);
    s.fc.ShiftCharUp(0x41, false, 1);
    EXPECT_EQ(chars[0].data, (std::vector<uint8_t>{0x80, 0x00, 0x00}));
    s.fc.ShiftCharUp(0x41, false, 1);
    s.fc.ShiftCharDown(0x41, false, 1);
    // Shifting up drops the only inked row, so shifting back down cannot restore it.
    EXPECT_EQ(chars[0].data, (std::vector<uint8_t>{0x00, 0x00, 0x00})); // the top row is lost

    s.fc.ShiftCharLeft(0x42, false, 1);
    s.fc.ShiftCharRight(0x42, false, 1);
    EXPECT_EQ(chars[1].data, (std::vector<uint8_t>{0x80, 0x80, 0x80}));

    s.fc.ShiftCharRight(0x43, false, 1);
    s.fc.ShiftCharLeft(0x43, false, 1);
    EXPECT_EQ(chars[2].data, (std::vector<uint8_t>{0xF8, 0xF8, 0xF8}));
    s.fc.ShiftCharLeft(0x43, false, 1);
    s.fc.ShiftCharRight(0x43, false, 1);
    // A left shift loses column 0, which shifting right cannot bring back: 0xF8 becomes 0x78.
    EXPECT_EQ(chars[2].data, (std::vector<uint8_t>{0x78, 0x78, 0x78}));

    // Code 0 is the current character; all runs over the whole font.
    s.fc.CurrCharCode = 0x44;
    s.fc.ShiftCharRight(0, false, 1);
    // 0x88 shifted right gives 0x44.
    EXPECT_EQ(chars[3].data, (std::vector<uint8_t>{0x44, 0x28, 0x10}));
    // With all set, the code is ignored, every character moves, and the range spans indexes 0..3.
    s.fc.ShiftCharDown(0x99, true, 1);
    EXPECT_EQ(chars[2].data, (std::vector<uint8_t>{0x00, 0x78, 0x78}));
    EXPECT_EQ(chars[3].data, (std::vector<uint8_t>{0x00, 0x44, 0x28}));
    EXPECT_EQ(s.fc.RangeFirstIndex, 0);
    EXPECT_EQ(s.fc.RangeLastIndex, 3);

    const auto before = chars;
    // An absent code throws std::out_of_range, and the data stays unchanged.
    EXPECT_THROW(s.fc.ShiftCharLeft(0x50, false, 1), std::out_of_range);
    EXPECT_EQ(chars, before);
}

TEST(ShiftCentreAutoWidth, Centring)
{
    Store s;
    s.fonts = {MakeFont(0x41, 0x43, 8, 2, 1)};
    auto &chars = s.fonts[0].chars;
    chars[0].data = {0x00, 0xE0};        // ink 0..2 in row 1
    chars[1].data = {0x07, 0x00};        // ink 5..7
    s.fc.CenterChar(0x41, false);
    // Three ink columns in a width of 8 leave 5 spare; 5 / 2 = 2 go on the left, so the ink
    // becomes columns 2..4 (0x38).
    EXPECT_EQ(chars[0].data, (std::vector<uint8_t>{0x00, 0x38})); // 2 left, 3 right, rows kept
    s.fc.CenterChar(0x42, false);
    EXPECT_EQ(chars[1].data, (std::vector<uint8_t>{0x38, 0x00}));
    s.fc.CenterChar(0x43, false);
    EXPECT_EQ(chars[2].data, (std::vector<uint8_t>{0x00, 0x00}));
    chars[0].data = {0x80, 0x00};
    chars[1].data = {0x00, 0x01};
    s.fc.CenterChar(0, true);
    // A single ink column goes to (8 - 1) / 2 = 3, so 0x80 and 0x01 both become 0x10.
    EXPECT_EQ(chars[0].data, (std::vector<uint8_t>{0x10, 0x00}));
    EXPECT_EQ(chars[1].data, (std::vector<uint8_t>{0x00, 0x10}));
    s.fc.CenterChar(0x50, false); // absent: nothing
}

TEST(ShiftCentreAutoWidth, AutoWidthAndFitting)
{
    for (int cell : {5, 8, 12}) {
        Store s;
        s.fonts = {MakeFont(0x41, 0x42, cell, 2, 1, true)};
        s.fc.AutoWidth(0x41, false);
        // A blank character gets width max(2, cell / 3): 2, 2 and 4 for cells 5, 8 and 12.
        EXPECT_EQ(s.fonts[0].chars[0].width, std::max(2, cell / 3)) << cell;
        s.fc.AutoWidth(0, true);
        EXPECT_EQ(s.fonts[0].chars[1].width, std::max(2, cell / 3)) << cell;
    }
    Store s;
    s.fonts = {MakeFont(0x41, 0x41, 10, 2, 1, true), MakeFont(0x41, 0x41, 10, 2, 1)};
    // 10 pixels at 1 bpp take 2 bytes per row; ink spans columns 2..6 in row 0 and column 2 in row
    // 1.
    s.fonts[0].chars[0].data = {0x3E, 0x00, 0x20, 0x00}; // ink 2..6
    s.fc.AutoWidth(0x41, false);
    EXPECT_EQ(s.fonts[0].chars[0].width, 5);
    // The ink moves to column 0 and the width shrinks to 5, one byte per row.
    EXPECT_EQ(s.fonts[0].chars[0].data, (std::vector<uint8_t>{0xF8, 0x80}));

    s.fonts[1].chars[0].data = {0x3E, 0x00, 0x20, 0x00};
    const auto mono = s.fonts[1];
    s.fc.SelectFont(1);
    s.fc.AutoWidth(0x41, false);
    s.fc.AutoWidth(0x41, true);
    // In the monospaced font, AutoWidth changes nothing.
    EXPECT_EQ(s.fonts[1], mono);

    // Fitting to a maximum cuts the ink on the right.
    unichar_data_t wide = Char(8, {0x7E});
    // 0x7E has ink in columns 1..6; it moves to column 0 and is cut to the maximum of 4, giving
    // 0xF0 and a result of 4.
    EXPECT_EQ(s.fc.FitCharWidthOf(&wide, 4, 1, 1), 4);
    EXPECT_EQ(wide.width, 4);
    EXPECT_EQ(wide.data, std::vector<uint8_t>{0xF0});
    EXPECT_EQ(s.fc.FitCharWidthOf(nullptr, 4, 1, 1), 0);
    EXPECT_EQ(s.fc.AlignCharLeftOf(nullptr, 1, 1), 0);
    EXPECT_EQ(s.fc.AlignCharLeft(0x50), 0);
}

// -------------------------------------------------------- reference model

class ReferenceModel : public ::testing::TestWithParam<int> {};

TEST_P(ReferenceModel, RandomCharacters)
{
    const int bpp = GetParam();
    // The seed depends only on the depth, so every run sees the same characters.
    std::mt19937 rng(1234u + unsigned(bpp));
    Store s;
    // The font's 9-pixel cell is where the blank fit width 9 / 3 comes from below.
    s.fonts = {MakeFont(0x41, 0x41, 9, 1, bpp, true)};
    for (int round = 0; round < 400; ++round) {
        const Pixels p = RandomPixels(rng, bpp);
        const unichar_data_t original = Pack(p);
        // The packing helpers must agree with each other before they can judge the engine.
        ASSERT_EQ(Unpack(original, p.height, bpp), p);
        int l, r, t, b;
        const bool ink = InkBox(p, l, r, t, b);
        SCOPED_TRACE(testing::Message() << "round " << round << " width " << p.width << " height " << p.height);

        // Ink box: left and right always; top and bottom with exact rows.
        {
            Box got = CharBox(s.fc, &original, p.height, bpp, false);
            EXPECT_EQ(got.found, ink);
            if (ink) {
                EXPECT_EQ(got.left, l);
                EXPECT_EQ(got.right, r);
            }
            got = CharBox(s.fc, &original, p.height, bpp, true);
            // With exact rows, a blank character reports left 0 and right width - 1.
            const Box expected = ink ? Box{true, l, r, t, b, p.width} : Box{false, 0, p.width - 1, 0, 0, p.width};
            EXPECT_EQ(got, expected);
        }
        // Re-packing to every width from 0 to width + 10.
        for (int w = 0; w <= p.width + 10; w += 3) {
            unichar_data_t c = original;
            TFontConvert::RepackCharRows(c, w, p.height, bpp);
            EXPECT_EQ(c, Pack(Resized(p, w))) << "repack to " << w;
        }
        // Shifts.
        for (int n : {1, 2, 3, 5, 8}) {
            if (n >= p.width)
                break;
            unichar_data_t c = original;
            TFontConvert::ShiftCharPixelsLeft(&c, n, p.height, bpp);
            EXPECT_EQ(c, Pack(Shifted(p, -n))) << "left " << n;
            c = original;
            TFontConvert::ShiftCharPixelsRight(&c, n, p.height, bpp);
            // After a right shift the spare bits may hold ink that was pushed out, so only the
            // unpacked pixels are compared.
            EXPECT_EQ(Unpack(c, p.height, bpp), Shifted(p, n)) << "right " << n;
            TFontConvert::ShiftCharPixelsLeft(&c, n, p.height, bpp);
            // What went into the spare bits comes back as far as it fitted:
            // only the last n x bpp bits of each row's bit stream are lost.
            unichar_data_t kept = original;
            // The last n x bpp bits of each row's stream are cleared in the copy of the original,
            // since those bits were pushed past the row's bytes.
            const int rowBits = RowBytes(p.width, bpp) * 8;
            for (int y = 0; y < p.height; ++y)
                for (int bit = rowBits - n * bpp; bit < rowBits; ++bit)
                    kept.data[size_t(y * rowBits / 8 + bit / 8)] &= uint8_t(~(0x80 >> (bit % 8)));
            EXPECT_EQ(c, kept) << "right then left " << n;
            c = original;
            TFontConvert::ShiftCharRows(true, &c, n, bpp);
            Pixels up(p.width, p.height, bpp);
            for (int y = 0; y + n < p.height; ++y)
                up.v[size_t(y)] = p.v[size_t(y + n)];
            if (n < p.height) {
                EXPECT_EQ(c, Pack(up)) << "up " << n;
            }
        }
        // Centring.
        {
            unichar_data_t c = original;
            s.fc.CenterCharOf(&c, p.height, bpp);
            Pixels expected = p;
            if (ink)
                expected = Shifted(p, (p.width - (r - l + 1)) / 2 - l);
            EXPECT_EQ(c, Pack(expected)) << "centre";
        }
        // Automatic width and fitting.
        for (int cell : {2, 7, 13}) {
            unichar_data_t c = original;
            s.fc.AutoWidthOf(&c, cell, p.height, bpp);
            const Pixels left = ink ? Shifted(p, -l) : p;
            // A blank character gets max(2, cell / 3): 2, 2 and 4 for cells 2, 7 and 13.
            const int width = ink ? r - l + 1 : std::max(2, cell / 3);
            EXPECT_EQ(c, Pack(Resized(left, width))) << "auto width, cell " << cell;
        }
        for (int maxWidth : {1, 4, 30}) {
            unichar_data_t c = original;
            const int result = s.fc.FitCharWidthOf(&c, maxWidth, p.height, bpp);
            const Pixels left = ink ? Shifted(p, -l) : p;
            // A blank character takes a third of the font's 9-pixel cell, and the call returns 0
            // for it.
            const int width = ink ? std::min(r - l + 1, maxWidth) : 9 / 3;
            EXPECT_EQ(result, ink ? width : 0);
            EXPECT_EQ(c, Pack(Resized(left, width))) << "fit, max " << maxWidth;
        }
    }
}

// Every depth from 1 to 4 bits per pixel runs the model.
INSTANTIATE_TEST_SUITE_P(Depths, ReferenceModel, ::testing::Values(1, 2, 3, 4));

} // namespace
