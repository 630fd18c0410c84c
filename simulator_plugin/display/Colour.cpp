/*
 * Converts colours between 24-bit RGB and the 16-bit 5-6-5 pixel form, blends two such pixels by
 * an 8-bit weight, and applies colour effects to a pixel. The effects expand the pixel to 0..255
 * channels and run in a fixed order: invert on the packed bits, then hue and saturation through an
 * integer HSL round trip, then brightness, then contrast. Pack clamps each channel before the
 * 5-6-5 bits are taken.
 */
#include "simulator_plugin/display/Colour.h"

namespace simfw {

namespace {
int Clamp255(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// Hue, saturation and lightness on 0..255 scales; the hue's six sectors
// span 255 steps, so 85 is a third of the circle.
void RgbToHsl(int r, int g, int b, int &h, int &s, int &l)
{
    const int maximum = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int minimum = r < g ? (r < b ? r : b) : (g < b ? g : b);
    l = (maximum + minimum) / 2;
    if (maximum == minimum) {
        h = 0;
        s = 0;
        return;
    }
    const int delta = maximum - minimum;
    const int sum = maximum + minimum;
    // Rounded division by the sum below mid-lightness and by 510 minus the sum above it; pure red
    // (255, 0, 0) gives (65025 + 127) / 255 = 255.
    s = sum < 256 ? (delta * 255 + sum / 2) / sum : (delta * 255 + (510 - sum) / 2) / (510 - sum);
    // Sector position in sixths of the circle, scaled by 255 x 6 = 1530.
    int position;
    if (maximum == r)
        position = (g - b) * 255 / delta; // -255..255
    else if (maximum == g)
        position = 2 * 255 + (b - r) * 255 / delta;
    else
        position = 4 * 255 + (r - g) * 255 / delta;
    if (position < 0)
        position += 6 * 255;
    // Rounded back from 0..1529 to 0..255; position 1529 gives (1529 + 3) / 6 = 255.
    h = (position + 3) / 6;
    if (h > 255)
        h -= 256;
}

int HueChannel(int p, int q, int t) // t in 0..1530 (sixths of 255)
{
    const int full = 6 * 255;
    if (t < 0)
        t += full;
    if (t >= full)
        t -= full;
    // A trapezoid over the circle: rising from p to q over the first sixth, q for the next two
    // sixths, falling over the fourth sixth, then p.
    if (t < 255)
        return p + (q - p) * t / 255;
    if (t < 3 * 255)
        return q;
    if (t < 4 * 255)
        return p + (q - p) * (4 * 255 - t) / 255;
    return p;
}

void HslToRgb(int h, int s, int l, int &r, int &g, int &b)
{
    if (s == 0) {
        r = g = b = l;
        return;
    }
    const int q = l < 128 ? (l * (255 + s) + 127) / 255 : l + s - (l * s + 127) / 255;
    const int p = 2 * l - q;
    const int t = h * 6; // 0..1530
    // Red leads and blue trails green by a third of the circle (510 of 1530).
    r = Clamp255(HueChannel(p, q, t + 2 * 255));
    g = Clamp255(HueChannel(p, q, t));
    b = Clamp255(HueChannel(p, q, t - 2 * 255));
}

uint16_t Pack(int r, int g, int b)
{
    return uint16_t(((Clamp255(r) >> 3) << 11) | ((Clamp255(g) >> 2) << 5) | (Clamp255(b) >> 3));
}
} // namespace

uint16_t ConvertColour(uint32_t rgb)
{
    return ConvertColour(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

uint16_t ConvertColour(uint8_t red, uint8_t green, uint8_t blue)
{
    // Low bits are dropped, so 255 packs to 31 and 7 to 0.
    return uint16_t(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

void ExpandColour(uint16_t pixel, int &red, int &green, int &blue)
{
    const int r5 = pixel >> 11, g6 = (pixel >> 5) & 0x3F, b5 = pixel & 0x1F;
    // Full-scale fields map to 255 and not to 248 or 252.
    red = r5 == 31 ? 255 : r5 << 3;
    green = g6 == 63 ? 255 : g6 << 2;
    blue = b5 == 31 ? 255 : b5 << 3;
}

uint16_t BlendPixel(uint16_t destination, uint16_t source, uint8_t weight)
{
    if (weight == 255)
        return source;
    int dr, dg, db, sr, sg, sb;
    ExpandColour(destination, dr, dg, db);
    ExpandColour(source, sr, sg, sb);
    // The two weights sum to 256 for the shift by 8; for weight 128, black under white gives 128 *
    // 255 >> 8 = 127.
    const int keep = 256 - weight;
    return Pack((keep * dr >> 8) + (weight * sr >> 8), (keep * dg >> 8) + (weight * sg >> 8),
                (keep * db >> 8) + (weight * sb >> 8));
}

uint16_t ApplyColourEffects(uint16_t pixel, uint8_t flags, const TEffectValues &values)
{
    // Flipping all 16 bits inverts each channel within its own field.
    if (flags & kEffectInvert)
        pixel = uint16_t(~pixel);
    // Invert alone returns the packed bits without a lossy expand and pack.
    if ((flags & (kEffectBrightness | kEffectContrast | kEffectHue | kEffectSaturation)) == 0)
        return pixel;
    int r, g, b;
    ExpandColour(pixel, r, g, b);
    if (flags & (kEffectHue | kEffectSaturation)) {
        int h, s, l;
        RgbToHsl(r, g, b, h, s, l);
        if (flags & kEffectHue)
            h = Clamp255(h + values.hue);
        if (flags & kEffectSaturation)
            s = Clamp255(s + values.saturation);
        HslToRgb(h, s, l, r, g, b);
    }
    if (flags & kEffectBrightness) {
        r += values.brightness;
        g += values.brightness;
        b += values.brightness;
    }
    if (flags & kEffectContrast) {
        // An arithmetic shift, as the controller does it: negative products
        // round towards minus infinity.
        r = Clamp255(r);
        g = Clamp255(g);
        b = Clamp255(b);
        // Distance from 128 is scaled by the contrast over 256; 200 with contrast 64 gains 72 * 64
        // >> 8 = 18.
        r += (r - 128) * values.contrast >> 8;
        g += (g - 128) * values.contrast >> 8;
        b += (b - 128) * values.contrast >> 8;
    }
    return Pack(r, g, b);
}

} // namespace simfw
