/*
 * Implements the display model's pixel work on RGB565 frames in SDRAM, plus its resets, cursor,
 * scaling, repaint rule and cursor slots. A drawing call first cuts its logical rectangle to the
 * current area with CutToArea. NativeRect then turns it through the orientation and origin into a
 * native rectangle, Buffer(bufferOffset) yields the host pointer for one frame, and Row checks
 * every row before it is written. MarkDrawn then decides whether the host repaints now or at the
 * outermost EndDraw. Loops over more than 16 rows call ServeTimeSlice after each row and stop
 * early on a stop request.
 */
#include "simulator_plugin/display/DisplayModel.h"

#include "simulator_plugin/display/PanelTable.h"
#include "simulator_plugin/display/Pen.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <algorithm>
#include <cstring>

namespace simfw {

namespace {
// A run of one colour in 16-byte stores: left to itself the compiler
// stores the run a pixel at a time.
void FillPixels(uint16_t *pixel, int32_t count, uint16_t colour)
{
    // GCC vector of eight 16-bit lanes; adding the colour to a zero vector puts it in every lane.
    typedef uint16_t Pixels8 __attribute__((vector_size(16)));
    const Pixels8 eight = Pixels8{} + colour;
    int32_t i = 0;
    // Whole groups of eight first, the rest one by one: a count of 19 gives two 16-byte stores and
    // three single pixels.
    for (; i + 8 <= count; i += 8)
        std::memcpy(pixel + i, &eight, sizeof eight);
    for (; i < count; ++i)
        pixel[i] = colour;
}
} // namespace

TDisplayModel::TDisplayModel(TFirmware &owner) : firmware(owner) {}

// ------------------------------------------------------------- geometry

uint8_t TDisplayModel::DisplayOrientation() const { return uint8_t(firmware.Orientation() & 3); }

// An odd display orientation swaps the firmware's sizes: a 480 x 272 display at orientation 1 is
// 272 pixels wide natively.
uint32_t TDisplayModel::NativeWidth() const
{
    return (DisplayOrientation() & 1) ? firmware.DisplayHeight() : firmware.DisplayWidth();
}

uint32_t TDisplayModel::NativeHeight() const
{
    return (DisplayOrientation() & 1) ? firmware.DisplayWidth() : firmware.DisplayHeight();
}

uint8_t TDisplayModel::ScreenCount() const { return HasPanel() ? firmware.ScreenBufferCount() : 0; }

// Screen buffers follow the display frame in SDRAM; screen s lies s + 1 frames in, and kMainScreen
// or above is the display at 0. With 480 x 272 (261120 bytes a frame), screen 2 starts at 783360.
uint32_t TDisplayModel::ScreenOffset(uint8_t screen) const
{
    return screen >= kMainScreen ? 0 : (uint32_t(screen) + 1) * FrameBytes();
}

uint16_t *TDisplayModel::Buffer(uint32_t offset)
{
    // No panel means a frame of 0 bytes and no buffer; otherwise the whole frame is taken from the
    // address map for writing.
    const uint64_t bytes = FrameBytes();
    if (bytes == 0)
        return nullptr;
    return reinterpret_cast<uint16_t *>(
        firmware.Memory().Translate(uint32_t(kSimSdramBase + offset), bytes, TAccess::Write));
}

uint16_t *TDisplayModel::Row(uint16_t *buffer, int32_t nx, int32_t ny, int32_t count)
{
    // Every row is checked against its buffer before it is touched; the
    // area invariant keeps this from ever refusing one.
    if (buffer == nullptr || count <= 0)
        return nullptr;
    // 64-bit sum so that a large count cannot wrap past the width check; each refused row is
    // counted.
    if (nx < 0 || ny < 0 || int64_t(nx) + count > int64_t(NativeWidth()) || uint32_t(ny) >= NativeHeight()) {
        ++rowCheckFailures;
        return nullptr;
    }
    return buffer + size_t(ny) * NativeWidth() + size_t(nx);
}

// Logical displacement to native displacement for a number of quarter turns: at 1, logical (3, 5)
// becomes native (5, -3), so logical x runs upwards.
void TDisplayModel::RotateNative(uint8_t o, int32_t x, int32_t y, int32_t &dx, int32_t &dy)
{
    switch (o & 3) {
    case 0:
        dx = x;
        dy = y;
        break;
    case 1:
        dx = y;
        dy = -x;
        break;
    case 2:
        dx = -x;
        dy = -y;
        break;
    default:
        dx = -y;
        dy = x;
        break;
    }
}

// Inverse of RotateNative about origin (ox, oy): at 1, native = origin + (y, -x), hence x = oy -
// ny and y = nx - ox.
void TDisplayModel::ToLogical(uint8_t o, int32_t ox, int32_t oy, int32_t nx, int32_t ny, int32_t &x, int32_t &y)
{
    switch (o & 3) {
    case 0:
        x = nx - ox;
        y = ny - oy;
        break;
    case 1:
        x = oy - ny;
        y = nx - ox;
        break;
    case 2:
        x = ox - nx;
        y = oy - ny;
        break;
    default:
        x = ny - oy;
        y = ox - nx;
        break;
    }
}

void TDisplayModel::ToNative(int32_t x, int32_t y, int32_t &nx, int32_t &ny) const
{
    int32_t dx, dy;
    RotateNative(orientation, x, y, dx, dy);
    nx = originX + dx;
    ny = originY + dy;
}

// Matches RotateNative: one logical step in x is one native row up at 1 (-width) and one row down
// at 3.
int32_t TDisplayModel::PixelStep() const
{
    switch (orientation) {
    case 0:
        return 1;
    case 1:
        return -int32_t(NativeWidth());
    case 2:
        return -1;
    default:
        return int32_t(NativeWidth());
    }
}

// The native corner that logical (0, 0) falls on for the whole display: at 1, x runs up and y
// right, so it is the bottom-left pixel (0, h - 1).
void TDisplayModel::FullScreenOrigin(int32_t &x, int32_t &y) const
{
    const int32_t w = int32_t(NativeWidth()), h = int32_t(NativeHeight());
    switch (DisplayOrientation()) {
    case 0:
        x = 0;
        y = 0;
        break;
    case 1:
        x = 0;
        y = h - 1;
        break;
    case 2:
        x = w - 1;
        y = h - 1;
        break;
    default:
        x = w - 1;
        y = 0;
        break;
    }
}

// Two opposite corners are mapped and ordered so the rectangle has positive size in any turn. At 2
// with origin (479, 271), logical (0, 0, 10, 5) gives corners (479, 271) and (470, 267), so the
// result is (470, 267, 10, 5).
TDisplayModel::TNativeRect TDisplayModel::NativeRect(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    int32_t ax, ay, bx, by;
    ToNative(x, y, ax, ay);
    ToNative(x + w - 1, y + h - 1, bx, by);
    TNativeRect r;
    r.x = std::min(ax, bx);
    r.y = std::min(ay, by);
    r.w = std::max(ax, bx) - r.x + 1;
    r.h = std::max(ay, by) - r.y + 1;
    return r;
}

bool TDisplayModel::CutToArea(int32_t &x, int32_t &y, int64_t &w, int64_t &h) const
{
    // 64-bit ends keep x + w from wrapping; w and h may arrive negative. With x = -5, w = 20 and
    // an area 10 wide, x becomes 0 and w 10.
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + w, y1 = int64_t(y) + h;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, areaWidth);
    y1 = std::min<int64_t>(y1, areaHeight);
    if (x1 <= x0 || y1 <= y0)
        return false;
    x = int32_t(x0);
    y = int32_t(y0);
    w = x1 - x0;
    h = y1 - y0;
    return true;
}

// ------------------------------------------------------------- scaling

uint64_t TDisplayModel::Scale(uint64_t v, uint32_t numerator, uint32_t denominator)
{
    // A zero divisor yields UINT64_MAX, which callers treat as out of range.
    if (denominator == 0)
        return UINT64_MAX;
    // Rounds to nearest through one extra decimal digit: 7 x 2/3 gives 140 / 3 = 46, then (46 + 5)
    // / 10 = 5.
    return (v * numerator * 10 / denominator + 5) / 10;
}

uint16_t TDisplayModel::SetScaling(bool columns, uint32_t numerator, uint32_t denominator)
{
    // Zero in either part is refused with 1005 and leaves both ratios as they were.
    if (numerator == 0 || denominator == 0)
        return 1005;
    if (columns) {
        xNumerator = numerator;
        xDenominator = denominator;
    } else {
        yNumerator = numerator;
        yDenominator = denominator;
    }
    // Since zero is refused every part is at least 1, so scaling is inactive only while all four
    // are 1; 2/2 counts as active.
    scalingActive = xNumerator > 1 || xDenominator > 1 || yNumerator > 1 || yDenominator > 1;
    return 0;
}

// --------------------------------------------------------------- resets

void TDisplayModel::ResetColours(bool)
{
    // Restores the colours, clears inverse, puts the cursor home and sets both ratios to 1/1.
    attributes.background = 0xFFFF;
    attributes.foreground = 0x0000;
    attributes.border = 0x0000;
    attributes.shadow = 0x7BEF;
    attributes.inverse = false;
    attributes.cursorX = attributes.cursorY = 0;
    xNumerator = xDenominator = yNumerator = yDenominator = 1;
    scalingActive = false;
}

void TDisplayModel::ResetScreens()
{
    // Every screen record goes back to undefined, both drawing and showing return to the display,
    // and no geometry is recorded for them.
    for (TScreen &screen : screens)
        screen = TScreen{};
    drawingScreen = visibleScreen = kMainScreen;
    bufferOffset = 0;
    screenGeometry = 0;
}

void TDisplayModel::ResetAttributes()
{
    attributes.blendWeight = 255;
    ResetPen(attributes);
    attributes.shadowOffsetX = attributes.shadowOffsetY = 0;
    attributes.cornerRadius = 5;
    attributes.fillKind = 0;
    // Copies the foreground at the time of the call, so it takes the reset foreground only when
    // ResetColours ran first.
    attributes.fillColour = attributes.foreground;
    attributes.textOrientation = 0;
    effects = TEffectValues{};
    graphicEffectFlags = 0;
    for (TCursorSlot &slot : cursorSlots)
        slot = TCursorSlot{};
}

void TDisplayModel::EraseDisplay()
{
    attributes.cursorX = attributes.cursorY = 0;
    // The bracket holds back the clear's repaint to a single one at EndDraw.
    BeginDraw();
    ClearWindow();
    EndDraw();
}

void TDisplayModel::ColdStartScale(const uint8_t *panelRecord)
{
    pixelsPerCm = PixelsPerCentimetre(firmware.DisplayWidth(), panelRecord);
}

void TDisplayModel::ResetDisplayState(int kind)
{
    // Kind 0 also stops the screen slots and clears the graphic effect flags; zoom returns to 1
    // for every kind.
    if (kind == 0) {
        if (stopScreenSlots)
            stopScreenSlots();
        graphicEffectFlags = 0;
    }
    zoom = 1;
}

// -------------------------------------------------------------- cursor

uint16_t TDisplayModel::SetCursor(uint32_t x, uint32_t y)
{
    // Checked in 32 bits before narrowing to 16; on 1002 or 1003 the cursor stays where it was.
    if (x >= areaWidth)
        return 1002;
    if (y >= areaHeight)
        return 1003;
    attributes.cursorX = uint16_t(x);
    attributes.cursorY = uint16_t(y);
    return 0;
}

// ---------------------------------------------------------------- pixels

uint16_t *TDisplayModel::PixelAddress(int32_t x, int32_t y)
{
    // Area check first, then the native mapping; Row refuses the pixel when there is no buffer.
    if (x < 0 || y < 0 || x >= areaWidth || y >= areaHeight)
        return nullptr;
    int32_t nx, ny;
    ToNative(x, y, nx, ny);
    return Row(Buffer(bufferOffset), nx, ny, 1);
}

void TDisplayModel::PlotPixel(int32_t x, int32_t y, uint16_t colour)
{
    if (uint16_t *pixel = PixelAddress(x, y)) {
        *pixel = BlendPixel(*pixel, colour, attributes.blendWeight);
        MarkDrawn();
    }
}

void TDisplayModel::WriteRow(int32_t x, int32_t y, const uint16_t *source, uint32_t count)
{
    if (source == nullptr || y < 0 || y >= areaHeight)
        return;
    // Pixels left of the area are skipped in the source: x = -3, count 10 on an area 5 wide gives
    // skip 3, run [0, 5) and five pixels from source + 3.
    int64_t first = x, last = int64_t(x) + count; // [first, last)
    const int64_t skip = first < 0 ? -first : 0;
    first += skip;
    last = std::min<int64_t>(last, areaWidth);
    if (last <= first)
        return;
    uint16_t *buffer = Buffer(bufferOffset);
    const int32_t n = int32_t(last - first);
    int32_t nx, ny;
    ToNative(int32_t(first), y, nx, ny);
    // The row is a straight native run (forwards, backwards or along a
    // column): both of its ends inside the buffer hold every pixel.
    int32_t ex, ey;
    ToNative(int32_t(last - 1), y, ex, ey);
    // A row is a straight native run, so checking its first and last pixels covers all of them.
    if (Row(buffer, nx, ny, 1) == nullptr || Row(buffer, ex, ey, 1) == nullptr)
        return;
    uint16_t *pixel = buffer + size_t(ny) * NativeWidth() + size_t(nx);
    const int32_t step = PixelStep();
    const uint16_t *from = source + skip;
    const uint8_t weight = attributes.blendWeight;
    // Only an unturned, opaque row can be copied as a block; every other case walks by PixelStep
    // and blends.
    if (step == 1 && weight == 255) {
        std::memcpy(pixel, from, size_t(n) * 2);
    } else {
        for (int32_t i = 0; i < n; ++i, pixel += step)
            *pixel = BlendPixel(*pixel, from[i], weight);
    }
    MarkDrawn();
}

void TDisplayModel::FillNative(uint16_t *buffer, const TNativeRect &r, uint16_t colour, uint8_t weight)
{
    // Opaque fills write one row segment and copy it as a block into the
    // other rows.
    const uint16_t *model = nullptr;
    for (int32_t row = 0; row < r.h; ++row) {
        uint16_t *pixel = Row(buffer, r.x, r.y + row, r.w);
        if (pixel == nullptr)
            continue;
        // The first row accepted is filled and becomes the model the later rows copy; refused rows
        // are skipped.
        if (weight == 255) {
            if (model != nullptr) {
                std::memcpy(pixel, model, size_t(r.w) * 2);
            } else {
                FillPixels(pixel, r.w, colour);
                model = pixel;
            }
        } else {
            for (int32_t i = 0; i < r.w; ++i)
                pixel[i] = BlendPixel(pixel[i], colour, weight);
        }
        // Tall rectangles check for a stop after each row; a stop leaves the rows below unfilled.
        if (r.h > 16 && ServeTimeSlice())
            break;
    }
}

void TDisplayModel::SelectEffect(uint8_t flags, uint8_t weight)
{
    const TEffectKey key{flags, weight, effects.brightness, effects.contrast, effects.hue, effects.saturation};
    // Generation 0 means nothing was selected yet, so the first call always sets up the table.
    if (effectGeneration != 0 && key == effectKey)
        return;
    effectKey = key;
    // The 65536-entry table is made on first use and cleared when the generation passes 0xFFFF,
    // since only 16 bits hold it.
    if (effectResults.empty() || ++effectGeneration > 0xFFFF) {
        effectResults.assign(65536, 0);
        effectGeneration = 1;
    }
}

void TDisplayModel::EffectNative(uint16_t *buffer, const TNativeRect &r, uint8_t flags)
{
    const uint8_t weight = attributes.blendWeight;
    // Plain opaque inversion skips the table: NOT of an RGB565 value turns each channel c into its
    // maximum minus c.
    const bool invertOnly = flags == kEffectInvert && weight == 255;
    if (!invertOnly)
        SelectEffect(flags, weight);
    uint32_t *results = effectResults.data();
    // The generation sits above the 16-bit result: at generation 3 the tag is 0x30000, and an
    // entry 0x2ABCD is stale and recomputed.
    const uint32_t generation = effectGeneration << 16;
    for (int32_t row = 0; row < r.h; ++row) {
        uint16_t *pixel = Row(buffer, r.x, r.y + row, r.w);
        if (pixel == nullptr)
            continue;
        if (invertOnly) {
            for (int32_t i = 0; i < r.w; ++i)
                pixel[i] = uint16_t(~pixel[i]);
        } else {
            for (int32_t i = 0; i < r.w; ++i) {
                uint32_t &result = results[pixel[i]];
                if ((result & 0xFFFF0000u) != generation)
                    result = generation | BlendPixel(pixel[i], ApplyColourEffects(pixel[i], flags, effects), weight);
                pixel[i] = uint16_t(result);
            }
        }
        if (r.h > 16 && ServeTimeSlice())
            break;
    }
}

void TDisplayModel::MoveNative(uint16_t *from, uint16_t *to, const TNativeRect &source, int32_t dx, int32_t dy)
{
    if (from == nullptr || to == nullptr || source.w <= 0 || source.h <= 0)
        return;
    // Rows are taken in the order that never reads a row already written.
    const bool upwards = from == to && dy > 0;
    for (int32_t i = 0; i < source.h; ++i) {
        const int32_t row = upwards ? source.h - 1 - i : i;
        uint16_t *src = Row(from, source.x, source.y + row, source.w);
        uint16_t *dst = Row(to, source.x + dx, source.y + row + dy, source.w);
        if (src != nullptr && dst != nullptr)
            std::memmove(dst, src, size_t(source.w) * 2);
        if (source.h > 16 && ServeTimeSlice())
            break;
    }
}

void TDisplayModel::FillRect(int32_t x, int32_t y, int64_t w, int64_t h, uint16_t colour)
{
    if (!CutToArea(x, y, w, h))
        return;
    FillNative(Buffer(bufferOffset), NativeRect(x, y, int32_t(w), int32_t(h)), colour, attributes.blendWeight);
    MarkDrawn();
}

// An empty area gives a zero rectangle rather than one of size 1.
void TDisplayModel::AreaInBuffer(int32_t &x, int32_t &y, int32_t &w, int32_t &h) const
{
    if (areaWidth == 0 || areaHeight == 0) {
        x = y = w = h = 0;
        return;
    }
    const TNativeRect r = NativeRect(0, 0, areaWidth, areaHeight);
    x = r.x;
    y = r.y;
    w = r.w;
    h = r.h;
}

void TDisplayModel::BufferSpan(int32_t ny, int32_t nx0, int32_t nx1, uint16_t colour)
{
    int32_t ax, ay, aw, ah;
    AreaInBuffer(ax, ay, aw, ah);
    if (ny < ay || ny >= ay + ah)
        return;
    // Ends are inclusive: an area spanning native x 100..199 and a span 50..150 fill 100..150, 51
    // pixels.
    const int32_t from = std::max(nx0, ax), to = std::min(nx1, ax + aw - 1);
    if (to < from)
        return;
    const TNativeRect r{from, ny, to - from + 1, 1};
    FillNative(Buffer(bufferOffset), r, colour, attributes.blendWeight);
    MarkDrawn();
}

// Paper colour, which is the foreground while inverse is set.
void TDisplayModel::ClearArea(uint32_t w, uint32_t h) { ClearArea(w, h, PaperColour()); }

// Widths go on as 64-bit, so uint32 sizes reach CutToArea without truncation.
void TDisplayModel::ClearArea(uint32_t w, uint32_t h, uint16_t colour)
{
    FillRect(attributes.cursorX, attributes.cursorY, w, h, colour);
}

void TDisplayModel::ClearWindow()
{
    // The slots drawing in this viewport are stopped before the clear.
    if (stopViewportSlots)
        stopViewportSlots();
    attributes.cursorX = attributes.cursorY = 0;
    ClearArea(areaWidth, areaHeight);
}

void TDisplayModel::AdjustArea(uint8_t flags, uint32_t w, uint32_t h)
{
    AdjustRect(flags, attributes.cursorX, attributes.cursorY, w, h);
}

void TDisplayModel::AdjustRect(uint8_t flags, int32_t x, int32_t y, int64_t w, int64_t h)
{
    if (!CutToArea(x, y, w, h))
        return;
    EffectNative(Buffer(bufferOffset), NativeRect(x, y, int32_t(w), int32_t(h)), flags);
    MarkDrawn();
}

void TDisplayModel::ScrollArea(int direction, uint32_t n)
{
    const int32_t w = areaWidth, h = areaHeight;
    const bool vertical = direction == 0 || direction == 2;
    // A scroll of 0, or of the whole extent or more, does nothing, not even a clear.
    if (n == 0 || (vertical ? int64_t(n) >= h : int64_t(n) >= w))
        return;
    const int32_t k = int32_t(n);
    // Source rectangle s, move m and the strip e left to fill with paper. Up by 3 in a 100 x 50
    // area moves rows 3..49 by -3, then fills rows 47..49.
    int32_t sx = 0, sy = 0, sw = w, sh = h, mx = 0, my = 0;
    int32_t ex = 0, ey = 0, ew = w, eh = h;
    switch (direction) {
    case 0: // up
        sy = k;
        sh = h - k;
        my = -k;
        ey = h - k;
        eh = k;
        break;
    case 2: // down
        sh = h - k;
        my = k;
        eh = k;
        break;
    case 1: // left
        sx = k;
        sw = w - k;
        mx = -k;
        ex = w - k;
        ew = k;
        break;
    default: // right
        sw = w - k;
        mx = k;
        ew = k;
        break;
    }
    uint16_t *buffer = Buffer(bufferOffset);
    int32_t ndx, ndy;
    // The logical move is turned into the native one for the current orientation.
    RotateNative(orientation, mx, my, ndx, ndy);
    MoveNative(buffer, buffer, NativeRect(sx, sy, sw, sh), ndx, ndy);
    FillNative(buffer, NativeRect(ex, ey, ew, eh), PaperColour(), attributes.blendWeight);
    MarkDrawn();
}

// ------------------------------------------------------------- repaint

void TDisplayModel::MarkDrawn()
{
    // Drawing on a hidden screen never repaints.
    if (!DrawsOnVisible())
        return;
    changed = true;
    // Outside any BeginDraw bracket the repaint is immediate; inside, changed defers it to
    // EndDraw. A negative nesting count is reset to 0.
    if (drawNesting <= 0) {
        drawNesting = 0;
        changed = false;
        if (TToAppInterface *app = firmware.App())
            app->RefreshDisplay();
    }
}

void TDisplayModel::MarkScreen(uint8_t screen)
{
    // Same rule as MarkDrawn, but for an explicitly named screen compared with the visible one.
    if (screen != visibleScreen)
        return;
    changed = true;
    if (drawNesting <= 0) {
        drawNesting = 0;
        changed = false;
        if (TToAppInterface *app = firmware.App())
            app->RefreshDisplay();
    }
}

void TDisplayModel::EndDraw()
{
    // Only the outermost EndDraw repaints, once, and only if something changed; surplus calls
    // leave the count at 0.
    if (--drawNesting > 0)
        return;
    drawNesting = 0;
    if (changed) {
        changed = false;
        if (TToAppInterface *app = firmware.App())
            app->RefreshDisplay();
    }
}


void TDisplayModel::ForceRefresh()
{
    // Drops any open bracket, so a later EndDraw finds nothing pending.
    drawNesting = 0;
    changed = false;
    if (TToAppInterface *app = firmware.App())
        app->RefreshDisplay();
}

void TDisplayModel::ShowBuffer(uint32_t offset)
{
    // The host is told which SDRAM offset to show before the repaint.
    if (TToAppInterface *app = firmware.App())
        app->SetDisplayOffset(offset);
    ForceRefresh();
}

bool TDisplayModel::ServeTimeSlice()
{
    if (keyScan)
        keyScan();
    // The key scan, when bound, runs before the stop request is read.
    return firmware.StopRequested();
}

// --------------------------------------------------------- cursor slots

uint16_t TDisplayModel::SaveCursor(uint32_t slot)
{
    // Command slots 0..7 live at 1..8; index 0 belongs to the text box.
    if (slot > 7)
        return 1042;
    SaveSlot(slot + 1);
    return 0;
}

void TDisplayModel::SaveSlot(uint32_t index)
{
    // Keeps cursor, colours, inverse, viewport and text state; blend weight, pen and fills are not
    // part of a slot.
    TCursorSlot &s = cursorSlots[index];
    s.used = true;
    s.x = attributes.cursorX;
    s.y = attributes.cursorY;
    s.background = attributes.background;
    s.foreground = attributes.foreground;
    s.border = attributes.border;
    s.shadow = attributes.shadow;
    s.inverse = attributes.inverse;
    s.viewport = currentViewport;
    s.text = attributes.text;
}

uint16_t TDisplayModel::RestoreCursor(uint32_t slot)
{
    if (slot > 7)
        return 1042;
    // 1043 when the slot was never saved.
    if (!cursorSlots[slot + 1].used)
        return 1043;
    RestoreSlot(slot + 1);
    return 0;
}

void TDisplayModel::RestoreSlot(uint32_t index)
{
    const TCursorSlot &s = cursorSlots[index];
    if (!s.used)
        return;
    // The saved viewport comes back only while it still exists on the
    // screen being drawn; the slot never switches screens.
    if (s.viewport != currentViewport && s.viewport < kViewportCount && viewports[s.viewport].defined
        && viewports[s.viewport].screen == drawingScreen)
        SelectViewport(s.viewport, kSelectSaveAttributes | kSelectInternal);
    // Colours come after the viewport selection, so the slot's values are the ones left in place
    // whatever that selection sets.
    attributes.background = s.background;
    attributes.foreground = s.foreground;
    attributes.border = s.border;
    attributes.shadow = s.shadow;
    attributes.inverse = s.inverse;
    attributes.text = s.text;
    // The area may have changed since saving, so an outside cursor goes home.
    if (s.x < areaWidth && s.y < areaHeight) {
        attributes.cursorX = s.x;
        attributes.cursorY = s.y;
    } else {
        attributes.cursorX = attributes.cursorY = 0;
    }
}

} // namespace simfw
