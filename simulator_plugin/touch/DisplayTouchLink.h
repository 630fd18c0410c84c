/*
 * Declares the concrete ITouchDisplay that routes the touch layer's queries to one TFirmware's
 * display model, the firmware's model and panel type, and its EEPROM.
 */
#pragma once
// The display model as the touch layer sees it.
#include "simulator_plugin/display/PanelTable.h"
#include "simulator_plugin/touch/TouchDisplay.h"

namespace simfw {

class TFirmware;

class TDisplayTouchLink final : public ITouchDisplay {
public:
    // Only a reference is kept, so the firmware must outlive this link.
    explicit TDisplayTouchLink(TFirmware &firmware) : fw(firmware) {}

    uint8_t CurrentViewport() const override;
    bool ViewportOnViewedScreen(uint8_t viewport) const override;
    void Cursor(uint16_t &x, uint16_t &y) const override;
    uint16_t AreaWidth() const override;
    uint16_t AreaHeight() const override;
    uint16_t DisplayWidth() const override;
    uint16_t DisplayHeight() const override;
    bool ViewportToDisplay(uint8_t viewport, int32_t x, int32_t y, int32_t &dx, int32_t &dy) const override;
    bool DisplayToViewport(uint8_t viewport, int32_t dx, int32_t dy, int32_t &x, int32_t &y) const override;
    void MoveTo(uint8_t viewport, uint16_t x, uint16_t y) override;
    bool ScaleToCommandUnits(bool column, uint64_t pixels, uint64_t &units) const override;
    bool ScaleToPixels(bool column, uint64_t units, uint64_t &pixels) const override;
    const uint8_t *PanelRecord() const override;

private:
    TFirmware &fw;
    // Mutable so that the const PanelRecord can fill it; it stays zeroed until the first
    // successful lookup.
    mutable uint8_t record[kPanelRecordSize] = {};
};

} // namespace simfw
