#pragma once
// Backlight, display power, contrast and gamma of the controller. The host
// sees the backlight through three callbacks; blink and fade advance once
// per tick on the firmware thread.
#include <atomic>
#include <cstdint>

class TToAppInterface;

namespace simfw {

class TBacklight {
public:
    static constexpr int32_t kDark = 120000;

    void SetHost(const std::atomic<TToAppInterface *> *slot) { hostSlot = slot; }

    // Display reset: power-on values, then the EEPROM's.
    void ResetPowerOn();
    void ResetFlags(uint32_t blinkTicks);
    void ApplyDimming();
    void SetLevel(uint8_t level);
    void SetByte(uint8_t value);
    // Mode 0..3; acts only while the display is on, always remembered.
    void SetMode(uint8_t mode);
    void SetBlinkPeriod(uint32_t ticks) { blinkPeriod = ticks; }
    // Power: 0 off, 1 on after the panel's wait, 2 on at once. True when
    // the caller must wait for PowerWaitDone before the acknowledge.
    bool SetDisplayPower(uint8_t mode);
    bool PowerWaiting() const { return powerWait > 0; }
    // One tick; true when a power-on wait ended in it.
    bool Tick();
    void CancelPowerWait() { powerWait = 0; }

    uint8_t State() const;
    uint8_t Level() const { return level; }
    uint8_t Value() const { return byteValue; }
    uint8_t Contrast() const { return contrast; }
    uint8_t Gamma() const { return gamma; }
    void SetContrast(uint8_t value) { contrast = value; }
    void SetGamma(uint8_t value) { gamma = value; }
    void InitialisePanelDriver() { panelDriverOn = true; }

private:
    void FinishPowerOn();

    TToAppInterface *Host() const { return hostSlot != nullptr ? hostSlot->load() : nullptr; }
    const std::atomic<TToAppInterface *> *hostSlot = nullptr;
    uint8_t level = 15, byteValue = 255;
    int32_t dimming = 0;
    bool on = true, blink = false, fade = false, blinkPhase = false;
    uint32_t blinkPeriod = 0, downCounter = 0;
    int32_t fadeStep = 0, fadeValue = 0;
    uint8_t rememberedMode = 1;
    bool displayOn = true;
    bool panelDriverOn = false;
    uint32_t powerWait = 0;
    uint8_t contrast = 0, gamma = 0;
    uint16_t freeCounter = 0;
    bool counterWrapped = false;
};

} // namespace simfw
