/*
 * Holds the simulated controller's state in atomics, with one mutex guarding only the two PWM
 * records and the keyboard layout. Each setter used by the firmware callbacks stores its values,
 * then calls Notify, which keeps at most one Changed emission queued at a time. The input setters
 * the windows call (digital, analog, key columns) do not notify. Reset restores the power-on
 * values and counts itself in resetCount_.
 */
#include "device/sim/SimState.h"

#include "foundation/GuiThread.h"

#include <QPointer>

#include <cstring>

TSimState::TSimState(QObject *parent) : QObject(parent)
{
    // Stored explicitly, so every analog input and key column starts at 0.
    for (auto &value : analogInputs_)
        value.store(0);
    for (auto &value : keyColumns_)
        value.store(0);
}

void TSimState::Notify()
{
    // One queued delivery covers every change made before it runs. It joins
    // the application's queue, so the simulator windows still follow while
    // the main form closes; a state destroyed before it runs is not reached.
    if (changePending_.exchange(true))
        return;
    PostMainThreadCall(TPostTarget::Application, [self = QPointer<TSimState>(this)] {
        if (!self)
            return;
        // Cleared before the emit, so a change made during the emission queues a new delivery
        // instead of being lost.
        self->changePending_.store(false);
        emit self->Changed();
    });
}

void TSimState::SetDisplayOffset(uint32_t offset)
{
    displayOffset_.store(offset);
    Notify();
}

void TSimState::SetOrientation(uint8_t orientation)
{
    // Only the low two bits are kept: 6 is stored as 2.
    orientation_.store(orientation & 3);
    Notify();
}

void TSimState::RequestRefresh()
{
    refreshRequested_.store(true);
    Notify();
}

void TSimState::SetBacklightDimming(int dimming)
{
    // Clamped to -256..0: -300 becomes -256 and 12 becomes 0.
    backlightDimming_.store(dimming < -256 ? -256 : (dimming > 0 ? 0 : dimming));
    Notify();
}

void TSimState::SetBacklightMode(uint8_t mode)
{
    // 3 is the fade the firmware drives itself.
    if (mode > 3)
        return;
    backlightMode_.store(mode);
    Notify();
}

void TSimState::SetBacklightIntensity(uint8_t level, uint8_t value)
{
    // The level is capped at 15 (20 becomes 15); the value is stored as given.
    backlightLevel_.store(level > 15 ? 15 : level);
    backlightValue_.store(value);
    Notify();
}

void TSimState::SetDisplayPower(bool on)
{
    displayPower_.store(on);
    Notify();
}

void TSimState::SetOutputs(uint32_t levels, uint32_t mask)
{
    // Both words are replaced whole, unlike SetOutput, which touches one bit.
    outputs_.store(levels);
    outputMask_.store(mask);
    Notify();
}

void TSimState::SetOutput(int output, bool level)
{
    // The window shows 16 outputs; the firmware has no others.
    if (output < 0 || output > 15)
        return;
    // A single output the firmware drives is in use from now on.
    outputMask_.fetch_or(1u << output);
    if (level)
        outputs_.fetch_or(1u << output);
    else
        outputs_.fetch_and(~(1u << output));
    Notify();
}

void TSimState::SetPwm(uint8_t channel, int frequency, uint16_t duty)
{
    // Only channels 0 and 1 exist; others are ignored without notifying.
    if (channel > 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pwm_[channel].frequency = frequency;
        pwm_[channel].duty = duty;
    }
    Notify();
}

void TSimState::SetPwmMode(uint8_t channel, bool running)
{
    if (channel > 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pwm_[channel].running = running;
        pwm_[channel].level = false;
        // A mode change drops the static level: a running channel is mode 2, a stopped one mode 0
        // (low).
        pwm_[channel].mode = running ? 2 : 0;
    }
    Notify();
}

void TSimState::SetPwmLevel(uint8_t channel, bool high)
{
    if (channel > 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pwm_[channel].level = high;
        pwm_[channel].running = false;
        // A static level stops PWM; the mode follows the level (1 high, 0 low).
        pwm_[channel].mode = high ? 1 : 0;
    }
    Notify();
}

TSimState::TPwm TSimState::Pwm(int channel) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An out-of-range channel gets a default record: frequency 0, low, not running.
    return channel >= 0 && channel <= 1 ? pwm_[channel] : TPwm();
}

void TSimState::SetMacroRunning(bool running)
{
    macroRunning_.store(running);
    Notify();
}

void TSimState::SetKeyboardConfig(uint32_t columns)
{
    // One bit per key column, so only the low 16 bits are kept: 0x105AA becomes 0x05AA.
    keyboardColumns_.store(columns & 0xFFFF);
    Notify();
}

void TSimState::SetKeyboardLayout(const uint8_t *layout128)
{
    if (layout128 == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copies exactly 128 bytes, the size of layout_; the caller's buffer must hold that many.
        std::memcpy(layout_.data(), layout128, layout_.size());
    }
    Notify();
}

std::array<uint8_t, 128> TSimState::KeyboardLayout() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return layout_;
}

void TSimState::SetKeyboardState(bool scanning, bool reporting)
{
    keyboardScanning_.store(scanning);
    keyReporting_.store(reporting);
    Notify();
}

void TSimState::SetPortConfig(uint32_t digitalMask, uint32_t analogMask, uint32_t analogMax)
{
    digitalMask_.store(digitalMask);
    analogMask_.store(analogMask);
    analogMax_.store(analogMax);
    Notify();
}

void TSimState::SetDigitalInput(int input, bool high)
{
    if (input < 0 || input > 31)
        return;
    // No Notify here: the firmware reads inputs when it asks for them.
    if (high)
        digitalInputs_.fetch_or(1u << input);
    else
        digitalInputs_.fetch_and(~(1u << input));
}

bool TSimState::DigitalInput(int input) const
{
    // Inputs outside 0..31 read false.
    return input >= 0 && input <= 31 && (digitalInputs_.load() >> input) & 1;
}

void TSimState::SetAnalogInput(int channel, uint16_t value)
{
    // Channels outside 0..3 are ignored.
    if (channel >= 0 && channel < 4)
        analogInputs_[channel].store(value);
}

uint16_t TSimState::AnalogInput(int channel) const
{
    return channel >= 0 && channel < 4 ? analogInputs_[channel].load() : 0;
}

void TSimState::SetKeyColumn(int column, uint8_t rows)
{
    if (column >= 0 && column < 16)
        keyColumns_[column].store(rows);
}

uint8_t TSimState::KeyColumn(int column) const
{
    return column >= 0 && column < 16 ? keyColumns_[column].load() : 0;
}

void TSimState::Reset()
{
    // Digital inputs, key columns, the keyboard column mask, layout and scanning flags are left as
    // they are.
    displayOffset_.store(0);
    orientation_.store(0);
    refreshRequested_.store(false);
    backlightDimming_.store(0);
    backlightMode_.store(1);
    backlightLevel_.store(15);
    backlightValue_.store(255);
    displayPower_.store(true);
    outputs_.store(0);
    outputMask_.store(0);
    macroRunning_.store(false);
    digitalMask_.store(0);
    analogMask_.store(0);
    analogMax_.store(4095);
    for (auto &value : analogInputs_)
        value.store(0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (TPwm &pwm : pwm_) {
            pwm = TPwm();
            // After the default record, each channel has mode 0 and so reads low.
            pwm.frequency = 1000;
            pwm.duty = 5000;
        }
    }
    // Counted before Notify, so the Changed that follows already sees the new count.
    resetCount_.fetch_add(1);
    Notify();
}
