// RGB565 conversion with a transparent value no visible pixel uses, and
// colour tables turned into controller palettes.
#include "foundation/Error.h"
#include "graphics/convert/Rgb565Conversion.h"
#include "graphics/draw/AColors.h"
#include "project/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Returns the text of an EVylaError thrown by f, or an empty string when f returns normally; any
// other exception passes through.
QString ErrorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EVylaError &e) {
        return e.Text();
    }
    return QString();
}

// Reads pixel x of row y as a raw 16-bit value, so the image must hold 16 bits per pixel, as RGB16
// does.
uint16_t At16(const QImage &image, int x, int y) { return reinterpret_cast<const uint16_t *>(image.constScanLine(y))[x]; }

// The highest value no pixel of the picture holds, found by scanning.
int FreeValueByScanning(const QImage &rgb16, const std::vector<QPoint> &skip)
{
    // One flag per RGB565 value. Points in skip are not counted, so transparent pixels leave their
    // own colour free. The search runs down from 0xFFFF, and -1 means all 65536 values are taken.
    std::vector<bool> used(65536, false);
    for (int y = 0; y < rgb16.height(); ++y)
        for (int x = 0; x < rgb16.width(); ++x)
            if (std::find(skip.begin(), skip.end(), QPoint(x, y)) == skip.end())
                used[At16(rgb16, x, y)] = true;
    for (int v = 0xFFFF; v >= 0; --v)
        if (!used[size_t(v)])
            return v;
    return -1;
}

// White uses 0xFFFF, so 0xFFFE is free. (255, 255, 0xF0) takes 0xFFFE because 0xF0 >> 3 = 30,
// which leaves 0xFFFD. Alpha 127 counts as transparent and 128 as opaque.
TEST(Rgb565Conversion, AlphaBoundaryAndFreeValues)
{
    struct Case {
        const char *name;
        std::vector<QRgb> pixels; // a row of ARGB pixels
        uint16_t freeValue;
    } cases[] = {
        {"white in the picture", {qRgba(255, 255, 255, 255), qRgba(1, 2, 3, 0)}, 0xFFFE},
        {"white and 0xFFFE", {qRgba(255, 255, 255, 255), qRgba(255, 255, 0xF0, 255), qRgba(9, 9, 9, 10)}, 0xFFFD},
        {"alpha 127 is transparent, 128 is not", {qRgba(255, 255, 255, 127), qRgba(255, 255, 255, 128)}, 0xFFFE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(int(c.pixels.size()), 1, QImage::Format_ARGB32);
        std::vector<QPoint> transparent;
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, 0, c.pixels[size_t(x)]);
            if (qAlpha(c.pixels[size_t(x)]) < 128)
                transparent.push_back(QPoint(x, 0));
        }
        TSourcePicture p{image, false, 0};
        // The start value 0x4321 matches no case, so each match proves the conversion wrote the
        // free value.
        uint16_t value = 0x4321;
        ASSERT_TRUE(ConvertTo16Bit(p, value));
        ASSERT_EQ(p.image.format(), QImage::Format_RGB16);
        EXPECT_EQ(value, c.freeValue);
        // Cross-checks the result against a brute-force scan of the same picture converted without
        // transparency, with the transparent pixels skipped.
        EXPECT_EQ(int(value), FreeValueByScanning(Convert24to16Colors(image), transparent));
        for (int x = 0; x < image.width(); ++x) {
            const bool t = qAlpha(c.pixels[size_t(x)]) < 128;
            // Transparent pixels must hold the free value, and every other pixel its own RGB565
            // colour.
            EXPECT_EQ(At16(p.image, x, 0), t ? value : TAColors::RGB24ToRGB565(c.pixels[size_t(x)] & 0xFFFFFF)) << x;
        }
    }
}

TEST(Rgb565Conversion, FixedTransparentColourIn24Bits)
{
    QImage image(3, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, qRgb(10, 20, 30));
    image.setPixel(1, 0, qRgb(200, 100, 50));
    image.setPixel(2, 0, qRgb(10, 20, 30));
    TSourcePicture p{image, true, 0x1E140A}; // TColor of (10, 20, 30)
    uint16_t value = 0;
    ASSERT_TRUE(ConvertTo16Bit(p, value));
    // No pixel is white, so 0xFFFF is free and replaces both pixels of the fixed colour.
    EXPECT_EQ(value, 0xFFFF);
    EXPECT_EQ(At16(p.image, 0, 0), 0xFFFF);
    EXPECT_EQ(At16(p.image, 1, 0), TAColors::RGB24ToRGB565(0xC86432));
    EXPECT_EQ(At16(p.image, 2, 0), 0xFFFF);
}

TEST(Rgb565Conversion, EveryValueInUse)
{
    // 256 x 256 opaque pixels holding each RGB565 value once (expanded the
    // program's way, so each comes back unchanged), then a row of
    // transparent pixels.
    QImage image(256, 257, QImage::Format_ARGB32);
    // Row 256 is transparent, so the conversion needs a value while all 65536 are already used by
    // opaque pixels.
    for (int v = 0; v < 65536; ++v)
        image.setPixel(v % 256, v / 256, 0xFF000000u | TAColors::RGB565ToRGB24(uint16_t(v)));
    for (int x = 0; x < 256; ++x)
        image.setPixel(x, 256, qRgba(0, 0, 0, 0));
    TSourcePicture p{image, false, 0};
    uint16_t value = 0x1234;
    ASSERT_TRUE(ConvertTo16Bit(p, value));
    EXPECT_EQ(value, 0x1234);
    int holders = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint16_t v = uint16_t(y * 256 + x);
            const uint16_t got = At16(p.image, x, y);
            holders += got == 0x1234;
            // With nothing free, the caller's value 0x1234 is kept. The one opaque pixel holding
            // it moves to 0x1214, which differs only in the lowest green bit (0x20), so no opaque
            // pixel shares the transparent value.
            ASSERT_EQ(got, v == 0x1234 ? 0x1214 : v) << x << "," << y;
        }
    EXPECT_EQ(holders, 0);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(At16(p.image, x, 256), 0x1234);
}

TEST(Rgb565Conversion, RefusalsChangeNothing)
{
    // No transparency: false, untouched.
    QImage plain(2, 2, QImage::Format_RGB32);
    plain.fill(Qt::red);
    TSourcePicture p{plain, false, 0};
    uint16_t value = 7;
    // With no transparency and no fixed colour, the call returns false and leaves both the picture
    // and the value as they were.
    EXPECT_FALSE(ConvertTo16Bit(p, value));
    EXPECT_EQ(p.image, plain);
    EXPECT_EQ(value, 7);
    // A fixed colour on an 8-bit picture: the conversion's text, no change.
    QImage indexed(2, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0)});
    indexed.fill(0);
    TSourcePicture q{indexed, true, 0};
    // A fixed colour on an 8-bit picture throws the conversion's text, again without touching the
    // picture or the value.
    EXPECT_EQ(ErrorText([&] { ConvertTo16Bit(q, value); }), "Convert24to16Colors(): Not a 24 or 32-bit color format");
    EXPECT_EQ(q.image, indexed);
    EXPECT_EQ(value, 7);
}

TEST(Rgb565Conversion, PalettesFromColourTables)
{
    // Both a 1-bit and a 24-bit format are rejected as not 8-bit, and an Indexed8 image with no
    // colour table fails to give entries.
    for (QImage::Format f : {QImage::Format_Mono, QImage::Format_RGB888}) {
        palette_16bit_t p;
        EXPECT_EQ(ErrorText([&] { Create16bitPalette(QImage(4, 4, f), p, 0, false); }),
                  "Create16bitPalette(): Not a 8-bit color format");
    }
    palette_16bit_t p;
    EXPECT_EQ(ErrorText([&] { Create16bitPalette(QImage(4, 4, QImage::Format_Indexed8), p, 0, false); }),
              "Create16bitPalette(): Unable to get palette entries");

    QImage image(2, 2, QImage::Format_Indexed8);
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, 255 - i, i / 2);
    table[7] = qRgb(0, 0, 0);
    table[200] = qRgb(0, 0, 0);
    table[255] = qRgb(1, 1, 1);
    image.setColorTable(table);
    palette_16bit_t out;
    out.set_colour(255, 0xBEEF);
    // With the last flag true, entry 255 is reserved and left unwritten, and the result is the
    // first index holding the colour: black sits at 7 and at 200, so 7. 0x010101 exists only at
    // 255, giving -1 while reserved and 255 otherwise.
    EXPECT_EQ(Create16bitPalette(image, out, 0x000000, true), 7);
    EXPECT_EQ(out.colour(255), 0xBEEF); // reserved: not written
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(out.colour(i), TAColors::RGB24ToRGB565(table[i] & 0xFFFFFF)) << i;
    EXPECT_EQ(Create16bitPalette(image, out, 0x010101, true), -1);
    EXPECT_EQ(Create16bitPalette(image, out, 0x010101, false), 255);

    // A short table: the rest of the palette is 0.
    QImage few(2, 2, QImage::Format_Indexed8);
    few.setColorTable({qRgb(255, 255, 255), qRgb(255, 0, 0)});
    palette_16bit_t small;
    small.set_colour(100, 0x5555);
    // Entries past a two-colour table are zeroed, wiping the 0x5555 at 100. The result 1 is the
    // index of the qRgb(255, 0, 0) entry.
    EXPECT_EQ(Create16bitPalette(few, small, 0xFF0000, false), 1);
    EXPECT_EQ(small.colour(0), 0xFFFF);
    EXPECT_EQ(small.colour(1), 0xF800);
    EXPECT_EQ(small.colour(100), 0);
}

} // namespace
