#pragma once
// What the simulated controller shows and asks, recorded from the plug-in's
// threads and read by the simulator windows, the refresh thread and the tone
// output. Every field is safe to touch from any thread; Changed() arrives on
// the GUI thread (PostMainThreadCall), coalesced.
#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class TSimState : public QObject {
    Q_OBJECT
public:
    explicit TSimState(QObject *parent = nullptr);

    struct TPwm {
        int frequency = 0;
        uint16_t duty = 0;
        bool running = false; // PWM mode
        bool level = false;   // static level while not running
        int mode = 0;         // 0 low, 1 high, 2 PWM: the last of SetPwmMode/SetPwmLevel
    };

    // Recorded by the host callbacks (any thread).
    void SetDisplayOffset(uint32_t offset);
    void SetOrientation(uint8_t orientation);
    void RequestRefresh();
    void SetBacklightDimming(int dimming);
    void SetBacklightMode(uint8_t mode);
    void SetBacklightIntensity(uint8_t level, uint8_t value);
    void SetDisplayPower(bool on);
    void SetOutputs(uint32_t levels, uint32_t mask);
    void SetOutput(int output, bool level);
    void SetPwm(uint8_t channel, int frequency, uint16_t duty);
    void SetPwmMode(uint8_t channel, bool running);
    void SetPwmLevel(uint8_t channel, bool high);
    void SetMacroRunning(bool running);
    void SetKeyboardConfig(uint32_t columns);
    void SetKeyboardLayout(const uint8_t *layout128);
    void SetKeyboardState(bool scanning, bool reporting);
    void SetPortConfig(uint32_t digitalMask, uint32_t analogMask, uint32_t analogMax);

    // Inputs the windows set and the firmware reads.
    void SetDigitalInput(int input, bool high);
    bool DigitalInput(int input) const;
    void SetAnalogInput(int channel, uint16_t value);
    uint16_t AnalogInput(int channel) const;
    void SetKeyColumn(int column, uint8_t rows);
    uint8_t KeyColumn(int column) const;

    // Readers.
    uint32_t DisplayOffset() const { return displayOffset_.load(); }
    uint8_t Orientation() const { return orientation_.load(); }
    // True once per requested refresh.
    bool TakeRefreshRequest() { return refreshRequested_.exchange(false); }
    int BacklightDimming() const { return backlightDimming_.load(); }
    uint8_t BacklightMode() const { return backlightMode_.load(); }
    uint8_t BacklightLevel() const { return backlightLevel_.load(); }
    uint8_t BacklightValue() const { return backlightValue_.load(); }
    bool DisplayPower() const { return displayPower_.load(); }
    uint32_t Outputs() const { return outputs_.load(); }
    uint32_t OutputMask() const { return outputMask_.load(); }
    TPwm Pwm(int channel) const;
    bool MacroRunning() const { return macroRunning_.load(); }
    uint32_t KeyboardColumns() const { return keyboardColumns_.load(); }
    std::array<uint8_t, 128> KeyboardLayout() const;
    bool KeyboardScanning() const { return keyboardScanning_.load(); }
    bool KeyReporting() const { return keyReporting_.load(); }
    uint32_t DigitalInputMask() const { return digitalMask_.load(); }
    uint32_t AnalogInputMask() const { return analogMask_.load(); }
    uint32_t AnalogMaximum() const { return analogMax_.load(); }

    // Back to the power-on state before every firmware start: PWM channels
    // low at 1000 Hz and duty 5000, outputs unused, no macro, no inputs
    // enabled, analog values 0 (the digital switches the user set stay).
    void Reset();
    // Counts the resets, so a window can tell that one happened between two
    // Changed signals.
    uint32_t ResetCount() const { return resetCount_.load(); }

signals:
    void Changed();

private:
    void Notify();

    std::atomic<bool> changePending_{false};
    std::atomic<uint32_t> resetCount_{0};
    std::atomic<uint32_t> displayOffset_{0};
    std::atomic<uint8_t> orientation_{0};
    std::atomic<bool> refreshRequested_{false};
    std::atomic<int> backlightDimming_{0};
    std::atomic<uint8_t> backlightMode_{1};
    std::atomic<uint8_t> backlightLevel_{15};
    std::atomic<uint8_t> backlightValue_{255};
    std::atomic<bool> displayPower_{true};
    std::atomic<uint32_t> outputs_{0};
    std::atomic<uint32_t> outputMask_{0};
    std::atomic<bool> macroRunning_{false};
    std::atomic<uint32_t> keyboardColumns_{0x05AA};
    std::atomic<bool> keyboardScanning_{false};
    std::atomic<bool> keyReporting_{false};
    std::atomic<uint32_t> digitalMask_{0};
    std::atomic<uint32_t> analogMask_{0};
    std::atomic<uint32_t> analogMax_{4095};
    std::atomic<uint32_t> digitalInputs_{0};
    std::array<std::atomic<uint16_t>, 4> analogInputs_{};
    std::array<std::atomic<uint8_t>, 16> keyColumns_{};
    mutable std::mutex mutex_; // PWM records and the keyboard layout
    TPwm pwm_[2];
    std::array<uint8_t, 128> layout_{};
};
