#pragma once
// The HSL model of the colour dialog: hue 0 ... 239 (1.5 degrees a step),
// saturation and luminance 0 ... 240. A grey has hue 0 and saturation 0.
#include "foundation/Color.h"

struct THsl {
    int hue = 0;
    int sat = 0;
    int lum = 0;
    bool operator==(const THsl &) const = default;
};

THsl RgbToHsl(TColor color);
// Channels rounded half away from zero; out-of-range inputs are clamped.
TColor HslToRgb(int hue, int sat, int lum);
inline TColor HslToRgb(const THsl &hsl) { return HslToRgb(hsl.hue, hsl.sat, hsl.lum); }
