#pragma once
// A page of the font preview drawn into an image, the hit rectangles of its
// characters, the page list lookups, and the list entry's sample picture.
// Every code is drawn literally here (10 and 13 as glyphs): the preview,
// the editor, the clipboard and character bitmaps show the ink a character
// really has.
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/AColors.h"

#include <QImage>
#include <QRect>
#include <optional>
#include <vector>

class TDraw;

// One drawn character: left <= x < right, top <= y < bottom.
struct TCharRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    uint16_t code = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect Rect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const TCharRect &) const = default;
};

struct TPreviewPage {
    std::vector<TCharRect> rects;
    uint16_t lastDrawn = 0;  // 0: nothing drawn
    int usedWidth = 0;       // largest right edge
    int usedHeight = 0;      // largest bottom edge
    int selected = -1;       // index in rects of the current character
};

// The character that follows `code` in the font, 0 when none.
uint16_t NextFontCode(const unifont_t &font, uint16_t code);
bool FontHasCode(const unifont_t &font, uint16_t code);
// The width a character is drawn with; 0 when the font lacks it.
int FontCharWidth(const unifont_t &font, uint16_t code);

// Draws the characters from `firstCode` (or the next existing one) into
// `image`, already sized, up to `lastCode` (0 or below firstCode: the
// font's last character) or until the image is full. The first character is
// drawn even when it does not fit. `draw`'s state is saved and restored.
TPreviewPage RenderPreviewPage(TDraw &draw, const unifont_t &font, QImage &image, uint16_t firstCode,
                               uint16_t lastCode, uint16_t currChar, TColor background, TColor ink);

// The index of the first page holding `code`; -1 when none does.
int FindPageIndex(const std::vector<TCharsFromTo> &pages, uint16_t code);
// The first rectangle holding the point; none for a negative coordinate.
std::optional<TCharRect> CharRectAt(const std::vector<TCharRect> &rects, int x, int y);
std::optional<TCharRect> FindCharRect(const std::vector<TCharRect> &rects, uint16_t code);

// Brackets a borrowed drawing surface. The surface keeps a single saved
// state, so the bracket holds its own copy: brackets nest (the editor is
// redrawn while a character is taken from a bitmap) and each puts back
// exactly what it found, never a picture that is gone by then. The depth,
// which the saved state lacks, is put back too.
class TDrawStateScope {
public:
    explicit TDrawStateScope(TDraw &draw);
    ~TDrawStateScope();
    TDrawStateScope(const TDrawStateScope &) = delete;
    TDrawStateScope &operator=(const TDrawStateScope &) = delete;

private:
    TDraw &draw_;
    int bpp_;
    QImage *image_;
    uint16_t clipRight_, clipBottom_;
    TColor background_, foreground_, frame_;
    bool proof_;
    const unifont_t *font_;
    uint16_t row_, column_;
};

// One character as the editor shows it, width x height of the font, drawn
// literally; a null image when the font lacks the character.
QImage DrawCharImage(TDraw &draw, const unifont_t &font, uint16_t code, TColor background, TColor ink);

// The list entry's picture: up to three sample characters of the font, cut
// to the last character and centred on the ink vertically. None when the
// font has no character range.
std::optional<QImage> MakeItemPicture(TDraw &draw, const unifont_t &font, const QString &sample);
