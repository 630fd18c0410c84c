// The character converter: one drawn character into packed row data.
#include "graphics/draw/Draw.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"

#include <algorithm>
#include <array>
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

namespace {

// Set bits of a 1-bit row in columns [from, to).
int CountBits(const uint8_t *row, int64_t from, int64_t to)
{
    int n = 0;
    while (from < to) {
        const int offset = int(from & 7);
        const int take = int(std::min<int64_t>(8 - offset, to - from));
        const unsigned mask = ((1u << take) - 1) << (8 - offset - take);
        n += std::popcount(unsigned(row[from >> 3]) & mask);
        from += take;
    }
    return n;
}

// The first and last set bit of a 1-bit row in columns [from, to).
bool BitSpan(const uint8_t *row, int64_t from, int64_t to, int64_t &first, int64_t &last)
{
    if (from >= to)
        return false;
    auto masked = [&](int64_t byte) {
        unsigned v = row[byte];
        if (byte == (from >> 3))
            v &= 0xFFu >> (from & 7);
        if (byte == ((to - 1) >> 3))
            v &= (0xFF00u >> (((to - 1) & 7) + 1)) & 0xFFu;
        return uint8_t(v);
    };
    int64_t byte = from >> 3;
    const int64_t lastByte = (to - 1) >> 3;
    while (byte <= lastByte && masked(byte) == 0)
        ++byte;
    if (byte > lastByte)
        return false;
    first = byte * 8 + std::countl_zero(masked(byte));
    int64_t back = lastByte;
    while (masked(back) == 0)
        --back;
    last = back * 8 + 7 - std::countr_zero(masked(back));
    return true;
}

// Eight coverage bytes at once, the first in the lowest byte of the word.
inline uint64_t LoadBytes(const uint8_t *p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

constexpr uint64_t EachByte = 0x0101010101010101ull;
constexpr uint64_t HighBits = 0x8080808080808080ull;

// The high bit of each byte of `word` that is at least t (1..128): the low
// seven bits plus 128 - t never carry into the next byte.
inline uint64_t BytesAtLeast(uint64_t word, unsigned t)
{
    return (((word & ~HighBits) + (128 - t) * EachByte) | word) & HighBits;
}

// The first index in [p, end) whose byte is at least t, or end.
inline int64_t FirstAtLeast(const uint8_t *row, int64_t p, int64_t end, unsigned t)
{
    for (; p + 8 <= end; p += 8)
        if (const uint64_t m = BytesAtLeast(LoadBytes(row + p), t))
            return p + std::countr_zero(m) / 8;
    for (; p < end; ++p)
        if (row[p] >= t)
            return p;
    return end;
}

// The last index in [from, end) whose byte is at least t, or from - 1.
inline int64_t LastAtLeast(const uint8_t *row, int64_t from, int64_t end, unsigned t)
{
    int64_t q = end;
    for (; q - 8 >= from; q -= 8)
        if (const uint64_t m = BytesAtLeast(LoadBytes(row + q - 8), t))
            return q - 8 + (63 - std::countl_zero(m)) / 8;
    for (; q > from; --q)
        if (row[q - 1] >= t)
            return q - 1;
    return from - 1;
}

// Four bytes, the lowest of the word first.
inline void StoreBytes4(uint8_t *p, uint32_t bytes)
{
    if constexpr (std::endian::native == std::endian::big)
        bytes = __builtin_bswap32(bytes);
    std::memcpy(p, &bytes, 4);
}

// Eight coverage bytes as 4-bit levels, two a byte, the first pixel in the
// high half: the level is coverage / 16, and 1 from half a step (8) on.
inline uint32_t PackLevels4(uint64_t word)
{
    const uint64_t steps = (word >> 4) & (0x0F * EachByte);
    // Bytes whose coverage / 8 is exactly 1 (8..15) become 0 after the xor.
    const uint64_t x = ((word >> 3) & (0x1F * EachByte)) ^ EachByte;
    const uint64_t zero = ~(((x & ~HighBits) + 0x7F * EachByte) | x) & HighBits;
    const uint64_t levels = steps | (zero >> 7);
    constexpr uint64_t evenBytes = 0x00FF00FF00FF00FFull;
    uint64_t z = ((levels & evenBytes) << 4) | ((levels >> 8) & evenBytes);
    z = (z | (z >> 8)) & 0x0000FFFF0000FFFFull;
    return uint32_t(z | (z >> 16));
}

#if defined(__GNUC__)
// Sixteen pixels at once where the compiler has vector types (the same
// levels as PackLevels4, in lanes the target may run side by side).
using TBytes16 = uint8_t __attribute__((vector_size(16)));
using TWords8 = uint16_t __attribute__((vector_size(16)));
using TBytes8 = uint8_t __attribute__((vector_size(8)));
constexpr bool VectorPacking = std::endian::native == std::endian::little;

// Sixteen coverage bytes as eight bytes of 4-bit levels; false (nothing
// written) when none reaches the threshold t.
inline bool PackLevels4x16(const uint8_t *src, uint8_t *out, unsigned t)
{
    TBytes16 v;
    std::memcpy(&v, src, 16);
    const TBytes16 inked = TBytes16(v >= uint8_t(t));
    uint64_t any[2];
    std::memcpy(any, &inked, 16);
    if ((any[0] | any[1]) == 0)
        return false;
    const TBytes16 levels = (v >> 4) | (TBytes16((v >> 3) == 1) & 1);
    TWords8 pairs;
    std::memcpy(&pairs, &levels, 16); // the first pixel of each pair in the low byte
    pairs = ((pairs & 0xFF) << 4) | (pairs >> 8);
    const TBytes8 packed = __builtin_convertvector(pairs, TBytes8);
    std::memcpy(out, &packed, 8);
    return true;
}
#else
constexpr bool VectorPacking = false;
inline bool PackLevels4x16(const uint8_t *, uint8_t *, unsigned) { return false; }
#endif

// The level of a 32-bit drawing's pixel by its coverage, at 1..4 bits per
// pixel, for blocks of `blockArea` pixels read by one.
const uint8_t *CoverageLevels(int bits, int blockArea)
{
    static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 8> t{};
        for (int b = 1; b <= 4; ++b)
            for (int single = 0; single < 2; ++single)
                for (int v = 0; v < 256; ++v) {
                    const int levels = 1 << b;
                    const int step = 256 / levels;
                    const int n = v >= step ? v >> (8 - b) : (v >= step / 2 ? 1 : 0);
                    // One bit: ink when the pixel stands for half the block.
                    const int value = b == 1 ? (n >= (single ? 1 : 2) ? 1 : 0) : n;
                    t[size_t((b - 1) * 2 + single)][size_t(v)] = uint8_t(std::min(value, levels - 1));
                }
        return t;
    }();
    // (blockArea + 1) / 2 is 1 for a single pixel and at least 2 otherwise,
    // which a pixel's n (at most 1 at one bit) never reaches.
    return tables[size_t((bits - 1) * 2 + (blockArea == 1 ? 1 : 0))].data();
}

// Puts a value of `bits` bits at pixel `column` of a zeroed row, most
// significant bit first (3 bits may straddle two bytes).
inline void PutPixel(uint8_t *row, int64_t column, int bits, unsigned value)
{
    if (bits == 4) {
        row[column >> 1] |= uint8_t(value << ((column & 1) ? 0 : 4));
        return;
    }
    const int64_t bit = column * bits;
    const int offset = int(bit & 7);
    uint8_t *p = row + (bit >> 3);
    if (offset + bits <= 8) {
        p[0] |= uint8_t(value << (8 - offset - bits));
    } else {
        p[0] |= uint8_t(value >> (offset + bits - 8));
        p[1] |= uint8_t(value << (16 - offset - bits));
    }
}

// The ink of an anti-aliased coverage read one pixel per output pixel
// (f = 1), in columns [from, to) and rows [firstRow, endRow) of the
// coverage's own rows: the box of the pixels above the threshold t (the
// ones that count as ink), found with a row test from each end and, for
// the sides, the ink bits of all rows in between gathered eight columns a
// word. False without such a pixel.
struct TSmoothBox {
    int64_t Left = 0, Right = 0, Top = 0, Bottom = 0;
};

bool FindSmoothBox(const uint8_t *bits, int64_t pitch, int64_t firstRow, int64_t endRow, int64_t from, int64_t to,
                   unsigned t, TSmoothBox &box)
{
    const auto inked = [&](int64_t y) { return FirstAtLeast(bits + y * pitch, from, to, t + 1) != to; };
    int64_t top = firstRow;
    while (top < endRow && !inked(top))
        ++top;
    if (top == endRow)
        return false;
    int64_t bottom = endRow - 1;
    while (!inked(bottom))
        --bottom;
    // Whole words from `from`, and one more word ending at `to` for the
    // columns after them (overlapping the last whole word; a row narrower
    // than a word is read byte by byte).
    const int64_t words = (to - from) / 8;
    const bool rest = (to - from) % 8 != 0;
    std::array<uint64_t, 64> wordBuffer{};
    std::vector<uint64_t> wordHeap;
    uint64_t *seen = wordBuffer.data();
    if (words > int64_t(wordBuffer.size())) {
        wordHeap.assign(size_t(words), 0);
        seen = wordHeap.data();
    }
    uint64_t end = 0;
    for (int64_t y = top; y <= bottom; ++y) {
        const uint8_t *row = bits + y * pitch;
        for (int64_t k = 0; k < words; ++k)
            seen[k] |= BytesAtLeast(LoadBytes(row + from + k * 8), t + 1);
        if (rest && words > 0) {
            end |= BytesAtLeast(LoadBytes(row + to - 8), t + 1);
        } else if (rest) {
            for (int64_t x = from; x < to; ++x)
                end |= uint64_t(row[x] > t ? 0x80 : 0) << (8 * (x - (to - 8)));
        }
    }
    // Byte j of `end` is column to - 8 + j.
    int64_t left = -1, right = -1;
    for (int64_t k = 0; k < words && left < 0; ++k)
        if (seen[k])
            left = from + k * 8 + std::countr_zero(seen[k]) / 8;
    if (left < 0)
        left = to - 8 + std::countr_zero(end) / 8;
    if (end)
        right = to - 8 + (63 - std::countl_zero(end)) / 8;
    for (int64_t k = words - 1; k >= 0 && right < 0; --k)
        if (seen[k])
            right = from + k * 8 + (63 - std::countl_zero(seen[k])) / 8;
    box.Left = left;
    box.Right = right;
    box.Top = top;
    box.Bottom = bottom;
    return true;
}

} // namespace

int32_t TDraw::ConvertCoverage(std::vector<uint8_t> &data, const TCharCoverage &coverage, int32_t imageWidth,
                               int32_t imageHeight, int32_t w, int32_t h, int32_t f)
{
    f = std::max(1, f);
    imageWidth = std::max(0, imageWidth);
    imageHeight = std::max(0, imageHeight);
    w = std::clamp(w, 0, imageWidth);
    h = std::clamp(h, 0, imageHeight);
    bool blank = false;
    if (w == 0) {
        blank = true;
        w = imageWidth;
    }
    const bool mono = coverage.Mono;
    // The inked part of the drawing that is read: columns [x0, x1), rows
    // [y0, y1); a drawing read as blank has none.
    const int64_t L = coverage.Left, T = coverage.Top;
    const int64_t x0 = std::max<int64_t>(0, L), x1 = std::min<int64_t>(w, L + std::max(0, coverage.Width));
    const int64_t y0 = std::max<int64_t>(0, T), y1 = std::min<int64_t>(h, T + std::max(0, coverage.Rows));
    const bool inked = !blank && coverage.Bits && x0 < x1 && y0 < y1;
    auto rowAt = [&](int64_t y) { return coverage.Bits + (y - T) * coverage.Pitch; };

    // The exact ink box the font store finds in the drawing: pixels above
    // the threshold are ink.
    const int threshold = (256 / PowerOfTwo(BitsPerPixel)) / 2;
    const unsigned t = unsigned(threshold);
    TSmoothBox box;
    if (inked && !mono && f == 1 && FindSmoothBox(coverage.Bits, coverage.Pitch, y0 - T, y1 - T, x0 - L, x1 - L, t, box)) {
        // Every pixel of the box's rows and columns is packed: those below
        // the threshold have level 0, and the box's edges hold ink, so the
        // ink columns are the box's own.
        const int b = BitsPerPixel;
        const uint8_t *level = CoverageLevels(b, 1);
        const int64_t top = box.Top + T, bottom = box.Bottom + T;
        const int64_t outWidth = box.Right - box.Left + 1;
        const int64_t outRowBytes = CeilDiv(outWidth * b, 8);
        data.assign(size_t(outRowBytes * h), 0);
        for (int64_t y = top; y <= bottom; ++y) {
            const uint8_t *src = coverage.Bits + (y - T) * coverage.Pitch + box.Left;
            uint8_t *out = data.data() + y * outRowBytes;
            int64_t k = 0;
            switch (b) {
            case 4:
                if constexpr (VectorPacking)
                    for (; k + 16 <= outWidth; k += 16, out += 8)
                        PackLevels4x16(src + k, out, t);
                for (; k + 8 <= outWidth; k += 8, out += 4) {
                    // Eight pixels below the threshold leave their bytes 0.
                    const uint64_t word = LoadBytes(src + k);
                    if (BytesAtLeast(word, t) != 0)
                        StoreBytes4(out, PackLevels4(word));
                }
                for (; k + 2 <= outWidth; k += 2)
                    *out++ = uint8_t((level[src[k]] << 4) | level[src[k + 1]]);
                if (k < outWidth)
                    *out = uint8_t(level[src[k]] << 4);
                break;
            case 2:
                for (; k < outWidth; ++k)
                    out[k >> 2] |= uint8_t(level[src[k]] << (6 - 2 * (k & 3)));
                break;
            case 1:
                for (; k < outWidth; ++k)
                    out[k >> 3] |= uint8_t(level[src[k]] << (7 - (k & 7)));
                break;
            default:
                for (; k < outWidth; ++k)
                    PutPixel(out, k, b, level[src[k]]);
            }
        }
        InkLeft = std::min(InkLeft, 0);
        InkRight = int32_t(std::max<int64_t>(InkRight, outWidth - 1));
        InkTop = int32_t(std::min<int64_t>(InkTop, top));
        InkBottom = int32_t(std::max<int64_t>(InkBottom, bottom));
        return int32_t(outWidth);
    }

    int64_t left = w - 1, right = 0, top = 0, bottom = 0;
    bool found = false;
    // Per row of a coverage, the first and last pixel of at least the
    // threshold (a pixel the packing gives a level), found with the ink.
    constexpr int64_t none = -1;
    std::array<int64_t, 2 * 256> spanBuffer;
    std::vector<int64_t> spanHeap;
    int64_t *spans = spanBuffer.data();
    if (inked && !mono && 2 * (y1 - y0) > int64_t(spanBuffer.size())) {
        spanHeap.resize(size_t(2 * (y1 - y0)));
        spans = spanHeap.data();
    }
    if (inked) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t *row = rowAt(y);
            int64_t first = 0, last = 0;
            if (mono) {
                if (!BitSpan(row, x0 - L, x1 - L, first, last))
                    continue;
            } else {
                int64_t *span = spans + 2 * (y - y0);
                span[0] = span[1] = none;
                const int64_t end = x1 - L;
                const int64_t p = FirstAtLeast(row, x0 - L, end, unsigned(threshold));
                if (p == end)
                    continue;
                span[0] = p;
                first = FirstAtLeast(row, p, end, unsigned(threshold) + 1);
                const int64_t q = LastAtLeast(row, p, end, unsigned(threshold));
                span[1] = q;
                if (first == end)
                    continue;
                last = LastAtLeast(row, first, q + 1, unsigned(threshold) + 1);
            }
            if (!found) {
                left = first + L;
                right = last + L;
                top = y;
                found = true;
            }
            left = std::min(left, first + L);
            right = std::max(right, last + L);
            bottom = y;
        }
    }
    if (!found) {
        left = 0;
        right = w - 1;
        top = 0;
        bottom = 0;
    }
    const bool empty = !found;

    const int b = BitsPerPixel;
    const int levels = PowerOfTwo(b);
    const int64_t outRows = CeilDiv(h, f);
    int64_t outWidth = 0;
    int64_t xStart = left;
    int64_t xEnd = 0;
    const int64_t yEnd = f * CeilDiv(bottom + 1, f);
    if (empty) {
        outWidth = CeilDiv(w, f) * 2 / 3;
        top = f * outRows;
    } else {
        const int64_t inkWidth = right - left + 1;
        outWidth = CeilDiv(inkWidth, f);
        xEnd = left + f * outWidth;
        if (f > 1 && inkWidth % f != 0) {
            const int64_t shift = std::min<int64_t>((f - inkWidth % f) / 2, left);
            xStart -= shift;
            xEnd -= shift;
        }
    }
    const int64_t outRowBytes = CeilDiv(outWidth * b, 8);
    data.assign(size_t(outRowBytes * outRows), 0);

    const int64_t blankAbove = top / f;
    InkTop = int32_t(std::min<int64_t>(InkTop, blankAbove));
    if (empty) {
        InkBottom = std::max(InkBottom, 0);
        return int32_t(outWidth);
    }

    const int blockArea = f * f;
    int64_t inkLeft = InkLeft, inkRight = InkRight;
    if (!mono) {
        // One pixel per block, (x, y), quantised by its coverage.
        const uint8_t *level = CoverageLevels(b, blockArea);
        if (f == 1) {
            for (int64_t y = top; y < yEnd; ++y) {
                if (y < y0 || y >= y1)
                    continue;
                const int64_t *span = spans + 2 * (y - y0);
                if (span[0] == none)
                    continue;
                const int64_t from = std::max(xStart, x0), to = std::min(xEnd, x1);
                const uint8_t *src = rowAt(y) - L + from;
                const int64_t n = to - from, c0 = from - xStart;
                // The row's levelled pixels inside the ink box.
                int64_t i = span[0] + L - from, j = span[1] + L - from;
                if (i < 0) {
                    i = 0;
                    while (i < n && level[src[i]] == 0)
                        ++i;
                }
                if (j >= n) {
                    j = n - 1;
                    while (j >= i && level[src[j]] == 0)
                        --j;
                }
                if (i >= n || j < i)
                    continue;
                inkLeft = std::min(inkLeft, c0 + i);
                inkRight = std::max(inkRight, c0 + j);
                uint8_t *out = data.data() + y * outRowBytes;
                switch (b) {
                case 4: {
                    // Two pixels a byte: an odd first column, whole bytes, a
                    // last high half.
                    int64_t k = i;
                    if ((c0 + k) & 1) {
                        out[(c0 + k) >> 1] |= level[src[k]];
                        ++k;
                    }
                    uint8_t *pair = out + ((c0 + k) >> 1);
                    for (; k + 7 <= j; k += 8, pair += 4)
                        StoreBytes4(pair, PackLevels4(LoadBytes(src + k)));
                    for (; k + 1 <= j; k += 2)
                        *pair++ = uint8_t((level[src[k]] << 4) | level[src[k + 1]]);
                    if (k == j)
                        *pair |= uint8_t(level[src[k]] << 4);
                    break;
                }
                case 2:
                    for (int64_t k = i; k <= j; ++k) {
                        const int64_t column = c0 + k;
                        out[column >> 2] |= uint8_t(level[src[k]] << (6 - 2 * (column & 3)));
                    }
                    break;
                case 1:
                    for (int64_t k = i; k <= j; ++k) {
                        const int64_t column = c0 + k;
                        out[column >> 3] |= uint8_t(level[src[k]] << (7 - (column & 7)));
                    }
                    break;
                default:
                    for (int64_t k = i; k <= j; ++k)
                        PutPixel(out, c0 + k, b, level[src[k]]);
                }
            }
            InkLeft = int32_t(inkLeft);
            InkRight = int32_t(inkRight);
            InkBottom = int32_t(std::max<int64_t>(InkBottom, yEnd - 1));
            return int32_t(outWidth);
        }
        for (int64_t y = f * (top / f), outRow = top / f; y < yEnd; y += f, ++outRow) {
            if (y < y0 || y >= y1)
                continue;
            uint8_t *out = data.data() + outRow * outRowBytes;
            const uint8_t *row = rowAt(y) - L;
            // The first block at or after x0 and the end before x1.
            const int64_t skip = x0 > xStart ? (x0 - xStart + f - 1) / f : 0;
            int64_t column = skip;
            for (int64_t x = xStart + skip * f; x < xEnd && x < x1; x += f, ++column) {
                const unsigned value = level[row[x]];
                if (value == 0)
                    continue;
                inkLeft = std::min(inkLeft, column);
                inkRight = std::max(inkRight, column);
                PutPixel(out, column, b, value);
            }
        }
        InkLeft = int32_t(inkLeft);
        InkRight = int32_t(inkRight);
        InkBottom = int32_t(std::max<int64_t>(InkBottom, yEnd / f - 1));
        return int32_t(outWidth);
    }
    for (int64_t y = f * (top / f), outRow = top / f; y < yEnd; y += f, ++outRow) {
        uint8_t *out = data.data() + outRow * outRowBytes;
        const int64_t rowFrom = std::max(y, y0), rowTo = std::min({y + f, int64_t(h), y1});
        int64_t column = 0;
        for (int64_t x = xStart; x < xEnd; x += f, ++column) {
            int n = 0;
            const int64_t from = std::max(x, x0), to = std::min(x + f, x1);
            if (from < to)
                for (int64_t by = rowFrom; by < rowTo; ++by)
                    n += CountBits(rowAt(by), from - L, to - L);
            int value = b == 1 ? (n >= (blockArea + 1) / 2 ? 1 : 0) : (n * (levels - 1) + (levels - 1) / 2) / blockArea;
            value = std::min(value, levels - 1);
            if (value != 0) {
                inkLeft = std::min(inkLeft, column);
                inkRight = std::max(inkRight, column);
                PutPixel(out, column, b, unsigned(value));
            }
        }
    }
    InkLeft = int32_t(inkLeft);
    InkRight = int32_t(inkRight);
    InkBottom = int32_t(std::max<int64_t>(InkBottom, yEnd / f - 1));
    return int32_t(outWidth);
}
