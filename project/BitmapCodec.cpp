#include "project/BitmapCodec.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <bit>
#include <cstring>

namespace {

// Transposes an 8 x 8 bit matrix held with element (r, c) at bit 8r + c.
inline uint64_t Transpose8(uint64_t x)
{
    uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

// Eight bytes as one word, the byte at the lowest address in bits 0-7.
inline uint64_t LoadLe64(const uint8_t *p)
{
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

inline void StoreLe64(uint8_t *p, uint64_t x)
{
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    std::memcpy(p, &x, 8);
}

// Transposes the 8 x 8 byte matrix whose row m is x[m] (byte k at bits
// 8k..8k+7): afterwards byte k of x[m] is what byte m of x[k] was.
inline void TransposeBytes(uint64_t x[8])
{
    for (int m = 0; m < 4; ++m) {
        const uint64_t a = x[m], b = x[m + 4];
        x[m] = (a & 0x00000000FFFFFFFFull) | (b << 32);
        x[m + 4] = (a >> 32) | (b & 0xFFFFFFFF00000000ull);
    }
    for (int m : {0, 1, 4, 5}) {
        const uint64_t a = x[m], b = x[m + 2];
        x[m] = (a & 0x0000FFFF0000FFFFull) | ((b & 0x0000FFFF0000FFFFull) << 16);
        x[m + 2] = ((a >> 16) & 0x0000FFFF0000FFFFull) | (b & 0xFFFF0000FFFF0000ull);
    }
    for (int m = 0; m < 8; m += 2) {
        const uint64_t a = x[m], b = x[m + 1];
        x[m] = (a & 0x00FF00FF00FF00FFull) | ((b & 0x00FF00FF00FF00FFull) << 8);
        x[m + 1] = ((a >> 8) & 0x00FF00FF00FF00FFull) | (b & 0xFF00FF00FF00FF00ull);
    }
}

void CheckSource(const byte_v_t &source, int32_t start, int width, int height, int64_t size)
{
    if (start < 0 || width < 0 || height < 0 || int64_t(start) + size > int64_t(source.size()))
        ThrowSubscriptError();
}

// One 8 x 8 block of page p, byte columns j (pixel columns 8j..8j+7), of
// which only rowsHere rows and colsHere columns exist.
void PageBlockToRows(const uint8_t *page, uint8_t *out, int64_t p, int64_t j, int64_t rowBytes, int rowsHere,
                     int colsHere)
{
    // Column 8j + i goes into byte 7 - i, so that after the transpose byte
    // k is row 8p + k with the leftmost pixel in bit 7.
    uint64_t x = 0;
    for (int i = 0; i < colsHere; ++i)
        x |= uint64_t(page[j * 8 + i]) << (8 * (7 - i));
    x = Transpose8(x);
    for (int k = 0; k < rowsHere; ++k)
        out[(p * 8 + k) * rowBytes + j] = uint8_t(x >> (8 * k));
}

void RowBlockToPage(const uint8_t *src, uint8_t *page, int64_t p, int64_t j, int64_t rowBytes, int rowsHere,
                    int colsHere)
{
    uint64_t x = 0;
    for (int k = 0; k < rowsHere; ++k)
        x |= uint64_t(src[(p * 8 + k) * rowBytes + j]) << (8 * k);
    x = Transpose8(x);
    for (int i = 0; i < colsHere; ++i)
        page[j * 8 + i] = uint8_t(x >> (8 * (7 - i)));
}

// Every byte of the result is written, so a buffer of the right size needs
// no clearing; one that is the source itself is filled through a copy.
void PagesToRowsInto(const uint8_t *src, uint8_t *out, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    const int64_t fullBlocks = width / 8; // byte columns with all 8 pixels
    const int64_t fullGroups = fullBlocks / 8;
    for (int64_t p = 0; p < pages; ++p) {
        const uint8_t *page = src + p * width;
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        int64_t j = 0;
        if (rowsHere == 8) {
            // Eight blocks at a time: 64 source bytes in, each block's bit
            // matrix transposed, then the 8 x 8 bytes so that each row gets
            // its 8 bytes in one store.
            for (int64_t g = 0; g < fullGroups; ++g, j += 8) {
                uint64_t x[8];
                for (int m = 0; m < 8; ++m)
                    x[m] = Transpose8(__builtin_bswap64(LoadLe64(page + (j + m) * 8)));
                TransposeBytes(x);
                for (int k = 0; k < 8; ++k)
                    StoreLe64(out + (p * 8 + k) * rowBytes + j, x[k]);
            }
        }
        for (; j < rowBytes; ++j)
            PageBlockToRows(page, out, p, j, rowBytes, rowsHere, int(std::min<int64_t>(8, width - j * 8)));
    }
}

void RowsToPagesInto(const uint8_t *src, uint8_t *out, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    // Bits of a row's last byte beyond the width must not leak into the
    // page form: only the width's columns are stored. Each block already
    // leaves in one store, so the eight row bytes are simply gathered.
    for (int64_t p = 0; p < pages; ++p) {
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        uint8_t *page = out + p * width;
        for (int64_t j = 0; j < rowBytes; ++j) {
            const int colsHere = int(std::min<int64_t>(8, width - j * 8));
            if (colsHere < 8) {
                RowBlockToPage(src, page, p, j, rowBytes, rowsHere, colsHere);
                continue;
            }
            uint64_t x = 0;
            for (int k = 0; k < rowsHere; ++k)
                x |= uint64_t(src[(p * 8 + k) * rowBytes + j]) << (8 * k);
            StoreLe64(page + j * 8, __builtin_bswap64(Transpose8(x)));
        }
    }
}

} // namespace

void PagesToRows(const byte_v_t &source, int32_t start, int width, int height, byte_v_t &result)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    CheckSource(source, start, width, height, pages * width);
    if (&result == &source) {
        byte_v_t copy;
        PagesToRows(source, start, width, height, copy);
        result = std::move(copy);
        return;
    }
    result.resize(size_t(rowBytes * height));
    if (!result.empty())
        PagesToRowsInto(source.data() + start, result.data(), width, height);
}

void RowsToPages(const byte_v_t &source, int32_t start, int width, int height, byte_v_t &result)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    CheckSource(source, start, width, height, rowBytes * height);
    if (&result == &source) {
        byte_v_t copy;
        RowsToPages(source, start, width, height, copy);
        result = std::move(copy);
        return;
    }
    result.resize(size_t(pages * width));
    if (!result.empty())
        RowsToPagesInto(source.data() + start, result.data(), width, height);
}

byte_v_t PagesToRows(const byte_v_t &source, int32_t start, int width, int height)
{
    byte_v_t result;
    PagesToRows(source, start, width, height, result);
    return result;
}

byte_v_t RowsToPages(const byte_v_t &source, int32_t start, int width, int height)
{
    byte_v_t result;
    RowsToPages(source, start, width, height, result);
    return result;
}

namespace {

using Packer = byte_v_t (*)(const byte_v_t &, int32_t, int, int);

graphic_qkt52xx_t ConvertGraphic(const graphic_qkt52xx_t &graphic, Packer pack)
{
    int width, height;
    if (graphic.entry.animated()) {
        const frame_qkt52xx_t &first = At(graphic.frames, 0);
        width = first.width();
        height = first.height();
    } else {
        width = graphic.entry.width();
        height = graphic.entry.height();
    }
    const int frameCount = graphic.animation.frame_count();
    std::vector<byte_v_t> bitmaps;
    bitmaps.reserve(size_t(std::max(1, frameCount)));
    bitmaps.push_back(pack(At(graphic.bitmaps, 0), 0, width, height));
    for (int i = 1; i < frameCount; ++i) {
        const frame_qkt52xx_t &frame = At(graphic.frames, i);
        bitmaps.push_back(pack(At(graphic.bitmaps, i), 0, frame.width(), frame.height()));
    }
    // Copy everything but the bitmaps only once the conversion succeeded.
    graphic_qkt52xx_t result;
    result.entry = graphic.entry;
    result.animation = graphic.animation;
    result.frames = graphic.frames;
    result.palettes = graphic.palettes;
    result.bitmaps = std::move(bitmaps);
    return result;
}

} // namespace

graphic_qkt52xx_t EncodeGraphic(const graphic_qkt52xx_t &graphic)
{
    return ConvertGraphic(graphic, &PagesToRows);
}

graphic_qkt52xx_t DecodeGraphic(const graphic_qkt52xx_t &graphic)
{
    return ConvertGraphic(graphic, &RowsToPages);
}

byte_v_t TEEProm::RowsToPages(const byte_v_t &source, int32_t start, int width, int height)
{
    return ::RowsToPages(source, start, width, height);
}

graphic_qkt52xx_t TEEProm::EncodeGraphic(const graphic_qkt52xx_t &graphic)
{
    return ::EncodeGraphic(graphic);
}

graphic_qkt52xx_t TEEProm::DecodeGraphic(const graphic_qkt52xx_t &graphic)
{
    return ConvertGraphic(graphic, &::RowsToPages);
}
