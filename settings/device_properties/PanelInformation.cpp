/*
 * Reads the connected controller into a TPanelInformation through one conversation, using a fixed
 * order of requests, and provides helpers that read its stored blocks. ReadPanelInformation opens
 * the conversation and turns a thrown std::exception into error text. ReadSteps makes the requests
 * and returns false at the first one that fails, leaving info partly filled. A controller in its
 * boot loader skips the setup, display-value and project requests. The optional TPanelReadSteps
 * callbacks run at fixed points: connecting first, the model once identified, the PCAP restore
 * after gamma, and the ceiling probe last.
 */
#include "settings/device_properties/PanelInformation.h"

#include "device/link/Commands.h"
#include "device/session/DeviceComm.h"

#include <algorithm>
#include <exception>

int TPanelInformation::DisplayOrientation() const
{
    // Families 1 and 2, or a setup table of 313 bytes or fewer, give 0; otherwise the raw byte
    // comes back as 0 to 255, and callers check its range.
    if (family < 3 || setupTable.size() <= 313)
        return 0;
    return uint8_t(setupTable[313]);
}

bool TPanelInformation::ProjectPresent() const
{
    return projectInformation.size() > 1 && uint8_t(projectInformation[1]) == 1;
}

QByteArray BlockText(const QByteArray &block, int from, int end)
{
    // For the block "AB\0CD" with from 0 and end 10, end is clamped to 5 and the scan stops at
    // index 2, giving "AB"; a negative from, or one at or past end, gives an empty array.
    end = std::min<int>(end, int(block.size()));
    if (from < 0 || from >= end)
        return QByteArray();
    int n = from;
    while (n < end && block[n] != '\0')
        ++n;
    return block.mid(from, n - from);
}

namespace {

bool ReadSteps(TCommands &commands, const TPanelReadSteps &steps, TPanelInformation &info)
{
    // Set before anything can fail, so an early false leaves the touch type as unanswered.
    info.touchType = 3;
    if (steps.Connect && !steps.Connect())
        return false;

    const cmd_result_t nop = commands.SendNop();
    // The answer to the no-op decides between boot loader and application; any other answer ends
    // the read.
    if (nop == go_bl_ack)
        info.bootLoader = true;
    else if (nop == go_ack)
        info.bootLoader = false;
    else
        return false;

    int model = 0;
    info.family = commands.IdentifyController(model);
    if (info.family == 0)
        return false;
    info.model = model;
    if (steps.SetConnectedModel)
        steps.SetConnectedModel(model);

    info.hardwareRelease = commands.GetHardwareRelease();
    if (info.hardwareRelease.isEmpty())
        info.hardwareRelease = QStringLiteral("1.0");

    // In the boot loader, the answer to the version request is recorded as the boot loader
    // version, and the firmware shows as 0.0.
    if (info.bootLoader) {
        info.bootLoaderVersion = commands.GetFirmwareVersion();
        if (info.bootLoaderVersion.isEmpty())
            return false;
        info.firmwareVersion = QStringLiteral("0.0");
    } else {
        info.firmwareVersion = commands.GetFirmwareVersion();
        if (info.firmwareVersion.isEmpty())
            return false;
        QByteArray lowerB;
        if (!commands.QueryLowerB(lowerB))
            return false;
        info.bootLoaderVersion = QString::fromLatin1(BlockText(lowerB, 2, int(lowerB.size())));

        if (!commands.ReadSetup(info.setupTable))
            return false;
        if (info.family == 1) {
            uint16_t width = 0, height = 0;
            if (!commands.GetDisplaySize(width, height))
                return false;
            info.width = width;
            info.height = height;
            info.panelTypeCode = info.setupTable.isEmpty() ? -1 : uint8_t(info.setupTable[0]);
        } else {
            if (!commands.QueryLowerC(info.panelInfoBlock))
                return false;
            // A panel block shorter than 17 bytes does not fail the read; width, height and type
            // code then keep their earlier values.
            if (info.panelInfoBlock.size() >= 17) {
                uint16_t width = 0, height = 0;
                ReadPanelSize(info.panelInfoBlock, width, height);
                info.width = width;
                info.height = height;
                info.panelTypeCode = uint8_t(info.panelInfoBlock[12]);
            }
        }
    }

    info.readBackDisabled = false;
    if (info.family >= 3 && !info.bootLoader) {
        QByteArray stored;
        // A failed stored-setup read leaves read-back enabled rather than ending the read; only a
        // non-zero byte 7 disables it.
        if (commands.ReadStoredSetup(stored) && stored.size() > 7 && stored[7] != '\0')
            info.readBackDisabled = true;
    }

    info.serialNumber = commands.GetSerialNumber();
    if (info.serialNumber.isEmpty())
        return false;

    if (info.bootLoader) {
        info.firmwareCeiling = steps.ProbeCeiling ? steps.ProbeCeiling(commands, info.model, 0) : 0;
        return true;
    }

    if (!commands.QueryCN(info.contrast) || !commands.QueryCI(info.intensity) ||
        !commands.QueryCB(info.backlightState))
        return false;
    if (info.family >= 3) {
        if (!commands.QueryCM(info.gamma))
            return false;
        info.gammaApplicable = true;
        if (steps.RestorePcap)
            steps.RestorePcap();
    } else {
        info.gammaApplicable = false;
    }
    uint8_t fixed = 0;
    // A failed query counts as contrast adjustable, not as a failed read.
    if (!commands.QueryCX(fixed))
        fixed = 0;
    info.contrastFixed = fixed != 0;
    if (info.contrastFixed)
        info.gammaApplicable = false;
    // 128 stands in for gamma whenever gamma cannot be set, including after it was read but
    // contrast turned out fixed.
    if (!info.gammaApplicable)
        info.gamma = 128;

    if (!commands.QueryLowerI(info.applicationHeader) || !commands.QueryUpperD(info.deviceInformation) ||
        !commands.QueryUpperU(info.storedSize) || !commands.QueryLowerU(info.projectInformation))
        return false;
    int touch = 1;
    info.touchType = commands.QueryTMValue(touch) ? touch : 3;

    // A version the controller reports that does not parse is shown as it
    // came; no ceiling can be probed for it.
    info.firmwareCeiling = 0;
    if (steps.ProbeCeiling) {
        int major = 0, minor = 0;
        uint32_t version = 0;
        bool parsed = true;
        try {
            version = ParseVersionText(info.firmwareVersion, major, minor);
        } catch (const std::exception &) {
            parsed = false;
        }
        // A version whose parsing throws leaves the ceiling at 0 and the read still succeeds.
        if (parsed)
            info.firmwareCeiling = steps.ProbeCeiling(commands, info.model, version);
    }
    return true;
}

} // namespace

bool ReadPanelInformation(TCommands &commands, const TPanelReadSteps &steps, TPanelInformation &info,
                          QString &error)
{
    error.clear();
    // Created before the try, the conversation spans the whole read, including the catch.
    TCommands::TConversation conversation(commands);
    try {
        return ReadSteps(commands, steps, info);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}
