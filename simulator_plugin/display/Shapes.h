#pragma once
// Shapes drawn through the display model: pen lines, circles, ellipses,
// their shadows and fills, fill styles and gradients. Shapes work in
// signed coordinates and are clipped row by row, so a shape may start left
// of or above the area. Within one layer (outline, fill, shadow) every
// pixel is written once, which keeps blended shapes even.
#include "simulator_plugin/display/DisplayModel.h"
#include "simulator_plugin/display/Pen.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace simfw {

// Flags of the shape commands.
enum : uint8_t {
    kShapeRoundCorners = 0x01,
    kShapeShadow = 0x02,
    kShapeMargin = 0x04,
    kShapePlainFill = 0x08,
    kShapeForegroundFill = 0x10,
    kShapeStyleFill = 0x20,
    kShapeNoOutline = 0x40,
    kShapeBlendShadowOnly = 0x80,
};

// The columns [x0, x1] a shape covers on area row y; false when the shape
// has nothing on that row. A pattern fill inside a shape keeps to them.
using TShapeSpans = std::function<bool(int32_t y, int32_t &x0, int32_t &x1)>;

class TShapes {
public:
    explicit TShapes(TDisplayModel &display) : d(display) {}

    // Pen and shape parameters (commands ALT, ALC, ALM, AHS, AHR).
    uint16_t SetPenThickness(uint32_t thickness);
    uint16_t SetCapsStyle(uint32_t caps);
    uint16_t SetEndingMode(uint32_t mode);
    uint16_t SetShadowOffset(int32_t dx, int32_t dy);
    uint16_t SetCornerRadius(uint32_t radius);

    // Lines (DL): from the cursor, which moves to the end point.
    uint16_t DrawLineTo(uint32_t rawX, uint32_t rawY);
    void DrawPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t pattern, uint16_t colour);

    // Circles and ellipses around the cursor (DC, Dc, DY).
    uint16_t DrawCircle(uint32_t rawRadius);
    uint16_t DrawCircleShape(uint8_t flags, uint32_t rawRadius);
    uint16_t DrawEllipse(uint8_t flags, uint32_t rawRx, uint32_t rawRy);
    // A circle shape of radius r pixels, whatever scaling the commands use
    // (the built-in touch screens size their markers in pixels).
    uint16_t DrawCircleShapePixels(uint8_t flags, int32_t r) { return r > 0 ? Shape(flags, r, r) : uint16_t(1006); }

    // Boxes at the cursor (DR).
    uint16_t DrawBox(uint8_t flags, uint32_t rawWidth, uint32_t rawHeight);

    // Fill styles (APC, APG) and fills (DF, Df).
    void SetFillColour(uint32_t rgb);
    uint16_t SetFillGradient(uint8_t kind, uint32_t rawLength, uint32_t start, uint32_t end);
    uint16_t FillArea(uint32_t width, uint32_t height);
    static uint16_t GradientColour(int64_t i, int64_t n, uint32_t start, uint32_t end);
    // The table of a w x h rectangle; its length is the table's.
    void BuildGradient(int32_t w, int32_t h);

    // Test window: the tests look inside through these; the program does not call them.
    const std::vector<uint16_t> &Gradient() const { return gradient; }

    // Span half-widths of a midpoint circle of radius r, by row distance.
    static void CircleSpans(int32_t r, std::vector<int32_t> &halfWidths);

    // The stored-graphic tiling of fill-style kind 2 over (x, y, w, h); bound
    // by the graphics, which also select that kind. Area fills tile with the
    // graphics zoom; a shape's fill tiles unzoomed and only within the
    // shape's spans. Its result is the fill's.
    std::function<uint16_t(uint16_t graphic, int32_t x, int32_t y, int32_t w, int32_t h, bool zoomed,
                           const TShapeSpans *spans)>
        patternFill;

    // A shape's outline drawn as one path of pen lines: each line starts
    // where the last one ended, any end point is taken (the lines are
    // clipped), and the cursor stays. Thin-pen pixels of the path are set
    // once each when the path ends, so a blended path never blends a joint
    // twice.
    void BeginPath(int32_t x, int32_t y, uint16_t colour);
    void PathTo(int32_t x, int32_t y);
    void EndPath();
    static void EllipseSpans(int32_t rx, int32_t ry, std::vector<int32_t> &halfWidths);

private:
    // One clipped span of logical row y from x0 to x1 inclusive.
    void Span(int32_t y, int32_t x0, int32_t x1, uint16_t colour);
    // A span of the current fill style inside the rectangle (rx, ry, rw, rh).
    void StyleSpan(int32_t y, int32_t x0, int32_t x1, int32_t rx, int32_t ry, int32_t rw, int32_t rh);
    void Disc(int32_t cx, int32_t cy, const std::vector<int32_t> &spans, int32_t rx, int32_t ry, bool style,
              uint16_t colour);
    void Ring(int32_t cx, int32_t cy, const std::vector<int32_t> &outer, const std::vector<int32_t> &inner,
              uint16_t colour);
    void Outline(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint16_t colour);
    uint16_t Shape(uint8_t flags, int32_t rx, int32_t ry);
    void ThickOutline(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint16_t colour);
    // The body of a box: fill, then outline. colour overrides both (the
    // shadow pass) when not negative.
    void BoxBody(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t flags, int32_t radius, int32_t colour,
                 uint16_t plainFill);
    void BoxOutline(int32_t x, int32_t y, int32_t w, int32_t h, bool round, int32_t radius, uint16_t colour);
    void CutFrame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t cut, uint16_t colour);
    // The eight-segment outline of a box whose corners are cut by `cut`.
    void CutPath(int32_t x, int32_t y, int32_t w, int32_t h, int32_t cut, uint16_t colour);
    // Fill-style kind 2 inside a shape whose bounding box is (x, y, w, h).
    void PatternShape(int32_t x, int32_t y, int32_t w, int32_t h, const TShapeSpans &spans);
    void Plot(int32_t x, int32_t y, uint16_t colour);

    // Pen lines.
    void ThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t pattern, uint16_t colour, int32_t shiftX,
                  int32_t shiftY);
    void ThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t pattern, uint16_t colour);
    void SolidSegment(double x0, double y0, double x1, double y1, int caps, double ux, double uy, uint16_t colour);
    void FrameSpan(int32_t y, int32_t x0, int32_t x1, uint16_t colour);
    void FrameDot(int32_t cx, int32_t cy, uint16_t colour);

    TDisplayModel &d;
    // The first error of a pattern fill while a shape draws.
    uint16_t fillError = 0;
    // The corner cut of a dashed round-cornered box of the default radius
    // (drawn as the eight-segment path), or -1.
    int32_t outlineCut = -1;
    bool pathActive = false;
    int32_t pathX = 0, pathY = 0;
    uint16_t pathColour = 0;
    std::vector<std::pair<int32_t, int32_t>> pathPixels;
    std::vector<uint16_t> gradient;
    std::vector<uint16_t> row;
    std::vector<int32_t> outerSpans, innerSpans;
    // The native frame of a thick line: the current area's rectangle in
    // buffer axes.
    int32_t frameX = 0, frameY = 0, frameW = 0, frameH = 0;
};

} // namespace simfw
