#pragma once
// The host's callback object for the firmware plug-in. Data go straight into
// the TComm channel queues; everything else is recorded in TSimState. No
// callback waits for the GUI thread or pumps events, so the firmware thread
// can never deadlock against a GUI thread that stops it.
#include "device/sim/SimState.h"
#include "platform/sim_interface/SimulatorInterface.h"

#include <atomic>

class TSimAppInterface final : public TToAppInterface {
public:
    explicit TSimAppInterface(TSimState &state);

    // The panel size the display offset is checked against (bytes of one
    // frame buffer); a change rechecks the current offset.
    void SetFrameBytes(uint64_t bytes);
    // The firmware's or the host's own display offset; offsets whose frame
    // would run past the SDRAM are ignored. Returns whether it was taken.
    bool TakeDisplayOffset(uint32_t offset);

    void CommandDataToHost(const char *data, unsigned count) override;
    void DebugDataToHost(const char *data, unsigned count) override;
    void ConsoleDataToHost(const char *data, unsigned count) override;
    void SetPortConfig(uint32_t digitalMask, uint32_t analogMask, uint32_t analogMax) override;
    bool GetDigitalInput(int input) override;
    uint16_t GetAnalogInput(uint8_t channel) override;
    uint8_t GetKeyColumn(int column) override;
    void SetKeyboardConfig(uint32_t columnMask) override;
    void SetKeyboardLayout(const uint8_t *layout128) override;
    void SetKeyboardState(bool scanning, bool reporting) override;
    void SetOutputs(uint32_t levels, uint32_t mask) override;
    void SetOutput(int output, bool level) override;
    void SetOrientation(uint8_t orientation) override;
    void SetDisplayOffset(uint32_t offset) override;
    void RefreshDisplay() override;
    void SetPwm(uint8_t channel, int frequency, uint16_t duty) override;
    void SetPwmMode(uint8_t channel, bool running) override;
    void SetPwmLevel(uint8_t channel, bool high) override;
    void SetBacklightDimming(int dimming) override;
    void SetBacklightMode(uint8_t mode) override;
    void SetBacklightIntensity(uint8_t level, uint8_t value) override;
    void SetDisplayPower(bool on) override;
    void MacroStarted() override;
    void MacroStopped() override;

    static constexpr unsigned kMaxPacket = 4096;

private:
    void ToChannel(int channel, const char *data, unsigned count);

    TSimState &state_;
    std::atomic<uint64_t> frameBytes_{0};
};
