/*
 * Looks up a panel id in the catalogue and copies its chip, size, touch and feature fields into a
 * TSimPanelEntry; an unknown id gives no entry.
 */
#include "device/sim/CatalogueSimPanels.h"

#include "project/PanelsAndControllers.h"

std::optional<TSimPanelEntry> TCatalogueSimPanels::FindPanel(int panelId) const
{
    const TPanelsAndControllersInfo *entry = catalogue_.FindPanel(panelId);
    if (!entry)
        return std::nullopt;
    TSimPanelEntry e;
    e.chipId = entry->ChipID;
    e.width = entry->Width;
    e.height = entry->Height;
    e.touch = entry->Touch;
    e.simFeatures = entry->SimFeatures;
    return e;
}
