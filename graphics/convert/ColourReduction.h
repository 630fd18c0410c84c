#pragma once
// Reducing a picture to one of the controller's colour modes: black and
// white, 8-bit indices into one palette, or RGB565.
#include "graphics/convert/SourcePicture.h"
#include "project/Records.h"

#include <QImage>

#include <vector>

// Reduces the top-left width x height rectangle of the source picture to
// the colour mode (0 black and white, 1 palette, 2 RGB565) and puts the
// result into `target`: Indexed8 for modes 0 and 1, Format_RGB16 for mode
// 2. Returns the palette (meaningful for modes 0 and 1). Transparent pixels
// take the transparent index (mode 0: white; mode 1: 255, whose palette
// entry is a value no visible colour uses). Parts of the rectangle outside
// the picture count as white. In modes 0 and 1 a dither value outside 0..6
// raises "ReduceColors(): Invalid dither value %1" before anything changes;
// mode 2 ignores it. `target` changes only on success.
palette_16bit_t ReduceColors(const TSourcePicture &source, QImage &target, int width, int height, int mode,
                             int dither);

// The 24-bit working copy of the top-left width x height rectangle: RGB565
// pictures are widened by TAColors::RGB565ToRGB24, so that every value comes
// back unchanged through Convert24to16Colors; 32-bit pictures give their
// unpremultiplied colours, alpha ignored.
QImage WorkingCopy24(const QImage &source, int width, int height);

// One flag per source pixel of the rectangle: whether it is transparent
// (a fixed colour in 24-bit pictures, alpha below 128 in 32-bit ones).
// Empty when the picture has no transparency.
std::vector<uint8_t> TransparentPixels(const TSourcePicture &source, int width, int height);
