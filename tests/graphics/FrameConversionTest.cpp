// Frame conversion: a prepared picture becomes frame 0's pixel data in the
// graphic's colour mode, and the record changes only when that succeeded.
#include "GraphicTableKit.h"

#include "foundation/Error.h"
#include "graphics/convert/FrameConversion.h"
#include "graphics/convert/NewGraphic.h"
#include "graphics/convert/Rgb565Conversion.h"

#include <QImageReader>

#include <functional>
#include <stdexcept>

using namespace tabletest;

namespace {

QString ErrorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EVylaError &e) {
        return e.Text();
    }
    return QString();
}

// A blank graphic of w x h in the given colour mode, as the import prepares it.
graphic_qkt52xx_t Prepared(int w, int h, int mode)
{
    graphic_qkt52xx_t g = NewDefaultGraphic(w, h);
    g.entry.set_colour_mode(mode);
    g.frames[0].set_colour_mode(mode);
    return g;
}

QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / std::max(w - 1, 1), (y * 255) / std::max(h - 1, 1), (x * y) & 255));
    return image;
}

uint16_t Value16(const byte_v_t &data, size_t index) { return uint16_t(data[2 * index] | (data[2 * index + 1] << 8)); }

TEST(FrameConversion, MonochromePages)
{
    // 5 x 10: two pages; in page 1 only rows 8 and 9 (bits 0-1) exist.
    QImage black(5, 10, QImage::Format_RGB888);
    black.fill(Qt::black);
    TSourcePicture p{black, false, 0};
    graphic_qkt52xx_t g = Prepared(5, 10, 0);
    EXPECT_EQ(ConvertFrame(g, p, 0, 0), 0);
    ASSERT_EQ(g.bitmaps[0].size(), 10u);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(g.bitmaps[0][size_t(x)], 0xFF);
        EXPECT_EQ(g.bitmaps[0][size_t(5 + x)], 0x03);
    }
    EXPECT_TRUE(g.palettes.empty());

    // Transparency: result 0, transparent pixels clear, no flag.
    QImage holes(5, 10, QImage::Format_ARGB32);
    holes.fill(qRgba(0, 0, 0, 255));
    holes.setPixel(2, 0, qRgba(0, 0, 0, 0));
    holes.setPixel(4, 9, qRgba(0, 0, 0, 10));
    TSourcePicture q{holes, false, 0};
    graphic_qkt52xx_t h = Prepared(5, 10, 0);
    EXPECT_EQ(ConvertFrame(h, q, 0, 1), 0);
    EXPECT_EQ(h.bitmaps[0][2], 0xFE);
    EXPECT_EQ(h.bitmaps[0][9], 0x01);
    EXPECT_FALSE(h.entry.transparent());
    EXPECT_FALSE(h.frames[0].transparent());
}

TEST(FrameConversion, PaletteFrames)
{
    // With transparency: 255, one palette whose entry 255 is free, every
    // transparent byte 255.
    QImage image = Gradient(40, 20).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 40; ++x)
        image.setPixel(x, 7, qRgba(255, 255, 255, 0));
    TSourcePicture p{image, false, 0};
    graphic_qkt52xx_t g = Prepared(40, 20, 1);
    EXPECT_EQ(ConvertFrame(g, p, 0, 1), 255);
    ASSERT_EQ(g.palettes.size(), 1u);
    EXPECT_EQ(g.frames[0].palette_pointer(), 1u);
    EXPECT_EQ(g.entry.palette_pointer(), 1u);
    ASSERT_EQ(g.bitmaps[0].size(), 800u);
    for (int j = 0; j < 255; ++j)
        EXPECT_NE(g.palettes[0].colour(j), g.palettes[0].colour(255));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(g.bitmaps[0][size_t(y * 40 + x)] == 255, y == 7) << x << "," << y;

    // Without transparency: only entries 0-254, result 0.
    TSourcePicture plain{Gradient(64, 64), false, 0};
    graphic_qkt52xx_t h = Prepared(64, 64, 1);
    EXPECT_EQ(ConvertFrame(h, plain, 0, 2), 0);
    for (uint8_t b : h.bitmaps[0])
        ASSERT_LT(b, 255);
}

TEST(FrameConversion, RgbFrames)
{
    // Without transparency: the picture stays, the bytes are its RGB565
    // drawing, low byte first.
    const QImage image = Gradient(30, 10);
    TSourcePicture p{image, false, 0};
    graphic_qkt52xx_t g = Prepared(30, 10, 2);
    EXPECT_EQ(ConvertFrame(g, p, 0, 3), 0);
    EXPECT_EQ(p.image, image);
    ASSERT_EQ(g.bitmaps[0].size(), 600u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(Value16(g.bitmaps[0], size_t(y * 30 + x)), TAColors::RGB24ToRGB565(image.pixel(x, y) & 0xFFFFFF));
    EXPECT_TRUE(g.palettes.empty());
    EXPECT_EQ(g.entry.palette_pointer(), 0u);

    // Alpha: the free value, held by every pixel with alpha below 128.
    QImage alpha = Gradient(30, 10).convertToFormat(QImage::Format_ARGB32);
    alpha.setPixel(0, 0, 0xFFFFFFFFu); // white in use: the free value is lower
    for (int y = 0; y < 10; ++y)
        alpha.setPixel(5, y, qRgba(1, 2, 3, y * 25));
    TSourcePicture q{alpha, false, 0};
    graphic_qkt52xx_t h = Prepared(30, 10, 2);
    const uint16_t value = ConvertFrame(h, q, 0, 0);
    EXPECT_EQ(value, 0xFFFE);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool transparent = x == 5 && y * 25 < 128;
            ASSERT_EQ(Value16(h.bitmaps[0], size_t(y * 30 + x)) == value, transparent) << x << "," << y;
        }
}

TEST(FrameConversion, EveryRgb565ValueSurvives)
{
    QImage image(256, 256, QImage::Format_RGB16);
    for (int v = 0; v < 65536; ++v)
        reinterpret_cast<uint16_t *>(image.scanLine(v / 256))[v % 256] = uint16_t(v);
    // As it stands, and widened to 24 bits with a fixed transparent colour
    // that no widened value has (channels are multiples of 4 or 255).
    QImage widened(256, 256, QImage::Format_RGB888);
    for (int v = 0; v < 65536; ++v)
        widened.setPixel(v % 256, v / 256, TAColors::RGB565ToRGB24(uint16_t(v)));
    const TSourcePicture cases[] = {{image, false, 0}, {widened, true, 0x010101}};
    for (TSourcePicture p : cases) {
        SCOPED_TRACE(p.transparent);
        graphic_qkt52xx_t g = Prepared(256, 256, 2);
        EXPECT_EQ(ConvertFrame(g, p, 0, 0), 0); // no value is free: the caller's 0
        ASSERT_EQ(g.bitmaps[0].size(), 131072u);
        for (size_t v = 0; v < 65536; ++v)
            ASSERT_EQ(Value16(g.bitmaps[0], v), v);
    }
}

TEST(FrameConversion, FixtureWithAlphaRamp)
{
    QImageReader reader(QStringLiteral(VYLA_GRAPHICS_FIXTURES "/alpha_ramp.png"));
    const QImage ramp = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ramp.size(), QSize(64, 64));
    TSourcePicture p{ramp, false, 0};
    graphic_qkt52xx_t g = Prepared(64, 64, 2);
    const uint16_t value = ConvertFrame(g, p, 0, 0);
    EXPECT_EQ(value, 0xFFFF);
    const uint16_t blue = TAColors::RGB24ToRGB565(0x3366CC);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(Value16(g.bitmaps[0], size_t(y * 64 + x)), qAlpha(ramp.pixel(x, y)) < 128 ? value : blue);
}

TEST_F(TableTest, ConversionOfAProjectGraphicRecord)
{
    graphic_qkt52xx_t g = Prepared(8, 8, 1);
    g.entry.set_disabled(true);
    Add(g);
    TSourcePicture p{Gradient(8, 8), false, 0};

    graphic_qkt52xx_t &record = eeprom.graphics[0];
    // A negative frame: 0 and nothing changes.
    const auto before = eeprom.graphics;
    EXPECT_EQ(ConvertFrame(record, p, -1, 0), 0);
    EXPECT_EQ(eeprom.graphics, before);
    // A frame beyond the frames: the project's range error, nothing changes.
    EXPECT_THROW(ConvertFrame(record, p, 1, 0), std::out_of_range);
    EXPECT_EQ(eeprom.graphics, before);

    // A dither value without a kernel: refused, record byte-identical, the
    // drawing surface where it was.
    QImage surface(4, 4, QImage::Format_RGB32);
    draw.Image = &surface;
    EXPECT_EQ(ErrorText([&] { ConvertFrame(record, p, 0, 9); }), "ReduceColors(): Invalid dither value 9");
    EXPECT_EQ(eeprom.graphics, before);
    EXPECT_EQ(draw.Image, &surface);

    // A finished conversion enables the graphic.
    ConvertFrame(record, p, 0, 1);
    EXPECT_FALSE(eeprom.graphics[0].entry.disabled());
    EXPECT_EQ(eeprom.graphics[0].bitmaps[0].size(), 64u);
    EXPECT_EQ(draw.Image, &surface);
    draw.Image = nullptr;

    // Converting the same picture twice gives the same bytes.
    const auto first = eeprom.graphics[0];
    ConvertFrame(record, p, 0, 1);
    EXPECT_EQ(eeprom.graphics[0], first);
}

} // namespace
