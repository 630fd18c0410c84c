/*
 * Precomputes pen outlines as one horizontal span per row, traced from a midpoint circle. Every
 * thickness up to kMaxPenThickness is built once, into a function-local static cache that PenShape
 * indexes. ResetPen puts the drawing attributes' pen settings back to their defaults.
 */
#include "simulator_plugin/display/Pen.h"

#include "simulator_plugin/display/DisplayModel.h"

#include <algorithm>

namespace simfw {

namespace {
TPenShape BuildShape(uint8_t thickness)
{
    TPenShape shape;
    // Thicknesses below 3 or above the maximum get the default-constructed shape.
    if (thickness < 3 || thickness > kMaxPenThickness)
        return shape;
    const int r = PenHalfWidth(thickness);
    const int size = 2 * r + 1;
    int low[kMaxPenThickness], high[kMaxPenThickness];
    // Each row starts with an impossible span, so the first point taken sets both ends.
    std::fill_n(low, size, 1 << 20);
    std::fill_n(high, size, -1);
    auto take = [&](int column, int row) {
        low[row] = std::min(low[row], column);
        high[row] = std::max(high[row], column);
    };
    // Midpoint circle of radius r around (r, r).
    int x = 0, y = r, d = 3 - 2 * r;
    // Each step marks the circle's eight symmetric points, widening the spans of four rows.
    while (y >= x) {
        take(r + x, r + y);
        take(r - x, r + y);
        take(r + x, r - y);
        take(r - x, r - y);
        take(r + y, r + x);
        take(r - y, r + x);
        take(r + y, r - x);
        take(r - y, r - x);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    // An even pen repeats its middle row and grows one column to the right,
    // which makes it exactly thickness pixels wide and tall.
    const bool even = (thickness & 1) == 0;
    int row = 0;
    for (int i = 0; i < size; ++i) {
        // An even pen ends up with size + 1 rows, because row r is emitted twice.
        const int copies = (even && i == r) ? 2 : 1;
        for (int c = 0; c < copies; ++c, ++row) {
            shape.first[row] = uint8_t(low[i]);
            shape.length[row] = uint8_t(high[i] - low[i] + 1 + (even ? 1 : 0));
        }
    }
    shape.rows = uint8_t(row);
    return shape;
}

struct TShapeCache {
    TPenShape shapes[kMaxPenThickness + 1];
    TShapeCache()
    {
        for (int n = 0; n <= kMaxPenThickness; ++n)
            shapes[n] = BuildShape(uint8_t(n));
    }
};
} // namespace

const TPenShape &PenShape(uint8_t thickness)
{
    static const TShapeCache cache;
    // Any thickness above the maximum falls back to entry 0.
    return cache.shapes[thickness <= kMaxPenThickness ? thickness : 0];
}

void ResetPen(TDrawingAttributes &attributes)
{
    attributes.penThickness = 1;
    attributes.lineCaps = 0;
    attributes.endingMode = 0;
    attributes.lineStyle = 255;
}

} // namespace simfw
