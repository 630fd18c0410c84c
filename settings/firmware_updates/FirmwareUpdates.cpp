/*
 * Scans the firmware folder for .vylp-bin files the connected controller can take, splits them
 * into boot loader and application lists with a "newer" flag, and decides whether to offer an
 * update. ReadFolder reads the files and rejects unusable ones, and ScanFirmwareFiles splits the
 * result and applies the 4.21 ceiling. Listed sorts and filters a list for display.
 * CheckForFirmwareUpdate identifies the controller, scans the folder and records, per serial
 * number, that an update exists. It sets current_ for OfferFirmwareUpdate, which asks at most once
 * per controller and shows the Ethernet note at most once. named_ keeps the keys of reported
 * files, so each reason is shown once for the life of the object.
 */
#include "settings/firmware_updates/FirmwareUpdates.h"

#include "device/firmware/FlashMaps.h"
#include "device/link/Comm.h"
#include "device/session/DeviceComm.h"
#include "foundation/FileVersion.h"
#include "foundation/UserInteraction.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <algorithm>

namespace {

// This value holds 4 in the upper 16 bits and 21 in the lower bits, and it is compared against
// version_t::Value().
constexpr uint32_t kVersion421 = 4 * 65536 + 21;

bool Fits(const TUpdateInfo &info, version_t hardware)
{
    // Both ends of the release range are inclusive.
    return info.lowestRelease <= hardware && hardware <= info.highestRelease;
}

} // namespace

TFirmwareUpdates::TFirmwareUpdates(TDeviceComm &session) : folder(ProgramFirmwareFolder()), session_(session) {}

QString TFirmwareUpdates::ProgramFirmwareFolder() { return GetProgramFolder() + QStringLiteral("/Firmware/"); }

std::vector<TUpdateInfo> TFirmwareUpdates::ReadFolder(int family, const QByteArray &chipName, int model,
                                                      version_t hardware, std::vector<TLeftOut> *leftOut) const
{
    std::vector<TUpdateInfo> found;
    const QDir dir(folder);
    // A missing folder gives an empty list with no reasons.
    if (!dir.exists())
        return found;
    const QStringList names =
        dir.entryList({QStringLiteral("*.vylp-bin")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        // Regular files only: a link could name a file outside the folder.
        if (info.isSymLink() || !info.isFile())
            continue;
        // The key is built from the file name, size and modification time. A file replaced by one
        // of a different size or time is therefore reported again. Reasons are collected only when
        // the caller passed a leftOut list.
        const auto leave = [&](const QString &reason) {
            if (leftOut)
                leftOut->push_back({QStringLiteral("%1|%2|%3").arg(name).arg(info.size()).arg(
                                        info.lastModified().toMSecsSinceEpoch()),
                                    reason});
        };
        TFirmwareFile file;
        TFirmwareRefusal refusal;
        if (!ReadFirmwareFile(info.filePath(), family, true, file, &refusal)) {
            // Files for another chip are skipped without a reason.
            if (!refusal.otherChip)
                leave(refusal.reason);
            continue;
        }
        TUpdateInfo u;
        u.fileName = name;
        try {
            u.version = version_t::Parse(QString::fromLatin1(file.VersionText()));
        } catch (const std::exception &e) {
            leave(QStringLiteral("File %1: %2").arg(info.filePath().toHtmlEscaped(), QString::fromUtf8(e.what()).toHtmlEscaped()));
            continue;
        }
        // Families 3 and 4 need the file's chip name to start with the controller's name. A
        // mismatch is dropped without a reason.
        if ((family == 3 || family == 4) && !file.ChipName().startsWith(chipName))
            continue;
        u.isBootLoader = file.IsBootLoader();
        u.lowestRelease = version_t::FromRelease(file.LowestRelease());
        u.highestRelease = version_t::FromRelease(file.HighestRelease());
        // A zero lowest release becomes 1.0. A zero highest release, or a file version of 1.0 or
        // lower, caps the range at 1.9. For example, a file with no range fits hardware releases
        // 1.0 through 1.9.
        if (u.lowestRelease.Value() == 0)
            u.lowestRelease = {1, 0};
        if (u.highestRelease.Value() == 0 || u.version <= version_t{1, 0})
            u.highestRelease = {1, 9};
        // What the update would refuse for this controller is not offered.
        if (model != 0 && Fits(u, hardware) &&
            !FirmwareTargetFits(family, model, hardware.ToRelease(), file.targetAddress, file.dataSize)) {
            leave(QString::asprintf("File %s: its target address 0x%08X does not fit the connected Vyla controller.",
                                    qUtf8Printable(info.filePath().toHtmlEscaped()), file.targetAddress));
            continue;
        }
        found.push_back(u);
    }
    return found;
}

std::vector<TFirmwareUpdates::TLeftOut> TFirmwareUpdates::ScanFirmwareFiles(int family, const QByteArray &chipName,
                                                                            version_t bootLoader, version_t firmware,
                                                                            version_t hardware, int ceiling, int model)
{
    // Both lists are rebuilt from scratch on each scan.
    bootLoaderUpdates.clear();
    applicationUpdates.clear();
    std::vector<TLeftOut> leftOut;
    for (TUpdateInfo &u : ReadFolder(family, chipName, model, hardware, &leftOut)) {
        // Under the 4.21 ceiling, and outside family 1, applications above 4.21 are dropped. Boot
        // loaders are never dropped here.
        if (!u.isBootLoader && family != 1 && ceiling == kFirmwareCeiling421 && u.version.Value() > kVersion421)
            continue;
        // Each file is compared with the installed boot loader or firmware. CheckForFirmwareUpdate
        // passes 1.0 as the boot loader version, since it looks only at applications.
        u.isNewer = u.version > (u.isBootLoader ? bootLoader : firmware);
        (u.isBootLoader ? bootLoaderUpdates : applicationUpdates).push_back(u);
    }
    return leftOut;
}

QString TFirmwareUpdates::LeftOutNote(const std::vector<TLeftOut> &leftOut)
{
    QStringList reasons;
    for (const TLeftOut &l : leftOut)
        if (!named_.contains(l.key)) {
            named_.insert(l.key);
            reasons.append(l.reason);
        }
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("Firmware files left out\fThese files of the firmware folder cannot be used:\n\n") +
           reasons.join(QStringLiteral("\n\n"));
}

std::vector<TUpdateInfo> TFirmwareUpdates::Listed(std::vector<TUpdateInfo> list, version_t hardware, bool showAll)
{
    std::stable_sort(list.begin(), list.end(), CompareUpdateInfo);
    // A file is removed when it is outside the hardware range, or when it is not newer and showAll
    // is off.
    std::erase_if(list, [&](const TUpdateInfo &u) { return (!u.isNewer && !showAll) || !Fits(u, hardware); });
    return list;
}

// Returns true when any application file above 4.21 fits the hardware release, which is the only
// case where the ceiling changes what is listed.
bool TFirmwareUpdates::CeilingMatters(int model, version_t hardware) const
{
    const int family = TEEProm::GetFamily(model);
    const std::vector<TUpdateInfo> files = ReadFolder(family, TEEProm::GetControllerName(family, model));
    return std::any_of(files.begin(), files.end(), [&](const TUpdateInfo &u) {
        return !u.isBootLoader && u.version.Value() > kVersion421 && Fits(u, hardware);
    });
}

namespace {

int AskCeiling(TCommands &c)
{
    // Selects flash page 21 and erases its block 0: acknowledged only where
    // the flash has that page.
    const bool erased = c.SetFlashPageByte(21) && c.ErasePage(0, false, 500);
    // An acknowledged erase means no ceiling, while a refusal caps applications at 4.21.
    return erased ? kNoFirmwareCeiling : kFirmwareCeiling421;
}

} // namespace

int TFirmwareUpdates::ProbeFirmwareCeiling(int model, version_t firmware, version_t hardware)
{
    // Only model 35 with firmware at or below 4.21 can have a ceiling. Firmware 0 gets the ceiling
    // without asking the controller.
    if (model != 35 || firmware.Value() > kVersion421)
        return kNoFirmwareCeiling;
    if (firmware.Value() == 0)
        return kFirmwareCeiling421;
    // The question erases a block of flash: asked only when its answer
    // changes what is listed.
    if (!CeilingMatters(model, hardware))
        return kNoFirmwareCeiling;
    // This overload asks the controller through the session's commands. The overload below takes
    // the commands and reads the hardware release itself.
    return AskCeiling(session_.Commands());
}

int TFirmwareUpdates::ProbeFirmwareCeiling(TCommands &commands, int model, version_t firmware)
{
    if (model != 35 || firmware.Value() > kVersion421)
        return kNoFirmwareCeiling;
    if (firmware.Value() == 0)
        return kFirmwareCeiling421;
    version_t hardware;
    try {
        hardware = version_t::Parse(commands.GetHardwareRelease());
    } catch (const std::exception &) {
        return kNoFirmwareCeiling; // no file can be judged against it
    }
    if (!CeilingMatters(model, hardware))
        return kNoFirmwareCeiling;
    return AskCeiling(commands);
}

uint32_t TFirmwareUpdates::CheckForFirmwareUpdate(int &code)
{
    // current_ is reset first, so a check that ends early leaves nothing to offer.
    current_ = -1;
    // On input, a code of 1 asks for the ceiling code. On output, code holds that ceiling, or 0
    // when it was not wanted or the check ended early.
    const bool wanted = code == 1;
    code = 0;
    // The simulator runs the plug-in's firmware: the update page lists
    // nothing for it, so nothing is offered either.
    if (session_.IsSimulatorTarget())
        return 0;
    try {
        TCommands &c = session_.Commands();
        int model = 0;
        const int family = c.IdentifyController(model);
        if (family == 0)
            return 0;
        // When a project is open, the model found is recorded on its device.
        if (TEEProm *project = session_.Project())
            project->Device().SetConnectedModel(model);
        const QByteArray chip = TEEProm::GetControllerName(family, model);
        const version_t firmware = version_t::Parse(c.GetFirmwareVersion());
        const version_t hardware = version_t::Parse(c.GetHardwareRelease());
        const QByteArray serial = c.GetSerialNumber().toLatin1();
        const int ceiling = ProbeFirmwareCeiling(model, firmware, hardware);
        // Zero versions or an empty serial number end the check without an offer.
        if (firmware.Value() == 0 || hardware.Value() == 0 || serial.isEmpty())
            return 0;
        // What it leaves out is named by the update page, where the user
        // looks at the files.
        ScanFirmwareFiles(family, chip, version_t{1, 0}, firmware, hardware, ceiling, model);
        if (wanted)
            code = ceiling;
        std::stable_sort(applicationUpdates.begin(), applicationUpdates.end(), CompareUpdateInfo);
        // Listed with showAll off keeps only newer files that fit the hardware. The offer uses the
        // first of them in CompareUpdateInfo order.
        const std::vector<TUpdateInfo> listed = Listed(applicationUpdates, hardware, false);
        if (listed.empty())
            return 0;
        const TUpdateInfo *best = &listed.front();
        const int kind = c.Comm().PortKind();
        // Records are keyed by serial number and created the first time a serial is seen. The
        // availability and link kind are refreshed on each check, while the asked and note flags
        // are kept.
        auto record = std::find_if(records_.begin(), records_.end(),
                                   [&](const TAutoUpdate &r) { return r.serialNumber == serial; });
        if (record == records_.end()) {
            TAutoUpdate fresh;
            fresh.serialNumber = serial;
            records_.push_back(fresh);
            record = records_.end() - 1;
        }
        record->updateAvailable = true;
        record->linkKind = kind;
        current_ = int(record - records_.begin());
        // Returns the Value() of the chosen version, where 0 means there is nothing to offer.
        return best->version.Value();
    } catch (const std::exception &) {
        return 0;
    }
}

QString TFirmwareUpdates::NewestFirmwareVersion()
{
    int code = 0;
    const uint32_t newest = CheckForFirmwareUpdate(code);
    // Returns an empty string when no update is found.
    return newest == 0 ? QString() : FormatVersionText(version_t::FromValue(newest));
}

bool TFirmwareUpdates::OfferFirmwareUpdate()
{
    if (current_ < 0)
        return false;
    TAutoUpdate &record = records_[size_t(current_)];
    // Once a controller has been asked, it is never asked again.
    if (record.asked)
        return false;
    const bool ethernet = record.linkKind == pk_ethernet;
    // Over Ethernet only the note is shown, and only once. asked stays false, so a later USB or
    // serial connection can still ask.
    if (ethernet) {
        if (record.ethernetNoteShown)
            return false;
        record.ethernetNoteShown = true;
    } else {
        record.asked = true;
    }
    const QString key = QStringLiteral("NoFirmwareAutoUpdate");
    bool linkFollowed = false;
    // Following the Device link returns IDLINK, which shows the text again without the link.
    for (;;) {
        QString text = QStringLiteral("Firmware update available\fA new firmware has been found for the Vyla panel "
                                      "currently connected.\n\n\a");
        text += ethernet ? QStringLiteral("To update the Vyla panel with the new firmware connect the Vyla panel via "
                                          "USB or serial port first.\v")
                         : QStringLiteral("Do you want to update the Vyla panel's firmware now?\n(Any active project "
                                          "download will be stopped.)\v");
        text += QStringLiteral("New firmware versions are always upwards-compatible to previous versions and include "
                               "improvments and bug-fixes.\n\nYou can check for firmware updates at any time by "
                               "clicking the 'Properties' button on the ");
        // The link is left out when the Device ribbon is already active or the link has been
        // followed.
        if (linkFollowed || GetActiveRibbonPage() == RibbonPage::Device)
            text += QStringLiteral("ribbon.");
        else
            text += QStringLiteral("<A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A><FONT color=\"#000000\"> ribbon.");
        if (ethernet) {
            // The Ethernet note only informs the user, so it always returns false.
            ShowMsgBox(text, MB_OK | MB_ICONASTERISK, key, QStringLiteral("Do not show this message again"));
            return false;
        }
        const int answer = ShowMsgBox(text, MB_YESNO | MB_ICONQUESTION, key, QStringLiteral("Never ask me again"));
        // Yes opens the update page through OpenUpdatePage, when one is set, and returns true.
        if (answer == IDYES) {
            if (OpenUpdatePage)
                OpenUpdatePage();
            return true;
        }
        // Any answer other than yes or the link ends the offer with false.
        if (answer != IDLINK)
            return false;
        linkFollowed = true;
    }
}
