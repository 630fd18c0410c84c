#pragma once
// A picture on its way into the project: its image and, for pictures
// without an alpha channel, the colour that stands for transparency.
#include "foundation/Color.h"

#include <QImage>

struct TSourcePicture {
    QImage image;
    bool transparent = false;
    TColor transparentColor = 0;
};

// 1: a fixed transparent colour (pictures up to 24 bits); 2: an alpha
// channel in a 32-bit picture; 0: no transparency.
int GetTransparencyKind(const TSourcePicture &picture);
