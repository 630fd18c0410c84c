#pragma once
// What the touch layer needs of the display model: the viewports a field
// belongs to, their conversions to and from the shown display, the cursor
// and coordinate scaling, and the configured panel's record. The display
// model implements it; the touch layer works on display coordinates, the
// ones in which the host reports touches.
#include <cstdint>

namespace simfw {

class ITouchDisplay {
public:
    virtual ~ITouchDisplay() = default;

    virtual uint8_t CurrentViewport() const = 0;
    // True while the viewport draws on the screen being viewed.
    virtual bool ViewportOnViewedScreen(uint8_t viewport) const = 0;
    // The current viewport's cursor and extent, in its own axes.
    virtual void Cursor(uint16_t &x, uint16_t &y) const = 0;
    virtual uint16_t AreaWidth() const = 0;
    virtual uint16_t AreaHeight() const = 0;
    // The shown display's extent.
    virtual uint16_t DisplayWidth() const = 0;
    virtual uint16_t DisplayHeight() const = 0;
    virtual bool ViewportToDisplay(uint8_t viewport, int32_t x, int32_t y, int32_t &dx, int32_t &dy) const = 0;
    virtual bool DisplayToViewport(uint8_t viewport, int32_t dx, int32_t dy, int32_t &x, int32_t &y) const = 0;
    // Makes the viewport current and puts its cursor at (x, y).
    virtual void MoveTo(uint8_t viewport, uint16_t x, uint16_t y) = 0;
    // Coordinate scaling, false while it is off: a position in display
    // pixels to the units of the commands, and an extent given in those
    // units to pixels (column pair for x, row pair for y).
    virtual bool ScaleToCommandUnits(bool column, uint64_t pixels, uint64_t &units) const = 0;
    virtual bool ScaleToPixels(bool column, uint64_t units, uint64_t &pixels) const = 0;
    // The configured panel's record of the panel table, null when none.
    virtual const uint8_t *PanelRecord() const = 0;
};

} // namespace simfw
