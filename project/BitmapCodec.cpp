#include "project/BitmapCodec.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

template <class F, int... I>
[[gnu::always_inline]] inline void EachOf(F &f, std::integer_sequence<int, I...>)
{
    (f(I), ...);
}

// Calls f(0), ..., f(N - 1) as straight-line code. Everything down to f's
// body is inlined (f must say so too, INLINED): the wide forms below are
// compiled for wider registers as a whole, and a step left out of line
// would be compiled for the plain processor.
template <int N, class F>
[[gnu::always_inline]] inline void Each(F &&f)
{
    EachOf(f, std::make_integer_sequence<int, N>());
}

#define INLINED __attribute__((always_inline))

// The packers work on blocks of 8 rows and 8 * N columns held in eight
// vectors of N bytes: N = 16 in the portable form, which every 64-bit
// processor runs in 128-bit registers, and N = 32 where 256-bit registers
// are there. The compiler's vector types keep the code plain C++; byte
// interleaves and 64-bit shifts are all the steps need.
template <int N>
struct TVectors;

template <>
struct TVectors<16> {
    typedef uint8_t Bytes __attribute__((vector_size(16)));
    typedef uint64_t Words __attribute__((vector_size(16)));
};

template <>
struct TVectors<32> {
    typedef uint8_t Bytes __attribute__((vector_size(32)));
    typedef uint64_t Words __attribute__((vector_size(32)));
};

typedef TVectors<16>::Bytes Half;

// Index i of the interleave of a and b (N bytes each, b's indices from N
// on): within each 16-byte half, bytes k of a and b side by side, k from
// 0 (low) or 8 (high). Kept within halves, as 256-bit registers do it.
constexpr int Interleaved(int n, int i, bool high)
{
    return (i % 2 ? n : 0) + i / 16 * 16 + i % 16 / 2 + (high ? 8 : 0);
}

template <int N, int... I>
[[gnu::always_inline]] inline void Interleave(typename TVectors<N>::Bytes &a, typename TVectors<N>::Bytes &b,
                                              std::integer_sequence<int, I...>)
{
    const typename TVectors<N>::Bytes low = __builtin_shufflevector(a, b, Interleaved(N, I, false)...);
    const typename TVectors<N>::Bytes high = __builtin_shufflevector(a, b, Interleaved(N, I, true)...);
    a = low;
    b = high;
}

// The block's bytes are addressed by the vector's number (3 bits) and the
// byte's place in its 16-byte half (4 bits). One step interleaves every
// pair of vectors whose numbers differ in bit q: in the place, the bits
// move up by one and bit q of the number comes in at the bottom; the top
// bit of the place becomes bit q of the number.
template <int N>
[[gnu::always_inline]] inline void InterleaveStep(typename TVectors<N>::Bytes (&v)[8], int q)
{
    Each<8>([&](int i) INLINED {
        if (!(i & (1 << q)))
            Interleave<N>(v[i], v[i | 1 << q], std::make_integer_sequence<int, N>());
    });
}

// Swaps, between words a and a + d, the bits that mask picks in word a + d
// with the bits `shift` places higher in word a.
template <class W>
[[gnu::always_inline]] inline void DeltaSwap(W (&x)[8], int a, int d, int shift, uint64_t mask)
{
    const W t = ((x[a] >> shift) ^ x[a + d]) & mask;
    x[a + d] ^= t;
    x[a] ^= t << shift;
}

// Per byte position, the 8 x 8 bit matrix whose row w is that byte of
// vector w is transposed: bit b of vector w and bit w of vector b trade
// places.
template <class W>
[[gnu::always_inline]] inline void TransposeBitPlanes(W (&x)[8])
{
    constexpr uint64_t m4 = 0x0F0F0F0F0F0F0F0Full, m2 = 0x3333333333333333ull, m1 = 0x5555555555555555ull;
    DeltaSwap(x, 0, 4, 4, m4), DeltaSwap(x, 1, 4, 4, m4), DeltaSwap(x, 2, 4, 4, m4), DeltaSwap(x, 3, 4, 4, m4);
    DeltaSwap(x, 0, 2, 2, m2), DeltaSwap(x, 1, 2, 2, m2), DeltaSwap(x, 4, 2, 2, m2), DeltaSwap(x, 5, 2, 2, m2);
    DeltaSwap(x, 0, 1, 1, m1), DeltaSwap(x, 2, 1, 1, m1), DeltaSwap(x, 4, 1, 1, m1), DeltaSwap(x, 6, 1, 1, m1);
}

// Page bytes are read, and written, as 16-byte runs: run j of the block's
// first 128 columns fills the low half of vector j, run j of the next 128
// (with N = 32) its high half. A row's N bytes are one vector.
template <int N>
[[gnu::always_inline]] inline void LoadPageRuns(const uint8_t *p, typename TVectors<N>::Bytes &v)
{
    if constexpr (N == 16) {
        std::memcpy(&v, p, 16);
    } else {
        Half low, high;
        std::memcpy(&low, p, 16);
        std::memcpy(&high, p + 128, 16);
        v = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                       18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    }
}

template <int N>
[[gnu::always_inline]] inline void StorePageRuns(uint8_t *p, const typename TVectors<N>::Bytes &v)
{
    if constexpr (N == 16) {
        std::memcpy(p, &v, 16);
    } else {
        const Half low = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const Half high =
            __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        std::memcpy(p, &low, 16);
        std::memcpy(p + 128, &high, 16);
    }
}

// Column x of the block, in bits: x0..x2 pick the pixel within a row byte,
// x3..x6 the byte within a 16-byte run of a row and x7 the half (N = 32).
// A page vector as loaded holds x0..x3 in its place and x4..x6 in its
// number. Four interleave steps (on bits 2, 1, 0, 2 of the number) leave
// x3..x6 in the place and x1, x2, x0 in bits 0, 1, 2 of the number. The
// bit-plane transpose then turns vector w into row w and puts vector w's
// bits at bit w of each byte; since the leftmost pixel is bit 7, vector
// 7 - (x0 + 2 x1 + 4 x2) goes in as w.
constexpr int PageVectorToPlane(int j)
{
    return 7 - ((j >> 2 & 1) | (j & 1) << 1 | (j >> 1 & 1) << 2);
}

template <int N>
[[gnu::always_inline]] inline void PageBlockToRows(const uint8_t *page, uint8_t *rows, int64_t rowBytes)
{
    using Bytes = typename TVectors<N>::Bytes;
    using Words = typename TVectors<N>::Words;
    Bytes v[8];
    Each<8>([&](int j) INLINED { LoadPageRuns<N>(page + 16 * j, v[j]); });
    InterleaveStep<N>(v, 2);
    InterleaveStep<N>(v, 1);
    InterleaveStep<N>(v, 0);
    InterleaveStep<N>(v, 2);
    Words w[8];
    Each<8>([&](int j) INLINED { w[PageVectorToPlane(j)] = Words(v[j]); });
    TransposeBitPlanes(w);
    Each<8>([&](int k) INLINED { std::memcpy(rows + k * rowBytes, &w[k], N); });
}

// The same backwards: after the bit planes, vector 7 - (x0 + 2 x1 + 4 x2)
// holds x3..x6 in its place; three interleave steps (on bits 2, 1, 0)
// bring x0..x3 into the place and leave x4..x6 as the number.
template <int N>
[[gnu::always_inline]] inline void RowBlockToPages(const uint8_t *rows, int64_t rowBytes, uint8_t *page)
{
    using Bytes = typename TVectors<N>::Bytes;
    using Words = typename TVectors<N>::Words;
    Words w[8];
    Each<8>([&](int k) INLINED { std::memcpy(&w[k], rows + k * rowBytes, N); });
    TransposeBitPlanes(w);
    Bytes v[8];
    Each<8>([&](int j) INLINED { v[j] = Bytes(w[7 - j]); });
    InterleaveStep<N>(v, 2);
    InterleaveStep<N>(v, 1);
    InterleaveStep<N>(v, 0);
    Each<8>([&](int j) INLINED { StorePageRuns<N>(page + 16 * j, v[j]); });
}

// Every byte of the result is written, so a buffer of the right size needs
// no clearing. Whole blocks of 8 N columns x 8 rows go straight from source
// to result. Where the width is a whole number of bytes, the columns left
// over are done by one more block that ends at the width and does some
// columns again. The rest of a page (the columns of a last, part-filled
// row byte, or the rows of a part-filled last page) goes through a block
// padded with zero columns, which give the zero padding bits of the row
// form, and only the rows within the height are stored.
template <int N>
[[gnu::always_inline]] inline void PagesToRowsWith(const uint8_t *src, uint8_t *out, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    for (int64_t p = 0; p < pages; ++p) {
        const uint8_t *page = src + p * width;
        uint8_t *rows = out + p * 8 * rowBytes;
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        int64_t c = 0; // the first column not yet done
        if (rowsHere == 8) {
            if constexpr (N > 16)
                for (; c + 8 * N <= width; c += 8 * N)
                    PageBlockToRows<N>(page + c, rows + c / 8, rowBytes);
            for (; c + 128 <= width; c += 128)
                PageBlockToRows<16>(page + c, rows + c / 8, rowBytes);
            if (c < width && width >= 128 && width % 8 == 0) {
                PageBlockToRows<16>(page + width - 128, rows + (width - 128) / 8, rowBytes);
                c = width;
            }
        }
        for (; c < width; c += 128) {
            const int64_t cols = std::min<int64_t>(128, width - c);
            uint8_t in[128] = {}, block[8][16];
            std::memcpy(in, page + c, size_t(cols));
            PageBlockToRows<16>(in, block[0], 16);
            for (int k = 0; k < rowsHere; ++k)
                std::memcpy(rows + k * rowBytes + c / 8, block[k], size_t((cols + 7) / 8));
        }
    }
}

// Rows past the height go into the padded block as zero rows, which give
// the zero bits below the last row of the page form; only the width's
// columns are stored, so the bits of a row's last byte beyond the width
// never reach the page form.
template <int N>
[[gnu::always_inline]] inline void RowsToPagesWith(const uint8_t *src, uint8_t *out, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    for (int64_t p = 0; p < pages; ++p) {
        uint8_t *page = out + p * width;
        const uint8_t *rows = src + p * 8 * rowBytes;
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        int64_t c = 0;
        if (rowsHere == 8) {
            if constexpr (N > 16)
                for (; c + 8 * N <= width; c += 8 * N)
                    RowBlockToPages<N>(rows + c / 8, rowBytes, page + c);
            for (; c + 128 <= width; c += 128)
                RowBlockToPages<16>(rows + c / 8, rowBytes, page + c);
            if (c < width && width >= 128 && width % 8 == 0) {
                RowBlockToPages<16>(rows + (width - 128) / 8, rowBytes, page + width - 128);
                c = width;
            }
        }
        for (; c < width; c += 128) {
            const int64_t cols = std::min<int64_t>(128, width - c);
            uint8_t block[8][16] = {}, in[128];
            for (int k = 0; k < rowsHere; ++k)
                std::memcpy(block[k], rows + k * rowBytes + c / 8, size_t((cols + 7) / 8));
            RowBlockToPages<16>(block[0], 16, in);
            std::memcpy(page + c, in, size_t(cols));
        }
    }
}

void PagesToRowsPortable(const uint8_t *src, uint8_t *out, int width, int height)
{
    PagesToRowsWith<16>(src, out, width, height);
}

void RowsToPagesPortable(const uint8_t *src, uint8_t *out, int width, int height)
{
    RowsToPagesWith<16>(src, out, width, height);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VYLA_BITMAP_AVX2 1
[[gnu::target("avx2")]] void PagesToRowsAvx2(const uint8_t *src, uint8_t *out, int width, int height)
{
    PagesToRowsWith<32>(src, out, width, height);
}

[[gnu::target("avx2")]] void RowsToPagesAvx2(const uint8_t *src, uint8_t *out, int width, int height)
{
    RowsToPagesWith<32>(src, out, width, height);
}
#endif

const std::vector<bitmap_codec_detail::TPackers> &Packers()
{
    static const std::vector<bitmap_codec_detail::TPackers> packers = [] {
        std::vector<bitmap_codec_detail::TPackers> list;
#ifdef VYLA_BITMAP_AVX2
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            list.push_back({"avx2", &PagesToRowsAvx2, &RowsToPagesAvx2});
#endif
        list.push_back({"portable", &PagesToRowsPortable, &RowsToPagesPortable});
        return list;
    }();
    return packers;
}

// The fastest form this processor runs.
const bitmap_codec_detail::TPackers &Best()
{
    static const bitmap_codec_detail::TPackers &best = Packers().front();
    return best;
}

void CheckSource(const byte_v_t &source, int32_t start, int width, int height, int64_t size)
{
    if (start < 0 || width < 0 || height < 0 || int64_t(start) + size > int64_t(source.size()))
        ThrowSubscriptError();
}

} // namespace

const std::vector<bitmap_codec_detail::TPackers> &bitmap_codec_detail::AvailablePackers()
{
    return Packers();
}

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
        Best().PagesToRows(source.data() + start, result.data(), width, height);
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
        Best().RowsToPages(source.data() + start, result.data(), width, height);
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
