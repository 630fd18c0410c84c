// The firmware update procedure: the chosen file is checked against the
// connected controller (family, chip, hardware release, flash map) before
// anything changes on the controller; then the controller is put into its
// boot loader and the update job writes the checked bytes.
#include "device/session/DeviceComm.h"

#include "device/firmware/FirmwareFile.h"
#include "device/firmware/FlashMaps.h"
#include "device/session/FlashJobs.h"
#include "foundation/UserInteraction.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <cstdio>

namespace {

// Formats a packed release byte as major.minor from its high and low nibbles, so 0x19 reads "1.9"
// and 0x10 reads "1.0".
QString ReleaseText(uint8_t release)
{
    return QStringLiteral("%1.%2").arg(release >> 4).arg(release & 15);
}

} // namespace

bool TDeviceComm::UpdateFirmware(const QString &path)
{
    // Clears the first receive tick so that the receive times this update notes start fresh.
    firstReceiveTick_ = 0;
    // A failed connect ends through EndWrite with showError false.
    if (!ConnectForTransfer())
        return EndWrite(false);
    // The modifier is read once, before any question box, so one choice of erase holds for the
    // whole job.
    const bool alternativeErase = (KeyboardModifiers() & Qt::ControlModifier) != 0;

    int model = 0;
    const int family = commands_->IdentifyController(model);
    // The project is optional and may be null in tests; without it the identified model is only
    // used locally.
    if (project_)
        project_->Device().SetConnectedModel(model);

    TFirmwareFile file;
    // The file is read and checked against the identified family. On failure the session goes idle
    // before anything on the controller changes.
    if (!ReadFirmwareFile(path, family, false, file)) {
        SessionIdle();
        return false;
    }

    const QString releaseText = commands_->GetHardwareRelease();
    const uint8_t release = PackHardwareRelease(releaseText.toLatin1().constData());
    // A zero limit in the file means no limit was given, and the defaults below fill it in.
    uint8_t lowest = file.LowestRelease();
    uint8_t highest = file.HighestRelease();
    int major = 1, minor = 0;
    if (std::sscanf(file.VersionText().constData(), "%d.%d", &major, &minor) != 2) {
        major = 1;
        minor = 0;
    }
    // Folds the version text into one number, so "2.3" gives 203. Unparsable text falls back to
    // 1.0, which gives 100, and any v up to 100 caps the highest release at 0x19.
    const int64_t v = int64_t(minor) % 100 + int64_t(major) * 100;
    if (lowest == 0)
        lowest = 0x10;
    if (highest == 0 || v <= 100)
        highest = 0x19;
    // Both limits are inclusive: a release equal to lowest or highest is accepted.
    if (release < lowest || release > highest) {
        ShowMsgBox(QStringLiteral("Unable to use firmware file\fThe target Vyla controller has hardware release %1,\n"
                                  "but the firmware file is restricted for hardware \nreleases between %2 and %3")
                       .arg(releaseText.toHtmlEscaped(), ReleaseText(lowest), ReleaseText(highest)),
                   MB_ICONHAND);
        SessionIdle();
        return false;
    }

    const uint32_t start = file.targetAddress;
    const uint32_t size = file.dataSize;
    // The start and size from the file must fit the flash map of this family, model and release.
    if (!FirmwareTargetFits(family, model, release, start, size)) {
        ShowMsgBox(QString::asprintf("Unable to use firmware file\fThe firmware file's target address 0x%08X does not "
                                     "fit the connected Vyla controller.",
                                     start),
                   MB_ICONHAND);
        SessionIdle();
        return false;
    }

    // A boot-loader target needs two confirmations. Each box defaults to its second button, and
    // any answer but Yes or OK stops before the controller is touched.
    if (IsBootLoaderTarget(model, start)) {
        if (ShowMsgBox(QStringLiteral("WARNING!\fUpdating the boot loader firmware should be\ndone only if you have "
                                      "been explicitly instructed\nby Talvener to carry out this process.\n\nUpdate "
                                      "the boot loader now?"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            SessionIdle();
            return false;
        }
        if (ShowMsgBox(QStringLiteral("DO NOT TURN OFF NOW!\fPlease take care to not interrupt or power down\nyour PC "
                                      "and the Vyla panel while the bootloader\nis being updated.\n\n<FONT "
                                      "color=\"#D20000\">Interrupting the boot loader update process will\ncause the "
                                      "need to re-flash the device by Talvener afterwards.</FONT>"),
                       MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDOK) {
            SessionIdle();
            return false;
        }
    }

    {
        TWaitCursor hourglass;
        // The lambda clears the wait cursor before its box and returns false, so each `return
        // fail(...)` ends UpdateFirmware.
        auto fail = [&](const char *what) {
            SetWaitCursor(false);
            ShowMsgBox(QStringLiteral("Error updating firmware\f") + QLatin1String(what), MB_ICONHAND);
            SessionIdle();
            return false;
        };
        // The four boot-loader steps run in this order. The first one that fails stops the
        // sequence and names itself in the message.
        if (!commands_->EnterBootLoader())
            return fail("Unable to enter program mode");
        if (!commands_->SwitchFlashArea(false))
            return fail("Failed to switch boot loader flash area");
        if (!commands_->SetupBootLoader())
            return fail("Unable to setup boot loader");
        if (!commands_->InitBootLoader())
            return fail("Unable to initialize boot loader");
        // The interactive session goes idle before the update job is handed the checked bytes.
        SessionIdle();
    }
    IFlashJobs *jobs = flashJobs_;
    // With no transfer jobs installed, nothing is written and false is returned without a box.
    if (!jobs)
        return false;
    // The job gets the offset, target address and size checked above, plus the erase choice made
    // at the start.
    return jobs->UpdateFirmware(path, file.dataOffset, start, size, alternativeErase, file);
}
