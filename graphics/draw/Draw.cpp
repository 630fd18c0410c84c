/*
 * Sets up the drawing surface's colour ramp, per-depth blank tables and checker tile, and keeps
 * them in step with the setters. Every colour or depth change recomputes the TAColors ramp from
 * BackgroundColor (step 0) to ForegroundColor (last step). A depth change also repoints MsbBlanks
 * and LsbBlanks at that depth's tables. The cursor setters move Page, Row and Column within Image,
 * and CreateRowData reads pixels back as step indices. RestoreState replays what SaveState copied
 * through the same setters, so the derived values follow.
 */
#include "graphics/draw/Draw.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"

#include <algorithm>

namespace {

bool Is32BitImage(const QImage *image)
{
    if (!image || image->isNull())
        return false;
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

TDraw::TDraw()
{
    Colors = new TAColors(PowerOfTwo(BitsPerPixel), ForegroundColor, BackgroundColor);
    FillBlankTables();
    // Depth 1 tables, matching BitsPerPixel's initial value.
    MsbBlanks = MsbBlankTables[0];
    LsbBlanks = LsbBlankTables[0];
    CheckerBitmap = QImage(8, 8, QImage::Format_RGB32);
    CheckerBitmap.fill(QColor(0xFF, 0xFF, 0xFF));
    // Light grey 4x4 quarters on one diagonal over white; FillArea tiles this pattern when Proof
    // is set.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x < 4 && y < 4) || (x >= 4 && y >= 4))
                CheckerBitmap.setPixel(x, y, 0xFFE0E0E0u);
}

TDraw::~TDraw() { delete Colors; }

void TDraw::FillBlankTables()
{
    for (int v = 0; v < 256; ++v) {
        int32_t msb[4] = {0, 0, 0, 0};
        int32_t lsb[4] = {0, 0, 0, 0};
        // A zero byte keeps both counts 0; the searches below stop only on a set group, so they
        // must not run on 0.
        if (v != 0) {
            for (int bpp = 1; bpp <= 4; ++bpp) {
                // Groups of bpp bits from the top end (the last group of a
                // 3-bit byte has only two bits) and from the bottom end.
                int lead = 0;
                // For bpp 3 the groups sit at shifts 5, 2 and -1, the last being bits 1..0; v =
                // 0x04 skips shift 5 and stops at shift 2, so lead is 1.
                for (int shift = 8 - bpp;; shift -= bpp, ++lead) {
                    const int s = shift < 0 ? 0 : shift;
                    const int width = shift < 0 ? bpp + shift : bpp;
                    if ((v >> s) & ((1 << width) - 1))
                        break;
                }
                int trail = 0;
                // From bit 0 upward; v = 0x04 at bpp 2 finds bits 1..0 empty and stops on bits
                // 3..2, so trail is 1.
                for (int shift = 0;; shift += bpp, ++trail) {
                    const int width = shift + bpp > 8 ? 8 - shift : bpp;
                    if ((v >> shift) & ((1 << width) - 1))
                        break;
                }
                msb[bpp - 1] = lead;
                lsb[bpp - 1] = trail;
            }
        }
        for (int i = 0; i < 4; ++i) {
            MsbBlankTables[i][v] = msb[i];
            LsbBlankTables[i][v] = lsb[i];
        }
    }
}

void TDraw::SetBackgroundColor(TColor color)
{
    BackgroundColor = color;
    BackgroundRGB = TAColors::SwapRedBlue(color);
    Colors->SetColorRange(PowerOfTwo(BitsPerPixel), ForegroundColor, BackgroundColor);
}

void TDraw::SetForegroundColor(TColor color)
{
    ForegroundColor = color;
    ForegroundRGB = TAColors::SwapRedBlue(color);
    Colors->SetColorRange(PowerOfTwo(BitsPerPixel), ForegroundColor, BackgroundColor);
}

void TDraw::SetFrameColor(TColor color) { FrameColor = color; }

void TDraw::SetBitsPerPixel(int bpp)
{
    // An unchanged depth returns before the ramp is recomputed.
    if (bpp == BitsPerPixel)
        return;
    // Checked before anything is stored, so that depth, steps and tables
    // always belong together.
    if (bpp < 1 || bpp > 4)
        throw EVylaError(QStringLiteral("TAColors::SetColors - # of colors must be between 2 and 16"));
    // The ramp is set before the depth is stored, so if SetColorRange throws, BitsPerPixel and the
    // blank pointers still agree with the old depth.
    Colors->SetColorRange(PowerOfTwo(bpp), ForegroundColor, BackgroundColor);
    BitsPerPixel = bpp;
    MsbBlanks = MsbBlankTables[bpp - 1];
    LsbBlanks = LsbBlankTables[bpp - 1];
}

int TDraw::GetPageCount(const QImage *image)
{
    if (!image)
        return 0;
    // Eight rows a page, the last possibly partial: a height of 20 gives 3 pages.
    return (image->height() + 7) / 8;
}

void TDraw::SetPage(uint16_t page)
{
    // A page past the end, or any page when Image is null, keeps Page and Row and only sets
    // OutOfRange.
    if (page < GetPageCount(Image)) {
        Page = page;
        Row = uint16_t(page * 8);
        OutOfRange = false;
    } else {
        OutOfRange = true;
    }
}

void TDraw::SetColumn(uint16_t x)
{
    if (Image && x < Image->width()) {
        Column = x;
        OutOfRange = false;
    } else {
        OutOfRange = true;
    }
}

void TDraw::SetRow(uint16_t y)
{
    const int height = Image ? Image->height() : 0;
    // Unlike SetPage and SetColumn, an out-of-range row is clamped to the last row, not flagged.
    // With no image or zero height, Row becomes 0.
    if (y >= height)
        y = uint16_t(height > 0 ? height - 1 : 0);
    Row = y;
    Page = uint16_t(y / 8);
}

void TDraw::CheckBitmap32(const QImage *image, const QString &caller)
{
    if (!Is32BitImage(image))
        throw EVylaError(caller + QStringLiteral(": Internal error - 32 bit color bitmap expected"));
}

void TDraw::CreateRowData(const QImage *image, int row, uint8_t *buffer, int length) const
{
    CheckBitmap32(image, QStringLiteral("CreatePageData"));
    if (length <= 0)
        return;
    const int bpp = BitsPerPixel;
    // Pixels pack tightly across bytes: 5 pixels at 3 bits take 15 bits, so 2 bytes are cleared.
    const int bytes = (length * bpp + 7) / 8;
    std::fill(buffer, buffer + bytes, uint8_t(0));
    // An out-of-range row still yields a cleared buffer. The format check runs first, so a wrong
    // image throws even then.
    if (row < 0 || row >= image->height())
        return;
    const int count = std::min(image->width(), length);
    const auto *line = reinterpret_cast<const uint32_t *>(image->constScanLine(row));
    int bit = 0; // position in the row's bit stream
    for (int x = 0; x < count; ++x, bit += bpp) {
        // Qt keeps 0xFF in the top byte of RGB32 pixels; the steps have 0.
        int v = Colors->FindRGBColorStep(line[x] & 0x00FFFFFFu);
        if (v < 0)
            v = 0;
        // Most significant bit first across byte edges: at 3 bits, pixel 2 with value 5 sets 0x02
        // in byte 0 and 0x80 in byte 1.
        for (int b = bpp - 1, pos = bit; b >= 0; --b, ++pos)
            if ((v >> b) & 1)
                buffer[pos / 8] |= uint8_t(0x80u >> (pos % 8));
    }
}

void TDraw::SaveState()
{
    SavedImage = Image;
    SavedClipRight = ClipRight;
    SavedClipBottom = ClipBottom;
    SavedBackgroundColor = BackgroundColor;
    SavedFrameColor = FrameColor;
    SavedForegroundColor = ForegroundColor;
    SavedProof = Proof;
    SavedFont = Font;
    SavedRow = Row;
    SavedColumn = Column;
}

void TDraw::RestoreState()
{
    Image = SavedImage;
    ClipRight = SavedClipRight;
    ClipBottom = SavedClipBottom;
    // These go through the setters, so the RGB values and the ramp are rebuilt. SetRow and
    // SetColumn then clamp or flag against the restored Image.
    SetBackgroundColor(SavedBackgroundColor);
    SetForegroundColor(SavedForegroundColor);
    SetFrameColor(SavedFrameColor);
    Proof = SavedProof;
    Font = SavedFont;
    SetRow(SavedRow);
    SetColumn(SavedColumn);
}
