/*
 * Positions and paints a label that holds a picture and a one-line caption, each placed by its own
 * alignment pair and offsets through AlignedPosition. The setters store the value and schedule a
 * repaint. paintEvent fills the background, then draws the enabled or disabled picture and the
 * caption.
 */
#include "ui/kit/OfficeControls.h"

#include "ui/kit/KitBase.h"

#include <QPainter>

QPoint AlignedPosition(const QSize &area, const QSize &thing, TXAlign xa, TYAlign ya, int xOffset, int yOffset)
{
    // None and Left both measure the offset from the left edge, Right measures it inward from the
    // right edge, and Center shifts from the middle. With a 100-pixel area, a 20-pixel thing and
    // offset 2, Right gives 100 - 20 - 2 = 78 and Center gives 50 - 10 + 2 = 42.
    int x = xOffset;
    if (xa == alXRight)
        x = area.width() - thing.width() - xOffset;
    else if (xa == alXCenter)
        x = area.width() / 2 - thing.width() / 2 + xOffset;
    int y = yOffset;
    if (ya == alYBottom)
        y = area.height() - thing.height() - yOffset;
    else if (ya == alYCenter)
        y = area.height() / 2 - thing.height() / 2 + yOffset;
    return QPoint(x, y);
}

TOfficeLabelImage::TOfficeLabelImage(QWidget *parent) : QWidget(parent), TOfficeHintOwner(this)
{
    RegisterKitDpiFixes();
    resize(100, 17);
}

void TOfficeLabelImage::SetCaption(const QString &caption)
{
    RequireGuiThread("TOfficeLabelImage::SetCaption()");
    caption_ = caption;
    update();
}

void TOfficeLabelImage::SetPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void TOfficeLabelImage::SetDisabledPicture(const QImage &picture)
{
    disabledPicture_ = picture;
    update();
}

QColor TOfficeLabelImage::ColorOf(quint32 value)
{
    // The low byte is red, the next green and the next blue, and the top byte is ignored, so
    // 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QPoint TOfficeLabelImage::PicturePosition() const
{
    // Alignment uses the size of the picture that will actually be drawn, so a disabled picture of
    // a different size is placed on its own terms.
    const QImage &pic = isEnabled() ? picture_ : disabledPicture_;
    return AlignedPosition(size(), pic.size(), PictureXAlignment, PictureYAlignment, XPicture, YPicture);
}

QPoint TOfficeLabelImage::CaptionPosition() const
{
    const QFontMetrics fm(font());
    const QSize text(fm.horizontalAdvance(caption_), fm.height());
    return AlignedPosition(size(), text, CaptionXAlignment, CaptionYAlignment, XCaption, YCaption);
}

void TOfficeLabelImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (OnPaint)
        OnPaint(this, p);
    const bool enabled = isEnabled();
    const QImage &pic = enabled ? picture_ : disabledPicture_;
    p.fillRect(rect(), BackgroundColor);
    if (!pic.isNull())
        p.drawImage(PicturePosition(), pic);
    const QPoint at = CaptionPosition();
    const QFontMetrics fm(font());
    // drawText takes a baseline point, so the ascent is added to the top-left corner that
    // CaptionPosition returns.
    const QPoint baseline(at.x(), at.y() + fm.ascent());
    p.setFont(font());
    if (!enabled && DisabledShadowFontColor != clNone) {
        p.setPen(ColorOf(DisabledShadowFontColor));
        p.drawText(baseline + QPoint(1, 1), caption_);
    }
    // When DisabledFontColor is clNone, FontColor is used even while disabled.
    p.setPen(!enabled && DisabledFontColor != clNone ? ColorOf(DisabledFontColor) : FontColor);
    p.drawText(baseline, caption_);
}
