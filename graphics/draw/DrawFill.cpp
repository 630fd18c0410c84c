// Filling areas of the drawing surface's images with the background colour
// or the proof pattern.
#include "graphics/draw/Draw.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>

namespace {

bool IsPlain32Bit(const QImage *image)
{
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Every pixel of the image is about to be overwritten while its pixels are
// shared with another image (a list keeps each drawn picture): writing would
// first copy them all. A buffer of its own with the same properties does
// instead.
void TakeFreshBuffer(QImage &image)
{
    QImage fresh(image.size(), image.format());
    if (fresh.isNull())
        return; // the write detaches as before
    fresh.setDevicePixelRatio(image.devicePixelRatio());
    fresh.setDotsPerMeterX(image.dotsPerMeterX());
    fresh.setDotsPerMeterY(image.dotsPerMeterY());
    fresh.setOffset(image.offset());
    fresh.setColorSpace(image.colorSpace());
    const QStringList keys = image.textKeys();
    for (const QString &key : keys)
        fresh.setText(key, image.text(key));
    image = std::move(fresh);
}

} // namespace

void TDraw::FillArea(QImage *image, int x, int y, int w, int h) const
{
    if (!image || image->isNull())
        return;
    const int64_t width = image->width();
    const int64_t height = image->height();
    // The edge rules: x is pulled onto the last column, y only onto the
    // bottom edge (where nothing is left to fill).
    const int64_t top = std::min<int64_t>(y, height);
    const int64_t left = std::min<int64_t>(x, width - 1);
    int64_t right = left + w;
    int64_t bottom = top + h;
    if (right > width)
        right = width;
    if (bottom > height)
        bottom = height;
    // What a canvas fill would clip: anything left of or above the image.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    if (x0 >= right || y0 >= bottom)
        return;

    if (!IsPlain32Bit(image)) {
        QPainter painter(image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (Proof) {
            QBrush brush(CheckerBitmap);
            painter.setBrushOrigin(0, 0);
            painter.fillRect(QRect(int(x0), int(y0), int(right - x0), int(bottom - y0)), brush);
        } else {
            painter.fillRect(QRect(int(x0), int(y0), int(right - x0), int(bottom - y0)), QColor::fromRgb(BackgroundRGB));
        }
        return;
    }

    if (x0 == 0 && y0 == 0 && right == width && bottom == height && !image->isDetached())
        TakeFreshBuffer(*image);

    const uint32_t background = 0xFF000000u | (BackgroundRGB & 0x00FFFFFFu);
    for (int64_t row = y0; row < bottom; ++row) {
        auto *line = reinterpret_cast<uint32_t *>(image->scanLine(int(row)));
        if (!Proof) {
            std::fill(line + x0, line + right, background);
            continue;
        }
        // The pattern is anchored at the image's origin, not at the area.
        const auto *pattern = reinterpret_cast<const uint32_t *>(CheckerBitmap.constScanLine(int(row & 7)));
        for (int64_t column = x0; column < right; ++column)
            line[column] = 0xFF000000u | pattern[column & 7];
    }
}

void TDraw::Clear()
{
    if (Image)
        FillArea(Image, 0, 0, Image->width(), Image->height());
    SetPage(0);
    SetColumn(0);
}
