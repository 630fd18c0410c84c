#include "device/sim/windows/FrameCopy.h"

#include "graphics/draw/AColors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TBrightnessTable::TBrightnessTable() : black_(65536, 0) {}

int TBrightnessTable::SetBrightness(int offset)
{
    if (offset >= 256)
        offset = 255;
    if (offset != -256 && offset < -255)
        offset = -255;
    if (offset != -256 && offset != tableOffset_) {
        tableOffset_ = offset;
        table_.resize(65536);
        for (uint32_t v = 0; v < 65536; ++v) {
            const uint32_t rgb = TAColors::RGB565ToRGB24(uint16_t(v));
            const int r = std::clamp(int((rgb >> 16) & 0xFF) + offset, 0, 255);
            const int g = std::clamp(int((rgb >> 8) & 0xFF) + offset, 0, 255);
            const int b = std::clamp(int(rgb & 0xFF) + offset, 0, 255);
            table_[v] = TAColors::RGB24ToRGB565(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
        ++builds_;
    }
    brightness_ = offset;
    return offset;
}

const uint16_t *TBrightnessTable::Table() const
{
    if (brightness_ == 0)
        return nullptr;
    return brightness_ == -256 ? black_.data() : table_.data();
}

int DimmingToBrightness(int dimming)
{
    dimming = std::clamp(dimming, -256, 0);
    if (dimming == 0 || dimming == -256)
        return dimming;
    return int(std::trunc(-2.8 * std::pow(100.0, -dimming / 280.0)));
}

void CopyFrame(const uint16_t *source, uint16_t *destination, int destinationStride, const TFrameGeometry &geometry,
               const uint16_t *table)
{
    const int w = geometry.width;
    const int h = geometry.height;
    if (source == nullptr || destination == nullptr || w <= 0 || h <= 0)
        return;
    const auto map = [table](uint16_t v) { return table != nullptr ? table[v] : v; };
    // Stride in pixels (the image's lines are 4-byte aligned).
    const ptrdiff_t stride = destinationStride / ptrdiff_t(sizeof(uint16_t));
    switch (geometry.orientation & 3) {
    case 0:
        for (int y = 0; y < h; ++y) {
            const uint16_t *s = source + ptrdiff_t(y) * w;
            uint16_t *d = destination + y * stride;
            if (table == nullptr)
                std::memcpy(d, s, size_t(w) * sizeof(uint16_t));
            else
                for (int x = 0; x < w; ++x)
                    d[x] = table[s[x]];
        }
        break;
    case 2:
        for (int y = 0; y < h; ++y) {
            const uint16_t *s = source + ptrdiff_t(h - 1 - y) * w;
            uint16_t *d = destination + y * stride;
            for (int x = 0; x < w; ++x)
                d[x] = map(s[w - 1 - x]);
        }
        break;
    case 1:
    case 3: {
        // Source rows are the destination's columns: turned in tiles, so
        // both sides stay in the cache.
        constexpr int kTile = 32;
        const bool right = (geometry.orientation & 3) == 1;
        for (int ty = 0; ty < h; ty += kTile) {
            const int yEnd = std::min(h, ty + kTile);
            for (int tx = 0; tx < w; tx += kTile) {
                const int xEnd = std::min(w, tx + kTile);
                for (int y = ty; y < yEnd; ++y) {
                    uint16_t *d = destination + y * stride;
                    if (right) {
                        // Bitmap (x, y) = source row w - 1 - x, column y.
                        const uint16_t *s = source + ptrdiff_t(w - 1 - tx) * h + y;
                        for (int x = tx; x < xEnd; ++x, s -= h)
                            d[x] = map(*s);
                    } else {
                        // Bitmap (x, y) = source row x, column h - 1 - y.
                        const uint16_t *s = source + ptrdiff_t(tx) * h + (h - 1 - y);
                        for (int x = tx; x < xEnd; ++x, s += h)
                            d[x] = map(*s);
                    }
                }
            }
        }
        break;
    }
    }
}
