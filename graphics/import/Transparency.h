#pragma once
// The transparent colour of graphics: marking a frame (or a graphic and all
// its frames) transparent with the value of a picked pixel, and indexed PNG
// pictures whose transparency chunk becomes one transparent colour.
#include "graphics/convert/SourcePicture.h"

#include "project/Records.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

class TEEProm;

// Marks frame `frame` of graphic `index` (and, for a still graphic or with
// allFrames, the graphic and every frame) transparent with the value of
// the pixel at (x, y): 0 in monochrome, the palette index or the RGB565
// value otherwise. The point belongs to the graphic; a frame at an offset
// reads it relative to its own place. A point outside the frame's pixels
// changes nothing and answers false. A still graphic remembers the point
// in its file information. Marks the project modified. An index outside
// the lists raises the project's range error.
bool SetTransparency(TEEProm &project, int index, int frame, bool allFrames, int x, int y);

// An animated graphic made transparent as a whole (the "all frames"
// commands): the graphic and each of its frames hold the same value. The
// file information keeps no point for it, so converting the graphic again
// carries the mark over from the graphic as it was.
struct TAllFramesMark {
    int mode = COLOUR_MODE_MONO;
    uint32_t value = 0;
    // 8-bit only: the RGB565 colour the value names in each frame's palette.
    std::vector<uint16_t> colours;
};

// The mark of an animated graphic whose frames are all transparent with
// the graphic's own value; none otherwise.
std::optional<TAllFramesMark> AllFramesMarkOf(const graphic_qkt52xx_t &graphic);

enum class TMarkCarried { Kept, OtherColourMode, NotAnimated, OtherColours };

// Puts the mark back on graphic `index`, converted again, where the value
// still means what it meant: the same colour mode, still animated and, in
// 8-bit, the same colour in each frame's palette. Otherwise the graphic is
// left as the conversion made it and the answer says why, unless the new
// picture's own transparent colour covers every frame (Kept). Marks the
// project modified when it puts the mark back.
TMarkCarried CarryAllFramesMark(TEEProm &project, int index, const TAllFramesMark &mark);

// For an indexed PNG with a transparency chunk: every pixel whose alpha is
// below 128 gets one index T (the first with alpha 0, else the first below
// 128), every such entry one colour whose RGB565 value no entry has (white
// with whiteTransparency), and that colour becomes the picture's
// transparent colour. Indices of 1, 2 and 4 bits are unpacked to one byte
// a pixel. Answers false (out untouched) for any other PNG; the caller then
// uses the plain decoding. Damaged data raises EVylaError.
bool PngToBitmap(const QByteArray &png, bool whiteTransparency, TSourcePicture &out);
