/*
 * Rasterises the shape commands into the display model d. Pen, fill, shadow and radius settings
 * are checked and stored in d's current attributes. Circles, ellipses and boxes become tables of
 * per-row half-widths, filled one clipped span at a time. Thin lines step pixel by pixel in area
 * coordinates, while pens of three or more are drawn in native buffer coordinates as rows of a
 * convex band, clipped to the area's frame. The span tables, the gradient table (which
 * BuildGradient must fill before StyleSpan reads it), the path pixel list and fillError are
 * members shared between calls; pixels gathered between BeginPath and EndPath are plotted once
 * each.
 */
#include "simulator_plugin/display/Shapes.h"

#include "simulator_plugin/firmware/Utilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace simfw {

namespace {
// Coordinate bound for spans; Clamp32 narrows 64-bit values into plus or minus this range before
// they become int32.
constexpr int32_t kMaxSpan = 0x7FFFFFF;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, -kMaxSpan, kMaxSpan)); }

// Points of a one-pixel outline, each once: (dx, dy) around the centre.
void CircleOutline(int32_t r, std::vector<std::pair<int32_t, int32_t>> &points)
{
    // Midpoint circle: the decision value starts at 3 - 2r, and each step emits the eight
    // symmetric points. Octant boundaries and the axes repeat points, so the list is sorted by
    // row, then column, and duplicates are removed. For r = 1 the four points (0, ±1) and (±1, 0)
    // remain; r = 0 leaves only the centre.
    points.clear();
    int64_t d = 3 - 2 * int64_t(r);
    int32_t i = 0, c = r;
    while (c >= i) {
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                points.emplace_back(sx * i, sy * c);
                points.emplace_back(sx * c, sy * i);
            }
        if (d < 0) {
            d += 4 * int64_t(i) + 6;
        } else {
            d += 4 * int64_t(i) + 10 - 4 * int64_t(c);
            --c;
        }
        ++i;
    }
    std::sort(points.begin(), points.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
}

// Midpoint ellipse in the first quadrant; take(x, y) for every step.
template <class TTake> void EllipseQuadrant(int32_t rx, int32_t ry, TTake take)
{
    using i128 = __int128;
    // Uses 128-bit arithmetic because terms such as 4 rx² ry² exceed 64 bits for large radii.
    const i128 rx2 = i128(rx) * rx, ry2 = i128(ry) * ry;
    int32_t x = 0, y = ry;
    i128 px = 0, py = 2 * rx2 * y;
    // In the first region x changes faster than y (px < py); the decision values are scaled by 4
    // so they stay integral.
    i128 p = 4 * ry2 - 4 * rx2 * ry + rx2;
    while (px < py) {
        take(x, y);
        ++x;
        px += 2 * ry2;
        if (p < 0) {
            p += 4 * ry2 + 4 * px;
        } else {
            --y;
            py -= 2 * rx2;
            p += 4 * ry2 + 4 * px - 4 * py;
        }
    }
    // The second region's decision value, at the midpoint (x + 1/2, y - 1), is also scaled by 4; y
    // now steps down to the axis.
    p = ry2 * (2 * i128(x) + 1) * (2 * i128(x) + 1) + 4 * rx2 * (i128(y) - 1) * (i128(y) - 1) - 4 * rx2 * ry2;
    int32_t lastOnAxis = -1;
    while (y >= 0) {
        take(x, y);
        if (y == 0)
            lastOnAxis = x;
        --y;
        py -= 2 * rx2;
        if (p > 0) {
            p += 4 * rx2 - 4 * py;
        } else {
            ++x;
            px += 2 * ry2;
            p += 4 * rx2 - 4 * py + 4 * px;
        }
    }
    // A flat ellipse leaves its last row short of the axis end: the row
    // runs on to x = rx, so the outline stays closed and the box exact.
    for (int32_t k = lastOnAxis + 1; k <= rx; ++k)
        take(k, 0);
}

// Each first-quadrant point is mirrored into all four quadrants. Points on an axis mirror onto
// themselves, and the sort and unique leave them once.
void EllipseOutline(int32_t rx, int32_t ry, std::vector<std::pair<int32_t, int32_t>> &points)
{
    points.clear();
    EllipseQuadrant(rx, ry, [&](int32_t x, int32_t y) {
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                points.emplace_back(sx * x, sy * y);
    });
    std::sort(points.begin(), points.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
}

// x values with lo <= a x + b <= hi (lo/hi may be open by a hair).
bool Solve(double a, double b, double lo, double hi, double &from, double &to)
{
    if (std::fabs(a) < 1e-12) {
        if (b < lo || b > hi)
            return false;
        from = -1e18;
        to = 1e18;
        return true;
    }
    double x0 = (lo - b) / a, x1 = (hi - b) / a;
    if (x0 > x1)
        std::swap(x0, x1);
    from = x0;
    to = x1;
    return true;
}
} // namespace

// ----------------------------------------------------------- parameters

uint16_t TShapes::SetPenThickness(uint32_t thickness)
{
    // A zero thickness gives 1006 and more than kMaxPenThickness gives 1005; accepted values are
    // stored unchanged.
    if (thickness == 0)
        return 1006;
    if (thickness > kMaxPenThickness)
        return 1005;
    d.Attributes().penThickness = uint8_t(thickness);
    return 0;
}

uint16_t TShapes::SetCapsStyle(uint32_t caps)
{
    // Caps style and ending mode accept only 0..2; other values give 1005 and keep the old
    // setting.
    if (caps > 2)
        return 1005;
    d.Attributes().lineCaps = uint8_t(caps);
    return 0;
}

uint16_t TShapes::SetEndingMode(uint32_t mode)
{
    if (mode > 2)
        return 1005;
    d.Attributes().endingMode = uint8_t(mode);
    return 0;
}

uint16_t TShapes::SetShadowOffset(int32_t rawX, int32_t rawY)
{
    // Both offsets are scaled and must lie in -100..100 (1002 for x, 1003 for y); neither is
    // stored unless both pass.
    const int64_t x = d.ScaleSignedX(rawX), y = d.ScaleSignedY(rawY);
    if (x < -100 || x > 100)
        return 1002;
    if (y < -100 || y > 100)
        return 1003;
    d.Attributes().shadowOffsetX = int16_t(x);
    d.Attributes().shadowOffsetY = int16_t(y);
    return 0;
}

uint16_t TShapes::SetCornerRadius(uint32_t raw)
{
    // The radius is scaled horizontally and must be from 1 to the larger area side.
    const uint64_t r = d.ScaleX(raw);
    if (r == 0)
        return 1006;
    if (r > std::max(d.AreaWidth(), d.AreaHeight()))
        return 1005;
    d.Attributes().cornerRadius = uint16_t(r);
    return 0;
}

// -------------------------------------------------------------- spans

void TShapes::Span(int32_t y, int32_t x0, int32_t x1, uint16_t colour)
{
    // Clips one row to the area before filling: x0 = -5, x1 = 3 fills columns 0..3. Rows outside
    // the area and spans wholly outside it are dropped.
    if (y < 0 || y >= d.AreaHeight() || x1 < 0 || x0 >= d.AreaWidth())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min<int32_t>(x1, d.AreaWidth() - 1);
    if (x1 >= x0)
        d.FillRect(x0, y, int64_t(x1) - x0 + 1, 1, colour);
}

// Fills one row with the current fill style. (rx, ry, rw, rh) is the shape's box, so table indexes
// count from the box, not the area. Gradient fills need the table built by BuildGradient; entry
// clamps each index into it.
void TShapes::StyleSpan(int32_t y, int32_t x0, int32_t x1, int32_t rx, int32_t ry, int32_t rw, int32_t rh)
{
    const TDrawingAttributes &a = d.Attributes();
    if (a.fillKind != 1) {
        Span(y, x0, x1, a.fillColour);
        return;
    }
    if (y < 0 || y >= d.AreaHeight() || x1 < 0 || x0 >= d.AreaWidth())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min<int32_t>(x1, d.AreaWidth() - 1);
    if (x1 < x0)
        return;
    const int32_t n = x1 - x0 + 1;
    const int32_t size = int32_t(gradient.size());
    auto entry = [&](int64_t i) { return gradient[size_t(std::clamp<int64_t>(i, 0, size - 1))]; };
    const int32_t vy = y - ry;
    const int32_t first = x0 - rx;
    // Vertical kinds index the table by row only, so the whole span takes one colour.
    if (a.gradientKind == 1 || a.gradientKind == 3) {
        Span(y, x0, x1, entry(vy));
        return;
    }
    if (a.gradientKind != 4 && first >= 0 && first + n <= size) {
        // A slice of the table, written as it stands.
        d.WriteRow(x0, y, gradient.data() + first, uint32_t(n));
        return;
    }
    row.resize(size_t(n));
    if (a.gradientKind == 4) {
        // The nearer of the row's vertical distance and each pixel's
        // horizontal one picks the entry.
        const int32_t vertical = std::min(vy, rh - 1 - vy);
        // Example: rw = rh = 10 and vy = 2 give vertical 2. At vx = 0 the horizontal distance 0
        // picks entry 0; at vx = 5 the horizontal distance 4 keeps entry 2.
        const uint16_t plateau = entry(vertical);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t vx = first + i;
            const int32_t horizontal = std::min(vx, rw - 1 - vx);
            row[size_t(i)] = horizontal >= vertical ? plateau : entry(horizontal);
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            row[size_t(i)] = entry(first + i);
    }
    d.WriteRow(x0, y, row.data(), uint32_t(n));
}

// Fills a shape given as half-widths per row away from the centre: spans[k] is the half-width k
// rows above and below cy, so rows = spans.size() - 1. With style, the fill style covers the 2rx+1
// by 2ry+1 box around the centre; otherwise colour is used.
void TShapes::Disc(int32_t cx, int32_t cy, const std::vector<int32_t> &spans, int32_t rx, int32_t ry, bool style,
                   uint16_t colour)
{
    const int32_t rows = int32_t(spans.size()) - 1;
    // A pattern fill gives PatternShape a callback that answers each row's span from the same
    // table, and nothing else is drawn.
    if (style && d.Attributes().fillKind == 2) {
        PatternShape(cx - rx, cy - ry, 2 * rx + 1, 2 * ry + 1, [&](int32_t y, int32_t &x0, int32_t &x1) {
            const int32_t dy = std::abs(y - cy);
            if (dy > rows)
                return false;
            x0 = cx - spans[size_t(dy)];
            x1 = cx + spans[size_t(dy)];
            return true;
        });
        return;
    }
    if (style && d.Attributes().fillKind == 1)
        BuildGradient(2 * rx + 1, 2 * ry + 1);
    for (int32_t dy = -rows; dy <= rows; ++dy) {
        const int32_t y = cy + dy;
        if (y < 0 || y >= d.AreaHeight())
            continue;
        const int32_t hw = spans[size_t(std::abs(dy))];
        if (style)
            StyleSpan(y, cx - hw, cx + hw, cx - rx, cy - ry, 2 * rx + 1, 2 * ry + 1);
        else
            Span(y, cx - hw, cx + hw, colour);
    }
}

// Draws the band between two half-width tables. Where the inner table reaches a row, only the two
// pieces outside it are drawn; beyond that, the full outer row. With oh = 10 and ih = 7 the pieces
// are cx-10..cx-8 and cx+8..cx+10; rows with ih >= oh draw nothing.
void TShapes::Ring(int32_t cx, int32_t cy, const std::vector<int32_t> &outer, const std::vector<int32_t> &inner,
                   uint16_t colour)
{
    const int32_t rows = int32_t(outer.size()) - 1;
    const int32_t innerRows = int32_t(inner.size()) - 1;
    for (int32_t dy = -rows; dy <= rows; ++dy) {
        const int32_t y = cy + dy;
        if (y < 0 || y >= d.AreaHeight())
            continue;
        const int32_t oh = outer[size_t(std::abs(dy))];
        if (std::abs(dy) <= innerRows) {
            const int32_t ih = inner[size_t(std::abs(dy))];
            if (ih >= oh)
                continue;
            Span(y, cx - oh, cx - ih - 1, colour);
            Span(y, cx + ih + 1, cx + oh, colour);
        } else {
            Span(y, cx - oh, cx + oh, colour);
        }
    }
}

// Uses the same midpoint walk as CircleOutline but keeps, for each row, the widest x reached; each
// step updates rows c and i from the two octants. r = 1 gives [1, 0] and r = 5 gives [5, 5, 5, 4,
// 3, 2]. A negative r yields a single zero entry.
void TShapes::CircleSpans(int32_t r, std::vector<int32_t> &hw)
{
    hw.assign(size_t(std::max(r, 0)) + 1, 0);
    int64_t dd = 3 - 2 * int64_t(r);
    int32_t i = 0, c = r;
    while (c >= i) {
        hw[size_t(c)] = std::max(hw[size_t(c)], i);
        hw[size_t(i)] = std::max(hw[size_t(i)], c);
        if (dd < 0) {
            dd += 4 * int64_t(i) + 6;
        } else {
            dd += 4 * int64_t(i) + 10 - 4 * int64_t(c);
            --c;
        }
        ++i;
    }
}

// Records, for each row, the widest x the quadrant walk reaches, including the axis row extended
// to rx.
void TShapes::EllipseSpans(int32_t rx, int32_t ry, std::vector<int32_t> &hw)
{
    hw.assign(size_t(std::max(ry, 0)) + 1, 0);
    EllipseQuadrant(rx, ry, [&](int32_t x, int32_t y) {
        if (y >= 0 && y <= ry)
            hw[size_t(y)] = std::max(hw[size_t(y)], x);
    });
}

// ------------------------------------------------------------ circles

void TShapes::Outline(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint16_t colour)
{
    // One-pixel outline; equal radii use the circle walk.
    std::vector<std::pair<int32_t, int32_t>> points;
    if (rx == ry)
        CircleOutline(rx, points);
    else
        EllipseOutline(rx, ry, points);
    for (const auto &p : points)
        d.PlotPixel(cx + p.first, cy + p.second, colour);
}

// A thick outline is a ring between two filled tables. For a circle the outer radius is r - 1 +
// p/2 and the inner is max(r - 1 - p/2 - p%2, 1): r = 20, p = 4 gives 21 and 17, a ring of radii
// 18..21, four pixels thick. Ellipses grow and shrink both radii by p/2 rounded up; if the inner
// one would drop below 1 it is left out and the rows are filled solid.
void TShapes::ThickOutline(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint16_t colour)
{
    const int32_t p = d.Attributes().penThickness;
    if (rx == ry) {
        const int32_t r1 = rx - 1;
        CircleSpans(r1 + p / 2, outerSpans);
        CircleSpans(std::max(r1 - p / 2 - p % 2, 1), innerSpans);
    } else {
        const int32_t e = p / 2 + p % 2;
        EllipseSpans(rx + e, ry + e, outerSpans);
        if (rx - e >= 1 && ry - e >= 1)
            EllipseSpans(rx - e, ry - e, innerSpans);
        else
            innerSpans.clear();
    }
    Ring(cx, cy, outerSpans, innerSpans, colour);
}

// Draws a one-pixel outline in the foreground colour, whatever the pen thickness; the radius is
// scaled horizontally.
uint16_t TShapes::DrawCircle(uint32_t raw)
{
    const uint64_t r = d.ScaleX(raw);
    if (r == 0)
        return 1006;
    if (r > std::max(d.AreaWidth(), d.AreaHeight()))
        return 1005;
    d.BeginDraw();
    Outline(d.CursorX(), d.CursorY(), int32_t(r), int32_t(r), d.Attributes().foreground);
    d.EndDraw();
    return 0;
}

uint16_t TShapes::DrawCircleShape(uint8_t flags, uint32_t raw)
{
    const uint64_t r = d.ScaleX(raw);
    if (r == 0)
        return 1006;
    if (r > std::max(d.AreaWidth(), d.AreaHeight()))
        return 1005;
    return Shape(flags, int32_t(r), int32_t(r));
}

uint16_t TShapes::DrawEllipse(uint8_t flags, uint32_t rawRx, uint32_t rawRy)
{
    const uint64_t rx = d.ScaleX(rawRx), ry = d.ScaleY(rawRy);
    if (rx == 0 || ry == 0)
        return 1006;
    if (rx > d.AreaWidth())
        return 1007;
    if (ry > d.AreaHeight())
        return 1008;
    if (rx == ry && rx > std::max(d.AreaWidth(), d.AreaHeight()))
        return 1005;
    return Shape(flags, int32_t(rx), int32_t(ry));
}

// Draws a circle or ellipse at the cursor in three layers: shadow, fill, then outline. Returns the
// first error reported by a pattern fill, or 0.
uint16_t TShapes::Shape(uint8_t flags, int32_t rx, int32_t ry)
{
    TDrawingAttributes &a = d.Attributes();
    const uint8_t savedWeight = a.blendWeight;
    const int32_t p = a.penThickness;
    const int32_t cx = d.CursorX(), cy = d.CursorY();
    const bool outline = !(flags & kShapeNoOutline);
    auto spans = [&](int32_t x, int32_t y, std::vector<int32_t> &out) {
        if (x == y)
            CircleSpans(x, out);
        else
            EllipseSpans(x, y, out);
    };
    fillError = 0;
    d.BeginDraw();
    // A zero shadow offset becomes automatic: half the pen for outlined shapes with a pen of 2 or
    // more, else 1. The shadow is drawn only when its centre has positive x and y. A filled shadow
    // is one disc grown by half the pen, in the shadow colour.
    if (flags & kShapeShadow) {
        int32_t ox = a.shadowOffsetX, oy = a.shadowOffsetY;
        const int32_t automatic = (outline && p >= 2) ? p / 2 : 1;
        if (ox == 0)
            ox = automatic;
        if (oy == 0)
            oy = automatic;
        const int32_t sx = cx + ox, sy = cy + oy;
        if (sx > 0 && sy > 0) {
            if (flags & (kShapePlainFill | kShapeStyleFill)) {
                spans(rx + p / 2, ry + p / 2, outerSpans);
                Disc(sx, sy, outerSpans, rx + p / 2, ry + p / 2, false, a.shadow);
            } else if (p == 1) {
                Outline(sx, sy, rx, ry, a.shadow);
            } else {
                ThickOutline(sx, sy, rx, ry, a.shadow);
            }
        }
        // Forcing full weight here means only the shadow was blended; the saved weight is restored
        // at the end.
        if (flags & kShapeBlendShadowOnly)
            a.blendWeight = 255;
    }
    const uint8_t savedKind = a.fillKind;
    const uint16_t savedColour = a.fillColour;
    // A plain fill goes through the style path with fill kind 0 and the foreground or background
    // colour; the real kind and colour are restored right after.
    if ((flags & kShapePlainFill) && !(flags & kShapeStyleFill)) {
        a.fillKind = 0;
        a.fillColour = (flags & kShapeForegroundFill) ? a.foreground : a.background;
        flags |= kShapeStyleFill;
    }
    if (flags & kShapeStyleFill) {
        spans(rx, ry, outerSpans);
        Disc(cx, cy, outerSpans, rx, ry, true, 0);
    }
    a.fillKind = savedKind;
    a.fillColour = savedColour;
    if (outline) {
        if (p == 1)
            Outline(cx, cy, rx, ry, a.border);
        else
            ThickOutline(cx, cy, rx, ry, a.border);
    }
    // The blend weight is restored only when the saved weight was nonzero.
    if (savedWeight != 0)
        a.blendWeight = savedWeight;
    // The cursor is written back to where it was before drawing.
    a.cursorX = uint16_t(cx);
    a.cursorY = uint16_t(cy);
    d.EndDraw();
    return fillError;
}

// Runs the pattern fill for a shape whose rows come from spans; without a pattern callback nothing
// is drawn. Only the first nonzero error is kept in fillError, which the drawing command resets
// before it starts.
void TShapes::PatternShape(int32_t x, int32_t y, int32_t w, int32_t h, const TShapeSpans &spans)
{
    if (!patternFill)
        return;
    // Spans are cut at the area's right edge; a start left of or above the
    // area is the pattern's business (its source follows the clipped start).
    const TShapeSpans clipped = [&](int32_t row, int32_t &x0, int32_t &x1) {
        if (row < 0 || row >= d.AreaHeight() || !spans(row, x0, x1))
            return false;
        x0 = std::max(x0, 0);
        x1 = std::min<int32_t>(x1, d.AreaWidth() - 1);
        return x1 >= x0;
    };
    const uint16_t error = patternFill(d.Attributes().fillGraphic, x, y, w, h, false, &clipped);
    if (fillError == 0)
        fillError = error;
}

// -------------------------------------------------------------- fills

void TShapes::SetFillColour(uint32_t rgb)
{
    // A plain fill colour replaces any gradient or pattern fill kind.
    d.Attributes().fillKind = 0;
    d.Attributes().fillColour = ConvertColour(rgb);
}

// Stores a gradient fill. The length is scaled along the gradient's direction: vertically for
// kinds 1 and 3, horizontally for kinds 0, 2 and others, and for kind 4 by whichever axis the
// ratio comparison picks. It must not exceed the larger area side (1005).
uint16_t TShapes::SetFillGradient(uint8_t kind, uint32_t rawLength, uint32_t start, uint32_t end)
{
    uint64_t length;
    if (kind == 1 || kind == 3)
        length = d.ScaleY(rawLength);
    else if (kind == 4)
        length = d.XRatio() >= d.YRatio() ? d.ScaleY(rawLength) : d.ScaleX(rawLength);
    else
        length = d.ScaleX(rawLength);
    if (length > std::max(d.AreaWidth(), d.AreaHeight()))
        return 1005;
    TDrawingAttributes &a = d.Attributes();
    a.fillKind = 1;
    a.gradientKind = kind;
    a.gradientLength = uint16_t(length);
    a.gradientStart = start;
    a.gradientEnd = end;
    return 0;
}

// Interpolates each channel of two 0xRRGGBB colours as start + i * slope, with the slope kept in
// thousandths and truncated. For start 0, end 255 and n = 10, the slope is 25500, so i = 5 gives
// 127. An n of 0 or less returns the start colour.
uint16_t TShapes::GradientColour(int64_t i, int64_t n, uint32_t start, uint32_t end)
{
    if (n <= 0)
        return ConvertColour(start);
    int channels[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t s = (start >> (16 - 8 * c)) & 0xFF, e = (end >> (16 - 8 * c)) & 0xFF;
        channels[c] = int(std::clamp<int64_t>(s + i * ((e - s) * 1000 / n) / 1000, 0, 255));
    }
    return ConvertColour(uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2]));
}

// Builds the table StyleSpan reads for a w by h box. The first run entries ramp from the start to
// the end colour, and the rest stay at the end colour; kinds 2 and up mirror the ramp at the
// table's far end. Kind 2 with w = 100 gives run 50, so entries 0..49 ramp and 99..50 mirror them;
// with a gradient length of 20, only entries 0..19 and 80..99 ramp. Unknown kinds behave as kind
// 0.
void TShapes::BuildGradient(int32_t w, int32_t h)
{
    const TDrawingAttributes &a = d.Attributes();
    const uint8_t kind = a.gradientKind;
    int64_t length, run;
    switch (kind) {
    case 0:
        length = w;
        run = w;
        break;
    case 1:
        length = h;
        run = h;
        break;
    case 2:
        length = w;
        run = w / 2;
        break;
    case 3:
        length = h;
        run = h / 2;
        break;
    case 4:
        length = std::max(w, h);
        run = std::min(w, h) / 2;
        break;
    default:
        length = w;
        run = w;
        break;
    }
    // At least one entry, so clamped lookups always find a table.
    length = std::max<int64_t>(length, 1);
    if (a.gradientLength != 0)
        run = (kind == 0 || kind == 1) ? std::min<int64_t>(run, a.gradientLength)
                                       : std::min<int64_t>(length / 2, a.gradientLength);
    run = std::min(run, length);
    gradient.assign(size_t(length), ConvertColour(a.gradientEnd));
    const bool mirrored = kind >= 2;
    for (int64_t i = 0; i < run; ++i) {
        const uint16_t colour = GradientColour(i, run, a.gradientStart, a.gradientEnd);
        gradient[size_t(i)] = colour;
        if (mirrored)
            gradient[size_t(length - 1 - i)] = colour;
    }
}

// Fills a rectangle from the cursor with the current fill. A width or height of 0 means up to the
// area's edge, and both are clipped to what remains of the area; a cursor outside the area fills
// nothing.
uint16_t TShapes::FillArea(uint32_t width, uint32_t height)
{
    const int32_t x = d.CursorX(), y = d.CursorY();
    if (x >= d.AreaWidth() || y >= d.AreaHeight())
        return 0;
    const int32_t w = int32_t(std::min<int64_t>(width == 0 ? d.AreaWidth() : width, d.AreaWidth() - x));
    const int32_t h = int32_t(std::min<int64_t>(height == 0 ? d.AreaHeight() : height, d.AreaHeight() - y));
    const TDrawingAttributes &a = d.Attributes();
    // Pattern fills receive the whole rectangle with no span callback, and their own error is
    // returned.
    if (a.fillKind == 2)
        return patternFill ? patternFill(a.fillGraphic, x, y, w, h, true, nullptr) : 0;
    d.BeginDraw();
    if (a.fillKind == 1 && (a.gradientKind == 1 || a.gradientKind == 3)) {
        // Rows run from top to bottom through the table: the rows of one
        // entry are filled as one block.
        BuildGradient(w, h);
        const int32_t last = int32_t(gradient.size()) - 1;
        for (int32_t r = 0; r < h;) {
            const uint16_t colour = gradient[size_t(std::clamp(r, 0, last))];
            int32_t n = 1;
            // Example: if table entries 0..3 share a colour, rows 0..3 become one FillRect four
            // rows tall.
            while (r + n < h && gradient[size_t(std::clamp(r + n, 0, last))] == colour)
                ++n;
            d.FillRect(x, y + r, w, n, colour);
            r += n;
            // Fills taller than 16 rows yield between blocks. If yielding ends the fill, the rest
            // stays unfilled and 0 is still returned.
            if (h > 16 && d.ServeTimeSlice())
                break;
        }
    } else if (a.fillKind == 1) {
        BuildGradient(w, h);
        for (int32_t r = 0; r < h; ++r) {
            StyleSpan(y + r, x, x + w - 1, x, y, w, h);
            if (h > 16 && d.ServeTimeSlice())
                break;
        }
    } else {
        d.FillRect(x, y, w, h, a.fillColour);
    }
    d.EndDraw();
    return 0;
}

// -------------------------------------------------------------- lines

void TShapes::BeginPath(int32_t x, int32_t y, uint16_t colour)
{
    // Starts collecting thin-line pixels instead of plotting them, so pixels shared by consecutive
    // segments are drawn once.
    pathActive = true;
    pathX = x;
    pathY = y;
    pathColour = colour;
    pathPixels.clear();
}

void TShapes::PathTo(int32_t x, int32_t y)
{
    // Thick pens do not go through Plot, so their segments are drawn at once rather than
    // collected.
    DrawPenLine(pathX, pathY, x, y, d.Attributes().lineStyle, pathColour);
    pathX = x;
    pathY = y;
}

void TShapes::EndPath()
{
    pathActive = false;
    // Sorting and unique leave each pixel once, so no pixel is blended twice where segments meet.
    std::sort(pathPixels.begin(), pathPixels.end());
    pathPixels.erase(std::unique(pathPixels.begin(), pathPixels.end()), pathPixels.end());
    for (const auto &pixel : pathPixels)
        d.PlotPixel(pixel.first, pixel.second, pathColour);
    pathPixels.clear();
}

void TShapes::Plot(int32_t x, int32_t y, uint16_t colour)
{
    if (pathActive)
        pathPixels.emplace_back(x, y);
    else
        d.PlotPixel(x, y, colour);
}

// Outside a path, the end point must lie in the area (1002 for x, 1003 for y). The line runs from
// the cursor in the border colour, and the cursor then moves to the end point.
uint16_t TShapes::DrawLineTo(uint32_t rawX, uint32_t rawY)
{
    if (pathActive) {
        // Inside a shape's path any end point is taken and the path, not
        // the cursor, moves on.
        PathTo(int32_t(std::min<uint64_t>(d.ScaleX(rawX), kMaxSpan)), int32_t(std::min<uint64_t>(d.ScaleY(rawY), kMaxSpan)));
        return 0;
    }
    const uint64_t x = d.ScaleX(rawX), y = d.ScaleY(rawY);
    if (x >= d.AreaWidth())
        return 1002;
    if (y >= d.AreaHeight())
        return 1003;
    TDrawingAttributes &a = d.Attributes();
    d.BeginDraw();
    DrawPenLine(a.cursorX, a.cursorY, int32_t(x), int32_t(y), a.lineStyle, a.border);
    d.EndDraw();
    a.cursorX = uint16_t(x);
    a.cursorY = uint16_t(y);
    return 0;
}

// The pattern is also stored as the current line style. Pens below 3 are drawn as one-pixel lines
// in area coordinates; a pen of 2 adds a second line shifted one pixel across it, down for shallow
// lines and right for steep ones.
void TShapes::DrawPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t pattern, uint16_t colour)
{
    const uint8_t p = d.Attributes().penThickness;
    d.Attributes().lineStyle = pattern;
    if (p < 3) {
        ThinLine(x0, y0, x1, y1, pattern, colour, 0, 0);
        if (p == 2) {
            const bool steep = std::abs(int64_t(y1) - y0) > std::abs(int64_t(x1) - x0);
            ThinLine(x0, y0, x1, y1, pattern, colour, steep ? 1 : 0, steep ? 0 : 1);
        }
        return;
    }
    // Thick lines are rasterised along the buffer's axes of the area.
    d.AreaInBuffer(frameX, frameY, frameW, frameH);
    int32_t ax, ay, bx, by;
    d.ToNative(x0, y0, ax, ay);
    d.ToNative(x1, y1, bx, by);
    // End points are made relative to the area's rectangle in the buffer, which FrameSpan clips to
    // and offsets back.
    ThickLine(ax - frameX, ay - frameY, bx - frameX, by - frameY, pattern, colour);
}

// Bresenham line with both ends included (major + 1 steps). Bit i % 8 of pattern decides whether
// step i is plotted: 0x0F draws four steps and skips four, and 255 is solid. The error starts at
// half the major length, so minor steps fall midway.
void TShapes::ThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t pattern, uint16_t colour,
                       int32_t shiftX, int32_t shiftY)
{
    const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
    const int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    int32_t x = x0, y = y0;
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int64_t error = major / 2;
    for (int64_t i = 0; i <= major; ++i) {
        if ((pattern >> (i % 8)) & 1)
            Plot(x + shiftX, y + shiftY, colour);
        error -= minor;
        if (error < 0) {
            error += major;
            if (xMajor)
                y += sy;
            else
                x += sx;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

// Clips a row to the area's frame and writes it straight to the buffer, offset by the frame's
// position.
void TShapes::FrameSpan(int32_t y, int32_t x0, int32_t x1, uint16_t colour)
{
    if (y < 0 || y >= frameH)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, frameW - 1);
    if (x1 >= x0)
        d.BufferSpan(frameY + y, frameX + x0, frameX + x1, colour);
}

// Stamps the pen shape with its half width subtracted, so an odd pen is centred on (cx, cy). For
// an even pen such as 4, with half width 1, the rows run from cy - 1 to cy + 2.
void TShapes::FrameDot(int32_t cx, int32_t cy, uint16_t colour)
{
    const uint8_t p = d.Attributes().penThickness;
    const TPenShape &shape = PenShape(p);
    const int32_t h = PenHalfWidth(p);
    for (int32_t j = 0; j < shape.rows; ++j)
        FrameSpan(cy + j - h, cx + shape.first[j] - h, cx + shape.first[j] + shape.length[j] - 1 - h, colour);
}

void TShapes::SolidSegment(double x0, double y0, double x1, double y1, int caps, double ux, double uy,
                           uint16_t colour)
{
    // The band of the pen along the segment: pixel centres whose distance
    // across the line is below half the pen, and whose position along it
    // lies within the caps; round caps add discs at both ends. Every row of
    // this convex region is one span.
    const double half = d.Attributes().penThickness / 2.0;
    const double length = std::hypot(x1 - x0, y1 - y0);
    double t0 = 0, t1 = length;
    if (caps == 2) {
        t0 -= half;
        t1 += half;
    }
    // Slightly under half the pen, so pixel centres exactly half a pen away across the line are
    // left out.
    const double across = half - 1e-7;
    const int32_t top = int32_t(std::floor(std::min(y0, y1) - half - 1)),
                  bottom = int32_t(std::ceil(std::max(y0, y1) + half + 1));
    // Rows beyond the frame are skipped early; rows -1 and frameH are still tried, and FrameSpan
    // discards them.
    for (int32_t y = std::max(top, -1); y <= std::min(bottom, frameH); ++y) {
        double lo = 1e18, hi = -1e18;
        double a0, a1, b0, b1;
        // Along: t = (x - x0) ux + (y - y0) uy; across: s = -(x - x0) uy + (y - y0) ux.
        const double ry = y - y0;
        if (Solve(ux, -x0 * ux + ry * uy, t0, t1, a0, a1) && Solve(-uy, x0 * uy + ry * ux, -across, across, b0, b1)) {
            const double from = std::max(a0, b0), to = std::min(a1, b1);
            if (from <= to) {
                lo = from;
                hi = to;
            }
        }
        // Caps 0 add a disc of the band's half width at each end. Caps 2 have already extended the
        // band by half a pen along the line, and caps 1 end flat at the end points.
        if (caps == 0) {
            for (int end = 0; end < 2; ++end) {
                const double cxp = end ? x1 : x0, cyp = end ? y1 : y0;
                const double dyp = y - cyp;
                const double q = across * across - dyp * dyp;
                if (q >= 0) {
                    const double w = std::sqrt(q);
                    lo = std::min(lo, cxp - w);
                    hi = std::max(hi, cxp + w);
                }
            }
        }
        if (lo > hi)
            continue;
        // Only pixel centres inside the interval count, with a small tolerance for rounding.
        const int64_t from = int64_t(std::ceil(lo - 1e-9)), to = int64_t(std::floor(hi + 1e-9));
        if (from <= to)
            FrameSpan(y, Clamp32(from), Clamp32(to), colour);
    }
}

// Draws a pen line in frame coordinates. A solid pattern (255) is drawn as one band; any other
// pattern is cut into dashes one pen apart.
void TShapes::ThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t pattern, uint16_t colour)
{
    const TDrawingAttributes &a = d.Attributes();
    const uint8_t p = a.penThickness;
    const int32_t h = PenHalfWidth(p);
    const int caps = a.lineCaps;
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    if (pattern == 255) {
        // A zero-length line is the pen disc for caps 0, and a p by p square otherwise.
        if (dx == 0 && dy == 0) {
            if (caps == 0)
                FrameDot(x0, y0, colour);
            else
                for (int32_t j = 0; j < p; ++j)
                    FrameSpan(y0 - h + j, x0 - h, x0 - h + p - 1, colour);
            return;
        }
        if (dy == 0 || dx == 0) {
            // Axis-aligned: a rectangle of the pen's width centred on the
            // line, the caps along it.
            const bool horizontal = dy == 0;
            const int32_t a0 = horizontal ? std::min(x0, x1) : std::min(y0, y1);
            const int32_t a1 = horizontal ? std::max(x0, x1) : std::max(y0, y1);
            const int32_t across = horizontal ? y0 : x0;
            const TPenShape &shape = PenShape(p);
            if (horizontal) {
                for (int32_t j = 0; j < p; ++j) {
                    // Horizontal rows: caps 1 end flat at a1 - 1, caps 2 extend h past each end,
                    // and caps 0 extend each row by as much as the pen shape's row sticks out. For
                    // p = 5 (h = 2), caps 2, a0 = 10 and a1 = 20, the rows cover columns 8..21.
                    int32_t from = a0, to = a1 - 1;
                    if (caps == 2) {
                        from = a0 - h;
                        to = a1 + h - 1;
                    } else if (caps == 0) {
                        from = a0 + std::min(0, int32_t(shape.first[j]) - h);
                        to = a1 + std::max(0, int32_t(shape.first[j]) + shape.length[j] - 1 - h);
                    }
                    FrameSpan(across - h + j, from, to, colour);
                }
                return;
            }
            // Vertical: the band's rows, then the caps' rows beyond the ends.
            for (int32_t y = a0 - h - 1; y <= a1 + h + 1; ++y) {
                int32_t from = 1, to = 0;
                const bool body = caps == 1 ? (y >= a0 && y < a1)
                                  : caps == 2 ? (y >= a0 - h && y <= a1 + h - 1)
                                              : (y >= a0 && y <= a1);
                if (body) {
                    from = across - h;
                    to = across - h + p - 1;
                } else if (caps == 0) {
                    // Beyond the ends, caps 0 rows take the pen shape's upper half above a0 and
                    // its lower half below a1: y = a0 - 1 uses row h - 1, and y = a1 + 1 uses row
                    // h + 1.
                    const int32_t j = y < a0 ? y - a0 + h : y - a1 + h;
                    if (j >= 0 && j < shape.rows && (y < a0 ? j < h : j > h)) {
                        from = across + shape.first[j] - h;
                        to = across + shape.first[j] + shape.length[j] - 1 - h;
                    }
                }
                if (from <= to)
                    FrameSpan(y, from, to, colour);
            }
            return;
        }
        const double length = std::hypot(double(dx), double(dy));
        SolidSegment(x0, y0, x1, y1, caps, dx / length, dy / length, colour);
        return;
    }

    // Dashed: steps one pen apart; runs of set steps are solid segments.
    const uint64_t squared = uint64_t(dx * dx) + uint64_t(dy * dy);
    const int64_t length = int64_t(IntegerSqrt64(squared));
    const double exact = std::sqrt(double(squared));
    const double ux = exact > 0 ? dx / exact : 1.0, uy = exact > 0 ? dy / exact : 0.0;
    // k is the number of whole pen steps in the integer length, and steps 0..k are tried. With p =
    // 4, length 40 and pattern 0x33, k = 10, and the runs 0..1, 4..5 and 8..9 are drawn.
    const int64_t k = length / p;
    // Dashes use square caps when caps are 1, so each dash covers its first and last steps plus
    // half a pen.
    const int segmentCaps = caps == 1 ? 2 : caps;
    auto position = [&](int64_t step, double &px, double &py) {
        px = x0 + ux * double(step) * p;
        py = y0 + uy * double(step) * p;
    };
    auto isSet = [&](int64_t step) { return ((pattern >> (step % 8)) & 1) != 0; };
    int64_t i = 0;
    while (i <= k) {
        if (!isSet(i)) {
            ++i;
            continue;
        }
        int64_t last = i;
        while (last < k && isSet(last + 1))
            ++last;
        double sx, sy, ex, ey;
        position(i, sx, sy);
        position(last, ex, ey);
        // Ending mode 0 drops this last run and stops; mode 1 ends it at the exact end point; mode
        // 2 keeps it at its step's position.
        if (last == k && isSet(k + 1)) {
            // The run would go on beyond the end point.
            if (a.endingMode == 0)
                return;
            if (a.endingMode == 1) {
                ex = x1;
                ey = y1;
            }
        }
        // A one-step run becomes a pen dot for caps 0, otherwise a pen square aligned with the
        // line.
        if (std::hypot(ex - sx, ey - sy) < 1e-9) {
            if (caps == 0) {
                FrameDot(int32_t(std::lround(sx)), int32_t(std::lround(sy)), colour);
            } else {
                // A square of the pen turned along the line.
                const double half = p / 2.0;
                SolidSegment(sx - ux * half, sy - uy * half, sx + ux * half, sy + uy * half, 1, ux, uy, colour);
            }
        } else {
            SolidSegment(sx, sy, ex, ey, segmentCaps, ux, uy, colour);
        }
        i = last + 1;
    }
}

} // namespace simfw

namespace simfw {

// ------------------------------------------------------------------ boxes

void TShapes::CutFrame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t cut, uint16_t colour)
{
    // A one-pixel frame around (x, y, w, h) whose corners are cut by "cut"
    // pixels; each pixel once.
    const int32_t left = x - 1, right = x + w, top = y - 1, bottom = y + h;
    Span(top, left + cut, right - cut, colour);
    Span(bottom, left + cut, right - cut, colour);
    // Side pixels move inward near the corners: with cut 3, the rows one, two and three below the
    // top are inset by 2, 1 and 0. When both sides fall on one column, that pixel is drawn once.
    for (int32_t row = top + 1; row < bottom; ++row) {
        const int32_t inset = std::max<int32_t>(0, cut - std::min(row - top, bottom - row));
        Span(row, left + inset, left + inset, colour);
        if (right - inset != left + inset)
            Span(row, right - inset, right - inset, colour);
    }
}

// Outlines a box as eight pen segments with corners cut diagonally by c. They are collected as one
// path, so thin-pen pixels shared by segments are plotted once.
void TShapes::CutPath(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c, uint16_t colour)
{
    const int32_t u = x + w - 1, b = y + h - 1;
    BeginPath(x + c, y, colour);
    PathTo(u - c, y);
    PathTo(u, y + c);
    PathTo(u, b - c);
    PathTo(u - c, b);
    PathTo(x + c, b);
    PathTo(x, b - c);
    PathTo(x, y + c);
    PathTo(x + c, y);
    EndPath();
}

// Outlines a box whose top-left is (x, y) and bottom-right (u, b). A non-negative outlineCut, set
// by DrawBox, turns a round outline into the cut path.
void TShapes::BoxOutline(int32_t x, int32_t y, int32_t w, int32_t h, bool round, int32_t r, uint16_t colour)
{
    TDrawingAttributes &a = d.Attributes();
    const int32_t p = a.penThickness;
    const int32_t u = x + w - 1, b = y + h - 1;
    const bool opaque = a.blendWeight == 255;
    if (round && outlineCut >= 0) {
        CutPath(x, y, w, h, outlineCut, colour);
        return;
    }
    if (round) {
        // A thick pen on a box shorter than two radii on either side shrinks the radius by one,
        // but not below 1.
        if (p > 1 && std::min(w, h) < 2 * r)
            r = std::max(r - 1, 1);
        // Corner centres; the quarter rings and the straight bars between.
        const int32_t cx0 = x + r, cx1 = u - r, cy0 = y + r, cy1 = b - r;
        if (p == 1) {
            std::vector<std::pair<int32_t, int32_t>> points;
            CircleOutline(r, points);
            // Each circle point goes to the corner given by its signs. Points on an axis are
            // skipped, since the straight edges between corner centres draw them.
            for (const auto &pt : points) {
                const int32_t px = pt.first < 0 ? cx0 + pt.first : cx1 + pt.first;
                const int32_t py = pt.second < 0 ? cy0 + pt.second : cy1 + pt.second;
                if (pt.first == 0 || pt.second == 0)
                    continue; // the edges' own pixels
                d.PlotPixel(px, py, colour);
            }
            Span(y, cx0, cx1, colour);
            if (b != y)
                Span(b, cx0, cx1, colour);
            for (int32_t row = cy0; row <= cy1; ++row) {
                Span(row, x, x, colour);
                if (u != x)
                    Span(row, u, u, colour);
            }
            return;
        }
        // A thick round outline is made of rings around the four corner centres, joined by bars.
        // Rows between cy0 and cy1 draw only the vertical bars, using the outer and inner widths
        // at dy = 0.
        CircleSpans(r + p / 2, outerSpans);
        CircleSpans(std::max(r - p / 2 - p % 2, 1), innerSpans);
        const int32_t outerR = int32_t(outerSpans.size()) - 1, innerR = int32_t(innerSpans.size()) - 1;
        const int32_t lo = std::min(x - p / 2, cx0 - outerR), hi = std::max(u + p / 2, cx1 + outerR);
        (void)lo;
        (void)hi;
        for (int32_t row = cy0 - outerR; row <= cy1 + outerR; ++row) {
            // dy is the row's distance beyond the nearest corner-centre row, and 0 between them.
            const int32_t dy = row < cy0 ? cy0 - row : (row > cy1 ? row - cy1 : 0);
            const int32_t oh = outerSpans[size_t(std::min(dy, outerR))];
            if (dy > outerR)
                continue;
            // Rows beyond the inner circle's reach lie in the top or bottom bar and are drawn full
            // width.
            if (dy > innerR || (row < cy0 - innerR) || (row > cy1 + innerR)) {
                Span(row, cx0 - oh, cx1 + oh, colour);
            } else {
                const int32_t ih = innerSpans[size_t(dy)];
                if (row < cy0 || row > cy1) {
                    // Above or below the straight sides: two corner pieces and
                    // the bar between them when the row lies in the bar.
                    Span(row, cx0 - oh, cx0 - ih - 1, colour);
                    Span(row, cx1 + ih + 1, cx1 + oh, colour);
                } else {
                    Span(row, cx0 - oh, cx0 - ih - 1, colour);
                    Span(row, cx1 + ih + 1, cx1 + oh, colour);
                }
            }
        }
        return;
    }
    // Opaque square corners: the outline is four pen lines drawn as one path.
    if (opaque) {
        // One path of four pen lines.
        BeginPath(x, y, colour);
        PathTo(u, y);
        PathTo(u, b);
        PathTo(x, b);
        PathTo(x, y);
        EndPath();
        if (p == 2) {
            d.PlotPixel(u, b + 1, colour);
            d.PlotPixel(u + 1, b + 1, colour);
            d.PlotPixel(x + 1, b + 1, colour);
        }
        return;
    }
    // Blending: edges that meet without any pixel twice.
    const int32_t t = std::max(p, 1);
    // The pen grows inward from the box edge. With t = 3 and w = 10, the top and bottom three rows
    // are full, and the rows between get columns x..x+2 and x+7..x+9.
    for (int32_t row = y; row <= b; ++row) {
        if (row < y + t || row > b - t)
            Span(row, x, u, colour);
        else {
            Span(row, x, std::min(u, x + t - 1), colour);
            if (u - t + 1 > x + t - 1)
                Span(row, u - t + 1, u, colour);
        }
    }
}

// Fills and outlines one box. A colour of 0 or more marks a shadow pass: style fills are turned
// off, and the fill and outline both use that colour. A colour of -1 means normal drawing, with
// plainFill or the current style and the border colour.
void TShapes::BoxBody(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t flags, int32_t r, int32_t colour,
                      uint16_t plainFill)
{
    TDrawingAttributes &a = d.Attributes();
    const bool round = (flags & kShapeRoundCorners) != 0;
    const bool shadowPass = colour >= 0;
    if (flags & (kShapePlainFill | kShapeStyleFill)) {
        const bool style = (flags & kShapeStyleFill) && !shadowPass;
        const uint16_t plain = shadowPass ? uint16_t(colour) : plainFill;
        if (style && a.fillKind == 1)
            BuildGradient(w, h);
        // Rounded rows are inset using the radius table. For r = 5 the table is [5, 5, 5, 4, 3,
        // 2], so rows 0, 1 and 2 from the top or bottom are inset by 3, 2 and 1, and the rest not
        // at all.
        if (round)
            CircleSpans(r, outerSpans);
        if (style && a.fillKind == 2) {
            PatternShape(x, y, w, h, [&](int32_t y0, int32_t &x0, int32_t &x1) {
                const int32_t row = y0 - y;
                if (row < 0 || row >= h)
                    return false;
                int32_t inset = 0;
                if (round) {
                    const int32_t edge = std::min(row, h - 1 - row);
                    if (edge < r)
                        inset = r - outerSpans[size_t(r - edge)];
                }
                x0 = x + inset;
                x1 = x + w - 1 - inset;
                return x1 >= x0;
            });
        }
        // A pattern fill has already drawn the body, so the row loop is skipped.
        const bool pattern = style && a.fillKind == 2;
        for (int32_t row = 0; row < h && !pattern; ++row) {
            int32_t inset = 0;
            if (round) {
                const int32_t edge = std::min(row, h - 1 - row);
                if (edge < r)
                    inset = r - outerSpans[size_t(r - edge)];
            }
            if (style)
                StyleSpan(y + row, x + inset, x + w - 1 - inset, x, y, w, h);
            else
                Span(y + row, x + inset, x + w - 1 - inset, plain);
        }
    }
    if (!(flags & kShapeNoOutline))
        BoxOutline(x, y, w, h, round, r, shadowPass ? uint16_t(colour) : a.border);
}

// Draws a box from the cursor: margin frames, shadow, body and outline, in that order. Sizes are
// checked before the zero test, so an oversize box gives 1007 or 1008, and an empty one draws
// nothing and returns 0.
uint16_t TShapes::DrawBox(uint8_t flags, uint32_t rawWidth, uint32_t rawHeight)
{
    TDrawingAttributes &a = d.Attributes();
    const uint64_t width = d.ScaleX(rawWidth), height = d.ScaleY(rawHeight);
    if (width > d.AreaWidth())
        return 1007;
    if (height > d.AreaHeight())
        return 1008;
    if (width == 0 || height == 0)
        return 0;
    int32_t x = d.CursorX(), y = d.CursorY();
    int32_t w = int32_t(width), h = int32_t(height);
    const int32_t p = a.penThickness;
    const bool outline = !(flags & kShapeNoOutline);
    const uint8_t savedWeight = a.blendWeight;
    int32_t r = a.cornerRadius;
    // A radius of 5 counts as the default. For outlined round boxes it is adjusted to the pen
    // below: a pen of 2 gets radius 2 (1 when the smaller side is 11 or less), a pen of 3 or more
    // gets square corners, and with thinner pens boxes whose smaller side is up to 8 get radius 3.
    const bool defaultRadius = r == 5;
    const int32_t small = std::min(w, h);
    if (outline && (flags & kShapeRoundCorners)) {
        if (defaultRadius) {
            if (p == 2)
                r = small > 11 ? 2 : 1;
            else if (p >= 3)
                flags &= uint8_t(~kShapeRoundCorners);
            else if (small <= 8)
                r = 3;
        }
    }
    // Corners that do not fit twice into both sides are dropped, except radius 5 when the smaller
    // side is 9..11, and radius 3 when it is 3..7.
    if ((flags & kShapeRoundCorners) && (w < 2 * r || h < 2 * r)
        && !(r == 5 && small >= 9 && small <= 11) && !(r == 3 && small >= 3 && small <= 7))
        flags &= uint8_t(~kShapeRoundCorners);
    // The margin is drawn only for the default radius at full blend weight.
    if (!(defaultRadius && savedWeight == 255))
        flags &= uint8_t(~kShapeMargin);
    // An outlined round box with an even pen moves one pixel right and down where the area allows,
    // and loses one pixel of width and height.
    if (outline && (flags & kShapeRoundCorners) && p % 2 == 0) {
        if (x + 1 < d.AreaWidth())
            ++x;
        if (y + 1 < d.AreaHeight())
            ++y;
        w = std::max(w - 1, 1);
        h = std::max(h - 1, 1);
    }
    if ((flags & kShapeRoundCorners) && r == 3 && p == 1 && h > 2)
        r = 1;
    const uint16_t plainFill = (flags & kShapeForegroundFill) ? a.foreground : a.background;
    // A dashed outline with the default radius is the eight-segment path
    // whose corners are cut, as the margin's.
    outlineCut = -1;
    // A dashed outline with the default radius uses the cut path. The cut is 3 or 1 for a pen of
    // 1, and 1 or 0 for other pens, depending on the smaller side.
    if ((flags & kShapeRoundCorners) && defaultRadius && a.lineStyle != 255)
        outlineCut = p == 1 ? (small - 1 > 7 ? 3 : 1) : (small - 1 > 10 ? 1 : 0);
    fillError = 0;

    d.BeginDraw();
    int32_t ox = a.shadowOffsetX, oy = a.shadowOffsetY;
    const int32_t automatic = (outline && p >= 2) ? p / 2 : 1;
    if (ox == 0)
        ox = automatic;
    if (oy == 0)
        oy = automatic;
    // Margin frames are drawn one pixel outside the box, and outside its shadow, in the background
    // colour. They are cut at the corners only for round boxes with pens up to 2.
    if ((flags & kShapeMargin) && outline) {
        const int32_t cut = (flags & kShapeRoundCorners) && p <= 2
                                ? (p == 1 ? (small - 1 > 7 ? 3 : 1) : (small - 1 > 10 ? 1 : 0))
                                : 0;
        CutFrame(x, y, w, h, cut, a.background);
        if (flags & kShapeShadow)
            CutFrame(x + ox, y + oy, w, h, cut, a.background);
    }
    if (flags & kShapeShadow) {
        const int32_t sx = x + ox, sy = y + oy;
        // The shadow is drawn only when its top-left corner lies inside the area.
        if (sx >= 0 && sy >= 0 && sx < d.AreaWidth() && sy < d.AreaHeight()) {
            uint8_t shadowFlags = uint8_t(flags & (kShapeRoundCorners | kShapePlainFill | kShapeStyleFill | kShapeNoOutline));
            if (savedWeight != 255 && p > 1 && (flags & kShapeRoundCorners) && outline
                && (flags & (kShapePlainFill | kShapeStyleFill))) {
                // One filled shape grown by the pen, so nothing blends twice.
                BoxBody(sx - p / 2, sy - p / 2, w + p, h + p, uint8_t(shadowFlags | kShapeNoOutline), r + p / 2,
                        a.shadow, plainFill);
            } else if (savedWeight != 255 && !(flags & kShapeRoundCorners) && outline
                       && (flags & (kShapePlainFill | kShapeStyleFill))) {
                // Fill inset by half the pen so outline and fill never overlap.
                const int32_t inset = (p + 1) / 2;
                if (w > 2 * inset && h > 2 * inset)
                    BoxBody(sx + inset, sy + inset, w - 2 * inset, h - 2 * inset,
                            uint8_t((shadowFlags | kShapeNoOutline) & ~kShapeRoundCorners), r, a.shadow, plainFill);
                BoxBody(sx, sy, w, h, uint8_t(shadowFlags & ~(kShapePlainFill | kShapeStyleFill)), r, a.shadow,
                        plainFill);
            } else {
                BoxBody(sx, sy, w, h, shadowFlags, r, a.shadow, plainFill);
            }
        }
        // As in Shape, full weight from here on means only the shadow was blended.
        if (flags & kShapeBlendShadowOnly)
            a.blendWeight = 255;
    }
    // A plain fill drops the style-fill bit, and otherwise the plain-fill bit is dropped, so
    // BoxBody fills with one kind only.
    if ((flags & kShapePlainFill) && !(flags & kShapeStyleFill)) {
        // The plain fill, then the outline.
        BoxBody(x, y, w, h, uint8_t(flags & ~kShapeStyleFill), r, -1, plainFill);
    } else {
        BoxBody(x, y, w, h, uint8_t(flags & ~kShapePlainFill), r, -1, plainFill);
    }
    if (savedWeight != 0)
        a.blendWeight = savedWeight;
    // outlineCut is reset so that later outlines are not cut.
    outlineCut = -1;
    d.EndDraw();
    return fillError;
}

} // namespace simfw
