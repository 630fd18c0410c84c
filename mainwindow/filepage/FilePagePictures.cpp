/*
 * Draws the File view's icons with QPainter into transparent square images sized for a device
 * pixel ratio, and makes the bold plain-text headings the pages use. Because setDevicePixelRatio
 * is set on the image, every shape is given in device-independent units as a fraction of size, so
 * one drawing serves any ratio. Each name picks a shape and colour, and an unknown name falls
 * through to the document sheet.
 */
#include "mainwindow/filepage/FilePagePictures.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

QImage FilePagePicture(const QString &name, int size, qreal ratio)
{
    // Rounds to the nearest pixel and never goes below 1. For example, size 13 at ratio 1.5 gives
    // 19.5 + 0.5, so the image is 20 pixels wide.
    const int px = std::max(1, int(size * ratio + 0.5));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    // "Blank" returns the image transparent and unpainted, at the same size as the other pictures.
    if (name == QLatin1String("Blank"))
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // An inner square with a 10 percent margin on every side; only the clock face uses it.
    const QRectF box(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
    if (name == QLatin1String("Checked")) {
        p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(s * 0.2, s * 0.55);
        tick.lineTo(s * 0.42, s * 0.75);
        tick.lineTo(s * 0.8, s * 0.28);
        p.drawPath(tick);
    } else if (name == QLatin1String("RecentlyUsed")) {
        p.setPen(QPen(QColor(0x15, 0x42, 0x8B), s * 0.08));
        p.drawEllipse(box);
        p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.25));
        p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.7, s * 0.6));
    } else if (name == QLatin1String("AutoSet")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE6, 0x51, 0x00));
        QPainterPath bolt;
        bolt.moveTo(s * 0.6, s * 0.05);
        bolt.lineTo(s * 0.25, s * 0.55);
        bolt.lineTo(s * 0.5, s * 0.55);
        bolt.lineTo(s * 0.4, s * 0.95);
        bolt.lineTo(s * 0.78, s * 0.42);
        bolt.lineTo(s * 0.52, s * 0.42);
        bolt.closeSubpath();
        p.drawPath(bolt);
    } else if (name == QLatin1String("PinOn") || name == QLatin1String("PinOff")) {
        const bool on = name == QLatin1String("PinOn");
        // The origin moves to the centre so that PinOff can be drawn as the same pin turned 45
        // degrees about that point.
        p.translate(s / 2, s / 2);
        if (!on)
            p.rotate(45);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), s * 0.07));
        p.setBrush(on ? QColor(0xC6, 0x28, 0x28) : QColor(0xB0, 0xB0, 0xB0));
        p.drawEllipse(QPointF(0, -s * 0.18), s * 0.18, s * 0.18);
        p.drawLine(QPointF(0, 0), QPointF(0, s * 0.38));
    } else {
        // Documents and folders: a sheet or a folder shape in the kind's colour.
        QColor colour(0x4F, 0x81, 0xBD);
        // Blue is the default colour. Any name not matched above, including unknown ones, is drawn
        // in it unless it is one of the two names below.
        if (name == QLatin1String("GraphicsFolder"))
            colour = QColor(0x6A, 0xA8, 0x4F);
        else if (name == QLatin1String("Controller"))
            colour = QColor(0x7E, 0x57, 0xC2);
        p.setPen(QPen(colour.darker(140), s * 0.05));
        p.setBrush(colour.lighter(150));
        // Any name ending in "Folder" gets the folder shape, so "ProjectFolder" and
        // "GraphicsFolder" share it in different colours.
        if (name.endsWith(QLatin1String("Folder"))) {
            p.drawRoundedRect(QRectF(s * 0.08, s * 0.25, s * 0.84, s * 0.6), s * 0.06, s * 0.06);
            p.drawRect(QRectF(s * 0.08, s * 0.17, s * 0.35, s * 0.1));
        } else if (name == QLatin1String("Panel") || name == QLatin1String("Controller")) {
            p.drawRoundedRect(QRectF(s * 0.08, s * 0.2, s * 0.84, s * 0.6), s * 0.05, s * 0.05);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(s * 0.18, s * 0.3, s * 0.64, s * 0.4));
        } else {
            // Every remaining name, such as "Project", becomes a sheet with three text lines.
            p.drawRect(QRectF(s * 0.22, s * 0.08, s * 0.56, s * 0.84));
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(s * 0.32, s * (0.3 + 0.15 * i)), QPointF(s * 0.68, s * (0.3 + 0.15 * i)));
        }
    }
    return image;
}

QLabel *FilePageHeading(const QString &text, QWidget *parent, qreal scale)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    // The point size is multiplied, so a scale of 1.25 turns a 10-point font into 12.5 points.
    f.setPointSizeF(f.pointSizeF() * scale);
    label->setFont(f);
    // Plain text means "&" and markup-like characters in the heading are shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}
