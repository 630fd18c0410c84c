#pragma once
// The simulator's view of the panel and controller catalogue.
#include "device/sim/Simulator.h"

class TPanelsAndControllers;

class TCatalogueSimPanels final : public ISimPanelCatalogue {
public:
    // The catalogue must outlive this object.
    explicit TCatalogueSimPanels(const TPanelsAndControllers &catalogue) : catalogue_(catalogue) {}
    std::optional<TSimPanelEntry> FindPanel(int panelId) const override;

private:
    const TPanelsAndControllers &catalogue_;
};
