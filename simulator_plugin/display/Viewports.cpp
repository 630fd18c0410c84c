// The viewport table of the display model: the full-screen viewports of the
// display buffer and the screens, the user's viewports 1..8, the terminal
// viewport 9 and the animation viewports 18..25.
#include "simulator_plugin/display/DisplayModel.h"

#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>

namespace simfw {

namespace {
// Largest width and height a viewport of relative orientation o may take
// from (cx, cy) of a w x h area.
void FitFrom(uint8_t o, int64_t cx, int64_t cy, int64_t w, int64_t h, int64_t &maxW, int64_t &maxH)
{
    // The room depends on which corner the turned viewport grows from. Example: in a 320x240 area
    // from (100, 50), o 0 gives 220x190, o 1 gives 51x220, o 2 gives 101x51, and o 3 gives
    // 190x101.
    switch (o & 3) {
    case 0:
        maxW = w - cx;
        maxH = h - cy;
        break;
    case 1:
        maxW = cy + 1;
        maxH = w - cx;
        break;
    case 2:
        maxW = cx + 1;
        maxH = cy + 1;
        break;
    default:
        maxW = h - cy;
        maxH = cx + 1;
        break;
    }
    // An empty area leaves no room, whatever the cursor.
    if (w <= 0 || h <= 0)
        maxW = maxH = 0;
}
} // namespace

void TDisplayModel::SaveAttributes()
{
    // With no viewport current, the live attributes are stored nowhere.
    if (currentViewport >= kViewportCount)
        return;
    viewports[currentViewport].attributes = attributes;
    // The terminal viewport shares its parent's attribute set.
    if (currentViewport == kTerminalViewport && viewports[currentViewport].parent < kViewportCount)
        viewports[viewports[currentViewport].parent].attributes = attributes;
}

// Loads the geometry only; callers choose whether the attributes follow. A screen index of 9 or
// more falls back to the main screen. Entries 0..17 other than the terminal become their screen's
// current viewport, while capture slots do not.
void TDisplayModel::LoadGeometry(uint8_t n)
{
    const TViewport &entry = viewports[n];
    currentViewport = n;
    drawingScreen = entry.screen < 9 ? entry.screen : kMainScreen;
    bufferOffset = ScreenOffset(drawingScreen);
    originX = entry.originX;
    originY = entry.originY;
    orientation = uint8_t((DisplayOrientation() + entry.orientation) & 3);
    areaWidth = entry.width;
    areaHeight = entry.height;
    if (n != kTerminalViewport && n <= 17)
        screens[drawingScreen].currentViewport = n;
}

void TDisplayModel::LoadViewport(uint8_t n)
{
    LoadGeometry(n);
    attributes = viewports[n].attributes;
}

// The geometry key packs native width into the high 16 bits and height into the low. Each entry is
// reset to the live attributes with the cursor at home, and full-screen entries are built for the
// main screen and each existing screen. The old cursor survives only if it lies inside viewport 0.
void TDisplayModel::ResetViewports()
{
    // Screen contents made for another geometry mean nothing now.
    const uint32_t geometry = NativeWidth() << 16 | NativeHeight();
    if (geometry != screenGeometry) {
        for (uint8_t s = 0; s < 8; ++s)
            screens[s] = TScreen{};
        screenGeometry = geometry;
    }
    TDrawingAttributes fresh = attributes;
    fresh.cursorX = fresh.cursorY = 0;
    for (TViewport &entry : viewports) {
        entry = TViewport{};
        entry.attributes = fresh;
    }
    int32_t ox, oy;
    FullScreenOrigin(ox, oy);
    const uint8_t count = ScreenCount();
    for (uint8_t s = 0; s <= kMainScreen; ++s) {
        if (s != kMainScreen && s >= count)
            continue;
        TViewport &entry = viewports[FullViewport(s)];
        entry.defined = true;
        entry.screen = s;
        entry.originX = ox;
        entry.originY = oy;
        entry.width = firmware.DisplayWidth();
        entry.height = firmware.DisplayHeight();
        entry.parent = FullViewport(s);
        screens[s].currentViewport = FullViewport(s);
        if (screens[s].state == kScreenResized)
            screens[s].state = kScreenComplete;
        if (screens[s].state == kScreenComplete || s == kMainScreen)
            DescribeScreen(s, uint16_t(NativeWidth()), uint16_t(NativeHeight()));
    }
    screens[kMainScreen].state = kScreenComplete;
    // No entry counts as current until LoadViewport(0) below.
    currentViewport = kNoViewport;
    // Only a change of visible screen tells the application the display offset is back to 0.
    if (visibleScreen != kMainScreen) {
        visibleScreen = kMainScreen;
        if (TToAppInterface *app = firmware.App())
            app->SetDisplayOffset(0);
    }
    drawingScreen = kMainScreen;
    const uint16_t cursorX = attributes.cursorX, cursorY = attributes.cursorY;
    LoadViewport(0);
    attributes.cursorX = cursorX < areaWidth ? cursorX : 0;
    attributes.cursorY = cursorY < areaHeight ? cursorY : 0;
}

// Number 0 on another drawing screen means that screen's full viewport and lifts the command
// limit. Commands reach 0..9 only, and entries above 17 need kSelectInternal. Reselecting the
// current viewport returns 0 without touching the attributes.
uint16_t TDisplayModel::SelectViewport(uint32_t n, int flags)
{
    if (n == 0 && drawingScreen != kMainScreen) {
        n = FullViewport(drawingScreen);
        flags &= ~kSelectCommand;
    }
    if ((flags & kSelectCommand) && n > 9)
        return 1005;
    if (n >= kViewportCount || (n > 17 && !(flags & kSelectInternal)))
        return 1005;
    if (n == currentViewport)
        return 0;
    if (!viewports[n].defined)
        return 1051;
    if (flags & kSelectSaveAttributes)
        SaveAttributes();
    LoadViewport(uint8_t(n));
    return 0;
}

// Refused while viewports 1..9 are current. The scaled size must fit the room from the cursor for
// orientation o; e.g. in a 320x240 area from (100, 50), o 0 with width 300 returns 1007. A screen
// using slot n as its current viewport falls back to its full one, and the new orientation adds to
// the parent's.
uint16_t TDisplayModel::DefineViewport(uint32_t n, uint32_t o, uint32_t rawWidth, uint32_t rawHeight)
{
    if (currentViewport >= 1 && currentViewport <= 9)
        return 1058;
    if (n == 0 || n > 8 || o > 3)
        return 1005;
    const uint64_t width = ScaleX(rawWidth), height = ScaleY(rawHeight);
    const uint16_t cx = attributes.cursorX, cy = attributes.cursorY;
    int64_t maxW, maxH;
    FitFrom(uint8_t(o), cx, cy, areaWidth, areaHeight, maxW, maxH);
    if (width == 0 || int64_t(width) > maxW)
        return 1007;
    if (height == 0 || int64_t(height) > maxH)
        return 1008;
    if (removeTouchFields)
        removeTouchFields(uint8_t(n));
    TViewport &entry = viewports[n];
    if (entry.screen < 9 && screens[entry.screen].currentViewport == n)
        screens[entry.screen].currentViewport = FullViewport(entry.screen);
    const uint8_t parentOrientation = currentViewport < kViewportCount ? viewports[currentViewport].orientation : 0;
    entry.defined = true;
    entry.screen = drawingScreen;
    ToNative(cx, cy, entry.originX, entry.originY);
    entry.x = cx;
    entry.y = cy;
    entry.width = uint16_t(width);
    entry.height = uint16_t(height);
    entry.orientation = uint8_t((parentOrientation + o) & 3);
    entry.parent = currentViewport;
    entry.attributes = attributes;
    entry.attributes.cursorX = entry.attributes.cursorY = 0;
    return 0;
}

// Copies the current user viewport 1..8 into slot n on a target screen, at a display position.
// kScreenLetter names the main screen. The size is the current area, shrunk to the room from that
// position, and an undefined target screen is initialised first.
uint16_t TDisplayModel::CopyViewport(uint32_t screenArg, uint32_t n, uint32_t copyContent, uint32_t rawX,
                                     uint32_t rawY)
{
    uint8_t target;
    if (screenArg == kScreenLetter)
        target = kMainScreen;
    else if (screenArg > 7)
        return 1005;
    else if (screenArg >= ScreenCount())
        return 1040;
    else
        target = uint8_t(screenArg);
    if (n == 0 || n > 8)
        return 1005;
    if (currentViewport < 1 || currentViewport > 8)
        return 1051;
    if (screens[target].state == kScreenResized)
        return 1056;
    const uint64_t x = ScaleX(rawX), y = ScaleY(rawY);
    const int64_t fullW = firmware.DisplayWidth(), fullH = firmware.DisplayHeight();
    // Clamped before the signed cast so very large values cannot become negative and pass.
    if (int64_t(std::min<uint64_t>(x, INT64_MAX)) >= fullW)
        return 1002;
    if (int64_t(std::min<uint64_t>(y, INT64_MAX)) >= fullH)
        return 1003;
    const TViewport &source = viewports[currentViewport];
    int64_t maxW, maxH;
    FitFrom(source.orientation, int64_t(x), int64_t(y), fullW, fullH, maxW, maxH);
    const int64_t width = std::min<int64_t>(areaWidth, maxW), height = std::min<int64_t>(areaHeight, maxH);
    if (width <= 0)
        return 1007;
    if (height <= 0)
        return 1008;
    if (screens[target].state == kScreenUndefined)
        InitialiseScreen(target);

    // The source entry keeps the live attributes, and the copy takes the same set.
    SaveAttributes();
    TViewport copy = source;
    copy.attributes = attributes;
    copy.defined = true;
    copy.screen = target;
    copy.x = uint16_t(x);
    copy.y = uint16_t(y);
    copy.width = uint16_t(width);
    copy.height = uint16_t(height);
    copy.parent = FullViewport(target);
    int32_t fx, fy, dx, dy;
    FullScreenOrigin(fx, fy);
    // The origin is the full-screen origin plus the position turned by the display orientation.
    RotateNative(DisplayOrientation(), int32_t(x), int32_t(y), dx, dy);
    copy.originX = fx + dx;
    copy.originY = fy + dy;

    if (copyContent != 0) {
        // Source and copy share the effective orientation, so the pixels
        // move as one native rectangle.
        uint16_t *from = Buffer(bufferOffset);
        uint16_t *to = Buffer(ScreenOffset(target));
        // The pixel offset is the distance between the copy's native origin and the current one.
        MoveNative(from, to, NativeRect(0, 0, int32_t(width), int32_t(height)), copy.originX - originX,
                   copy.originY - originY);
        MarkScreen(target);
    }
    TViewport &entry = viewports[n];
    // The screen that slot n belonged to stops using it as its current viewport.
    if (entry.screen < 9 && entry.screen != target && screens[entry.screen].currentViewport == n)
        screens[entry.screen].currentViewport = FullViewport(entry.screen);
    entry = copy;
    // When slot n is current, its geometry reloads but the live attributes stay, with the cursor
    // homed if it now falls outside.
    if (n == currentViewport) {
        const TDrawingAttributes kept = attributes;
        LoadGeometry(uint8_t(n));
        attributes = kept;
        if (attributes.cursorX >= areaWidth || attributes.cursorY >= areaHeight)
            attributes.cursorX = attributes.cursorY = 0;
    }
    return 0;
}

// Covers the same rectangle turned by the text orientation, swapping width and height for odd
// turns. The parent's attributes are saved first. Example: 320x240 with t 1 gives a 240x320 entry,
// and cursor (10, 20) becomes (219, 10).
void TDisplayModel::EnterTerminalViewport()
{
    if (currentViewport == kTerminalViewport || currentViewport >= kViewportCount)
        return;
    const uint8_t parent = currentViewport;
    const uint8_t t = attributes.textOrientation & 3;
    const int32_t w = areaWidth, h = areaHeight;
    // The same rectangle, entered from the corner that the turn makes its
    // (0, 0).
    int32_t cornerX = 0, cornerY = 0;
    if (t == 1 || t == 2)
        cornerY = h - 1;
    if (t == 2 || t == 3)
        cornerX = w - 1;
    TViewport &entry = viewports[kTerminalViewport];
    entry.defined = true;
    entry.screen = drawingScreen;
    ToNative(std::max(cornerX, 0), std::max(cornerY, 0), entry.originX, entry.originY);
    entry.x = viewports[parent].x;
    entry.y = viewports[parent].y;
    entry.width = uint16_t((t & 1) ? h : w);
    entry.height = uint16_t((t & 1) ? w : h);
    entry.orientation = uint8_t((viewports[parent].orientation + t) & 3);
    entry.parent = parent;
    const int32_t px = attributes.cursorX, py = attributes.cursorY;
    int32_t vx = px, vy = py;
    switch (t) {
    case 1:
        vx = h - 1 - py;
        vy = px;
        break;
    case 2:
        vx = w - 1 - px;
        vy = h - 1 - py;
        break;
    case 3:
        vx = py;
        vy = w - 1 - px;
        break;
    default:
        break;
    }
    viewports[parent].attributes = attributes;
    LoadGeometry(kTerminalViewport);
    attributes.cursorX = uint16_t(std::max(vx, 0));
    attributes.cursorY = uint16_t(std::max(vy, 0));
}

void TDisplayModel::LeaveTerminalViewport()
{
    if (currentViewport != kTerminalViewport)
        return;
    const TViewport &entry = viewports[kTerminalViewport];
    const uint8_t parent = entry.parent < kViewportCount ? entry.parent : 0;
    // The turn is recovered from the orientation difference and mapped back. The example above
    // returns (219, 10) to (10, 20).
    const uint8_t t = uint8_t((entry.orientation - viewports[parent].orientation) & 3);
    const int32_t w = viewports[parent].width, h = viewports[parent].height;
    const int32_t vx = attributes.cursorX, vy = attributes.cursorY;
    int32_t px = vx, py = vy;
    switch (t) {
    case 1:
        px = vy;
        py = h - 1 - vx;
        break;
    case 2:
        px = w - 1 - vx;
        py = h - 1 - vy;
        break;
    case 3:
        px = w - 1 - vy;
        py = vx;
        break;
    default:
        break;
    }
    // The terminal's attributes stay live in the parent, with only the cursor mapped back.
    viewports[kTerminalViewport].defined = false;
    LoadGeometry(parent);
    attributes.cursorX = uint16_t(std::max(px, 0));
    attributes.cursorY = uint16_t(std::max(py, 0));
}

uint16_t TDisplayModel::CaptureViewport(uint8_t slot)
{
    // Slots 0..7 map to entries 18..25, each a copy of the current viewport with the live
    // attributes and the current viewport as parent.
    if (slot > 7)
        return 1014;
    if (currentViewport >= kViewportCount)
        return 1051;
    TViewport &entry = viewports[18 + slot];
    entry = viewports[currentViewport];
    entry.attributes = attributes;
    entry.parent = currentViewport;
    entry.defined = true;
    return 0;
}

bool TDisplayModel::ViewportVisible(uint8_t n) const
{
    return n < kViewportCount && viewports[n].defined && viewports[n].screen == visibleScreen;
}

// Turns the point by the effective orientation, adds the native origin, and converts it to display
// coordinates against the full-screen origin. It does not check bounds.
bool TDisplayModel::ViewportToDisplay(uint8_t n, int32_t x, int32_t y, int32_t &dx, int32_t &dy) const
{
    if (n >= kViewportCount || !viewports[n].defined)
        return false;
    const TViewport &entry = viewports[n];
    int32_t rx, ry;
    RotateNative(uint8_t((DisplayOrientation() + entry.orientation) & 3), x, y, rx, ry);
    int32_t fx, fy;
    FullScreenOrigin(fx, fy);
    ToLogical(DisplayOrientation(), fx, fy, entry.originX + rx, entry.originY + ry, dx, dy);
    return true;
}

// The inverse of ViewportToDisplay. It returns true only when the point lands inside the viewport.
bool TDisplayModel::DisplayToViewport(uint8_t n, int32_t dx, int32_t dy, int32_t &x, int32_t &y) const
{
    if (n >= kViewportCount || !viewports[n].defined)
        return false;
    const TViewport &entry = viewports[n];
    int32_t fx, fy, rx, ry;
    FullScreenOrigin(fx, fy);
    RotateNative(DisplayOrientation(), dx, dy, rx, ry);
    ToLogical(uint8_t((DisplayOrientation() + entry.orientation) & 3), entry.originX, entry.originY, fx + rx,
              fy + ry, x, y);
    return x >= 0 && y >= 0 && x < entry.width && y < entry.height;
}

} // namespace simfw
