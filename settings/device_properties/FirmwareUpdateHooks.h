#pragma once
// Where the firmware update side of the panel properties dialog plugs in.
// While nothing is bound the dialog probes nothing, hides its update panel
// and never asks about an update.
#include <cstdint>
#include <functional>

class TCommands;
struct TPanelInformation;

struct TFirmwareUpdateHooks {
    // On the reading worker: the firmware ceiling code for the connected
    // model and its parsed firmware version (0 while in the boot loader).
    std::function<int(TCommands &commands, int model, uint32_t firmwareVersion)> ProbeCeiling;
    // On the GUI thread while the information page is filled: mode 1 after
    // a boot-loader update, 2 otherwise; showAll when Shift was held.
    std::function<void(const TPanelInformation &info, int mode, bool showAll)> FillUpdatePage;
    // Offers an update found for the connected panel; true when one was taken.
    std::function<bool()> AskForFirmwareUpdate;
};

void SetFirmwareUpdateHooks(const TFirmwareUpdateHooks &hooks);
const TFirmwareUpdateHooks &FirmwareUpdateHooks();
// Something fills the update panel.
bool FirmwareUpdateHooksBound();
