#pragma once
// RGB565 pictures and palettes with the program's one rounding rule
// (TAColors::RGB24ToRGB565), and a transparent value no visible pixel uses.
#include "graphics/convert/SourcePicture.h"

#include <cstdint>

struct palette_16bit_t;

// Whether two pixels have the same blue, green and red (the top byte is
// not compared).
bool SameRGB(uint32_t a, uint32_t b);

// A Format_RGB16 copy of a 24- or 32-bit picture, alpha ignored (premultiplied
// pictures through their unpremultiplied colours). Other depths raise
// "Convert24to16Colors(): Not a 24 or 32-bit color format".
QImage Convert24to16Colors(const QImage &source);

// The RGB565 values of an Indexed8 picture's colour table (255 of them when
// the last entry is reserved; entry 255 is then left alone). Answers the
// first index whose colour is `rgb` (0x00RRGGBB), or -1.
int Create16bitPalette(const QImage &image, palette_16bit_t &palette, uint32_t rgb, bool reserveLast);

// For a picture with transparency: replaces its image by the RGB565
// version in which the transparent pixels, and only they, hold
// `transparentValue` (the highest value no visible pixel uses), and answers
// true. Without transparency: false, nothing changes. The picture changes
// only when the whole conversion succeeded.
bool ConvertTo16Bit(TSourcePicture &picture, uint16_t &transparentValue);
