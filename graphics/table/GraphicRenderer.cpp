// Drawing one frame of one graphic into the preview image.
#include "graphics/table/MyGraphics.h"

#include "foundation/Error.h"
#include "graphics/draw/Draw.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

// Returns quietly when there are no graphics or the graphic has a zero side, and throws for an
// index past the count; At checks the frame index and the bitmap index.
void TMyGraphics::DrawGraphic(int32_t graphic, int32_t frame, bool clear)
{
    const int32_t count = GetGraphicCount();
    if (count == 0)
        return;
    if (graphic >= count)
        throw EVylaError(QStringLiteral("Internal error: Invalid image index"));
    const graphic_qkt52xx_t &record = At(project_.graphics, graphic);
    const int height = record.entry.height();
    const int width = record.entry.width();
    if (height == 0 || width == 0)
        return;
    // Sizes come from project and image files: a preview of 65535 x 65535
    // would take 16 GiB.
    if (int64_t(width) * height > MaxPreviewPixels)
        throw EVylaError(QStringLiteral("Graphic %1 is too large to show (%2 x %3 px).")
                             .arg(graphic)
                             .arg(width)
                             .arg(height));
    // The preview takes the whole graphic's size, not the frame's, so frames drawn at their
    // offsets land inside it.
    SetImageSize(width, height, clear);

    const frame_qkt52xx_t &f = At(record.frames, frame);
    const int fh = f.height(), fw = f.width(), fx = f.left(), fy = f.top();
    // Monochrome data is stored as pages of 8 rows, each page one byte per column: fh 10 gives 2
    // pages.
    const int pages = (fh + 7) / 8;
    // Right and bottom lie one past the frame: fx 5, fw 10 gives left 5, right 15.
    FrameRect = {fx, fy, fx + fw, fy + fh};

    // Drawing over the last frame without clearing: a previous frame flagged to restore its
    // background has its area filled first.
    if (!clear && frame >= 1) {
        const frame_qkt52xx_t &previous = At(record.frames, frame - 1);
        if (previous.restore_background() && previous.width() != 0 && previous.height() != 0)
            draw_.FillArea(previous.left(), previous.top(), previous.width(), previous.height());
    }
    // Tested after the restore step, so an empty frame still erases its predecessor.
    if (fh == 0 || fw == 0)
        return;
    if (f.colour_mode() != COLOUR_MODE_MONO) {
        draw_.WriteColorImage(record, uint32_t(frame), fx, fy, fw, fh);
        return;
    }

    // An animated graphic takes transparency from each frame, a still one from its table entry.
    const bool transparent = record.entry.animated() ? f.transparent() : record.entry.transparent();
    const byte_v_t &data = At(record.bitmaps, frame);
    // One past the last row, capped at 0xFFFF for the 16-bit argument: fy 65530, fh 16 gives
    // 65546, passed as 65535.
    const int64_t rowLimit = int64_t(fy) + fh;
    for (int p = 0; p < pages; ++p) {
        // A page the cursor cannot reach is left out instead of being drawn
        // at the cursor's previous place.
        draw_.SetPage(uint16_t(p));
        if (draw_.OutOfRange)
            continue;
        draw_.SetColumn(uint16_t(fx));
        if (draw_.OutOfRange)
            continue;
        // Column c of page p is byte p * fw + c: fw 10, page 1, column 3 is byte 13.
        const int64_t base = int64_t(p) * fw;
        for (int c = 0; c < fw; ++c)
            draw_.WriteByteAtCursor(At(data, base + c), uint16_t(fy), uint16_t(std::min<int64_t>(rowLimit, 0xFFFF)),
                                    transparent);
    }
}

// Draws with white background, black foreground, blue frame, proof and animation off; with
// restore, colours, proof, animation and selection are put back afterwards.
void TMyGraphics::DrawGraphicPlain(uint16_t graphic, uint16_t frame, bool restore)
{
    const TColor background = BackgroundColor, foreground = ForegroundColor, frameColor = FrameColor;
    const uint16_t currentGraphic = CurrentGraphic, currentFrame = CurrentFrame;
    const bool proof = Proof, animate = Animate;

    SetColors(0xFFFFFF, 0x000000, 0x0000FF);
    SetProof(false);
    SetAnimate(false);
    SelectGraphic(graphic);
    SelectFrame(frame);
    // Clears first, so nothing of the previous picture remains.
    Redraw(true);

    if (restore) {
        SetColors(background, foreground, frameColor);
        SetProof(proof);
        SetAnimate(animate);
        // SelectGraphic resets CurrentFrame to 0, so the frame is restored after it.
        SelectGraphic(currentGraphic);
        SelectFrame(currentFrame);
    }
}
