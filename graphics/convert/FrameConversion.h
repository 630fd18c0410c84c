#pragma once
// The last step of importing a still picture: the prepared picture becomes
// a frame's pixel data in the graphic's colour mode.
#include "graphics/convert/SourcePicture.h"
#include "project/Records.h"

#include <cstdint>

// Converts the picture (already fitted to the frame's width and height)
// into the frame's pixel data: monochrome pages, 8-bit indices with the
// graphic's one palette, or RGB565 rows, low byte first. Returns the
// transparent value (0 in mode 0 and without transparency, 255 in mode 1,
// the free RGB565 value in mode 2) and clears the disabled flag.
// The record is changed only when the whole conversion succeeded; the
// picture may have been changed (mode 2 with transparency turns it into
// its RGB565 form). A frame index beyond the frames raises the project's
// range error; a negative one returns 0.
uint16_t ConvertFrame(graphic_qkt52xx_t &graphic, TSourcePicture &picture, int frame, int dither);
