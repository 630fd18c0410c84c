#pragma once
// The blank graphic a new import starts from: a still monochrome picture of
// the display's size whose pixels are all clear.
#include "project/Records.h"

class TEEProm;

// Raises "Display size %1 x %2 is too large for a graphic." when the blank
// frame would exceed what an image file may hold.
graphic_qkt52xx_t NewDefaultGraphic(int32_t displayWidth, int32_t displayHeight);
// Appends a blank graphic and its default file information, counts it and
// marks the project modified; nothing changes when the size is refused.
void AddNewGraphic(TEEProm &project, int32_t displayWidth, int32_t displayHeight);
