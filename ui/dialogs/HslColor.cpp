/*
 * Converts between 24-bit colours and the dialog's HSL scale with the hexcone formulas, mapping
 * degrees onto 0..239 and fractions onto 0..240.
 */
#include "ui/dialogs/HslColor.h"

#include <algorithm>
#include <cmath>

THsl RgbToHsl(TColor color)
{
    const double r = ColorRed(color) / 255.0, g = ColorGreen(color) / 255.0, b = ColorBlue(color) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2.0;
    const double d = mx - mn;
    THsl out;
    out.lum = int(std::round(l * 240.0));
    // Returning here also avoids the division by d, which is zero for a grey.
    if (d <= 0.0)
        return out;
    const double s = d / (1.0 - std::fabs(2.0 * l - 1.0));
    double h;
    if (mx == r)
        h = 60.0 * std::fmod((g - b) / d + 6.0, 6.0);
    else if (mx == g)
        h = 60.0 * ((b - r) / d + 2.0);
    else
        h = 60.0 * ((r - g) / d + 4.0);
    // Example: pure blue has b as maximum, giving h = 60 * 4 = 240 degrees, hue 160, and lum 120.
    out.hue = int(std::round(h * 240.0 / 360.0)) % 240;
    out.sat = std::clamp(int(std::round(s * 240.0)), 0, 240);
    return out;
}

TColor HslToRgb(int hue, int sat, int lum)
{
    // Negative hues wrap too: -10 becomes 230.
    hue = ((hue % 240) + 240) % 240;
    const double h = hue * 1.5;
    const double s = std::clamp(sat, 0, 240) / 240.0;
    const double l = std::clamp(lum, 0, 240) / 240.0;
    const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
    const double x = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
    const double m = l - c / 2.0;
    double r = 0, g = 0, b = 0;
    // Each sixth of the circle (60 degrees, 40 hue steps) picks which channels take c and x; hue
    // 239 gives 358.5 degrees, sector 5.
    switch (int(h / 60.0)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    auto channel = [m](double v) { return std::clamp(int(std::round((v + m) * 255.0)), 0, 255); };
    return MakeColor(channel(r), channel(g), channel(b));
}
