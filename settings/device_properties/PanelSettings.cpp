/*
 * Maps the dialog's numbered request kinds onto controller commands, converts between track bar
 * positions and EEPROM bytes, and saves and restores the display and PCAP touch bytes. The save
 * and restore functions reach the controller only through a TPanelRequest callback, so the same
 * code runs with RunPanelRequest bound to a TCommands or with any other callable. The PCAP bytes
 * carry a check byte, which is the low 8 bits of the sum of the four values. When a restore finds
 * that the stored set does not match, it asks the controller for its defaults once and then reads
 * the bytes again.
 */
#include "settings/device_properties/PanelSettings.h"

#include "device/link/Commands.h"

#include <algorithm>

// value is either the command argument or an EEPROM address. byte is an input for the EEPROM
// write, an output for the EEPROM read and the touch type, and is ignored by the other kinds.
bool RunPanelRequest(TCommands &commands, int kind, int value, uint8_t &byte)
{
    switch (kind) {
    case prBacklight: return commands.SendCB(uint8_t(value));
    case prIntensity: return commands.SendCI(uint8_t(value));
    case prContrast: return commands.SendCN(uint8_t(value));
    case prGamma: return commands.SendCM(uint8_t(value));
    case prEepromWrite: return commands.WriteEepromByte(uint16_t(value), byte);
    case prEepromRead: return commands.ReadEepromByte(uint16_t(value), byte);
    // A failed ?TM query still returns true, with byte set to 1. RestorePcapSettings therefore
    // treats a controller that does not answer as a non-PCAP panel.
    case prTouchType:
        if (!commands.QueryTM(byte))
            byte = 1;
        return true;
    case prPcapDefaults: return commands.SendEPD();
    case prTouchTest: return commands.SendTV();
    case prFingers: return commands.SendTSN(value);
    default: return false;
    }
}

int TrackBarToByte(int position, int maximum)
{
    // A non-positive maximum, or a position at or past it, gives 255. Otherwise the result is
    // scaled down with integer division, e.g. position 50 with maximum 100 gives 12750/100 = 127.
    // The clamp keeps negative positions at 0.
    if (maximum <= 0 || position >= maximum)
        return 255;
    return std::clamp(position * 255 / maximum, 0, 255);
}

int TrackBarFromByte(int value, int maximum)
{
    // Only 255 maps exactly onto maximum. For example, 127 with maximum 100 gives 12700/255 = 49,
    // so the position 50 → 127 → 49 moves one step on the way back.
    if (value >= 255)
        return maximum;
    return std::max(0, value) * maximum / 255;
}

int BacklightCommand(int state)
{
    // State 0 gives 3, state 2 gives 2, and every other state, including 1, gives 1.
    switch (state) {
    case 0: return 3;
    case 2: return 2;
    default: return 1;
    }
}

namespace {

bool WriteByte(const TPanelRequest &request, int address, int value)
{
    // The value is copied into a local byte because the request takes its byte by non-const
    // reference.
    uint8_t byte = uint8_t(value);
    return request(prEepromWrite, address, byte);
}

} // namespace

bool SaveDisplaySettings(const TPanelRequest &request, const TDisplayValues &values, int family)
{
    // The writes go in the order backlight, contrast, intensity. Short-circuiting stops at the
    // first failure, and bytes already written stay written.
    if (!WriteByte(request, kEepromBacklight, values.backlightState) ||
        !WriteByte(request, kEepromContrast, values.contrast) ||
        !WriteByte(request, kEepromIntensity, values.intensity))
        return false;
    // Families below 3 have no gamma byte, so the function succeeds without writing it.
    return family < 3 || WriteByte(request, kEepromGamma, values.gamma);
}

bool RestoreDisplaySettings(const TPanelRequest &request, TDisplayValues &values, int family)
{
    // The reads go into a copy, so the caller's values change only when every read works. For
    // families below 3 the gamma value is kept from the caller's values.
    TDisplayValues read = values;
    if (!request(prEepromRead, kEepromBacklight, read.backlightState) ||
        !request(prEepromRead, kEepromContrast, read.contrast) ||
        !request(prEepromRead, kEepromIntensity, read.intensity))
        return false;
    if (family >= 3 && !request(prEepromRead, kEepromGamma, read.gamma))
        return false;
    values = read;
    return true;
}

uint8_t PcapChecksum(int fingers, int threshold, int gain, int offset)
{
    // For example, 1 + 30 + 25 + 20 = 76 gives 76, while 100 + 100 + 60 + 0 = 260 wraps to 4.
    return uint8_t((fingers + threshold + gain + offset) & 0xFF);
}

bool PcapConsistent(const uint8_t bytes[5])
{
    return bytes[0] >= 1 && bytes[0] <= 5 && PcapChecksum(bytes[0], bytes[1], bytes[2], bytes[3]) == bytes[4];
}

TPcapRestoreResult RestorePcapSettings(const TPanelRequest &request, TPcapValues &values, bool &defaultsSet)
{
    defaultsSet = false;
    uint8_t type = 0;
    // Only touch type 2 is read as PCAP. A failed request or any other type ends with NotPcap and
    // leaves values untouched.
    if (!request(prTouchType, 0, type) || type != 2)
        return TPcapRestoreResult::NotPcap;
    uint8_t bytes[5] = {};
    bool consistent = false;
    // The bytes are read at most twice, with EPD sent between the two reads only after an
    // inconsistent first read. defaultsSet stays true even if the second read also fails.
    for (int attempt = 0; attempt < 2 && !consistent; ++attempt) {
        for (int i = 0; i < 5; ++i)
            if (!request(prEepromRead, kEepromFingers + i, bytes[i]))
                return TPcapRestoreResult::Failed;
        consistent = PcapConsistent(bytes);
        if (!consistent && attempt == 0) {
            uint8_t none = 0;
            if (!request(prPcapDefaults, 0, none))
                return TPcapRestoreResult::Failed;
            defaultsSet = true;
        }
    }
    if (!consistent)
        return TPcapRestoreResult::Failed;
    values.fingers = bytes[0];
    values.threshold = bytes[1];
    values.gain = bytes[2];
    values.offset = bytes[3];
    return TPcapRestoreResult::Loaded;
}

bool SavePcapSettings(const TPanelRequest &request, const TPcapValues &values)
{
    // The check byte is computed from the full ints. Since only the low 8 bits of the sum are
    // kept, it still matches the bytes that WriteByte truncates.
    const int check = PcapChecksum(values.fingers, values.threshold, values.gain, values.offset);
    const int writes[][2] = {{kEepromFingers, values.fingers},
                             {kEepromThreshold, values.threshold},
                             {kEepromGain, values.gain},
                             {kEepromOffset, values.offset},
                             {kEepromPcapCheck, check}};
    for (const auto &w : writes)
        if (!WriteByte(request, w[0], w[1]))
            return false;
    uint8_t none = 0;
    // TSN is sent with the finger count and then TV. If TSN fails, TV is not sent.
    return request(prFingers, values.fingers, none) && request(prTouchTest, 0, none);
}
