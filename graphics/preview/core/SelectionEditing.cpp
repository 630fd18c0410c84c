/*
 * Pure rules for mouse editing of a selection rectangle over TSelectionState and
 * TSelectionContext. A mouse-down runs SelectionHitTest for a handle code and SelectionGrab for
 * the pointer's offset from that handle's point. Each move then runs SelectionDrag with that
 * offset, which may rewrite the handle code, so the caller keeps the updated code. SelectionCursor
 * maps the same codes to cursor ids.
 */
#include "graphics/preview/core/SelectionEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The cursor ids of the program's cursor table (ui/Cursors.h), which this
// headless target cannot include.
enum : int {
    kDefault = 0,
    kSizeNESW = -6,
    kSizeNS = -7,
    kSizeNWSE = -8,
    kSizeWE = -9,
    kSizeAll = -22,
    kDecreaseLR = 1,
    kDecreaseUL = 2,
    kDecreaseUR = 3,
    kDecreaseLL = 4,
    kDecreaseBM = 5,
    kDecreaseTM = 6,
    kDecreaseLM = 7,
    kDecreaseRM = 8,
};

// Truncation is toward zero: a pointer 0.5 picture pixels left of the selection gives 0, not -1.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

bool In(int32_t v, int32_t lo, int32_t hi) { return lo <= v && v < hi; }
bool InClosed(int32_t v, int32_t lo, int32_t hi) { return lo <= v && v <= hi; }

} // namespace

int SelectionHitTest(const TSelectionState &s, const TSelectionContext &c, double x, double y)
{
    const double scale = c.scale > 0 ? c.scale : 1.0;
    // Tolerance of 5 preview pixels, in picture pixels: scale 0.5 gives 10 and scale 2 gives 2;
    // above scale 5 it is 0, and only codes 0 and 1 remain.
    const int32_t t = Trunc(5 / scale);
    const int32_t rx = Trunc(x / scale - s.x);
    const int32_t ry = Trunc(y / scale - s.y);
    const int32_t w = s.w, h = s.h, hw = w / 2, hh = h / 2;
    // Corners are tested before edge middles, so on a small selection the corner wins: a 10 x 10
    // selection at (0, 0), scale 1, has t 5, and the point (4, -5) gives 2.
    if (In(rx, -t, t) && In(ry, -t, t))
        return 2;
    if (In(rx, w - t, w + t) && In(ry, -t, t))
        return 3;
    if (In(rx, w - t, w + t) && In(ry, h - t, h + t))
        return 4;
    if (In(rx, -t, t) && In(ry, h - t, h + t))
        return 5;
    if (In(rx, hw - t, hw + t) && InClosed(ry, -t, t))
        return 7;
    if (In(rx, hw - t, hw + t) && InClosed(ry, h - t, h + t))
        return 9;
    if (In(rx, -t, t) && In(ry, hh - t, hh + t))
        return 6;
    if (In(rx, w - t, w + t) && In(ry, hh - t, hh + t))
        return 8;
    if (In(rx, 0, w) && In(ry, 0, h))
        return 1;
    return 0;
}

int SelectionCursor(const TSelectionState &s, const TSelectionContext &c, int code)
{
    const int32_t x = s.x, y = s.y, w = s.w, h = s.h, W = c.imageWidth, H = c.imageHeight;
    // Without scale-down the selection may not exceed the display, so once either side reaches the
    // display size every corner shows its decrease cursor.
    const bool limit = !c.scaleDown && (w >= c.displayWidth || h >= c.displayHeight);
    switch (code) {
    case 1:
        return (w < W || h < H) ? kSizeAll : kDefault;
    case 2:
        // A corner touching a picture edge can only shrink, hence its decrease cursor.
        return (x <= 0 || y <= 0 || limit) ? kDecreaseUL : kSizeNWSE;
    case 3:
        return (x + w >= W || y <= 0 || limit) ? kDecreaseUR : kSizeNESW;
    case 4:
        return (x + w >= W || y + h >= H || limit) ? kDecreaseLR : kSizeNWSE;
    case 5:
        return (x <= 0 || y + h >= H || limit) ? kDecreaseLL : kSizeNESW;
    case 6: {
        int cursor = kSizeWE;
        // Later tests override earlier ones, and the display limit applies only when no edge rule
        // fired.
        if (x <= 0)
            cursor = kDecreaseLM;
        if (w == 1 && x == W - 1)
            cursor = kDecreaseRM;
        if (cursor == kSizeWE && !c.scaleDown && w >= c.displayWidth)
            cursor = kDecreaseLM;
        return cursor;
    }
    case 7: {
        int cursor = kSizeNS;
        if (y <= 0)
            cursor = kDecreaseTM;
        if (h == 1 && y == H - 1)
            cursor = kDecreaseBM;
        if (cursor == kSizeNS && !c.scaleDown && h >= c.displayHeight)
            cursor = kDecreaseTM;
        return cursor;
    }
    case 8: {
        int cursor = kSizeWE;
        if (x + w >= W)
            cursor = kDecreaseRM;
        if (w == 1 && x == 0)
            cursor = kDecreaseLM;
        if (cursor == kSizeWE && !c.scaleDown && w >= c.displayWidth)
            cursor = kDecreaseRM;
        return cursor;
    }
    case 9: {
        int cursor = kSizeNS;
        if (y + h >= H)
            cursor = kDecreaseBM;
        if (h == 1 && y == 0)
            cursor = kDecreaseTM;
        if (cursor == kSizeNS && !c.scaleDown && h >= c.displayHeight)
            cursor = kDecreaseBM;
        return cursor;
    }
    default:
        return kDefault;
    }
}

void SelectionGrab(const TSelectionState &s, const TSelectionContext &c, int code, double x, double y,
                   int32_t &grabX, int32_t &grabY)
{
    const double scale = c.scale > 0 ? c.scale : 1.0;
    grabX = Trunc(x / scale - s.x);
    grabY = Trunc(y / scale - s.y);
    const int32_t w = s.w, h = s.h, hw = w / 2, hh = h / 2;
    // The offset is relative to the handle's point: corner 4 of (10, 10, 20, 20) grabbed at (31,
    // 29), scale 1, gives (1, -1); a drag to (41, 39) then makes it 30 x 30.
    switch (code) {
    case 3: grabX -= w; break;
    case 4: grabX -= w; grabY -= h; break;
    case 5: grabY -= h; break;
    case 6: grabY -= hh; break;
    case 7: grabX -= hw; break;
    case 8: grabX -= w; grabY -= hh; break;
    case 9: grabX -= hw; grabY -= h; break;
    default: break;
    }
}

namespace {

// One handle's rule: false when the point lies beyond the opposite side
// (the handle then becomes the opposite one).
bool ApplyHandle(TSelectionState &s, int &handle, int32_t px, int32_t py)
{
    const int32_t x = s.x, y = s.y, w = s.w, h = s.h;
    switch (handle) {
    case 2:
        // The test is strict: a point on the opposite side leaves size 0, which SelectionDrag
        // raises to 1.
        if (px > x + w || py > y + h) { handle = 4; return false; }
        s.w = std::abs(x + w - px); s.h = std::abs(y + h - py); s.x = px; s.y = py;
        return true;
    case 3:
        if (px < x || py > y + h) { handle = 5; return false; }
        s.w = std::abs(px - x); s.h = std::abs(y + h - py); s.y = py;
        return true;
    case 4:
        if (px < x || py < y) { handle = 2; return false; }
        s.w = std::abs(px - x); s.h = std::abs(py - y);
        return true;
    case 5:
        if (px > x + w || py < y) { handle = 3; return false; }
        s.w = std::abs(x + w - px); s.h = std::abs(py - y); s.x = px;
        return true;
    case 6:
        if (px > x + w) { handle = 8; return false; }
        s.w = std::abs(x + w - px); s.x = px;
        return true;
    case 7:
        if (py > y + h) { handle = 9; return false; }
        s.h = std::abs(y + h - py); s.y = py;
        return true;
    case 8:
        if (px < x) { handle = 6; return false; }
        s.w = std::abs(px - x);
        return true;
    case 9:
        if (py < y) { handle = 7; return false; }
        s.h = std::abs(py - y);
        return true;
    default:
        return true;
    }
}

} // namespace

bool SelectionDrag(TSelectionState &s, const TSelectionContext &c, int &handle, int32_t grabX, int32_t grabY,
                   double x, double y)
{
    const double scale = c.scale > 0 ? c.scale : 1.0;
    int32_t px = Trunc(x / scale - grabX);
    int32_t py = Trunc(y / scale - grabY);
    const int32_t W = c.imageWidth, H = c.imageHeight;
    const TSelectionState before = s;
    if (handle == 1) {
        // Right and bottom are pulled in before the floor at 0, so a selection larger than the
        // picture pins to 0.
        if (px + s.w > W)
            px = W - s.w;
        if (py + s.h > H)
            py = H - s.h;
        px = std::max<int32_t>(px, 0);
        py = std::max<int32_t>(py, 0);
        if (px == s.x && py == s.y)
            return false;
        s.x = px;
        s.y = py;
        return true;
    }
    if (handle < 2 || handle > 9)
        return false;
    px = std::clamp<int32_t>(px, 0, W);
    py = std::clamp<int32_t>(py, 0, H);
    // A crossing switches the handle and retries once. A second failure restores the selection:
    // corner 2 of (10, 10, 20, 20) dragged to (35, 5) swaps to 4 and back to 2.
    if (!ApplyHandle(s, handle, px, py) && !ApplyHandle(s, handle, px, py)) {
        s = before;
        return false;
    }
    if (s.w < 1) {
        s.w = 1;
        // A zero width with x equal to W steps one column left to stay inside.
        if (s.x + 1 > W && s.x > 0)
            s.x -= 1;
    }
    if (s.h < 1) {
        s.h = 1;
        if (s.y + 1 > H && s.y > 0)
            s.y -= 1;
    }
    if (!c.scaleDown) {
        if (s.w > c.displayWidth) {
            // Handles on the left keep the right side fixed: display width 128 and a left drag to
            // x 0, width 150, give x 22, width 128.
            if (handle == 2 || handle == 5 || handle == 6)
                s.x = s.x + s.w - c.displayWidth;
            s.w = c.displayWidth;
        }
        if (s.h > c.displayHeight) {
            if (handle == 2 || handle == 3 || handle == 7)
                s.y = s.y + s.h - c.displayHeight;
            s.h = c.displayHeight;
        }
    }
    return s.x != before.x || s.y != before.y || s.w != before.w || s.h != before.h;
}

void ImagePreviewGeometry(int32_t imageWidth, int32_t imageHeight, int32_t areaWidth, int32_t areaHeight,
                          double &scale, int32_t &frameWidth, int32_t &frameHeight)
{
    scale = 1.0;
    // Only shrinks: a picture within the area stays at 1, and a negative area gives 0.
    if (imageWidth > 0 && imageHeight > 0 && (imageWidth > areaWidth || imageHeight > areaHeight))
        scale = std::max(0.0, std::min(double(areaWidth) / imageWidth, double(areaHeight) / imageHeight));
    // Half a picture pixel is added before truncating, plus 16 for the border: 400 x 300 in 200 x
    // 200 gives scale 0.5 and frame 216 x 166.
    frameWidth = Trunc((imageWidth + 0.5) * scale) + 16;
    frameHeight = Trunc((imageHeight + 0.5) * scale) + 16;
}
