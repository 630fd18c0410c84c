// The font store's operations on the pixels of single characters: width
// re-packing, single pixels, pictures from the renderer, the operation
// range, the shifts, the ink box, centring and automatic width.
#include "fonts/engine/FontConvert.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <algorithm>
#include <cstring>

namespace {

int64_t RowBytes(int64_t width, int64_t bpp) { return (width * bpp + 7) / 8; }

// The character must hold at least `bytes` pixel bytes.
void RequireBytes(const unichar_data_t &ch, int64_t bytes)
{
    if (bytes < 0 || uint64_t(bytes) > ch.data.size())
        ThrowSubscriptError();
}

// Value of the pixel that starts at bit `pos` of a row of `rowBytes` bytes;
// bits past the row read as 0.
int PixelAt(const uint8_t *row, int64_t rowBytes, int64_t pos, int bpp)
{
    int v = 0;
    for (int b = 0; b < bpp; ++b, ++pos) {
        v <<= 1;
        if (pos / 8 < rowBytes && (row[pos / 8] & (0x80 >> (pos % 8))))
            v |= 1;
    }
    return v;
}

// The ink box before any row is read: inside out, so that the first ink
// found sets each side.
void BeginInkBox(int32_t &left, int32_t &right, int32_t &top, int32_t &bottom, int32_t &width, int32_t rows,
                 int32_t sourceWidth)
{
    top = rows + 1;
    bottom = -1;
    left = sourceWidth - 1;
    right = 0;
    width = sourceWidth;
}

// Without ink the box is the first row, full width.
bool EndInkBox(bool found, int32_t &left, int32_t &right, int32_t &top, int32_t &bottom, int32_t sourceWidth)
{
    if (!found) {
        left = 0;
        right = sourceWidth - 1;
        top = 0;
        bottom = 0;
    }
    return found;
}

// The ink box of packed rows of 1, 2 or 4 bits per pixel, read in place.
// The side scans stop where they can no longer widen the box, so a row's
// middle is not read; rows count for top and bottom only where a side scan
// met ink, unless the box is empty or exact rows are asked for.
bool RowScanInkBox(const uint8_t *bytes, int64_t r, const int32_t *leading, const int32_t *trailing, int32_t &left,
                   int32_t &right, int32_t &top, int32_t &bottom, int32_t &width, int32_t rows, int32_t sourceWidth,
                   int32_t b, bool exactRows)
{
    BeginInkBox(left, right, top, bottom, width, rows, sourceWidth);
    bool found = false;
    const auto inked = [&](int32_t y) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        found = true;
    };
    // Whole pixels per byte: the first pixel of byte k is k * perByte, its
    // last (k + 1) * perByte - 1, without a division per byte.
    const int64_t perByte = 8 / b;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *row = bytes + int64_t(y) * r;
        if (left > 0) {
            for (int64_t k = 0; k < r; ++k) {
                int64_t f = k * perByte;
                if (f >= left)
                    break;
                if (const uint8_t v = row[k]) {
                    f += leading[v];
                    if (f < left)
                        left = int32_t(f);
                    inked(y);
                }
            }
        }
        if (right < sourceWidth - 1) {
            for (int64_t k = r - 1; k >= 0; --k) {
                int64_t f = (k + 1) * perByte - 1;
                if (f <= right)
                    break;
                if (const uint8_t v = row[k]) {
                    f -= trailing[v];
                    if (f > right)
                        right = int32_t(f);
                    inked(y);
                }
            }
        }
    }
    if (!found || exactRows) {
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t *row = bytes + int64_t(y) * r;
            if (std::any_of(row, row + r, [](uint8_t v) { return v != 0; }))
                inked(y);
        }
    }
    return EndInkBox(found, left, right, top, bottom, sourceWidth);
}

// RowScanInkBox's columns from the rows OR-ed together: the first ink of the
// union is the leftmost ink of any row, its last ink the rightmost. Bits past
// the width make the row scan's answer depend on the order of the rows, so
// such a character, and rows too long for the buffer here, answer -1 and are
// left to the row scan; else 1 with ink, 0 without.
int OrScanInkColumns(const uint8_t *bytes, int64_t r, const int32_t *leading, const int32_t *trailing,
                     int32_t &left, int32_t &right, int32_t &width, int32_t rows, int32_t sourceWidth, int32_t b)
{
    constexpr int64_t MaxRow = 64;
    if (r > MaxRow)
        return -1;
    // Whole 8-byte pieces of each row OR-ed as words, the rest gathered in
    // one more word (little-endian, as the pieces are laid out).
    uint64_t words[MaxRow / 8 + 1] = {};
    const int64_t whole = r / 8;
    // Column by column, so that each sum stays in a register.
    for (int64_t c = 0; c < whole; ++c) {
        uint64_t sum = 0;
        for (int32_t y = 0; y < rows; ++y) {
            uint64_t piece;
            std::memcpy(&piece, bytes + int64_t(y) * r + 8 * c, 8);
            sum |= piece;
        }
        words[c] = sum;
    }
    uint64_t rest = 0;
    if (whole * 8 < r && whole > 0) {
        // The row's last 8 bytes, read whole: the rest is their top part.
        uint64_t last = 0;
        for (int32_t y = 0; y < rows; ++y) {
            uint64_t piece;
            std::memcpy(&piece, bytes + int64_t(y) * r + r - 8, 8);
            last |= piece;
        }
        rest = last >> (8 * (whole * 8 + 8 - r));
    } else if (whole * 8 < r) {
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t *row = bytes + int64_t(y) * r;
            for (int64_t k = 0; k < r; ++k)
                rest |= uint64_t(row[k]) << (8 * k);
        }
    }
    uint8_t any[MaxRow + 8] = {};
    std::memcpy(any, words, size_t(whole * 8));
    for (int64_t k = whole * 8; k < r; ++k)
        any[k] = uint8_t(rest >> (8 * (k - whole * 8)));
    const int usedBits = int((int64_t(sourceWidth) * b) % 8);
    if (usedBits && r > 0 && (any[r - 1] & uint8_t(0xFF >> usedBits)))
        return -1;
    int32_t top = 0, bottom = 0;
    BeginInkBox(left, right, top, bottom, width, rows, sourceWidth);
    int64_t first = 0;
    while (first < r && any[first] == 0)
        ++first;
    const bool found = first < r;
    if (found) {
        int64_t last = r - 1;
        while (any[last] == 0)
            --last;
        const int64_t perByte = 8 / b;
        left = int32_t(std::min<int64_t>(left, first * perByte + leading[any[first]]));
        if (right < sourceWidth - 1)
            right = int32_t(std::max<int64_t>(right, (last + 1) * perByte - 1 - trailing[any[last]]));
    }
    EndInkBox(found, left, right, top, bottom, sourceWidth);
    return found ? 1 : 0;
}

// Moves n bytes that may overlap, as memmove does; rows of a character are
// a few bytes long, and moved with loads of fixed size (all made before the
// first store) instead of a library call per row.
void MoveRowBytes(uint8_t *to, const uint8_t *from, size_t n)
{
    const auto pair = [&](auto word) {
        decltype(word) a, b;
        std::memcpy(&a, from, sizeof a);
        std::memcpy(&b, from + n - sizeof b, sizeof b);
        std::memcpy(to, &a, sizeof a);
        std::memcpy(to + n - sizeof b, &b, sizeof b);
    };
    if (n > 16)
        std::memmove(to, from, n);
    else if (n >= 8)
        pair(uint64_t());
    else if (n >= 4)
        pair(uint32_t());
    else if (n >= 2)
        pair(uint16_t());
    else if (n == 1)
        *to = *from;
}

} // namespace

// ------------------------------------------------------------ widths

uint16_t TFontConvert::GetCharWidth(int32_t n, uint16_t code) const
{
    uint16_t first = 0, last = 0;
    if (!GetCharRange(n, first, last))
        return 0;
    if (code < first || code > last)
        return 0;
    const unifont_t &font = FFonts[size_t(n)];
    const int32_t index = TEEProm::GetCharIndex(font, code);
    if (index < 0)
        return 0;
    return At(font.chars, index).width;
}

void TFontConvert::SetCharWidth(int32_t n, uint16_t code, int32_t width)
{
    unifont_t &font = FontAt(n);
    unichar_data_t *ch = TEEProm::FindChar(font, code);
    if (ch)
        RepackCharRows(*ch, width, GetHeight(n), GetBitsPerPixel(n));
}

void TFontConvert::SetCurrCharWidth(uint16_t code, int32_t width) { SetCharWidth(FCurrFontIndex, code, width); }

void TFontConvert::RepackCharRows(unichar_data_t &ch, int32_t newWidth, int32_t rows, int32_t bitsPerPixel)
{
    if (newWidth < 0 || newWidth > 0xFFFF)
        ThrowError(QStringLiteral("TFontConvert::RepackCharRows()"),
                   QStringLiteral("the width must lie between 0 and 65535, not %1").arg(newWidth));
    const int64_t oldWidth = ch.width;
    if (newWidth == oldWidth)
        return;
    const int64_t height = std::max<int32_t>(rows, 0);
    const int64_t newRow = RowBytes(newWidth, bitsPerPixel);
    const int64_t oldRow = RowBytes(oldWidth, bitsPerPixel);
    RequireBytes(ch, height * oldRow);
    if (newRow != oldRow || newWidth < oldWidth) {
        const int keepBits = int((int64_t(newWidth) * bitsPerPixel) % 8);
        const uint8_t keepMask = keepBits ? uint8_t(0xFF << (8 - keepBits)) : 0xFF;
        const size_t tail = ch.data.size() - size_t(height * oldRow);
        const int64_t copy = std::min(oldRow, newRow);
        // The last byte of a narrowed row loses the bits past the new width.
        const auto cutRow = [&](uint8_t *row) {
            if (newWidth < oldWidth && keepBits && copy > 0)
                row[copy - 1] &= keepMask;
        };
        if (newRow <= oldRow) {
            // No row grows: moved forward in place, without a new buffer.
            uint8_t *bytes = ch.data.data();
            for (int64_t y = 0; y < height; ++y) {
                if (y > 0 && copy > 0)
                    MoveRowBytes(bytes + y * newRow, bytes + y * oldRow, size_t(copy));
                cutRow(bytes + y * newRow);
            }
            // Bytes past the rows (none in a sound character) stay behind them.
            if (tail > 0)
                std::memmove(bytes + height * newRow, bytes + height * oldRow, tail);
            ch.data.resize(size_t(height * newRow) + tail);
        } else {
            // Rows grow: moved back in place from the last one, so that no
            // row is overwritten before it moved; a character narrowed
            // before keeps the room it had and needs no new buffer.
            ch.data.resize(size_t(height * newRow) + tail);
            uint8_t *bytes = ch.data.data();
            if (tail > 0)
                std::memmove(bytes + height * newRow, bytes + height * oldRow, tail);
            for (int64_t y = height - 1; y >= 0; --y) {
                uint8_t *row = bytes + y * newRow;
                if (copy > 0)
                    MoveRowBytes(row, bytes + y * oldRow, size_t(copy));
                for (int64_t k = copy; k < newRow; ++k)
                    row[k] = 0;
                cutRow(row);
            }
        }
    }
    ch.width = uint16_t(newWidth);
}

// ---------------------------------------------------------- single pixels

void TFontConvert::EraseChar(uint16_t code)
{
    unichar_data_t *ch = TEEProm::FindChar(CurrFont(), code);
    if (ch)
        std::fill(ch->data.begin(), ch->data.end(), uint8_t(0));
}

bool TFontConvert::SetCharPixel(int32_t x, int32_t y, uint8_t value)
{
    const int32_t width = GetCurrCharWidth(CurrCharCode);
    if (width == 0)
        return false;
    unifont_t &font = CurrFont();
    const int32_t height = font.header.height();
    if (x < 0 || x >= width || y < 0 || y >= height)
        return false;
    unichar_data_t *ch = TEEProm::FindChar(font, CurrCharCode);
    if (!ch)
        return false;
    const int32_t bpp = GetBitsPerPixelOf(font);
    const int32_t maxStep = PowerOfTwo(bpp) - 1;
    const uint32_t v = uint32_t(value & maxStep);
    const int64_t bit = int64_t(x) * bpp;
    const int64_t index = int64_t(y) * RowBytes(width, bpp) + bit / 8;
    const int offset = int(bit % 8);
    bool changed = false;
    auto update = [&](int64_t i, uint8_t mask, uint8_t bits) {
        RequireBytes(*ch, i + 1);
        uint8_t &byte = ch->data[size_t(i)];
        const uint8_t next = uint8_t((byte & ~mask) | bits);
        if (next != byte) {
            byte = next;
            changed = true;
        }
    };
    update(index, uint8_t(((uint32_t(maxStep) << (8 - bpp)) & 0xFF) >> offset),
           uint8_t(((v << (8 - bpp)) & 0xFF) >> offset));
    if (offset + bpp > 8) {
        const int t = 16 - offset - bpp;
        update(index + 1, uint8_t((uint32_t(maxStep) << t) & 0xFF), uint8_t((v << t) & 0xFF));
    }
    return changed;
}

void TFontConvert::CharFromBitmap(uint16_t code, int32_t width)
{
    unifont_t &font = CurrFont();
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    unichar_data_t *ch = TEEProm::FindChar(font, code);
    if (!ch || height == 0 || width < 0 || width > 0xFFFF)
        return;
    const int64_t rowBytes = RowBytes(width, bpp);
    // The renderer packs with its own depth, which the caller sets to the
    // font's; room for the widest packing keeps a mismatch harmless.
    std::vector<uint8_t> buffer(size_t(std::max<int64_t>(RowBytes(width, 4), 1)), 0);
    ch->data.clear();
    for (int32_t y = 0; y < height; ++y) {
        FDraw.CreateRowData(y, buffer.data(), width);
        ch->data.insert(ch->data.end(), buffer.begin(), buffer.begin() + ptrdiff_t(rowBytes));
    }
    ch->width = uint16_t(width);
}

void TFontConvert::SelectCharRange(uint16_t code, bool all)
{
    if (all) {
        GetCurrCharRange(RangeFirstCode, RangeLastCode);
    } else {
        if (code == 0)
            code = CurrCharCode;
        RangeFirstCode = code;
        RangeLastCode = code;
    }
    if (!IsValidFont(FCurrFontIndex)) {
        RangeFirstIndex = RangeLastIndex = CurrCharIndex = -1;
        return;
    }
    const unifont_t &font = CurrFont();
    RangeFirstIndex = TEEProm::GetCharIndex(font, RangeFirstCode);
    RangeLastIndex = TEEProm::GetCharIndex(font, RangeLastCode);
    CurrCharIndex = TEEProm::GetCharIndex(font, CurrCharCode);
}

void TFontConvert::SelectCurrCharRange(bool all) { SelectCharRange(CurrCharCode, all); }

// ------------------------------------------------------------- transforms

namespace {

// One row of `r` bytes moved by `whole` bytes and `k` bits; what comes in
// from the edge is 0.
void ShiftRowLeft(uint8_t *row, int64_t r, int64_t whole, int k)
{
    if (whole > 0) {
        for (int64_t j = 0; j < r - whole; ++j)
            row[j] = row[j + whole];
        for (int64_t j = std::max<int64_t>(r - whole, 0); j < r; ++j)
            row[j] = 0;
    }
    if (k > 0) {
        for (int64_t j = 0; j < r; ++j) {
            const uint8_t next = j + 1 < r ? row[j + 1] : 0;
            row[j] = uint8_t((row[j] << k) | (next >> (8 - k)));
        }
    }
}

void ShiftRowRight(uint8_t *row, int64_t r, int64_t whole, int k)
{
    if (whole > 0) {
        for (int64_t j = r - whole - 1; j >= 0; --j)
            row[j + whole] = row[j];
        for (int64_t j = 0; j < std::min(whole, r); ++j)
            row[j] = 0;
    }
    if (k > 0) {
        uint8_t carry = 0;
        for (int64_t j = 0; j < r; ++j) {
            const uint8_t byte = row[j];
            row[j] = uint8_t(carry | (byte >> k));
            carry = uint8_t(byte << (8 - k));
        }
    }
}

using TRowWord = unsigned __int128;

// The first r (at most 16) bytes of a row as the top bytes of a big-endian
// number, and back.
TRowWord LoadRowWord(const uint8_t *row, int64_t r)
{
    TRowWord word = 0;
    int64_t j = 0;
    if (r >= 8) {
        uint64_t high;
        std::memcpy(&high, row, 8);
        word = TRowWord(__builtin_bswap64(high)) << 64;
        j = 8;
    }
    for (; j < r; ++j)
        word |= TRowWord(row[j]) << (120 - 8 * j);
    return word;
}

void StoreRowWord(uint8_t *row, int64_t r, TRowWord word)
{
    int64_t j = 0;
    if (r >= 8) {
        const uint64_t high = __builtin_bswap64(uint64_t(word >> 64));
        std::memcpy(row, &high, 8);
        j = 8;
    }
    for (; j < r; ++j)
        row[j] = uint8_t(word >> (120 - 8 * j));
}

// A row shift in both forms: on a short row held in one word, and byte by
// byte on a longer one.
template <class... F>
struct TRowShift : F... {
    using F::operator()...;
};
template <class... F>
TRowShift(F...) -> TRowShift<F...>;

// Moves the first `rows` rows of the character sideways by n pixels; a shift
// of the whole width or more changes nothing.
template <class ShiftRow>
void ShiftEachRow(unichar_data_t *ch, int32_t n, int32_t rows, int32_t bitsPerPixel, ShiftRow shiftRow)
{
    if (!ch || n < 0 || n >= ch->width)
        return;
    const int64_t s = int64_t(n) * bitsPerPixel;
    const int64_t r = RowBytes(ch->width, bitsPerPixel);
    const int64_t height = std::max<int32_t>(rows, 0);
    RequireBytes(*ch, height * r);
    uint8_t *bytes = ch->data.data();
    if (r <= 16) {
        // A row of up to 16 bytes is one big-endian number: the shift moves
        // it at once (s < 8r, so never by the number's full width).
        for (int64_t y = 0; y < height; ++y) {
            uint8_t *row = bytes + y * r;
            StoreRowWord(row, r, shiftRow(LoadRowWord(row, r), int(s)));
        }
        return;
    }
    for (int64_t y = 0; y < height; ++y)
        shiftRow(bytes + y * r, r, s / 8, int(s % 8));
}

} // namespace

void TFontConvert::ShiftCharPixelsLeft(unichar_data_t *ch, int32_t n, int32_t rows, int32_t bitsPerPixel)
{
    ShiftEachRow(ch, n, rows, bitsPerPixel,
                 TRowShift{[](TRowWord word, int s) { return word << s; },
                           [](uint8_t *row, int64_t r, int64_t whole, int k) { ShiftRowLeft(row, r, whole, k); }});
}

void TFontConvert::ShiftCharPixelsRight(unichar_data_t *ch, int32_t n, int32_t rows, int32_t bitsPerPixel)
{
    ShiftEachRow(ch, n, rows, bitsPerPixel,
                 TRowShift{[](TRowWord word, int s) { return word >> s; },
                           [](uint8_t *row, int64_t r, int64_t whole, int k) { ShiftRowRight(row, r, whole, k); }});
}

bool TFontConvert::RefitCharInOnePass(unichar_data_t *ch, int32_t newWidth, int32_t height, int32_t bitsPerPixel)
{
    constexpr int64_t MaxBytes = 4096;
    const int32_t b = bitsPerPixel;
    if (!ch || height <= 0 || (b != 1 && b != 2 && b != 4))
        return false;
    const int64_t oldRow = RowBytes(ch->width, b);
    const int64_t newRow = RowBytes(newWidth, b);
    const int64_t oldSize = int64_t(height) * oldRow;
    if (oldRow > 16 || newRow > 16 || oldSize != int64_t(ch->data.size()) || oldSize > MaxBytes ||
        int64_t(height) * newRow > MaxBytes)
        return false;
    int32_t left, right, width;
    FMeasuredChar = ch;
    SelectBlankTables(b);
    if (OrScanInkColumns(ch->data.data(), oldRow, FLeadingTable, FTrailingTable, left, right, width, height,
                         ch->width, b) != 1)
        return false;
    const int32_t ink = right - left + 1;
    if (ink > newWidth)
        return false;
    // Aligned left, cut to the ink, widened to the cell and centred: the
    // ink moves from `left` to `target`; nothing but blank pixels and clear
    // padding lies outside it, so what the steps cut or fill is blank.
    const int shift = (left - (newWidth - ink) / 2) * b;
    const auto topBytes = [](int64_t n) { return n <= 0 ? uint64_t(0) : ~uint64_t(0) << (64 - 8 * std::min<int64_t>(n, 8)); };
    const uint64_t keepHigh = topBytes(oldRow);
    const uint64_t keepLow = topBytes(oldRow - 8);
    const int64_t newSize = int64_t(height) * newRow;
    // The new rows are made on the stack, each written as two whole 8-byte
    // words (what a row writes past its end, the next row writes again),
    // and copied over the old ones at once.
    uint8_t made[MaxBytes + 16];
    const uint8_t *in = ch->data.data();
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t *from = in + y * oldRow;
        uint64_t high = 0, low = 0;
        if (y * oldRow + 16 <= oldSize) {
            std::memcpy(&high, from, 8);
            std::memcpy(&low, from + 8, 8);
        } else {
            // The last rows, read to their end only.
            for (int64_t k = 0; k < oldRow; ++k)
                (k < 8 ? high : low) |= uint64_t(from[k]) << (8 * (k & 7));
        }
        high = __builtin_bswap64(high) & keepHigh;
        low = __builtin_bswap64(low) & keepLow;
        if (shift > 0 && shift < 64) {
            high = high << shift | low >> (64 - shift);
            low <<= shift;
        } else if (shift < 0 && shift > -64) {
            low = low >> -shift | high << (64 + shift);
            high >>= -shift;
        } else if (shift != 0) {
            const TRowWord word = TRowWord(high) << 64 | low;
            const TRowWord moved = shift > 0 ? word << shift : word >> -shift;
            high = uint64_t(moved >> 64);
            low = uint64_t(moved);
        }
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
        std::memcpy(made + y * newRow, &high, 8);
        std::memcpy(made + y * newRow + 8, &low, 8);
    }
    ch->data.resize(size_t(newSize));
    std::memcpy(ch->data.data(), made, size_t(newSize));
    ch->width = uint16_t(newWidth);
    return true;
}

void TFontConvert::ShiftCharRows(bool up, unichar_data_t *ch, int32_t n, int32_t bitsPerPixel)
{
    if (!ch)
        return;
    const int64_t r = RowBytes(ch->width, bitsPerPixel);
    if (r == 0)
        return;
    const int64_t rowCount = int64_t(ch->data.size()) / r;
    if (n < 0 || n >= rowCount)
        return;
    const size_t bytes = size_t(n * r);
    if (up) {
        ch->data.erase(ch->data.begin(), ch->data.begin() + ptrdiff_t(bytes));
        ch->data.insert(ch->data.end(), bytes, 0);
    } else {
        ch->data.resize(ch->data.size() - bytes);
        ch->data.insert(ch->data.begin(), bytes, 0);
    }
}

void TFontConvert::SetCharRowCount(unichar_data_t *ch, int32_t rows, int32_t bitsPerPixel)
{
    if (!ch || rows < 0)
        return;
    const int64_t r = RowBytes(ch->width, bitsPerPixel);
    if (r == 0)
        return;
    const int64_t current = int64_t(ch->data.size()) / r;
    if (rows < current)
        ch->data.resize(size_t(rows * r));
    else if (rows > current)
        ch->data.insert(ch->data.end(), size_t((rows - current) * r), 0);
}

void TFontConvert::SetCurrCharRowCount(uint16_t code, int32_t rows)
{
    unifont_t &font = CurrFont();
    SetCharRowCount(TEEProm::FindChar(font, code), rows, GetBitsPerPixelOf(font));
}

// -------------------------------------------------------------- ink bounds

uint8_t TFontConvert::ReadCharByte(int64_t i) const
{
    if (!FMeasuredChar || i < 0 || uint64_t(i) >= FMeasuredChar->data.size())
        ThrowSubscriptError();
    return FMeasuredChar->data[size_t(i)];
}

uint8_t TFontConvert::ReadInvertedBitmapByte(int64_t i) const
{
    if (!FBitmapSource || i < 0 || uint64_t(i) >= FBitmapSourceSize)
        ThrowSubscriptError();
    return uint8_t(~FBitmapSource[i]);
}

void TFontConvert::SelectBlankTables(int32_t bitsPerPixel)
{
    if (bitsPerPixel == 1) {
        FLeadingTable = FDraw.MsbBlankTables[0];
        FTrailingTable = FDraw.LsbBlankTables[0];
    } else {
        FDraw.SetBitsPerPixel(bitsPerPixel);
        FLeadingTable = FDraw.MsbBlanks;
        FTrailingTable = FDraw.LsbBlanks;
    }
}

bool TFontConvert::GetCharInkBox(const unichar_data_t *ch, int32_t &left, int32_t &right, int32_t &top,
                                 int32_t &bottom, int32_t &width, int32_t rows, int32_t bitsPerPixel, bool exactRows)
{
    FMeasuredChar = ch;
    // A character that holds all its rows is read in place, with the same
    // scans as the byte reader below but without a call and a check per
    // byte: whole-font edits measure every character several times.
    const int32_t b = bitsPerPixel;
    if (ch && (b == 1 || b == 2 || b == 4)) {
        const int64_t r = RowBytes(ch->width, b);
        if (int64_t(std::max(rows, 0)) * r <= int64_t(ch->data.size())) {
            SelectBlankTables(b);
            return RowScanInkBox(ch->data.data(), r, FLeadingTable, FTrailingTable, left, right, top, bottom, width,
                                 rows, ch->width, b, exactRows);
        }
    }
    return GetPackedInkBox(ch ? &TFontConvert::ReadCharByte : nullptr, left, right, top, bottom, width, rows,
                           ch ? ch->width : 0, bitsPerPixel, exactRows);
}

bool TFontConvert::GetCharInkColumns(const unichar_data_t *ch, int32_t &left, int32_t &right, int32_t &width,
                                     int32_t rows, int32_t bitsPerPixel)
{
    const int32_t b = bitsPerPixel;
    if (ch && (b == 1 || b == 2 || b == 4)) {
        const int64_t r = RowBytes(ch->width, b);
        if (int64_t(std::max(rows, 0)) * r <= int64_t(ch->data.size())) {
            // The same state as the full box leaves behind.
            FMeasuredChar = ch;
            SelectBlankTables(b);
            const int found = OrScanInkColumns(ch->data.data(), r, FLeadingTable, FTrailingTable, left, right, width,
                                               rows, ch->width, b);
            if (found >= 0)
                return found == 1;
        }
    }
    int32_t top = 0, bottom = 0;
    return GetCharInkBox(ch, left, right, top, bottom, width, rows, bitsPerPixel, false);
}

bool TFontConvert::GetBitmapInkBox(const uint8_t *source, size_t sourceSize, int32_t &left, int32_t &right,
                                   int32_t &top, int32_t &bottom, int32_t &width, int32_t rows,
                                   int32_t sourceWidth, bool exactRows, int32_t sourceBits)
{
    FBitmapSource = source;
    FBitmapSourceSize = source ? sourceSize : 0;
    if (sourceBits == 1)
        return GetPackedInkBox(source ? &TFontConvert::ReadInvertedBitmapByte : nullptr, left, right, top, bottom,
                               width, rows, sourceWidth, 1, exactRows);
    return GetInkBox32(source, FBitmapSourceSize, left, right, top, bottom, width, rows, sourceWidth, exactRows);
}

bool TFontConvert::GetPackedInkBox(ByteReader reader, int32_t &left, int32_t &right, int32_t &top, int32_t &bottom,
                                   int32_t &width, int32_t rows, int32_t sourceWidth, int32_t bitsPerPixel,
                                   bool exactRows)
{
    if (!reader) {
        left = right = top = bottom = width = 0;
        return false;
    }
    const int32_t b = bitsPerPixel;
    BeginInkBox(left, right, top, bottom, width, rows, sourceWidth);
    const int64_t r = RowBytes(sourceWidth, b);
    bool found = false;

    SelectBlankTables(b);
    // The rows are read in place when every byte the search can read is
    // there; otherwise byte by byte through the reader, which refuses a
    // byte past the end.
    auto search = [&](auto read, auto blankRow) {
        auto inked = [&](int32_t y) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            found = true;
        };

        for (int32_t y = 0; y < rows; ++y) {
            const int64_t rowStart = int64_t(y) * r;
            if (blankRow(rowStart))
                continue;
            if (b == 3) {
                // 3-bit pixels straddle bytes: the pixels that start in byte k
                // are judged one by one.
                std::vector<uint8_t> row(static_cast<size_t>(r));
                bool rowRead = false;
                auto readRow = [&]() {
                    if (!rowRead)
                        for (int64_t k = 0; k < r; ++k)
                            row[size_t(k)] = read(rowStart + k);
                    rowRead = true;
                };
                if (left > 0) {
                    readRow();
                    for (int64_t p = 0; p * 3 < r * 8 && p < left; ++p) {
                        if (PixelAt(row.data(), r, p * 3, 3)) {
                            left = int32_t(p);
                            inked(y);
                            break;
                        }
                    }
                }
                if (right < sourceWidth - 1) {
                    readRow();
                    for (int64_t p = (r * 8 - 1) / 3; p >= 0 && p > right; --p) {
                        if (PixelAt(row.data(), r, p * 3, 3)) {
                            right = int32_t(p);
                            inked(y);
                            break;
                        }
                    }
                }
                continue;
            }
            if (left > 0) {
                for (int64_t k = 0; k < r; ++k) {
                    int64_t f = (k * 8) / b;
                    if (f >= left)
                        break;
                    const uint8_t v = read(rowStart + k);
                    if (v) {
                        f += FLeadingTable[v];
                        if (f < left)
                            left = int32_t(f);
                        inked(y);
                    }
                }
            }
            if (right < sourceWidth - 1) {
                for (int64_t k = r - 1; k >= 0; --k) {
                    int64_t f = (k * 8 + b + 7) / b - 1;
                    if (f <= right)
                        break;
                    const uint8_t v = read(rowStart + k);
                    if (v) {
                        f -= FTrailingTable[v];
                        if (f > right)
                            right = int32_t(f);
                        inked(y);
                    }
                }
            }
        }

        if (!found || exactRows) {
            const int64_t total = int64_t(std::max(rows, 0)) * r;
            for (int64_t i = 0; i < total; ++i)
                if (read(i))
                    inked(int32_t(i / r));
        }
        return EndInkBox(found, left, right, top, bottom, sourceWidth);
    };
    // A row without a set bit changes nothing; rows read in place are
    // passed over eight bytes at a time when they hold none.
    const int64_t readable = int64_t(std::max(rows, 0)) * r;
    auto blankBytes = [r](const uint8_t *row, uint64_t none) {
        int64_t k = 0;
        for (uint64_t word; k + 8 <= r; k += 8) {
            std::memcpy(&word, row + k, 8);
            if (word != none)
                return false;
        }
        for (; k < r; ++k)
            if (row[k] != uint8_t(none))
                return false;
        return true;
    };
    if (reader == &TFontConvert::ReadCharByte && FMeasuredChar && readable <= int64_t(FMeasuredChar->data.size())) {
        const uint8_t *bytes = FMeasuredChar->data.data();
        return search([bytes](int64_t i) { return bytes[i]; },
                      [&](int64_t start) { return blankBytes(bytes + start, 0); });
    }
    if (reader == &TFontConvert::ReadInvertedBitmapByte && FBitmapSource && readable <= int64_t(FBitmapSourceSize)) {
        const uint8_t *bytes = FBitmapSource;
        return search([bytes](int64_t i) { return uint8_t(~bytes[i]); },
                      [&](int64_t start) { return blankBytes(bytes + start, ~uint64_t(0)); });
    }
    return search([this, reader](int64_t i) { return (this->*reader)(i); }, [](int64_t) { return false; });
}

bool TFontConvert::GetInkBox32(const uint8_t *pixels, size_t size, int32_t &left, int32_t &right, int32_t &top,
                               int32_t &bottom, int32_t &width, int32_t rows, int32_t sourceWidth, bool exactRows)
{
    if (!pixels) {
        left = right = top = bottom = width = 0;
        return false;
    }
    const int threshold = (256 / PowerOfTwo(FDraw.BitsPerPixel)) / 2;
    BeginInkBox(left, right, top, bottom, width, rows, sourceWidth);
    bool found = false;
    const int64_t rowBytes = int64_t(sourceWidth) * 4;
    if (int64_t(std::max(rows, 0)) * rowBytes > int64_t(size))
        ThrowSubscriptError();
    auto isInk = [&](int32_t x, int32_t y) { return 255 - pixels[y * rowBytes + int64_t(x) * 4] > threshold; };
    auto inked = [&](int32_t y) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        found = true;
    };
    if (exactRows) {
        // The same box in one pass: each row's first and last ink, white
        // pixel pairs skipped eight bytes at a time.
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t *row = pixels + y * rowBytes;
            int32_t x = 0;
            for (uint64_t pair; x + 2 <= sourceWidth; x += 2) {
                std::memcpy(&pair, row + int64_t(x) * 4, 8);
                if (pair != ~uint64_t(0))
                    break;
            }
            while (x < sourceWidth && !isInk(x, y))
                ++x;
            if (x == sourceWidth)
                continue;
            int32_t last = sourceWidth - 1;
            while (!isInk(last, y))
                --last;
            left = std::min(left, x);
            right = std::max(right, last);
            inked(y);
        }
        return EndInkBox(found, left, right, top, bottom, sourceWidth);
    }
    for (int32_t y = 0; y < rows; ++y) {
        if (left > 0) {
            for (int32_t x = 0; x < left; ++x)
                if (isInk(x, y)) {
                    left = x;
                    inked(y);
                    break;
                }
        }
        if (right < sourceWidth - 1) {
            for (int32_t x = sourceWidth - 1; x > right; --x)
                if (isInk(x, y)) {
                    right = x;
                    inked(y);
                    break;
                }
        }
    }
    if (!found || exactRows) {
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < sourceWidth; ++x)
                if (isInk(x, y))
                    inked(y);
    }
    return EndInkBox(found, left, right, top, bottom, sourceWidth);
}

// ------------------------------------------------ shift, centre, auto width

template <class Primitive>
void TFontConvert::ShiftRange(uint16_t code, bool all, Primitive primitive)
{
    const unifont_t &font = CurrFont();
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    SelectCharRange(code, all);
    for (int32_t i = RangeFirstIndex; i <= RangeLastIndex; ++i) {
        primitive(&At(CurrFont().chars, i), height, bpp);
        KeepUserInterfaceAlive();
    }
}

void TFontConvert::ShiftCharUp(uint16_t code, bool all, int32_t n)
{
    ShiftRange(code, all, [n](unichar_data_t *ch, int32_t, int32_t bpp) { ShiftCharRows(true, ch, n, bpp); });
}

void TFontConvert::ShiftCharDown(uint16_t code, bool all, int32_t n)
{
    ShiftRange(code, all, [n](unichar_data_t *ch, int32_t, int32_t bpp) { ShiftCharRows(false, ch, n, bpp); });
}

void TFontConvert::ShiftCharLeft(uint16_t code, bool all, int32_t n)
{
    ShiftRange(code, all,
               [n](unichar_data_t *ch, int32_t height, int32_t bpp) { ShiftCharPixelsLeft(ch, n, height, bpp); });
}

void TFontConvert::ShiftCharRight(uint16_t code, bool all, int32_t n)
{
    ShiftRange(code, all,
               [n](unichar_data_t *ch, int32_t height, int32_t bpp) { ShiftCharPixelsRight(ch, n, height, bpp); });
}

void TFontConvert::CenterChar(uint16_t code, bool all)
{
    if (all)
        CenterAllChars();
    else
        CenterOneChar(code);
}

void TFontConvert::AutoWidth(uint16_t code, bool all)
{
    if (!IsCurrProportional())
        return;
    if (all)
        AutoWidthAllChars();
    else
        AutoWidthOneChar(code);
}

void TFontConvert::CenterAllChars()
{
    const unifont_t &font = CurrFont();
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    for (size_t i = 0; i < CurrFont().chars.size(); ++i) {
        CenterCharOf(&CurrFont().chars[i], height, bpp);
        KeepUserInterfaceAlive();
    }
}

void TFontConvert::CenterOneChar(uint16_t code)
{
    unifont_t &font = CurrFont();
    CenterCharOf(TEEProm::FindChar(font, code), font.header.height(), GetBitsPerPixelOf(font));
}

void TFontConvert::CenterCharOf(unichar_data_t *ch, int32_t height, int32_t bitsPerPixel)
{
    int32_t left, right, width;
    if (!GetCharInkColumns(ch, left, right, width, height, bitsPerPixel))
        return;
    const int32_t target = (width - (right - left + 1)) / 2;
    if (target > left)
        ShiftCharPixelsRight(ch, target - left, height, bitsPerPixel);
    else if (target < left)
        ShiftCharPixelsLeft(ch, left - target, height, bitsPerPixel);
}

int32_t TFontConvert::AlignCharLeftOf(unichar_data_t *ch, int32_t height, int32_t bitsPerPixel)
{
    int32_t left, right, width;
    if (!GetCharInkColumns(ch, left, right, width, height, bitsPerPixel))
        return 0;
    if (left > 0)
        ShiftCharPixelsLeft(ch, left, height, bitsPerPixel);
    return right - left + 1;
}

int32_t TFontConvert::AlignCharLeft(uint16_t code)
{
    unifont_t &font = CurrFont();
    return AlignCharLeftOf(TEEProm::FindChar(font, code), font.header.height(), GetBitsPerPixelOf(font));
}

int32_t TFontConvert::FitCharWidthOf(unichar_data_t *ch, int32_t maxWidth, int32_t height, int32_t bitsPerPixel)
{
    if (!ch)
        return 0;
    int32_t left, right, width;
    if (GetCharInkColumns(ch, left, right, width, height, bitsPerPixel)) {
        if (left > 0)
            ShiftCharPixelsLeft(ch, left, height, bitsPerPixel);
        const int32_t fitted = std::min(right - left + 1, maxWidth);
        if (fitted != width)
            RepackCharRows(*ch, fitted, height, bitsPerPixel);
        return fitted;
    }
    RepackCharRows(*ch, std::max(2, int32_t(CurrFont().header.width()) / 3), height, bitsPerPixel);
    return 0;
}

void TFontConvert::AutoWidthAllChars()
{
    const unifont_t &font = CurrFont();
    const int32_t cellWidth = font.header.width();
    const int32_t height = font.header.height();
    const int32_t bpp = GetBitsPerPixelOf(font);
    for (size_t i = 0; i < CurrFont().chars.size(); ++i) {
        AutoWidthOf(&CurrFont().chars[i], cellWidth, height, bpp);
        KeepUserInterfaceAlive();
    }
}

void TFontConvert::AutoWidthOneChar(uint16_t code)
{
    const int32_t inkWidth = AlignCharLeft(code);
    const int32_t width = inkWidth > 0 ? inkWidth : std::max(2, int32_t(CurrFont().header.width()) / 3);
    SetCurrCharWidth(code, width);
}

void TFontConvert::AutoWidthOf(unichar_data_t *ch, int32_t cellWidth, int32_t height, int32_t bitsPerPixel)
{
    if (!ch)
        return;
    const int32_t inkWidth = AlignCharLeftOf(ch, height, bitsPerPixel);
    const int32_t width = inkWidth > 0 ? inkWidth : std::max(2, cellWidth / 3);
    RepackCharRows(*ch, width, height, bitsPerPixel);
}
