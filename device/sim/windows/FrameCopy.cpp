#include "device/sim/windows/FrameCopy.h"

#include "graphics/draw/AColors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The shown pixels [x0, x1) x [y0, y1) of a turned frame: in tiles, so
// that both sides stay in the cache, and within a tile in blocks of 8 x 8
// turned in registers.
void TurnRect(const uint16_t *source, uint16_t *destination, ptrdiff_t stride, int w, int h, bool right, int x0,
              int y0, int x1, int y1, const uint16_t *table)
{
    constexpr int kTile = 32;
    const auto map = [table](uint16_t v) { return table != nullptr ? table[v] : v; };
    // Bitmap (x, y) = source row w - 1 - x, column y when turned right,
    // source row x, column h - 1 - y when turned left.
    const auto pixel = [&](int x, int y) {
        return map(right ? source[ptrdiff_t(w - 1 - x) * h + y] : source[ptrdiff_t(x) * h + (h - 1 - y)]);
    };
    for (int ty = y0; ty < y1; ty += kTile) {
        const int yEnd = std::min(y1, ty + kTile);
        for (int tx = x0; tx < x1; tx += kTile) {
            const int xEnd = std::min(x1, tx + kTile);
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
// Thirty-two pixels through the channel tables, held in registers: a word
// permute picks each channel's entries.
struct TChannelRegisters {
    __m512i red, green0, green1, blue;
};

[[gnu::target("avx2,avx512f,avx512bw")]] inline TChannelRegisters LoadChannels(const uint16_t *channels)
{
    return {_mm512_loadu_si512(channels), _mm512_loadu_si512(channels + 32), _mm512_loadu_si512(channels + 64),
            _mm512_loadu_si512(channels + 96)};
}

[[gnu::target("avx2,avx512f,avx512bw")]] inline __m512i Map32(__m512i v, const TChannelRegisters &t)
{
    const __m512i mask6 = _mm512_set1_epi16(0x3F), mask5 = _mm512_set1_epi16(0x1F);
    const __m512i r = _mm512_permutexvar_epi16(_mm512_srli_epi16(v, 11), t.red);
    const __m512i g = _mm512_permutex2var_epi16(t.green0, _mm512_and_si512(_mm512_srli_epi16(v, 5), mask6), t.green1);
    const __m512i b = _mm512_permutexvar_epi16(_mm512_and_si512(v, mask5), t.blue);
    return _mm512_or_si512(_mm512_or_si512(r, g), b);
}

[[gnu::target("avx2,avx512f,avx512bw")]] void MapChannelsAvx512(uint16_t *pixels, int n, const uint16_t *channels)
{
    const TChannelRegisters t = LoadChannels(channels);
    int i = 0;
    for (; i + 32 <= n; i += 32)
        _mm512_storeu_si512(pixels + i, Map32(_mm512_loadu_si512(pixels + i), t));
    MapChannelsPortable(pixels + i, n - i, channels);
}

// The turned copy of the frame's whole blocks of 32 x 8 shown pixels, each
// block as four blocks of 8 x 8 side by side, one in each quarter of the
// registers, turned by the same interleaves; each shown row of 32 pixels
// then goes through the channel tables (when given) and out in one store.
// GCC's headers leave the unused source of the unmasked interleaves
// undefined, which its own flow analysis then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool Right, bool Mapped>
[[gnu::target("avx2,avx512f,avx512bw")]] void TurnBlocksAvx512(const uint16_t *source, uint16_t *destination,
                                                               ptrdiff_t stride, int w, int h,
                                                               const uint16_t *channels)
{
    const TChannelRegisters t = Mapped ? LoadChannels(channels) : TChannelRegisters{};
    const int wBlocks = w / 32 * 32, hBlocks = h / 8 * 8;
    // Shown column bx + i comes from source row w - 1 - bx - i (turned
    // right) or bx + i (turned left): one row step apart.
    const ptrdiff_t step = Right ? -ptrdiff_t(h) : ptrdiff_t(h);
    constexpr int kTile = 32;
    for (int ty = 0; ty < hBlocks; ty += kTile) {
        const int yEnd = std::min(hBlocks, ty + kTile);
        for (int bx = 0; bx < wBlocks; bx += 32)
            for (int by = ty; by < yEnd; by += 8) {
                // Quarter q, row j: shown column bx + 8q + j, from column by
                // on (turned right) or h - 8 - by on (turned left).
                const uint16_t *first = Right ? source + ptrdiff_t(w - 1 - bx) * h + by
                                              : source + ptrdiff_t(bx) * h + (h - 8 - by);
                __m512i v[8];
#pragma GCC unroll 8
                for (int j = 0; j < 8; ++j) {
                    const uint16_t *p = first + j * step;
                    __m512i z = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
                    z = _mm512_inserti32x4(z, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8 * step)), 1);
                    z = _mm512_inserti32x4(z, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * step)), 2);
                    v[j] = _mm512_inserti32x4(z, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 24 * step)), 3);
                }
                // The interleaves of pixels, pairs and quads work within
                // each quarter: afterwards v[k] holds pixel k of each row.
                __m512i a[8], b[8];
#pragma GCC unroll 4
                for (int i = 0; i < 8; i += 2) {
                    a[i] = _mm512_unpacklo_epi16(v[i], v[i + 1]);
                    a[i + 1] = _mm512_unpackhi_epi16(v[i], v[i + 1]);
                }
#pragma GCC unroll 2
                for (int i = 0; i < 8; i += 4)
#pragma GCC unroll 2
                    for (int j = 0; j < 2; ++j) {
                        b[i + 2 * j] = _mm512_unpacklo_epi32(a[i + j], a[i + 2 + j]);
                        b[i + 2 * j + 1] = _mm512_unpackhi_epi32(a[i + j], a[i + 2 + j]);
                    }
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k) {
                    v[2 * k] = _mm512_unpacklo_epi64(b[k], b[k + 4]);
                    v[2 * k + 1] = _mm512_unpackhi_epi64(b[k], b[k + 4]);
                }
                uint16_t *out = destination + by * stride + bx;
#pragma GCC unroll 8
                for (int k = 0; k < 8; ++k) {
                    const __m512i row = v[Right ? k : 7 - k];
                    _mm512_storeu_si512(out + k * stride, Mapped ? Map32(row, t) : row);
                }
            }
    }
}
#pragma GCC diagnostic pop

void TurnBlocksWide(const uint16_t *source, uint16_t *destination, ptrdiff_t stride, int w, int h, bool right,
                    const uint16_t *channels)
{
    if (right)
        (channels != nullptr ? &TurnBlocksAvx512<true, true> : &TurnBlocksAvx512<true, false>)(
            source, destination, stride, w, h, channels);
    else
        (channels != nullptr ? &TurnBlocksAvx512<false, true> : &TurnBlocksAvx512<false, false>)(
            source, destination, stride, w, h, channels);
}
#endif

using TMapChannels = void (*)(uint16_t *, int, const uint16_t *);

TMapChannels MapChannels()
{
    static const TMapChannels best = [] {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        // VYLA_SIMD (any value but "avx512") holds the choice down to the
        // portable loop, so that the tests run it here too.
        const char *limit = std::getenv("VYLA_SIMD");
        if ((!limit || std::strcmp(limit, "avx512") == 0) && __builtin_cpu_supports("avx512bw"))
            return &MapChannelsAvx512;
#endif
        return &MapChannelsPortable;
    }();
    return best;
}

using TTurnBlocks = void (*)(const uint16_t *, uint16_t *, ptrdiff_t, int, int, bool, const uint16_t *);

// The turn of whole 32 x 8 blocks with the channel tables on the way, where
// the processor has the wide unit (null otherwise).
TTurnBlocks TurnBlocks()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (MapChannels() == &MapChannelsAvx512)
        return &TurnBlocksWide;
#endif
    return nullptr;
}

// A turned frame: the whole blocks through the wide unit with the channel
// tables (when given), then the right and bottom edges left over as
// CopyFrame turns them, mapped after.
bool TurnWide(const uint16_t *source, uint16_t *destination, ptrdiff_t stride, const TFrameGeometry &geometry,
              const uint16_t *channels)
{
    const TTurnBlocks turn = TurnBlocks();
    const int w = geometry.width, h = geometry.height;
    if (turn == nullptr || (geometry.orientation & 1) == 0 || w < 32 || h < 8)
        return false;
    const bool right = (geometry.orientation & 3) == 1;
    const int wBlocks = w / 32 * 32, hBlocks = h / 8 * 8;
    turn(source, destination, stride, w, h, right, channels);
    TurnRect(source, destination, stride, w, h, right, wBlocks, 0, w, h, nullptr);
    TurnRect(source, destination, stride, w, h, right, 0, hBlocks, wBlocks, h, nullptr);
    if (channels != nullptr) {
        const TMapChannels map = MapChannels();
        for (int y = 0; y < h; ++y)
            if (y >= hBlocks)
                map(destination + y * stride, w, channels);
            else if (wBlocks < w)
                map(destination + y * stride + wBlocks, w - wBlocks, channels);
    }
    return true;
}

} // namespace

void CopyFrameWithBrightness(const uint16_t *source, uint16_t *destination, int destinationStride,
                             const TFrameGeometry &geometry, const TBrightnessTable &brightness)
{
    const uint16_t *channels = brightness.Channels();
    if (source == nullptr || destination == nullptr || geometry.width <= 0 || geometry.height <= 0)
        return;
    const ptrdiff_t stride = destinationStride / ptrdiff_t(sizeof(uint16_t));
    if (TurnWide(source, destination, stride, geometry, channels))
        return;
    CopyFrame(source, destination, destinationStride, geometry, nullptr);
    if (channels == nullptr)
        return;
    const TMapChannels map = MapChannels();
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
    case 3:
        if (table == nullptr && TurnWide(source, destination, stride, geometry, nullptr))
            break;
        TurnRect(source, destination, stride, w, h, (geometry.orientation & 3) == 1, 0, 0, w, h, table);
        break;
    }
}
