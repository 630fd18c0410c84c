// Transparent colours: the picked pixel's value on frames and graphics, and
// indexed PNG pictures whose transparency chunk becomes one colour.
#include "GraphicTableKit.h"

#include "foundation/Error.h"
#include "graphics/draw/AColors.h"
#include "graphics/import/Transparency.h"
#include "graphics/import/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

using namespace tabletest;

namespace {

// Builds a graphic in colour mode 0, 1 or 2 with `frames` frames of w × h. Mode 0 packs eight rows
// per byte, giving w × ((h + 7) / 8) bytes. Modes 1 and 2 use `mode` bytes a pixel. For example,
// an 8 × 8 mono frame has 8 bytes and a 4 × 4 mode-2 frame has 32.
graphic_qkt52xx_t Graphic(int mode, int frames, int w, int h)
{
    graphic_qkt52xx_t g;
    g.entry.set_colour_mode(mode);
    // More than one frame marks the graphic animated.
    g.entry.set_animated(frames > 1);
    g.animation.set_frame_count(uint16_t(frames));
    for (int i = 0; i < frames; ++i) {
        frame_qkt52xx_t f = Frame(mode, w, h);
        g.frames.push_back(f);
        const size_t bytes = mode == 0 ? size_t(w) * size_t((h + 7) / 8) : size_t(w) * size_t(h) * size_t(mode);
        byte_v_t data(bytes);
        for (size_t k = 0; k < bytes; ++k)
            data[k] = uint8_t(k * 7 + size_t(i));
        g.bitmaps.push_back(data);
    }
    // Only mode 1 gets a palette, and just one.
    if (mode == 1)
        g.palettes.resize(1);
    return g;
}

// SetTransparency takes the graphic, the frame, whether to apply to all frames, and the picked x
// and y. It stores the picked pixel's raw value as the transparent colour.
TEST_F(TableTest, SetTransparencyTable)
{
    // Monochrome still: value 0, the point stored.
    Add(Graphic(0, 1, 8, 8));
    eeprom.modified = false;
    // Byte 0 of frame 0 is 0, so a mono pick at (0, 0) gives value 0.
    EXPECT_TRUE(SetTransparency(eeprom, 0, 0, false, 0, 0));
    EXPECT_TRUE(eeprom.graphics[0].entry.transparent());
    EXPECT_EQ(eeprom.graphics[0].entry.transparent_color(), 0u);
    EXPECT_TRUE(eeprom.graphics[0].frames[0].transparent());
    // The pick point is stored in the graphic's source record.
    EXPECT_EQ(eeprom.graphic_file_infos[0].transparency_pick_x(), 0);
    EXPECT_TRUE(eeprom.modified);

    // 8-bit still, the pixel holds 255; all frames on a still graphic is the same.
    graphic_qkt52xx_t eight = Graphic(1, 1, 4, 4);
    // Pixel (3, 2) of a 4-wide 8-bit frame is byte 2 × 4 + 3 = 11.
    eight.bitmaps[0][2 * 4 + 3] = 255;
    Add(eight);
    EXPECT_TRUE(SetTransparency(eeprom, 1, 0, true, 3, 2));
    EXPECT_EQ(eeprom.graphics[1].entry.transparent_color(), 255u);
    EXPECT_EQ(eeprom.graphics[1].frames[0].transparent_color(), 255u);
    EXPECT_EQ(eeprom.graphic_file_infos[1].transparency_pick_x(), 3);
    EXPECT_EQ(eeprom.graphic_file_infos[1].transparency_pick_y(), 2);

    // 16-bit: bytes 1F F8 give 0xF81F; a second pick replaces the value.
    graphic_qkt52xx_t sixteen = Graphic(2, 1, 4, 4);
    // Pixel (1, 1) of a 4-wide 16-bit frame starts at byte 2 × 5 = 10, and the low byte comes
    // first. So 0x1F then 0xF8 read as 0xF81F.
    sixteen.bitmaps[0][2 * 5] = 0x1F;
    sixteen.bitmaps[0][2 * 5 + 1] = 0xF8;
    Add(sixteen);
    // The first pick reads bytes 0 and 7 as 0x0700; the second replaces it.
    EXPECT_TRUE(SetTransparency(eeprom, 2, 0, false, 0, 0));
    EXPECT_TRUE(SetTransparency(eeprom, 2, 0, false, 1, 1));
    EXPECT_EQ(eeprom.graphics[2].entry.transparent_color(), 0xF81Fu);
    EXPECT_TRUE(eeprom.graphics[2].entry.transparent());

    // Animated, five frames: the current frame alone, then all frames.
    Add(Graphic(1, 5, 4, 4));
    // Snapshot of the record, so the check at the end of this part shows that picks on an
    // animation store no point.
    const graphics_file_info_t info = eeprom.graphic_file_infos[3];
    // One frame only: the entry's transparent flag stays clear and the other frames are left
    // alone.
    EXPECT_TRUE(SetTransparency(eeprom, 3, 2, false, 1, 0));
    const graphic_qkt52xx_t &a = eeprom.graphics[3];
    EXPECT_FALSE(a.entry.transparent());
    EXPECT_TRUE(a.frames[2].transparent());
    EXPECT_FALSE(a.frames[1].transparent());
    EXPECT_EQ(a.frames[2].transparent_color(), uint32_t(uint8_t(1 * 7 + 2)));
    // Frame 4 at (0, 0) holds 0 × 7 + 4 = 4. That value goes to every frame, whatever each frame's
    // own pixel there holds.
    EXPECT_TRUE(SetTransparency(eeprom, 3, 4, true, 0, 0));
    EXPECT_TRUE(a.entry.transparent());
    for (const frame_qkt52xx_t &f : a.frames) {
        EXPECT_TRUE(f.transparent());
        EXPECT_EQ(f.transparent_color(), 4u);
    }
    EXPECT_EQ(eeprom.graphic_file_infos[3], info); // the point is a still graphic's

    // A frame at an offset reads the point relative to its place; a point
    // outside its pixels changes nothing.
    graphic_qkt52xx_t offset = Graphic(1, 2, 4, 4);
    // Frame 1 is placed at (10, 20), so graphic point (12, 21) reads frame pixel (2, 1), which is
    // byte 1 × 4 + 2 = 6.
    offset.frames[1].set_left(10);
    offset.frames[1].set_top(20);
    offset.bitmaps[1][1 * 4 + 2] = 77;
    Add(offset);
    EXPECT_TRUE(SetTransparency(eeprom, 4, 1, false, 12, 21));
    EXPECT_EQ(eeprom.graphics[4].frames[1].transparent_color(), 77u);
    const graphic_qkt52xx_t before = eeprom.graphics[4];
    // (2, 1) lies above and left of the frame, and (14, 21) is frame column 4 of a 4-wide frame.
    // Both return false.
    EXPECT_FALSE(SetTransparency(eeprom, 4, 1, false, 2, 1));
    EXPECT_FALSE(SetTransparency(eeprom, 4, 1, false, 14, 21));
    // The failed picks leave the graphic identical.
    EXPECT_EQ(eeprom.graphics[4], before);
    // Graphic index 5 is one past the five graphics.
    EXPECT_THROW(SetTransparency(eeprom, 5, 0, false, 0, 0), std::out_of_range);
}

// ------------------------------------------------------------ PNG

struct TPngSpec {
    // Describes one test PNG; defaults give an 8-bit palette picture of 4 × 2.
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_PALETTE;
    int width = 4, height = 2;
    std::vector<QRgb> palette;
    std::vector<uint8_t> alpha; // the tRNS chunk as written, any length
    std::vector<uint8_t> pixels; // one value a pixel (indices or grey)
};

// libpng write callback: appends each block to the QByteArray passed as the I/O pointer.
void WriteToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}
// Nothing to flush for an in-memory buffer.
void Flush(png_structp) {}

// Encodes the spec as a PNG in memory. For RGB the one value per pixel is repeated in all three
// channels. Returns an empty array if libpng reports an error.
QByteArray MakePng(const TPngSpec &s)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<uint8_t>> rows(size_t(s.height));
    // Three channels for RGB; palette and grey use one.
    const int channels = s.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    for (int y = 0; y < s.height; ++y) {
        std::vector<uint8_t> &row = rows[size_t(y)];
        row.assign(size_t(s.width * channels), 0);
        for (int x = 0; x < s.width; ++x) {
            const uint8_t v = s.pixels[size_t(y * s.width + x)];
            if (channels == 1) {
                row[size_t(x)] = v;
            } else {
                row[size_t(3 * x)] = v;
                row[size_t(3 * x + 1)] = v;
                row[size_t(3 * x + 2)] = v;
            }
        }
        // Pack 1, 2 and 4-bit samples, first pixel in the high bits.
        if (s.bitDepth < 8) {
            // Bytes per packed row round up: 13 pixels of 2 bits are 26 bits, which take 4 bytes.
            std::vector<uint8_t> packed(size_t((s.width * s.bitDepth + 7) / 8), 0);
            // Pixel x goes to byte x × depth / 8 at shift 8 − depth − (x × depth) % 8. At depth 2,
            // pixel 1 is byte 0 at shift 4, and pixel 4 is byte 1 at shift 6.
            for (int x = 0; x < s.width; ++x)
                packed[size_t(x * s.bitDepth / 8)] |=
                    uint8_t(row[size_t(x)] << (8 - s.bitDepth - (x * s.bitDepth) % 8));
            row = packed;
        }
    }
    // libpng reports errors by jumping back here; the structs are freed and the failure is
    // recorded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the test PNG";
        return {};
    }
    png_set_write_fn(png, &out, WriteToBuffer, Flush);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    for (QRgb c : s.palette)
        plte.push_back(png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
    // PLTE is written only when a palette is given, so grey and RGB specs have none.
    if (!plte.empty())
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
    png_write_info(png, info);
    if (!s.alpha.empty()) // raw, so that any length can be written
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("tRNS"), s.alpha.data(), s.alpha.size());
    // Rows are written one at a time, matching the non-interlaced header.
    for (auto &row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// n palette colours: red steps by 16 and blue falls by 8 (both mod 256), with green fixed at 100.
std::vector<QRgb> Palette(int n)
{
    std::vector<QRgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(qRgb(i * 16 % 256, 100, 255 - i * 8 % 256));
    return p;
}

// Drops the alpha byte before the RGB565 conversion.
uint16_t Rgb565(QRgb c) { return TAColors::RGB24ToRGB565(c & 0xFFFFFF); }

// The first palette index whose tRNS alpha is below 128 becomes the transparent index t, and every
// clear pixel is rewritten to t. Entries past 256 in the chunk are ignored. With no clear entry
// the decoder returns false (t = -1).
TEST(PngTransparency, TransparencyChunkTable)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> alpha;
        int t; // -1: plain decoding
    } cases[] = {
        {"alpha 0 at 3 and 5", {255, 255, 255, 0, 255, 0}, 3},
        {"100 at 7", {255, 255, 255, 255, 255, 255, 255, 100}, 7},
        {"only 128 and more", {128, 200, 255, 129}, -1},
        {"a 300-byte chunk counts 256", [] {
             std::vector<uint8_t> a(300, 255);
             a[280] = 0;
             return a;
         }(), -1},
        {"a 300-byte chunk, alpha 0 at 200", [] {
             std::vector<uint8_t> a(300, 255);
             a[200] = 0;
             return a;
         }(), 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPngSpec s;
        s.width = 8;
        s.height = 1;
        s.palette = Palette(256);
        s.alpha = c.alpha;
        // The pixels include every index the cases mark clear, plus 200 and 255 for the long
        // chunks.
        s.pixels = {0, 3, 5, 7, 200, 9, 255, 1};
        const QByteArray png = MakePng(s);
        TSourcePicture p;
        // Success only when a transparent index exists.
        ASSERT_EQ(PngToBitmap(png, false, p), c.t >= 0);
        if (c.t < 0)
            continue;
        ASSERT_EQ(p.image.format(), QImage::Format_Indexed8);
        EXPECT_TRUE(p.transparent);
        const QList<QRgb> table = p.image.colorTable();
        for (int x = 0; x < 8; ++x) {
            const int index = s.pixels[size_t(x)];
            // A pixel is clear when its index is among the first min(chunk length, 256) entries
            // with alpha below 128. Such pixels read back as t, so in the first case index 5 reads
            // as 3.
            const bool clear = index < int(std::min<size_t>(c.alpha.size(), 256)) && c.alpha[size_t(index)] < 128;
            EXPECT_EQ(p.image.constScanLine(0)[x], clear ? c.t : index) << x;
        }
        // The transparent colour converts back to a value no entry has.
        const uint16_t v = TAColors::ColorToRGB565(p.transparentColor);
        EXPECT_EQ(Rgb565(table[c.t]), v);
        for (int j = 0; j < table.size(); ++j)
            if (!(j < int(c.alpha.size()) && c.alpha[size_t(j)] < 128)) {
                EXPECT_NE(Rgb565(table[j]), v) << j;
            }
    }
}

TEST(PngTransparency, FreeValueWhiteAndPackedDepths)
{
    // White in the palette: V = 0xFFFE; with white transparency: white.
    TPngSpec s;
    // White is opaque at index 0; index 2 is the clear one.
    s.palette = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(10, 20, 30)};
    s.alpha = {255, 255, 0};
    s.pixels = {0, 1, 2, 2, 1, 0, 2, 0};
    TSourcePicture p;
    ASSERT_TRUE(PngToBitmap(MakePng(s), false, p));
    EXPECT_EQ(TAColors::ColorToRGB565(p.transparentColor), 0xFFFE);
    // The second argument set to true makes the transparent colour white despite the opaque white
    // at index 0.
    ASSERT_TRUE(PngToBitmap(MakePng(s), true, p));
    EXPECT_EQ(TAColors::ColorToRGB565(p.transparentColor), 0xFFFF);

    // 1, 2 and 4-bit indices arrive one byte a pixel, in their places.
    for (int depth : {1, 2, 4}) {
        SCOPED_TRACE(depth);
        TPngSpec d;
        d.bitDepth = depth;
        // Width 13 ends each row mid-byte at every depth: 13, 26 and 52 bits.
        d.width = 13;
        d.height = 3;
        const int colours = 1 << depth;
        d.palette = Palette(colours);
        d.alpha.assign(size_t(colours), 255);
        // Index 1 is the only clear entry, so it is also t, and its pixels keep their value.
        d.alpha[1] = 0;
        for (int i = 0; i < 39; ++i)
            d.pixels.push_back(uint8_t((i * 5 + i / 13) % colours));
        TSourcePicture q;
        ASSERT_TRUE(PngToBitmap(MakePng(d), false, q));
        ASSERT_EQ(q.image.size(), QSize(13, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x)
                EXPECT_EQ(q.image.constScanLine(y)[x], d.pixels[size_t(y * 13 + x)]) << x << "," << y;
    }

    // Not indexed: the plain decoding is the caller's.
    TPngSpec grey;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.alpha = {0, 5}; // a grey tRNS names a grey value, not an index
    grey.pixels = std::vector<uint8_t>(8, 5);
    TSourcePicture untouched;
    // A grey picture is refused, and the output picture is left untouched.
    EXPECT_FALSE(PngToBitmap(MakePng(grey), false, untouched));
    EXPECT_TRUE(untouched.image.isNull());
    // A cut file is damaged data, not a crash.
    QByteArray cut = MakePng(s);
    cut.truncate(cut.size() - 20); // into the pixel data
    TSourcePicture broken;
    // Damaged pixel data surfaces as EVylaError.
    EXPECT_THROW(PngToBitmap(cut, false, broken), EVylaError);
}

} // namespace

namespace {

// A colour PNG written by libpng: RGB or RGB with alpha, 8 or 16 bits a
// sample, plain or interlaced, optionally with an RGB transparency chunk.
QByteArray MakeColourPng(int colourType, int depth, int interlace, bool rgbTransparency, int w, int h)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Four channels for RGB with alpha, else three.
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    const int bytes = depth / 8;
    std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w * channels * bytes)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // Alpha (channel 3) follows its own formula. The colour channels at (0, 0) are 0,
                // 80 and 160, the same values the transparency key below uses.
                const int value = c == 3 ? (x * 40 + y * 7) % 256 : (x * 37 + y * 11 + c * 80) % 256;
                for (int b = 0; b < bytes; ++b)
                    rows[size_t(y)][size_t(((x * channels) + c) * bytes + b)] = uint8_t(b == 0 ? value : 255 - value);
            }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the test PNG";
        return {};
    }
    png_set_write_fn(png, &out, WriteToBuffer, Flush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (rgbTransparency) {
        png_color_16 key{};
        key.red = uint16_t((0 * 37 + 0 * 11 + 0) % 256);
        key.green = uint16_t((0 + 80) % 256);
        key.blue = uint16_t((0 + 160) % 256);
        // The key follows the same 16-bit rule; for example, green 80 becomes 0x50AF.
        if (depth == 16) {
            key.red = uint16_t(key.red << 8 | (255 - key.red));
            key.green = uint16_t(key.green << 8 | (255 - key.green));
            key.blue = uint16_t(key.blue << 8 | (255 - key.blue));
        }
        // tRNS with a colour key only, no palette alpha.
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    // png_write_image handles the interlace passes itself, so ADAM7 needs no extra step.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

// DecodeColourPng must match Qt's own decoding, converted to the expected format, within one step
// per 8-bit channel. Opaque RGB decodes as RGB888; alpha or a colour key gives ARGB32.
TEST(PngDecoding, ColourPicturesDecodeAsQtDecodesThem)
{
    struct Case {
        const char *name;
        int colourType, depth, interlace;
        bool rgbTransparency;
        QImage::Format format;
    } cases[] = {
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, false, QImage::Format_RGB888},
        {"RGB 8 interlaced", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7, false, QImage::Format_RGB888},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE, false, QImage::Format_RGB888},
        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, false, QImage::Format_ARGB32},
        {"RGBA 16 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_ADAM7, false, QImage::Format_ARGB32},
        {"RGB 8 with a transparent colour", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, true, QImage::Format_ARGB32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = MakeColourPng(c.colourType, c.depth, c.interlace, c.rgbTransparency, 13, 9);
        QImage decoded;
        ASSERT_TRUE(DecodeColourPng(png, decoded, nullptr));
        ASSERT_EQ(decoded.format(), c.format);
        ASSERT_EQ(decoded.size(), QSize(13, 9));
        // Qt's decoding, converted to the same format, is the reference for each pixel.
        const QImage qt = QImage::fromData(png, "png").convertToFormat(c.format);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) {
                const QRgb mine = decoded.pixel(x, y), theirs = qt.pixel(x, y);
                // 16-bit samples may round one step apart.
                for (int shift : {0, 8, 16, 24})
                    EXPECT_LE(std::abs(int((mine >> shift) & 0xFF) - int((theirs >> shift) & 0xFF)), 1)
                        << x << "," << y << " " << std::hex << mine << " " << theirs;
            }
        if (c.rgbTransparency) {
            // Pixel (0, 0) matches the key exactly, so it is fully transparent.
            EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 0);
        }
    }
    // Palette and grey pictures are not this decoder's.
    TPngSpec grey;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.pixels = std::vector<uint8_t>(8, 5);
    QImage none;
    // A grey picture returns false.
    EXPECT_FALSE(DecodeColourPng(MakePng(grey), none, nullptr));
    // A cut file is damaged data, not a crash.
    QByteArray cut = MakeColourPng(PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, false, 40, 40);
    cut.truncate(cut.size() - 30);
    // Cutting 30 bytes from a 40 × 40 picture ends the file early, which must throw EVylaError.
    EXPECT_THROW(DecodeColourPng(cut, none, nullptr), EVylaError);
}
