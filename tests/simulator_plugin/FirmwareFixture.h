/*
 * A hand-driven firmware core for tests. TFirmwareRig owns heap buffers for flash, SDRAM and
 * EEPROM and maps them into the firmware's address map. It also attaches a TRecordingApp, which
 * logs every host callback and supplies the input states a test sets. The usual order is to
 * construct the rig, call Boot, and then drive it with Send or TickOnce. Replies and side effects
 * are read back from the app's recordings.
 */
#pragma once
// A firmware core driven by hand: heap memories, manual ticks, a recording
// host callback object.
#include "platform/sim_interface/SimulatorInterface.h"
#include "SimHostSupport.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;

// Each int is cut to its low byte, so B({0x1AA}) yields the single byte 0xAA.
inline Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

inline Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

inline Bytes Cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records every callback; data callbacks keep their packets.
class TRecordingApp final : public TQuietApp {
public:
    // Indexed by Keep: 0 holds command data, 1 debug data and 2 console data, each packet kept as
    // received.
    std::vector<Bytes> packets[3];
    std::vector<int> orientations;
    std::vector<uint32_t> offsets;
    int refreshes = 0;
    std::vector<bool> displayPower;
    // Backlight calls in order: intensity (level, value), mode, dimming.
    std::vector<std::pair<int, int>> intensities;
    std::vector<int> backlightModes;
    std::vector<int> dimmings;

    // Joins all packets of one channel in arrival order; channel must be 0, 1 or 2, the index into
    // packets.
    Bytes Channel(int channel) const
    {
        Bytes out;
        for (const Bytes &packet : packets[channel])
            out.insert(out.end(), packet.begin(), packet.end());
        return out;
    }
    // Only the recordings are reset; digitalInputs, analogInputs and keyColumns keep the values a
    // test set, across every Send.
    void Clear()
    {
        for (auto &list : packets)
            list.clear();
        orientations.clear();
        offsets.clear();
        refreshes = 0;
        displayPower.clear();
        io.clear();
        intensities.clear();
        backlightModes.clear();
        dimmings.clear();
    }

    void CommandDataToHost(const char *data, unsigned count) override { Keep(0, data, count); }
    void DebugDataToHost(const char *data, unsigned count) override { Keep(1, data, count); }
    void ConsoleDataToHost(const char *data, unsigned count) override { Keep(2, data, count); }
    void SetOrientation(uint8_t orientation) override { orientations.push_back(orientation); }
    void SetDisplayOffset(uint32_t offset) override { offsets.push_back(offset); }
    void RefreshDisplay() override { ++refreshes; }
    void SetDisplayPower(bool on) override { displayPower.push_back(on); }
    void SetBacklightIntensity(uint8_t level, uint8_t value) override { intensities.emplace_back(level, value); }
    void SetBacklightMode(uint8_t mode) override { backlightModes.push_back(mode); }
    void SetBacklightDimming(int dimming) override { dimmings.push_back(dimming); }

    // Pins, keys, outputs, PWM and relays: the calls as text, in order, and
    // the inputs the firmware reads.
    std::vector<std::string> io;
    bool digitalInputs[32] = {};
    uint16_t analogInputs[4] = {};
    uint8_t keyColumns[16] = {}; // 1 bits = pressed
    void SetPortConfig(uint32_t digital, uint32_t analog, uint32_t maximum) override
    {
        Note("SetPortConfig(%04x,%x,%u)", digital, analog, maximum);
    }
    // Inputs outside the arrays read as false or 0 instead of indexing past them.
    bool GetDigitalInput(int input) override { return input >= 0 && input < 32 && digitalInputs[input]; }
    uint16_t GetAnalogInput(uint8_t channel) override { return channel < 4 ? analogInputs[channel] : 0; }
    uint8_t GetKeyColumn(int column) override { return column >= 0 && column < 16 ? keyColumns[column] : 0; }
    void SetKeyboardConfig(uint32_t mask) override { Note("SetKeyboardConfig(%04x)", mask); }
    // Only byte 17 of the layout is noted, so the layout passed must hold at least 18 bytes.
    void SetKeyboardLayout(const uint8_t *layout) override { Note("SetKeyboardLayout(%02x)", layout[17]); }
    void SetKeyboardState(bool scanning, bool reporting) override
    {
        Note("SetKeyboardState(%d,%d)", scanning, reporting);
    }
    void SetOutputs(uint32_t levels, uint32_t mask) override { Note("SetOutputs(%04x,%04x)", levels, mask); }
    void SetOutput(int output, bool level) override { Note("SetOutput(%d,%d)", output, level); }
    void SetPwm(uint8_t channel, int frequency, uint16_t duty) override
    {
        Note("SetPwm(%d,%d,%d)", channel, frequency, duty);
    }
    void SetPwmMode(uint8_t channel, bool running) override { Note("SetPwmMode(%d,%d)", channel, running); }
    void SetPwmLevel(uint8_t channel, bool high) override { Note("SetPwmLevel(%d,%d)", channel, high); }
    // Formats into 80 characters; snprintf truncates any longer text.
    template <typename... T> void Note(const char *format, T... values)
    {
        char text[80];
        std::snprintf(text, sizeof(text), format, values...);
        io.emplace_back(text);
    }

private:
    void Keep(int channel, const char *data, unsigned count)
    {
        packets[channel].emplace_back(reinterpret_cast<const uint8_t *>(data),
                                      reinterpret_cast<const uint8_t *>(data) + count);
    }
};

class TFirmwareRig {
public:
    static constexpr uint32_t kFlashWindow = 0x10000;

    // Members are built in declaration order, so the three buffers exist before firmware. The
    // windows point at their data, which stays valid because the vectors are never resized. Flash
    // is always a 64 KiB read-only window at the model's flashBase; SDRAM and EEPROM are writable.
    explicit TFirmwareRig(const simfw::TModelConstants &model = simfw::kModelQKM7550,
                          const uint8_t *setup1 = nullptr)
        : flash(kFlashWindow, 0), sdram(kSimSdramSize, 0), eeprom(kSimEepromSize, 0), firmware(model)
    {
        // A null setup1 is passed on unchanged; the second built-in setup is always null.
        firmware.SetBuiltinSetup(setup1, nullptr);
        simfw::TAddressMap &map = firmware.Memory();
        map.SetWindow(simfw::TAddressMap::Flash, model.flashBase, kFlashWindow, flash.data(), false);
        map.SetWindow(simfw::TAddressMap::Sdram, kSimSdramBase, uint32_t(sdram.size()), sdram.data(), true);
        map.SetWindow(simfw::TAddressMap::Eeprom, kSimEepromBase, kSimEepromSize, eeprom.data(), true);
        firmware.SetApp(&app);
    }

    // Configure as the host does, then run the start-up and its five ticks.
    void Boot(uint8_t type = 143, uint16_t flags = 0xFEBF, uint16_t width = 800, uint16_t height = 480)
    {
        // Panel configuration and the EEPROM reset come before Startup. The Clear at the end
        // leaves only callbacks made after boot.
        firmware.SetPanelConfig(type, flags, width, height);
        firmware.ResetEeprom();
        firmware.Startup();
        for (int i = 0; i < 5; ++i)
            TickOnce();
        app.Clear();
    }

    // One tick is followed by exactly one loop pass.
    void TickOnce()
    {
        firmware.Tick();
        firmware.LoopOnce();
    }

    // Runs the main loop until it has nothing left to do.
    void Pump()
    {
        // Stops after three consecutive idle passes, where LoopOnce returns false. The 100000-pass
        // guard ends a loop that never goes idle.
        for (int idle = 0, guard = 0; idle < 3 && guard < 100000; ++guard)
            idle = firmware.LoopOnce() ? 0 : idle + 1;
    }

    Bytes Send(const Bytes &bytes)
    {
        // Recordings are cleared first, so the reply holds only this exchange. Input is fed in
        // chunks of at most 512 bytes with a pump after each: 1200 bytes go as 512, 512 and 176.
        app.Clear();
        size_t sent = 0;
        while (sent < bytes.size()) {
            const size_t n = std::min<size_t>(bytes.size() - sent, 512);
            firmware.ReceiveHostBytes(bytes.data() + sent, uint32_t(n), 0);
            sent += n;
            Pump();
        }
        Pump();
        // Only the command channel is returned; debug and console output stay in app.packets.
        return app.Channel(0);
    }

    uint16_t LastErrorViaQuery()
    {
        // A reply of exactly 4 bytes carries the code big-endian in bytes 1 and 2, so {x, 0x01,
        // 0x02, y} gives 0x0102. Any other length yields 0xFFFF.
        const Bytes reply = Send(B({0xAA, '?', 'E'}));
        if (reply.size() != 4)
            return 0xFFFF;
        return uint16_t(reply[1] << 8 | reply[2]);
    }

    std::vector<uint8_t> flash;
    std::vector<uint8_t> sdram;
    std::vector<uint8_t> eeprom;
    TRecordingApp app;
    simfw::TFirmware firmware;
};

} // namespace simtest
