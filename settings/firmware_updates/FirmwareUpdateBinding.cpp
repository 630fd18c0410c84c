/*
 * Connects TFirmwareUpdates and the device session to the properties dialog through a hooks struct
 * handed to SetFirmwareUpdateHooks: the ceiling probe, the fill of the update page from the panel
 * information, and the update offer. The update page widget is created inside form.Panel8 on its
 * first fill and is found again by findChild on later fills. The lambdas capture raw pointers to
 * updates and session, so both must outlive the hooks. Closing the dialog goes through a QPointer,
 * so a dialog destroyed earlier is never touched.
 */
#include "settings/firmware_updates/FirmwareUpdateBinding.h"

#include "device/jobs/UsbDriver.h"
#include "device/link/Comm.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "settings/device_properties/DevicePropertiesForm.h"
#include "settings/device_properties/FirmwareUpdateHooks.h"
#include "settings/firmware_updates/FirmwareUpdatePanel.h"
#include "settings/firmware_updates/FirmwareUpdates.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QGroupBox>
#include <QLayout>
#include <QPointer>

TFirmwareUpdatePanel *FindUpdatePanel(TDevicePropertiesForm &form)
{
    // Returns null when the form has no Panel8 or the page has not been created yet.
    return form.Panel8 ? form.Panel8->findChild<TFirmwareUpdatePanel *>() : nullptr;
}

namespace {

TFirmwareUpdatePanel *MakeUpdatePanel(TDevicePropertiesForm &form, TFirmwareUpdates &updates, TDeviceComm &session)
{
    // An existing page is reused, so repeated fills do not stack new pages into the panel.
    if (TFirmwareUpdatePanel *page = FindUpdatePanel(form))
        return page;
    auto *page = new TFirmwareUpdatePanel(updates, form.Panel8);
    if (QLayout *layout = form.Panel8->layout())
        layout->addWidget(page);
    // The QPointer becomes null when the dialog is destroyed, so a CloseDialog that runs later
    // does nothing.
    QPointer<TDevicePropertiesForm> dialog(&form);
    page->CloseDialog = [dialog] {
        if (dialog)
            dialog->reject();
    };
    TDeviceComm *link = &session;
    page->UpdateFirmware = [link](const QString &path) { return link->UpdateFirmware(path); };
    page->ActiveRibbonPage = [] { return GetActiveRibbonPage(); };
    page->CheckUsbDriver = [] { return TUSBDriver().CheckInstalled(); };
    page->InstallUsbDriver = [] { TUSBDriver().Install(); };
    return page;
}

} // namespace

void BindFirmwareUpdatePage(TFirmwareUpdates &updates, TDeviceComm &session)
{
    TFirmwareUpdates *u = &updates;
    TDeviceComm *link = &session;
    TFirmwareUpdateHooks hooks;
    hooks.ProbeCeiling = [u](TCommands &commands, int model, uint32_t firmware) {
        return u->ProbeFirmwareCeiling(commands, model, version_t::FromValue(firmware));
    };
    hooks.FillUpdatePage = [u, link](const TPanelInformation &info, int mode, bool showAll) {
        TDevicePropertiesForm *form = TDevicePropertiesForm::Instance();
        // Without a dialog instance or its Panel8, the fill is dropped without any message.
        if (!form || !form->Panel8)
            return;
        TUpdatePageState state;
        state.hardwareRelease = info.hardwareRelease;
        state.firmwareVersion = info.firmwareVersion;
        state.bootLoaderVersion = info.bootLoaderVersion;
        state.family = info.family;
        state.model = info.model;
        // The ceiling is the code the dialog's reading job got from ProbeCeiling, and
        // ScanFirmwareFiles uses it to leave out applications above 4.21.
        state.ceiling = info.firmwareCeiling;
        state.mode = mode;
        state.showAll = showAll;
        state.linkKind = link->Comm().PortKind();
        state.simulator = link->IsSimulatorTarget();
        const TSimulator *simulator = TSimulator::Current();
        state.simulatorActive = simulator && simulator->IsLoaded() && simulator->IsActive();
        MakeUpdatePanel(*form, *u, *link)->FillUpdateLists(state);
    };
    hooks.AskForFirmwareUpdate = [u] { return u->OfferFirmwareUpdate(); };
    SetFirmwareUpdateHooks(hooks);
    // OpenUpdatePage is set only when it is still empty, so a callback installed earlier is kept.
    if (!updates.OpenUpdatePage) {
        updates.OpenUpdatePage = [] {
            if (TDevicePropertiesForm *form = TDevicePropertiesForm::Instance())
                form->ShowDeviceProperties({}, nullptr, false);
        };
    }
}
