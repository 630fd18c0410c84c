// Conversion of an installed font into a controller font: every character
// of the character set is drawn through the font-face layer, reduced to
// packed pixels by the renderer's character converter and the font is then
// trimmed to the ink of all its characters.
#include "fonts/engine/FontConvert.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr uint32_t UnicodeCodePage = 65001;
constexpr int32_t OwnAntiAliasFactor = 4;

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

// The text drawn for a code, and the character the overhang query asks for
// (0: no query).
QString CharText(uint32_t code, bool unicode, uint32_t codePage, char16_t &queried)
{
    queried = 0;
    if (unicode) {
        const QChar c(char16_t(code & 0xFFFF));
        queried = c.unicode();
        if (IsCombiningChar(c))
            return QString(QLatin1Char(' ')) + c + QLatin1Char('x');
        return QString(c);
    }
    const char16_t unit = CodePageCharToUnicode(uint8_t(code & 0xFF), int(codePage));
    if (unit == 0)
        return QString();
    queried = unit;
    return QString(QChar(unit));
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

TFaces OpenFaces(const TFontSpec &font, int32_t factor, const QString &origin)
{
    TFaces faces;
    faces.Plain = OpenFace(font, 1, origin);
    if (factor > 1)
        faces.Scaled = OpenFace(font, factor, origin);
    return faces;
}

// Makes the area white again: all bits 1 in a monochrome drawing (the
// whole bytes the area reaches, as the first clearing left them), white
// pixels in a 32-bit one.
void WhitenArea(QImage &image, const QRect &area)
{
    const QRect r = area & image.rect();
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uchar *line = image.scanLine(y);
        if (image.format() == QImage::Format_Mono) {
            const int from = r.left() / 8, to = r.right() / 8;
            std::fill(line + from, line + to + 1, uchar(0xFF));
        } else {
            QRgb *pixels = reinterpret_cast<QRgb *>(line);
            std::fill(pixels + r.left(), pixels + r.right() + 1, qRgb(255, 255, 255));
        }
    }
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
        const QString text = CharText(c, unicode, codePage, queried);
        int32_t w = 0, h = 0;
        if (!text.isEmpty()) {
            w = int32_t(face.TextWidth(text, faceMode));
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
                                      int32_t bitsPerPixel, const QRect *cell, int32_t &mode)
{
    int32_t added = 0, deleted = 0;
    return RenderWindowsFont(n, font, codePage, first, last, filters, false, added, deleted, topOffset, bitsPerPixel,
                             cell, mode);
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
                                     int32_t &mode)
{
    FontAt(n);
    const bool unicode = codePage == UnicodeCodePage;
    bitsPerPixel = std::clamp(bitsPerPixel, 1, 4);
    {
        const std::unique_ptr<TFontFace> probe = OpenFace(font, 1, QStringLiteral("RenderWindowsFont"));
        mode = UsableMode(*probe, bitsPerPixel, mode);
    }
    SelectFont(n);
    added = 0;
    deleted = 0;

    const QRect measured = cell ? *cell : MeasureFontCell(font, codePage, first, last, filters, bitsPerPixel, mode);
    const int32_t factor = FactorOf(bitsPerPixel, mode);
    const TFaces faces = OpenFaces(font, factor, QStringLiteral("RenderWindowsFont"));
    const TFontFace &face = faces.At(factor);
    const TFaceMode faceMode = FaceModeOf(mode);
    int32_t W = std::clamp(measured.width(), 0, MaxCharWidth);
    int32_t H = std::clamp(measured.height(), 0, 0xFFFF);

    unifont_t codes; // the characters the font had before an update
    if (!update) {
        InitFontHeader(FontAt(n), uint16_t(n), first, last, uint16_t(W), uint16_t(H), bitsPerPixel);
        topOffset = 0;
    } else {
        CopyFontCodes(codes, FontAt(n));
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

    const int32_t bitmapWidth = std::max(1, factor > 1 ? W * factor + 16 : W);
    const int32_t bitmapHeight = std::max(1, factor > 1 ? H * factor + 16 : H);
    QImage bitmap;
    if (mode == AA_MODE_MONO) {
        bitmap = QImage(bitmapWidth, bitmapHeight, QImage::Format_Mono);
        bitmap.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else {
        bitmap = QImage(bitmapWidth, bitmapHeight, QImage::Format_RGB32);
    }
    FDraw.SaveState();
    std::vector<uint8_t> raw;
    const TInkBoxCallback inkBox = [this](const uint8_t *source, size_t size, int32_t sourceBits, bool exactRows,
                                          int32_t w, int32_t h, int32_t &left, int32_t &right, int32_t &top,
                                          int32_t &bottom, int32_t &width) {
        return GetBitmapInkBox(source, size, left, right, top, bottom, width, h, w, exactRows, sourceBits);
    };
    FDraw.InkTop = H;
    FDraw.InkBottom = -1;
    int32_t leftmost = W;
    int32_t widestInk = 0;
    std::optional<uint16_t> placed;
    std::vector<uint16_t> addedCodes;
    bool firstDrawing = true;
    QRect drawn;

    for (uint32_t c = first; c <= last; ++c) {
        if (unicode && !IsCharInSet(uint16_t(c))) {
            KeepUserInterfaceAlive();
            continue;
        }
        if (update && TEEProm::GetCharIndex(codes, uint16_t(c)) >= 0) {
            if (!placed)
                first = uint16_t(c);
            placed = uint16_t(c);
            KeepUserInterfaceAlive();
            continue;
        }
        char16_t queried = 0;
        const QString text = CharText(c, unicode, codePage, queried);
        if (update)
            addedCodes.push_back(uint16_t(c));
        if (!placed)
            first = uint16_t(c);
        placed = uint16_t(c);

        int32_t bearing = 0;
        int a = 0, b = 0;
        if (queried != 0 && face.GetCharABCWidths(queried, a, b, faceMode) && a < 0)
            bearing = -a;
        int32_t limit = 0;
        // Only what the previous character drew is cleared again; the rest
        // of the drawing is still white from the first clearing.
        if (firstDrawing)
            bitmap.fill(mode == AA_MODE_MONO ? 1u : qRgb(255, 255, 255));
        else
            WhitenArea(bitmap, drawn);
        firstDrawing = false;
        if (mode == AA_MODE_MONO) {
            face.DrawText(bitmap, bearing + factor / 2, text, faceMode, &drawn);
            limit = bitmap.width();
        } else {
            face.DrawText(bitmap, bearing, text, faceMode, &drawn);
            limit = int32_t(face.TextWidth(text, faceMode) + bearing);
            limit += limit / 4;
            limit = std::min(limit, W - 1);
        }

        unichar_data_t ch;
        ch.code = uint16_t(c);
        ch.width = uint16_t(W);
        FDraw.InkLeft = W;
        FDraw.InkRight = -1;
        FDraw.SetBitsPerPixel(bitsPerPixel);
        ch.width = uint16_t(FDraw.ConvertACharacter(ch.data, raw, inkBox, bitmap, limit, bitmap.height(), factor));
        FontAt(n).chars.push_back(std::move(ch));
        ++added;
        leftmost = std::min(leftmost, FDraw.InkLeft);
        if (FDraw.InkRight >= 0)
            widestInk = std::max(widestInk, FDraw.InkRight - FDraw.InkLeft + 1);
        KeepUserInterfaceAlive();
    }
    const int32_t drawnRows = (bitmap.height() + factor - 1) / factor;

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
        const QString name = QStringLiteral("%1 %2pt").arg(font.Name).arg(font.Size);
        target.header.set_font_name(UnicodeToCodePage(name, 0).left(31));
    }
    SelectCurrCharRange(true);

    if (!update)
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
