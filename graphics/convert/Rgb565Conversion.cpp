/*
 * Converts 24- and 32-bit pictures to RGB565 through TAColors::RGB24ToRGB565, builds 16-bit
 * palettes from colour tables, and picks a transparent RGB565 value. PixelAt reads every supported
 * row format as unpremultiplied 0xAARRGGBB, and both converters rely on it. ConvertTo16Bit
 * converts the picture, marks every value in use and takes the highest unused one. It then writes
 * that value into the transparent pixels, and when no value is free it moves visible pixels off
 * the chosen one.
 */
#include "graphics/convert/Rgb565Conversion.h"

#include "foundation/Error.h"
#include "graphics/draw/AColors.h"
#include "project/Records.h"

#include <vector>

namespace {

bool Is24Bit(QImage::Format f) { return f == QImage::Format_RGB888 || f == QImage::Format_BGR888; }

bool Is32Bit(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// Pixel x of a row as 0xAARRGGBB (24-bit rows: alpha 0xFF), unpremultiplied.
uint32_t PixelAt(const QImage &image, const uchar *line, int x)
{
    switch (image.format()) {
    case QImage::Format_RGB888:
        return 0xFF000000u | (uint32_t(line[3 * x]) << 16) | (uint32_t(line[3 * x + 1]) << 8) | line[3 * x + 2];
    case QImage::Format_BGR888:
        return 0xFF000000u | (uint32_t(line[3 * x + 2]) << 16) | (uint32_t(line[3 * x + 1]) << 8) | line[3 * x];
    case QImage::Format_ARGB32_Premultiplied:
        // Unpremultiplying converts the pixel's own colour rather than its alpha-darkened one.
        return qUnpremultiply(reinterpret_cast<const QRgb *>(line)[x]);
    default:
        // RGB32 and both ARGB32 forms are stored as 32-bit 0xAARRGGBB words. Only the
        // premultiplied one needs the step above.
        return reinterpret_cast<const uint32_t *>(line)[x];
    }
}

} // namespace

// The XOR is zero in the low 24 bits only when all three colour bytes match, so 0xFF123456 and
// 0x00123456 count as the same.
bool SameRGB(uint32_t a, uint32_t b) { return ((a ^ b) & 0x00FFFFFFu) == 0; }

QImage Convert24to16Colors(const QImage &source)
{
    if (!Is24Bit(source.format()) && !Is32Bit(source.format()))
        throw EVylaError(QStringLiteral("Convert24to16Colors(): Not a 24 or 32-bit color format"));
    QImage out(source.size(), QImage::Format_RGB16);
    // A null output for a non-null input means the allocation failed.
    if (!source.isNull() && out.isNull())
        throw EVylaError(QStringLiteral("Out of memory"));
    for (int y = 0; y < source.height(); ++y) {
        const uchar *in = source.constScanLine(y);
        auto *o = reinterpret_cast<uint16_t *>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            o[x] = TAColors::RGB24ToRGB565(PixelAt(source, in, x) & 0x00FFFFFFu);
    }
    return out;
}

int Create16bitPalette(const QImage &image, palette_16bit_t &palette, uint32_t rgb, bool reserveLast)
{
    if (image.format() != QImage::Format_Indexed8)
        throw EVylaError(QStringLiteral("Create16bitPalette(): Not a 8-bit color format"));
    const QList<QRgb> table = image.colorTable();
    if (table.isEmpty())
        throw EVylaError(QStringLiteral("Create16bitPalette(): Unable to get palette entries"));
    // With reserveLast, only entries 0 to 254 are written. Indexes past the end of the colour
    // table are written as black, value 0.
    const int n = reserveLast ? 255 : 256;
    int found = -1;
    for (int j = 0; j < n; ++j) {
        const uint32_t entry = j < table.size() ? (table[j] & 0x00FFFFFFu) : 0;
        palette.set_colour(j, TAColors::RGB24ToRGB565(entry));
        // When a colour appears more than once, the first index wins.
        if (found < 0 && entry == (rgb & 0x00FFFFFFu))
            found = j;
    }
    return found;
}

bool ConvertTo16Bit(TSourcePicture &picture, uint16_t &transparentValue)
{
    const int kind = GetTransparencyKind(picture);
    if (kind == 0)
        return false;
    const QImage &source = picture.image;
    QImage result = Convert24to16Colors(source);

    // There is one flag for each of the 65536 possible RGB565 values.
    std::vector<uint8_t> used(65536, 0);
    for (int y = 0; y < result.height(); ++y) {
        const auto *line = reinterpret_cast<const uint16_t *>(result.constScanLine(y));
        for (int x = 0; x < result.width(); ++x)
            used[line[x]] = 1;
    }
    int free = -1;
    // The search runs downwards so the highest unused value is found. A picture that uses 0xFFFF
    // but not 0xFFFE gets 0xFFFE.
    for (int v = 0xFFFF; v >= 0; --v)
        if (!used[size_t(v)]) {
            free = v;
            break;
        }
    // Every value can only be in use when the picture has at least 65536 pixels. In that case the
    // value passed in is kept.
    const uint16_t value = free >= 0 ? uint16_t(free) : transparentValue;
    // TColor keeps red in its low byte. Swapping gives the 0x00RRGGBB form that PixelAt returns.
    const uint32_t key = TAColors::SwapRedBlue(picture.transparentColor);
    const bool is24 = Is24Bit(source.format());
    // The mask remembers which pixels were made transparent. A visible pixel may already hold the
    // same value, and the moving step below has to tell the two apart.
    std::vector<uint8_t> transparent(size_t(result.width()) * size_t(result.height()), 0);
    bool anyTransparent = false;
    for (int y = 0; y < result.height(); ++y) {
        const uchar *in = source.constScanLine(y);
        auto *line = reinterpret_cast<uint16_t *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const uint32_t p = PixelAt(source, in, x);
            // Kind 1 matches the key colour in 24-bit formats only. Kind 2 makes alpha below 128
            // transparent, so alpha 127 is hidden and alpha 128 stays visible.
            if (kind == 1 ? is24 && SameRGB(p, key) : Is32Bit(source.format()) && qAlpha(p) < 128) {
                line[x] = value;
                transparent[size_t(y) * size_t(result.width()) + size_t(x)] = 1;
                anyTransparent = true;
            }
        }
    }
    // With every value in use the caller's value is kept for the transparent
    // pixels; visible pixels holding it move to the neighbour whose lowest
    // green bit differs, so that only transparent pixels carry it. A picture
    // without a transparent pixel keeps every value.
    if (free < 0 && anyTransparent) {
        // Flipping bit 5, the lowest green bit, moves 0x1234 to 0x1214, which is the nearest
        // colour that differs.
        const uint16_t moved = uint16_t(value ^ 0x0020);
        for (int y = 0; y < result.height(); ++y) {
            auto *line = reinterpret_cast<uint16_t *>(result.scanLine(y));
            const uint8_t *t = transparent.data() + size_t(y) * size_t(result.width());
            for (int x = 0; x < result.width(); ++x)
                if (!t[x] && line[x] == value)
                    line[x] = moved;
        }
    }
    // Both outputs are written only here, after the whole conversion has finished.
    transparentValue = value;
    picture.image = std::move(result);
    return true;
}
