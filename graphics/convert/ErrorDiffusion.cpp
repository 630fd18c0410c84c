/*
 * Implements the dithering behind both reductions: a kernel table indexed by dither value,
 * TErrorRows as a four-row ring of pending weighted errors, and TNearestColour as a cached
 * nearest-colour search. ReduceToBlackAndWhite and MapToPalette walk the picture row by row; for
 * each pixel they add Correction, clamp, choose an output and call Diffuse with the error. NextRow
 * must follow every row so that the consumed slot is cleared and reused for the farthest row.
 * Without a kernel the same calls return 0 and do nothing, giving plain thresholding or mapping.
 */
#include "graphics/convert/ErrorDiffusion.h"

#include "foundation/Error.h"

#include <algorithm>
#include <bit>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const std::array<TDiffusionKernel, DitherValueCount> &Kernels()
{
    // Each kernel's weights add up to its divisor (Floyd-Steinberg 7+3+5+1 = 16, Stevenson and
    // Arce 200), so a pixel's whole error is passed on except where taps fall outside the row. No
    // tap reaches more than three rows down, which MaxRows relies on.
    static const std::array<TDiffusionKernel, DitherValueCount> kernels = {{
        {"none", 1, {}},
        {"Floyd-Steinberg", 16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
        {"Stucki",
         42,
         {{0, 1, 8},
          {0, 2, 4},
          {1, -2, 2},
          {1, -1, 4},
          {1, 0, 8},
          {1, 1, 4},
          {1, 2, 2},
          {2, -2, 1},
          {2, -1, 2},
          {2, 0, 4},
          {2, 1, 2},
          {2, 2, 1}}},
        {"Sierra",
         32,
         {{0, 1, 5},
          {0, 2, 3},
          {1, -2, 2},
          {1, -1, 4},
          {1, 0, 5},
          {1, 1, 4},
          {1, 2, 2},
          {2, -1, 2},
          {2, 0, 3},
          {2, 1, 2}}},
        {"Jarvis, Judice and Ninke",
         48,
         {{0, 1, 7},
          {0, 2, 5},
          {1, -2, 3},
          {1, -1, 5},
          {1, 0, 7},
          {1, 1, 5},
          {1, 2, 3},
          {2, -2, 1},
          {2, -1, 3},
          {2, 0, 5},
          {2, 1, 3},
          {2, 2, 1}}},
        {"Stevenson and Arce",
         200,
         {{0, 2, 32},
          {1, -3, 12},
          {1, -1, 26},
          {1, 1, 30},
          {1, 3, 16},
          {2, -2, 12},
          {2, 0, 26},
          {2, 2, 12},
          {3, -3, 5},
          {3, -1, 12},
          {3, 1, 12},
          {3, 3, 5}}},
        {"Burkes",
         32,
         {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
    }};
    return kernels;
}

int RoundedDivide(int64_t value, int divisor)
{
    // Rounds half away from zero on both signs so that positive and negative errors are treated
    // alike: 8/16 gives 1, -8/16 gives -1, and 7/16 gives 0.
    return value >= 0 ? int((value + divisor / 2) / divisor) : -int((-value + divisor / 2) / divisor);
}

QImage NewIndexed(int width, int height, const QList<QRgb> &table)
{
    QImage out(width, height, QImage::Format_Indexed8);
    if (width > 0 && height > 0 && out.isNull())
        throw EVylaError(QStringLiteral("Out of memory"));
    out.setColorTable(table);
    return out;
}

void CheckSource(const QImage &source)
{
    if (source.format() != QImage::Format_RGB888)
        throw EVylaError(QStringLiteral("Colour reduction: 24-bit working picture expected"));
}

// Nearest colour by least squared distance, lowest index on ties, with a
// direct-mapped cache that only ever answers what the search would.
class TNearestColour {
public:
    explicit TNearestColour(const QList<QRgb> &colours)
    {
        for (QRgb c : colours) {
            R.push_back(qRed(c));
            G.push_back(qGreen(c));
            B.push_back(qBlue(c));
        }
#ifdef __SSE2__
        // Four colours to a group: red and green paired, blue beside a 0,
        // so that one multiply-add per pair gives the squares' sums. The
        // group's unused places hold a colour farther than any real one.
        const int n = int(colours.size());
        // Rounding up to a multiple of four lets every group load eight int16 values without
        // reading past the vectors; e.g. 5 colours give 8 places, 3 of them padding.
        for (int i = 0; i < (n + 3) / 4 * 4; ++i) {
            const bool real = i < n;
            RG.push_back(int16_t(real ? R[size_t(i)] : Far));
            RG.push_back(int16_t(real ? G[size_t(i)] : Far));
            B0.push_back(int16_t(real ? B[size_t(i)] : Far));
            B0.push_back(0);
        }
#endif
        // No 24-bit key can equal 0xFFFFFFFF, so a slot that was never filled is never taken for a
        // hit.
        Keys.assign(CacheSize, std::numeric_limits<uint32_t>::max());
        Values.assign(CacheSize, 0);
    }

    int Find(int r, int g, int b)
    {
        const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        // Multiplicative hashing takes the product's top 16 bits as one of 65536 slots; two
        // colours sharing a slot overwrite each other, which costs a fresh search but never gives
        // a wrong answer.
        const uint32_t slot = (key * 2654435761u) >> (32 - CacheBits);
        if (Keys[slot] == key)
            return Values[slot];
        const int best = Search(r, g, b);
        Keys[slot] = key;
        Values[slot] = uint8_t(best);
        return best;
    }

    int Red(int i) const { return R[size_t(i)]; }
    int Green(int i) const { return G[size_t(i)]; }
    int Blue(int i) const { return B[size_t(i)]; }

private:
    // The first colour at the least distance.
    int Search(int r, int g, int b) const
    {
        const int n = int(R.size());
#ifdef __SSE2__
        // All distances four at a time, their least, then the first group
        // and place holding it.
        const int groups = (n + 3) / 4;
        // Sized for 64 groups, which is the 256 colours that MapToPalette allows at most.
        __m128i distance[64];
        // r goes in the low half and g in the high half of each lane, matching the r, g order of
        // RG, so madd gives dr*dr + dg*dg; differences stay within int16 (at worst 255 - 20000).
        const __m128i queryRG = _mm_set1_epi32(int((uint32_t(uint16_t(g)) << 16) | uint16_t(r)));
        const __m128i queryB0 = _mm_set1_epi32(int(uint16_t(b)));
        __m128i least = _mm_set1_epi32(std::numeric_limits<int>::max());
        for (int k = 0; k < groups; ++k) {
            const __m128i rg =
                _mm_sub_epi16(queryRG, _mm_loadu_si128(reinterpret_cast<const __m128i *>(RG.data() + 8 * k)));
            const __m128i b0 =
                _mm_sub_epi16(queryB0, _mm_loadu_si128(reinterpret_cast<const __m128i *>(B0.data() + 8 * k)));
            const __m128i d = _mm_add_epi32(_mm_madd_epi16(rg, rg), _mm_madd_epi16(b0, b0));
            distance[k] = d;
            const __m128i smaller = _mm_cmplt_epi32(d, least);
            // SSE2 has no signed 32-bit minimum, so the lane-wise minimum is built from a compare
            // and a masked select.
            least = _mm_or_si128(_mm_and_si128(smaller, d), _mm_andnot_si128(smaller, least));
        }
        int lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), least);
        const __m128i wanted = _mm_set1_epi32(std::min({lanes[0], lanes[1], lanes[2], lanes[3]}));
        // Groups are scanned in order and the lowest set mask bit is taken, so the first index at
        // the least distance wins, as with the scalar loop's strict <.
        for (int k = 0; k < groups; ++k)
            if (const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(distance[k], wanted))))
                return 4 * k + std::countr_zero(unsigned(mask));
        return 0;
#else
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < n; ++i) {
            const int dr = r - R[size_t(i)], dg = g - G[size_t(i)], db = b - B[size_t(i)];
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
#endif
    }

    static constexpr int CacheBits = 16;
    static constexpr size_t CacheSize = size_t(1) << CacheBits;
    // Beyond any channel by so much that its squares outweigh every real
    // distance (3 x 255^2), yet three of them still fit in an int.
    static constexpr int Far = 20000;
    std::vector<int> R, G, B;
    std::vector<int16_t> RG, B0;
    std::vector<uint32_t> Keys;
    std::vector<uint8_t> Values;
};

} // namespace

bool IsValidDitherValue(int dither) { return dither >= 0 && dither < DitherValueCount; }

const TDiffusionKernel *DiffusionKernel(int dither)
{
    // Negative and too-large values also get null; both reductions reject those through
    // IsValidDitherValue before asking for a kernel.
    if (dither <= 0 || dither >= DitherValueCount)
        return nullptr;
    return &Kernels()[size_t(dither)];
}

// Width is clamped to 0 and channels to 1..3 so that Stride and the buffer size are never
// negative; without a kernel no buffer is allocated and every method returns early.
TErrorRows::TErrorRows(const TDiffusionKernel *kernel, int width, int channels)
    : Kernel(kernel)
    , Width(std::max(width, 0))
    , Channels(std::clamp(channels, 1, MaxChannels))
    , Stride(Width * Channels)
{
    if (Kernel != nullptr)
        Buffer.assign(size_t(MaxRows) * size_t(Stride), 0);
}

// Maps a row offset onto the ring: with First = 3, dy = 2 lands in slot 1. dy must lie in 0..3.
int32_t *TErrorRows::Row(int dy) { return Buffer.data() + size_t((First + dy) % MaxRows) * size_t(Stride); }

const int32_t *TErrorRows::Row(int dy) const
{
    return Buffer.data() + size_t((First + dy) % MaxRows) * size_t(Stride);
}

int TErrorRows::Correction(int x, int channel) const
{
    if (Kernel == nullptr)
        return 0;
    // Each cell gets one error x weight per tap and the weights sum to the divisor, so for black
    // and white a stored sum stays within 32767 x 200, well inside int32.
    return RoundedDivide(Row(0)[x * Channels + channel], Kernel->divisor);
}

void TErrorRows::Diffuse(int x, const int *errors)
{
    if (Kernel == nullptr)
        return;
    for (const TKernelTap &tap : Kernel->taps) {
        const int xx = x + tap.dx;
        if (xx < 0 || xx >= Width)
            continue;
        int32_t *cell = Row(tap.dy) + size_t(xx) * size_t(Channels);
        for (int c = 0; c < Channels; ++c)
            cell[c] += errors[c] * tap.weight;
    }
}

void TErrorRows::NextRow()
{
    if (Kernel == nullptr)
        return;
    // The current row has been read in full, so clearing it before advancing turns its slot into
    // the empty row three below; advancing without clearing would add stale errors to a later row.
    std::fill_n(Row(0), size_t(Stride), 0);
    First = (First + 1) % MaxRows;
}

int64_t TErrorRows::Stored(int dy, int x, int channel) const
{
    if (Kernel == nullptr || dy < 0 || dy >= MaxRows || x < 0 || x >= Width || channel < 0 || channel >= Channels)
        return 0;
    return Row(dy)[x * Channels + channel];
}

QImage ReduceToBlackAndWhite(const QImage &source, int dither)
{
    CheckSource(source);
    if (!IsValidDitherValue(dither))
        throw EVylaError(QStringLiteral("ReduceColors(): Invalid dither value %1").arg(dither));
    // The grey weights sum to 256, so g runs from 0 to 65280; 32512 is 127 x 256, so without error
    // grey 128 (32768) turns white and grey 127 stays black.
    constexpr int White = 255 * 256; // 77 + 150 + 29 = 256
    constexpr int Threshold = 32512;
    const int width = source.width(), height = source.height();
    QImage out = NewIndexed(width, height, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    TErrorRows errors(DiffusionKernel(dither), width, 1);
    for (int y = 0; y < height; ++y) {
        const uchar *in = source.constScanLine(y);
        uchar *o = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int g = 77 * in[3 * x] + 150 * in[3 * x + 1] + 29 * in[3 * x + 2];
            // Clamping before the decision keeps each error between -32767 and 32512, so a run of
            // pixels cannot build up an unbounded error.
            const int value = std::clamp(g + errors.Correction(x, 0), 0, White);
            const bool white = value > Threshold;
            o[x] = white ? 1 : 0;
            const int error = value - (white ? White : 0);
            errors.Diffuse(x, &error);
        }
        errors.NextRow();
    }
    return out;
}

QImage MapToPalette(const QImage &source, const QList<QRgb> &colours, int dither)
{
    CheckSource(source);
    if (!IsValidDitherValue(dither))
        throw EVylaError(QStringLiteral("ReduceColors(): Invalid dither value %1").arg(dither));
    if (colours.isEmpty() || colours.size() > 256)
        throw EVylaError(QStringLiteral("Colour reduction: a palette of 1 to 256 colours expected"));
    const int width = source.width(), height = source.height();
    QImage out = NewIndexed(width, height, colours);
    TNearestColour nearest(colours);
    const TDiffusionKernel *kernel = DiffusionKernel(dither);
    TErrorRows errors(kernel, width, 3);
    for (int y = 0; y < height; ++y) {
        const uchar *in = source.constScanLine(y);
        uchar *o = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Without a kernel each pixel is looked up exactly as read, so no clamping is needed
            // and repeated colours hit the cache.
            if (kernel == nullptr) {
                o[x] = uint8_t(nearest.Find(in[3 * x], in[3 * x + 1], in[3 * x + 2]));
                continue;
            }
            // Clamping keeps each channel in 0..255 so the 24-bit cache key stays exact; e.g. 240
            // plus a correction of 30 is searched as 255.
            const int r = std::clamp(in[3 * x] + errors.Correction(x, 0), 0, 255);
            const int g = std::clamp(in[3 * x + 1] + errors.Correction(x, 1), 0, 255);
            const int b = std::clamp(in[3 * x + 2] + errors.Correction(x, 2), 0, 255);
            const int i = nearest.Find(r, g, b);
            o[x] = uint8_t(i);
            const int e[3] = {r - nearest.Red(i), g - nearest.Green(i), b - nearest.Blue(i)};
            errors.Diffuse(x, e);
        }
        errors.NextRow();
    }
    return out;
}
