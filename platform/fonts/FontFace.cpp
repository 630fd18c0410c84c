// The font-face layer over fontconfig and FreeType.
#include "platform/fonts/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <cstring>

namespace {

// Creates the FreeType library once, on the first call, under C++ static initialisation. A failed
// init leaves it null for good, and callers test for null.
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return library;
}

// The result of MatchFace: the font file and face index to open, whether fontconfig asks for
// synthetic bold, and its transform. HasMatrix is set only when the transform is not the identity.
struct TMatch {
    bool Found = false;
    QByteArray File;
    int Index = 0;
    bool Embolden = false;
    bool HasMatrix = false;
    FcMatrix Matrix{1, 0, 0, 1};
};

// Compares every family name of the matched pattern case-insensitively, so a font listed under
// several names still counts. A substitute font of another family fails here.
bool FamilyMatches(FcPattern *match, const QString &name)
{
    FcChar8 *family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (QString::fromUtf8(reinterpret_cast<const char *>(family)).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Asks fontconfig for the best font for the name, weight and slant, after configuration and
// default substitution. Found stays false when the name is blank, fontconfig cannot initialise,
// nothing matches, or the match belongs to another family.
TMatch MatchFace(const TFontSpec &spec)
{
    TMatch result;
    if (spec.Name.trimmed().isEmpty() || !FcInit())
        return result;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = spec.Name.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, spec.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, spec.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &status);
    // FcFontMatch builds its own result pattern, so the query pattern can be freed here.
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return result;
    FcChar8 *file = nullptr;
    if (FamilyMatches(match, spec.Name) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        result.Found = true;
        // file points into match, so it is copied before match is destroyed below.
        result.File = QByteArray(reinterpret_cast<const char *>(file));
        // Index stays 0 when the pattern has no face index.
        FcPatternGetInteger(match, FC_INDEX, 0, &result.Index);
        FcBool embolden = FcFalse;
        if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
            result.Embolden = embolden;
        FcMatrix *matrix = nullptr;
        if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix != nullptr) {
            result.Matrix = *matrix;
            // An identity matrix leaves HasMatrix false, so no transform is set on the face.
            result.HasMatrix = !(matrix->xx == 1 && matrix->xy == 0 && matrix->yx == 0 && matrix->yy == 1);
        }
    }
    FcPatternDestroy(match);
    return result;
}

// Bitmap-only faces load with default flags. Mono hints for monochrome output, Smooth turns
// hinting off, and SmoothHinted falls through to normal-target hinting. Because each set of flags
// gives a different outline, Load compares flags before reusing the slot.
FT_Int32 LoadFlags(TFaceMode mode, bool scalable)
{
    if (!scalable)
        return FT_LOAD_DEFAULT;
    switch (mode) {
    case TFaceMode::Mono:
        return FT_LOAD_TARGET_MONO;
    case TFaceMode::Smooth:
        return FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL;
    case TFaceMode::SmoothHinted:
        break;
    }
    return FT_LOAD_TARGET_NORMAL;
}

// Faces closed and soon opened again (a conversion opens its face, the next
// one the same): FreeType reads a face's tables and runs its font program
// once, and a face taken from here gets its size, transform and character
// map set again like a new one. A file changed on disk since is opened
// anew. Each face is used by one TFontFace at a time.
class TFacePark {
public:
    // Hands out a parked face only if its file, index and a known stamp still match. The face is
    // removed from the park, so only the caller holds it. The file is stat'ed before the lock is
    // taken.
    FT_Face Take(const QByteArray &file, int index)
    {
        const TFileStamp stamp = StampOf(file);
        std::lock_guard<std::mutex> lock(FMutex);
        for (auto it = FFaces.begin(); it != FFaces.end(); ++it)
            if (it->File == file && it->Index == index && stamp.Known && it->Stamp == stamp) {
                const FT_Face face = it->Face;
                FFaces.erase(it);
                return face;
            }
        return nullptr;
    }
    // Closes the face instead of parking it when the file cannot be stat'ed. With MaxFaces already
    // parked, the oldest face (the front) is closed first, so at most two faces are ever parked.
    void Put(const QByteArray &file, int index, FT_Face face)
    {
        const TFileStamp stamp = StampOf(file);
        std::lock_guard<std::mutex> lock(FMutex);
        if (!stamp.Known) {
            FT_Done_Face(face);
            return;
        }
        if (FFaces.size() >= MaxFaces) {
            FT_Done_Face(FFaces.front().Face);
            FFaces.erase(FFaces.begin());
        }
        FFaces.push_back({file, index, stamp, face});
    }
    // Closes every parked face. ReloadFontConfiguration calls it before fontconfig is
    // reinitialised.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (const TParked &p : FFaces)
            FT_Done_Face(p.Face);
        FFaces.clear();
    }

private:
    // A parked face is reused only when all four fields equal those taken when it was parked. A
    // stamp whose stat failed (Known false) never matches in Take.
    struct TFileStamp {
        bool Known = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        int64_t Modified = 0;
        bool operator==(const TFileStamp &) const = default;
    };
    static TFileStamp StampOf(const QByteArray &file)
    {
        TFileStamp stamp;
        struct stat st {};
        if (::stat(file.constData(), &st) == 0) {
            stamp.Known = true;
            stamp.Device = st.st_dev;
            stamp.Inode = st.st_ino;
            stamp.Size = st.st_size;
            // Nanoseconds since the epoch, e.g. 2 s and 5 ns give 2000000005.
            stamp.Modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        return stamp;
    }
    struct TParked {
        QByteArray File;
        int Index;
        TFileStamp Stamp;
        FT_Face Face;
    };
    static constexpr size_t MaxFaces = 2;
    std::mutex FMutex;
    std::vector<TParked> FFaces;
};

// One park for the whole process, constructed on first use.
TFacePark &FacePark()
{
    static TFacePark park;
    return park;
}

// A glyph's ink at the pixel scale: the coverage DrawText inks with (0..255,
// or 0 / 255 in Mono, where it clears a bit from 128 on) per pixel.
struct TGlyphInk {
    // X and Y are the top-left corner of the bitmap; Alpha holds Width * Rows bytes, row after
    // row.
    int X = 0, Y = 0, Width = 0, Rows = 0;
    std::vector<uint8_t> Alpha;
};

// 26.6 fixed point to whole pixels: 65 gives Ceil26 2 and Floor26 1. The arithmetic shift floors
// negatives, so -65 gives Floor26 -2 and Ceil26 -1.
int64_t Ceil26(FT_Pos v) { return (int64_t(v) + 63) >> 6; }
int64_t Floor26(FT_Pos v) { return int64_t(v) >> 6; }

} // namespace

struct TFontFace::TImpl {
    FT_Face Face = nullptr;
    QByteArray File;
    int Index = 0;
    QString Path;
    bool Scalable = false;
    bool Embolden = false;
    bool Underline = false;
    bool StrikeOut = false;
    int PixelScale = 1; // a bitmap face's pixels are drawn as blocks
    double Ppem = 0;    // em size in pixels
    int Ascent = 0;
    int Descent = 0;

    // Returns the face to the park instead of closing it; the park closes it when it is full or
    // the file cannot be stat'ed.
    ~TImpl()
    {
        if (Face != nullptr)
            FacePark().Put(File, Index, Face);
    }

    // What the glyph slot holds: measuring and drawing one character loads
    // its glyph once (a TrueType face re-runs its hinting set-up whenever
    // the hinting target changes, so the modes are never mixed either).
    mutable FT_UInt SlotGlyph = 0;
    mutable char16_t SlotCode = 0; // a code whose glyph SlotGlyph is
    mutable FT_Int32 SlotFlags = 0;
    mutable bool SlotValid = false;
    mutable bool SlotRendered = false;
    mutable FT_Render_Mode SlotRenderMode = FT_RENDER_MODE_NORMAL;

    // Glyphs drawn as part of a longer text, with their ink at the origin
    // and their advance: a combining mark is drawn between a space and an
    // 'x', and those two come back for every mark.
    struct TKeptGlyph {
        char16_t Code;
        TFaceMode Mode;
        TGlyphInk Ink;
        double Advance;
    };
    mutable std::vector<TKeptGlyph> Kept;
    static constexpr size_t MaxKept = 8;

    // Loads the glyph of `code` (the missing glyph when there is none); the
    // glyph slot holds the outline or bitmap afterwards.
    bool Load(char16_t code, TFaceMode mode) const
    {
        const FT_Int32 flags = LoadFlags(mode, Scalable);
        // Measuring and drawing ask for the same code in turn: its glyph
        // is not looked up again.
        if (SlotValid && SlotCode == code && SlotFlags == flags)
            return true;
        // A different code can map to the same glyph; for example, two codes the font lacks both
        // map to index 0, and the loaded slot is reused.
        const FT_UInt index = FT_Get_Char_Index(Face, code);
        if (SlotValid && SlotGlyph == index && SlotFlags == flags) {
            SlotCode = code;
            return true;
        }
        // Cleared before loading, so a failed load leaves no stale cache entry.
        SlotValid = false;
        if (FT_Load_Glyph(Face, index, flags) != 0)
            return false;
        // Emboldening is applied once per actual load; a cached slot is not emboldened again. Only
        // outlines can be emboldened.
        if (Embolden && Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_GlyphSlot_Embolden(Face->glyph);
        SlotValid = true;
        SlotGlyph = index;
        SlotCode = code;
        SlotFlags = flags;
        // A freshly loaded outline has not been rendered yet.
        SlotRendered = false;
        return true;
    }

    // Loads and renders; the slot's bitmap holds the glyph afterwards.
    bool Render(char16_t code, TFaceMode mode, FT_Render_Mode render) const
    {
        if (!Load(code, mode))
            return false;
        // Bitmap faces load a bitmap directly, so there is nothing to render.
        if (Face->glyph->format == FT_GLYPH_FORMAT_BITMAP)
            return true;
        if (SlotRendered && SlotRenderMode == render)
            return true;
        // Rendering replaces the outline in the slot with a bitmap. A render in another mode
        // therefore needs a fresh load, and clearing SlotValid forces Load past its cache.
        if (SlotRendered) {
            SlotValid = false; // the outline is gone: load again
            if (!Load(code, mode))
                return false;
        }
        // After a failed render the slot's contents are unknown, so the cache is dropped.
        if (FT_Render_Glyph(Face->glyph, render) != 0) {
            SlotValid = false;
            return false;
        }
        SlotRendered = true;
        SlotRenderMode = render;
        return true;
    }

    // The underline and strikeout of a text drawn from pen position x to
    // `pen`, in drawing order: x from X0 to X1 (exclusive), Thickness rows
    // from Y.
    struct TBar {
        int X0, X1, Y, Thickness;
    };
    // Returns 0, 1 or 2 bars, the underline first, with both ends rounded half up. The defaults
    // are overridden by the font's own metrics when present. For example, with Ppem 16,
    // units_per_EM 2048, underline_thickness 102 and underline_position -217: unit is 0.0078125,
    // the thickness is lround(0.797) = 1, and the position is baseline + lround(1.695 - 0.5) =
    // baseline + 1.
    int Bars(double x, double pen, TBar bars[2]) const
    {
        int count = 0;
        if (!Underline && !StrikeOut)
            return count;
        const int x0 = int(std::floor(x + 0.5));
        const int x1 = int(std::floor(pen + 0.5));
        const int baseline = Ascent;
        const double unit = Face->units_per_EM > 0 ? Ppem / Face->units_per_EM : 0;
        if (Underline) {
            int position = baseline + std::max(1, Descent / 4);
            int thickness = std::max(1, int(std::lround(Ppem / 14)));
            if (unit > 0 && Face->underline_thickness > 0) {
                // underline_position is negative below the baseline, so it is negated; half the
                // thickness is subtracted to centre the bar on that position.
                thickness = std::max(1, int(std::lround(Face->underline_thickness * unit)));
                position = baseline + int(std::lround(-Face->underline_position * unit - thickness / 2.0));
            }
            bars[count++] = {x0, x1, position, thickness};
        }
        if (StrikeOut) {
            int thickness = std::max(1, int(std::lround(Ppem / 14)));
            // The default strikeout sits a third of the ascent above the baseline.
            int position = baseline - Ascent / 3;
            const TT_OS2 *os2 = Scalable ? static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2)) : nullptr;
            // FreeType marks a face without a usable OS/2 table with version 0xFFFF.
            // yStrikeoutPosition counts upward from the baseline, which is why it is subtracted
            // from the row.
            if (os2 != nullptr && os2->version != 0xFFFF && unit > 0 && os2->yStrikeoutSize > 0) {
                thickness = std::max(1, int(std::lround(os2->yStrikeoutSize * unit)));
                position = baseline - int(std::lround(os2->yStrikeoutPosition * unit));
            }
            bars[count++] = {x0, x1, position, thickness};
        }
        return count;
    }

    // The advance of the glyph in the slot. Adding 32 rounds 26.6 to the nearest pixel. Example:
    // an advance of 600 (9.375 px) gives 9 * PixelScale for bitmap faces, 9 in Mono, and 9.375
    // otherwise, so only smooth modes keep fractional pens.
    double Advance(TFaceMode mode) const
    {
        const FT_GlyphSlot slot = Face->glyph;
        if (!Scalable)
            return double(Floor26(slot->advance.x + 32) * PixelScale);
        if (mode == TFaceMode::Mono)
            return double(Floor26(slot->advance.x + 32));
        return double(slot->advance.x) / 64.0;
    }
};

// Throws EFontFaceError, message prefixed with origin, when the font is not matched, FreeType is
// unavailable, or the file cannot be opened. Once d owns a face, ~TImpl parks it.
TFontFace::TFontFace(const TFontSpec &spec, int scale, const QString &origin) : d(std::make_unique<TImpl>())
{
    const TMatch match = MatchFace(spec);
    if (!match.Found)
        throw EFontFaceError(origin + QStringLiteral("() - font '%1' is not installed").arg(spec.Name));
    if (Library() == nullptr)
        throw EFontFaceError(origin + QStringLiteral("() - font '%1' cannot be opened").arg(spec.Name));
    d->Face = FacePark().Take(match.File, match.Index);
    const bool reused = d->Face != nullptr;
    if (!reused && FT_New_Face(Library(), match.File.constData(), match.Index, &d->Face) != 0) {
        d->Face = nullptr;
        throw EFontFaceError(origin + QStringLiteral("() - font '%1' cannot be opened").arg(spec.Name));
    }
    d->File = match.File;
    d->Index = match.Index;
    FT_Face face = d->Face;
    // A parked face may still carry the previous owner's transform. Size, charmap and transform
    // are all set again below.
    if (reused)
        FT_Set_Transform(face, nullptr, nullptr);
    d->Path = QString::fromUtf8(match.File);
    d->Scalable = FT_IS_SCALABLE(face);
    d->Embolden = match.Embolden;
    d->Underline = spec.Underline;
    d->StrikeOut = spec.StrikeOut;
    // Selects the Unicode charmap, so FT_Get_Char_Index takes the UTF-16 units passed in by
    // callers.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    scale = std::max(1, scale);
    const double points = std::abs(double(spec.Size));
    // Points to pixels at 96 dpi: 12 pt gives 16 px. A negative size counts by its magnitude, and
    // scale is at least 1.
    const double ppem = points * 96.0 / 72.0;

    if (d->Scalable) {
        d->Ppem = ppem * scale;
        // The size in 26.6 points at 96 dpi: 12 pt at scale 2 gives 1536.
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(points * scale * 64)), 96, 96);
        if (match.HasMatrix) {
            FT_Matrix m;
            // FcMatrix holds doubles, while FT_Matrix is 16.16 fixed point.
            m.xx = FT_Fixed(match.Matrix.xx * 65536);
            m.xy = FT_Fixed(match.Matrix.xy * 65536);
            m.yx = FT_Fixed(match.Matrix.yx * 65536);
            m.yy = FT_Fixed(match.Matrix.yy * 65536);
            FT_Set_Transform(face, &m, nullptr);
        }
        const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && os2->version != 0xFFFF && face->units_per_EM > 0 &&
            (os2->usWinAscent + os2->usWinDescent) > 0) {
            // Rounds up, with a 1e-6 allowance so that floating error over an exact pixel count
            // does not add a row. Example: usWinAscent 1854, units_per_EM 2048 and Ppem 16 give
            // 14.48, so the ascent is 15.
            d->Ascent = int(std::ceil(os2->usWinAscent * d->Ppem / face->units_per_EM - 1e-6));
            d->Descent = int(std::ceil(os2->usWinDescent * d->Ppem / face->units_per_EM - 1e-6));
        } else {
            d->Ascent = int(Ceil26(face->size->metrics.ascender));
            // The descender is negative below the baseline, so it is negated.
            d->Descent = int(Ceil26(-face->size->metrics.descender));
        }
    } else {
        // The nearest strike, drawn at `scale` times its pixels.
        int best = 0;
        // Picks the strike whose y_ppem (26.6) is closest to the wanted pixel size; on a tie the
        // first one is kept. With 13 px and 16 px strikes and 16 px wanted, the 16 px strike is
        // chosen.
        double bestDistance = 1e300;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const double distance = std::abs(face->available_sizes[i].y_ppem / 64.0 - ppem);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        // A face with no strikes keeps whatever size it has.
        if (face->num_fixed_sizes > 0)
            FT_Select_Size(face, best);
        d->PixelScale = scale;
        // Metrics are scaled by scale here, and DrawText draws each bitmap pixel as a scale x
        // scale block.
        d->Ppem = face->size->metrics.y_ppem * double(scale);
        d->Ascent = int(Ceil26(face->size->metrics.ascender)) * scale;
        d->Descent = int(Ceil26(-face->size->metrics.descender)) * scale;
    }
    // Clamped so that later row arithmetic never sees a negative ascent or descent.
    d->Ascent = std::max(0, d->Ascent);
    d->Descent = std::max(0, d->Descent);
}

TFontFace::~TFontFace() = default;

bool TFontFace::IsScalable() const { return d->Scalable; }
QString TFontFace::FilePath() const { return d->Path; }
int TFontFace::Ascent() const { return d->Ascent; }
int TFontFace::Descent() const { return d->Descent; }

// Walks the charmap in code order and merges consecutive codes into ranges. Codes 0x41, 0x42 and
// 0x44 give {0x41, 2} and {0x44, 1}. Only codes up to 0xFFFF are listed. An empty charmap returns
// index 0 at once and gives no ranges.
std::vector<TUnicodeRange> TFontFace::UnicodeRanges() const
{
    std::vector<TUnicodeRange> ranges;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(d->Face, &index); index != 0 && code <= 0xFFFF;
         code = FT_Get_Next_Char(d->Face, code, &index)) {
        if (!ranges.empty() && ranges.back().First + ranges.back().Count == code)
            ++ranges.back().Count;
        else
            ranges.push_back({uint32_t(code), 1});
    }
    return ranges;
}

// Sums advances per UTF-16 unit with no kerning; a unit whose glyph fails to load adds nothing.
double TFontFace::TextWidth(QStringView text, TFaceMode mode) const
{
    double width = 0;
    for (QChar c : text)
        if (d->Load(c.unicode(), mode))
            width += d->Advance(mode);
    return width;
}

// a is the left bearing floored; b is the ink width, from the floored left edge to the ceiled
// right edge; both are multiplied by PixelScale. With horiBearingX 70 and width 500: a = 1,
// Ceil26(570) = 9, so b = 8.
bool TFontFace::GetCharABCWidths(char16_t code, int &a, int &b, TFaceMode mode) const
{
    a = 0;
    b = 0;
    if (!d->Load(code, mode))
        return false;
    const FT_Glyph_Metrics &m = d->Face->glyph->metrics;
    a = int(Floor26(m.horiBearingX)) * d->PixelScale;
    b = int(Ceil26(m.horiBearingX + m.width) - Floor26(m.horiBearingX)) * d->PixelScale;
    return true;
}

namespace {

// The coverage (0..255) of column col of a FreeType bitmap row.
inline int SlotAlpha(const FT_Bitmap &bm, const unsigned char *src, unsigned col)
{
    // Monochrome bitmaps store the leftmost pixel in the high bit.
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        return (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
        return bm.num_grays > 1 ? src[col] * 255 / (bm.num_grays - 1) : src[col];
    return 0;
}

// Direct pixel access to the target image (one detach, then raw rows).
struct TCanvas {
    uchar *Bits;
    qsizetype Stride;
    int Width, Height;
    bool Mono;
    explicit TCanvas(QImage &image)
        : Bits(image.bits()), Stride(image.bytesPerLine()), Width(image.width()), Height(image.height()),
          Mono(image.format() == QImage::Format_Mono)
    {
    }
};

// Puts ink of coverage `alpha` (0..255) at (x, y); outside pixels are
// ignored.
inline void Ink(const TCanvas &canvas, int x, int y, int alpha)
{
    // Pixels outside the image and zero coverage are ignored.
    if (x < 0 || y < 0 || x >= canvas.Width || y >= canvas.Height || alpha <= 0)
        return;
    uchar *line = canvas.Bits + canvas.Stride * y;
    if (canvas.Mono) {
        // Mono images: the pixel's bit is cleared once coverage reaches 128.
        if (alpha >= 128)
            line[x >> 3] &= uchar(~(0x80 >> (x & 7)));
        return;
    }
    QRgb *p = reinterpret_cast<QRgb *>(line) + x;
    // Each channel is multiplied by what the ink leaves, e.g. 255 with alpha 64 becomes 191; qRgb
    // makes the pixel opaque.
    const int keep = 255 - alpha;
    *p = qRgb(qRed(*p) * keep / 255, qGreen(*p) * keep / 255, qBlue(*p) * keep / 255);
}

// Full coverage over x0..x1 (exclusive) and thickness rows from y0, clipped by Ink.
void Bar(const TCanvas &canvas, int x0, int x1, int y0, int thickness)
{
    for (int y = y0; y < y0 + thickness; ++y)
        for (int x = x0; x < x1; ++x)
            Ink(canvas, x, y, 255);
}

} // namespace

// Draws text from pen position x with its baseline on row Ascent, one UTF-16 unit at a time. Each
// pixel of ink darkens the image. When touched is given, it receives the union of the clipped
// glyph and bar areas, or an empty rectangle when nothing was changed.
void TFontFace::DrawText(QImage &image, double x, const QString &text, TFaceMode mode, QRect *touched) const
{
    if (touched)
        *touched = QRect();
    if (image.isNull())
        return;
    const TCanvas canvas(image);
    // Every pixel changed below lies in one of these areas: a glyph's
    // bitmap (at the pixel scale) or a bar.
    QRect area;
    // 64-bit arithmetic, so origins plus scaled widths cannot overflow before clipping to the
    // image.
    auto touch = [&](int64_t x0, int64_t y0, int64_t width, int64_t height) {
        if (!touched || width <= 0 || height <= 0)
            return;
        const int64_t l = std::max<int64_t>(x0, 0), t = std::max<int64_t>(y0, 0);
        const int64_t r = std::min<int64_t>(x0 + width, canvas.Width), b = std::min<int64_t>(y0 + height, canvas.Height);
        if (l < r && t < b)
            area |= QRect(int(l), int(t), int(r - l), int(b - t));
    };
    const FT_Render_Mode render = mode == TFaceMode::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    const int baseline = d->Ascent;
    const int s = d->PixelScale;
    double pen = x;
    for (QChar c : text) {
        if (!d->Render(c.unicode(), mode, render)) {
            // A glyph that loads but cannot be rendered still moves the pen.
            if (d->Load(c.unicode(), mode))
                pen += d->Advance(mode);
            continue;
        }
        const FT_GlyphSlot slot = d->Face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        // The pen is rounded half up, and the bitmap offsets are multiplied by the pixel scale.
        const int ox = int(std::floor(pen + 0.5)) + slot->bitmap_left * s;
        const int oy = baseline - slot->bitmap_top * s;
        touch(ox, oy, int64_t(bm.width) * s, int64_t(bm.rows) * s);
        if (canvas.Mono && bm.pixel_mode == FT_PIXEL_MODE_MONO && s == 1) {
            // The common case of the own anti-aliasing: bit to bit, empty
            // source bytes skipped.
            for (unsigned row = 0; row < bm.rows; ++row) {
                const int y = oy + int(row);
                if (y < 0 || y >= canvas.Height)
                    continue;
                const unsigned char *src = bm.buffer + int64_t(row) * bm.pitch;
                uchar *line = canvas.Bits + canvas.Stride * y;
                // Covers ceil(width / 8) bytes. The col < width test below skips padding bits in
                // the last byte.
                for (unsigned byte = 0; byte * 8 < bm.width; ++byte) {
                    const unsigned bits = src[byte];
                    if (bits == 0)
                        continue;
                    for (unsigned bit = 0; bit < 8; ++bit) {
                        const unsigned col = byte * 8 + bit;
                        const int x = ox + int(col);
                        if ((bits & (0x80u >> bit)) && col < bm.width && x >= 0 && x < canvas.Width)
                            line[x >> 3] &= uchar(~(0x80 >> (x & 7)));
                    }
                }
            }
            pen += d->Advance(mode);
            continue;
        }
        if (!canvas.Mono && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256 && s == 1) {
            // Anti-aliased glyphs: coverage multiplied into each channel.
            for (unsigned row = 0; row < bm.rows; ++row) {
                const int y = oy + int(row);
                if (y < 0 || y >= canvas.Height)
                    continue;
                const unsigned char *src = bm.buffer + int64_t(row) * bm.pitch;
                QRgb *line = reinterpret_cast<QRgb *>(canvas.Bits + canvas.Stride * y);
                const int from = std::max(0, -ox);
                // Clamps the column range to the image once per row instead of testing each pixel.
                const int to = std::min(int(bm.width), canvas.Width - ox);
                for (int col = from; col < to; ++col) {
                    const int alpha = src[col];
                    if (alpha == 0)
                        continue;
                    QRgb &p = line[ox + col];
                    const int keep = 255 - alpha;
                    p = qRgb(qRed(p) * keep / 255, qGreen(p) * keep / 255, qBlue(p) * keep / 255);
                }
            }
            pen += d->Advance(mode);
            continue;
        }
        // The general path covers any remaining pixel mode or scale, drawing s x s blocks through
        // SlotAlpha and Ink.
        for (unsigned row = 0; row < bm.rows; ++row) {
            const unsigned char *src = bm.buffer + int64_t(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                const int alpha = SlotAlpha(bm, src, col);
                if (alpha == 0)
                    continue;
                for (int by = 0; by < s; ++by)
                    for (int bx = 0; bx < s; ++bx)
                        Ink(canvas, ox + int(col) * s + bx, oy + int(row) * s + by, alpha);
            }
        }
        pen += d->Advance(mode);
    }
    if (touched)
        *touched = area;
    TImpl::TBar bars[2];
    // The bars run from the starting x to the final pen, so they span the whole text, including
    // the last advance.
    const int count = d->Bars(x, pen, bars);
    for (int i = 0; i < count; ++i) {
        const TImpl::TBar &bar = bars[i];
        Bar(canvas, bar.X0, bar.X1, bar.Y, bar.Thickness);
        touch(bar.X0, bar.Y, int64_t(bar.X1) - bar.X0, bar.Thickness);
    }
    if (touched)
        *touched = area;
}

namespace {

// Turns the slot's bitmap into 8-bit coverage at the pixel scale, placed at ox, oy. In mono,
// coverage is forced to 0 or 255 at the 128 threshold, as Ink does on a mono image.
TGlyphInk InkOfSlot(const FT_GlyphSlot slot, int ox, int oy, int s, bool mono)
{
    const FT_Bitmap &bm = slot->bitmap;
    TGlyphInk ink;
    ink.X = ox;
    ink.Y = oy;
    ink.Width = int(bm.width) * s;
    ink.Rows = int(bm.rows) * s;
    ink.Alpha.assign(size_t(int64_t(ink.Width) * ink.Rows), 0);
    if (s == 1 && !mono && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256) {
        // The coverage as it stands.
        for (unsigned row = 0; row < bm.rows; ++row)
            std::memcpy(ink.Alpha.data() + int64_t(row) * ink.Width, bm.buffer + int64_t(row) * bm.pitch, bm.width);
        return ink;
    }
    for (unsigned row = 0; row < bm.rows; ++row) {
        const unsigned char *src = bm.buffer + int64_t(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
            int alpha = SlotAlpha(bm, src, col);
            if (mono)
                alpha = alpha >= 128 ? 255 : 0;
            if (alpha <= 0)
                continue;
            for (int by = 0; by < s; ++by)
                std::fill_n(ink.Alpha.begin() + ptrdiff_t((int64_t(row) * s + by) * ink.Width + int64_t(col) * s), s,
                            uint8_t(std::min(alpha, 255)));
        }
    }
    return ink;
}

} // namespace

// Computes, without an image, the coverage the text would leave, and returns its width as the sum
// of the advances. Coverage is cleared first, so an empty or inkless text returns with null Bits.
double TFontFace::DrawCoverage(double x, QStringView text, TFaceMode mode, TCoverage &coverage) const
{
    coverage.Left = coverage.Top = coverage.Width = coverage.Rows = 0;
    coverage.Pitch = 0;
    coverage.Bits = nullptr;
    coverage.Own.clear();
    const bool mono = mode == TFaceMode::Mono;
    const FT_Render_Mode render = mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    const int baseline = d->Ascent;
    const int s = d->PixelScale;
    const bool bars = d->Underline || d->StrikeOut;

    // Fast path: a single unit with no bars at scale 1, whose rendered bitmap already has the
    // wanted format. Bits then points into FreeType's glyph slot and is valid only until this face
    // loads or renders again. Own stays empty.
    if (text.size() == 1 && !bars && s == 1 && d->Render(text[0].unicode(), mode, render)) {
        // The usual case: the glyph slot's bitmap is the coverage itself.
        const FT_GlyphSlot slot = d->Face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        const bool inPlace = mono ? bm.pixel_mode == FT_PIXEL_MODE_MONO
                                  : bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256;
        if (inPlace) {
            coverage.Left = int(std::floor(x + 0.5)) + slot->bitmap_left;
            coverage.Top = baseline - slot->bitmap_top;
            coverage.Width = int(bm.width);
            coverage.Rows = int(bm.rows);
            coverage.Pitch = bm.pitch;
            coverage.Bits = bm.buffer;
            return 0.0 + d->Advance(mode);
        }
    }

    // Glyphs in turn as DrawText draws them, then the bars.
    std::vector<TGlyphInk> inks;
    double pen = x, width = 0;
    for (QChar c : text) {
        const char16_t code = c.unicode();
        // Keeps up to MaxKept glyphs by code and mode; when full, the whole cache is dropped
        // rather than evicting one entry.
        auto kept = std::find_if(d->Kept.begin(), d->Kept.end(),
                                 [&](const TImpl::TKeptGlyph &g) { return g.Code == code && g.Mode == mode; });
        if (kept == d->Kept.end()) {
            // A glyph that cannot be rendered adds only its advance, as in DrawText.
            if (!d->Render(code, mode, render)) {
                if (d->Load(code, mode)) {
                    const double advance = d->Advance(mode);
                    pen += advance;
                    width += advance;
                }
                continue;
            }
            const FT_GlyphSlot slot = d->Face->glyph;
            if (d->Kept.size() >= TImpl::MaxKept)
                d->Kept.clear();
            // The cached ink is stored relative to the pen and the baseline, so the same entry
            // serves any position.
            d->Kept.push_back({code, mode, InkOfSlot(slot, slot->bitmap_left * s, -slot->bitmap_top * s, s, mono),
                               d->Advance(mode)});
            kept = d->Kept.end() - 1;
        }
        // A copy, so the cached entry keeps its origin offsets.
        TGlyphInk ink = kept->Ink;
        ink.X += int(std::floor(pen + 0.5));
        ink.Y += baseline;
        inks.push_back(std::move(ink));
        pen += kept->Advance;
        width += kept->Advance;
    }
    TImpl::TBar barList[2];
    const int barCount = d->Bars(x, pen, barList);
    for (int i = 0; i < barCount; ++i) {
        const TImpl::TBar &bar = barList[i];
        TGlyphInk ink;
        ink.X = bar.X0;
        ink.Y = bar.Y;
        ink.Width = std::max(0, bar.X1 - bar.X0);
        ink.Rows = bar.Thickness;
        ink.Alpha.assign(size_t(int64_t(ink.Width) * ink.Rows), 255);
        inks.push_back(std::move(ink));
    }

    // The bounding box of all non-empty inks, in 64-bit arithmetic.
    int64_t l = 0, t = 0, r = 0, b = 0;
    bool any = false;
    for (const TGlyphInk &ink : inks) {
        if (ink.Width <= 0 || ink.Rows <= 0)
            continue;
        if (!any) {
            l = ink.X, t = ink.Y, r = int64_t(ink.X) + ink.Width, b = int64_t(ink.Y) + ink.Rows;
            any = true;
        }
        l = std::min<int64_t>(l, ink.X);
        t = std::min<int64_t>(t, ink.Y);
        r = std::max<int64_t>(r, int64_t(ink.X) + ink.Width);
        b = std::max<int64_t>(b, int64_t(ink.Y) + ink.Rows);
    }
    // Nothing inked: the coverage stays empty, but the width still counts the advances.
    if (!any)
        return width;
    coverage.Left = int(l);
    coverage.Top = int(t);
    coverage.Width = int(r - l);
    coverage.Rows = int(b - t);
    // The white level DrawText leaves, multiplied down glyph by glyph.
    std::vector<uint8_t> white(size_t((r - l) * (b - t)), 255);
    for (const TGlyphInk &ink : inks)
        for (int row = 0; row < ink.Rows; ++row) {
            uint8_t *line = white.data() + (int64_t(ink.Y) - t + row) * (r - l) + (int64_t(ink.X) - l);
            const uint8_t *alpha = ink.Alpha.data() + int64_t(row) * ink.Width;
            for (int col = 0; col < ink.Width; ++col)
                if (alpha[col] > 0)
                    line[col] = uint8_t(line[col] * (255 - alpha[col]) / 255);
        }
    if (mono) {
        // Rows are rounded up to whole bytes (width 10 gives pitch 2). A bit is set, high bit
        // first, where the combined white level falls below 128.
        coverage.Pitch = (coverage.Width + 7) / 8;
        coverage.Own.assign(size_t(coverage.Pitch * coverage.Rows), 0);
        for (int row = 0; row < coverage.Rows; ++row)
            for (int col = 0; col < coverage.Width; ++col)
                if (white[size_t(int64_t(row) * coverage.Width + col)] < 128)
                    coverage.Own[size_t(row * coverage.Pitch + col / 8)] |= uint8_t(0x80 >> (col & 7));
    } else {
        coverage.Pitch = coverage.Width;
        coverage.Own.resize(white.size());
        for (size_t i = 0; i < white.size(); ++i)
            coverage.Own[i] = uint8_t(255 - white[i]);
    }
    // Bits points into coverage.Own and stays valid only while Own is not changed.
    coverage.Bits = coverage.Own.data();
    return width;
}

// Opens the face at scale 1 only to read its charmap; the face is parked again when it goes out of
// scope. On failure, ranges are left empty.
bool GetFontUnicodeRanges(const TFontSpec &spec, std::vector<TUnicodeRange> &ranges)
{
    ranges.clear();
    try {
        TFontFace face(spec, 1, QStringLiteral("GetFontUnicodeRanges"));
        ranges = face.UnicodeRanges();
        return true;
    } catch (const EFontFaceError &) {
        return false;
    }
}

// Matches with regular weight, roman slant and default size. The result is true only when the
// matched family is the given name.
bool IsFaceInstalled(const QString &name)
{
    TFontSpec spec;
    spec.Name = name;
    return MatchFace(spec).Found;
}

void ReloadFontConfiguration()
{
    // Parked faces are closed before fontconfig reloads its configuration.
    FacePark().Clear();
    FcInitReinitialize();
}

std::vector<QString> InstalledFaceNames()
{
    std::vector<QString> names;
    if (!FcInit())
        return names;
    FcPattern *pattern = FcPatternCreate();
    // The variadic object list ends with a typed null pointer.
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, static_cast<char *>(nullptr));
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *family = nullptr;
            // The first family name of a font is its own; the others are
            // localised names of the same family.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
                names.push_back(QString::fromUtf8(reinterpret_cast<const char *>(family)));
        }
        FcFontSetDestroy(set);
    }
    // Case-insensitive order, with exact order as the tie-break, so names that differ only in case
    // sit next to each other. unique then keeps the first name of each group.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }),
                names.end());
    // Keeps only names whose match comes back as the same family; this runs one fontconfig match
    // per name.
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString &n) { return !IsFaceInstalled(n); }),
                names.end());
    return names;
}

// Scalable faces, and faces without strikes, get a fixed list of common point sizes. Otherwise
// each strike's pixel height becomes points at 96 dpi, rounded, sorted ascending and deduplicated.
// Unmatched or unopenable fonts give an empty list.
std::vector<int> FaceSizes(const QString &name)
{
    TFontSpec spec;
    spec.Name = name;
    const TMatch match = MatchFace(spec);
    if (!match.Found || !Library())
        return {};
    FT_Face face = nullptr;
    // Opened directly, without the park, and closed again before returning.
    if (FT_New_Face(Library(), match.File.constData(), match.Index, &face) != 0 || !face)
        return {};
    std::vector<int> sizes;
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes <= 0) {
        sizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    } else {
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            // Strike height in pixels at 96 dpi as points, rounded.
            const int pixels = face->available_sizes[i].y_ppem ? int(face->available_sizes[i].y_ppem >> 6)
                                                               : face->available_sizes[i].height;
            // Rounded to the nearest point: 16 px gives 1200 / 96 = 12, and 13 px gives 984 / 96 =
            // 10.
            const int points = (pixels * 72 + 48) / 96;
            if (points > 0)
                sizes.push_back(points);
        }
        std::sort(sizes.begin(), sizes.end());
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    }
    FT_Done_Face(face);
    return sizes;
}
