#pragma once
// Small in-memory project parts for the image compiler's tests.
#include "project/Records.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace imagetest {

// A graphic of one colour mode (0 mono, 1 8-bit, 2 16-bit) with `frames`
// frames (1: static) and `palettes` palettes (8-bit only). Pixel bytes are
// filled with a pattern that starts at `seed`.
graphic_qkt52xx_t MakeGraphic(const QByteArray &name, int mode, int width, int height, int frames = 1,
                              int palettes = 1, uint8_t seed = 1);

// A font with the given property bits, height and characters (code, width);
// bits per pixel from `bpp`. Pixel bytes are exactly the bitmap size.
unifont_t MakeFont(const QByteArray &name, uint32_t properties, int bpp, uint16_t height,
                   const std::vector<std::pair<uint16_t, uint16_t>> &chars);
// A contiguous fixed-width font of `count` characters from `first`.
unifont_t MakePlainFont(const QByteArray &name, uint16_t first, uint16_t count, uint16_t width, uint16_t height);

message_qkt52xx_t MakeItem(const QByteArray &name, const QString &text, const std::vector<uint8_t> &data,
                           uint16_t codePage = 0);

// Little-endian reads from a byte vector.
inline uint16_t U16(const std::vector<uint8_t> &b, uint64_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }
inline uint32_t U32(const std::vector<uint8_t> &b, uint64_t at)
{
    return uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16)
           | (uint32_t(b.at(at + 3)) << 24);
}

} // namespace imagetest
