// The firmware discovery lives as long as the program: the session's gates
// ask it for the newest version, the transfer jobs and the panel test ask it
// to check and to offer.
#include "mainwindow/MainForm.h"

#include "device/jobs/FlashIO.h"
#include "device/session/DeviceComm.h"
#include "mainwindow/device_page/DevicePage.h"
#include "settings/firmware_updates/FirmwareUpdateBinding.h"
#include "settings/firmware_updates/FirmwareUpdates.h"


void TMForm::CreateFirmwareUpdates()
{
    if (!deviceComm_ || !flashIO_)
        return;
    firmwareUpdates_ = std::make_shared<TFirmwareUpdates>(*deviceComm_);
    TFirmwareUpdates *updates = firmwareUpdates_.get();
    deviceComm_->NewestFirmwareVersion = [updates] { return updates->NewestFirmwareVersion(); };
    flashIO_->OnCheckFirmwareUpdate = [updates] {
        int code = 1;
        updates->CheckForFirmwareUpdate(code);
    };
    flashIO_->OnOfferFirmwareUpdate = [updates] { return updates->OfferFirmwareUpdate(); };
    // The offer's Yes opens the properties dialog on its update page, as the
    // Properties button does.
    updates->OpenUpdatePage = [this] { ShowPanelInfo(0); };
    // The panel properties dialog's probe, update page and offer.
    BindFirmwareUpdatePage(*updates, *deviceComm_);
}
