// Colour reduction: the octree palette, black and white, the six
// error-diffusion kernels, the two passes of the palette reduction and the
// transparent index.
#include "foundation/Error.h"
#include "graphics/convert/ColourReduction.h"
#include "graphics/convert/ErrorDiffusion.h"
#include "graphics/convert/Octree.h"
#include "graphics/draw/AColors.h"
#include "graphics/draw/Draw.h"
#include "project/Records.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImageReader>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

// Returns the text of an EVylaError thrown by f, or an empty string if nothing is thrown; other
// exceptions pass through.
QString ErrorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EVylaError &e) {
        return e.Text();
    }
    return QString();
}

QImage Filled(int w, int h, QRgb colour, QImage::Format format = QImage::Format_RGB888)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// n colours that differ in the top 6 bits of some channel.
std::vector<QRgb> DistinctColours(int n)
{
    std::vector<QRgb> colours;
    for (int i = 0; i < n; ++i)
        colours.push_back(qRgb((i % 8) * 36, ((i / 8) % 8) * 36, (i / 64) * 60 + 7));
    return colours;
}

// Each colour as a 2 x 3 block, side by side.
QImage Swatches(const std::vector<QRgb> &colours)
{
    QImage image(int(colours.size()) * 2, 3, QImage::Format_RGB888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[size_t(x / 2)]);
    return image;
}

// The colour as it reads back after the 16-bit 5-6-5 round trip, made opaque, for comparison with
// decoded pixels.
QRgb Stored(QRgb c) { return 0xFF000000u | TAColors::RGB565ToRGB24(TAColors::RGB24ToRGB565(c & 0xFFFFFF)); }

// Counts bytes equal to 1 in an image with one byte per pixel, where 1 is white.
int Whites(const QImage &bw)
{
    int n = 0;
    for (int y = 0; y < bw.height(); ++y)
        for (int x = 0; x < bw.width(); ++x)
            n += bw.constScanLine(y)[x] == 1;
    return n;
}

// Copies each row's pixel bytes only: for an 8-bit image 5 wide with 8 bytes per line, it takes 8
// / 5 × 5 = 5 bytes, so row padding is never compared; the max guards a width of 0.
QByteArray Bytes(const QImage &image)
{
    QByteArray out;
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char *>(image.constScanLine(y)),
                   qsizetype(image.bytesPerLine() / std::max(image.width(), 1) * image.width()));
    return out;
}

QImage Fixture(const char *name)
{
    // VYLA_GRAPHICS_FIXTURES names the fixtures directory; a failed read is a non-fatal failure
    // with the reader's message, and the null image is still returned.
    QImageReader reader(QStringLiteral(VYLA_GRAPHICS_FIXTURES "/") + QLatin1String(name));
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << name << ": " << reader.errorString().toStdString();
    return image;
}

// ------------------------------------------------------------ kernels

TEST(ErrorDiffusion, KernelProbeSpreadsExactlyTheTable)
{
    for (int dither = 1; dither <= 6; ++dither) {
        const TDiffusionKernel *kernel = DiffusionKernel(dither);
        ASSERT_NE(kernel, nullptr);
        SCOPED_TRACE(kernel->name);
        int sum = 0;
        for (const TKernelTap &t : kernel->taps)
            sum += t.weight;
        // Weights summing to the divisor mean no part of the error is lost or added.
        EXPECT_EQ(sum, kernel->divisor); // the whole error travels on
        TErrorRows rows(kernel, 16, 1);
        // An error of ten times the divisor at column 8 of a 16-wide row leaves room on both sides
        // for every tap.
        const int error = 10 * kernel->divisor;
        rows.Diffuse(8, &error);
        for (int dy = 0; dy < TErrorRows::MaxRows; ++dy)
            for (int x = 0; x < 16; ++x) {
                int weight = 0;
                for (const TKernelTap &t : kernel->taps)
                    if (t.dy == dy && t.dx == x - 8)
                        weight = t.weight;
                // Each cell holds error × weight for the tap at its offset, and 0 where no tap
                // reaches.
                EXPECT_EQ(rows.Stored(dy, x, 0), int64_t(error) * weight) << dy << "," << x;
                if (dy == 0 && weight != 0) {
                    // The correction read from the current row is the stored value divided by the
                    // divisor: 10 × weight.
                    EXPECT_EQ(rows.Correction(x, 0), 10 * weight);
                }
            }
    }
    // The table's own figures, as a cross-check of the transcription.
    const int divisors[] = {0, 16, 42, 32, 48, 200, 32};
    const size_t taps[] = {0, 4, 12, 10, 12, 12, 7};
    for (int d = 1; d <= 6; ++d) {
        EXPECT_EQ(DiffusionKernel(d)->divisor, divisors[d]);
        EXPECT_EQ(DiffusionKernel(d)->taps.size(), taps[d]);
    }
    // Dither values 0 and 7 have no kernel.
    EXPECT_EQ(DiffusionKernel(0), nullptr);
    EXPECT_EQ(DiffusionKernel(7), nullptr);
}

TEST(ErrorDiffusion, BlackAndWhiteThresholdAndMidGrey)
{
    // g = 77 R + 150 G + 29 B: 32512 is black, 32513 white.
    QImage edge(2, 1, QImage::Format_RGB888);
    edge.setPixel(0, 0, qRgb(127, 127, 127));
    edge.setPixel(1, 0, qRgb(110, 128, 167));
    const QImage bw = ReduceToBlackAndWhite(edge, 0);
    EXPECT_EQ(bw.constScanLine(0)[0], 0);
    EXPECT_EQ(bw.constScanLine(0)[1], 1);
    EXPECT_EQ(bw.colorTable(), (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));

    const QImage grey = Filled(64, 64, qRgb(128, 128, 128));
    // Mid grey gives 128 × 256 = 32768, above the threshold, so without dithering every pixel is
    // white.
    EXPECT_EQ(Whites(ReduceToBlackAndWhite(grey, 0)), 64 * 64);
    std::vector<QByteArray> patterns;
    for (int dither = 1; dither <= 6; ++dither) {
        SCOPED_TRACE(dither);
        const QImage out = ReduceToBlackAndWhite(grey, dither);
        const double share = double(Whites(out)) / (64 * 64);
        // With diffusion the white share stays within 2 percent of a half.
        EXPECT_GE(share, 0.48);
        EXPECT_LE(share, 0.52);
        for (const QByteArray &p : patterns)
            EXPECT_NE(Bytes(out), p);
        patterns.push_back(Bytes(out));
        // The pattern differs from every earlier kernel's, and a second run gives the same bytes.
        EXPECT_EQ(Bytes(ReduceToBlackAndWhite(grey, dither)), Bytes(out)); // reproducible
    }
}

TEST(ErrorDiffusion, TinyPicturesStayInsideTheirRows)
{
    // Run under the sanitizers too: the kernels reach three columns and
    // three rows beyond the pixel.
    const QSize sizes[] = {{1, 1}, {1, 7}, {7, 1}, {3, 3}};
    for (const QSize s : sizes)
        for (int dither = 0; dither <= 6; ++dither) {
            SCOPED_TRACE(testing::Message() << s.width() << "x" << s.height() << " dither " << dither);
            QImage image(s, QImage::Format_RGB888);
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x)
                    image.setPixel(x, y, qRgb(40 * x + 13, 90 * y + 7, 200 - 30 * x));
            // Opaque picture with no transparent colour; each of the three modes must keep the
            // tiny size.
            TSourcePicture p{image, false, 0};
            for (int mode : {0, 1, 2}) {
                QImage out;
                ReduceColors(p, out, s.width(), s.height(), mode, dither);
                EXPECT_EQ(out.size(), s);
            }
        }
}

// ------------------------------------------------------------ octree

TEST(Octree, DistinctColoursComeBackExactly)
{
    for (int n : {1, 2, 16, 255}) {
        SCOPED_TRACE(n);
        const std::vector<QRgb> colours = DistinctColours(n);
        const QList<QRgb> palette = BuildOctreePalette(Swatches(colours));
        // Up to 255 distinct colours come back one palette entry each, exactly, in any order.
        ASSERT_EQ(palette.size(), n);
        const std::set<QRgb> want(colours.begin(), colours.end());
        const std::set<QRgb> got(palette.begin(), palette.end());
        EXPECT_EQ(got, want);
    }
}

TEST(Octree, ManyColoursMergeToAtMost255)
{
    QImage image(256, 256, QImage::Format_RGB888);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgb(x, y, (x * 7 + y * 3) & 255));
    const QList<QRgb> palette = BuildOctreePalette(image);
    EXPECT_LE(palette.size(), 255);
    // The lower bound fails a palette merged far below 255; the repeat fails an order that changes
    // between runs.
    EXPECT_GT(palette.size(), 200); // merging stops as soon as few enough remain
    EXPECT_EQ(BuildOctreePalette(image), palette); // a fixed order
    // Two populations of one leaf average to their rounded mean.
    QImage two(2, 1, QImage::Format_RGB888);
    two.setPixel(0, 0, qRgb(8, 8, 8));
    two.setPixel(1, 0, qRgb(11, 11, 11)); // same top 6 bits
    // (8 + 11) / 2 = 9.5 is rounded to 10.
    EXPECT_EQ(BuildOctreePalette(two), (QList<QRgb>{qRgb(10, 10, 10)}));
}

// ------------------------------------------------------------ reductions

// The palette and the indices of 8-bit reductions of pictures with many
// colours, pinned for every dither value: smooth ramps, noise, few colours
// among many pixels, and a picture whose octree folds whole levels.
TEST(ColourReduction, EightBitReductionsArePinned)
{
    const auto picture = [](int kind) {
        // Kind 3 is 301 × 7, the others 160 × 120.
        QImage image(kind == 3 ? 301 : 160, kind == 3 ? 7 : 120, QImage::Format_RGB888);
        uint32_t x32 = 2463534242u;
        for (int y = 0; y < image.height(); ++y) {
            uchar *row = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                // A 32-bit xorshift step on every pixel of every kind, so each picture is the same
                // on each run.
                x32 ^= x32 << 13;
                x32 ^= x32 >> 17;
                x32 ^= x32 << 5;
                int r = 0, g = 0, b = 0;
                switch (kind) {
                case 0: r = x * 255 / 159, g = y * 255 / 119, b = (x + y) & 255; break;
                case 1: r = int(x32 & 255), g = int((x32 >> 8) & 255), b = int((x32 >> 16) & 255); break;
                // Kind 2 has 4 × 4 blocks with one of three blues, few colours over many pixels.
                case 2: r = (x / 40) * 80, g = (y / 30) * 80, b = int(x32 % 3) * 100; break;
                default: r = x & 255, g = (x * 3) & 255, b = 255 - (x & 255); break;
                }
                row[3 * x] = uchar(r);
                row[3 * x + 1] = uchar(g);
                row[3 * x + 2] = uchar(b);
            }
        }
        return image;
    };
    const char *expected[4] = {"6e6b3d79c7ccca7047b82a8adad26e9f", "c64e36e85b4dbe0d12e47e62cf3ac605",
                               "4c7abe8c0ad501aa110e05faf61844a0", "e0fabd8f2f242c43510739eadd57a50d"};
    for (int kind = 0; kind < 4; ++kind) {
        const QImage image = picture(kind);
        QCryptographicHash hash(QCryptographicHash::Md5);
        // Each dither value 0 to 6 adds all 256 palette entries and the index bytes to one hash
        // per picture.
        for (int dither = 0; dither < 7; ++dither) {
            TSourcePicture p{image, false, 0};
            QImage out;
            const palette_16bit_t palette = ReduceColors(p, out, image.width(), image.height(), 1, dither);
            for (int j = 0; j < 256; ++j) {
                // Each entry goes into the hash as its two bytes in memory order.
                const uint16_t c = palette.colour(j);
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(&c), 2));
            }
            hash.addData(Bytes(out));
        }
        EXPECT_EQ(hash.result().toHex().toStdString(), expected[kind]) << "picture " << kind;
    }
}

TEST(ColourReduction, PaletteModeIsExactForFewColours)
{
    for (int n : {1, 2, 16, 255}) {
        SCOPED_TRACE(n);
        const std::vector<QRgb> colours = DistinctColours(n);
        const QImage image = Swatches(colours);
        TSourcePicture p{image, false, 0};
        QImage out;
        const palette_16bit_t palette = ReduceColors(p, out, image.width(), image.height(), 1, 0);
        // Palette mode gives one index byte per pixel.
        ASSERT_EQ(out.format(), QImage::Format_Indexed8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int index = out.constScanLine(y)[x];
                ASSERT_LT(index, n);
                // The pixel's index must point at its own colour in 5-6-5 form.
                EXPECT_EQ(palette.colour(index), TAColors::RGB24ToRGB565(image.pixel(x, y) & 0xFFFFFF));
            }
        for (int j = n; j < 256; ++j)
            EXPECT_EQ(palette.colour(j), 0) << j; // unused entries are black

        // Decoded the way the preview does, every pixel is the stored colour.
        graphic_qkt52xx_t g;
        // One frame in colour mode 1 with the reduced indices and the palette, decoded as frame 0
        // by the same drawing code as the preview.
        g.entry.set_colour_mode(1);
        frame_qkt52xx_t f;
        f.set_colour_mode(1);
        f.set_width(uint16_t(out.width()));
        f.set_height(uint16_t(out.height()));
        f.set_palette_pointer(1);
        g.frames.push_back(f);
        byte_v_t data;
        for (int y = 0; y < out.height(); ++y)
            data.insert(data.end(), out.constScanLine(y), out.constScanLine(y) + out.width());
        g.bitmaps.push_back(data);
        g.palettes.push_back(palette);
        const TFrameBitmap decoded = TDraw::WriteBitmap(g, 0, out.width(), out.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(decoded.bitmap.pixel(x, y) | 0xFF000000u, Stored(image.pixel(x, y))) << x << "," << y;
    }
}

TEST(ColourReduction, TransparentIndexAndFreeValue)
{
    struct Case {
        const char *name;
        std::vector<QRgb> visible; // 0x00RRGGBB; the key colour fills the rest
        uint16_t freeValue;
    } cases[] = {
        {"all transparent", {}, 0xFFFF},
        {"white in the palette", {0xFFFFFF}, 0xFFFE},
        {"white and 0xFFFE", {0xFFFFFF, 0xFFFFF0}, 0xFFFD},
    };
    const QRgb key = qRgb(0x12, 0x34, 0x56);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = Filled(8, 4, key);
        for (size_t i = 0; i < c.visible.size(); ++i)
            image.setPixel(int(i), 0, 0xFF000000u | c.visible[i]);
        // Transparency is on, with the key colour given with red and blue swapped.
        TSourcePicture p{image, true, TAColors::SwapRedBlue(key & 0xFFFFFF)};
        QImage out;
        const palette_16bit_t palette = ReduceColors(p, out, 8, 4, 1, 0);
        // Computed independently: the highest value none of entries 0-254 holds.
        std::vector<bool> used(65536, false);
        for (int j = 0; j < 255; ++j)
            used[palette.colour(j)] = true;
        int free = 0xFFFF;
        while (used[size_t(free)])
            --free;
        EXPECT_EQ(palette.colour(255), free);
        // White packs to 0xFFFF, so the free value falls to 0xFFFE; 0xFFFFF0 packs to red 31,
        // green 63 and blue 30, 0xFFFE, so it falls to 0xFFFD.
        EXPECT_EQ(palette.colour(255), c.freeValue);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool visible = y == 0 && size_t(x) < c.visible.size();
                const int index = out.constScanLine(y)[x];
                if (visible)
                    EXPECT_EQ(palette.colour(index), TAColors::RGB24ToRGB565(c.visible[size_t(x)]));
                else
                    EXPECT_EQ(index, 255);
            }
    }
}

TEST(ColourReduction, MonochromeModeTwoAndRefusals)
{
    // Black and white with transparency: transparent pixels are white (1).
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(2, 0, qRgba(255, 255, 255, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 127));
    TSourcePicture p{image, false, 0};
    QImage bw;
    // Mode 0 with dither 1 gives a two-entry palette, 0x0000 then 0xFFFF.
    const palette_16bit_t mono = ReduceColors(p, bw, 4, 1, 0, 1);
    EXPECT_EQ(mono.colour(0), 0x0000);
    EXPECT_EQ(mono.colour(1), 0xFFFF);
    const uchar *row = bw.constScanLine(0);
    EXPECT_EQ(row[0], 0);
    // Alpha 0 and alpha 127 both come out as white like transparent pixels, while the opaque black
    // and white keep their colours.
    EXPECT_EQ(row[1], 1);
    EXPECT_EQ(row[2], 1);
    EXPECT_EQ(row[3], 1);

    // Mode 2 ignores the dither value and has no palette.
    QImage rgb, rgb9;
    const palette_16bit_t none = ReduceColors(p, rgb, 4, 1, 2, 0);
    // Mode 2 returns an empty palette.
    EXPECT_EQ(none, palette_16bit_t());
    ReduceColors(p, rgb9, 4, 1, 2, 9);
    EXPECT_EQ(rgb.format(), QImage::Format_RGB16);
    // Dither 9, invalid for the other modes, gives the same 16-bit output as 0.
    EXPECT_EQ(rgb, rgb9);

    // Values without a kernel are refused before anything changes.
    for (int mode : {0, 1}) {
        QImage target = Filled(2, 2, qRgb(1, 2, 3));
        const QImage before = target;
        // Modes 0 and 1 refuse dither 7 and 200 with the value in the message.
        EXPECT_EQ(ErrorText([&] { ReduceColors(p, target, 4, 1, mode, 7); }), "ReduceColors(): Invalid dither value 7");
        EXPECT_EQ(ErrorText([&] { ReduceColors(p, target, 4, 1, mode, 200); }),
                  "ReduceColors(): Invalid dither value 200");
        // The target keeps its earlier contents when a value is refused.
        EXPECT_EQ(target, before);
    }
}

TEST(ColourReduction, RgbSixteenSurvivesTheWorkingCopy)
{
    // Each of the 65,536 values once: the working copy and back give every
    // value unchanged (Qt's own widening would not).
    QImage image(256, 256, QImage::Format_RGB16);
    for (int v = 0; v < 65536; ++v)
        reinterpret_cast<uint16_t *>(image.scanLine(v / 256))[v % 256] = uint16_t(v);
    TSourcePicture p{image, false, 0};
    QImage out;
    // Mode 2 must give the 16-bit values back unchanged.
    ReduceColors(p, out, 256, 256, 2, 0);
    ASSERT_EQ(out.format(), QImage::Format_RGB16);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(reinterpret_cast<const uint16_t *>(out.constScanLine(y))[x], uint16_t(y * 256 + x));
}

TEST(ColourReduction, FixturesReduceWithinTheirColours)
{
    // 16 colours: exact in palette mode.
    const QImage sixteen = Fixture("colours16.png");
    ASSERT_EQ(sixteen.size(), QSize(48, 32));
    {
        TSourcePicture p{sixteen, false, 0};
        QImage out;
        // Sixteen colours map exactly even with dither 1.
        const palette_16bit_t palette = ReduceColors(p, out, 48, 32, 1, 1);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(palette.colour(out.constScanLine(y)[x]),
                          TAColors::RGB24ToRGB565(sixteen.pixel(x, y) & 0xFFFFFF));
    }
    // The photo crop: 255 colours at most, and dithering brings the mean
    // close to the picture's.
    const QImage photo = Fixture("photo_crop.png");
    ASSERT_EQ(photo.size(), QSize(96, 64));
    for (int dither : {0, 1, 4}) {
        SCOPED_TRACE(dither);
        TSourcePicture p{photo, false, 0};
        QImage out;
        const palette_16bit_t palette = ReduceColors(p, out, 96, 64, 1, dither);
        double error = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                const int index = out.constScanLine(y)[x];
                // Index 255 is never used by an opaque picture.
                ASSERT_LT(index, 255);
                const QRgb got = TAColors::RGB565ToRGB24(palette.colour(index));
                const QRgb want = photo.pixel(x, y);
                error += std::pow(qRed(got) - qRed(want), 2) + std::pow(qGreen(got) - qGreen(want), 2) +
                         std::pow(qBlue(got) - qBlue(want), 2);
            }
        // Mean squared error per channel sample over 96 × 64 × 3 samples; 28 dB means an error
        // below about 65025 / 631 ≈ 103.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (error / (96 * 64 * 3)));
        EXPECT_GT(psnr, 28.0);
    }
    // The alpha ramp: rows with alpha below 128 are transparent.
    const QImage ramp = Fixture("alpha_ramp.png");
    ASSERT_EQ(ramp.size(), QSize(64, 64));
    ASSERT_TRUE(ramp.hasAlphaChannel());
    // Converted to 32-bit ARGB so each pixel's alpha can be read back from the same image.
    TSourcePicture p{ramp.convertToFormat(QImage::Format_ARGB32), false, 0};
    QImage out;
    ReduceColors(p, out, 64, 64, 1, 1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(out.constScanLine(y)[x] == 255, qAlpha(p.image.pixel(x, y)) < 128) << x << "," << y;
}

} // namespace
