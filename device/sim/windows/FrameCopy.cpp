#include "device/sim/windows/FrameCopy.h"

#include "graphics/draw/AColors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TBrightnessTable::TBrightnessTable() : black_(65536, 0), blackChannels_(128, 0) {}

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
        channels_.resize(128);
        for (uint32_t i = 0; i < 32; ++i) {
            channels_[i] = table_[i << 11] & 0xF800;
            channels_[96 + i] = table_[i] & 0x001F;
        }
        for (uint32_t i = 0; i < 64; ++i)
            channels_[32 + i] = table_[i << 5] & 0x07E0;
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

const uint16_t *TBrightnessTable::Channels() const
{
    if (brightness_ == 0)
        return nullptr;
    return brightness_ == -256 ? blackChannels_.data() : channels_.data();
}

int DimmingToBrightness(int dimming)
{
    dimming = std::clamp(dimming, -256, 0);
    if (dimming == 0 || dimming == -256)
        return dimming;
    return int(std::trunc(-2.8 * std::pow(100.0, -dimming / 280.0)));
}

namespace {

typedef uint16_t TPixels8 __attribute__((vector_size(16)));
typedef uint32_t TPairs4 __attribute__((vector_size(16)));
typedef uint64_t TQuads2 __attribute__((vector_size(16)));

TPixels8 Load8(const uint16_t *p)
{
    TPixels8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store8(uint16_t *p, TPixels8 v, const uint16_t *table)
{
    if (table != nullptr)
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            v[i] = table[v[i]];
    std::memcpy(p, &v, sizeof v);
}

// The eight pixels in reverse order. The compiler's own shuffle takes
// the pixels apart one by one where three word shuffles do.
TPixels8 Reversed(TPixels8 v)
{
#if defined(__SSE2__)
    __m128i x;
    std::memcpy(&x, &v, sizeof x);
    x = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B), 0x4E);
    std::memcpy(&v, &x, sizeof v);
    return v;
#else
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
#endif
}

// Transposes eight rows of eight pixels in three rounds of interleaves (of
// pixels, pairs, then quads): afterwards v[k] holds pixel k of each row,
// from row 0 on.
void Transpose8(TPixels8 (&v)[8])
{
    TPixels8 t[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(v[i], v[i + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        t[i + 1] = __builtin_shufflevector(v[i], v[i + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    TPairs4 u[8];
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4)
#pragma GCC unroll 2
        for (int j = 0; j < 2; ++j) {
            const TPairs4 a = TPairs4(t[i + j]), b = TPairs4(t[i + 2 + j]);
            u[i + 2 * j] = __builtin_shufflevector(a, b, 0, 4, 1, 5);
            u[i + 2 * j + 1] = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        }
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const TQuads2 a = TQuads2(u[k]), b = TQuads2(u[k + 4]);
        v[2 * k] = TPixels8(__builtin_shufflevector(a, b, 0, 2));
        v[2 * k + 1] = TPixels8(__builtin_shufflevector(a, b, 1, 3));
    }
}

// n pixels through the channel tables, in place.
void MapChannelsPortable(uint16_t *pixels, int n, const uint16_t *channels)
{
    const uint16_t *red = channels, *green = channels + 32, *blue = channels + 96;
    for (int i = 0; i < n; ++i) {
        const uint16_t v = pixels[i];
        pixels[i] = uint16_t(red[v >> 11] | green[(v >> 5) & 0x3F] | blue[v & 0x1F]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two pixels at a time: each channel's table sits in registers and
// a word permute picks its entries.
[[gnu::target("avx2,avx512f,avx512bw")]] void MapChannelsAvx512(uint16_t *pixels, int n, const uint16_t *channels)
{
    const __m512i red = _mm512_loadu_si512(channels), green0 = _mm512_loadu_si512(channels + 32),
                  green1 = _mm512_loadu_si512(channels + 64), blue = _mm512_loadu_si512(channels + 96);
    const __m512i mask6 = _mm512_set1_epi16(0x3F), mask5 = _mm512_set1_epi16(0x1F);
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m512i v = _mm512_loadu_si512(pixels + i);
        const __m512i r = _mm512_permutexvar_epi16(_mm512_srli_epi16(v, 11), red);
        const __m512i g = _mm512_permutex2var_epi16(green0, _mm512_and_si512(_mm512_srli_epi16(v, 5), mask6), green1);
        const __m512i b = _mm512_permutexvar_epi16(_mm512_and_si512(v, mask5), blue);
        _mm512_storeu_si512(pixels + i, _mm512_or_si512(_mm512_or_si512(r, g), b));
    }
    MapChannelsPortable(pixels + i, n - i, channels);
}
#endif

using TMapChannels = void (*)(uint16_t *, int, const uint16_t *);

TMapChannels MapChannels()
{
    static const TMapChannels best = [] {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw"))
            return &MapChannelsAvx512;
#endif
        return &MapChannelsPortable;
    }();
    return best;
}

} // namespace

void CopyFrameWithBrightness(const uint16_t *source, uint16_t *destination, int destinationStride,
                             const TFrameGeometry &geometry, const TBrightnessTable &brightness)
{
    CopyFrame(source, destination, destinationStride, geometry, nullptr);
    const uint16_t *channels = brightness.Channels();
    if (channels == nullptr || source == nullptr || destination == nullptr || geometry.width <= 0)
        return;
    const TMapChannels map = MapChannels();
    const ptrdiff_t stride = destinationStride / ptrdiff_t(sizeof(uint16_t));
    for (int y = 0; y < geometry.height; ++y)
        map(destination + y * stride, geometry.width, channels);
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
            if (table == nullptr) {
                std::memcpy(d, s, size_t(w) * sizeof(uint16_t));
            } else {
                int x = 0;
                for (; x + 8 <= w; x += 8)
                    Store8(d + x, Load8(s + x), table);
                for (; x < w; ++x)
                    d[x] = table[s[x]];
            }
        }
        break;
    case 2:
        for (int y = 0; y < h; ++y) {
            const uint16_t *s = source + ptrdiff_t(h - 1 - y) * w;
            uint16_t *d = destination + y * stride;
            int x = 0;
            for (; x + 8 <= w; x += 8)
                Store8(d + x, Reversed(Load8(s + (w - 8 - x))), table);
            for (; x < w; ++x)
                d[x] = map(s[w - 1 - x]);
        }
        break;
    case 1:
    case 3: {
        // Source rows are the destination's columns: turned in tiles, so
        // both sides stay in the cache, and within a tile in blocks of 8 x
        // 8 turned in registers.
        constexpr int kTile = 32;
        const bool right = (geometry.orientation & 3) == 1;
        // Bitmap (x, y) = source row w - 1 - x, column y when turned right,
        // source row x, column h - 1 - y when turned left.
        const auto pixel = [&](int x, int y) {
            return map(right ? source[ptrdiff_t(w - 1 - x) * h + y] : source[ptrdiff_t(x) * h + (h - 1 - y)]);
        };
        for (int ty = 0; ty < h; ty += kTile) {
            const int yEnd = std::min(h, ty + kTile);
            for (int tx = 0; tx < w; tx += kTile) {
                const int xEnd = std::min(w, tx + kTile);
                for (int by = ty; by < yEnd; by += 8)
                    for (int bx = tx; bx < xEnd; bx += 8) {
                        if (by + 8 > yEnd || bx + 8 > xEnd) {
                            for (int y = by; y < std::min(by + 8, yEnd); ++y)
                                for (int x = bx; x < std::min(bx + 8, xEnd); ++x)
                                    destination[y * stride + x] = pixel(x, y);
                            continue;
                        }
                        // Turned right, block row k is source column by + k
                        // of rows w - 1 - bx down to w - 8 - bx; turned
                        // left, block row k is source column h - 1 - by - k
                        // of rows bx up to bx + 7.
                        TPixels8 v[8];
#pragma GCC unroll 8
                        for (int j = 0; j < 8; ++j)
                            v[j] = right ? Load8(source + ptrdiff_t(w - 1 - bx - j) * h + by)
                                         : Load8(source + ptrdiff_t(bx + j) * h + (h - 8 - by));
                        Transpose8(v);
#pragma GCC unroll 8
                        for (int k = 0; k < 8; ++k)
                            Store8(destination + (by + k) * stride + bx, v[right ? k : 7 - k], table);
                    }
            }
        }
        break;
    }
    }
}
