// The character converter: one drawn character into packed row data.
#include "graphics/draw/Draw.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Appends values of `bits` bits to a row, most significant bit first.
class TRowPacker {
public:
    TRowPacker(std::vector<uint8_t> &out, int bits) : FOut(out), FBits(bits) {}
    void Put(int value)
    {
        if (FBits != 3) {
            // 1, 2 and 4 bits never straddle a byte.
            if (FUsed == 0)
                FOut.push_back(0);
            FOut.back() |= uint8_t(value << (8 - FUsed - FBits));
            FUsed = (FUsed + FBits) & 7;
            return;
        }
        for (int i = FBits - 1; i >= 0; --i) {
            if (FUsed == 0)
                FOut.push_back(0);
            if ((value >> i) & 1)
                FOut.back() |= uint8_t(0x80 >> FUsed);
            FUsed = (FUsed + 1) & 7;
        }
    }
    void EndRow() { FUsed = 0; }

private:
    std::vector<uint8_t> &FOut;
    int FBits;
    int FUsed = 0;
};

} // namespace

int32_t TDraw::ConvertACharacter(std::vector<uint8_t> &data, std::vector<uint8_t> &buffer,
                                 const TInkBoxCallback &inkBox, const QImage &bitmap, int32_t w, int32_t h, int32_t f)
{
    if (!inkBox)
        return 0;
    f = std::max(1, f);
    w = std::clamp(w, 0, bitmap.width());
    h = std::clamp(h, 0, bitmap.height());
    bool blank = false;
    if (w == 0) {
        blank = true;
        w = bitmap.width();
    }
    int sourceBits = 0;
    switch (bitmap.format()) {
    case QImage::Format_Mono:
        sourceBits = 1;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        sourceBits = 32;
        break;
    default:
        throw EVylaError(QStringLiteral("TDraw::ConvertACharacter - found invalid PixelFormat"));
    }
    const int64_t rowBytes = sourceBits == 1 ? CeilDiv(w, 8) : int64_t(w) * 4;
    buffer.assign(size_t(rowBytes * h), 0xFF);
    if (!blank) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *row = buffer.data() + rowBytes * y;
            std::memcpy(row, bitmap.constScanLine(y), size_t(rowBytes));
            if (sourceBits == 1 && (w % 8) != 0)
                row[rowBytes - 1] |= uint8_t(0xFF >> (w % 8));
        }
    }

    int32_t left = 0, right = 0, top = 0, bottom = 0, width = 0;
    const bool empty = !inkBox(buffer.data(), buffer.size(), sourceBits, true, w, h, left, right, top, bottom, width);

    const int b = BitsPerPixel;
    const int levels = PowerOfTwo(b);
    const int step = 256 / levels;
    const int stepShift = 8 - b;
    const int64_t outRows = CeilDiv(h, f);
    int64_t outWidth = 0;
    int64_t xStart = left;
    int64_t xEnd = 0;
    const int64_t yEnd = f * CeilDiv(int64_t(bottom) + 1, f);
    if (empty) {
        outWidth = CeilDiv(w, f) * 2 / 3;
        top = int32_t(f * outRows);
    } else {
        const int64_t inkWidth = int64_t(right) - left + 1;
        outWidth = CeilDiv(inkWidth, f);
        xEnd = left + f * outWidth;
        if (f > 1 && inkWidth % f != 0) {
            const int64_t shift = std::min<int64_t>((f - inkWidth % f) / 2, left);
            xStart -= shift;
            xEnd -= shift;
        }
    }
    const int64_t outRowBytes = CeilDiv(outWidth * b, 8);
    data.clear();
    data.reserve(size_t(outRowBytes * outRows));

    const int64_t blankAbove = top / f;
    data.insert(data.end(), size_t(blankAbove * outRowBytes), 0);
    InkTop = int32_t(std::min<int64_t>(InkTop, blankAbove));

    if (!empty) {
        TRowPacker packer(data, b);
        const int blockArea = f * f;
        for (int64_t y = f * (top / f); y < yEnd; y += f) {
            const size_t rowStart = data.size();
            int64_t column = 0;
            for (int64_t x = xStart; x < xEnd; x += f, ++column) {
                int value = 0;
                if (sourceBits == 1) {
                    int n = 0;
                    const int64_t columns = std::min<int64_t>(x + f, w) - x;
                    if (columns > 0 && f <= 8) {
                        // The block's columns of each row as one window of
                        // up to 8 bits; bytes past the row read as white.
                        const int64_t byte = x >> 3;
                        const int shift = int(16 - (x & 7) - columns);
                        const unsigned mask = (1u << columns) - 1;
                        for (int64_t by = y; by < std::min<int64_t>(y + f, h); ++by) {
                            const uint8_t *row = buffer.data() + rowBytes * by;
                            const unsigned window =
                                (unsigned(row[byte]) << 8) | (byte + 1 < rowBytes ? row[byte + 1] : 0xFFu);
                            n += std::popcount(~(window >> shift) & mask);
                        }
                    } else {
                        for (int64_t by = y; by < std::min<int64_t>(y + f, h); ++by) {
                            const uint8_t *row = buffer.data() + rowBytes * by;
                            for (int64_t bx = x; bx < std::min<int64_t>(x + f, w); ++bx)
                                if (!(row[bx >> 3] & (0x80 >> (bx & 7))))
                                    ++n;
                        }
                    }
                    if (b == 1)
                        value = n >= (blockArea + 1) / 2 ? 1 : 0;
                    else
                        value = (n * (levels - 1) + (levels - 1) / 2) / blockArea;
                } else {
                    int n = 0;
                    if (y < h && x < w) {
                        const int v = 255 - buffer[size_t(rowBytes * y + x * 4)];
                        n = v >= step ? v >> stepShift : (v >= step / 2 ? 1 : 0);
                    }
                    value = b == 1 ? (n >= (blockArea + 1) / 2 ? 1 : 0) : n;
                }
                value = std::min(value, levels - 1);
                if (value != 0) {
                    InkLeft = int32_t(std::min<int64_t>(InkLeft, column));
                    InkRight = int32_t(std::max<int64_t>(InkRight, column));
                }
                packer.Put(value);
            }
            packer.EndRow();
            // A row always has its full byte count, also when it holds no
            // pixel at all.
            data.resize(rowStart + size_t(outRowBytes), 0);
        }
        InkBottom = int32_t(std::max<int64_t>(InkBottom, yEnd / f - 1));
        const int64_t blankBelow = (f * outRows - yEnd) / f;
        data.insert(data.end(), size_t(std::max<int64_t>(0, blankBelow) * outRowBytes), 0);
    } else {
        InkBottom = std::max(InkBottom, 0);
    }

    if (int64_t(data.size()) != outRowBytes * outRows)
        throw EVylaError(QStringLiteral("TDraw::ConvertACharacter - data->size() != data_byte_per_row * rows_per_char"));
    return int32_t(outWidth);
}
