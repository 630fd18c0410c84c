#include "project/BitmapCodec.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <algorithm>
#include <bit>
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
// processor runs in 128-bit registers, N = 32 where 256-bit registers are
// there, and N = 8 for the columns left over. The compiler's vector types
// keep the code plain C++; byte interleaves and 64-bit shifts are all the
// steps need.
template <int N>
struct TVectors {
    typedef uint8_t Bytes __attribute__((vector_size(N)));
    typedef uint64_t Words __attribute__((vector_size(N)));
};

typedef TVectors<16>::Bytes Half;

// The bytes of a vector that an interleave keeps together: 256-bit
// registers interleave within each 16-byte half.
constexpr int Unit(int n)
{
    return n < 16 ? n : 16;
}

// Index i of the interleave of a and b (N bytes each, b's indices from N
// on): within each unit, bytes k of a and b side by side, k from the
// unit's low or high half.
constexpr int Interleaved(int n, int i, bool high)
{
    const int u = Unit(n);
    return (i % 2 ? n : 0) + i / u * u + i % u / 2 + (high ? u / 2 : 0);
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
// byte's place in its unit (3 or 4 bits). One step interleaves every pair
// of vectors whose numbers differ in bit q: in the place, the bits move up
// by one and bit q of the number comes in at the bottom; the top bit of
// the place becomes bit q of the number.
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

// Page bytes are read, and written, in runs of a unit: run j of the
// block's first 8 units of columns fills vector j (its low half with
// N = 32), run j of the next 128 columns its high half. A row's N bytes
// are one vector.
template <int N>
[[gnu::always_inline]] inline void LoadPageRun(const uint8_t *p, typename TVectors<N>::Bytes &v)
{
    if constexpr (N <= 16) {
        std::memcpy(&v, p, N);
    } else {
        Half low, high;
        std::memcpy(&low, p, 16);
        std::memcpy(&high, p + 128, 16);
        v = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    }
}

template <int N>
[[gnu::always_inline]] inline void StorePageRun(uint8_t *p, const typename TVectors<N>::Bytes &v)
{
    if constexpr (N <= 16) {
        std::memcpy(p, &v, N);
    } else {
        const Half low = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const Half high =
            __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        std::memcpy(p, &low, 16);
        std::memcpy(p + 128, &high, 16);
    }
}

// Column x of the block, in bits: x0..x2 pick the pixel within a row byte,
// the next bits the byte within a unit of a row, and x7 the half (N = 32).
//
// N = 8: a page vector as loaded holds x0..x2 in its place and x3..x5 in
// its number. Three interleave steps (on bits 2, 1, 0 of the number) leave
// x3..x5 in the place and x0..x2 as the number j. The bit-plane transpose
// then turns vector w into row w and puts vector w's bits at bit w of each
// byte; since the leftmost pixel is bit 7, vector j goes in as w = 7 - j.
//
// N >= 16: the place holds x0..x3, the number x4..x6. Four steps (on bits
// 2, 1, 0, 2) leave x3..x6 in the place and x1, x2, x0 in bits 0, 1, 2 of
// the number; w = 7 - (x0 + 2 x1 + 4 x2).
template <int N>
constexpr int PageVectorToPlane(int j)
{
    if constexpr (N == 8)
        return 7 - j;
    else
        return 7 - ((j >> 2 & 1) | (j & 1) << 1 | (j >> 1 & 1) << 2);
}

// load(j, v) fills vector j; store(k, w) takes row k.
template <int N, class Load, class Store>
[[gnu::always_inline]] inline void PageBlockToRows(Load &&load, Store &&store)
{
    using Bytes = typename TVectors<N>::Bytes;
    using Words = typename TVectors<N>::Words;
    Bytes v[8];
    Each<8>([&](int j) INLINED { load(j, v[j]); });
    InterleaveStep<N>(v, 2);
    InterleaveStep<N>(v, 1);
    InterleaveStep<N>(v, 0);
    if constexpr (N > 8)
        InterleaveStep<N>(v, 2);
    Words w[8];
    Each<8>([&](int j) INLINED { w[PageVectorToPlane<N>(j)] = Words(v[j]); });
    TransposeBitPlanes(w);
    Each<8>([&](int k) INLINED { store(k, w[k]); });
}

template <int N>
[[gnu::always_inline]] inline void PageBlockToRows(const uint8_t *page, uint8_t *rows, int64_t rowBytes)
{
    PageBlockToRows<N>(
        [&](int j, typename TVectors<N>::Bytes &v) INLINED { LoadPageRun<N>(page + Unit(N) * j, v); },
        [&](int k, const typename TVectors<N>::Words &w) INLINED { std::memcpy(rows + k * rowBytes, &w, N); });
}

// The same backwards: after the bit planes, vector 7 - (x0 + 2 x1 + 4 x2)
// holds the row bytes' bits in its place; three interleave steps (on bits
// 2, 1, 0) bring x0.. into the place and leave the rest as the number.
// load(k, w) fills row k; store(j, v) takes vector j.
template <int N, class Load, class Store>
[[gnu::always_inline]] inline void RowBlockToPages(Load &&load, Store &&store)
{
    using Bytes = typename TVectors<N>::Bytes;
    using Words = typename TVectors<N>::Words;
    Words w[8];
    Each<8>([&](int k) INLINED { load(k, w[k]); });
    TransposeBitPlanes(w);
    Bytes v[8];
    Each<8>([&](int j) INLINED { v[j] = Bytes(w[7 - j]); });
    InterleaveStep<N>(v, 2);
    InterleaveStep<N>(v, 1);
    InterleaveStep<N>(v, 0);
    Each<8>([&](int j) INLINED { store(j, v[j]); });
}

template <int N>
[[gnu::always_inline]] inline void RowBlockToPages(const uint8_t *rows, int64_t rowBytes, uint8_t *page)
{
    RowBlockToPages<N>(
        [&](int k, typename TVectors<N>::Words &w) INLINED { std::memcpy(&w, rows + k * rowBytes, N); },
        [&](int j, const typename TVectors<N>::Bytes &v) INLINED { StorePageRun<N>(page + Unit(N) * j, v); });
}

// The short pieces at the right and bottom edges are read and written as
// 64-bit words in registers, the byte at the lowest address in bits 0-7,
// missing bytes zero: a block put together in memory from pieces of
// several sizes would make the processor wait for each piece.
template <class T>
inline T FromLittleEndian(T x)
{
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(T) == 8)
            return __builtin_bswap64(x);
        else if constexpr (sizeof(T) == 4)
            return __builtin_bswap32(x);
        else if constexpr (sizeof(T) == 2)
            return __builtin_bswap16(x);
    }
    return x;
}

template <class T>
[[gnu::always_inline]] inline T LoadAs(const uint8_t *p)
{
    T x;
    std::memcpy(&x, p, sizeof x);
    return FromLittleEndian(x);
}

// n (0..8) bytes at p.
[[gnu::always_inline]] inline uint64_t LoadShort(const uint8_t *p, int64_t n)
{
    if (n >= 8)
        return LoadAs<uint64_t>(p);
    uint64_t x = 0;
    int at = 0;
    if (n & 4)
        x = LoadAs<uint32_t>(p), at = 4;
    if (n & 2)
        x |= uint64_t(LoadAs<uint16_t>(p + at)) << 8 * at, at += 2;
    if (n & 1)
        x |= uint64_t(p[at]) << 8 * at;
    return x;
}

[[gnu::always_inline]] inline void StoreShort(uint8_t *p, int64_t n, uint64_t x)
{
    if (n >= 8) {
        x = FromLittleEndian(x);
        std::memcpy(p, &x, 8);
        return;
    }
    int at = 0;
    if (n & 4) {
        const uint32_t v = FromLittleEndian(uint32_t(x));
        std::memcpy(p, &v, 4);
        at = 4;
    }
    if (n & 2) {
        const uint16_t v = FromLittleEndian(uint16_t(x >> 8 * at));
        std::memcpy(p + at, &v, 2);
        at += 2;
    }
    if (n & 1)
        p[at] = uint8_t(x >> 8 * at);
}

using Bytes8 = TVectors<8>::Bytes;
using Words8 = TVectors<8>::Words;

[[gnu::always_inline]] inline Words8 WordOf(uint64_t x)
{
    return Words8{FromLittleEndian(x)};
}

[[gnu::always_inline]] inline uint64_t ValueOf(const Words8 &w)
{
    return FromLittleEndian(uint64_t(w[0]));
}

// The bytes of piece j of n bytes cut into pieces of 8.
[[gnu::always_inline]] inline int64_t PieceBytes(int64_t n, int j)
{
    return std::clamp<int64_t>(n - 8 * j, 0, 8);
}

// Every byte of the result is written, so a buffer of the right size needs
// no clearing. Whole blocks of 8 N columns x 8 rows go straight from source
// to result. Where the width is a whole number of bytes, the columns left
// over are done by one more block that ends at the width and does some
// columns again. The rest of a page (the columns of a last, part-filled
// row byte, or the rows of a part-filled last page) goes through blocks of
// 64 columns read and written piece by piece, where columns past the width
// read as zero and give the zero padding bits of the row form, and only
// the rows within the height are stored.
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
            for (; c + 64 <= width; c += 64)
                PageBlockToRows<8>(page + c, rows + c / 8, rowBytes);
            if (c < width && width >= 64 && width % 8 == 0) {
                PageBlockToRows<8>(page + width - 64, rows + (width - 64) / 8, rowBytes);
                c = width;
            }
        }
        for (; c < width; c += 64) {
            const int64_t cols = std::min<int64_t>(64, width - c), bytes = (cols + 7) / 8;
            PageBlockToRows<8>(
                [&](int j, Bytes8 &v) INLINED { v = Bytes8(WordOf(LoadShort(page + c + 8 * j, PieceBytes(cols, j)))); },
                [&](int k, const Words8 &w) INLINED {
                    if (k < rowsHere)
                        StoreShort(rows + k * rowBytes + c / 8, bytes, ValueOf(w));
                });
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
            for (; c + 64 <= width; c += 64)
                RowBlockToPages<8>(rows + c / 8, rowBytes, page + c);
            if (c < width && width >= 64 && width % 8 == 0) {
                RowBlockToPages<8>(rows + (width - 64) / 8, rowBytes, page + width - 64);
                c = width;
            }
        }
        for (; c < width; c += 64) {
            const int64_t cols = std::min<int64_t>(64, width - c), bytes = (cols + 7) / 8;
            RowBlockToPages<8>(
                [&](int k, Words8 &w) INLINED {
                    w = WordOf(k < rowsHere ? LoadShort(rows + k * rowBytes + c / 8, bytes) : 0);
                },
                [&](int j, const Bytes8 &v) INLINED {
                    StoreShort(page + c + 8 * j, PieceBytes(cols, j), ValueOf(Words8(v)));
                });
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
