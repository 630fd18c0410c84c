#pragma once
// The colour value every part of the program passes around (settings,
// previews, parameters): red in bits 0-7, green 8-15, blue 16-23, as the
// stored files and settings have it.
#include <QColor>

#include <cstdint>

using TColor = uint32_t;

// "No colour": outside every RGB value.
constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor MakeColor(int red, int green, int blue)
{
    return TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
}
constexpr int ColorRed(TColor c) { return int(c & 0xFF); }
constexpr int ColorGreen(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int ColorBlue(TColor c) { return int((c >> 16) & 0xFF); }

inline QColor ColorToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }
inline TColor QColorToColor(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return MakeColor(rgb.red(), rgb.green(), rgb.blue());
}
