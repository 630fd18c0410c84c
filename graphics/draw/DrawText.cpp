// Character output of project fonts and the reduction of pictures to grey
// steps that the font page reads back as character rows.
#include "graphics/draw/Draw.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"
#include "project/Records.h"

#include <algorithm>

void TDraw::CharOut(uint16_t code, bool raw)
{
    if (!Font)
        throw EVylaError(QStringLiteral("CharOut: Internal error - no font"));
    const font_table_t &header = Font->header;
    const bool symbol = header.properties() & FONT_SYMBOL;
    const int hs = symbol ? 0 : header.horz_spacing() & 0x0F;
    const int vs = symbol ? 0 : header.vert_spacing() & 0x0F;
    const int bpp = header.BitsPerPixel();
    const uint32_t mask = (1u << bpp) - 1;
    const int fontHeight = header.height();

    CheckBitmap32(Image, QStringLiteral("CharOut"));
    if (!raw && code == 13) {
        SetColumn(0);
        return;
    }
    if (!raw && code == 10) {
        SetRow(uint16_t(std::min(Row + fontHeight + vs, 0xFFFF)));
        return;
    }
    if (OutOfRange)
        return;

    const unichar_data_t *ch = TEEProm::FindChar(*Font, code);
    const int w = ch ? ch->width : header.width();
    const int64_t bytesPerRow = (int64_t(w) * bpp + 7) / 8;
    // Cut at the image too: a clip limit beyond it would write outside the
    // image's rows.
    const int right = int(std::min<int64_t>({int64_t(Column) + w + hs, ClipRight, Image->width()}));
    const int bottom = int(std::min<int64_t>({int64_t(Row) + fontHeight + vs, ClipBottom, Image->height()}));

    // The colour of every value of the font's depth; a value beyond the
    // surface's steps raises the step-range error when it is drawn.
    uint32_t colours[16];
    const int steps = Colors->GetStepCount();
    for (int v = 0; v < 16; ++v)
        colours[v] = v < steps ? 0xFF000000u | Colors->GetRGBColorStep(v) : 0;

    const uint16_t startRow = Row;
    const int left = Column;
    const int drawnColumns = std::max(0, std::min(right - left, w));
    for (int y = 0; Row < bottom; ++y, ++Row) {
        auto *line = reinterpret_cast<uint32_t *>(Image->scanLine(Row));
        int x = left;
        if (ch && y < fontHeight && drawnColumns > 0) {
            const int64_t rowStart = int64_t(y) * bytesPerRow;
            uint32_t buffer = 0;
            int remaining = 0;
            int64_t taken = 0;
            for (int i = 0; i < drawnColumns; ++i, ++x) {
                if (remaining < bpp) {
                    buffer = (buffer << 8) | At(ch->data, rowStart + taken);
                    ++taken;
                    remaining += 8;
                }
                remaining -= bpp;
                const uint32_t v = (buffer >> remaining) & mask;
                if (int(v) >= steps)
                    Colors->GetRGBColorStep(int(v));
                line[x] = colours[v];
                if (v != 0) {
                    InkBottom = std::max<int32_t>(InkBottom, Row);
                    InkTop = std::min<int32_t>(InkTop, Row);
                    InkRight = std::max<int32_t>(InkRight, x);
                    InkLeft = std::min<int32_t>(InkLeft, x);
                }
            }
        }
        // Spacing, rows below the character and missing characters.
        if (x < right)
            std::fill(line + x, line + right, colours[0]);
    }
    Column = uint16_t(std::max(right, 0));
    SetRow(startRow);
}

void TDraw::TextOut(std::u16string_view text, bool raw)
{
    struct Repaint {
        const std::function<void()> &hook;
        ~Repaint()
        {
            if (hook)
                hook();
        }
    } repaint{OnImageChanged};
    for (char16_t c : text) {
        if (c == 0)
            break;
        CharOut(uint16_t(c), raw);
    }
}

void TDraw::ConvertToGrayLevels(QImage &image, int bpp)
{
    const int levels = PowerOfTwo(bpp);
    const TAColors grey(levels, 0x000000, 0xFFFFFF); // raises for a bad depth
    const int stepSize = 256 / levels;
    uint32_t byLevel[16];
    for (int e = 0; e < levels; ++e)
        byLevel[e] = 0xFF000000u | grey.GetRGBColorStep(levels - 1 - e);

    // RGB565 pictures expand as everywhere else in the program; any other
    // format goes through Qt to 32 bits (alpha is dropped as a 24-bit copy
    // would drop it).
    QImage source;
    const bool rgb16 = image.format() == QImage::Format_RGB16;
    if (!rgb16)
        source = image.convertToFormat(QImage::Format_RGB32);
    QImage result(image.size(), QImage::Format_RGB32);
    if (!image.isNull() && result.isNull())
        throw EVylaError(QStringLiteral("Out of memory"));
    for (int y = 0; y < result.height(); ++y) {
        auto *out = reinterpret_cast<uint32_t *>(result.scanLine(y));
        const auto *in32 = rgb16 ? nullptr : reinterpret_cast<const uint32_t *>(source.constScanLine(y));
        const auto *in16 = rgb16 ? reinterpret_cast<const uint16_t *>(image.constScanLine(y)) : nullptr;
        for (int x = 0; x < result.width(); ++x) {
            const uint32_t rgb = rgb16 ? TAColors::RGB565ToRGB24(in16[x]) : in32[x];
            const uint32_t b = rgb & 0xFF, g = (rgb >> 8) & 0xFF, r = (rgb >> 16) & 0xFF;
            // The luminance weights times 10^6; they add up to 10^6, so a
            // grey v gives exactly v (doubles can give 127.999...).
            const uint32_t luminance = std::min<uint32_t>((72169 * b + 715160 * g + 212671 * r) / 1000000, 255);
            const int e = std::min<int>((int(luminance) + levels / 2 - 1) / stepSize, levels - 1);
            out[x] = byLevel[e];
        }
    }
    image = std::move(result);
}
