// Character output of project fonts (small fonts made here and DejaVu Sans
// converted by the font engine) and the reduction of pictures to grey
// steps.
#include "fonts/engine/FontConvert.h"
#include "foundation/Error.h"
#include "graphics/draw/Draw.h"
#include "project/EEProm.h"
#include "project/Records.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Marks pixels that no character may touch.
constexpr uint32_t kSentinel = 0xFF123456u;

// One glyph: its code, its width in pixels, and its rows packed high bits first.
struct Glyph {
    uint16_t code;
    uint16_t width;
    byte_v_t data;
};

// Builds a font in memory, with the depth put into the properties together with the proportional
// and non-contiguous flags and, optionally, the symbol flag. The first and last codes are taken
// from the first and last glyphs as listed, so glyphs are passed in ascending code order.
unifont_t MakeFont(int bpp, int width, int height, int hs, int vs, std::vector<Glyph> glyphs, bool symbol = false)
{
    unifont_t f;
    f.header.set_width(uint16_t(width));
    f.header.set_height(uint16_t(height));
    f.header.set_horz_spacing(uint16_t(hs));
    f.header.set_vert_spacing(uint16_t(vs));
    f.header.set_properties(uint32_t((bpp - 1) << 4) | FONT_PROPORTIONAL | FONT_NONCONTIGUOUS |
                            (symbol ? FONT_SYMBOL : 0u));
    for (Glyph &g : glyphs) {
        unichar_data_t ch;
        ch.code = g.code;
        ch.width = g.width;
        ch.data = std::move(g.data);
        f.chars.push_back(std::move(ch));
    }
    if (!f.chars.empty()) {
        f.header.set_first_char(f.chars.front().code);
        f.header.set_last_char(f.chars.back().code);
    }
    f.header.set_no_of_chars(uint16_t(f.chars.size()));
    return f;
}

// A surface over a sentinel-filled image with the font's depth and clip
// limits at the image's size.
struct Surface {
    TDraw d;
    QImage image;
    // The font is kept only as a pointer, so it must outlive the surface. The clip limits are set
    // to the image size so that only the image cuts characters.
    Surface(const unifont_t &font, int w, int h)
        : image(w, h, QImage::Format_RGB32)
    {
        image.fill(kSentinel);
        d.Image = &image;
        d.Font = &font;
        d.SetBitsPerPixel(font.header.BitsPerPixel());
        d.ClipRight = uint16_t(w);
        d.ClipBottom = uint16_t(h);
        d.SetPage(0);
        d.SetColumn(0);
    }
    // Opaque pixel that glyph value v is drawn with.
    uint32_t Step(int v) const { return 0xFF000000u | d.Colors->GetRGBColorStep(v); }
};

// Returns the text of the EVylaError that f throws, or an empty string if f returns normally;
// other exceptions pass through.
template <class F>
QString ErrorText(F &&f)
{
    try {
        f();
    } catch (const EVylaError &e) {
        return e.Text();
    }
    return QString();
}

// ------------------------------------------------------------ cells

TEST(CharOut, CellsAndPixelValues)
{
    struct Case {
        const char *name;
        unifont_t font;
        uint16_t code;
        std::vector<std::vector<int>> rows; // expected values of the cell, row by row
        int column;                         // cursor column afterwards
    };
    // A 5-wide 1-bit character: a frame around the cell plus column 5 of
    // spacing, which is background.
    byte_v_t box{0xF8, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xF8};
    // Each character is drawn from column 1, row 2 of a 12 x 6 image. Its cell is the glyph width
    // plus horizontal spacing by the height plus vertical spacing, and the spacing is drawn in
    // step 0. Packing examples: 2-bit 0x1B is 00 01 10 11, values 0 to 3; 3-bit 0xE2 0x80 is 111
    // 000 101, values 7, 0, 5; 4-bit 0xF8 gives 15 and 8. A symbol font draws just its 2 x 2
    // glyph, and a missing code draws a blank cell of the font width 3 plus spacing 1.
    std::vector<Case> cases{
        {"1-bit 5 x 8 with one column of spacing",
         MakeFont(1, 5, 8, 1, 0, {{'A', 5, box}}),
         'A',
         {{1, 1, 1, 1, 1, 0},
          {1, 0, 0, 0, 1, 0},
          {1, 0, 0, 0, 1, 0},
          {1, 0, 0, 0, 1, 0},
          {1, 0, 0, 0, 1, 0},
          {1, 0, 0, 0, 1, 0},
          {1, 0, 0, 0, 1, 0},
          {1, 1, 1, 1, 1, 0}},
         6},
        {"2-bit 0x1B", MakeFont(2, 4, 1, 0, 0, {{'B', 4, {0x1B}}}), 'B', {{0, 1, 2, 3}}, 4},
        {"3-bit 0xE2 0x80", MakeFont(3, 3, 1, 0, 0, {{'C', 3, {0xE2, 0x80}}}), 'C', {{7, 0, 5}}, 3},
        {"4-bit with a row of vertical spacing", MakeFont(4, 2, 1, 0, 1, {{'D', 2, {0xF8}}}), 'D', {{15, 8}, {0, 0}}, 2},
        {"symbol font ignores its spacing", MakeFont(1, 2, 2, 3, 3, {{'E', 2, {0x80, 0x40}}}, true), 'E',
         {{1, 0}, {0, 1}}, 2},
        {"missing code: blank cell of the font's width", MakeFont(1, 3, 2, 1, 0, {{'A', 1, {0x80, 0x80}}}), 'Z',
         {{0, 0, 0, 0}, {0, 0, 0, 0}}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(c.font, 12, 6);
        s.d.SetColumn(1);
        s.d.SetRow(2);
        s.d.CharOut(c.code, false);
        // The column moves on by the cell width from its start at 1.
        EXPECT_EQ(s.d.Column, c.column + 1);
        EXPECT_EQ(s.d.Row, 2);
        EXPECT_EQ(s.d.Page, 0);
        const int h = int(c.rows.size()), w = int(c.rows[0].size());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inCell = x >= 1 && x < 1 + w && y >= 2 && y < 2 + h;
                const uint32_t want = inCell ? s.Step(c.rows[size_t(y - 2)][size_t(x - 1)]) : kSentinel;
                ASSERT_EQ(s.image.pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(CharOut, InkBoundsWidenWithDrawnInk)
{
    // Byte 0x20 sets only the third pixel of the middle row. Drawn from (4, 5), the ink therefore
    // lies at (6, 6), and all four bounds meet there.
    const unifont_t font = MakeFont(1, 3, 3, 0, 0, {{'A', 3, {0x00, 0x20, 0x00}}});
    Surface s(font, 10, 10);
    s.d.SetColumn(4);
    s.d.SetRow(5);
    s.d.CharOut('A', false);
    EXPECT_EQ(s.d.InkLeft, 6);
    EXPECT_EQ(s.d.InkRight, 6);
    EXPECT_EQ(s.d.InkTop, 6);
    EXPECT_EQ(s.d.InkBottom, 6);
}

TEST(CharOut, LineControlsAndRawCodes)
{
    // Codes 10 and 13 are defined as glyphs, 10 all ink and 13 blank, so the raw calls below draw
    // something that can be checked.
    const unifont_t font = MakeFont(1, 2, 4, 1, 2, {{10, 2, {0xC0, 0xC0, 0xC0, 0xC0}}, {13, 2, {0, 0, 0, 0}}});
    Surface s(font, 60, 30);
    s.d.SetColumn(40);
    s.d.SetRow(3);
    // Without raw, 13 returns the column to 0 and keeps the row.
    s.d.CharOut(13, false);
    EXPECT_EQ(s.d.Column, 0);
    EXPECT_EQ(s.d.Row, 3);
    s.d.SetColumn(40);
    // Without raw, 10 moves down by the height plus vertical spacing (4 + 2 rows), keeps the
    // column and draws nothing.
    s.d.CharOut(10, false);
    EXPECT_EQ(s.d.Column, 40);
    EXPECT_EQ(s.d.Row, 3 + 4 + 2);
    EXPECT_EQ(s.image.pixel(40, 9), kSentinel);
    // Raw: drawn as characters.
    s.d.CharOut(10, true);
    EXPECT_EQ(s.d.Column, 43);
    EXPECT_EQ(s.image.pixel(40, 9), s.Step(1));
    s.d.CharOut(13, true);
    EXPECT_EQ(s.d.Column, 46);
    EXPECT_EQ(s.image.pixel(43, 9), s.Step(0));
}

TEST(CharOut, ClippingAtTheLimitsAndAtTheImage)
{
    byte_v_t full(8, 0xFF);
    // An 8 x 8 all-ink glyph with spacing 2 makes a 10 x 10 cell. Drawn from (3, 2) on a 12 x 9
    // image, its ink covers columns 3 to 10 and the spacing starts at 11. The cursor stops at the
    // cut edge.
    const unifont_t font = MakeFont(1, 8, 8, 2, 2, {{'A', 8, full}});
    struct Case {
        const char *name;
        int clipRight, clipBottom; // limits
        int x1, y1;                // the cell's cut edges on a 12 x 9 image, drawn from (3, 2)
    } cases[] = {
        {"at the clip limits", 7, 6, 7, 6},
        {"limits beyond the image cut at the image", 400, 300, 12, 9},
        {"limits at the maximum", 0xFFFF, 0xFFFF, 12, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(font, 12, 9);
        s.d.ClipRight = uint16_t(c.clipRight);
        s.d.ClipBottom = uint16_t(c.clipBottom);
        s.d.SetColumn(3);
        s.d.SetRow(2);
        s.d.CharOut('A', false);
        EXPECT_EQ(s.d.Column, c.x1);
        EXPECT_EQ(s.d.Row, 2);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inCell = x >= 3 && x < c.x1 && y >= 2 && y < c.y1;
                // The row bound never cuts on 9 rows, since glyph rows run from 2 to 9.
                const bool ink = x < 11 && y < 10;
                ASSERT_EQ(s.image.pixel(x, y), inCell ? s.Step(ink ? 1 : 0) : kSentinel) << x << "," << y;
            }
        // The column past the image draws nothing more.
        const QImage before = s.image;
        // The cursor now sits at the clip limit or the image width, so another character draws
        // nothing.
        s.d.CharOut('A', false);
        EXPECT_EQ(s.image, before);
    }
}

TEST(CharOut, Refusals)
{
    // Only 3 of the 4 rows of data are given.
    const unifont_t font = MakeFont(1, 4, 4, 0, 0, {{'A', 4, {0xF0, 0xF0, 0xF0}}}); // one row short
    Surface s(font, 8, 8);
    // Short data: the rows before the missing byte are drawn.
    EXPECT_THROW(s.d.CharOut('A', false), std::out_of_range);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(s.image.pixel(0, y), s.Step(1)) << y;
    EXPECT_EQ(s.image.pixel(0, 3), kSentinel);

    // Out of range: nothing drawn, cursor kept.
    Surface t(font, 8, 8);
    t.d.SetColumn(2);
    // Column 8 on an 8-wide image is refused: OutOfRange is set and the column stays at 2.
    t.d.SetColumn(8);
    ASSERT_TRUE(t.d.OutOfRange);
    const QImage before = t.image;
    t.d.CharOut('A', false);
    EXPECT_EQ(t.d.Column, 2);
    EXPECT_EQ(t.image, before);

    TDraw d;
    QImage image(8, 8, QImage::Format_RGB32);
    d.Image = &image;
    // Without a font, CharOut throws before it looks at the image.
    EXPECT_EQ(ErrorText([&] { d.CharOut('A', false); }), "CharOut: Internal error - no font");
    QImage rgb888(8, 8, QImage::Format_RGB888);
    d.Image = &rgb888;
    d.Font = &font;
    // With a font set, a 24-bit image is refused with the 32-bit message.
    EXPECT_EQ(ErrorText([&] { d.CharOut('A', false); }), "CharOut: Internal error - 32 bit color bitmap expected");
}

TEST(TextOut, DrawsUpToTheFirstZeroAndRepaintsOnce)
{
    // A's cell is 2 + 1 = 3 wide and B's is 1 + 1 = 2.
    const unifont_t font = MakeFont(1, 2, 2, 1, 0, {{'A', 2, {0xC0, 0xC0}}, {'B', 1, {0x80, 0x00}}});
    Surface s(font, 20, 4);
    int repaints = 0;
    s.d.OnImageChanged = [&] { ++repaints; };
    // Even empty text calls OnImageChanged once.
    s.d.TextOut(u"", false);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(s.d.Column, 0);
    // Drawing stops at the zero, so only A and B are drawn.
    s.d.TextOut(u"AB\0A", false);
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(s.d.Column, 3 + 2);
    // The view's explicit length includes the zero and a B after it, so stopping there is
    // TextOut's own check.
    s.d.TextOut(std::u16string_view(u"BA\0B", 4), false);
    EXPECT_EQ(repaints, 3);
    EXPECT_EQ(s.d.Column, 5 + 2 + 3);
    // A default view draws nothing, yet still notifies.
    s.d.TextOut(std::u16string_view(), false);
    EXPECT_EQ(repaints, 4);
    s.d.OnImageChanged = nullptr;
    s.d.TextOut(u"A", false); // no hook: nothing else happens
}

// ------------------------------------------------------------ real fonts

struct Converted {
    std::vector<unifont_t> fonts{1};
    std::vector<unifont_t> backup;
    TDraw draw;
    // fc is built from the members above it, which are declared first so that they exist when it
    // is. The single font slot is the index 0 that the conversion fills.
    TFontConvert fc{fonts, backup, draw};
};

TEST(TextOut, DejaVuCharactersReadBackAsStored)
{
    // The sample mixes letter pairs, digits, and accented Latin-1 letters.
    const std::u16string sample = u"Quartz glyph jinx 0123456789 AVAWAY \u00C5\u00E9\u00DF!";
    for (int bpp : {1, 2, 4}) {
        SCOPED_TRACE(bpp);
        Converted c;
        int32_t mode = 0;
        uint16_t top = 0;
        TFontSpec spec;
        spec.Name = QStringLiteral("DejaVu Sans");
        spec.Size = 12;
        // The conversion must succeed and give the requested depth before anything is drawn.
        ASSERT_TRUE(c.fc.ConvertWindowsFont(0, spec, 1252, 0x20, 0xFF, {}, top, bpp, nullptr, mode));
        const unifont_t &font = c.fonts[0];
        ASSERT_EQ(font.header.BitsPerPixel(), bpp);
        const int height = font.header.height();
        // Only the low four bits of horz_spacing are used as the spacing.
        const int hs = font.header.horz_spacing() & 0x0F;

        TDraw d;
        QImage image(1200, height + 4, QImage::Format_RGB32);
        image.fill(kSentinel);
        d.Image = &image;
        d.Font = &font;
        d.SetBitsPerPixel(bpp);
        d.ClipRight = uint16_t(image.width());
        d.ClipBottom = uint16_t(image.height());
        d.SetPage(0);
        d.SetColumn(0);
        d.TextOut(sample, false);

        int x = 0;
        for (char16_t code : sample) {
            // Each cell is copied out and read back row by row with CreateRowData. The bytes must
            // equal the glyph's stored rows, which take (width * bpp + 7) / 8 bytes each.
            const unichar_data_t *ch = TEEProm::FindChar(font, uint16_t(code));
            ASSERT_NE(ch, nullptr) << int(code);
            const int rowBytes = (ch->width * bpp + 7) / 8;
            const QImage cell = image.copy(x, 0, ch->width, height);
            std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
            for (int y = 0; y < height; ++y) {
                d.CreateRowData(&cell, y, row.data(), ch->width);
                const byte_v_t stored(ch->data.begin() + y * rowBytes, ch->data.begin() + (y + 1) * rowBytes);
                ASSERT_EQ(row, stored) << "code " << int(code) << " row " << y;
            }
            // The spacing columns after each glyph must be white, which is step 0 on the default
            // background.
            for (int s = 0; s < hs; ++s)
                for (int y = 0; y < height; ++y)
                    ASSERT_EQ(image.pixel(x + ch->width + s, y), 0xFFFFFFFFu);
            x += ch->width + hs;
        }
        // The cursor ends after the last spacing, and nothing past it is touched.
        EXPECT_EQ(d.Column, x);
        EXPECT_EQ(image.pixel(x, 0), kSentinel);
    }
}

// ------------------------------------------------------------ grey levels

TEST(ConvertToGrayLevels, GreyBoundaries)
{
    // One pixel for each grey value from 0 to 255.
    QImage greys(256, 1, QImage::Format_RGB32);
    for (int v = 0; v < 256; ++v)
        greys.setPixel(v, 0, qRgb(v, v, v));
    struct Case {
        int bpp;
        std::vector<int> firstOfEachLevel; // darkest level first
    } cases[] = {{1, {0, 128}}, {2, {0, 63, 127, 191}}, {3, {0, 29, 61, 93, 125, 157, 189, 221}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bpp);
        QImage image = greys;
        // The picture is converted in place to RGB32 and keeps its size.
        TDraw::ConvertToGrayLevels(image, c.bpp);
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        ASSERT_EQ(image.size(), greys.size());
        const int levels = 1 << c.bpp;
        const TAColors ramp(levels, 0x000000, 0xFFFFFF);
        for (int v = 0; v < 256; ++v) {
            int e = 0;
            while (e + 1 < int(c.firstOfEachLevel.size()) && v >= c.firstOfEachLevel[size_t(e + 1)])
                ++e;
            ASSERT_EQ(image.pixel(v, 0), 0xFF000000u | ramp.GetRGBColorStep(levels - 1 - e)) << v;
        }
    }
}

TEST(ConvertToGrayLevels, ColoursFormatsAndReadBack)
{
    // Pure red, green and blue have the luminances 54, 182 and 18.
    QImage rgb(3, 1, QImage::Format_ARGB32);
    rgb.setPixel(0, 0, 0xFFFF0000u);
    rgb.setPixel(1, 0, 0xFF00FF00u);
    rgb.setPixel(2, 0, 0xFF0000FFu);
    for (int bpp : {1, 2, 3, 4}) {
        SCOPED_TRACE(bpp);
        const int levels = 1 << bpp;
        QImage image = rgb;
        TDraw::ConvertToGrayLevels(image, bpp);
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        // Read back as font data the values are L - 1 - e.
        TDraw d;
        d.SetBitsPerPixel(bpp);
        uint8_t bytes[2] = {0, 0};
        d.CreateRowData(&image, 0, bytes, 3);
        int values[3];
        for (int i = 0; i < 3; ++i) {
            int v = 0;
            for (int b = 0; b < bpp; ++b) {
                const int bit = i * bpp + b;
                // Bits are taken high first, bpp per pixel, in the order CreateRowData packs them.
                v = v * 2 + ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
            }
            values[i] = v;
        }
        const int luminance[3] = {54, 182, 18};
        for (int i = 0; i < 3; ++i) {
            // The band index for a luminance is (lum + levels / 2 - 1) / (256 / levels), capped at
            // the last band. Example at 2 bits: green 182 gives (182 + 1) / 64 = 2, read back as 4
            // - 1 - 2 = 1; red 54 and blue 18 give band 0, read back as 3.
            const int e = std::min((luminance[i] + levels / 2 - 1) / (256 / levels), levels - 1);
            EXPECT_EQ(values[i], levels - 1 - e) << i;
        }
    }
    // A 16-bit picture expands as the controller's colours do: 0x8410 is
    // grey 128, white at one bit; 0x7C0F is (120, 128, 120), luminance 125
    // and black (Qt's bit replication makes it (123, 130, 123), 128, white).
    QImage rgb16(2, 1, QImage::Format_RGB16);
    reinterpret_cast<uint16_t *>(rgb16.scanLine(0))[0] = 0x8410;
    reinterpret_cast<uint16_t *>(rgb16.scanLine(0))[1] = 0x7C0F;
    TDraw::ConvertToGrayLevels(rgb16, 1);
    EXPECT_EQ(rgb16.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(rgb16.pixel(1, 0), 0xFF000000u);
    // An indexed picture and an empty one.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    // Indexed pictures go through their colour table, so index 1 becomes white and index 0 black.
    TDraw::ConvertToGrayLevels(indexed, 1);
    EXPECT_EQ(indexed.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(indexed.pixel(1, 0), 0xFF000000u);
    QImage empty;
    // A null picture stays null and nothing is thrown.
    TDraw::ConvertToGrayLevels(empty, 2);
    EXPECT_TRUE(empty.isNull());
    QImage keep = rgb;
    // Depth 5 throws and leaves the picture as it was.
    EXPECT_THROW(TDraw::ConvertToGrayLevels(keep, 5), EVylaError);
    EXPECT_EQ(keep, rgb);
}

} // namespace
