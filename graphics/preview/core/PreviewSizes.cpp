/*
 * Pure, stateless rules of the preview size menu and its fields: size checks, rounding, minimums,
 * captions and the checks on values read back from the settings.
 */
#include "graphics/preview/core/PreviewSizes.h"

#include <algorithm>

bool PreviewSizeAccepted(int w, int h) { return w > 0 && h > 0 && w <= kMaxPreviewSide && h <= kMaxPreviewSide; }

// Truncation rounds down: width 241 gives 240, and height 245 gives 240 in the next rule.
int RoundPreviewWidth(int w) { return w / 2 * 2; }

int RoundPreviewHeight(int h) { return h / 8 * 8; }

int PreviewMinimumSide(bool colorDisplay) { return colorDisplay ? 240 : 32; }

QString CustomSizeCaption(int w, int h)
{
    if (w != 0 && h != 0)
        return QStringLiteral("Custom %1 x %2").arg(w).arg(h);
    return QStringLiteral("Custom Size");
}

// Size 0 or less leaves only 0; offset 500 with size 320 becomes 319.
int LimitPreviewOffset(int offset, int size) { return std::clamp(offset, 0, std::max(0, size - 1)); }

uint32_t CheckedColor(int value, uint32_t defaultColor)
{
    if (value < 0 || value > 0xFFFFFF)
        return defaultColor;
    return uint32_t(value);
}

void PreviewSendSize(int sourceWidth, int sourceHeight, int maxWidth, int maxHeight, int &w, int &h)
{
    w = sourceWidth;
    h = sourceHeight;
    // A maximum of 0 means no limit on that side.
    if (maxWidth != 0 && maxWidth < w)
        w = maxWidth;
    if (maxHeight != 0 && maxHeight < h)
        h = maxHeight;
}

QString AlphaStepCaption(int index, int count)
{
    if (index == 0)
        return QStringLiteral("  100% Opacity");
    if (index == count - 1)
        return QStringLiteral("       0% (Blank Pixel)");
    // Steps between the ends fall linearly: count 5 gives 75, 50 and 25 for indexes 1 to 3.
    return QStringLiteral(" %1% Opacity").arg((count - index - 1) * 100 / (count - 1));
}
