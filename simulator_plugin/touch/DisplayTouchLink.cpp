/*
 * Adapts the firmware's display model to the touch layer's ITouchDisplay interface. Each method
 * forwards to fw.display or to the firmware itself, and the only state is the record buffer that
 * PanelRecord fills. Conversions and scaling report through a bool, so the touch layer can tell
 * "scaling off" apart from a scaled value.
 */
#include "simulator_plugin/touch/DisplayTouchLink.h"

#include "simulator_plugin/firmware/Firmware.h"

namespace simfw {

uint8_t TDisplayTouchLink::CurrentViewport() const { return fw.display.CurrentViewport(); }

bool TDisplayTouchLink::ViewportOnViewedScreen(uint8_t viewport) const { return fw.display.ViewportVisible(viewport); }

void TDisplayTouchLink::Cursor(uint16_t &x, uint16_t &y) const
{
    x = fw.display.CursorX();
    y = fw.display.CursorY();
}

uint16_t TDisplayTouchLink::AreaWidth() const { return fw.display.AreaWidth(); }
uint16_t TDisplayTouchLink::AreaHeight() const { return fw.display.AreaHeight(); }
uint16_t TDisplayTouchLink::DisplayWidth() const { return fw.DisplayWidth(); }
uint16_t TDisplayTouchLink::DisplayHeight() const { return fw.DisplayHeight(); }

bool TDisplayTouchLink::ViewportToDisplay(uint8_t viewport, int32_t x, int32_t y, int32_t &dx, int32_t &dy) const
{
    return fw.display.ViewportToDisplay(viewport, x, y, dx, dy);
}

bool TDisplayTouchLink::DisplayToViewport(uint8_t viewport, int32_t dx, int32_t dy, int32_t &x, int32_t &y) const
{
    // Points just outside the viewport still convert (a field covers its
    // last row and column inclusively).
    fw.display.DisplayToViewport(viewport, dx, dy, x, y);
    // The display model's own result is not passed on, so callers always get true and always get
    // the converted point.
    return true;
}

void TDisplayTouchLink::MoveTo(uint8_t viewport, uint16_t x, uint16_t y)
{
    // Selecting the viewport can leave another one current, so the cursor is set only after
    // checking that the viewport really became current; otherwise the cursor of a different
    // viewport would move.
    fw.display.SelectViewport(viewport, TDisplayModel::kSelectInternal | TDisplayModel::kSelectSaveAttributes);
    if (fw.display.CurrentViewport() == viewport)
        fw.display.SetCursor(x, y);
}

bool TDisplayTouchLink::ScaleToCommandUnits(bool column, uint64_t pixels, uint64_t &units) const
{
    // While scaling is off, units is left untouched and callers keep their pixel value.
    if (!fw.display.ScalingActive())
        return false;
    units = column ? fw.display.UnscaleX(pixels) : fw.display.UnscaleY(pixels);
    return true;
}

bool TDisplayTouchLink::ScaleToPixels(bool column, uint64_t units, uint64_t &pixels) const
{
    if (!fw.display.ScalingActive())
        return false;
    pixels = column ? fw.display.ScaleX(units) : fw.display.ScaleY(units);
    return true;
}

const uint8_t *TDisplayTouchLink::PanelRecord() const
{
    // LookUpPanel fills the member buffer, so the returned pointer points into this object and its
    // bytes are rewritten by the next call.
    return LookUpPanel(fw.Model(), fw.panelType, fw.Eeprom(), record) ? record : nullptr;
}

} // namespace simfw
