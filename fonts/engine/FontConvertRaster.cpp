// Conversion of an installed font into a controller font: every character
// of the character set is drawn through the font-face layer, reduced to
// packed pixels by the renderer's character converter and the font is then
// trimmed to the ink of all its characters.
#include "fonts/engine/FontConvert.h"

#include "fonts/filters/CharFilterTables.h"
#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr uint32_t UnicodeCodePage = 65001;
constexpr int32_t OwnAntiAliasFactor = 4;

int64_t RowBytesOf(int64_t width, int64_t bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

// The drawing mode a conversion can use: 1 bit per pixel, and faces without
// outlines, are always drawn monochrome.
int32_t UsableMode(const TFontFace &face, int32_t bitsPerPixel, int32_t mode)
{
    if (bitsPerPixel <= 1 || !face.IsScalable())
        return AA_MODE_MONO;
    if (mode == AA_MODE_SMOOTH || mode == AA_MODE_HINTED)
        return mode;
    return AA_MODE_MONO;
}

int32_t FactorOf(int32_t bitsPerPixel, int32_t mode) { return bitsPerPixel > 1 && mode == AA_MODE_MONO ? OwnAntiAliasFactor : 1; }

TFaceMode FaceModeOf(int32_t mode)
{
    switch (mode) {
    case AA_MODE_SMOOTH:
        return TFaceMode::Smooth;
    case AA_MODE_HINTED:
        return TFaceMode::SmoothHinted;
    default:
        return TFaceMode::Mono;
    }
}

// The text drawn for a code (at most three units, held without a string
// of its own per character), and the character the overhang query asks
// for (0: no query).
struct TCharText {
    char16_t Units[3] = {};
    qsizetype Size = 0;
    QStringView View() const { return QStringView(Units, Size); }
    bool isEmpty() const { return Size == 0; }
};

TCharText CharText(uint32_t code, bool unicode, uint32_t codePage, char16_t &queried)
{
    queried = 0;
    TCharText text;
    if (unicode) {
        const QChar c(char16_t(code & 0xFFFF));
        queried = c.unicode();
        if (IsCombiningChar(c)) {
            text.Units[0] = u' ';
            text.Units[1] = c.unicode();
            text.Units[2] = u'x';
            text.Size = 3;
        } else {
            text.Units[0] = c.unicode();
            text.Size = 1;
        }
        return text;
    }
    const char16_t unit = CodePageCharToUnicode(uint8_t(code & 0xFF), int(codePage));
    if (unit == 0)
        return text;
    queried = unit;
    text.Units[0] = unit;
    text.Size = 1;
    return text;
}

// The face at the factor the mode needs; the already open face when that
// is 1.
struct TFaces {
    std::unique_ptr<TFontFace> Plain;
    std::unique_ptr<TFontFace> Scaled;
    const TFontFace &At(int32_t factor) const { return factor > 1 ? *Scaled : *Plain; }
};

// The face layer below reports a missing face in its own class; the font
// store's callers get the program's error with the same text.
std::unique_ptr<TFontFace> OpenFace(const TFontSpec &font, int32_t factor, const QString &origin)
{
    try {
        return std::make_unique<TFontFace>(font, factor, origin);
    } catch (const EFontFaceError &e) {
        throw EVylaError(QString::fromUtf8(e.what()));
    }
}

// The ink of the drawn characters, in blocks that never move, so that the
// store grows without copying or zero-filling what it holds.
class TInkStore {
public:
    uint8_t *Take(size_t bytes)
    {
        if (bytes == 0)
            return nullptr;
        if (FFree < bytes) {
            const size_t size = std::max(bytes, BlockSize);
            FBlocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
            FNext = FBlocks.back().get();
            FFree = size;
        }
        uint8_t *taken = FNext;
        FNext += bytes;
        FFree -= bytes;
        return taken;
    }

private:
    static constexpr size_t BlockSize = size_t(64) << 10;
    std::vector<std::unique_ptr<uint8_t[]>> FBlocks;
    uint8_t *FNext = nullptr;
    size_t FFree = 0;
};

// What TrimNewFont does to a new font whose widest ink is widestInk > 0:
// the cell becomes Width x Height, every character's pixels move ShiftLeft
// columns left (where the character is wider than that) and ShiftUp rows
// up, and with Fit each character is cut to its own ink (a character
// without ink gets a third of the cell's width, at least 2).
struct TTrim {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ShiftLeft = 0;
    int32_t ShiftUp = 0;
    bool Fit = false;
};

bool PlanTrim(int32_t W, int32_t H, int32_t leftmost, int32_t widestInk, int32_t inkTop, int32_t inkBottom,
              TTrim &trim)
{
    if (widestInk <= 0)
        return false;
    trim = TTrim();
    const int32_t headerWidth = uint16_t(W);
    if (widestInk < W) {
        W = widestInk;
        if (leftmost > 0)
            trim.ShiftLeft = leftmost;
    }
    if (inkBottom >= 0 && inkTop < H) {
        H = inkBottom - inkTop + 1;
        if (inkTop > 0)
            trim.ShiftUp = inkTop;
    }
    trim.Width = W;
    trim.Height = H;
    trim.Fit = headerWidth > W;
    return true;
}

// The rows of a converted character's row data that can hold ink: the
// converter's ink rows top..bottom (none when top is past the last row).
struct TInkRows {
    int64_t RowBytes = 0;
    int64_t RowCount = 0;
    int64_t First = 0;
    int64_t Count = 0;
};

TInkRows InkRowsOf(const unichar_data_t &ch, int32_t top, int32_t bottom, int32_t bitsPerPixel)
{
    TInkRows rows;
    rows.RowBytes = RowBytesOf(ch.width, bitsPerPixel);
    rows.RowCount = rows.RowBytes > 0 ? int64_t(ch.data.size()) / rows.RowBytes : 0;
    rows.First = std::clamp<int64_t>(top, 0, rows.RowCount);
    rows.Count = std::clamp<int64_t>(int64_t(bottom) + 1, rows.First, rows.RowCount) - rows.First;
    return rows;
}

// The trim moves every ink row of the character, cuts none, and leaves no
// more rows than the character has.
bool KeepsInkRows(const TInkRows &rows, const TTrim &trim)
{
    if (rows.RowBytes == 0)
        return true;
    if (trim.Height > rows.RowCount)
        return false;
    return rows.Count == 0 || (rows.First >= trim.ShiftUp && rows.First + rows.Count - trim.ShiftUp <= trim.Height &&
                               (trim.ShiftUp == 0 || trim.ShiftUp < rows.RowCount));
}

// The character as TrimNewFont leaves it, for a trim that keeps all its ink
// rows: the shifts, the row count and the fitting width in one pass over
// its rows, in place. Its nonzero pixels lie in columns inkLeft..inkRight
// (inkRight -1: none).
void TrimChar(unichar_data_t &ch, const TInkRows &rows, int32_t inkLeft, int32_t inkRight, const TTrim &trim,
              int32_t bitsPerPixel)
{
    const int32_t oldWidth = ch.width;
    if (rows.RowBytes == 0) {
        // Nothing to shift or cut: only the fitting gives it a width.
        if (trim.Fit) {
            const int32_t width = std::max(2, trim.Width / 3);
            ch.width = uint16_t(width);
            ch.data.assign(size_t(trim.Height * RowBytesOf(width, bitsPerPixel)), 0);
        }
        return;
    }
    const bool inked = inkRight >= 0;
    int32_t shift = trim.ShiftLeft < oldWidth ? trim.ShiftLeft : 0;
    int32_t width = oldWidth;
    if (trim.Fit) {
        shift = inked ? inkLeft : 0;
        width = inked ? std::min(inkRight - inkLeft + 1, trim.Width) : std::max(2, trim.Width / 3);
    }
    ch.width = uint16_t(width);
    const int64_t outBytes = RowBytesOf(width, bitsPerPixel);
    const int64_t height = trim.Height;
    if (!inked) {
        ch.data.assign(size_t(height * outBytes), 0);
        return;
    }
    if (shift == 0 && width == oldWidth && trim.ShiftUp == 0) {
        // The ink stays where it is: only blank rows go or come at the end.
        ch.data.resize(size_t(height * outBytes));
        return;
    }
    // Row y comes from row y + ShiftUp; rows are read no earlier than they
    // are written (outBytes <= RowBytes, height <= RowCount), so one
    // forward pass can work in place.
    uint8_t *const target = ch.data.data();
    const uint8_t *const source = ch.data.data();
    const int64_t bitShift = int64_t(shift) * bitsPerPixel;
    const int64_t whole = bitShift / 8;
    const int k = int(bitShift % 8);
    const int tailBits = int((int64_t(width) * bitsPerPixel) % 8);
    const uint8_t tailMask = tailBits ? uint8_t(0xFF << (8 - tailBits)) : uint8_t(0xFF);
    const int64_t r = rows.RowBytes;
    const int64_t bytes = std::min(outBytes, r - whole);
    // Output rows [firstOut, endOut) hold the ink rows; the rest is blank.
    const int64_t firstOut = rows.First - trim.ShiftUp;
    const int64_t endOut = rows.First + rows.Count - trim.ShiftUp;
    std::memset(target, 0, size_t(firstOut * outBytes));
    if (k == 0 && whole == 0 && outBytes == r) {
        // Whole rows that keep their layout: one move.
        std::memmove(target + firstOut * outBytes, source + rows.First * r, size_t(rows.Count * r));
        if (tailMask != 0xFF)
            for (int64_t y = firstOut; y < endOut; ++y)
                target[y * outBytes + outBytes - 1] &= tailMask;
    } else {
        for (int64_t y = firstOut; y < endOut; ++y) {
            uint8_t *out = target + y * outBytes;
            const uint8_t *src = source + (y + trim.ShiftUp) * r + whole;
            if (k == 0) {
                std::memmove(out, src, size_t(bytes));
            } else {
                for (int64_t j = 0; j < bytes; ++j) {
                    const uint8_t next = whole + j + 1 < r ? src[j + 1] : 0;
                    out[j] = uint8_t((src[j] << k) | (next >> (8 - k)));
                }
            }
            for (int64_t j = bytes; j < outBytes; ++j)
                out[j] = 0;
            out[outBytes - 1] &= tailMask;
        }
    }
    std::memset(target + endOut * outBytes, 0, size_t((height - endOut) * outBytes));
    ch.data.resize(size_t(height * outBytes));
}

} // namespace

QRect TFontConvert::MeasureFontCell(const TFontSpec &font, uint32_t codePage, uint16_t &first, uint16_t &last,
                                    const TVCharFilterList &filters, int32_t bitsPerPixel, int32_t &mode)
{
    // Raises for a face that is not installed before anything changes.
    auto plain = OpenFace(font, 1, QStringLiteral("MeasureFontCell"));
    mode = UsableMode(*plain, bitsPerPixel, mode);
    const int32_t factor = FactorOf(bitsPerPixel, mode);
    std::unique_ptr<TFontFace> scaled;
    if (factor > 1)
        scaled = OpenFace(font, factor, QStringLiteral("MeasureFontCell"));
    const TFontFace &face = factor > 1 ? *scaled : *plain;
    const TFaceMode faceMode = FaceModeOf(mode);

    const bool unicode = codePage == UnicodeCodePage;
    BuildUnicodeTables(font, codePage, filters, first, last);

    int32_t widest = 0, tallest = 0;
    std::optional<uint16_t> firstMet, lastMet;
    int32_t counted = 0;
    for (uint32_t c = first; c <= last; ++c) {
        if (unicode && !IsCharInSet(uint16_t(c)))
            continue;
        if (!firstMet)
            firstMet = uint16_t(c);
        lastMet = uint16_t(c);
        char16_t queried = 0;
        const TCharText text = CharText(c, unicode, codePage, queried);
        int32_t w = 0, h = 0;
        if (!text.isEmpty()) {
            w = int32_t(face.TextWidth(text.View(), faceMode));
            h = face.TextHeight();
            int a = 0, b = 0;
            if (queried != 0 && face.GetCharABCWidths(queried, a, b, faceMode)) {
                const int32_t extent = b + (a < 0 ? -a : 0);
                w = std::max(w, extent);
            }
        }
        if (factor > 1) {
            w = (w + factor - 1) / factor;
            h = (h + factor - 1) / factor;
        }
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
        if (++counted % 100 == 0)
            KeepUserInterfaceAlive();
    }
    if (mode != AA_MODE_MONO && bitsPerPixel > 1)
        widest += widest / 4;
    if (unicode) {
        first = firstMet.value_or(0);
        last = lastMet.value_or(0);
    }
    return QRect(0, 0, widest, tallest);
}

bool TFontConvert::ConvertWindowsFont(int32_t n, const TFontSpec &font, uint32_t codePage, uint16_t first,
                                      uint16_t last, const TVCharFilterList &filters, uint16_t &topOffset,
                                      int32_t bitsPerPixel, const QRect *cell, int32_t &mode, QRect *measured)
{
    int32_t added = 0, deleted = 0;
    return RenderWindowsFont(n, font, codePage, first, last, filters, false, added, deleted, topOffset, bitsPerPixel,
                             cell, mode, measured);
}

bool TFontConvert::ConvertFontChars(int32_t n, const TFontSpec &font, uint32_t codePage, uint16_t first,
                                    uint16_t last, const TVCharFilterList &filters, int32_t &added, int32_t &deleted,
                                    uint16_t &topOffset, int32_t &mode)
{
    return RenderWindowsFont(n, font, codePage, first, last, filters, true, added, deleted, topOffset,
                             GetBitsPerPixel(n), nullptr, mode);
}

bool TFontConvert::RenderWindowsFont(int32_t n, const TFontSpec &font, uint32_t codePage, uint16_t first,
                                     uint16_t last, const TVCharFilterList &filters, bool update, int32_t &added,
                                     int32_t &deleted, uint16_t &topOffset, int32_t bitsPerPixel, const QRect *cell,
                                     int32_t &mode, QRect *measured)
{
    FontAt(n);
    const bool unicode = codePage == UnicodeCodePage;
    bitsPerPixel = std::clamp(bitsPerPixel, 1, 4);
    std::unique_ptr<TFontFace> plain = OpenFace(font, 1, QStringLiteral("RenderWindowsFont"));
    mode = UsableMode(*plain, bitsPerPixel, mode);
    SelectFont(n);
    added = 0;
    deleted = 0;

    const int32_t factor = FactorOf(bitsPerPixel, mode);
    TFaces faces;
    faces.Plain = std::move(plain);
    if (factor > 1)
        faces.Scaled = OpenFace(font, factor, QStringLiteral("RenderWindowsFont"));
    const TFontFace &face = faces.At(factor);
    const TFaceMode faceMode = FaceModeOf(mode);
    const bool monoDrawing = mode == AA_MODE_MONO;

    unifont_t codes; // the characters the font had before an update
    if (update)
        CopyFontCodes(codes, FontAt(n));

    // Every character is drawn once, before the cell is known, and turned
    // into rows at once as if the cell cut nothing: the drawings' height is
    // the same for every character with text, and only a character whose
    // ink may reach the cell's right edge keeps its ink to be turned again
    // once the cell is known; one without ink is turned again without it.
    // Characters an update keeps are only measured.
    const bool measuring = cell == nullptr;
    const auto widthOf = [&](int32_t measuredWidth) { return std::clamp(measuredWidth, 0, MaxCharWidth); };
    const auto heightOf = [&](int32_t measuredHeight) { return std::clamp(measuredHeight, 0, 0xFFFF); };
    const auto bitmapWidthOf = [&](int32_t w) { return std::max(1, factor > 1 ? w * factor + 16 : w); };
    const auto bitmapHeightOf = [&](int32_t h) { return std::max(1, factor > 1 ? h * factor + 16 : h); };
    const int32_t textHeight = factor > 1 ? (face.TextHeight() + factor - 1) / factor : face.TextHeight();
    const int32_t drawnHeight = measuring ? heightOf(textHeight) : heightOf(cell->height());
    const int32_t drawnBitmapHeight = bitmapHeightOf(drawnHeight);
    struct TDrawnChar {
        unichar_data_t Char;
        int32_t Limit = 0;      // columns read of an anti-aliased drawing, before the cell cuts them
        int32_t InkLeft = 0;    // the ink fields one conversion gives
        int32_t InkRight = -1;
        int32_t InkTop = 0;
        int32_t InkBottom = -1;
        bool Inked = false;
        bool KeptInk = false;
        TCharCoverage Ink;      // when kept
    };
    std::vector<TDrawnChar> drawn;
    TInkStore inks;
    if (measuring && unicode) {
        // The character set as BuildUnicodeTables makes it, from the face
        // already open.
        std::vector<TGlyphRange> ranges;
        for (const TUnicodeRange &r : faces.Plain->UnicodeRanges())
            ranges.push_back({r.First, r.Count});
        uint16_t lowest = 0, highest = 0;
        int count = 0;
        if (!BuildGlyphTableFromRanges(&ranges, GlyphTable.data(), lowest, highest, count))
            lowest = highest = 0;
        first = lowest;
        last = highest;
        BuildCharFilterTable(filters, FilterTable.data());
    }
    int32_t widest = 0, tallest = 0;
    std::optional<uint16_t> firstMet, lastMet;
    std::optional<uint16_t> placed;
    std::vector<uint16_t> addedCodes;
    uint16_t firstPlaced = first;
    {
        size_t expected = 0;
        for (uint32_t c = first; c <= last; ++c)
            expected += !unicode || IsCharInSet(uint16_t(c));
        drawn.reserve(expected);
    }
    TFontFace::TCoverage coverage;
    auto convert = [&](TDrawnChar &d, const TCharCoverage &ink, int32_t imageWidth, int32_t imageHeight, int32_t w) {
        FDraw.InkLeft = std::numeric_limits<int32_t>::max();
        FDraw.InkRight = -1;
        FDraw.InkTop = std::numeric_limits<int32_t>::max();
        FDraw.InkBottom = -1;
        FDraw.SetBitsPerPixel(bitsPerPixel);
        d.Char.width = uint16_t(FDraw.ConvertCoverage(d.Char.data, ink, imageWidth, imageHeight, w, imageHeight, factor));
        d.InkLeft = FDraw.InkLeft;
        d.InkRight = FDraw.InkRight;
        d.InkTop = FDraw.InkTop;
        d.InkBottom = FDraw.InkBottom;
        // A drawing without ink is all blank rows: its top is below the last row.
        d.Inked = d.InkTop < (imageHeight + factor - 1) / factor;
    };
    for (uint32_t c = first; c <= last; ++c) {
        KeepUserInterfaceAlive();
        if (unicode && !IsCharInSet(uint16_t(c)))
            continue;
        if (!firstMet)
            firstMet = uint16_t(c);
        lastMet = uint16_t(c);
        const bool kept = update && TEEProm::GetCharIndex(codes, uint16_t(c)) >= 0;
        if (!placed)
            firstPlaced = uint16_t(c);
        placed = uint16_t(c);
        if (kept && !measuring)
            continue;

        char16_t queried = 0;
        const TCharText text = CharText(c, unicode, codePage, queried);
        int a = 0, b = 0;
        const bool abc = queried != 0 && face.GetCharABCWidths(queried, a, b, faceMode);
        const int32_t bearing = abc && a < 0 ? -a : 0;
        double textWidth = 0;
        if (!kept)
            textWidth = face.DrawCoverage(monoDrawing ? bearing + factor / 2 : bearing, text.View(), faceMode, coverage);
        else if (!text.isEmpty())
            textWidth = face.TextWidth(text.View(), faceMode);
        if (measuring) {
            // The cell as MeasureFontCell counts it.
            int32_t w = 0, h = 0;
            if (!text.isEmpty()) {
                w = int32_t(textWidth);
                h = face.TextHeight();
                if (abc)
                    w = std::max(w, int32_t(b + (a < 0 ? -a : 0)));
            }
            if (factor > 1) {
                w = (w + factor - 1) / factor;
                h = (h + factor - 1) / factor;
            }
            widest = std::max(widest, w);
            tallest = std::max(tallest, h);
        }
        if (kept)
            continue;
        if (update)
            addedCodes.push_back(uint16_t(c));
        TDrawnChar d;
        d.Char.code = uint16_t(c);
        d.Limit = int32_t(textWidth + bearing);
        TCharCoverage ink;
        ink.Mono = monoDrawing;
        ink.Left = coverage.Left;
        ink.Top = coverage.Top;
        ink.Width = coverage.Width;
        ink.Rows = coverage.Rows;
        ink.Pitch = coverage.Pitch;
        ink.Bits = coverage.Bits;
        // Read as far as the drawing reaches: an anti-aliased one up to its
        // limit, a 1-bit one up to the end of its ink.
        const int64_t inkEnd = int64_t(ink.Left) + std::max(0, ink.Width);
        const int32_t reach = monoDrawing ? int32_t(std::clamp<int64_t>(inkEnd, 1, 1 << 28)) : d.Limit + d.Limit / 4;
        convert(d, ink, std::max(1, reach), drawnBitmapHeight, reach);
        // The cell is at least as wide as the widest character so far.
        const int32_t leastWidth = measuring ? widthOf(monoDrawing ? widest : widest + widest / 4) : widthOf(cell->width());
        if (d.Inked && inkEnd > (monoDrawing ? bitmapWidthOf(leastWidth) : leastWidth - 1)) {
            const int64_t rowBytes = monoDrawing ? (int64_t(ink.Width) + 7) / 8 : ink.Width;
            uint8_t *copy = inks.Take(size_t(rowBytes * std::max(0, ink.Rows)));
            for (int row = 0; row < ink.Rows; ++row)
                std::memcpy(copy + row * rowBytes, ink.Bits + row * ink.Pitch, size_t(rowBytes));
            ink.Bits = copy;
            ink.Pitch = rowBytes;
            d.Ink = ink;
            d.KeptInk = true;
        }
        drawn.push_back(std::move(d));
    }
    if (measuring) {
        if (mode != AA_MODE_MONO && bitsPerPixel > 1)
            widest += widest / 4;
        if (unicode) {
            first = firstMet.value_or(0);
            last = lastMet.value_or(0);
        }
    }
    const QRect used = cell ? *cell : QRect(0, 0, widest, tallest);
    if (measured && !cell)
        *measured = used;
    int32_t W = widthOf(used.width());
    int32_t H = heightOf(used.height());

    if (!update) {
        InitFontHeader(FontAt(n), uint16_t(n), first, last, uint16_t(W), uint16_t(H), bitsPerPixel);
        topOffset = 0;
    } else {
        for (size_t i = codes.chars.size(); i-- > 0;) {
            const uint16_t code = codes.chars[i].code;
            const bool leaves = unicode ? !IsCharInSet(code) : (code > last || code < first);
            if (leaves) {
                std::vector<unichar_data_t> &chars = FontAt(n).chars;
                if (i < chars.size())
                    chars.erase(chars.begin() + ptrdiff_t(i));
                ++deleted;
            }
            KeepUserInterfaceAlive();
        }
    }

    if (placed)
        first = firstPlaced;

    const int32_t bitmapWidth = bitmapWidthOf(W);
    const int32_t bitmapHeight = bitmapHeightOf(H);
    FDraw.SaveState();
    int32_t inkTop = H;
    int32_t inkBottom = -1;
    int32_t leftmost = W;
    int32_t widestInk = 0;
    FontAt(n).chars.reserve(FontAt(n).chars.size() + drawn.size());
    for (TDrawnChar &d : drawn) {
        // Characters whose rows the cell changes are turned again: ink
        // that may reach the cut, no ink (its width comes from the cell),
        // or a drawing height that turned out different (no text at all).
        if (d.KeptInk || !d.Inked || bitmapHeight != drawnBitmapHeight) {
            int32_t limit = bitmapWidth;
            if (!monoDrawing) {
                limit = d.Limit;
                limit += limit / 4;
                limit = std::min(limit, W - 1);
            }
            TCharCoverage ink = d.Ink; // no ink unless kept
            ink.Mono = monoDrawing;
            convert(d, ink, bitmapWidth, bitmapHeight, limit);
        }
        inkTop = std::min(inkTop, d.InkTop);
        inkBottom = std::max(inkBottom, d.InkBottom);
        FDraw.InkLeft = std::min(W, d.InkLeft);
        FDraw.InkRight = d.InkRight;
        leftmost = std::min(leftmost, FDraw.InkLeft);
        if (FDraw.InkRight >= 0)
            widestInk = std::max(widestInk, FDraw.InkRight - FDraw.InkLeft + 1);
        ++added;
        KeepUserInterfaceAlive();
    }
    FDraw.InkTop = inkTop;
    FDraw.InkBottom = inkBottom;
    const int32_t drawnRows = (bitmapHeight + factor - 1) / factor;

    // A new font is trimmed to the ink of all its characters (see
    // TrimNewFont): the cell loses the columns left of the leftmost ink and
    // the rows above and below all ink, and each character is cut to its
    // own ink. Where that cuts no ink row of any character, each one is
    // trimmed in a single pass over its rows; otherwise (and for an update)
    // the store's own operations trim the whole font.
    TTrim trim;
    bool direct = !update && PlanTrim(W, H, leftmost, widestInk, inkTop, inkBottom, trim);
    if (direct)
        for (const TDrawnChar &d : drawn)
            if (!KeepsInkRows(InkRowsOf(d.Char, d.InkTop, d.InkBottom, bitsPerPixel), trim))
                direct = false;
    std::vector<unichar_data_t> &chars = FontAt(n).chars;
    chars.reserve(chars.size() + drawn.size());
    for (TDrawnChar &d : drawn) {
        if (direct)
            TrimChar(d.Char, InkRowsOf(d.Char, d.InkTop, d.InkBottom, bitsPerPixel), d.InkLeft, d.InkRight, trim,
                     bitsPerPixel);
        chars.push_back(std::move(d.Char));
        KeepUserInterfaceAlive();
    }

    unifont_t &target = FontAt(n);
    target.header.set_first_char(placed ? first : 0);
    target.header.set_last_char(placed ? *placed : 0);
    target.header.set_no_of_chars(uint16_t(target.chars.size()));
    if (unicode) {
        target.header.set_properties(target.header.properties() | FONT_NONCONTIGUOUS | FONT_UNICODE_FILTERS);
        target.filters = filters;
    }
    if (update) {
        if (added > 0)
            TEEProm::SortChars(target);
    } else {
        const QString name = QStringLiteral("%1 %2pt").arg(font.Name, QString::number(font.Size));
        target.header.set_font_name(UnicodeToCodePage(name, 0).left(31));
    }
    SelectCurrCharRange(true);

    if (direct) {
        target.header.set_height(uint16_t(trim.Height));
        if (trim.Fit)
            target.header.set_width(uint16_t(trim.Width));
        if (trim.ShiftUp > 0)
            topOffset = uint16_t(trim.ShiftUp);
        FinishNewFont(n, codePage);
    } else if (!update)
        TrimNewFont(n, W, H, leftmost, widestInk, drawnRows, bitsPerPixel, codePage, topOffset);
    else
        FitUpdatedFont(n, W, H, codes, addedCodes, drawnRows, bitsPerPixel, deleted, topOffset);
    return true;
}

void TFontConvert::TrimNewFont(int32_t n, int32_t W, int32_t H, int32_t leftmost, int32_t widestInk,
                               int32_t drawnRows, int32_t bitsPerPixel, uint32_t codePage, uint16_t &topOffset)
{
    unifont_t &font = FontAt(n);
    // The drawings hold drawnRows rows (more than H with own anti-aliasing):
    // the header says so while the rows are worked on, and the font leaves
    // with every character exactly `height` rows high.
    font.header.set_height(uint16_t(drawnRows));
    if (widestInk > 0) {
        if (widestInk < W) {
            W = widestInk;
            if (leftmost > 0)
                ShiftCharLeft(0, true, leftmost);
        }
        const int32_t top = FDraw.InkTop;
        const int32_t bottom = FDraw.InkBottom;
        if (bottom >= 0 && top < H) {
            H = bottom - top + 1;
            if (top > 0) {
                topOffset = uint16_t(top);
                ShiftCharUp(0, true, top);
            }
        }
    }
    for (unichar_data_t &ch : FontAt(n).chars)
        SetCharRowCount(&ch, H, bitsPerPixel);
    FontAt(n).header.set_height(uint16_t(H));
    if (widestInk > 0 && GetWidth(n) > W)
        SetWidth(n, W);
    FinishNewFont(n, codePage);
}

void TFontConvert::FinishNewFont(int32_t n, uint32_t codePage)
{
    SetProportional(n, true, false);
    SetHorzSpacing(n, std::max(1, int32_t(GetWidth(n)) * 800 / 10000));
    SetVertSpacing(n, std::max(1, int32_t(GetHeight(n)) * 300 / 10000));
    SetCodePage(n, uint16_t(codePage));
}

void TFontConvert::FitUpdatedFont(int32_t n, int32_t W, int32_t H, const unifont_t &codes,
                                  const std::vector<uint16_t> &addedCodes, int32_t drawnRows, int32_t bitsPerPixel,
                                  int32_t deleted, uint16_t &topOffset)
{
    (void)drawnRows;
    const int32_t bpp = GetBitsPerPixel(n);
    const bool wasProportional = IsProportional(n);
    const int32_t oldWidth = GetWidth(n);
    const int32_t T = FDraw.InkTop;
    const int32_t B = FDraw.InkBottom;
    int32_t O = topOffset;
    int32_t s = 0;
    auto isOld = [&](uint16_t code) { return TEEProm::FindChar(codes, code) != nullptr; };
    (void)bitsPerPixel;

    if (B >= 0 && T < H) {
        const int32_t G = GetHeight(n);
        int32_t NH = 0;
        if (T < O) {
            s = O - T;
            NH = G + s;
            O -= s;
        }
        // The new ink ends on font row B - O, which needs B - O + 1 rows
        // (also when that is exactly one row more than the font has).
        if (G <= B - O && NH <= B - O)
            NH = B - O + 1;
        NH = std::max(NH, B - T + 1);
        const int32_t target = std::max(NH, G);
        if (O != 0 && s != 0) {
            for (uint16_t code : addedCodes) {
                unichar_data_t *ch = TEEProm::FindChar(FontAt(n), code);
                if (ch) {
                    ShiftCharRows(true, ch, O, bpp);
                    SetCharRowCount(ch, target, bpp);
                }
                KeepUserInterfaceAlive();
            }
        }
        if (G < NH) {
            // Only the characters that had the old height grow; the added
            // ones get the final height below.
            for (unichar_data_t &ch : FontAt(n).chars)
                if (isOld(ch.code))
                    SetCharRowCount(&ch, NH, bpp);
            FontAt(n).header.set_height(uint16_t(NH));
        }
        if (s != 0) {
            for (unichar_data_t &ch : FontAt(n).chars) {
                if (isOld(ch.code))
                    ShiftCharRows(false, &ch, s, bpp);
                KeepUserInterfaceAlive();
            }
        }
    }

    H = GetHeight(n);
    for (uint16_t code : addedCodes) {
        unichar_data_t *ch = TEEProm::FindChar(FontAt(n), code);
        if (!ch)
            continue;
        if (O != 0 && s == 0)
            ShiftCharRows(true, ch, O, bpp);
        SetCharRowCount(ch, H, bpp);
    }
    int32_t widest = 0;
    for (uint16_t code : addedCodes) {
        unichar_data_t *ch = TEEProm::FindChar(FontAt(n), code);
        if (!ch)
            continue;
        const int32_t w = wasProportional ? FitCharWidthOf(ch, W, H, bpp) : AlignCharLeftOf(ch, H, bpp);
        widest = std::max(widest, w);
        KeepUserInterfaceAlive();
    }
    if (widest > oldWidth) {
        SetWidth(n, widest);
    } else if (!wasProportional) {
        // A monospaced font's characters all have the cell's width.
        for (uint16_t code : addedCodes) {
            unichar_data_t *ch = TEEProm::FindChar(FontAt(n), code);
            if (ch) {
                RepackCharRows(*ch, oldWidth, H, bpp);
                CenterCharOf(ch, H, bpp);
            }
            KeepUserInterfaceAlive();
        }
    }

    if (deleted > 0) {
        int32_t top = H + 1, bottom = -1, widestInk = 0;
        bool anyInk = false;
        for (unichar_data_t &ch : FontAt(n).chars) {
            int32_t l, r, t, b, w;
            if (GetCharInkBox(&ch, l, r, t, b, w, H, bpp, true)) {
                anyInk = true;
                widestInk = std::max(widestInk, r - l + 1);
                top = std::min(top, t);
                bottom = std::max(bottom, b);
            }
        }
        if (anyInk) {
            if (top > 0) {
                O += top;
                ShiftCharUp(0, true, top);
            }
            if (GetWidth(n) > widestInk)
                SetWidth(n, widestInk);
            if (bottom - top + 1 < H)
                SetHeight(n, bottom - top + 1);
        }
    }
    topOffset = uint16_t(std::max(0, O));
}
