// The graphic table object itself: preview image, display size, colours,
// proof, selection and names.
#include "graphics/table/MyGraphics.h"

#include "foundation/Characters.h"
#include "graphics/draw/Draw.h"
#include "project/CheckedAccess.h"
#include "project/EEProm.h"

TMyGraphics::TMyGraphics(TEEProm &project, TDraw &draw, std::unique_ptr<TAnimationTimer> timer)
    : Image(640, 480, QImage::Format_RGB32), project_(project), draw_(draw), timer_(std::move(timer))
{
    FrameRect = {};
    // The surface must target Image before SetImageSize, which may clear through draw_; SetColors
    // first gives the surface the background that resizing fills with.
    draw_.Image = &Image;
    SetColors(0xFFFFFF, 0x000000, 0x0000FF);
    SetImageSize(640, 480, true);
    SetDisplaySize(640, 480);
    CurrentGraphic = 0;
    CurrentFrame = 0;
    Animate = false;
    OnFrameChange = nullptr;
    SetProof(false);
    if (timer_)
        timer_->OnTimer = [this] { AnimationTick(); };
}

TMyGraphics::~TMyGraphics()
{
    if (timer_) {
        try {
            // Cleared before stopping, so no tick can reach a half-destroyed object.
            timer_->OnTimer = nullptr;
            timer_->Stop();
        } catch (...) {
            // Stopping the timer at shut-down must not stop the shut-down.
        }
    }
    // Only a target still pointing at this Image is reset.
    if (draw_.Image == &Image)
        draw_.Image = nullptr;
}

void TMyGraphics::SetImageSize(int32_t width, int32_t height, bool clear)
{
    // Negative sizes become 0; a 0-sized image holds no pixels.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width != Image.width() || height != Image.height()) {
        // The old pixels stay top-left; the new area gets the background
        // until the next clear or draw covers it.
        QImage resized(width, height, QImage::Format_RGB32);
        // A null image with both sides above zero means the pixels could not be allocated; a
        // zero-sized image is null anyway and is no failure.
        if (width > 0 && height > 0 && resized.isNull())
            throw std::bad_alloc();
        // The background is forced opaque before filling.
        resized.fill(QColor::fromRgb(0xFF000000u | draw_.BackgroundRGB));
        // Only the overlap is copied: from 640 x 480 to 100 x 50, 100 pixels of each of the first
        // 50 rows.
        const int w = std::min(width, Image.width()), h = std::min(height, Image.height());
        for (int y = 0; y < h; ++y)
            std::copy_n(reinterpret_cast<const uint32_t *>(Image.constScanLine(y)), w,
                        reinterpret_cast<uint32_t *>(resized.scanLine(y)));
        Image = std::move(resized);
    }
    // Clearing happens whether or not the size changed.
    if (clear)
        draw_.Clear();
}

void TMyGraphics::SetDisplaySize(int32_t width, int32_t height)
{
    // The display size sizes new blank graphics, whose sides are 16-bit.
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return;
    DisplayWidth = width;
    DisplayHeight = height;
}

void TMyGraphics::SetColors(TColor background, TColor foreground, TColor frame)
{
    BackgroundColor = background;
    ForegroundColor = foreground;
    FrameColor = frame;
    // Colours are kept both here and on the surface, which draws with its own copies.
    draw_.SetBackgroundColor(background);
    draw_.SetForegroundColor(foreground);
    draw_.SetFrameColor(frame);
}

void TMyGraphics::SetProof(bool on)
{
    Proof = on;
    draw_.Proof = on;
}

int32_t TMyGraphics::GetGraphicCount() const { return project_.GraphicCount; }

void TMyGraphics::SelectGraphic(uint16_t index)
{
    const int32_t count = GetGraphicCount();
    // An index past the count selects the last graphic: count 5, index 9 selects 4; the frame
    // always restarts at 0.
    CurrentGraphic = index < count ? index : uint16_t(count - 1);
    CurrentFrame = 0;
}

QString TMyGraphics::GetGraphicName(int32_t index) const
{
    // An index outside the list gives an empty name.
    if (index < 0 || size_t(index) >= project_.graphics.size())
        return QString();
    return CodePageToUnicode(project_.graphics[size_t(index)].entry.graphic_name(), 0);
}

void TMyGraphics::UpdateProjectSize() { project_.DataChanged(); }

// At checks CurrentGraphic against the list in both overloads.
const graphic_qkt52xx_t &TMyGraphics::CurrentRecord() const { return At(project_.graphics, CurrentGraphic); }

graphic_qkt52xx_t &TMyGraphics::CurrentRecord() { return At(project_.graphics, CurrentGraphic); }
