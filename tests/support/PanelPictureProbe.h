#pragma once
// What a drawn panel picture shows, read back from its pixels: the display
// area (its blue glass) and a bare controller's board (its green).
#include <QImage>
#include <QRect>

namespace vylatest {

inline bool IsGlass(QRgb c) { return qAlpha(c) > 200 && qBlue(c) > 100 && qRed(c) < 90 && qBlue(c) > qGreen(c) + 30; }
inline bool IsBoard(QRgb c) { return qAlpha(c) > 200 && qGreen(c) > 100 && qRed(c) < 80 && qGreen(c) > qBlue(c) + 30; }

// The bounding box of the pixels that pass `test`, in the image's pixels.
template <typename Test> QRect PixelsWhere(const QImage &picture, Test test)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

inline QRect DisplayAreaOf(const QImage &picture) { return PixelsWhere(picture, IsGlass); }
inline QRect BoardOf(const QImage &picture) { return PixelsWhere(picture, IsBoard); }

} // namespace vylatest
