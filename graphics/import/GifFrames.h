#pragma once
// A GIF file, still or animated, as a graphic record: every frame with its
// place, delay, disposal and transparency and its pixel data in the chosen
// colour mode, only the part inside the selection, cropped or scaled down
// to the target size.
#include "graphics/convert/Fitting.h"
#include "project/Records.h"

#include <QString>

#include <cstdint>

// Whether no entry at another index holds the value at `index`.
bool IsUniquePaletteColor(const palette_16bit_t &palette, int index);

// Reads the GIF into `graphic` (its lists refilled, the fields the import
// owns set, every other field kept) and gives the GIF's screen size, the
// fitted selection and whether it is scaled down. A target side of 0
// stands for the display's. On failure shows "Error in loading GIF
// file\fFile name: '%s':\n\nError: %s" and returns false; the record is
// then unchanged (the screen size may have been given back).
bool LoadGifFrames(const QString &fileName, graphic_qkt52xx_t &graphic, TSelectionRect &selection, bool &scaleDown,
                   int colourMode, int dither, int32_t &gifWidth, int32_t &gifHeight, int32_t targetWidth,
                   int32_t targetHeight, int32_t displayWidth, int32_t displayHeight);
