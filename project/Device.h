#pragma once
// Which controller the work is aimed at: the model chosen for the project,
// the model that is connected, and the built-in default. It also supplies
// the default controller settings and pin table, and converts a macro or
// message between its command text and its command bytes.
#include "project/Records.h"
#include "project/SetupRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TDevice {
public:
    TDevice();
    ~TDevice();
    TDevice(const TDevice &) = delete;
    TDevice &operator=(const TDevice &) = delete;

    int connected_family = 0;
    int target_family = 0;
    int default_family = 3;
    int connected_model = 0;
    int project_model = 0;
    int default_model = 38;
    // Fired after the target changes, on the GUI thread.
    std::function<void(TDevice &)> OnChange;

    void Init();
    void SetProjectModel(int model);
    void SetFamily(int family);
    void SetConnectedModel(int model);

    bool IsSimulatorTarget() const;
    uint32_t SimulatorFlashBase() const;
    // Fills in a missing project model for families 3 and 4 (no event).
    bool EffectiveModel();
    bool IsFamily3OrLater() const { return target_family >= 3; }

    using PinTable = std::array<uint8_t, 32>;
    static const PinTable DefaultPins;
    void LoadDefaultPins(PinTable &pins, bool touch, bool serial, bool keepTxOn, bool spi, bool i2c) const;
    void ReservePins(PinTable &pins, bool touch, bool serial, bool keepTxOn, bool spi, bool i2c) const;

    // The default setup record (before any pin reservation).
    static const setup_record_t &DefaultSetup();
    // Copies the defaults of the categories in `mask` (0xFFFF: all, and the
    // display type and size too).
    void LoadDefaultSettings(setup_record_t &setup, uint32_t mask) const;
    // Resets the editor-only tail: bytes 429-437 and the SD-card path.
    void LoadDefaultTail(setup_record_t &setup) const;

    // kind 0: macro, 1: message.
    void CompileCommandString(message_qkt52xx_t &record, int kind) const;
    void FormatCommandString(message_qkt52xx_t &record, int kind) const;

    static int DecodePortCode(int code, bool &isInput);
    static bool IsPortCode(int code)
    {
        bool input;
        return DecodePortCode(code, input) >= 0;
    }

private:
    void FireChange();
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
