/*
 * Lays out and paints one list entry from left to right. An optional picture comes after
 * CaptionMargin, then caption and description fill the room left, then the button sits inset 3
 * pixels from the right edge. ButtonRect is shared by Paint and by whoever hit-tests the button.
 * TextRoom gives the fixed width beside the texts, and WholeWidth adds the widest text to it.
 */
#include "ui/kit/ButtonedItem.h"

#include <QFontMetrics>
#include <QFont>
#include <QPainter>


QRect TImageTextButtonItem::ButtonRect(const QRect &r) const
{
    if (!ButtonVisible)
        return QRect();
    // With height 40 and PictureSize 24, h = min(36, max(20, 24)) = 24, centred 8 pixels down; the
    // button is never taller than the row less 4.
    const int h = std::min(r.height() - 4, std::max(20, PictureSize));
    return QRect(r.right() - 3 - ButtonWidth, r.top() + (r.height() - h) / 2, ButtonWidth, h);
}

int TImageTextButtonItem::TextRoom() const
{
    // Defaults with both picture and button: 8 + 4 + 24 + 6 + 24 + 6 = 72.
    int room = CaptionMargin + 4;
    if (!Picture.isNull())
        room += PictureSize + 6;
    if (ButtonVisible)
        room += ButtonWidth + 6;
    return room;
}

int TImageTextButtonItem::WholeWidth(const QFont &base, bool withDescription) const
{
    QFont captionFont = base;
    captionFont.setBold(Bold);
    const int caption = QFontMetrics(captionFont).horizontalAdvance(ShownCaption());
    const int description =
        Description.isEmpty() || !withDescription ? 0 : QFontMetrics(base).horizontalAdvance(Description);
    return TextRoom() + std::max(caption, description) + 4;
}

void TImageTextButtonItem::Paint(QPainter &p, const QRect &r, bool selected, bool hot) const
{
    const QFont base = p.font();
    int left = r.left() + CaptionMargin;
    if (!Picture.isNull()) {
        p.drawImage(QRect(left, r.top() + (r.height() - PictureSize) / 2, PictureSize, PictureSize), Picture);
        left += PictureSize + 6;
    }
    const QRect button = ButtonRect(r);
    // Text stops 6 pixels short of the button, or 4 short of the edge without one; its width is
    // kept at least 1.
    const int right = button.isNull() ? r.right() - 4 : button.left() - 6;
    const QRect text(left, r.top() + 2, std::max(1, right - left), r.height() - 4);
    QFont captionFont = base;
    captionFont.setBold(Bold);
    p.setFont(captionFont);
    p.setPen(Enabled ? CaptionColor : QColor(0x8D, 0x8D, 0x8D));
    const QFontMetrics fm(captionFont);
    const Qt::Alignment vertical = Description.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop;
    // Mnemonic captions draw Caption itself, unelided, so the "&" marks stay for Qt to underline.
    if (ShowMnemonic)
        p.drawText(text, Qt::AlignLeft | vertical | Qt::TextSingleLine | Qt::TextShowMnemonic, Caption);
    else
        // Too narrow a list ends the texts with "..." rather than cutting a
        // letter in half.
        p.drawText(text, Qt::AlignLeft | vertical | Qt::TextSingleLine,
                   fm.elidedText(ShownCaption(), CaptionElide, text.width()));
    if (!Description.isEmpty()) {
        p.setFont(base);
        p.setPen(DescriptionColor);
        // The description sits one caption line plus a pixel lower, in the list's own font; the
        // caption is top-aligned only when a description is present.
        p.drawText(text.adjusted(0, fm.height() + 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QFontMetrics(base).elidedText(Description, Qt::ElideRight, text.width()));
    }
    if (!button.isNull()) {
        if (ButtonPressed || selected || hot) {
            p.setPen(QColor(0xC2, 0x9B, 0x3D));
            p.setBrush(ButtonPressed ? QColor(0xFF, 0xD8, 0x8C) : QColor(0xFF, 0xF5, 0xCC));
            p.drawRect(button.adjusted(0, 0, -1, -1));
        }
        if (!ButtonPicture.isNull()) {
            // A 24x24 button takes a 20x20 picture, centred on the button.
            const int s = std::min(button.width(), button.height()) - 4;
            p.drawImage(QRect(button.center().x() - s / 2, button.center().y() - s / 2, s, s), ButtonPicture);
        } else {
            p.setFont(base);
            p.setPen(ButtonEnabled ? ButtonCaptionColor : QColor(0x8D, 0x8D, 0x8D));
            p.drawText(button, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, ButtonCaption);
        }
    }
    // Restores the painter's font for the caller.
    p.setFont(base);
}
