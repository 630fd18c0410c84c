// Frames of project graphics turned into bitmaps and copied into the
// drawing surface's image; palettes turned into colour tables.
#include "graphics/draw/Draw.h"

#include "foundation/Error.h"
#include "project/CheckedAccess.h"
#include "project/Records.h"

#include <algorithm>
#include <memory>

namespace {

// Every RGB565 value expanded once, opaque. Qt's own RGB16 conversion
// replicates bits (0x8410 would become 0x848284), so it is never used for
// controller colours.
const uint32_t *Rgb565Table()
{
    // Built on the first call and kept for the program's lifetime: one 4-byte entry for each of
    // the 65536 values. C++ runs this initialisation once, even when first calls are concurrent.
    static const std::unique_ptr<uint32_t[]> table = [] {
        auto t = std::make_unique<uint32_t[]>(65536);
        for (uint32_t v = 0; v < 65536; ++v)
            t[v] = 0xFF000000u | TAColors::RGB565ToRGB24(uint16_t(v));
        return t;
    }();
    return table.get();
}

} // namespace

// Expands all 256 palette entries into an opaque Qt colour table, looking each one up as an RGB565
// value.
QList<QRgb> PaletteColorTable(const palette_16bit_t &palette)
{
    const uint32_t *table = Rgb565Table();
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = table[palette.colour(i)];
    return colours;
}

// Returns the raw stored value at (x, y), not a colour: two little-endian bytes in RGB565 mode,
// one byte otherwise. Example: width 10, x 3, y 2 gives i = 23, which reads bytes 46 and 47 for
// RGB565.
uint32_t TDraw::GetFramePixel(const graphic_qkt52xx_t &graphic, uint32_t frame, int32_t x, int32_t y)
{
    const frame_qkt52xx_t &record = At(graphic.frames, frame);
    const byte_v_t &data = At(graphic.bitmaps, frame);
    const int64_t i = int64_t(y) * record.width() + x;
    if (record.colour_mode() == COLOUR_MODE_RGB565)
        return uint32_t(At(data, 2 * i)) + 256u * At(data, 2 * i + 1);
    return At(data, i);
}

// Decodes a frame into a Qt bitmap that keeps the stored values, either 8-bit indexes or RGB565
// values. It also reports the colour of the first pixel, in row order, that holds the frame's
// transparent value.
TFrameBitmap TDraw::WriteBitmap(const graphic_qkt52xx_t &graphic, uint32_t frame, int32_t width, int32_t height)
{
    const frame_qkt52xx_t &record = At(graphic.frames, frame);
    const int mode = record.colour_mode();
    const palette_16bit_t *palette = nullptr;
    // A non-zero palette pointer is a 1-based index into the graphic's palettes. Without one, an
    // 8-bit frame falls back to the first palette, and the other modes keep none.
    if (record.palette_pointer() != 0) {
        palette = &At(graphic.palettes, int64_t(record.palette_pointer()) - 1);
    } else if (mode == COLOUR_MODE_8BIT) {
        if (graphic.palettes.empty())
            throw EVylaError(QStringLiteral("Internal error: WriteBitmap() - no palette found!"));
        palette = &graphic.palettes.front();
    }
    const byte_v_t &data = At(graphic.bitmaps, frame);
    const bool wantsTransparency = record.transparent();
    const uint32_t transparentValue = record.transparent_color();
    if (mode == COLOUR_MODE_24BIT)
        throw EVylaError(QStringLiteral("WriteBitmap(): Color depth of 24 bit is not supported yet!"));

    // The size comes from a record that may come from a file: the bytes
    // must cover it before a bitmap of that size is made.
    const int64_t w = std::max<int32_t>(width, 0);
    // Negative sizes count as 0.
    const int64_t h = std::max<int32_t>(height, 0);
    int64_t needed = 0;
    switch (mode) {
    case COLOUR_MODE_MONO:
        // Mono data is stored in pages of 8 rows, so the height rounds up: width 20 and height 10
        // need 20 * 2 = 40 bytes.
        needed = w * ((h + 7) / 8);
        break;
    case COLOUR_MODE_8BIT:
        needed = w * h;
        break;
    default:
        needed = 2 * w * h;
        break;
    }
    // This check runs before the empty case returns, so a short buffer is an error even for a zero
    // size.
    if (needed > int64_t(data.size()))
        ThrowSubscriptError();

    TFrameBitmap result;
    // A zero width or height gives a null bitmap with no transparency.
    if (w == 0 || h == 0)
        return result;
    const QImage::Format format = mode == COLOUR_MODE_RGB565 ? QImage::Format_RGB16 : QImage::Format_Indexed8;
    QImage bitmap(int(w), int(h), format);
    if (bitmap.isNull())
        throw EVylaError(QStringLiteral("Out of memory"));
    QList<QRgb> colours;
    // Mono index 0 is white and 1 is black, so a set bit draws black.
    if (mode == COLOUR_MODE_MONO)
        colours = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    else if (mode == COLOUR_MODE_8BIT)
        colours = PaletteColorTable(*palette);
    if (!colours.isEmpty())
        bitmap.setColorTable(colours);

    const uint8_t *bytes = data.data();
    const uint32_t *rgb565 = Rgb565Table();
    bool found = false;
    for (int64_t r = 0; r < h; ++r) {
        uchar *line = bitmap.scanLine(int(r));
        switch (mode) {
        case COLOUR_MODE_MONO: {
            // Byte c of page r/8 holds column c, and bit r%8 of it holds row r. Example: row 11
            // reads bit 3 of the bytes starting at offset w.
            const uint8_t *page = bytes + (r / 8) * w;
            const int bit = int(r % 8);
            for (int64_t c = 0; c < w; ++c)
                line[c] = (page[c] >> bit) & 1;
            break;
        }
        case COLOUR_MODE_8BIT: {
            const uint8_t *row = bytes + r * w;
            std::copy(row, row + w, line);
            // A transparent value of 256 or more can never match an 8-bit index. After the first
            // hit, the search stops for the rest of the frame.
            if (wantsTransparency && !found && transparentValue < 256) {
                const uint8_t *hit = std::find(row, row + w, uint8_t(transparentValue));
                if (hit != row + w) {
                    found = true;
                    result.transparent = true;
                    // The colour is kept rather than the index, because WriteColorImage compares
                    // colours.
                    result.transparentColor = colours[*hit];
                }
            }
            break;
        }
        default: {
            const uint8_t *row = bytes + 2 * r * w;
            auto *pixels = reinterpret_cast<uint16_t *>(line);
            for (int64_t c = 0; c < w; ++c) {
                const uint16_t v = uint16_t(row[2 * c] | (row[2 * c + 1] << 8));
                pixels[c] = v;
                if (wantsTransparency && !found && v == transparentValue) {
                    found = true;
                    result.transparent = true;
                    result.transparentColor = rgb565[v];
                }
            }
            break;
        }
        }
    }
    result.bitmap = std::move(bitmap);
    return result;
}

// Decodes a frame and copies it onto the surface's image with its top-left corner at (x, y),
// clipped to the image. In transparent mode, pixels whose colour equals the decoded transparent
// colour are skipped.
void TDraw::WriteColorImage(const graphic_qkt52xx_t &graphic, uint32_t frame, int32_t x, int32_t y, int32_t width,
                            int32_t height)
{
    // The whole frame is decoded even when most of it falls outside the image. A mono frame is
    // rejected only after decoding.
    const TFrameBitmap decoded = WriteBitmap(graphic, frame, width, height);
    const frame_qkt52xx_t &record = At(graphic.frames, frame);
    if (record.colour_mode() == COLOUR_MODE_MONO)
        throw EVylaError(QStringLiteral("WriteColorImage(): color_mono not allowed here!"));
    CheckBitmap32(Image, QStringLiteral("WriteColorImage"));
    // An animated graphic takes the transparency setting from each frame record; any other graphic
    // takes it from its entry. If no transparent pixel was found, the frame is drawn opaque either
    // way.
    const bool wanted = graphic.entry.animated() ? record.transparent() : graphic.entry.transparent();
    const bool transparent = decoded.transparent && wanted;
    const QImage &bitmap = decoded.bitmap;
    if (bitmap.isNull())
        return;

    // Only the part that lands inside the target is converted.
    const int64_t x0 = std::max<int64_t>(0, -int64_t(x));
    const int64_t y0 = std::max<int64_t>(0, -int64_t(y));
    // Example: x = -3, bitmap width 10, image width 5 gives x0 = 3 and x1 = min(10, 8) = 8, so
    // bitmap columns 3 to 7 land on image columns 0 to 4.
    const int64_t x1 = std::min<int64_t>(bitmap.width(), int64_t(Image->width()) - x);
    const int64_t y1 = std::min<int64_t>(bitmap.height(), int64_t(Image->height()) - y);
    if (x0 >= x1 || y0 >= y1)
        return;
    const bool rgb16 = bitmap.format() == QImage::Format_RGB16;
    const uint32_t *rgb565 = Rgb565Table();
    const QList<QRgb> colours = bitmap.colorTable();
    // This is empty for an RGB16 bitmap and is read only by the indexed branch.
    const QRgb *table = colours.constData();
    const QRgb key = decoded.transparentColor;
    const int64_t n = x1 - x0;
    for (int64_t r = y0; r < y1; ++r) {
        uint32_t *out = reinterpret_cast<uint32_t *>(Image->scanLine(int(y + r))) + (x + x0);
        const uchar *in = bitmap.constScanLine(int(r));
        if (rgb16) {
            const auto *values = reinterpret_cast<const uint16_t *>(in) + x0;
            if (transparent) {
                for (int64_t c = 0; c < n; ++c)
                    if (const uint32_t p = rgb565[values[c]]; p != key)
                        out[c] = p;
            } else {
                for (int64_t c = 0; c < n; ++c)
                    out[c] = rgb565[values[c]];
            }
        } else {
            const uchar *indexes = in + x0;
            if (transparent) {
                // Because colours are compared, any palette index whose colour equals the
                // transparent one is skipped as well.
                for (int64_t c = 0; c < n; ++c)
                    if (const uint32_t p = table[indexes[c]]; p != key)
                        out[c] = p;
            } else {
                for (int64_t c = 0; c < n; ++c)
                    out[c] = table[indexes[c]];
            }
        }
    }
}
