#pragma once
// The pen: its shape for thicknesses 3..64 is a filled disc given as one
// span per row, derived from the thickness alone, so that whatever
// viewport's attributes are current the shape always matches them.
#include <cstdint>

namespace simfw {

struct TDrawingAttributes;

struct TPenShape {
    uint8_t rows = 0;          // == thickness for 3..64, 0 below
    uint8_t first[64] = {};    // first column of each row
    uint8_t length[64] = {};   // span length of each row
};

constexpr uint8_t kMaxPenThickness = 64;

// Shapes are built once per thickness and shared.
const TPenShape &PenShape(uint8_t thickness);
// Half width: (n - 1) / 2 for odd pens, n / 2 - 1 for even ones.
inline int PenHalfWidth(uint8_t thickness)
{
    return (thickness & 1) ? (thickness - 1) / 2 : thickness / 2 - 1;
}

// Thickness 1, round caps, ending mode 0, solid line style.
void ResetPen(TDrawingAttributes &attributes);

} // namespace simfw
