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

void CheckSource(const byte_v_t &source, int32_t start, int width, int height, int64_t size)
{
    if (start < 0 || width < 0 || height < 0 || int64_t(start) + size > int64_t(source.size()))
        ThrowSubscriptError();
}

} // namespace

byte_v_t PagesToRows(const byte_v_t &source, int32_t start, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    CheckSource(source, start, width, height, pages * width);
    byte_v_t result(size_t(rowBytes * height));
    if (result.empty())
        return result;
    const uint8_t *src = source.data() + start;
    uint8_t *out = result.data();
    for (int64_t p = 0; p < pages; ++p) {
        const uint8_t *page = src + p * width;
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        for (int64_t j = 0; j < rowBytes; ++j) {
            const int colsHere = int(std::min<int64_t>(8, width - j * 8));
            // Column 8j + i goes into byte 7 - i, so that after the
            // transpose byte k is row 8p + k with the leftmost pixel in
            // bit 7.
            uint64_t x = 0;
            if (colsHere == 8 && std::endian::native == std::endian::little) {
                std::memcpy(&x, page + j * 8, 8);
                x = __builtin_bswap64(x);
            } else {
                for (int i = 0; i < colsHere; ++i)
                    x |= uint64_t(page[j * 8 + i]) << (8 * (7 - i));
            }
            x = Transpose8(x);
            for (int k = 0; k < rowsHere; ++k)
                out[(p * 8 + k) * rowBytes + j] = uint8_t(x >> (8 * k));
        }
    }
    return result;
}

byte_v_t RowsToPages(const byte_v_t &source, int32_t start, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    CheckSource(source, start, width, height, rowBytes * height);
    byte_v_t result(size_t(pages * width));
    if (result.empty())
        return result;
    const uint8_t *src = source.data() + start;
    uint8_t *out = result.data();
    // Bits of a row's last byte beyond the width must not leak into the
    // page form: only the width's columns are stored.
    for (int64_t p = 0; p < pages; ++p) {
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        uint8_t *page = out + p * width;
        for (int64_t j = 0; j < rowBytes; ++j) {
            const int colsHere = int(std::min<int64_t>(8, width - j * 8));
            uint64_t x = 0;
            for (int k = 0; k < rowsHere; ++k)
                x |= uint64_t(src[(p * 8 + k) * rowBytes + j]) << (8 * k);
            x = Transpose8(x);
            if (colsHere == 8 && std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                std::memcpy(page + j * 8, &x, 8);
            } else {
                for (int i = 0; i < colsHere; ++i)
                    page[j * 8 + i] = uint8_t(x >> (8 * (7 - i)));
            }
        }
    }
    return result;
}

void PagesToRows(const byte_v_t &source, int32_t start, int width, int height, byte_v_t &result)
{
    result = PagesToRows(source, start, width, height);
}

void RowsToPages(const byte_v_t &source, int32_t start, int width, int height, byte_v_t &result)
{
    result = RowsToPages(source, start, width, height);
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
