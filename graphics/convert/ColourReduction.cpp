/*
 * Reduces a picture in three stages: WorkingCopy24 makes a white-padded 24-bit copy of the
 * requested rectangle, TransparentPixels flags its transparent pixels, and ReduceColors quantises
 * that copy and then stamps the flagged pixels with a transparent index. Palette mode builds an
 * octree palette first and dithers only afterwards, against that palette as stored in 16 bits.
 * Nothing is assigned to `target` until every step has succeeded.
 */
#include "graphics/convert/ColourReduction.h"

#include "foundation/Error.h"
#include "graphics/convert/ErrorDiffusion.h"
#include "graphics/convert/Octree.h"
#include "graphics/convert/Rgb565Conversion.h"
#include "graphics/draw/AColors.h"
#include "graphics/draw/Draw.h"

#include <algorithm>
#include <cstring>

namespace {

void CheckRectangle(int width, int height)
{
    // The area is multiplied in 64 bits so it cannot overflow; more than 2^28 pixels, e.g. 16384 x
    // 16385, is refused.
    if (width < 0 || height < 0 || int64_t(width) * int64_t(height) > (int64_t(1) << 28))
        throw EVylaError(QStringLiteral("ReduceColors(): Invalid picture size %1 x %2").arg(width).arg(height));
}

QImage Allocated(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    // A zero-sized QImage is always null, so only a non-empty request that comes back null means
    // the allocation failed.
    if (width > 0 && height > 0 && image.isNull())
        throw EVylaError(QStringLiteral("Out of memory"));
    return image;
}

} // namespace

QImage WorkingCopy24(const QImage &source, int width, int height)
{
    CheckRectangle(width, height);
    QImage work = Allocated(width, height, QImage::Format_RGB888);
    if (width == 0 || height == 0)
        return work;
    work.fill(Qt::white);
    // Only the overlap is copied and the rest stays white from the fill: a 100 x 50 request on an
    // 80 x 60 picture copies 80 x 50 and leaves columns 80 to 99 white.
    const int w = std::min(width, source.width()), h = std::min(height, source.height());
    if (w <= 0 || h <= 0)
        return work;
    const QImage::Format f = source.format();
    if (f == QImage::Format_RGB16) {
        for (int y = 0; y < h; ++y) {
            const auto *in = reinterpret_cast<const uint16_t *>(source.constScanLine(y));
            uchar *o = work.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t rgb = TAColors::RGB565ToRGB24(in[x]);
                o[3 * x] = uchar(rgb >> 16);
                o[3 * x + 1] = uchar(rgb >> 8);
                o[3 * x + 2] = uchar(rgb);
            }
        }
        return work;
    }
    if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied) {
        for (int y = 0; y < h; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            uchar *o = work.scanLine(y);
            for (int x = 0; x < w; ++x) {
                // Premultiplied pixels are unpremultiplied first so that a half-transparent colour
                // keeps its full channel values.
                const QRgb p = f == QImage::Format_ARGB32_Premultiplied ? qUnpremultiply(in[x]) : in[x];
                o[3 * x] = uchar(qRed(p));
                o[3 * x + 1] = uchar(qGreen(p));
                o[3 * x + 2] = uchar(qBlue(p));
            }
        }
        return work;
    }
    // Other formats go through Qt on the overlap only, and rows are copied w x 3 bytes at a time
    // because the work rows can be longer than the converted ones.
    const QImage part = (w == source.width() && h == source.height()) ? source : source.copy(0, 0, w, h);
    QImage rgb = part.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw EVylaError(QStringLiteral("Out of memory"));
    for (int y = 0; y < h; ++y)
        std::memcpy(work.scanLine(y), rgb.constScanLine(y), size_t(w) * 3);
    return work;
}

std::vector<uint8_t> TransparentPixels(const TSourcePicture &source, int width, int height)
{
    CheckRectangle(width, height);
    const int kind = GetTransparencyKind(source);
    if (kind == 0)
        return {};
    // Flags span the whole requested rectangle; pixels beyond the picture stay 0, that is opaque.
    std::vector<uint8_t> flags(size_t(width) * size_t(height), 0);
    const QImage &image = source.image;
    const QImage::Format f = image.format();
    const int w = std::min(width, image.width()), h = std::min(height, image.height());
    if (kind == 1 && (f == QImage::Format_RGB888 || f == QImage::Format_BGR888)) {
        const uint32_t key = TAColors::SwapRedBlue(source.transparentColor);
        for (int y = 0; y < h; ++y) {
            const uchar *in = image.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t rgb = f == QImage::Format_RGB888
                                         ? (uint32_t(in[3 * x]) << 16) | (uint32_t(in[3 * x + 1]) << 8) | in[3 * x + 2]
                                         : (uint32_t(in[3 * x + 2]) << 16) | (uint32_t(in[3 * x + 1]) << 8) | in[3 * x];
                flags[size_t(y) * size_t(width) + size_t(x)] = SameRGB(rgb, key) ? 1 : 0;
            }
        }
    } else if (kind == 2) {
        for (int y = 0; y < h; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // Premultiplying keeps alpha, so either form answers alike.
                flags[size_t(y) * size_t(width) + size_t(x)] = qAlpha(in[x]) < 128 ? 1 : 0;
            }
        }
    }
    return flags;
}

palette_16bit_t ReduceColors(const TSourcePicture &source, QImage &target, int width, int height, int mode,
                             int dither)
{
    // Dither is checked before the mode and only for the dithering modes, so RGB565 accepts any
    // dither value.
    if ((mode == COLOUR_MODE_MONO || mode == COLOUR_MODE_8BIT) && !IsValidDitherValue(dither))
        throw EVylaError(QStringLiteral("ReduceColors(): Invalid dither value %1").arg(dither));
    if (mode < COLOUR_MODE_MONO || mode > COLOUR_MODE_RGB565)
        throw EVylaError(QStringLiteral("ReduceColors(): Invalid colour mode %1").arg(mode));
    const QImage work = WorkingCopy24(source.image, width, height);
    const std::vector<uint8_t> transparent = TransparentPixels(source, width, height);
    const bool hasTransparency = !transparent.empty();
    palette_16bit_t palette;

    if (mode == COLOUR_MODE_RGB565) {
        target = Convert24to16Colors(work);
        return palette;
    }

    QImage result;
    if (mode == COLOUR_MODE_MONO) {
        result = ReduceToBlackAndWhite(work, dither);
    } else {
        // The first pass only supplies the palette: the pixels come from a
        // second pass against the colours as they will be stored in RGB565.
        QList<QRgb> colours = BuildOctreePalette(work, 255);
        if (colours.isEmpty())
            colours.push_back(qRgb(0, 0, 0));
        // This 1 x 1 image only carries the octree colours, as its colour table, into
        // Create16bitPalette.
        result = Allocated(1, 1, QImage::Format_Indexed8);
        result.setColorTable(colours);
    }
    Create16bitPalette(result, palette, 0, hasTransparency);

    if (mode == COLOUR_MODE_8BIT) {
        // Only entries 0 to 254 are offered to the mapping, so no visible pixel can take index
        // 255.
        const QList<QRgb> stored = PaletteColorTable(palette).mid(0, 255);
        result = MapToPalette(work, stored, dither);
        result.setColorTable(PaletteColorTable(palette));
    }

    if (hasTransparency) {
        int transparentIndex;
        if (mode == COLOUR_MODE_8BIT) {
            // Marks the 16-bit values of entries 0 to 254; at most 255 of 65536 can be taken, so
            // the search from 0xFFFF downward always finds a free value for entry 255.
            std::vector<uint8_t> used(65536, 0);
            for (int j = 0; j < 255; ++j)
                used[palette.colour(j)] = 1;
            int free = 0;
            for (int v = 0xFFFF; v >= 0; --v)
                if (!used[size_t(v)]) {
                    free = v;
                    break;
                }
            palette.set_colour(255, uint16_t(free));
            result.setColorTable(PaletteColorTable(palette));
            transparentIndex = 255;
        } else {
            // Black and white has no spare entry, so transparent pixels take whichever of the two
            // entries stores the larger 16-bit value.
            transparentIndex = palette.colour(0) > palette.colour(1) ? 0 : 1;
        }
        // Indices are overwritten after dithering, so transparent pixels still passed their error
        // on to their neighbours.
        for (int y = 0; y < height; ++y) {
            uchar *o = result.scanLine(y);
            const uint8_t *t = transparent.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x)
                if (t[x])
                    o[x] = uint8_t(transparentIndex);
        }
    }
    target = std::move(result);
    return palette;
}
