/*
 * Classifies a picture's transparency from its flag, bit depth and alpha channel.
 */
#include "graphics/convert/SourcePicture.h"

int GetTransparencyKind(const TSourcePicture &picture)
{
    const int depth = picture.image.depth();
    if (picture.transparent && depth <= 24)
        return 1;
    if (picture.image.hasAlphaChannel() && depth == 32)
        return 2;
    return 0;
}
