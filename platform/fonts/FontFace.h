#pragma once
// Installed font faces: found by family name through fontconfig, measured
// and drawn with FreeType. This is the program's own stand-in for the
// desktop font calls the font conversion needs.
//
// A face counts as installed only when the family fontconfig picks carries
// exactly the requested name (case-insensitive); fontconfig's substitutes
// and aliases never stand in for a missing face, so a conversion never
// silently uses another font.
//
// Sizes are in points at 96 dots per inch: em size in pixels =
// points x 96 / 72, times the scale the caller asks for.
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// A face that cannot be had: "origin() - reason", the text the user sees.
class EFontFaceError : public std::runtime_error {
public:
    explicit EFontFaceError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// A face as the user chose it.
struct TFontSpec {
    QString Name;
    int32_t Size = 0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// One run of consecutive codes with glyphs.
struct TUnicodeRange {
    uint32_t First = 0;
    uint32_t Count = 0;
};

// How characters are drawn and measured.
enum class TFaceMode {
    Mono = 0,        // hinted monochrome, 1-bit image, whole-pixel advances
    Smooth = 1,      // anti-aliased without hinting, fractional advances
    SmoothHinted = 2 // anti-aliased with hinting
};

bool IsFaceInstalled(const QString &name);

// The family names a conversion can open: fontconfig's families without
// repeats, sorted case-insensitively, each passing IsFaceInstalled.
std::vector<QString> InstalledFaceNames();
// The sizes in points (96 dpi) offered for a face: the standard sizes for
// an outline face, the strike sizes of a bitmap-only face; empty when the
// face is not installed.
std::vector<int> FaceSizes(const QString &name);

// Test window: lets the tests look inside; the program does not call these.
// Makes fontconfig read its configuration again and forgets the faces kept
// open (after FONTCONFIG_FILE or the font folders changed).
void ReloadFontConfiguration();

class TFontFace {
public:
    // Opens the face the font description names at `scale` times its size. A face that is
    // not installed raises "<origin>() - font '<name>' is not installed".
    TFontFace(const TFontSpec &spec, int scale, const QString &origin);
    ~TFontFace();
    TFontFace(const TFontFace &) = delete;
    TFontFace &operator=(const TFontFace &) = delete;

    // The face has outlines (TrueType or CFF); a bitmap-only face draws
    // from its nearest strike, each pixel a scale x scale block.
    bool IsScalable() const;

    // The face's codes up to 0xFFFF as ranges, ascending.
    std::vector<TUnicodeRange> UnicodeRanges() const;

    int Ascent() const;
    int Descent() const;
    int TextHeight() const { return Ascent() + Descent(); }

    // Width of the text: the sum of its glyphs' advances, in whole pixels
    // (Mono) or as a fraction.
    double TextWidth(QStringView text, TFaceMode mode) const;

    // Left bearing A and ink width B of the code's glyph (or the face's
    // missing-glyph glyph) in pixels, hinted as `mode` draws; false when no
    // glyph loads.
    bool GetCharABCWidths(char16_t code, int &a, int &b, TFaceMode mode = TFaceMode::Mono) const;

    // The ink DrawText would put on a white image, without an image to draw
    // on: the text's glyphs and bars in a box at (Left, Top) of the image
    // DrawText would draw on, Rows rows of Pitch bytes. In the anti-aliased
    // modes a byte per pixel, 255 minus the channel value DrawText leaves in
    // a white Format_RGB32 image; in Mono a bit per pixel from the most
    // significant bit of each byte, 1 where DrawText clears a bit of a white
    // Format_Mono image. A single glyph without bars is shown in place (Bits
    // points into the face and holds until the face's next call); anything
    // else is put together in Own. Returns TextWidth(text, mode), taken from
    // the same glyph loads.
    struct TCoverage {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Rows = 0;
        int64_t Pitch = 0;
        const uint8_t *Bits = nullptr;
        std::vector<uint8_t> Own;
    };
    double DrawCoverage(double x, QStringView text, TFaceMode mode, TCoverage &coverage) const;

    // Test window: the tests look inside through these; the program does not call them.
    QString FilePath() const;
    // Draws the text black with its baseline at Ascent(), the first glyph's
    // origin at x. Mono draws into a Format_Mono image (0 = black), the
    // other modes into a Format_RGB32 image, multiplying coverage into it.
    // With `touched`, it receives a rectangle inside the image that holds
    // every pixel the call may have changed (empty when none), so that a
    // caller drawing many texts on one image clears only that part.
    void DrawText(QImage &image, double x, const QString &text, TFaceMode mode, QRect *touched = nullptr) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// The face's glyph ranges up to 0xFFFF; false when the face cannot be
// opened (not installed or unreadable).
bool GetFontUnicodeRanges(const TFontSpec &spec, std::vector<TUnicodeRange> &ranges);
