#pragma once
// Plugs the firmware update side into the panel properties dialog: the
// ceiling question of its reading job, the update page in its "Firmware
// Updates Available" panel, and the offer.
class TDeviceComm;
class TDevicePropertiesForm;
class TFirmwareUpdatePanel;
class TFirmwareUpdates;

// updates and session outlive the binding (the program's own objects).
void BindFirmwareUpdatePage(TFirmwareUpdates &updates, TDeviceComm &session);
// The update page inside the dialog, or null while it was never filled.
TFirmwareUpdatePanel *FindUpdatePanel(TDevicePropertiesForm &form);
