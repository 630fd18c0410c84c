// Screens of the display model: the display buffer (record 8, 'M' in
// commands) and up to eight further frame buffers after it. A screen's
// picture is stored unrotated and packed row after row at its described
// width, so resized screens keep their rows contiguous.
#include "simulator_plugin/display/DisplayModel.h"

#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>
#include <cstring>

namespace simfw {

namespace {
// Writes the low 16 bits of v, least significant byte first; any higher bits are dropped.
void Put16(uint8_t *at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
// Reads back a 16-bit value stored by Put16, least significant byte first.
uint16_t Get16(const uint8_t *at) { return uint16_t(at[0] | (at[1] << 8)); }
} // namespace

// Rebuilds a screen's description from zero. It holds the picture's address in simulated SDRAM at
// bytes 34..37 (least significant first), the colour mode at byte 50, the width at 51 and the
// height at 53. DescribedWidth and DescribedHeight read the size back from here, so the
// description is where a screen's current size is kept.
void TDisplayModel::DescribeScreen(uint8_t screen, uint16_t width, uint16_t height)
{
    uint8_t *d = screens[screen].description;
    std::memset(d, 0, kDescriptionSize);
    const uint32_t address = kSimSdramBase + ScreenOffset(screen);
    for (int i = 0; i < 4; ++i)
        d[34 + i] = uint8_t(address >> (8 * i));
    d[50] = 2 << 3; // colour mode 2: RGB565
    Put16(d + 51, width);
    Put16(d + 53, height);
}

// This is the size last written by DescribeScreen; after a resize it can be smaller than the
// native buffer.
uint16_t TDisplayModel::DescribedWidth(uint8_t screen) const { return Get16(screens[screen].description + 51); }
uint16_t TDisplayModel::DescribedHeight(uint8_t screen) const { return Get16(screens[screen].description + 53); }

// Maps a command's screen argument to a record. The letter selects the main screen, and numbers
// 0..7 are accepted only below ScreenCount(). Anything else gives 1040 and leaves record
// unchanged: with ScreenCount() == 3, an argument of 5 returns 1040.
uint16_t TDisplayModel::CheckScreenNumber(uint32_t screen, uint8_t &record) const
{
    if (screen == kScreenLetter) {
        record = kMainScreen;
        return 0;
    }
    if (screen > 7 || screen >= ScreenCount())
        return 1040;
    record = uint8_t(screen);
    return 0;
}

// Gives a never-used screen a picture. The whole native buffer is painted in the background colour
// at full weight (255), then the screen is described at native size and marked complete.
void TDisplayModel::InitialiseScreen(uint8_t screen)
{
    const TNativeRect all{0, 0, int32_t(NativeWidth()), int32_t(NativeHeight())};
    FillNative(Buffer(ScreenOffset(screen)), all, attributes.background, 255);
    screens[screen].state = kScreenComplete;
    DescribeScreen(screen, uint16_t(NativeWidth()), uint16_t(NativeHeight()));
    MarkScreen(screen);
}

// Moves drawing to another screen while keeping each screen's own viewport. The current attributes
// are saved first. The target's remembered viewport is then loaded if it is still defined and
// still belongs to that screen; otherwise its full viewport is used. A terminal viewport is left
// before the switch and entered again afterwards.
void TDisplayModel::SwitchDrawingScreen(uint8_t screen)
{
    const bool terminal = currentViewport == kTerminalViewport;
    if (terminal)
        LeaveTerminalViewport();
    SaveAttributes();
    uint8_t n = screens[screen].currentViewport;
    if (n >= kViewportCount || !viewports[n].defined || viewports[n].screen != screen)
        n = FullViewport(screen);
    LoadViewport(n);
    if (terminal)
        EnterTerminalViewport();
}

// A resized screen cannot be drawn on (1056), and an undefined one is initialised on first
// selection. The switch only happens when the screen really changes.
uint16_t TDisplayModel::SelectDrawingScreen(uint32_t screenArg)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (screens[s].state == kScreenResized)
        return 1056;
    if (screens[s].state == kScreenUndefined)
        InitialiseScreen(s);
    if (s != drawingScreen)
        SwitchDrawingScreen(s);
    return 0;
}

// The main screen can be shown in any state. Other screens can be shown only once complete, so an
// undefined or resized one gives 1057.
uint16_t TDisplayModel::SelectVisibleScreen(uint32_t screenArg)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (s != kMainScreen && screens[s].state != kScreenComplete)
        return 1057;
    visibleScreen = s;
    ShowBuffer(ScreenOffset(s));
    return 0;
}

// Copies the whole native picture of the drawing screen into screen s. When s is the drawing
// screen itself, nothing moves: it is only described at native size and marked complete. The new
// native-size description also replaces any earlier resize of s.
uint16_t TDisplayModel::SaveScreen(uint32_t screenArg)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (s != drawingScreen) {
        const TNativeRect all{0, 0, int32_t(NativeWidth()), int32_t(NativeHeight())};
        MoveNative(Buffer(ScreenOffset(drawingScreen)), Buffer(ScreenOffset(s)), all, 0, 0);
    }
    screens[s].state = kScreenComplete;
    DescribeScreen(s, uint16_t(NativeWidth()), uint16_t(NativeHeight()));
    MarkScreen(s);
    return 0;
}

// Runs draw with the model's frame temporarily replaced: orientation (turn masked to 0..3), area
// size clamped to 0..65535, and origin at (fx, fy) in the native buffer. All five values are
// restored after draw returns.
void TDisplayModel::InNativeFrame(uint8_t turn, int32_t fx, int32_t fy, int32_t w, int32_t h,
                                  const std::function<void()> &draw)
{
    const uint8_t savedOrientation = orientation;
    const uint16_t savedW = areaWidth, savedH = areaHeight;
    const int32_t savedX = originX, savedY = originY;
    orientation = uint8_t(turn & 3);
    areaWidth = uint16_t(std::clamp(w, 0, 0xFFFF));
    areaHeight = uint16_t(std::clamp(h, 0, 0xFFFF));
    originX = fx;
    originY = fy;
    draw();
    orientation = savedOrientation;
    areaWidth = savedW;
    areaHeight = savedH;
    originX = savedX;
    originY = savedY;
}

// Draws a stored screen over the drawing buffer at its top-left corner, unrotated. Undefined
// screens give 1041, viewports 1..8 are refused with 1058, and copying the drawing screen onto
// itself does nothing.
uint16_t TDisplayModel::CopyScreen(uint32_t screenArg)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (screens[s].state == kScreenUndefined)
        return 1041;
    if (currentViewport >= 1 && currentViewport <= 8)
        return 1058;
    if (s == drawingScreen)
        return 0; // the picture is already there, whole
    // The picture is clipped to the native buffer: a 320-wide description over a 240-wide native
    // buffer draws 240 columns.
    const int32_t w = int32_t(std::min<uint32_t>(DescribedWidth(s), NativeWidth()));
    const int32_t h = int32_t(std::min<uint32_t>(DescribedHeight(s), NativeHeight()));
    // The stored picture is a graphic of its own (the screen's description),
    // drawn unrotated at the buffer's origin.
    InNativeFrame(0, 0, 0, int32_t(NativeWidth()), int32_t(NativeHeight()),
                  [&] { firmware.Graphics().DrawScreenPicture(screens[s].description, 0, 0, 0, 0, w, h); });
    MarkDrawn();
    return 0;
}

// Pastes a stored screen at the text cursor, turned to match the text orientation. The cursor (a,
// b), in display coordinates, is first turned into a start (sx, sy) in the picture's frame, and
// the picture is then drawn from there.
uint16_t TDisplayModel::PasteScreen(uint32_t screenArg)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (screens[s].state == kScreenUndefined)
        return 1041;
    if (currentViewport >= 1 && currentViewport <= 8)
        return 1058;
    const int32_t c = std::min<int32_t>(DescribedWidth(s), int32_t(NativeWidth()));
    const int32_t d = std::min<int32_t>(DescribedHeight(s), int32_t(NativeHeight()));
    if (c == 0 || d == 0)
        return 1011;
    const int32_t a = attributes.cursorX, b = attributes.cursorY;
    const int32_t bigA = firmware.DisplayWidth(), bigB = firmware.DisplayHeight();
    const uint8_t o = DisplayOrientation();
    const uint8_t r = attributes.textOrientation & 3;
    // t is the text orientation relative to the display's, in quarter turns; for o = 1 and r = 3,
    // t = 2.
    const uint8_t t = uint8_t((r - o) & 3);
    // For display orientations that start the picture from its far column or row, h and g shift
    // the start by one less than the picture's width or height.
    const int32_t h = (o == 2 || o == 3) ? c - 1 : 0;
    const int32_t g = (o == 1 || o == 2) ? d - 1 : 0;
    int32_t sx, sy;
    // Worked case: display 320 by 240, cursor (10, 20), o = 0, r = 1. Then t = 1 and h = g = 0, so
    // sx = 240 - 20 - 0 - 1 = 219 and sy = 10.
    switch (t) {
    case 0:
        sx = a - h;
        sy = b - g;
        break;
    case 1:
        sx = bigB - b - h - 1;
        sy = a - g;
        break;
    case 2:
        sx = bigA - a - h - 1;
        sy = bigB - b - g - 1;
        break;
    default:
        sx = b - h;
        sy = bigA - a - g - 1;
        break;
    }
    // The picture goes unrotated into the frame of orientation q, counted
    // from the native buffer; a start left of or above it loses the
    // leading columns or rows.
    const uint8_t q = uint8_t((viewports[currentViewport < kViewportCount ? currentViewport : 0].orientation + r) & 3);
    const int32_t nw = int32_t(NativeWidth()), nh = int32_t(NativeHeight());
    // An odd turn swaps the frame's width and height.
    const int32_t frameW = (q & 1) ? nh : nw, frameH = (q & 1) ? nw : nh;
    int32_t fx = 0, fy = 0;
    // (fx, fy) is the native corner where frame q's origin lies: bottom-left for q = 1,
    // bottom-right for q = 2, top-right for q = 3.
    if (q == 1 || q == 2)
        fy = nh - 1;
    if (q == 2 || q == 3)
        fx = nw - 1;
    // A start of sx = -5 skips the picture's first five columns, so the pasted part begins at
    // frame column 0.
    const int32_t firstColumn = sx < 0 ? -sx : 0, firstRow = sy < 0 ? -sy : 0;
    // The drawing screen's own picture is instead copied pixel by pixel below.
    if (s != drawingScreen) {
        // Another screen's picture is a graphic of its own, drawn in the
        // turned frame.
        if (firstColumn < c && firstRow < d)
            InNativeFrame(q, fx, fy, frameW, frameH, [&] {
                firmware.Graphics().DrawScreenPicture(screens[s].description, sx + firstColumn, sy + firstRow,
                                                      firstColumn, firstRow, c - firstColumn, d - firstRow);
            });
        MarkDrawn();
        return 0;
    }
    // columns and rows are end indexes into the picture, cut where the frame ends; the loops start
    // at firstColumn and firstRow.
    const int32_t columns = std::min(c, frameW - sx), rows = std::min(d, frameH - sy);
    const uint16_t *from = Buffer(ScreenOffset(s));
    uint16_t *to = Buffer(bufferOffset);
    // Without a mapped buffer nothing is pasted, and 0 is still returned.
    if (from == nullptr || to == nullptr)
        return 0;
    // The picture may be pasted onto its own buffer.
    scratch.assign(from, from + size_t(c) * size_t(d));
    const uint8_t weight = attributes.blendWeight;
    int32_t stepX, stepY, rowX, rowY;
    // (stepX, stepY) is one picture column expressed as a native step in frame q, so each row
    // walks the native buffer by additions only.
    RotateNative(q, 1, 0, stepX, stepY);
    for (int32_t py = firstRow; py < rows; ++py) {
        RotateNative(q, sx + firstColumn, sy + py, rowX, rowY);
        int32_t nx = fx + rowX, ny = fy + rowY;
        for (int32_t px = firstColumn; px < columns; ++px, nx += stepX, ny += stepY) {
            // Each pixel is blended at the attributes' blend weight; pixels for which Row returns
            // null are skipped.
            if (uint16_t *pixel = Row(to, nx, ny, 1))
                *pixel = BlendPixel(*pixel, scratch[size_t(py) * c + px], weight);
        }
        // Yielding can end the paste early; rows already drawn stay, and the command still returns
        // 0.
        if (ServeTimeSlice())
            break;
    }
    MarkDrawn();
    return 0;
}

// Complements every 16-bit pixel of a defined screen in place. Pictures are packed at their
// described width, so the first width*height entries are exactly the picture; the count is also
// capped at the native buffer size.
uint16_t TDisplayModel::InvertScreen(uint32_t screenArg)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (screens[s].state == kScreenUndefined)
        return 1041;
    uint16_t *buffer = Buffer(ScreenOffset(s));
    if (buffer == nullptr)
        return 0;
    const size_t count = std::min<size_t>(size_t(DescribedWidth(s)) * DescribedHeight(s),
                                          size_t(NativeWidth()) * NativeHeight());
    for (size_t i = 0; i < count; ++i)
        buffer[i] = uint16_t(~buffer[i]);
    MarkScreen(s);
    return 0;
}

// Shifts a screen's stored picture by rawCount pixels and fills the uncovered rows or columns with
// the paper colour. Directions 0 and 2 scale the count vertically, the others horizontally.
uint16_t TDisplayModel::ScrollScreen(int direction, uint32_t screenArg, uint32_t rawCount)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (screens[s].state == kScreenUndefined)
        return 1041;
    const uint64_t count = (direction == 0 || direction == 2) ? ScaleY(rawCount) : ScaleX(rawCount);
    // The picture is stored unrotated: turn the command's direction.
    const int move = (direction + DisplayOrientation()) & 3; // 0 up, 1 left, 2 down, 3 right
    // A zero count is refused: 1006 for an upward move, 1008 otherwise.
    if (count == 0)
        return move == 0 ? 1006 : 1008;
    const uint32_t w = std::min<uint32_t>(DescribedWidth(s), NativeWidth());
    const uint32_t h = std::min<uint32_t>(DescribedHeight(s), NativeHeight());
    const bool vertical = move == 0 || move == 2;
    // The count must be below both the picture's clipped size and the native size on the moving
    // axis, so at least one row or column survives.
    if (vertical ? (count >= h || count >= NativeHeight()) : (count >= w || count >= NativeWidth()))
        return 1008;
    uint16_t *buffer = Buffer(ScreenOffset(s));
    if (buffer == nullptr)
        return 0;
    const size_t k = size_t(count);
    const uint16_t paper = PaperColour();
    // Byte counts are doubled because pixels are 16-bit, and rows are w pixels apart. Example: w =
    // 320, h = 240, k = 10, move 0: rows 10..239 move up to 0..229, and rows 230..239 become
    // paper.
    switch (move) {
    case 0:
        std::memmove(buffer, buffer + k * w, (h - k) * w * 2);
        std::fill_n(buffer + (h - k) * w, k * w, paper);
        break;
    case 2:
        std::memmove(buffer + k * w, buffer, (h - k) * w * 2);
        std::fill_n(buffer, k * w, paper);
        break;
    // Sideways moves shift each row on its own, so pixels never cross into the next row.
    case 1:
        for (size_t row = 0; row < h; ++row) {
            uint16_t *line = buffer + row * w;
            std::memmove(line, line + k, (w - k) * 2);
            std::fill_n(line + (w - k), k, paper);
        }
        break;
    default:
        for (size_t row = 0; row < h; ++row) {
            uint16_t *line = buffer + row * w;
            std::memmove(line + k, line, (w - k) * 2);
            std::fill_n(line, k, paper);
        }
        break;
    }
    MarkScreen(s);
    return 0;
}

// Only a stored screen that is neither shown nor drawn on may change its size.
uint16_t TDisplayModel::CheckResizableScreen(uint32_t screenArg, uint8_t &s) const
{
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    // The main, drawing and visible screens keep their size; an undefined screen gives 1041.
    if (s == kMainScreen || s == drawingScreen || s == visibleScreen)
        return 1056;
    if (screens[s].state == kScreenUndefined)
        return 1041;
    return 0;
}

// Changes a stored screen's height without moving pixels, since rows are packed at the described
// width. Uncovered rows are painted paper: growing from 100 to 200 rows paints rows 100..199, and
// shrinking from 240 to 100 with a native height of 240 paints rows 100..239. Old rows therefore
// do not come back on a later grow.
uint16_t TDisplayModel::ResizeScreenHeight(uint32_t screenArg, uint32_t rawHeight)
{
    uint8_t s;
    if (uint16_t error = CheckResizableScreen(screenArg, s))
        return error;
    const uint64_t height = ScaleY(rawHeight);
    // The stored picture is native: its rows must also fit the buffer's.
    if (height == 0 || height > firmware.DisplayHeight() || height > NativeHeight())
        return 1008;
    uint16_t *buffer = Buffer(ScreenOffset(s));
    if (buffer == nullptr)
        return 0;
    const uint32_t w = DescribedWidth(s), oldH = DescribedHeight(s), newH = uint32_t(height);
    const uint32_t fillFrom = std::min(oldH, newH), fillTo = newH < oldH ? NativeHeight() : newH;
    if (fillTo > fillFrom)
        std::fill_n(buffer + size_t(fillFrom) * w, size_t(fillTo - fillFrom) * w, PaperColour());
    DescribeScreen(s, uint16_t(w), uint16_t(newH));
    // The screen counts as complete again only when both sizes equal the native ones. Otherwise it
    // is marked resized, which blocks selecting it for drawing or showing.
    screens[s].state = (w == NativeWidth() && newH == NativeHeight()) ? kScreenComplete : kScreenResized;
    return 0;
}

// Changes a stored screen's width by repacking its rows in place; invalid widths give 1007.
uint16_t TDisplayModel::ResizeScreenWidth(uint32_t screenArg, uint32_t rawWidth)
{
    uint8_t s;
    if (uint16_t error = CheckResizableScreen(screenArg, s))
        return error;
    const uint64_t width = ScaleX(rawWidth);
    if (width == 0 || width > firmware.DisplayWidth() || width > NativeWidth())
        return 1007;
    uint16_t *buffer = Buffer(ScreenOffset(s));
    if (buffer == nullptr)
        return 0;
    const size_t oldW = DescribedWidth(s), h = DescribedHeight(s), newW = size_t(width);
    // Shrinking moves rows forwards, starting at row 1 (row 0 is already in place). Each
    // destination lies before its source, so no unmoved row is overwritten. From 320 to 240, row
    // 1's pixels 320..559 move to 240..479.
    if (newW < oldW) {
        for (size_t row = 1; row < h; ++row)
            std::memmove(buffer + row * newW, buffer + row * oldW, newW * 2);
    } else if (newW > oldW) {
        const uint16_t paper = PaperColour();
        for (size_t i = h; i-- > 0;) {
            std::memmove(buffer + i * newW, buffer + i * oldW, oldW * 2);
            std::fill_n(buffer + i * newW + oldW, newW - oldW, paper);
        }
    }
    DescribeScreen(s, uint16_t(newW), uint16_t(h));
    screens[s].state = (newW == NativeWidth() && h == NativeHeight()) ? kScreenComplete : kScreenResized;
    return 0;
}

// Returns a screen's pixel at a display coordinate, or null for an unknown screen or a point
// outside the display. The point is turned by the display orientation and offset by the
// full-screen origin to reach the native buffer.
const uint16_t *TDisplayModel::ScreenPixel(uint8_t screen, int32_t x, int32_t y)
{
    if (screen > kMainScreen || (screen != kMainScreen && screen >= ScreenCount()))
        return nullptr;
    if (x < 0 || y < 0 || x >= firmware.DisplayWidth() || y >= firmware.DisplayHeight())
        return nullptr;
    int32_t fx, fy, nx, ny;
    FullScreenOrigin(fx, fy);
    RotateNative(DisplayOrientation(), x, y, nx, ny);
    return Row(Buffer(ScreenOffset(screen)), fx + nx, fy + ny, 1);
}

// Reads count pixels of one display row into out. Because out is cleared first, pixels outside the
// display, an invalid screen or a row outside the display all read as 0.
void TDisplayModel::ReadScreenRow(uint8_t screen, int32_t x, int32_t y, uint32_t count, uint16_t *out)
{
    if (out == nullptr || count == 0)
        return;
    std::fill_n(out, count, uint16_t(0));
    if (screen > kMainScreen || (screen != kMainScreen && screen >= ScreenCount()))
        return;
    if (y < 0 || y >= firmware.DisplayHeight())
        return;
    // Only the pixels inside the display are read; the rest stay 0.
    const int64_t first = std::max<int64_t>(x, 0);
    // last is exclusive: x = -3 and count = 10 on a 320-wide display give first 0 and last 7,
    // written to out[3..9].
    const int64_t last = std::min<int64_t>(int64_t(x) + count, firmware.DisplayWidth());
    if (first >= last)
        return;
    int32_t fx, fy, ax, ay, bx, by;
    FullScreenOrigin(fx, fy);
    const uint8_t o = DisplayOrientation();
    RotateNative(o, int32_t(first), y, ax, ay);
    RotateNative(o, int32_t(last - 1), y, bx, by);
    ax += fx, ay += fy, bx += fx, by += fy;
    const int64_t w = NativeWidth(), h = NativeHeight();
    // If either end falls outside the native buffer, the row stays all zero.
    if (ax < 0 || ay < 0 || ax >= w || ay >= h || bx < 0 || by < 0 || bx >= w || by >= h)
        return;
    // The row is a straight native run (forwards, backwards or along a
    // column): one read through the address map covers it.
    const int64_t n = last - first;
    const int64_t from = int64_t(ay) * w + ax, to = int64_t(by) * w + bx;
    // Native indexes of successive pixels differ by a constant: 1 or -1 along a native row, or
    // plus or minus w along a native column. Five pixels whose ends are 1000 and 1000 + 4*320 give
    // a step of 320.
    const int64_t step = n > 1 ? (to - from) / (n - 1) : 1;
    const int64_t low = std::min(from, to);
    // One read covers everything from the lower to the higher end index, in bytes. memcpy copies
    // each pixel because the bytes need not be 2-aligned.
    const uint8_t *bytes = firmware.Memory().Read(uint32_t(kSimSdramBase + ScreenOffset(screen) + uint64_t(low) * 2),
                                                  uint64_t(std::max(from, to) - low + 1) * 2);
    if (bytes == nullptr)
        return;
    for (int64_t i = 0; i < n; ++i)
        std::memcpy(out + (first - x) + i, bytes + (from - low + i * step) * 2, 2);
}

// Copies a rectangle of the current area, starting at the cursor, to screen s at display position
// (x, y). Width and height are clipped to what remains of the area after the cursor and of the
// display after (x, y). A result of zero or less copies nothing and still returns 0.
uint16_t TDisplayModel::CopyArea(uint32_t rawW, uint32_t rawH, uint32_t screenArg, uint32_t rawX, uint32_t rawY)
{
    uint8_t s;
    if (uint16_t error = CheckScreenNumber(screenArg, s))
        return error;
    if (screens[s].state == kScreenResized)
        return 1056;
    const uint64_t w = ScaleX(rawW), h = ScaleY(rawH), x = ScaleX(rawX), y = ScaleY(rawY);
    if (w == 0 || h == 0)
        return 1006;
    if (x >= firmware.DisplayWidth() || w > areaWidth)
        return 1002;
    if (y >= firmware.DisplayHeight() || h > areaHeight)
        return 1003;
    // An undefined target is initialised first, so everything outside the copy is background.
    if (screens[s].state == kScreenUndefined)
        InitialiseScreen(s);
    const int32_t cx = attributes.cursorX, cy = attributes.cursorY;
    int64_t cw = int64_t(w), ch = int64_t(h);
    cw = std::min<int64_t>({cw, int64_t(areaWidth) - cx, int64_t(firmware.DisplayWidth()) - int64_t(x)});
    ch = std::min<int64_t>({ch, int64_t(areaHeight) - cy, int64_t(firmware.DisplayHeight()) - int64_t(y)});
    if (cw <= 0 || ch <= 0)
        return 0;
    uint16_t *from = Buffer(bufferOffset);
    uint16_t *to = Buffer(ScreenOffset(s));
    int32_t fx, fy, tx, ty;
    FullScreenOrigin(fx, fy);
    RotateNative(DisplayOrientation(), int32_t(x), int32_t(y), tx, ty);
    tx += fx;
    ty += fy;
    if (orientation == DisplayOrientation()) {
        // Same turn on both sides: whole native rows move, overlap-safe.
        int32_t sx, sy;
        ToNative(cx, cy, sx, sy);
        MoveNative(from, to, NativeRect(cx, cy, int32_t(cw), int32_t(ch)), tx - sx, ty - sy);
    } else if (from != nullptr && to != nullptr) {
        scratch.resize(size_t(cw) * size_t(ch));
        for (int32_t j = 0; j < ch; ++j)
            for (int32_t i = 0; i < cw; ++i) {
                const uint16_t *pixel = PixelAddress(cx + i, cy + j);
                scratch[size_t(j) * cw + i] = pixel ? *pixel : 0;
            }
        for (int32_t j = 0; j < ch; ++j)
            for (int32_t i = 0; i < cw; ++i) {
                int32_t dx, dy;
                RotateNative(DisplayOrientation(), i, j, dx, dy);
                if (uint16_t *pixel = Row(to, tx + dx, ty + dy, 1))
                    *pixel = scratch[size_t(j) * cw + i];
            }
    }
    MarkScreen(s);
    return 0;
}

// Fills the eight-byte state answer for the visible or the drawing screen. The bytes are: screen
// number (the main screen as its letter), viewport number (0 when 10 or above), that viewport's
// orientation, text orientation, then cursor X and Y unscaled, capped at 65535 and stored high
// byte first. The drawing screen reports live attributes; another screen reports those saved with
// its remembered viewport.
void TDisplayModel::ScreenStateAnswer(bool visible, uint8_t out[8]) const
{
    const uint8_t s = visible ? visibleScreen : drawingScreen;
    const bool current = s == drawingScreen;
    const uint8_t n = current ? currentViewport : screens[s].currentViewport;
    const uint8_t safe = n < kViewportCount ? n : 0;
    const TDrawingAttributes &a = current ? attributes : viewports[safe].attributes;
    out[0] = s == kMainScreen ? kScreenLetter : s;
    out[1] = n < 10 ? n : 0;
    out[2] = viewports[safe].orientation;
    out[3] = a.textOrientation;
    const uint64_t x = std::min<uint64_t>(UnscaleX(a.cursorX), 0xFFFF);
    const uint64_t y = std::min<uint64_t>(UnscaleY(a.cursorY), 0xFFFF);
    out[4] = uint8_t(x >> 8);
    out[5] = uint8_t(x);
    out[6] = uint8_t(y >> 8);
    out[7] = uint8_t(y);
}

} // namespace simfw
