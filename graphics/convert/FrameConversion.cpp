/*
 * Turns a picture already fitted to a frame into that frame's pixel data in the graphic's colour
 * mode. The checks on frame index, colour mode, dither value and data size come first. Then
 * ReduceColors brings the picture to the mode, and TDraw packs it into monochrome pages or scan
 * lines. For RGB565 with transparency, ConvertTo16Bit first rewrites the picture in place and
 * supplies the transparent value. Every byte is built in locals before the graphic's bitmap,
 * palettes and palette pointers are replaced.
 */
#include "graphics/convert/FrameConversion.h"

#include "foundation/Error.h"
#include "graphics/convert/ColourReduction.h"
#include "graphics/convert/ErrorDiffusion.h"
#include "graphics/convert/Rgb565Conversion.h"
#include "graphics/draw/Draw.h"
#include "graphics/files/ImageFileReader.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <vector>

uint16_t ConvertFrame(graphic_qkt52xx_t &graphic, TSourcePicture &picture, int frame, int dither)
{
    if (frame < 0)
        return 0;
    const int kind = GetTransparencyKind(picture);
    const frame_qkt52xx_t &record = At(graphic.frames, frame);
    At(graphic.bitmaps, frame); // the frame's data entry must exist
    const int width = record.width(), height = record.height();
    const int mode = graphic.entry.colour_mode();
    if (mode == COLOUR_MODE_24BIT)
        throw EVylaError(QStringLiteral("ConvertFrame(): Unsupported colour mode %1").arg(mode));
    if ((mode == COLOUR_MODE_MONO || mode == COLOUR_MODE_8BIT) && !IsValidDitherValue(dither))
        throw EVylaError(QStringLiteral("ReduceColors(): Invalid dither value %1").arg(dither));
    // Computed in 64 bits so that large sides cannot wrap. Monochrome keeps one byte per column
    // for each 8-row page, so 100 x 20 needs 100 * 3 = 300 bytes. 8-bit keeps one byte per pixel
    // and RGB565 keeps two.
    const uint64_t bytes = mode == COLOUR_MODE_MONO  ? uint64_t(width) * uint64_t((height + 7) / 8)
                           : mode == COLOUR_MODE_8BIT ? uint64_t(width) * uint64_t(height)
                                                      : uint64_t(width) * uint64_t(height) * 2;
    if (bytes > MaxImageFileDataSize)
        throw EVylaError(
            QStringLiteral("Frame size %1 x %2 is too large for a graphic.").arg(width).arg(height));

    uint16_t result = 0;
    // The conversion happens before ReduceColors, so the reduction works on the RGB565 picture
    // whose transparent pixels already hold the free value.
    if (mode == COLOUR_MODE_RGB565 && kind != 0) {
        uint16_t value = 0;
        ConvertTo16Bit(picture, value);
        result = value;
    }

    QImage reduced;
    const palette_16bit_t palette = ReduceColors(picture, reduced, width, height, mode, dither);
    byte_v_t data;
    data.reserve(size_t(bytes));
    std::vector<palette_16bit_t> palettes;
    if (mode == COLOUR_MODE_MONO) {
        QImage page32 = reduced.convertToFormat(QImage::Format_RGB32);
        // A null copy of a non-empty picture means the allocation failed.
        if (width > 0 && height > 0 && page32.isNull())
            throw EVylaError(QStringLiteral("Out of memory"));
        std::vector<uint8_t> buffer(static_cast<size_t>(width));
        const int pages = (height + 7) / 8;
        for (int p = 0; p < pages; ++p) {
            // Each call fills `width` bytes for page p, and the pages are appended top to bottom.
            TDraw::CreatePageData(&page32, 0x000000, p, buffer.data(), width);
            data.insert(data.end(), buffer.begin(), buffer.end());
        }
    } else {
        const int bytesPerPixel = mode == COLOUR_MODE_8BIT ? 1 : 2;
        std::vector<uint8_t> buffer(size_t(width) * size_t(bytesPerPixel));
        for (int y = 0; y < height; ++y) {
            TDraw::CreateScanLineData(&reduced, y, buffer.data(), width);
            data.insert(data.end(), buffer.begin(), buffer.end());
        }
        // An 8-bit graphic carries exactly one palette. With transparency, index 255 is reported
        // as the transparent value.
        if (mode == COLOUR_MODE_8BIT) {
            palettes.push_back(palette);
            if (kind != 0)
                result = 255;
        }
    }

    // Everything is built: only now does the record change.
    graphic.bitmaps[size_t(frame)] = std::move(data);
    // This replaces the graphic's whole palette list, so monochrome and RGB565 conversions leave
    // it empty.
    graphic.palettes = std::move(palettes);
    const bool withPalette = mode == COLOUR_MODE_8BIT;
    graphic.frames[size_t(frame)].set_palette_pointer(withPalette ? 1 : 0);
    graphic.entry.set_palette_pointer(withPalette ? 1 : 0);
    graphic.entry.set_disabled(false);
    return result;
}
