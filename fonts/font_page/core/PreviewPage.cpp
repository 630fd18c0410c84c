/*
 * Renders font characters into caller-owned images through a borrowed TDraw: a page of glyphs with
 * hit rectangles, a single glyph, and a sample picture for a list entry. Each renderer opens a
 * TDrawStateScope, points the surface at its image with PointAt, draws, and lets the scope restore
 * the surface when it ends. Glyph lookups binary-search font.chars by code, so that vector must be
 * sorted by ascending code. The page results are then searched one by one, by point or by code.
 */
#include "fonts/font_page/core/PreviewPage.h"

#include "graphics/draw/Draw.h"

#include <algorithm>

// SaveState fills the surface's single Saved* slot, and the scope copies that slot at once,
// because a nested scope will overwrite it before this one ends. bpp_ is taken in the initializer,
// before anything changes.
TDrawStateScope::TDrawStateScope(TDraw &draw) : draw_(draw), bpp_(draw.BitsPerPixel)
{
    draw_.SaveState();
    image_ = draw_.SavedImage;
    clipRight_ = draw_.SavedClipRight;
    clipBottom_ = draw_.SavedClipBottom;
    background_ = draw_.SavedBackgroundColor;
    foreground_ = draw_.SavedForegroundColor;
    frame_ = draw_.SavedFrameColor;
    proof_ = draw_.SavedProof;
    font_ = draw_.SavedFont;
    row_ = draw_.SavedRow;
    column_ = draw_.SavedColumn;
}

// The copy goes back into the Saved* slot first, so RestoreState brings back this scope's state
// even if an inner scope reused the slot. SetBitsPerPixel failures are swallowed because an
// exception leaving a destructor would end the program.
TDrawStateScope::~TDrawStateScope()
{
    draw_.SavedImage = image_;
    draw_.SavedClipRight = clipRight_;
    draw_.SavedClipBottom = clipBottom_;
    draw_.SavedBackgroundColor = background_;
    draw_.SavedForegroundColor = foreground_;
    draw_.SavedFrameColor = frame_;
    draw_.SavedProof = proof_;
    draw_.SavedFont = font_;
    draw_.SavedRow = row_;
    draw_.SavedColumn = column_;
    draw_.RestoreState();
    try {
        draw_.SetBitsPerPixel(bpp_);
    } catch (...) {
    }
}

namespace {

using TDrawScope = TDrawStateScope;

// lower_bound finds the first record whose code is not below `code`, and it counts as a hit only
// on an exact match. With codes {32,33,65}, code 34 lands on 65, so the result is nullptr.
const unichar_data_t *FindCharRecord(const unifont_t &font, uint16_t code)
{
    auto it = std::lower_bound(font.chars.begin(), font.chars.end(), code,
                               [](const unichar_data_t &c, uint16_t v) { return c.code < v; });
    return it != font.chars.end() && it->code == code ? &*it : nullptr;
}

void PointAt(TDraw &draw, QImage &image, const unifont_t &font, TColor background, TColor ink)
{
    draw.Image = &image;
    // The clip fields are 16-bit, so a 70000-pixel-wide image clips at 65535.
    draw.ClipRight = uint16_t(std::min(image.width(), 0xFFFF));
    draw.ClipBottom = uint16_t(std::min(image.height(), 0xFFFF));
    draw.Proof = false;
    draw.SetBitsPerPixel(font.header.BitsPerPixel());
    draw.SetBackgroundColor(background);
    draw.SetForegroundColor(ink);
    draw.SetFrameColor(ink);
    draw.Font = &font;
}

} // namespace

// upper_bound finds the first code strictly greater, so `code` itself need not exist. With
// {32,33,65}, 33 gives 65 and 65 gives 0. Because the result must be strictly greater, code 0 is
// never returned as a next code.
uint16_t NextFontCode(const unifont_t &font, uint16_t code)
{
    auto it = std::upper_bound(font.chars.begin(), font.chars.end(), code,
                               [](uint16_t v, const unichar_data_t &c) { return v < c.code; });
    return it != font.chars.end() ? it->code : 0;
}

bool FontHasCode(const unifont_t &font, uint16_t code) { return FindCharRecord(font, code) != nullptr; }

int FontCharWidth(const unifont_t &font, uint16_t code)
{
    const unichar_data_t *ch = FindCharRecord(font, code);
    return ch ? ch->width : 0;
}

TPreviewPage RenderPreviewPage(TDraw &draw, const unifont_t &font, QImage &image, uint16_t firstCode,
                               uint16_t lastCode, uint16_t currChar, TColor background, TColor ink)
{
    TPreviewPage page;
    // Both cases return before the scope exists, so the surface is left untouched.
    if (firstCode == 0 || image.isNull())
        return page;
    TDrawScope scope(draw);
    PointAt(draw, image, font, background, ink);
    draw.Clear();
    // Starting at 1 leaves a one-pixel margin at the top and left.
    draw.SetColumn(1);
    draw.SetRow(1);

    const bool symbol = font.header.properties() & FONT_SYMBOL;
    // Symbol fonts draw without spacing. Otherwise only the low four bits count, giving 0 to 15.
    const int hs = symbol ? 0 : font.header.horz_spacing() & 0x0F;
    const int vs = symbol ? 0 : font.header.vert_spacing() & 0x0F;
    const int height = font.header.height();
    const uint16_t end = lastCode != 0 && lastCode >= firstCode ? lastCode : font.header.last_char();
    // If the fallback end lies below firstCode, the difference is negative and the max turns it
    // into 0.
    page.rects.reserve(size_t(std::max(0, int(end) - int(firstCode) + 1)));

    uint16_t code = FontHasCode(font, firstCode) ? firstCode : NextFontCode(font, firstCode);
    bool first = true;
    while (code != 0 && code <= end) {
        const int w = FontCharWidth(font, code);
        // The first glyph never wraps, so it is drawn even when it is wider than the image.
        if (!first && draw.Column + w >= image.width() - 1) {
            draw.SetColumn(1);
            // For example, row 1 with height 16 and vs 2 gives row 19.
            draw.SetRow(uint16_t(std::min(draw.Row + height + vs, 0xFFFF)));
            // The glyph that did not fit is not drawn, so lastDrawn keeps the previous code.
            if (draw.Row + height >= image.height())
                break;
        }
        first = false;
        TCharRect r;
        r.left = draw.Column;
        r.top = draw.Row;
        r.bottom = r.top + height;
        draw.CharOut(code, true);
        // The right edge is the column after CharOut minus the spacing, which keeps the gap out of
        // the hit area. If Column went from 1 to 11 with hs 2, right is 9.
        r.right = draw.Column - hs;
        r.code = code;
        page.usedWidth = std::max(page.usedWidth, r.right);
        page.usedHeight = std::max(page.usedHeight, r.bottom);
        // The index is taken before push_back, so it points at this rectangle.
        if (code == currChar)
            page.selected = int(page.rects.size());
        page.rects.push_back(r);
        page.lastDrawn = code;
        code = NextFontCode(font, code);
    }
    return page;
}

// Ranges are inclusive at both ends, and with overlapping pages the earliest one wins.
int FindPageIndex(const std::vector<TCharsFromTo> &pages, uint16_t code)
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].from <= code && pages[i].to >= code)
            return int(i);
    return -1;
}

std::optional<TCharRect> CharRectAt(const std::vector<TCharRect> &rects, int x, int y)
{
    if (x < 0 || y < 0)
        return std::nullopt;
    for (const TCharRect &r : rects)
        if (r.Contains(x, y))
            return r;
    return std::nullopt;
}

std::optional<TCharRect> FindCharRect(const std::vector<TCharRect> &rects, uint16_t code)
{
    for (const TCharRect &r : rects)
        if (r.code == code)
            return r;
    return std::nullopt;
}

QImage DrawCharImage(TDraw &draw, const unifont_t &font, uint16_t code, TColor background, TColor ink)
{
    const int w = FontCharWidth(font, code);
    const int h = font.header.height();
    // A missing glyph has width 0, so it gives a null image.
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    TDrawScope scope(draw);
    PointAt(draw, image, font, background, ink);
    draw.Clear();
    // The glyph is drawn at 0,0 with no margin, filling exactly width × height.
    draw.SetColumn(0);
    draw.SetRow(0);
    draw.CharOut(code, true);
    return image;
}

std::optional<QImage> MakeItemPicture(TDraw &draw, const unifont_t &font, const QString &sample)
{
    if (font.header.first_char() > font.header.last_char())
        return std::nullopt;
    const bool symbol = font.header.properties() & FONT_SYMBOL;
    const int hs = symbol ? 0 : font.header.horz_spacing() & 0x0F;
    const int vs = symbol ? 0 : font.header.vert_spacing() & 0x0F;
    // The scratch image holds three font-width cells, two gaps and a one-pixel margin on each
    // side.
    const int width = 3 * font.header.width() + 2 * hs + 2;
    const int height = font.header.height() + vs + 2;
    QImage image(width, height, QImage::Format_RGB32);
    {
        TDrawScope scope(draw);
        PointAt(draw, image, font, 0xFFFFFF, 0x000000);
        draw.Clear();
        draw.SetRow(1);
        draw.SetColumn(1);
        draw.InkBottom = 0;
        draw.InkTop = height;
        draw.TextOut(sample.toStdU16String(), true);
        // This is the column after the text, minus the trailing spacing, plus one. Column 30 with
        // hs 2 gives 29.
        const int finalWidth = std::max(0, draw.Column - hs + 1);
        const int finalHeight = std::max(1, draw.InkBottom + draw.InkTop + 1);
        // Rows or columns beyond the drawn cell are background.
        QImage result(finalWidth, finalHeight, QImage::Format_RGB32);
        result.fill(0xFFFFFFFF);
        const int copyWidth = std::min(finalWidth, width);
        for (int y = 0; y < std::min(height, finalHeight) && copyWidth > 0; ++y)
            std::copy_n(image.constScanLine(y), size_t(copyWidth) * 4, result.scanLine(y));
        image = result;
    }
    return image;
}
