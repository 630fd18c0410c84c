/*
 * Draws the dialog's small pictures with QPainter into new 16 x 16 transparent images on every
 * call, with nothing cached. FilterPicture sends indexes 0..9 and 11 to a coloured disc for a
 * script-table region, and the other indexes in the list to a shape for each filter kind.
 * StatusPicture picks one of three shapes by name. Out-of-range indexes and unknown names give a
 * null QImage rather than a blank canvas.
 */
#include "fonts/convert_model/FilterPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Shapes only, no text: the pictures can be made before any font is known.
QImage Canvas()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are not initialised, so the fill is needed before anything is drawn.
    image.fill(Qt::transparent);
    return image;
}

// A region of the script table: a globe-like disc in the region's colour.
QImage RegionPicture(int region)
{
    // Twelve colours, chosen by the region modulo 12.
    static const QRgb colours[12] = {0x808080, 0xC8701E, 0x2E8B57, 0xB8860B, 0xC0392B, 0x2F6FD0,
                                     0x8E44AD, 0xD35400, 0x16A085, 0x27AE60, 0x7F8C8D, 0x34495E};
    QImage image = Canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // For example, region 11 uses colours[11], and region 13 would wrap around to colours[1].
    const QColor c(colours[region % 12]);
    // The outline is a darker shade of the fill, so discs stay distinct against both light and
    // dark rows.
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    // The half-pixel offsets put the 1-pixel antialiased outline on pixel centres, so it is drawn
    // sharp instead of smeared over two pixels.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // A half-transparent white line and a narrow ellipse draw an equator and a meridian over the
    // disc.
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    p.drawEllipse(QRectF(5.5, 1.5, 5, 13));
    return image;
}

QImage KindPicture(int index)
{
    QImage image = Canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Indexes without a case here, such as 17, return the transparent canvas: a non-null but
    // empty-looking picture.
    switch (index) {
    case PICTURE_SURROGATES: // a crossed pair of blocks
        p.fillRect(QRect(2, 4, 5, 8), QColor(0x1D5EF3));
        p.fillRect(QRect(9, 4, 5, 8), QColor(0x1D5EF3));
        p.setPen(QPen(QColor(0xC00000), 2));
        p.drawLine(2, 14, 14, 2);
        break;
    case PICTURE_USER_EXCLUDE: // a range bar with a minus
    case PICTURE_USER_INCLUDE: { // a range bar with a plus
        // Both kinds share the bar and the horizontal stroke; only the colour and the vertical
        // stroke of the plus differ.
        const bool include = index == PICTURE_USER_INCLUDE;
        p.fillRect(QRect(1, 6, 14, 4), include ? QColor(0x2E8B57) : QColor(0xC0392B));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(5, 8, 11, 8);
        if (include)
            p.drawLine(8, 5, 8, 11);
        break;
    }
    case PICTURE_TEXT_MESSAGES: // a speech bubble
        p.setPen(QPen(QColor(0x2F6FD0), 1));
        p.setBrush(QColor(0xDCE9FB));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 2, 2);
        p.drawLine(4, 12, 4, 15);
        break;
    case PICTURE_TEXT_FILE: // a page with lines
        p.setPen(QPen(QColor(0x505050), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        // Three text lines, at y = 5, 8 and 11.
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(5, y, 11, y);
        break;
    case PICTURE_GLYPHS: // a framed letter-like shape
        p.setPen(QPen(QColor(0x1D5EF3), 1));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(QColor(0x1D5EF3), 2));
        p.drawLine(4, 13, 8, 3);
        p.drawLine(8, 3, 12, 13);
        p.drawLine(6, 9, 10, 9);
        break;
    case PICTURE_EDIT_MARK: // a small pencil in the corner
        p.setPen(QPen(QColor(0x808080), 1));
        p.drawLine(10, 15, 15, 10);
        p.drawLine(11, 15, 15, 11);
        break;
    case PICTURE_MACRO_STRINGS: // a gear-like square with a dot
        p.setPen(QPen(QColor(0x8E44AD), 1));
        p.setBrush(QColor(0xEBDEF0));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setBrush(QColor(0x8E44AD));
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    default:
        break;
    }
    return image;
}

} // namespace

QImage FilterPicture(int index)
{
    // Any index outside 0..FilterPictureCount-1 gives a null image.
    if (index < 0 || index >= FilterPictureCount)
        return QImage();
    // Index 10 is PICTURE_SURROGATES and goes to KindPicture, while 11 is drawn as a region, so
    // region discs cover 0..9 and 11.
    if (index < 10 || index == 11)
        return RegionPicture(index);
    return KindPicture(index);
}

QImage StatusPicture(const QString &name)
{
    QImage image = Canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Names are compared exactly, case included.
    if (name == QLatin1String("CursorPosImage")) { // a text caret
        p.setPen(QPen(QColor(0x202020), 2));
        p.drawLine(8, 2, 8, 14);
        p.drawLine(5, 2, 11, 2);
        p.drawLine(5, 14, 11, 14);
    } else if (name == QLatin1String("Information")) { // blue disc with an "i"
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F6FD0));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 3.5, 2, 2));
        p.fillRect(QRectF(7, 7, 2, 6), Qt::white);
    } else if (name == QLatin1String("Exclamation")) { // yellow triangle with a "!"
        QPainterPath path;
        path.moveTo(8, 1);
        path.lineTo(15, 14.5);
        path.lineTo(1, 14.5);
        path.closeSubpath();
        p.setPen(QPen(QColor(0x8A6D00), 1));
        p.setBrush(QColor(0xF5C518));
        p.drawPath(path);
        p.fillRect(QRectF(7.25, 5, 1.5, 5), Qt::black);
        p.fillRect(QRectF(7.25, 11, 1.5, 1.5), Qt::black);
    } else {
        // An unknown name returns a null image, which callers can test with isNull, instead of the
        // blank canvas.
        return QImage();
    }
    return image;
}
