#pragma once
// Monochrome bitmaps in their two forms. Page form (the project, the file
// form of the image): ceil(height / 8) pages of `width` bytes, bit 0 the
// top row of a page. Row form (the device form, image files): `height` rows
// of ceil(width / 8) bytes, bit 7 the leftmost pixel.
//
// Both packers first check, in 64-bit arithmetic, that `start` is not
// negative and that `source` holds the whole bitmap from `start` on; only
// then do they allocate. A failed check raises std::out_of_range.
#include "project/Records.h"

#include <vector>

byte_v_t PagesToRows(const byte_v_t &source, int32_t start, int width, int height);
byte_v_t RowsToPages(const byte_v_t &source, int32_t start, int width, int height);
// The same into a caller's buffer, resized to the result: a caller that
// converts many bitmaps reuses one buffer. A failed check leaves it alone.
void PagesToRows(const byte_v_t &source, int32_t start, int width, int height, byte_v_t &result);
void RowsToPages(const byte_v_t &source, int32_t start, int width, int height, byte_v_t &result);

// Every frame bitmap of a monochrome graphic to row form and back. The
// argument is not changed; the result has max(1, frame count) bitmaps.
graphic_qkt52xx_t EncodeGraphic(const graphic_qkt52xx_t &graphic);
graphic_qkt52xx_t DecodeGraphic(const graphic_qkt52xx_t &graphic);

// The packers' inner loops, on whole bitmaps whose sizes the functions above
// have checked: the portable form last, and before it the forms for wider
// registers that this processor has. The functions above use the first;
// tests run them all.
namespace bitmap_codec_detail {
struct TPackers {
    const char *Name;
    void (*PagesToRows)(const uint8_t *pages, uint8_t *rows, int width, int height);
    void (*RowsToPages)(const uint8_t *rows, uint8_t *pages, int width, int height);
};
// Test window: the tests look inside through these; the program does not call them.
const std::vector<TPackers> &AvailablePackers();
} // namespace bitmap_codec_detail
