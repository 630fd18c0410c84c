// Palettes as colour tables, single frame pixels, frames decoded into
// bitmaps and copied into the surface's image; also frames that went
// through a real image file.
#include "ImageFileFixtures.h"

#include "foundation/Error.h"
#include "graphics/draw/Draw.h"
#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImageFileWriter.h"
#include "project/Records.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vylatest;

namespace {

// Fill colour of every target: a pixel still equal to it was not written. Its alpha byte is 0xFF
// so it compares directly with RGB32 pixel() values.
constexpr uint32_t kSentinel = 0xFF123456u;

// A graphic of one frame with the given bytes.
graphic_qkt52xx_t OneFrame(int mode, int w, int h, byte_v_t bytes, bool frameTransparent = false,
                           uint32_t transparentValue = 0, uint32_t paletteRef = 0)
{
    // The entry and the single frame both get the mode and size, but the transparency flags, value
    // and palette reference go only to the frame; the bytes become bitmaps[0] and no palette is
    // added.
    graphic_qkt52xx_t g;
    g.entry.set_colour_mode(mode);
    g.entry.set_width(uint16_t(w));
    g.entry.set_height(uint16_t(h));
    frame_qkt52xx_t f;
    f.set_colour_mode(mode);
    f.set_transparent(frameTransparent);
    f.set_transparent_color(transparentValue);
    f.set_palette_pointer(paletteRef);
    f.set_width(uint16_t(w));
    f.set_height(uint16_t(h));
    g.frames.push_back(f);
    g.bitmaps.push_back(std::move(bytes));
    return g;
}

// Low byte first, as frames store them: 0xF81F becomes 0x1F, 0xF8.
byte_v_t Rgb565Bytes(std::initializer_list<uint16_t> values)
{
    byte_v_t bytes;
    for (uint16_t v : values) {
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t(v >> 8));
    }
    return bytes;
}

// An RGB32 image of the sentinel colour, the 32-bit kind WriteColorImage needs as its surface.
QImage Target(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kSentinel);
    return image;
}

// Returns the text of a thrown EVylaError, or an empty QString if f finishes; other exceptions
// propagate.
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

// What a frame's pixel (x, y) shows, computed straight from the bytes.
uint32_t ExpectedPixel(const graphic_qkt52xx_t &g, size_t frame, int x, int y)
{
    // Monochrome stores pages of 8 rows, one byte per column: for width 3, pixel (1, 10) is bit 2
    // of byte 4; a set bit is black. An 8-bit frame's palette reference counts from 1, with 0
    // taking the first palette. 16-bit pixels are two bytes, low first.
    const frame_qkt52xx_t &f = g.frames[frame];
    const byte_v_t &b = g.bitmaps[frame];
    const int w = f.width();
    switch (f.colour_mode()) {
    case COLOUR_MODE_MONO:
        return (b[size_t(y / 8 * w + x)] >> (y % 8)) & 1 ? 0xFF000000u : 0xFFFFFFFFu;
    case COLOUR_MODE_8BIT: {
        const uint32_t ref = f.palette_pointer() ? f.palette_pointer() - 1 : 0;
        return 0xFF000000u | TAColors::RGB565ToRGB24(g.palettes[ref].colour(b[size_t(y * w + x)]));
    }
    default: {
        const size_t i = 2 * size_t(y * w + x);
        return 0xFF000000u | TAColors::RGB565ToRGB24(uint16_t(b[i] | (b[i + 1] << 8)));
    }
    }
}

// An RGB16 bitmap holds raw controller values, widened here as drawing would; an indexed bitmap is
// read through its colour table.
QRgb Shown(const QImage &bitmap, int x, int y)
{
    if (bitmap.format() == QImage::Format_RGB16)
        return 0xFF000000u | TAColors::RGB565ToRGB24(reinterpret_cast<const uint16_t *>(bitmap.constScanLine(y))[x]);
    return bitmap.color(bitmap.pixelIndex(x, y));
}

// ------------------------------------------------------------ pixel data

TEST(FramePixelData, ColourTableOfAPalette)
{
    palette_16bit_t p = Palette(3);
    // 0xFFFF is expected to give pure white and 0x8410 (5-bit 16, 6-bit 32, 5-bit 16) to give 0x80
    // in each channel.
    p.set_colour(1, 0xFFFF);
    p.set_colour(2, 0x8410);
    const QList<QRgb> table = PaletteColorTable(p);
    ASSERT_EQ(table.size(), 256);
    EXPECT_EQ(table[1], qRgb(255, 255, 255));
    // Expanded as the controller does, not by bit replication (0x848284).
    EXPECT_EQ(table[2], qRgb(0x80, 0x80, 0x80));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], 0xFF000000u | TAColors::RGB565ToRGB24(p.colour(i))) << i;
}

TEST(FramePixelData, GetFramePixel)
{
    // Byte i holds i, so an 8-bit pixel returns y * w + x: (3, 2) on width 10 gives 23 and (9, 3)
    // gives 39.
    byte_v_t bytes(10 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    const graphic_qkt52xx_t eight = OneFrame(COLOUR_MODE_8BIT, 10, 4, bytes);
    EXPECT_EQ(TDraw::GetFramePixel(eight, 0, 3, 2), 23u);
    EXPECT_EQ(TDraw::GetFramePixel(eight, 0, 9, 3), 39u);
    // The 16-bit value is assembled low byte first: 0x1F, 0xF8 gives 0xF81F.
    const graphic_qkt52xx_t sixteen = OneFrame(COLOUR_MODE_RGB565, 2, 1, {0x1F, 0xF8, 0x34, 0x12});
    EXPECT_EQ(TDraw::GetFramePixel(sixteen, 0, 0, 0), 0xF81Fu);
    EXPECT_EQ(TDraw::GetFramePixel(sixteen, 0, 1, 0), 0x1234u);
    const graphic_qkt52xx_t mono = OneFrame(COLOUR_MODE_MONO, 3, 8, {7, 8, 9});
    // For monochrome the whole column byte of the page is returned, here byte 2 = 9, not one bit.
    EXPECT_EQ(TDraw::GetFramePixel(mono, 0, 2, 0), 9u);

    // Frame 1 does not exist, y = 4 equals the height, x = -1 is negative and x = 2 equals the
    // 16-bit frame's width; each is expected to throw.
    EXPECT_THROW(TDraw::GetFramePixel(eight, 1, 0, 0), std::out_of_range);
    EXPECT_THROW(TDraw::GetFramePixel(eight, 0, 0, 4), std::out_of_range);
    EXPECT_THROW(TDraw::GetFramePixel(eight, 0, -1, 0), std::out_of_range);
    EXPECT_THROW(TDraw::GetFramePixel(sixteen, 0, 2, 0), std::out_of_range);
}

// ------------------------------------------------------------ decoding

TEST(FrameDecode, EdgeCases)
{
    // Size 0 reads no byte and is never transparent.
    {
        // The frame's transparency flag is set, yet a 0 x 0 frame must yield a null bitmap that is
        // not transparent.
        const graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_8BIT, 0, 0, {}, true, 0);
        graphic_qkt52xx_t withPalette = g;
        withPalette.palettes.push_back(Palette(1));
        const TFrameBitmap b = TDraw::WriteBitmap(withPalette, 0, 0, 0);
        EXPECT_TRUE(b.bitmap.isNull());
        EXPECT_FALSE(b.transparent);
    }
    // Monochrome of height 12: two pages, only bits 0-3 of the second are
    // read, and it stays opaque with its flag set. Surplus bytes are
    // ignored.
    {
        // Width 3 and height 12: page 0 is bytes 0-2, page 1 bytes 3-5 of which only rows 8-11 are
        // read, and bytes 6 and 7 are surplus. Index 0 is white and 1 black.
        byte_v_t bytes{0x01, 0x80, 0xFF, 0xF5, 0x0A, 0xF0, 0xEE, 0xEE};
        const graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_MONO, 3, 12, bytes, true, 0);
        const TFrameBitmap b = TDraw::WriteBitmap(g, 0, 3, 12);
        ASSERT_EQ(b.bitmap.size(), QSize(3, 12));
        EXPECT_EQ(b.bitmap.format(), QImage::Format_Indexed8);
        EXPECT_EQ(b.bitmap.colorTable(), (QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
        EXPECT_FALSE(b.transparent);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(b.bitmap.pixelIndex(x, y), (bytes[size_t(y / 8 * 3 + x)] >> (y % 8)) & 1) << x << "," << y;
    }
    // Palette choice: reference 0 takes the first palette, 2 the second.
    {
        // Red and blue at entry 5 show which palette was chosen; a reference of 2 picks the second
        // because references count from 1.
        palette_16bit_t first, second;
        first.set_colour(5, 0xF800);
        second.set_colour(5, 0x001F);
        for (uint32_t ref : {0u, 2u}) {
            graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_8BIT, 1, 1, {5}, false, 0, ref);
            g.palettes = {first, second};
            const TFrameBitmap b = TDraw::WriteBitmap(g, 0, 1, 1);
            EXPECT_EQ(Shown(b.bitmap, 0, 0), ref == 0 ? 0xFFFF0000u : 0xFF0000FFu) << ref;
        }
    }
    // Transparent index 255 first met at row 3, column 7; entry 9 has the
    // same colour and is left out too when drawn transparently.
    {
        // Index 255 and entry 9 are both 0x07E0, pure green, so transparentColor is 0xFF00FF00 and
        // drawing hides every pixel of that colour, not only those holding 255.
        palette_16bit_t p = Palette(4);
        p.set_colour(255, 0x07E0);
        p.set_colour(9, 0x07E0);
        p.set_colour(1, 0x0000);
        byte_v_t bytes(10 * 5, 1);
        bytes[3 * 10 + 7] = 255;
        bytes[4 * 10 + 2] = 255;
        bytes[0 * 10 + 4] = 9;
        graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_8BIT, 10, 5, bytes, true, 255, 1);
        g.palettes = {p};
        g.entry.set_transparent(true);
        const TFrameBitmap b = TDraw::WriteBitmap(g, 0, 10, 5);
        EXPECT_TRUE(b.transparent);
        EXPECT_EQ(b.transparentColor, 0xFF00FF00u);
        TDraw d;
        QImage target = Target(12, 6);
        // The 10 x 5 frame is drawn at (1, 1) on a 12 x 6 target, so target (0, 0) lies outside it
        // and must stay the sentinel.
        d.Image = &target;
        d.WriteColorImage(g, 0, 1, 1, 10, 5);
        EXPECT_EQ(target.pixel(1 + 7, 1 + 3), kSentinel);
        EXPECT_EQ(target.pixel(1 + 2, 1 + 4), kSentinel);
        EXPECT_EQ(target.pixel(1 + 4, 1 + 0), kSentinel); // entry 9, same colour
        EXPECT_EQ(target.pixel(1 + 0, 1 + 0), 0xFF000000u);
        EXPECT_EQ(target.pixel(0, 0), kSentinel);
    }
    // Transparency wanted but no pixel holds the value: opaque copy.
    {
        palette_16bit_t p;
        p.set_colour(0, 0xFFFF);
        // The transparent value 7 appears in no pixel, so the frame is drawn opaquely and entry 0,
        // 0xFFFF, shows as white.
        graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_8BIT, 2, 2, {0, 0, 0, 0}, true, 7);
        g.palettes = {p};
        g.entry.set_transparent(true);
        EXPECT_FALSE(TDraw::WriteBitmap(g, 0, 2, 2).transparent);
        TDraw d;
        QImage target = Target(2, 2);
        d.Image = &target;
        d.WriteColorImage(g, 0, 0, 0, 2, 2);
        EXPECT_EQ(target.pixel(1, 1), 0xFFFFFFFFu);
    }
    // 16-bit: the stored value is kept and names the transparent colour.
    {
        // 0xF81F is full red and blue, hence transparentColor 0xFFFF00FF; the bitmap keeps the raw
        // value at pixel 1 instead of replacing it.
        const graphic_qkt52xx_t g =
            OneFrame(COLOUR_MODE_RGB565, 3, 1, Rgb565Bytes({0x0000, 0xF81F, 0xF81F}), true, 0xF81F);
        const TFrameBitmap b = TDraw::WriteBitmap(g, 0, 3, 1);
        ASSERT_EQ(b.bitmap.format(), QImage::Format_RGB16);
        EXPECT_EQ(reinterpret_cast<const uint16_t *>(b.bitmap.constScanLine(0))[1], 0xF81F);
        EXPECT_TRUE(b.transparent);
        EXPECT_EQ(b.transparentColor, 0xFFFF00FFu);
    }
}

TEST(FrameDecode, TransparencyFollowsTheGraphicOrTheFrame)
{
    // Pixel 0 holds the transparent value 0x001F (blue), pixel 1 red.
    struct Case {
        // A static graphic is drawn transparently only when both its own bit and the frame's bit
        // are set; an animated graphic follows the frame's bit alone.
        bool animated, graphicBit, frameBit, drawnTransparently;
    } cases[] = {
        {false, false, true, false}, // a static graphic follows its own bit
        {false, true, true, true},
        {false, true, false, false}, // no frame flag: nothing was found transparent
        {true, false, true, true},   // an animated one follows the frame's
        {true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.animated << c.graphicBit << c.frameBit);
        graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_RGB565, 2, 1, Rgb565Bytes({0x001F, 0xF800}), c.frameBit, 0x001F);
        g.entry.set_animated(c.animated);
        g.entry.set_transparent(c.graphicBit);
        TDraw d;
        QImage target = Target(2, 1);
        d.Image = &target;
        d.WriteColorImage(g, 0, 0, 0, 2, 1);
        // Pixel 0 is 0x001F, opaque blue 0xFF0000FF, unless hidden.
        EXPECT_EQ(target.pixel(0, 0), c.drawnTransparently ? kSentinel : 0xFF0000FFu);
        EXPECT_EQ(target.pixel(1, 0), 0xFFFF0000u);
    }
}

TEST(FrameDecode, PlacementAndClipping)
{
    // The rectangle that changes is the frame's rectangle clipped to the 640 x 480 target: at
    // (630, 470) only 10 x 10 pixels change, at (-30, -25) the target's 10 x 5 corner shows frame
    // pixels from (30, 25), and at x = 700 nothing changes.
    struct Case {
        const char *name;
        int x, y, w, h;     // frame place and size
        int x0, y0, x1, y1; // the target rectangle that changes
    } cases[] = {
        {"inside", 100, 50, 40, 30, 100, 50, 140, 80},
        {"bottom-right corner", 630, 470, 40, 30, 630, 470, 640, 480},
        {"top-left beyond the image", -30, -25, 40, 30, 0, 0, 10, 5},
        {"wholly outside", 700, 10, 40, 30, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        byte_v_t bytes(size_t(c.w * c.h * 2));
        for (size_t i = 0; i < bytes.size(); i += 2) {
            // 0x0841 sets the lowest bit of each channel, and i % 31 stays at most 30, so no
            // channel carries into the next; neighbouring pixels differ, so a shifted copy would
            // fail.
            const uint16_t v = uint16_t(0x0841 * ((i / 2) % 31));
            bytes[i] = uint8_t(v & 0xFF);
            bytes[i + 1] = uint8_t(v >> 8);
        }
        const graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_RGB565, c.w, c.h, bytes);
        TDraw d;
        QImage target = Target(640, 480);
        d.Image = &target;
        d.WriteColorImage(g, 0, c.x, c.y, c.w, c.h);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // Expected pixels are read from the frame at the position relative to its
                // placement.
                const uint32_t want = inside ? ExpectedPixel(g, 0, x - c.x, y - c.y) : kSentinel;
                ASSERT_EQ(target.pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(FrameDecode, ControllerColoursExpandWithoutBitReplication)
{
    // Lower values are shifted up: 0xF000 gives red 0xF0 and 0x0821 gives 08 04 08; 0xFFFF still
    // gives white.
    const graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_RGB565, 4, 1, Rgb565Bytes({0x8410, 0xF000, 0xFFFF, 0x0821}));
    TDraw d;
    QImage target = Target(4, 1);
    d.Image = &target;
    d.WriteColorImage(g, 0, 0, 0, 4, 1);
    EXPECT_EQ(target.pixel(0, 0), 0xFF808080u);
    EXPECT_EQ(target.pixel(1, 0), 0xFFF00000u);
    EXPECT_EQ(target.pixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(target.pixel(3, 0), 0xFF080408u);
    palette_16bit_t p;
    p.set_colour(0, 0x8410);
    graphic_qkt52xx_t eight = OneFrame(COLOUR_MODE_8BIT, 1, 1, {0});
    eight.palettes = {p};
    // The same value through a palette is expected to expand to the same colour as stored
    // directly.
    d.WriteColorImage(eight, 0, 1, 0, 1, 1);
    EXPECT_EQ(target.pixel(1, 0), 0xFF808080u);
}

TEST(FrameDecode, RefusalsChangeNothing)
{
    TDraw d;
    QImage target = Target(8, 8);
    d.Image = &target;
    const QImage before = target;

    // A 24-bit frame is refused; the same message for a 100 x 100 size shows the depth is checked
    // before the size.
    graphic_qkt52xx_t deep = OneFrame(COLOUR_MODE_24BIT, 1, 1, {1, 2, 3});
    EXPECT_EQ(ErrorText([&] { TDraw::WriteBitmap(deep, 0, 1, 1); }),
              "WriteBitmap(): Color depth of 24 bit is not supported yet!");
    // The depth is refused before the size is looked at.
    EXPECT_EQ(ErrorText([&] { TDraw::WriteBitmap(deep, 0, 100, 100); }),
              "WriteBitmap(): Color depth of 24 bit is not supported yet!");
    // An 8-bit frame with no palette is refused with its own message.
    const graphic_qkt52xx_t noPalette = OneFrame(COLOUR_MODE_8BIT, 1, 1, {0});
    EXPECT_EQ(ErrorText([&] { TDraw::WriteBitmap(noPalette, 0, 1, 1); }),
              "Internal error: WriteBitmap() - no palette found!");
    // WriteColorImage does not draw monochrome frames.
    const graphic_qkt52xx_t mono = OneFrame(COLOUR_MODE_MONO, 2, 8, {0xFF, 0xFF});
    EXPECT_EQ(ErrorText([&] { d.WriteColorImage(mono, 0, 0, 0, 2, 8); }),
              "WriteColorImage(): color_mono not allowed here!");
    const graphic_qkt52xx_t colour = OneFrame(COLOUR_MODE_RGB565, 1, 1, {0, 0});
    // An RGB16 surface is refused; WriteColorImage needs a 32-bit target.
    QImage rgb16(4, 4, QImage::Format_RGB16);
    d.Image = &rgb16;
    EXPECT_EQ(ErrorText([&] { d.WriteColorImage(colour, 0, 0, 0, 1, 1); }),
              "WriteColorImage: Internal error - 32 bit color bitmap expected");
    d.Image = &target;

    // Range errors: frame index, palette reference, short data.
    graphic_qkt52xx_t badRef = OneFrame(COLOUR_MODE_8BIT, 1, 1, {0}, false, 0, 3);
    badRef.palettes = {Palette(1), Palette(2)};
    EXPECT_THROW(TDraw::WriteBitmap(badRef, 0, 1, 1), std::out_of_range);
    EXPECT_THROW(TDraw::WriteBitmap(colour, 1, 1, 1), std::out_of_range);
    graphic_qkt52xx_t noBytes = colour;
    noBytes.bitmaps.clear();
    EXPECT_THROW(TDraw::WriteBitmap(noBytes, 0, 1, 1), std::out_of_range);
    struct Short {
        int mode, w, h;
        size_t bytes;
    } shorts[] = {{COLOUR_MODE_MONO, 5, 9, 9}, {COLOUR_MODE_8BIT, 5, 3, 14}, {COLOUR_MODE_RGB565, 5, 3, 29}};
    for (const Short &s : shorts) {
        graphic_qkt52xx_t g = OneFrame(s.mode, s.w, s.h, byte_v_t(s.bytes, 0));
        g.palettes = {Palette(1)};
        EXPECT_THROW(TDraw::WriteBitmap(g, 0, s.w, s.h), std::out_of_range) << s.mode;
        g.bitmaps[0].push_back(0);
        EXPECT_NO_THROW(TDraw::WriteBitmap(g, 0, s.w, s.h)) << s.mode;
    }
    // None of the refusals above may have touched the target.
    EXPECT_EQ(target, before);
}

TEST(FrameDecode, HugeClaimedSizeIsRefusedBeforeAllocating)
{
    // 65535 x 65535 at 16 bits would be 8 GiB; four bytes are present.
    const graphic_qkt52xx_t g = OneFrame(COLOUR_MODE_RGB565, 65535, 65535, {1, 2, 3, 4});
    // Four bytes are far below the 8 GiB claimed, so the short data must be refused before any
    // bitmap is made; monochrome, at 8192 pages of 65535 bytes, is refused the same way.
    EXPECT_THROW(TDraw::WriteBitmap(g, 0, 65535, 65535), std::out_of_range);
    TDraw d;
    QImage target = Target(4, 4);
    d.Image = &target;
    EXPECT_THROW(d.WriteColorImage(g, 0, 0, 0, 65535, 65535), std::out_of_range);
    const graphic_qkt52xx_t mono = OneFrame(COLOUR_MODE_MONO, 65535, 65535, {1, 2, 3, 4});
    EXPECT_THROW(TDraw::WriteBitmap(mono, 0, 65535, 65535), std::out_of_range);
}

// ------------------------------------------------------------ real files

TEST_F(ImageFileTest, FramesDecodeAfterAnImageFileRoundTrip)
{
    const QString folder = MakeScratchDir("frame-decode");

    graphic_qkt52xx_t mono = StillGraphic(COLOUR_MODE_MONO, 13, 11, "mono");
    // Turning transparency off and copying the entry's flags into the frame keeps the monochrome
    // frame opaque.
    mono.entry.set_transparent(false);
    mono.frames[0].set_flags(mono.entry.flags());

    graphic_qkt52xx_t eight = AnimatedGraphic(COLOUR_MODE_8BIT, 2, 9, 7, false, "eight");

    graphic_qkt52xx_t sixteen = AnimatedGraphic(COLOUR_MODE_RGB565, 3, 12, 10, false, "sixteen");
    // Frame 1 is transparent; its value is the colour of its pixel (2, 1).
    frame_qkt52xx_t &f1 = sixteen.frames[1];
    f1.set_transparent(true);
    const size_t at = 2 * size_t(1 * f1.width() + 2);
    // Taking the key from pixel (2, 1), two bytes at 2 * (1 * width + 2), low byte first,
    // guarantees at least one pixel holds it, so the frame really is drawn transparently.
    const uint16_t key = uint16_t(sixteen.bitmaps[1][at] | (sixteen.bitmaps[1][at + 1] << 8));
    f1.set_transparent_color(key);

    int n = 0;
    for (const graphic_qkt52xx_t *source : {&mono, &eight, &sixteen}) {
        SCOPED_TRACE(source->entry.graphic_name().constData());
        // Clearing first leaves the exported graphic as the only record; Add returns its index for
        // the export.
        eeprom.graphics.clear();
        const int32_t index = Add(*source);
        image_file_header_t header;
        const QString path = folder + QStringLiteral("/g%1.vyi").arg(n++);
        ASSERT_TRUE(ExportGraphic(eeprom, index, path, header));
        graphic_qkt52xx_t read;
        ASSERT_TRUE(LoadImageFile(eeprom, path, read));
        ASSERT_EQ(read.frames.size(), source->frames.size());

        for (size_t i = 0; i < read.frames.size(); ++i) {
            const frame_qkt52xx_t &f = read.frames[i];
            const int w = f.width(), h = f.height();
            // Each frame read back from the file is compared with pixels computed from the
            // source's bytes, so any change through the round trip fails here.
            const TFrameBitmap b = TDraw::WriteBitmap(read, uint32_t(i), w, h);
            ASSERT_EQ(b.bitmap.size(), QSize(w, h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(Shown(b.bitmap, x, y), ExpectedPixel(*source, i, x, y)) << i << ": " << x << "," << y;
            // Monochrome frames are skipped because WriteColorImage refuses them.
            if (f.colour_mode() == COLOUR_MODE_MONO)
                continue;

            TDraw d;
            // Drawn at (2, 3) on a target 4 pixels larger, so (1, 2) just outside the frame must
            // stay the sentinel.
            QImage target = Target(w + 4, h + 4);
            d.Image = &target;
            d.WriteColorImage(read, uint32_t(i), 2, 3, w, h);
            const bool transparent = source == &sixteen && i == 1;
            EXPECT_EQ(b.transparent, transparent);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t shown = ExpectedPixel(*source, i, x, y);
                    // Hiding compares widened colours, not raw values, so every pixel whose colour
                    // equals the key's is expected to be left unwritten.
                    const bool hidden = transparent && shown == (0xFF000000u | TAColors::RGB565ToRGB24(key));
                    ASSERT_EQ(target.pixel(x + 2, y + 3), hidden ? kSentinel : shown) << i << ": " << x << "," << y;
                }
            EXPECT_EQ(target.pixel(1, 2), kSentinel);
        }
    }
}

} // namespace
