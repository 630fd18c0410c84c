// The drawing surface's pixel-data conversions: monochrome page bytes both
// ways, scan lines out of every image format, RGB565 lines into images.
#include "graphics/draw/Draw.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// RGB values without alpha, in the form Column returns them.
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0x000000;

QImage Filled(int w, int h, uint32_t rgb)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(0xFF000000u | rgb));
    return image;
}

// The colours of column x, rows 0..h-1, as their RGB values.
std::vector<uint32_t> Column(const QImage &image, int x)
{
    std::vector<uint32_t> c;
    for (int y = 0; y < image.height(); ++y)
        c.push_back(image.pixel(x, y) & 0xFFFFFF);
    return c;
}

TEST(DrawPixelData, WriteByteCases)
{
    const uint32_t G = 0x808080; // untouched
    const uint32_t R = kRed, W = kWhite;
    struct Case {
        const char *name;
        int height;
        uint16_t column, page;
        uint8_t data;
        uint16_t rowOffset, rowLimit;
        bool transparent;
        std::vector<uint32_t> expected; // column 0 after the call
        uint16_t pageAfter, columnAfter;
    };
    // Every case writes with foreground R and background W into column 0 of a grey 4-wide image. A
    // height of 5 keeps only the rows that exist. In page 1 (rows 8 to 15), all bits are set yet
    // only rows 11 to 13 change: the offset of 3 moves the first row to 11, and the limit cuts
    // rows from 14 on. A transparent zero byte leaves every pixel grey, and a column at the width
    // draws nothing and is not advanced.
    const Case cases[] = {
        {"0x81 at page 0", 8, 0, 0, 0x81, 0, 0, false, {R, W, W, W, W, W, W, R}, 0, 1},
        {"height 5", 5, 0, 0, 0x81, 0, 0, false, {R, W, W, W, W}, 0, 1},
        {"page 1, offset 3, limit 14", 16, 0, 1, 0xFF, 3, 14,
         false, {G, G, G, G, G, G, G, G, G, G, G, R, R, R, G, G}, 1, 1},
        {"transparent zero", 8, 0, 0, 0x00, 0, 0, true, {G, G, G, G, G, G, G, G}, 0, 1},
        {"column past the width", 8, 4, 0, 0xFF, 0, 0, false, {G, G, G, G, G, G, G, G}, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDraw d;
        QImage image = Filled(4, c.height, G);
        uint16_t column = c.column, page = c.page;
        d.WriteByte(&image, column, page, c.data, c.rowOffset, c.rowLimit, c.transparent, R, W);
        EXPECT_EQ(Column(image, 0), c.expected);
        EXPECT_EQ(page, c.pageAfter);
        EXPECT_EQ(column, c.columnAfter);
    }

    // A page past the last one becomes the last, written back.
    TDraw d;
    // 480 rows make 60 pages, so page 70 is clamped to 59 and stored back through the reference.
    // Bit 0 of 0x01 lands on row 59 * 8 = 472, the page's top row.
    QImage tall = Filled(2, 480, kWhite);
    uint16_t column = 1, page = 70;
    d.WriteByte(&tall, column, page, 0x01, 0, 0, false, kBlack, kWhite);
    EXPECT_EQ(page, 59);
    EXPECT_EQ(tall.pixel(1, 472) & 0xFFFFFF, kBlack);
    // The ink bounds only widen (the top starts at 256).
    EXPECT_EQ(d.InkBottom, 472);
    // The top bound starts at 256 and row 472 lies below it, so only the bottom bound moves.
    EXPECT_EQ(d.InkTop, 256);

    QImage rgb16(4, 8, QImage::Format_RGB16);
    column = 0;
    page = 0;
    // Only 32-bit targets are accepted, so an RGB16 image throws.
    EXPECT_THROW(d.WriteByte(&rgb16, column, page, 1, 0, 0, false, 0, 0), EVylaError);
}

// Each buffer byte holds one column of the page, with bit y set where row y has the given ink
// colour. With one row only bit 0 can be set, giving 0x01; with eight rows the byte is 0xFF. The
// buffer starts at 0xEE so that every byte written is checked, including the two past the 3-pixel
// width.
TEST(DrawPixelData, CreatePageData)
{
    // Black, white, black columns.
    for (int height : {1, 8}) {
        SCOPED_TRACE(height);
        QImage image = Filled(3, height, kWhite);
        for (int y = 0; y < height; ++y) {
            image.setPixel(0, y, 0xFF000000u);
            image.setPixel(2, y, 0xFF000000u);
        }
        uint8_t buffer[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        // A length past the width leaves the extra bytes cleared.
        TDraw::CreatePageData(&image, kBlack, 0, buffer, 5);
        const uint8_t ink = height == 1 ? 0x01 : 0xFF;
        const std::vector<uint8_t> expected = {ink, 0x00, ink, 0x00, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), expected);
    }
    // Any format other than 32-bit is refused with the CheckBitmap32 message naming
    // CreatePageData.
    QImage rgb888(3, 8, QImage::Format_RGB888);
    uint8_t buffer[3];
    try {
        TDraw::CreatePageData(&rgb888, 0, 0, buffer, 3);
        ADD_FAILURE();
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "CreatePageData: Internal error - 32 bit color bitmap expected");
    }
}

TEST(DrawPixelData, CreateScanLineDataPerFormat)
{
    struct Case {
        const char *name;
        QImage image;
        std::vector<uint8_t> expected; // for length 2 on a 1-pixel-wide image
    };
    QImage rgb32 = Filled(1, 1, 0x123456);
    QImage argb32(1, 1, QImage::Format_ARGB32);
    argb32.setPixel(0, 0, 0x80123456u);
    QImage rgb16(1, 1, QImage::Format_RGB16);
    reinterpret_cast<quint16 *>(rgb16.scanLine(0))[0] = 0xF800;
    QImage rgb888(1, 1, QImage::Format_RGB888);
    rgb888.scanLine(0)[0] = 0x12, rgb888.scanLine(0)[1] = 0x34, rgb888.scanLine(0)[2] = 0x56;
    QImage bgr888(1, 1, QImage::Format_BGR888);
    bgr888.scanLine(0)[0] = 0x56, bgr888.scanLine(0)[1] = 0x34, bgr888.scanLine(0)[2] = 0x12;
    QImage gray(1, 1, QImage::Format_Grayscale8);
    gray.scanLine(0)[0] = 0x7F;
    QImage indexed(1, 1, QImage::Format_Indexed8);
    indexed.setColorCount(256);
    indexed.scanLine(0)[0] = 9;
    // Take a pixel of red 0x12, green 0x34 and blue 0x56. The 32-bit formats give red, green, blue
    // and then a zero byte, with alpha dropped. RGB888 and BGR888 both give blue, green, red.
    // RGB16 gives its 16-bit value low byte first, and the one-byte formats copy the byte. The
    // second requested pixel lies past the 1-wide image and is zeroed, so each buffer is exactly
    // two pixels long.
    const Case cases[] = {
        {"RGB32", rgb32, {0x12, 0x34, 0x56, 0, 0, 0, 0, 0}},
        {"ARGB32", argb32, {0x12, 0x34, 0x56, 0, 0, 0, 0, 0}},
        {"RGB16", rgb16, {0x00, 0xF8, 0, 0}},
        {"RGB888", rgb888, {0x56, 0x34, 0x12, 0, 0, 0}},
        {"BGR888", bgr888, {0x56, 0x34, 0x12, 0, 0, 0}},
        {"Grayscale8", gray, {0x7F, 0}},
        {"Indexed8", indexed, {9, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(c.expected.size(), 0xEE);
        TDraw::CreateScanLineData(&c.image, 0, buffer.data(), 2);
        EXPECT_EQ(buffer, c.expected);
        // A row below the image gives a cleared buffer.
        std::vector<uint8_t> below(c.expected.size(), 0xEE);
        TDraw::CreateScanLineData(&c.image, 1, below.data(), 2);
        EXPECT_EQ(below, std::vector<uint8_t>(c.expected.size(), 0));
    }
    // A 1-bit image is refused before anything is written, so the buffer keeps its 0xEE.
    QImage mono(8, 1, QImage::Format_Mono);
    uint8_t untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    try {
        TDraw::CreateScanLineData(&mono, 0, untouched, 1);
        ADD_FAILURE();
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "Invalid color depth in CreateScanLineData()");
    }
    EXPECT_EQ(untouched[0], 0xEE);
}

TEST(DrawPixelData, WriteColorScanline)
{
    // RGB565 values: 0x001F is full blue and 0xF800 is full red.
    const uint16_t blue = 0x001F, red = 0xF800;
    QImage rgb32 = Filled(8, 2, 0x808080);
    TDraw::WriteColorScanline(&rgb32, 5, 0, &blue, 1);
    EXPECT_EQ(rgb32.pixel(5, 0), 0xFF0000FFu);
    EXPECT_EQ(rgb32.pixel(4, 0), 0xFF808080u);

    // Clipped at both ends; a row past the height draws nothing.
    const uint16_t line[4] = {red, red, red, red};
    // From x = -2, only line pixels 2 and 3 land, at x 0 and 1. From x = 6, pixels 0 and 1 land at
    // x 6 and 7. Row 2 is past the 2-row image. Columns 2 to 5 therefore stay grey.
    TDraw::WriteColorScanline(&rgb32, -2, 1, line, 4);
    TDraw::WriteColorScanline(&rgb32, 6, 1, line, 4);
    TDraw::WriteColorScanline(&rgb32, 0, 2, line, 4);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(rgb32.pixel(x, 1), x < 2 || x >= 6 ? 0xFFFF0000u : 0xFF808080u) << x;

    // Both byte orders of 24-bit images get the right colour, and only the addressed pixel
    // changes.
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_BGR888}) {
        QImage image(2, 1, format);
        image.fill(Qt::white);
        TDraw::WriteColorScanline(&image, 1, 0, &blue, 1);
        EXPECT_EQ(image.pixel(1, 0), 0xFF0000FFu) << format;
        EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu) << format;
    }

    // A 16-bit target is refused with a message of its own.
    QImage rgb16(4, 1, QImage::Format_RGB16);
    rgb16.fill(0);
    try {
        TDraw::WriteColorScanline(&rgb16, 0, 0, &blue, 1);
        ADD_FAILURE();
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "Invalid pixel format in WriteColorScanline()");
    }
}

} // namespace
