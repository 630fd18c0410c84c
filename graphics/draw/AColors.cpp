/*
 * Holds a ramp of 2 to 16 colours blended between two end colours. The ramp is kept both as
 * TColor, with red in the low byte, and as 0x00RRGGBB, beside static conversions between TColor,
 * 24-bit RGB and RGB565. The constructors and SetColorRange go through SetColors, which checks the
 * count. AllocColorSteps then sizes both lists and CalcColorSteps fills them. The lookups search
 * the stored lists linearly.
 */
#include "graphics/draw/AColors.h"

#include "foundation/Error.h"

#include <algorithm>

TAColors::TAColors() : TAColors(2, 0x000000, 0xFFFFFF) {}

TAColors::TAColors(int steps, TColor firstColor, TColor secondColor)
    : FFirstColor(firstColor), FSecondColor(secondColor)
{
    SetColors(steps);
}

void TAColors::SetColorRange(int steps, TColor firstColor, TColor secondColor)
{
    // Unchanged settings skip the recomputation.
    if (steps == FStepCount && firstColor == FFirstColor && secondColor == FSecondColor)
        return;
    FFirstColor = firstColor;
    FSecondColor = secondColor;
    SetColors(steps);
}

void TAColors::SetColors(int steps)
{
    // The count is checked before FStepCount or the lists change.
    if (steps < 2 || steps > 16)
        throw EVylaError(QStringLiteral("TAColors::SetColors - # of colors must be between 2 and 16"));
    FStepCount = steps;
    AllocColorSteps();
}

void TAColors::AllocColorSteps()
{
    FColorSteps.assign(size_t(FStepCount), 0);
    FRGBSteps.assign(size_t(FStepCount), 0);
    CalcColorSteps();
}

void TAColors::CalcColorSteps()
{
    const int k = FStepCount - 1;
    const TRGBTriple first = ColorToRGBTriple(FFirstColor);
    const TRGBTriple second = ColorToRGBTriple(FSecondColor);
    for (int j = 0; j <= k; ++j) {
        // Integer division spaces the weights, and the last step is forced to 255. With 4 steps, k
        // is 3 and the weights are 0, 85, 170 and 255. Step 0 is the second colour and the last
        // step is the first colour.
        const int weight = (j == k) ? 255 : (255 / k) * j;
        const TColor c = BlendColors(first, second, weight);
        FColorSteps[size_t(j)] = c;
        FRGBSteps[size_t(j)] = SwapRedBlue(c);
    }
}

TColor TAColors::BlendColors(const TRGBTriple &a, const TRGBTriple &b, int weight)
{
    auto assemble = [](const TRGBTriple &t) {
        return TColor(t.rgbtRed) | (TColor(t.rgbtGreen) << 8) | (TColor(t.rgbtBlue) << 16);
    };
    if (weight == 255)
        return assemble(a);
    if (weight == 0)
        return assemble(b);
    // Each term is truncated separately. With weight 85, channel a at 255 and channel b at 0, the
    // result is 85*255/256 = 84. The min keeps the sum within a byte.
    auto mix = [weight](int ca, int cb) {
        return std::min(255, (weight * ca) / 256 + ((256 - weight) * cb) / 256);
    };
    TRGBTriple r;
    r.rgbtRed = uint8_t(mix(a.rgbtRed, b.rgbtRed));
    r.rgbtGreen = uint8_t(mix(a.rgbtGreen, b.rgbtGreen));
    r.rgbtBlue = uint8_t(mix(a.rgbtBlue, b.rgbtBlue));
    return assemble(r);
}

TColor TAColors::GetColorStep(int index) const
{
    if (index < 0 || index >= FStepCount)
        throw EVylaError(QStringLiteral("TAColors::GetColorStep - must be between 0 and %1").arg(FStepCount));
    return FColorSteps[size_t(index)];
}

uint32_t TAColors::GetRGBColorStep(int index) const
{
    if (index < 0 || index >= FStepCount)
        throw EVylaError(QStringLiteral("TAColors::GetRGBColorStep - must be between 0 and %1").arg(FStepCount));
    return FRGBSteps[size_t(index)];
}

int TAColors::FindColorStep(TColor color) const
{
    for (int i = 0; i < FStepCount; ++i)
        if (FColorSteps[size_t(i)] == color)
            return i;
    return -1;
}

int TAColors::FindRGBColorStep(uint32_t rgb) const
{
    for (int i = 0; i < FStepCount; ++i)
        if (FRGBSteps[size_t(i)] == rgb)
            return i;
    return -1;
}

int TAColors::GetColorStepPercent(TColor color) const
{
    const int i = FindColorStep(color);
    if (i < 0)
        return -1;
    // With 5 steps, index 2 gives 2*100/4 = 50.
    return i * 100 / (FStepCount - 1);
}

TRGBTriple TAColors::ColorToRGBTriple(TColor color)
{
    TRGBTriple t;
    t.rgbtRed = uint8_t(color & 0xFF);
    t.rgbtGreen = uint8_t((color >> 8) & 0xFF);
    t.rgbtBlue = uint8_t((color >> 16) & 0xFF);
    return t;
}

uint32_t TAColors::SwapRedBlue(uint32_t color)
{
    // Bytes 0 and 2 trade places, so 0x123456 becomes 0x563412.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

uint32_t TAColors::ColorToRGB24(TColor color) { return SwapRedBlue(color); }

uint16_t TAColors::RGB24ToRGB565(uint32_t rgb)
{
    // Adding half a step rounds to the nearest value, and the min clamps the top. Red 12 gives
    // 16/8 = 2, red 255 gives 32, clamped to 31, and green 255 gives 64, clamped to 63.
    const uint32_t r = std::min<uint32_t>(31, (((rgb >> 16) & 0xFF) + 4) / 8);
    const uint32_t g = std::min<uint32_t>(63, (((rgb >> 8) & 0xFF) + 2) / 4);
    const uint32_t b = std::min<uint32_t>(31, ((rgb & 0xFF) + 4) / 8);
    return uint16_t(r * 2048 + g * 32 + b);
}

uint16_t TAColors::ColorToRGB565(TColor color) { return RGB24ToRGB565(ColorToRGB24(color)); }

uint32_t TAColors::RGB565ToRGB24(uint16_t value)
{
    const uint32_t rf = (value >> 11) & 0x1F;
    const uint32_t gf = (value >> 5) & 0x3F;
    const uint32_t bf = value & 0x1F;
    // The top field maps to 255, so white comes back as white. Other fields are only scaled, so
    // red 16 becomes 128.
    const uint32_t r = rf == 31 ? 255 : rf * 8;
    const uint32_t g = gf == 63 ? 255 : gf * 4;
    const uint32_t b = bf == 31 ? 255 : bf * 8;
    return r * 65536 + g * 256 + b;
}

TColor TAColors::RGB565ToColor(uint16_t value) { return SwapRedBlue(RGB565ToRGB24(value)); }

