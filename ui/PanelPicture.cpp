/*
 * Draws a small picture of a controller into a transparent image scaled by the device pixel ratio.
 * With no display size, it draws a green board with a dark chip labeled with the model. Otherwise
 * it draws a grey bezel around a blue gradient display sized to the display's aspect ratio, with
 * the diagonal above the model name. FittingFont shrinks each label to its width.
 */
#include "ui/PanelPicture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The largest font of at most `maxHeight` whose text fits `width`.
QFont FittingFont(const QString &text, qreal width, qreal maxHeight, bool bold)
{
    // The font starts at maxHeight pixels and shrinks in proportion to the overflow. Example: text
    // 120 wide at 20 px in a width of 60 gets 10 px. The size never drops below 1 px.
    QFont font;
    font.setBold(bold);
    font.setPixelSize(std::max(1, int(maxHeight)));
    const qreal wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide > width && wide > 0)
        font.setPixelSize(std::max(1, int(maxHeight * width / wide)));
    return font;
}

} // namespace

QImage DrawPanelPicture(const TPanelPictureSpec &spec, const QSize &size, qreal ratio)
{
    // The logical size is at least 8 by 8 and the ratio is kept within 1 to 8. Example: 40 by 30
    // at ratio 2 gives an 80 by 60 pixel image.
    const QSize logical = size.expandedTo(QSize(8, 8));
    ratio = std::clamp(ratio, 1.0, 8.0);
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The half-pixel inset puts 1 px outlines on pixel centers so the edges are not clipped.
    const QRectF area(0.5, 0.5, logical.width() - 1.0, logical.height() - 1.0);
    // A missing or non-positive dimension selects the bare board, which also keeps the aspect
    // division below from dividing by zero.
    const bool bare = spec.displayWidth <= 0 || spec.displayHeight <= 0;
    if (bare) {
        // A board with its chip: the controller alone.
        const qreal boardHeight = area.height() * 0.8;
        const QRectF board(area.left(), area.top() + (area.height() - boardHeight) / 2, area.width(), boardHeight);
        p.setPen(QPen(QColor(0x1B, 0x4D, 0x2B), 1));
        p.setBrush(QColor(0x2E, 0x7D, 0x46));
        p.drawRoundedRect(board, 3, 3);
        const QRectF chip = board.adjusted(board.width() * 0.22, board.height() * 0.2, -board.width() * 0.22,
                                           -board.height() * 0.2);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawRect(chip);
        p.setPen(Qt::white);
        p.setFont(FittingFont(spec.model, chip.width() - 2, chip.height() * 0.45, true));
        p.drawText(chip, Qt::AlignCenter, spec.model);
        return image;
    }

    // The panel: a bezel whose display area has the display's proportions,
    // as large as the picture allows with room for the bezel.
    const qreal border = std::max(2.0, std::min(area.width(), area.height()) * 0.08);
    const qreal aspect = qreal(spec.displayWidth) / spec.displayHeight;
    // Example: a 100 by 80 picture has an area of 99 by 79 and a border of 6.32. An 800 by 480
    // display gives w 86.36 and h 51.8, which fits within 66.36, so the width limits the size.
    qreal w = area.width() - 2 * border, h = w / aspect;
    if (h > area.height() - 2 * border) {
        h = area.height() - 2 * border;
        w = h * aspect;
    }
    const QRectF display((area.width() - w) / 2 + area.left(), (area.height() - h) / 2 + area.top(), w, h);
    const QRectF bezel = display.adjusted(-border, -border, border, border);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(QColor(0x4A, 0x4A, 0x4A));
    p.drawRoundedRect(bezel, border * 0.8, border * 0.8);
    QLinearGradient glass(display.topLeft(), display.bottomRight());
    glass.setColorAt(0, QColor(0x3C, 0x78, 0xC8));
    glass.setColorAt(1, QColor(0x12, 0x32, 0x6E));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRect(display);

    // The diagonal above the controller's name, in the display area.
    const QString diagonal = spec.diagonalTenths > 0
                                 ? QStringLiteral("%1.%2\"").arg(spec.diagonalTenths / 10).arg(spec.diagonalTenths % 10)
                                 : QStringLiteral("%1\u00D7%2").arg(spec.displayWidth).arg(spec.displayHeight);
    const QRectF inner = display.adjusted(2, 1, -2, -1);
    p.setPen(Qt::white);
    // Without a model, the diagonal is centered at up to half the inner height. With a model, the
    // top 55% holds the diagonal and the model sits below it.
    if (spec.model.isEmpty()) {
        p.setFont(FittingFont(diagonal, inner.width(), inner.height() * 0.5, true));
        p.drawText(inner, Qt::AlignCenter, diagonal);
    } else {
        const QRectF top(inner.left(), inner.top(), inner.width(), inner.height() * 0.55);
        const QRectF bottom(inner.left(), top.bottom(), inner.width(), inner.height() - top.height());
        p.setFont(FittingFont(diagonal, top.width(), top.height() * 0.8, true));
        p.drawText(top, Qt::AlignHCenter | Qt::AlignBottom, diagonal);
        p.setFont(FittingFont(spec.model, bottom.width(), bottom.height() * 0.75, false));
        p.drawText(bottom, Qt::AlignHCenter | Qt::AlignTop, spec.model);
    }
    return image;
}
