#pragma once
// Fitting the selected part of a picture onto the display: the whole
// picture for an empty selection, scaled down with its aspect ratio kept
// when it is larger than the target.
#include "graphics/convert/SourcePicture.h"

#include <QRect>
#include <QSize>

#include <cstdint>

// left, top, right, bottom; right and bottom exclusive.
struct TSelectionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const TSelectionRect &) const = default;
};

// A target side of 0 stands for the display's.
void FitSelection(TSelectionRect &selection, int32_t pictureWidth, int32_t pictureHeight, int32_t &selectionWidth,
                  int32_t &selectionHeight, bool &scaleDown, int32_t targetWidth, int32_t targetHeight,
                  int32_t displayWidth, int32_t displayHeight);

// Fits the source's selection onto the target size. With computeOnly the
// selection becomes (0, 0, fitted width, fitted height) and `target` may be
// null; otherwise `target` gets the fitted picture (the source's
// transparency settings, the selected part copied or area-averaged) and the
// selection its size. Parts of the selection outside the picture are white.
void StretchToDisplay(const TSourcePicture &source, TSourcePicture *target, TSelectionRect &selection,
                      bool &scaleDown, bool computeOnly, int32_t targetWidth, int32_t targetHeight,
                      int32_t displayWidth, int32_t displayHeight);

// Scales `source` of the image down (or 1:1) to `target` by area
// averaging: every output pixel is the exact, rounded mean of the source
// area it covers. Pictures with an alpha channel are averaged premultiplied
// and come back as Format_ARGB32; others come back as Format_RGB32.
QImage AreaAverageScale(const QImage &image, QRect source, QSize target);
