#pragma once
// The firmware's display model: RGB565 frame buffers in the SDRAM memory,
// the four orientations and the pixel addressing that follows from them,
// the current drawing area with its cursor and attribute set, blending and
// colour effects, coordinate scaling, viewports, screens and the rule that
// decides when the host repaints.
//
// Buffers are named by their SDRAM offset; the host pointer is taken per
// operation through the firmware's address map as a span of W x H pixels,
// so no stored value is ever a host pointer. Every row is cut to its span
// before it is touched.
#include "simulator_plugin/display/Colour.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace simfw {

class TFirmware;

// The text state: what character output takes from "the current settings".
// Part of the attribute block, so that viewports and cursor slots carry it.
struct TTextState {
    enum : uint8_t { NoFont = 0, BuiltinFont = 1, ImageFont = 2 };
    uint8_t fontKind = NoFont;
    uint16_t fontPosition = 0; // directory position of an image font
    uint8_t zoom = 1;          // 1..16
    bool bold = false;
    bool transparent = false;
    bool underline = false;
    int8_t underlineOffset = 0;
    bool noSpacing = false;
    uint16_t horizontalSpacing = 0, verticalSpacing = 0; // unscaled
    bool wrap = true, scroll = true;
    bool lineFeedAfterCr = true;
    uint8_t tabWidth = 8;
    bool escapes = true;
    // Text past the bottom stops output until the cursor moves: the flag
    // holds only while the cursor is where it was set.
    bool overflow = false;
    uint16_t overflowX = 0, overflowY = 0;
};

// The attribute block switched per viewport: everything a drawing command
// takes from "the current settings". Later drawing services add their
// fields here and keep no per-viewport state elsewhere.
struct TDrawingAttributes {
    uint16_t cursorX = 0, cursorY = 0;
    uint16_t background = 0xFFFF;
    uint16_t foreground = 0x0000;
    uint16_t border = 0x0000;
    uint16_t shadow = 0x7BEF;
    bool inverse = false;
    uint8_t blendWeight = 255;
    // Pen and line.
    uint8_t lineStyle = 255;
    uint8_t penThickness = 1;
    uint8_t lineCaps = 0;
    uint8_t endingMode = 0;
    // Shapes and fills.
    int16_t shadowOffsetX = 0, shadowOffsetY = 0;
    uint16_t cornerRadius = 5;
    uint8_t fillKind = 0; // 0 plain colour, 1 gradient, 2 pattern
    uint16_t fillColour = 0x0000;
    uint8_t gradientKind = 0;
    uint16_t gradientLength = 0;         // 0: the filled extent
    uint32_t gradientStart = 0, gradientEnd = 0; // 0xRRGGBB
    uint16_t fillGraphic = 0xFFFF;
    // Text/graphic orientation (quarter turns).
    uint8_t textOrientation = 0;
    TTextState text;
};

class TDisplayModel {
public:
    static constexpr uint8_t kMainScreen = 8;       // record of the display buffer
    static constexpr uint8_t kScreenLetter = 77;    // 'M' in commands
    static constexpr uint8_t kNoViewport = 99;
    static constexpr uint8_t kTerminalViewport = 9;
    static constexpr int kViewportCount = 26;
    static constexpr uint32_t kDescriptionSize = 55;

    explicit TDisplayModel(TFirmware &firmware);

    // --- geometry (the firmware's, never recomputed here) ---
    uint32_t NativeWidth() const;
    uint32_t NativeHeight() const;
    uint8_t DisplayOrientation() const;
    bool HasPanel() const { return NativeWidth() != 0 && NativeHeight() != 0; }
    uint32_t FrameBytes() const { return NativeWidth() * NativeHeight() * 2; }
    uint8_t ScreenCount() const;
    uint32_t ScreenOffset(uint8_t screen) const;

    // --- resets (the steps of the firmware's display reset) ---
    void ResetColours(bool powerOn);
    void ResetScreens();
    void ResetAttributes();
    void ResetViewports();
    void EraseDisplay();
    void ColdStartScale(const uint8_t *panelRecord);
    void ResetDisplayState(int kind);
    uint32_t PixelsPerCm() const { return pixelsPerCm; }

    // --- drawing state ---
    TDrawingAttributes &Attributes() { return attributes; }
    const TDrawingAttributes &Attributes() const { return attributes; }
    uint8_t Orientation() const { return orientation; }
    uint16_t AreaWidth() const { return areaWidth; }
    uint16_t AreaHeight() const { return areaHeight; }
    uint16_t CursorX() const { return attributes.cursorX; }
    uint16_t CursorY() const { return attributes.cursorY; }
    uint16_t SetCursor(uint32_t x, uint32_t y);
    // Background, or foreground while inverse.
    uint16_t PaperColour() const { return attributes.inverse ? attributes.foreground : attributes.background; }
    uint16_t InkColour() const { return attributes.inverse ? attributes.background : attributes.foreground; }

    // Global settings.
    TEffectValues &Effects() { return effects; }
    uint8_t &GraphicEffectFlags() { return graphicEffectFlags; }
    uint8_t &Zoom() { return zoom; }

    // --- coordinate scaling (64-bit; above 0xFFFF counts as out of range) ---
    uint16_t SetScaling(bool columns, uint32_t numerator, uint32_t denominator);
    bool ScalingActive() const { return scalingActive; }
    uint32_t XRatio() const { return xNumerator / xDenominator; }
    uint32_t YRatio() const { return yNumerator / yDenominator; }
    uint64_t ScaleX(uint64_t v) const { return Scale(v, xNumerator, xDenominator); }
    uint64_t ScaleY(uint64_t v) const { return Scale(v, yNumerator, yDenominator); }
    int64_t ScaleSignedX(int32_t v) const { return v < 0 ? -int64_t(ScaleX(uint64_t(-int64_t(v)))) : int64_t(ScaleX(uint64_t(v))); }
    int64_t ScaleSignedY(int32_t v) const { return v < 0 ? -int64_t(ScaleY(uint64_t(-int64_t(v)))) : int64_t(ScaleY(uint64_t(v))); }
    uint64_t UnscaleX(uint64_t v) const { return Scale(v, xDenominator, xNumerator); }
    uint64_t UnscaleY(uint64_t v) const { return Scale(v, yDenominator, yNumerator); }

    // --- pixels of the current target (logical coordinates of the area) ---
    // Address of logical (x, y), or null outside the area or without a buffer.
    uint16_t *PixelAddress(int32_t x, int32_t y);
    // Native pixel of logical (x, y) in the current orientation.
    void ToNative(int32_t x, int32_t y, int32_t &nx, int32_t &ny) const;
    // Distance in pixels between logical neighbours in x.
    int32_t PixelStep() const;
    // One pixel, blended with the weight unless it is 255; clipped to the area.
    void PlotPixel(int32_t x, int32_t y, uint16_t colour);
    // count pixels from (x, y) in x direction, clipped to the area.
    void WriteRow(int32_t x, int32_t y, const uint16_t *source, uint32_t count);
    // w x h from the cursor, cut to the area; the cursor stays.
    void ClearArea(uint32_t w, uint32_t h);
    void ClearArea(uint32_t w, uint32_t h, uint16_t colour);
    void FillRect(int32_t x, int32_t y, int64_t w, int64_t h, uint16_t colour);
    void ClearWindow();
    // The current area's rectangle in buffer coordinates.
    void AreaInBuffer(int32_t &x, int32_t &y, int32_t &w, int32_t &h) const;
    // Buffer row ny from nx0 to nx1 inclusive, cut to the area, blended.
    void BufferSpan(int32_t ny, int32_t nx0, int32_t nx1, uint16_t colour);
    void AdjustArea(uint8_t flags, uint32_t w, uint32_t h);
    void AdjustRect(uint8_t flags, int32_t x, int32_t y, int64_t w, int64_t h);
    // Scroll the area by n logical rows (up/down) or columns (left/right):
    // direction 0 up, 1 left, 2 down, 3 right.
    void ScrollArea(int direction, uint32_t n);

    // --- repaint rule ---
    void BeginDraw() { ++drawNesting; }
    void EndDraw();
    void MarkDrawn();
    void ForceRefresh();
    void ShowBuffer(uint32_t offset);

    // Between rows of long loops: serves a due key scan and reports a stop
    // request, which ends the loop.
    bool ServeTimeSlice();
    std::function<void()> keyScan; // bound by the key input

    // --- viewports ---
    struct TViewport {
        bool defined = false;
        uint8_t screen = 99;
        int32_t originX = 0, originY = 0; // native pixel of the viewport's (0, 0)
        uint16_t x = 0, y = 0;            // where it was placed
        uint16_t width = 0, height = 0;   // in its own orientation
        uint8_t orientation = 0;          // quarter turns on top of the panel's
        uint8_t parent = 99;
        TDrawingAttributes attributes;
    };
    enum : int { kSelectCommand = 1, kSelectSaveAttributes = 2, kSelectInternal = 4 };
    uint16_t SelectViewport(uint32_t n, int flags);
    uint16_t DefineViewport(uint32_t n, uint32_t orientation, uint32_t width, uint32_t height);
    uint16_t CopyViewport(uint32_t screen, uint32_t n, uint32_t copyContent, uint32_t x, uint32_t y);
    void EnterTerminalViewport();
    void LeaveTerminalViewport();
    // Animation slot n draws in viewport 18 + n over the current one.
    uint16_t CaptureViewport(uint8_t slot);
    bool ViewportVisible(uint8_t n) const;
    bool ViewportToDisplay(uint8_t n, int32_t x, int32_t y, int32_t &dx, int32_t &dy) const;
    bool DisplayToViewport(uint8_t n, int32_t dx, int32_t dy, int32_t &x, int32_t &y) const;
    uint8_t CurrentViewport() const { return currentViewport; }
    const TViewport &Viewport(uint8_t n) const { return viewports[n < kViewportCount ? n : 0]; }
    std::function<void(uint8_t viewport)> removeTouchFields; // bound by the touch fields

    // --- cursor save slots (1..8 in the firmware's counting) ---
    uint16_t SaveCursor(uint32_t slot);
    uint16_t RestoreCursor(uint32_t slot);
    // The text box's private slot (before the eight of the commands).
    void SaveTextBoxSlot() { SaveSlot(0); }
    void RestoreTextBoxSlot() { RestoreSlot(0); }

    // --- screens ---
    enum : uint8_t { kScreenUndefined = 0, kScreenComplete = 1, kScreenResized = 2 };
    uint8_t DrawingScreen() const { return drawingScreen; }
    uint8_t VisibleScreen() const { return visibleScreen; }
    uint8_t ScreenState(uint8_t screen) const { return screens[screen < 9 ? screen : 8].state; }
    uint16_t SelectDrawingScreen(uint32_t screen);
    uint16_t SelectVisibleScreen(uint32_t screen);
    uint16_t SaveScreen(uint32_t screen);
    uint16_t CopyScreen(uint32_t screen);
    uint16_t PasteScreen(uint32_t screen);
    uint16_t InvertScreen(uint32_t screen);
    uint16_t ScrollScreen(int direction, uint32_t screen, uint32_t count);
    uint16_t ResizeScreenHeight(uint32_t screen, uint32_t height);
    uint16_t ResizeScreenWidth(uint32_t screen, uint32_t width);
    uint16_t CopyArea(uint32_t w, uint32_t h, uint32_t screen, uint32_t x, uint32_t y);
    // count pixels of a row of screen buffer `screen` from (x, y), read
    // through the address map; pixels outside the display read as 0.
    void ReadScreenRow(uint8_t screen, int32_t x, int32_t y, uint32_t count, uint16_t *out);
    // The 8-byte screen-state answer.
    void ScreenStateAnswer(bool visible, uint8_t out[8]) const;
    std::function<void()> stopScreenSlots;   // bound by the animation slots
    std::function<void()> stopViewportSlots; // the slots drawing in the current viewport

    // Test window: the tests look inside through these; the program does not call them.
    // Rows the span check refused (the area invariant makes this 0).
    uint32_t RowCheckFailures() const { return rowCheckFailures; }
    // Pixel (x, y) in display coordinates of screen buffer `screen` (8: the
    // display), or null outside it.
    const uint16_t *ScreenPixel(uint8_t screen, int32_t x, int32_t y);

private:
    struct TScreen {
        uint8_t state = kScreenUndefined;
        uint8_t currentViewport = 0;
        uint8_t description[kDescriptionSize] = {};
    };
    struct TNativeRect {
        int32_t x = 0, y = 0, w = 0, h = 0;
    };

    static uint64_t Scale(uint64_t v, uint32_t numerator, uint32_t denominator);
    uint16_t *Buffer(uint32_t offset);
    uint16_t *Row(uint16_t *buffer, int32_t nx, int32_t ny, int32_t count);
    TNativeRect NativeRect(int32_t x, int32_t y, int32_t w, int32_t h) const;
    bool CutToArea(int32_t &x, int32_t &y, int64_t &w, int64_t &h) const;
    void FillNative(uint16_t *buffer, const TNativeRect &r, uint16_t colour, uint8_t weight);
    void EffectNative(uint16_t *buffer, const TNativeRect &r, uint8_t flags);
    void SelectEffect(uint8_t flags, uint8_t weight);
    void MoveNative(uint16_t *from, uint16_t *to, const TNativeRect &source, int32_t dx, int32_t dy);
    static void RotateNative(uint8_t orientation, int32_t x, int32_t y, int32_t &dx, int32_t &dy);
    // Runs `draw` with the area set to a frame over the whole native buffer,
    // turned by `turn`, whose (0, 0) is native (fx, fy); the area returns
    // afterwards. Screen pictures are drawn through the graphics in it.
    void InNativeFrame(uint8_t turn, int32_t fx, int32_t fy, int32_t w, int32_t h, const std::function<void()> &draw);
    void FullScreenOrigin(int32_t &x, int32_t &y) const;
    uint8_t FullViewport(uint8_t screen) const { return screen == kMainScreen ? 0 : uint8_t(10 + screen); }
    void LoadViewport(uint8_t n);
    void LoadGeometry(uint8_t n);
    void SaveAttributes();
    static void ToLogical(uint8_t orientation, int32_t ox, int32_t oy, int32_t nx, int32_t ny, int32_t &x, int32_t &y);
    void MarkScreen(uint8_t screen);
    void DescribeScreen(uint8_t screen, uint16_t width, uint16_t height);
    uint16_t DescribedWidth(uint8_t screen) const;
    uint16_t DescribedHeight(uint8_t screen) const;
    uint16_t CheckScreenNumber(uint32_t screen, uint8_t &record) const;
    uint16_t CheckResizableScreen(uint32_t screen, uint8_t &record) const;
    void InitialiseScreen(uint8_t screen);
    void SwitchDrawingScreen(uint8_t screen);
    bool DrawsOnVisible() const { return drawingScreen == visibleScreen; }

    TFirmware &firmware;

    // Current target.
    TDrawingAttributes attributes;
    uint8_t orientation = 0; // effective
    uint16_t areaWidth = 0, areaHeight = 0;
    int32_t originX = 0, originY = 0;
    uint32_t bufferOffset = 0;

    // Global settings.
    bool scalingActive = false;
    uint32_t xNumerator = 1, xDenominator = 1, yNumerator = 1, yDenominator = 1;
    TEffectValues effects;
    uint8_t graphicEffectFlags = 0;
    uint8_t zoom = 1;
    uint32_t pixelsPerCm = 40;

    // Repaint.
    int drawNesting = 0;
    bool changed = false;

    // Viewports and screens.
    TViewport viewports[kViewportCount];
    uint8_t currentViewport = kNoViewport;
    TScreen screens[9];
    uint8_t drawingScreen = kMainScreen;
    uint8_t visibleScreen = kMainScreen;

    struct TCursorSlot {
        bool used = false;
        uint16_t x = 0, y = 0;
        uint16_t background = 0, foreground = 0, border = 0, shadow = 0;
        bool inverse = false;
        uint8_t viewport = 0;
        TTextState text;
    } cursorSlots[9]; // 0: the text box's; 1..8: the commands'
    void SaveSlot(uint32_t index);
    void RestoreSlot(uint32_t index);

    std::vector<uint16_t> scratch;
    // What an adjustment made of each pixel value so far, for the flags,
    // effect values and blend weight of the current generation: an entry
    // is the generation above the result. A value met again is looked up
    // instead of going through HSL once more; a screen rarely holds more
    // than a few thousand colours.
    struct TEffectKey {
        uint8_t flags = 0, weight = 0;
        int brightness = 0, contrast = 0, hue = 0, saturation = 0;
        bool operator==(const TEffectKey &) const = default;
    };
    std::vector<uint32_t> effectResults;
    TEffectKey effectKey;
    uint32_t effectGeneration = 0;
    uint32_t rowCheckFailures = 0;
    uint32_t screenGeometry = 0; // W << 16 | H the screen records were made for
};

} // namespace simfw
