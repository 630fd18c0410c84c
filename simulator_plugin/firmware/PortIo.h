#pragma once
// The controller's general-purpose pins as the project's setup assigns them:
// digital inputs and outputs with their common blink, analog channels, the
// key matrix with its scan and key reports, the DAC, the two PWM channels and
// the two relays with their one-shot timers. Every pin access goes to the
// host through TToAppInterface. Everything here runs on the firmware thread,
// the per-tick work included, so that a command and the blink or a one-shot
// never change the same levels at once.
#include <cstdint>

namespace simfw {

class TFirmware;

class TPortIo {
public:
    static constexpr int kRegularOutputs = 16;
    static constexpr int kOutputRecords = 23;   // 16..22 are the special outputs
    static constexpr int kInputRecords = 17;    // 16 is the power key
    static constexpr int kPowerKeyInput = 16;
    static constexpr int kKeyColumns = 16;
    static constexpr int kPins = 24;
    static constexpr int kPinTableSize = 32;

    explicit TPortIo(TFirmware &firmware);

    // Decodes the setup's pin table (from scratch unless keepOutputs), tells
    // the host the inputs and analog channels and sets the initial outputs.
    void ApplyPortAssignment(bool keepOutputs);
    // Layout, column mask and mode of the keyboard to the host.
    void SendKeyboardConfiguration();
    void SendKeyboardMode();

    void SetOutputLevel(int output, bool level);
    // 1 when input n is configured and active, else 0.
    uint8_t ReadInput(int input);
    uint16_t InputsState();
    // Error code (1021, 1022) or 0 with the value.
    uint16_t ReadAnalog(uint8_t channel, uint16_t &value);
    // The power key counts as pressed only while its configured input is
    // active; a controller without a power-key pin has it released.
    bool PowerKeyReleased();

    // The relays: modes cleared at start-up, set from the setup at start-up
    // and at every reset.
    void InitialiseRelays(bool startup);
    void SetRelayMode(uint8_t relay, uint8_t mode);

    // One 10 ms tick: output blink, relay one-shots, the key scan.
    void Tick();
    // Runs the key scan once per tick (long drawing loops call it too).
    void ServeKeyScan();
    // Reports the scan held back (no room, events held) without a new scan.
    void RetryHeldKeys();

    // The I commands of this module; the row's pattern tells which.
    uint16_t Command(const uint8_t *pattern, const uint32_t *arguments);

    // State, for tests.
    uint16_t KeyColumnMask() const;
    const uint8_t *StableKeys() const { return stable; }

    // Test window: the tests look inside through these; the program does not call them.
    uint16_t Levels() const { return levels; }
    uint16_t BlinkMask() const { return blinkMask; }
    uint16_t LevelsSent() const { return lastSent; }
    uint16_t ConfiguredOutputs() const { return configuredOutputs; }
    uint16_t ConfiguredInputs() const { return configuredInputs; }
    uint8_t RelayMode(int relay) const { return relay >= 0 && relay < 2 ? relays[relay].mode : 0; }
    uint16_t BlinkPeriod() const { return blinkPeriod; }

    // What a pin code means, independent of the pin it stands on (analog
    // codes and the DAC also depend on the pin).
    enum class TPinKind : uint8_t { None, KeyColumn, Output, Input, Analog, Dac };
    struct TPinFunction {
        TPinKind kind = TPinKind::None;
        uint8_t index = 0;     // column, output, input or analog channel
        bool activeHigh = true;
        uint8_t driveMode = 0; // 0 normal, 1 second drive mode
    };
    static TPinFunction DecodePin(uint8_t code, int pin);

private:
    struct TRecord {
        bool present = false;
        uint8_t pin = 0;
        bool activeHigh = true;
        uint8_t driveMode = 0;
    };
    struct TRelay {
        uint8_t mode = 0;
        uint16_t remaining = 0;
        bool armed = false;
    };

    void SendLevels();
    void SetLevels(uint16_t newLevels, uint16_t newBlink);
    void ScanKeys();
    void ActOnColumn(int column);
    bool ReportKey(int column, int row, bool press);
    uint16_t HandleOutputMode(uint32_t output, uint32_t mode);
    uint16_t HandlePwm(bool second, uint32_t frequency, uint32_t duty);
    uint16_t HandleRelay(uint32_t relay, uint32_t mode, bool oneShot, uint32_t time);

    TFirmware &fw;

    TRecord inputs[kInputRecords];
    TRecord outputs[kOutputRecords];
    TRecord columns[kKeyColumns];
    uint16_t configuredInputs = 0;
    uint16_t configuredOutputs = 0;
    uint8_t analogFlags = 0;
    bool dacAssigned = false;

    uint16_t levels = 0;
    uint16_t blinkMask = 0;
    uint16_t lastSent = 0;
    uint16_t blinkPeriod = 10;
    uint16_t blinkCounter = 0;
    bool blinkPhaseOn = true;

    uint8_t lastRaw[kKeyColumns];
    uint8_t changed[kKeyColumns];
    uint8_t stable[kKeyColumns];   // 1 bits = pressed
    uint8_t scanPosition = 0;
    uint32_t lastScanTick = 0;
    bool keyboardEnabled = true;
    bool keyReportsEnabled = true;

    TRelay relays[2];
};

} // namespace simfw
