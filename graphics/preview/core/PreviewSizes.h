#pragma once
// Rules of the preview sizes: the size codes of the size menu, its limits
// and rounding, and the checks on values read back from the settings.
#include <QString>

#include <cstdint>

inline constexpr int kMaxPreviewSide = 1280;

inline int EncodePreviewSize(int w, int h) { return w * 10000 + h; }
inline void DecodePreviewSize(int code, int &w, int &h)
{
    w = code / 10000;
    h = code % 10000;
}

// Whether a size may be chosen at all (larger sides are ignored).
bool PreviewSizeAccepted(int w, int h);
// The value fields' steps: widths by 2, heights by 8; rounded down.
int RoundPreviewWidth(int w);
int RoundPreviewHeight(int h);
// The fields' minimum: 240 x 240 for colour controllers, else 32 x 32.
int PreviewMinimumSide(bool colorDisplay);
// "Custom %d x %d" or "Custom Size" (no custom size).
QString CustomSizeCaption(int w, int h);
// An offset limited to size - 1 (and at least 0).
int LimitPreviewOffset(int offset, int size);
// A colour read from the settings: a 24-bit value, else the default.
uint32_t CheckedColor(int value, uint32_t defaultColor);

// The send rule: the source size cut to the font page's used part.
void PreviewSendSize(int sourceWidth, int sourceHeight, int maxWidth, int maxHeight, int &w, int &h);
// The opacity-step captions of character editing, top down (n = 2..16).
QString AlphaStepCaption(int index, int count);
