#include "project/BitmapCodec.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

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

// Calls f(0), ..., f(N - 1) as straight-line code.
template <int N, class F>
inline void Each(F &&f)
{
    [&]<int... I>(std::integer_sequence<int, I...>) { (f(I), ...); }(std::make_integer_sequence<int, N>());
}

// Eight words in each of L lanes: a lane is one 8 x 8 block of bytes (64
// columns of 8 rows), and every step below does the same to all lanes, so
// that the compiler can keep a word of all lanes in one vector register.
template <int L>
struct TWords {
    uint64_t W[8][L];
};

// Swaps, between words a and a + d of every lane, the bits that mask picks
// in word a + d with the bits `shift` places higher in word a.
template <int L>
[[gnu::always_inline]] inline void DeltaSwap(TWords<L> &x, int a, int d, int shift, uint64_t mask)
{
    Each<L>([&](int l) {
        const uint64_t t = ((x.W[a][l] >> shift) ^ x.W[a + d][l]) & mask;
        x.W[a + d][l] ^= t;
        x.W[a][l] ^= t << shift;
    });
}

// Per lane, byte b of word w and byte w of word b trade places.
template <int L>
[[gnu::always_inline]] inline void TransposeByteMatrix(TWords<L> &x)
{
    constexpr uint64_t m32 = 0x00000000FFFFFFFFull, m16 = 0x0000FFFF0000FFFFull, m8 = 0x00FF00FF00FF00FFull;
    DeltaSwap(x, 0, 4, 32, m32), DeltaSwap(x, 1, 4, 32, m32), DeltaSwap(x, 2, 4, 32, m32), DeltaSwap(x, 3, 4, 32, m32);
    DeltaSwap(x, 0, 2, 16, m16), DeltaSwap(x, 1, 2, 16, m16), DeltaSwap(x, 4, 2, 16, m16), DeltaSwap(x, 5, 2, 16, m16);
    DeltaSwap(x, 0, 1, 8, m8), DeltaSwap(x, 2, 1, 8, m8), DeltaSwap(x, 4, 1, 8, m8), DeltaSwap(x, 6, 1, 8, m8);
}

// Per lane and byte position, the 8 x 8 bit matrix whose row w is that
// byte of word w is transposed: bit b of word w and bit w of word b trade
// places.
template <int L>
[[gnu::always_inline]] inline void TransposeBitPlanes(TWords<L> &x)
{
    constexpr uint64_t m4 = 0x0F0F0F0F0F0F0F0Full, m2 = 0x3333333333333333ull, m1 = 0x5555555555555555ull;
    DeltaSwap(x, 0, 4, 4, m4), DeltaSwap(x, 1, 4, 4, m4), DeltaSwap(x, 2, 4, 4, m4), DeltaSwap(x, 3, 4, 4, m4);
    DeltaSwap(x, 0, 2, 2, m2), DeltaSwap(x, 1, 2, 2, m2), DeltaSwap(x, 4, 2, 2, m2), DeltaSwap(x, 5, 2, 2, m2);
    DeltaSwap(x, 0, 1, 1, m1), DeltaSwap(x, 2, 1, 1, m1), DeltaSwap(x, 4, 1, 1, m1), DeltaSwap(x, 6, 1, 1, m1);
}

template <int L>
[[gnu::always_inline]] inline void ReverseWords(TWords<L> &x)
{
    Each<L>([&](int l) { Each<4>([&](int i) { std::swap(x.W[i][l], x.W[7 - i][l]); }); });
}

// A block of 64 columns and 8 rows. In page form word w holds columns
// 8w..8w+7, one byte each, row k in bit k. In row form word k is row k,
// columns 8m..8m+7 in byte m, the leftmost in bit 7.
//
// Pages to rows: after the byte transpose byte m of word i is column
// 8m + i; with the words reversed, word i holds column 8m + 7 - i; the bit
// planes' transpose then puts row k of that column at bit i of byte m of
// word k. Rows to pages runs the same steps backwards.
//
// The steps are inlined into one function per direction, which holds the
// eight words in registers; inlined further into the loops, the compiler
// runs out of vector registers and the words spill to memory.
template <int L>
[[gnu::noinline]] void PageBlocksToRows(TWords<L> &x)
{
    TransposeByteMatrix(x);
    ReverseWords(x);
    TransposeBitPlanes(x);
}

template <int L>
[[gnu::noinline]] void RowBlocksToPages(TWords<L> &x)
{
    TransposeBitPlanes(x);
    ReverseWords(x);
    TransposeByteMatrix(x);
}

// Two blocks side by side fill a 128-bit vector register.
constexpr int Lanes = 2;
constexpr int64_t WideColumns = 64 * Lanes;

// Every byte of the result is written, so a buffer of the right size needs
// no clearing.
void PagesToRowsInto(const uint8_t *src, uint8_t *out, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    for (int64_t p = 0; p < pages; ++p) {
        const uint8_t *page = src + p * width;
        uint8_t *rows = out + p * 8 * rowBytes;
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        int64_t c = 0; // the first column not yet done
        if (rowsHere == 8) {
            for (; c + WideColumns <= width; c += WideColumns) {
                TWords<Lanes> x;
                Each<Lanes>([&](int l) { Each<8>([&](int w) { x.W[w][l] = LoadLe64(page + c + 64 * l + 8 * w); }); });
                PageBlocksToRows(x);
                Each<8>([&](int k) {
                    Each<Lanes>([&](int l) { StoreLe64(rows + k * rowBytes + c / 8 + 8 * l, x.W[k][l]); });
                });
            }
        }
        // The rest, up to 64 columns at a time, through a block padded with
        // zero columns (which give the zero padding bits of the row form);
        // rows past the height are not stored.
        for (; c < width; c += 64) {
            const int64_t cols = std::min<int64_t>(64, width - c);
            uint8_t in[64] = {};
            std::memcpy(in, page + c, size_t(cols));
            TWords<1> x;
            Each<8>([&](int w) { x.W[w][0] = LoadLe64(in + 8 * w); });
            PageBlocksToRows(x);
            const size_t bytes = size_t((cols + 7) / 8);
            for (int k = 0; k < rowsHere; ++k) {
                uint8_t row[8];
                StoreLe64(row, x.W[k][0]);
                std::memcpy(rows + k * rowBytes + c / 8, row, bytes);
            }
        }
    }
}

void RowsToPagesInto(const uint8_t *src, uint8_t *out, int width, int height)
{
    const int64_t pages = (int64_t(height) + 7) / 8;
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    for (int64_t p = 0; p < pages; ++p) {
        uint8_t *page = out + p * width;
        const uint8_t *rows = src + p * 8 * rowBytes;
        const int rowsHere = int(std::min<int64_t>(8, height - p * 8));
        int64_t c = 0;
        if (rowsHere == 8) {
            for (; c + WideColumns <= width; c += WideColumns) {
                TWords<Lanes> x;
                Each<8>([&](int k) {
                    Each<Lanes>([&](int l) { x.W[k][l] = LoadLe64(rows + k * rowBytes + c / 8 + 8 * l); });
                });
                RowBlocksToPages(x);
                Each<Lanes>([&](int l) { Each<8>([&](int w) { StoreLe64(page + c + 64 * l + 8 * w, x.W[w][l]); }); });
            }
        }
        // The rest through a zero-padded block: rows past the height give
        // zero bits, and only the width's columns are stored, so the bits of
        // a row's last byte beyond the width never reach the page form.
        for (; c < width; c += 64) {
            const int64_t cols = std::min<int64_t>(64, width - c);
            const size_t bytes = size_t((cols + 7) / 8);
            TWords<1> x;
            for (int k = 0; k < 8; ++k) {
                uint8_t row[8] = {};
                if (k < rowsHere)
                    std::memcpy(row, rows + k * rowBytes + c / 8, bytes);
                x.W[k][0] = LoadLe64(row);
            }
            RowBlocksToPages(x);
            uint8_t block[64];
            Each<8>([&](int w) { StoreLe64(block + 8 * w, x.W[w][0]); });
            std::memcpy(page + c, block, size_t(cols));
        }
    }
}

void CheckSource(const byte_v_t &source, int32_t start, int width, int height, int64_t size)
{
    if (start < 0 || width < 0 || height < 0 || int64_t(start) + size > int64_t(source.size()))
        ThrowSubscriptError();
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
