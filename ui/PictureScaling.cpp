/*
 * Converts 96-dpi sizes to a form's DPI and rescales pictures to match. ScalePicture reads the DPI
 * already stored in a picture's horizontal dots per metre and resizes through ResizePngImage only
 * when that differs from the target. It then stores the target, so a second call for the same DPI
 * does nothing.
 */
#include "ui/PictureScaling.h"

#include <QWidget>
#include <cmath>

int FormDpi(const QWidget *form) { return form ? form->logicalDpiX() : 96; }

int ScaleToDpiValue(int value, int dpi)
{
    const float factor = float(dpi) / 96.0f;
    // Rounds half up for positive values: 17 at 144 dpi gives 17 × 1.5 + 0.5 = 26.
    return int(float(value) * factor + 0.5f);
}

QImage ResizePngImage(const QImage &image, int width, int height)
{
    if (image.isNull() || image.height() == 0)
        return QImage();
    const float aspect = float(image.width()) / float(image.height());
    // A zero side follows the aspect, truncated: a 200×100 picture asked for at width 0, height 50
    // gets width 100.
    if (width == 0 && height > 0)
        width = int(aspect * float(height));
    else if (width > 0 && height == 0 && aspect > 0)
        height = int(float(width) / aspect);
    if (width <= 0 || height <= 0)
        return QImage();
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    return result;
}

void ScalePicture(int dpi, QImage &picture)
{
    if (picture.isNull() || dpi <= 0 || dpi == 96)
        return;
    // Dots per metre × 0.0254 is dots per inch; 5669 gives 144.
    const int mark = int(std::lround(double(picture.dotsPerMeterX()) * 0.0254));
    if (mark == dpi)
        return;
    QImage scaled = ResizePngImage(picture, ScaleToDpiValue(picture.width(), dpi), ScaleToDpiValue(picture.height(), dpi));
    if (scaled.isNull())
        return;
    scaled.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    picture = scaled;
}
