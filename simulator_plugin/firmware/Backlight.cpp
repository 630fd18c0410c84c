/*
 * Holds the backlight level, dimming, mode and display power, and reports each change to the host
 * through the interface in the shared atomic slot. A report is skipped when the slot or its
 * pointer is null. SetMode acts only while the display is on, and power-on replays the remembered
 * mode. Tick drives the power-on wait and one down counter, which serves both blink periods and
 * fade steps.
 */
#include "simulator_plugin/firmware/Backlight.h"

#include "platform/sim_interface/SimulatorInterface.h"
#include "simulator_plugin/firmware/FirmwareClock.h"

namespace simfw {

namespace {
constexpr uint32_t kPowerOnWaitTicks = 30;
}

void TBacklight::ResetPowerOn()
{
    level = 15;
    byteValue = 255;
    dimming = 0;
    on = true;
    displayOn = true;
    rememberedMode = 1;
}

void TBacklight::ResetFlags(uint32_t blinkTicks)
{
    blink = fade = false;
    blinkPhase = false;
    downCounter = 0;
    blinkPeriod = blinkTicks;
}

void TBacklight::ApplyDimming()
{
    const int32_t value = !on ? kDark : (fade ? fadeValue : dimming);
    if (TToAppInterface *host = Host())
        host->SetBacklightDimming(BacklightDimming(value));
}

void TBacklight::SetLevel(uint8_t newLevel)
{
    level = newLevel;
    // Level 0 maps to 15 and 15 maps to 255. Any other level maps to level*16+16, so level 7 gives
    // 128.
    byteValue = newLevel == 0 ? 15 : (newLevel == 15 ? 255 : uint8_t(newLevel * 16 + 16));
    if (TToAppInterface *host = Host())
        host->SetBacklightIntensity(level, byteValue);
    // Dimming falls by 7500 per level: level 0 gives 112500 and level 15 gives 0.
    dimming = 112500 - int32_t(newLevel) * 7500;
    ApplyDimming();
}

void TBacklight::SetByte(uint8_t value)
{
    level = uint8_t(value >> 4);
    byteValue = value;
    if (TToAppInterface *host = Host())
        host->SetBacklightIntensity(level, byteValue);
    // The byte is mapped inversely onto 0..kDark. 255 gives 120000-((256*120000)>>8) = 0, and 0
    // gives 120000-468 = 119532.
    dimming = kDark - int32_t((int64_t(value) * kDark + kDark) >> 8);
    ApplyDimming();
}

void TBacklight::SetMode(uint8_t mode)
{
    rememberedMode = mode;
    if (!displayOn)
        return;
    switch (mode) {
    case 0:
        on = blink = fade = false;
        if (TToAppInterface *host = Host())
            host->SetBacklightMode(0);
        ApplyDimming();
        break;
    case 1:
        on = true;
        blink = fade = false;
        if (TToAppInterface *host = Host())
            host->SetBacklightMode(1);
        ApplyDimming();
        break;
    case 2:
        on = blink = true;
        fade = false;
        // The first period ends by switching off.
        blinkPhase = true;
        downCounter = blinkPeriod;
        if (TToAppInterface *host = Host())
            host->SetBacklightMode(2);
        break;
    default:
        blink = false;
        if (!fade && on) {
            fadeValue = dimming;
            // The fade covers the distance to dark in about 100 one-tick steps of at least 1 each.
            // Dimming 0 gives a step of 1200.
            fadeStep = (kDark - dimming) / 100;
            if (fadeStep < 1)
                fadeStep = 1;
            fade = true;
            downCounter = 1;
            if (TToAppInterface *host = Host())
                host->SetBacklightMode(3);
            ApplyDimming();
        }
        // After a fade starts, the remembered mode is off, so a later power-on leaves the light
        // dark.
        rememberedMode = 0;
        break;
    }
}

bool TBacklight::SetDisplayPower(uint8_t mode)
{
    if (mode == 0) {
        if (displayOn) {
            if (TToAppInterface *host = Host())
                host->SetDisplayPower(false);
            // SetMode(0) overwrites rememberedMode, so the value is saved and put back for
            // FinishPowerOn to replay.
            const uint8_t keep = rememberedMode;
            SetMode(0);
            rememberedMode = keep;
            panelDriverOn = false;
            displayOn = false;
        }
        return false;
    }
    // If the display is already on or a wait is running, a repeat request changes nothing and only
    // reports whether the wait is still pending.
    if (displayOn || powerWait > 0)
        return powerWait > 0;
    panelDriverOn = true;
    if (mode == 1) {
        powerWait = kPowerOnWaitTicks;
        return true;
    }
    FinishPowerOn();
    return false;
}

void TBacklight::FinishPowerOn()
{
    if (TToAppInterface *host = Host())
        host->SetDisplayPower(true);
    // On first: a mode applied while the display is off does nothing.
    displayOn = true;
    SetMode(rememberedMode);
}

bool TBacklight::Tick()
{
    bool powerDone = false;
    if (powerWait > 0 && --powerWait == 0) {
        FinishPowerOn();
        powerDone = true;
    }
    if (downCounter > 0 && --downCounter == 0) {
        if (fade) {
            // Steps toward dark while a full step still fits. Once it does not, the light goes
            // off, the host is told mode 0, and the counter reloads with the blink period.
            if (fadeStep < kDark - fadeValue) {
                fadeValue += fadeStep;
                downCounter = 1;
                ApplyDimming();
            } else {
                on = fade = false;
                ApplyDimming();
                downCounter = blinkPeriod;
                if (TToAppInterface *host = Host())
                    host->SetBacklightMode(0);
            }
        } else {
            downCounter = blinkPeriod;
            // The phase flips every period even outside blink mode, but only blink mode turns it
            // into on and off.
            blinkPhase = !blinkPhase;
            if (blink) {
                on = blinkPhase;
                ApplyDimming();
            }
        }
    }
    // freeCounter is 16 bits, so it wraps every 65536 ticks and latches counterWrapped.
    if (++freeCounter == 0)
        counterWrapped = true;
    return powerDone;
}

uint8_t TBacklight::State() const
{
    // Fade outranks blink, and blink outranks plain on or off.
    if (fade)
        return 3;
    if (blink)
        return 2;
    return on ? 1 : 0;
}

} // namespace simfw
