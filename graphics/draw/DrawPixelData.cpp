// The drawing surface's conversions between controller pixel data (monochrome
// pages, scan lines of RGB565 values) and the rows of platform images.
#include "graphics/draw/Draw.h"

#include "foundation/Error.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes per pixel of the formats the scan-line conversions accept. A null image or any other
// format gives 0, which both functions below reject before touching the image.
int ScanLineBytesPerPixel(const QImage *image)
{
    if (!image || image->isNull())
        return 0;
    switch (image->format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        return 1;
    case QImage::Format_RGB16:
        return 2;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
        return 3;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Draws one monochrome page byte as a column of up to 8 pixels, bit k going to row
// 8*page+rowOffset+k, then moves column one to the right. Cleared bits paint clearColor unless
// transparent is set; in that case they leave the pixel as it was.
void TDraw::WriteByte(QImage *image, uint16_t &column, uint16_t &page, uint8_t data, uint16_t rowOffset,
                      uint16_t rowLimit, bool transparent, uint32_t setColor, uint32_t clearColor)
{
    CheckBitmap32(image, QStringLiteral("WriteByte"));
    // A column past the right edge draws nothing and leaves column unchanged, so any later bytes
    // also fall outside.
    if (column >= image->width())
        return;
    // A page past the last one is pulled back onto it, and the caller sees the change through the
    // reference.
    const int pages = GetPageCount(image);
    if (page >= pages)
        page = uint16_t(pages - 1);
    // Qt keeps 0xFF in the top byte of a 32-bit pixel.
    const uint32_t set = 0xFF000000u | (setColor & 0x00FFFFFFu);
    const uint32_t clear = 0xFF000000u | (clearColor & 0x00FFFFFFu);
    // One detach check per byte rather than one per row: the preview draws
    // monochrome graphics a byte at a time.
    uchar *bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const int first = 8 * page + rowOffset;
    // The run is cut at the image bottom and, when rowLimit is non-zero, before row rowLimit.
    // Example: page 1 with rowOffset 3 covers rows 11 to 18; at height 16 only rows 11 to 15 are
    // drawn and bits 5 to 7 are dropped.
    int end = std::min(first + 8, image->height());
    if (rowLimit != 0)
        end = std::min(end, int(rowLimit));
    // An empty run still counts as a written byte.
    if (first >= end) {
        ++column;
        return;
    }
    // Each pixel is addressed as 4 bytes, and each row is one stride further down.
    uchar *pixel = bits + qsizetype(first) * stride + qsizetype(column) * 4;
    // Ink bounds are kept in locals: a pixel store could otherwise alias
    // them and force a reload for every pixel.
    int inkTop = InkTop, inkBottom = InkBottom;
    for (int r = first; r < end; ++r, pixel += stride) {
        // Example: data 0x05 with first row 11 sets rows 11 and 13.
        if (data & (1u << (r - first))) {
            *reinterpret_cast<uint32_t *>(pixel) = set;
            // Ink bounds only widen, and only for set bits.
            inkBottom = std::max(inkBottom, r);
            inkTop = std::min(inkTop, r);
        } else if (!transparent) {
            *reinterpret_cast<uint32_t *>(pixel) = clear;
        }
    }
    InkTop = inkTop;
    InkBottom = inkBottom;
    ++column;
}

// Writes at the surface's own cursor in its foreground and background colours, and advances its
// Column.
void TDraw::WriteByteAtCursor(uint8_t data, uint16_t rowOffset, uint16_t rowLimit, bool transparent)
{
    WriteByte(Image, Column, Page, data, rowOffset, rowLimit, transparent, ForegroundRGB, BackgroundRGB);
}

// Reverse of WriteByte: bit k of buffer[x] is set when the pixel at column x, row 8*page+k has the
// RGB of color, ignoring alpha. Example: page 2 reads rows 16 to 23. Columns past the width and
// rows past the height stay 0.
void TDraw::CreatePageData(const QImage *image, uint32_t color, int page, uint8_t *buffer, int length)
{
    CheckBitmap32(image, QStringLiteral("CreatePageData"));
    if (length <= 0)
        return;
    std::memset(buffer, 0, size_t(length));
    const int columns = std::min(image->width(), length);
    const uint32_t wanted = color & 0x00FFFFFFu;
    for (int k = 0; k < 8; ++k) {
        const int64_t r = int64_t(page) * 8 + k;
        // A negative page skips the rows above the image instead of reading them.
        if (r < 0)
            continue;
        if (r >= image->height())
            break;
        const auto *line = reinterpret_cast<const uint32_t *>(image->constScanLine(int(r)));
        for (int x = 0; x < columns; ++x)
            if ((line[x] & 0x00FFFFFFu) == wanted)
                buffer[x] |= uint8_t(1u << k);
    }
}

// Copies one image row into buffer as packed bytes, at most length pixels. The buffer must hold
// length times the bytes per pixel, since that many bytes are cleared. A row outside the image
// leaves the buffer all zero.
void TDraw::CreateScanLineData(const QImage *image, int row, uint8_t *buffer, int length)
{
    const int bytes = ScanLineBytesPerPixel(image);
    if (bytes == 0)
        throw EVylaError(QStringLiteral("Invalid color depth in CreateScanLineData()"));
    if (length <= 0)
        return;
    std::memset(buffer, 0, size_t(length) * size_t(bytes));
    if (row < 0 || row >= image->height())
        return;
    const int count = std::min(image->width(), length);
    const uchar *line = image->constScanLine(row);
    switch (image->format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        std::memcpy(buffer, line, size_t(count));
        break;
    case QImage::Format_RGB16: {
        const auto *pixels = reinterpret_cast<const quint16 *>(line);
        for (int x = 0; x < count; ++x) {
            // RGB565 values are written low byte first.
            buffer[2 * x] = uint8_t(pixels[x] & 0xFF);
            buffer[2 * x + 1] = uint8_t(pixels[x] >> 8);
        }
        break;
    }
    case QImage::Format_BGR888:
        std::memcpy(buffer, line, size_t(count) * 3);
        break;
    // Both 24-bit formats give the same byte order: BGR888 is copied as stored, while RGB888 has
    // each pixel's three bytes reversed.
    case QImage::Format_RGB888:
        for (int x = 0; x < count; ++x) {
            buffer[3 * x] = line[3 * x + 2];
            buffer[3 * x + 1] = line[3 * x + 1];
            buffer[3 * x + 2] = line[3 * x];
        }
        break;
    default: {
        const auto *pixels = reinterpret_cast<const uint32_t *>(line);
        for (int x = 0; x < count; ++x) {
            buffer[3 * x] = uint8_t((pixels[x] >> 16) & 0xFF);
            buffer[3 * x + 1] = uint8_t((pixels[x] >> 8) & 0xFF);
            buffer[3 * x + 2] = uint8_t(pixels[x] & 0xFF);
        }
        break;
    }
    }
}

// Writes count RGB565 values as 24- or 32-bit pixels, with values[0] landing on column x. 8- and
// 16-bit formats are rejected.
void TDraw::WriteColorScanline(QImage *image, int x, int y, const uint16_t *values, int count)
{
    const int bytes = ScanLineBytesPerPixel(image);
    if (bytes < 3)
        throw EVylaError(QStringLiteral("Invalid pixel format in WriteColorScanline()"));
    if (y < 0 || y >= image->height() || count <= 0)
        return;
    // The run is clipped on both sides. Example: x = -2, count 5, width 100 fills columns 0 to 2
    // from values[2] to values[4].
    const int64_t from = std::max<int64_t>(0, x);
    const int64_t to = std::min<int64_t>(image->width(), int64_t(x) + count);
    uchar *line = image->scanLine(y);
    for (int64_t column = from; column < to; ++column) {
        const uint32_t rgb = TAColors::RGB565ToRGB24(values[column - x]);
        switch (image->format()) {
        case QImage::Format_BGR888:
            line[3 * column] = uint8_t(rgb & 0xFF);
            line[3 * column + 1] = uint8_t((rgb >> 8) & 0xFF);
            line[3 * column + 2] = uint8_t(rgb >> 16);
            break;
        case QImage::Format_RGB888:
            line[3 * column] = uint8_t(rgb >> 16);
            line[3 * column + 1] = uint8_t((rgb >> 8) & 0xFF);
            line[3 * column + 2] = uint8_t(rgb & 0xFF);
            break;
        default:
            // 32-bit pixels are stored opaque.
            reinterpret_cast<uint32_t *>(line)[column] = 0xFF000000u | rgb;
            break;
        }
    }
}
