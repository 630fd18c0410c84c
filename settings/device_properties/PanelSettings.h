#pragma once
// The display and PCAP touch settings the panel properties dialog keeps in
// the controller's EEPROM (bytes 0 to 8), and the requests that read and
// write them. Headless: the dialog passes its one request path in.
#include <cstdint>
#include <functional>

class TCommands;

// The kinds of the dialog's single request path.
enum TPanelRequestKind : int {
    prBacklight = 0,  // CB
    prIntensity = 1,  // CI
    prContrast = 2,   // CN
    prGamma = 3,      // CM
    prEepromWrite = 4, // EW value=address, byte in
    prEepromRead = 5, // ER value=address, byte out
    prTouchType = 6,  // ?TM, byte out; unanswered counts as type 1
    prPcapDefaults = 7, // EPD
    prTouchTest = 8,  // TV
    prFingers = 9,    // TSN
};

// One request of the table; any other kind does nothing and is false.
bool RunPanelRequest(TCommands &commands, int kind, int value, uint8_t &byte);

// The dialog's request path: kind, value, byte in/out → success.
using TPanelRequest = std::function<bool(int kind, int value, uint8_t &byte)>;

// Track bar position and EEPROM byte.
int TrackBarToByte(int position, int maximum);
int TrackBarFromByte(int value, int maximum);

// EEPROM addresses of the settings.
enum : int {
    kEepromContrast = 0,
    kEepromIntensity = 1,
    kEepromBacklight = 2,
    kEepromGamma = 3,
    kEepromFingers = 4,
    kEepromThreshold = 5,
    kEepromGain = 6,
    kEepromOffset = 7,
    kEepromPcapCheck = 8,
};

struct TDisplayValues {
    uint8_t contrast = 0;
    uint8_t intensity = 0;
    uint8_t backlightState = 0;
    uint8_t gamma = 128;
};

// Backlight command sent for a state (0 off → 3, 1 on → 1, 2 blink → 2).
int BacklightCommand(int state);

// Writes 2, 0, 1 and (families 3 and 4) 3; stops at the first failure.
bool SaveDisplaySettings(const TPanelRequest &request, const TDisplayValues &values, int family);
// Reads them in the same order; values change only when every read worked.
bool RestoreDisplaySettings(const TPanelRequest &request, TDisplayValues &values, int family);

struct TPcapValues {
    int fingers = 1;
    int threshold = 30;
    int gain = 25;
    int offset = 20;
};

uint8_t PcapChecksum(int fingers, int threshold, int gain, int offset);
// EEPROM bytes 4..8: fingers 1..5 and the check byte matching.
bool PcapConsistent(const uint8_t bytes[5]);

enum class TPcapRestoreResult { NotPcap, Failed, Loaded };

// Reads bytes 4..8 when the touch type is PCAP; an inconsistent set is
// replaced once by the factory values (EPD) and read again. defaultsSet
// tells whether that repair happened.
TPcapRestoreResult RestorePcapSettings(const TPanelRequest &request, TPcapValues &values, bool &defaultsSet);
// Writes 4 ← fingers, 5 ← threshold, 6 ← gain, 7 ← offset, 8 ← check byte,
// then TSN and TV; stops at the first failure.
bool SavePcapSettings(const TPanelRequest &request, const TPcapValues &values);
