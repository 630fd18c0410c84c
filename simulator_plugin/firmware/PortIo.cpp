#include "simulator_plugin/firmware/PortIo.h"

#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <cstring>

namespace simfw {

namespace {
// The analog range the host is told about; the PWM frequency bound applies only to the first
// channel, the duty must lie in 1..9999, and the second channel always runs at 1000.
constexpr uint32_t kAnalogMaximum = 4095;
constexpr uint32_t kMaxPwmFrequency = 1000000;
constexpr uint32_t kMaxDuty = 9999;
constexpr int kSecondPwmFrequency = 1000;
} // namespace

TPortIo::TPortIo(TFirmware &firmware) : fw(firmware)
{
    // 0xFF is an all-released column, since the matrix reads a pressed key as 0, so the first scan
    // of a column with no key held sees no change.
    std::memset(lastRaw, 0xFF, sizeof(lastRaw));
    std::memset(changed, 0, sizeof(changed));
    std::memset(stable, 0, sizeof(stable));
}

TPortIo::TPinFunction TPortIo::DecodePin(uint8_t code, int pin)
{
    TPinFunction f;
    auto variant = [&f](uint8_t offset, bool high, uint8_t drive) {
        f.kind = TPinKind::Output;
        f.index = offset;
        f.activeHigh = high;
        f.driveMode = drive;
    };
    // A pin outside 0..23 decodes to None.
    if (pin < 0 || pin >= kPins)
        return f;
    // The code ranges come in blocks of 16: 1-16 are key columns 0-15, 25-88 are outputs 0-15 in
    // four polarity and drive variants, and 89-104 and 105-120 are inputs 0-15, active high and
    // active low; for example, 107 is input 2, active low.
    if (code >= 1 && code <= 16) {
        f.kind = TPinKind::KeyColumn;
        f.index = uint8_t(code - 1);
    } else if (code >= 25 && code <= 40) {
        variant(uint8_t(code - 25), true, 0);
    } else if (code >= 41 && code <= 56) {
        variant(uint8_t(code - 41), false, 0);
    } else if (code >= 57 && code <= 72) {
        variant(uint8_t(code - 57), false, 1);
    } else if (code >= 73 && code <= 88) {
        variant(uint8_t(code - 73), true, 1);
    } else if (code >= 89 && code <= 120) {
        f.kind = TPinKind::Input;
        f.index = uint8_t((code - 89) % 16);
        f.activeHigh = code <= 104;
    } else if (code >= 121 && code <= 124) {
        // An analog code counts only on its own pin.
        if (code - 121 == pin) {
            f.kind = TPinKind::Analog;
            f.index = uint8_t(pin);
        }
    } else if (code >= 127 && code <= 148 && code != 139 && code != 140) {
        // Special outputs 18 (reset), 19 (power-off), 20 (smart power-off),
        // 16 and 17, each in four variants.
        static const struct {
            uint8_t first;
            uint8_t output;
        } kSpecial[] = {{127, 18}, {131, 19}, {135, 20}, {141, 16}, {145, 17}};
        for (const auto &s : kSpecial) {
            if (code >= s.first && code < s.first + 4) {
                const int v = code - s.first;
                variant(s.output, v == 0 || v == 2, uint8_t(v >= 2 ? 1 : 0));
            }
        }
    } else if (code == 139 || code == 140) {
        f.kind = TPinKind::Input;
        f.index = kPowerKeyInput;
        f.activeHigh = code == 139;
    } else if ((code == 159 || code == 161) && pin == 0) {
        // The editor stores the DAC as 159, older setups as 161; whether the
        // other analog pins are free is checked over the whole table.
        f.kind = TPinKind::Dac;
    }
    return f;
}

void TPortIo::ApplyPortAssignment(bool keepOutputs)
{
    // keepOutputs keeps every record, mask and level as it was; the blink phase, blink period and
    // touch reset are redone either way.
    const bool firstTime = !keepOutputs;
    blinkCounter = 0;
    blinkPhaseOn = true;
    blinkPeriod = fw.Setup8(setup::OutputBlink);
    // A zero period is stored as 1, so the phase flips on every tick.
    if (blinkPeriod == 0)
        blinkPeriod = 1;
    // The touch layer starts afresh with every assignment: old fields may
    // refer to viewports and an orientation that a reset has changed.
    fw.touch.TouchReset(true);

    if (firstTime) {
        for (TRecord &r : inputs)
            r = TRecord();
        for (TRecord &r : outputs)
            r = TRecord();
        for (TRecord &r : columns)
            r = TRecord();
        configuredInputs = configuredOutputs = 0;
        analogFlags = 0;
        dacAssigned = false;
        // The codes are read into an array first because the DAC case needs the codes of pins 1 to
        // 3.
        uint8_t codes[kPins];
        for (int pin = 0; pin < kPins; ++pin)
            codes[pin] = fw.Setup8(setup::PinTable + uint32_t(pin));
        for (int pin = 0; pin < kPins; ++pin) {
            const TPinFunction f = DecodePin(codes[pin], pin);
            switch (f.kind) {
            case TPinKind::KeyColumn:
                // When two pins carry the same column, output or input, the later pin overwrites
                // the earlier record.
                columns[f.index] = TRecord{true, uint8_t(pin), false, 0};
                break;
            case TPinKind::Output:
                outputs[f.index] = TRecord{true, uint8_t(pin), f.activeHigh, f.driveMode};
                // Outputs 16 to 22 stay out of the mask; SetOutputLevel drives them one at a time.
                if (f.index < kRegularOutputs)
                    configuredOutputs = uint16_t(configuredOutputs | (1u << f.index));
                break;
            case TPinKind::Input:
                inputs[f.index] = TRecord{true, uint8_t(pin), f.activeHigh, 0};
                // The power-key input, 16, stays out of the 16-bit input mask.
                if (f.index < 16)
                    configuredInputs = uint16_t(configuredInputs | (1u << f.index));
                break;
            case TPinKind::Analog:
                analogFlags = uint8_t(analogFlags | (1u << f.index));
                break;
            case TPinKind::Dac:
                dacAssigned = codes[1] == 0 && codes[2] == 0 && codes[3] == 0;
                break;
            case TPinKind::None:
                break;
            }
        }
    }
    // The host is told the configuration even when the old records were kept.
    if (TToAppInterface *app = fw.LiveApp())
        app->SetPortConfig(configuredInputs, analogFlags & 0x0F, kAnalogMaximum);
    if (firstTime) {
        uint32_t high = 0, blink = 0;
        for (int i = 0; i < 4; ++i) {
            // Four setup bytes each are assembled little-endian, and only the low 16 bits are
            // used; blinking starts only on outputs that start high.
            high |= uint32_t(fw.Setup8(setup::StartupHighMask + uint32_t(i))) << (8 * i);
            blink |= uint32_t(fw.Setup8(setup::StartupBlinkMask + uint32_t(i))) << (8 * i);
        }
        levels = uint16_t(high);
        blinkMask = uint16_t(high & blink);
        // The host learns the configured outputs and their first levels.
        lastSent = uint16_t(~levels);
        SendLevels();
    }
}

uint16_t TPortIo::KeyColumnMask() const
{
    uint16_t mask = 0;
    for (int c = 0; c < kKeyColumns; ++c)
        if (columns[c].present)
            mask = uint16_t(mask | (1u << c));
    return mask;
}

void TPortIo::SendKeyboardConfiguration()
{
    uint8_t layout[128];
    // The 128 bytes are 16 columns of 8 rows, indexed column * 8 + row as ReportKey reads them.
    for (uint32_t i = 0; i < 128; ++i)
        layout[i] = fw.Setup8(setup::KeyTable + i);
    if (TToAppInterface *app = fw.LiveApp()) {
        app->SetKeyboardLayout(layout);
        app->SetKeyboardConfig(KeyColumnMask());
    }
}

void TPortIo::SendKeyboardMode()
{
    keyboardEnabled = fw.Setup8(setup::KeyboardOn) != 0;
    keyReportsEnabled = fw.Setup8(setup::KeyReportsOn) != 0;
    if (TToAppInterface *app = fw.LiveApp())
        app->SetKeyboardState(keyboardEnabled, keyReportsEnabled);
}

// ------------------------------------------------------------------ outputs

void TPortIo::SendLevels()
{
    // During the off phase the blinking outputs are sent low.
    const uint16_t sent = blinkPhaseOn ? levels : uint16_t(levels & ~blinkMask);
    // Only configured outputs are compared, so changing an unconfigured bit sends nothing and
    // leaves lastSent as it was.
    if (((sent ^ lastSent) & configuredOutputs) == 0)
        return;
    lastSent = sent;
    if (TToAppInterface *app = fw.LiveApp())
        app->SetOutputs(sent, configuredOutputs);
}

void TPortIo::SetLevels(uint16_t newLevels, uint16_t newBlink)
{
    // A blink that starts anew starts with its "on" phase, so the host sees
    // the level it was asked for at once.
    if (blinkMask == 0 && newBlink != 0) {
        blinkCounter = 0;
        blinkPhaseOn = true;
    }
    levels = newLevels;
    blinkMask = newBlink;
    SendLevels();
}

void TPortIo::SetOutputLevel(int output, bool level)
{
    if (output < 0 || output >= kOutputRecords || !outputs[output].present)
        return;
    // Regular outputs go through the level mask and keep their blink; special outputs reach the
    // host at once, with the logical level turned into the pin level, so true on an active-low
    // output sends false.
    if (output < kRegularOutputs) {
        const uint16_t bit = uint16_t(1u << output);
        SetLevels(level ? uint16_t(levels | bit) : uint16_t(levels & ~bit), blinkMask);
        return;
    }
    if (TToAppInterface *app = fw.LiveApp())
        app->SetOutput(output, level == outputs[output].activeHigh);
}

// ------------------------------------------------------------------- inputs

uint8_t TPortIo::ReadInput(int input)
{
    if (input < 0 || input >= kInputRecords || !inputs[input].present)
        return 0;
    TToAppInterface *app = fw.LiveApp();
    // Without a host the pin counts as low, so an active-low input then reads 1.
    const bool high = app != nullptr && app->GetDigitalInput(input);
    return high == inputs[input].activeHigh ? 1 : 0;
}

uint16_t TPortIo::InputsState()
{
    uint16_t state = 0;
    for (int n = 0; n < 16; ++n)
        if (ReadInput(n))
            state = uint16_t(state | (1u << n));
    return state;
}

uint16_t TPortIo::ReadAnalog(uint8_t channel, uint16_t &value)
{
    value = 0;
    // Error 1021 is a channel above 3 and 1022 a channel with no analog pin; the value stays 0
    // when there is no host.
    if (channel > 3)
        return 1021;
    if ((analogFlags & (1u << channel)) == 0)
        return 1022;
    if (TToAppInterface *app = fw.LiveApp())
        value = app->GetAnalogInput(channel);
    return 0;
}

bool TPortIo::PowerKeyReleased() { return ReadInput(kPowerKeyInput) == 0; }

// --------------------------------------------------------------- key matrix

void TPortIo::ServeKeyScan()
{
    // One scan per tick, whether the main loop or a long drawing loop asks.
    const uint32_t now = fw.TickCount();
    // Several calls within one tick scan only once.
    if (now == lastScanTick)
        return;
    lastScanTick = now;
    if (keyboardEnabled)
        ScanKeys();
}

void TPortIo::ScanKeys()
{
    TToAppInterface *app = fw.LiveApp();
    // Each scan reads eight columns and alternates between 0-7 and 8-15, so a given column is read
    // every second scan.
    for (int c = scanPosition; c < scanPosition + 8; ++c) {
        // The host gives pressed keys as 1 bits; the matrix reads them as 0.
        const uint8_t raw = (columns[c].present && app != nullptr) ? uint8_t(~app->GetKeyColumn(c)) : 0xFF;
        // A changed bit is set where this read differs from the one before.
        changed[c] = uint8_t(raw ^ lastRaw[c]);
        lastRaw[c] = raw;
        ActOnColumn(c);
    }
    scanPosition = scanPosition == 0 ? 8 : 0;
}

void TPortIo::ActOnColumn(int c)
{
    const uint8_t pressed = uint8_t(~lastRaw[c]);
    // Acted on: steady since the last scan and unlike the stable state.
    const uint8_t due = uint8_t(~changed[c] & (pressed ^ stable[c]));
    // A new press is reported only on the second equal read of its column: the first read sets its
    // changed bit, and the next read clears it.
    for (int r = 0; r < 8; ++r) {
        const uint8_t bit = uint8_t(1u << r);
        if ((due & bit) == 0)
            continue;
        const bool press = (pressed & bit) != 0;
        // The stable bit changes only when the report is accepted, so a refused report stays due
        // for the next scan or RetryHeldKeys.
        if (ReportKey(c, r, press))
            stable[c] = press ? uint8_t(stable[c] | bit) : uint8_t(stable[c] & ~bit);
    }
}

void TPortIo::RetryHeldKeys()
{
    if (!keyboardEnabled)
        return;
    // Reuses the last raw reads and changed bits, so no column is read again.
    for (int c = 0; c < kKeyColumns; ++c)
        ActOnColumn(c);
}

bool TPortIo::ReportKey(int column, int row, bool press)
{
    // With reports off the key is still tracked as handled, but nothing is queued.
    if (!keyReportsEnabled)
        return true;
    // Three free bytes are needed for a full record; with fewer the key is held back.
    if (fw.keyRing.Free() < 3)
        return false;
    const uint8_t code = fw.Setup8(setup::KeyTable + uint32_t(column * 8 + row));
    // A table code of 0 means the key has no meaning; it is tracked but not queued.
    if (code == 0)
        return true;
    if (!fw.eventsAllowed || fw.MacroEnding())
        return false;
    // A key report stops any macro that is running.
    if (fw.macroRunning || fw.macroDepth != TFirmware::kMacroIdle)
        fw.StopMacro();
    if (!fw.transparent) {
        // Outside transparent mode both edges are queued as three bytes: K or k, the code, then
        // 0x06. In transparent mode only presses are queued, as the bare code, and releases wake
        // no Java listener.
        const uint8_t record[3] = {uint8_t(press ? 'K' : 'k'), code, 0x06};
        fw.keyRing.PutBlock(record, 3);
    } else if (press) {
        fw.keyRing.Put(code);
    } else {
        return true;
    }
    // A Java thread that listens for keys wakes on the report.
    if (fw.javaKeyListener)
        fw.SignalJavaEvent(2);
    return true;
}

// ------------------------------------------------------------------- relays

void TPortIo::InitialiseRelays(bool startup)
{
    // At start-up every relay field is cleared first, so the stored mode is 0 before the setup
    // value is applied.
    if (startup)
        for (TRelay &r : relays)
            r = TRelay();
    for (uint8_t relay = 0; relay < 2; ++relay) {
        relays[relay].armed = false;
        relays[relay].remaining = 0;
        const uint8_t value = fw.Setup8(relay == 0 ? setup::Relay0 : setup::Relay1);
        // Only a setup value of 1 starts a relay in mode 1; any other value, 2 included, starts it
        // in mode 0.
        SetRelayMode(relay, value == 1 ? 1 : 0);
    }
}

void TPortIo::SetRelayMode(uint8_t relay, uint8_t mode)
{
    // A relay above 1 or a mode above 2 is ignored without an error.
    if (relay > 1 || mode > 2)
        return;
    TToAppInterface *app = fw.LiveApp();
    TRelay &r = relays[relay];
    if (mode == 2) {
        if (app)
            app->SetPwmMode(relay, true);
    } else {
        // Leaving mode 2 turns PWM off before the plain level is set; the mode is stored even when
        // there is no host.
        if (r.mode == 2 && app)
            app->SetPwmMode(relay, false);
        if (app)
            app->SetPwmLevel(relay, mode == 1);
    }
    r.mode = mode;
}

// --------------------------------------------------------------------- tick

void TPortIo::Tick()
{
    // The counter advances only while some output blinks; with period 10 the phase flips every 10
    // ticks.
    if (blinkMask != 0 && ++blinkCounter >= blinkPeriod) {
        blinkCounter = 0;
        blinkPhaseOn = !blinkPhaseOn;
        SendLevels();
    }
    for (uint8_t relay = 0; relay < 2; ++relay) {
        TRelay &r = relays[relay];
        if (!r.armed || r.remaining == 0)
            continue;
        // When the count reaches zero, mode 0 becomes 1 and mode 1 or 2 becomes 0; for example, a
        // one-shot of 50 ticks in mode 1 switches the relay off 50 ticks later.
        if (--r.remaining == 0) {
            r.armed = false;
            SetRelayMode(relay, r.mode == 0 ? 1 : 0);
        }
    }
    ServeKeyScan();
}

// ----------------------------------------------------------------- commands

uint16_t TPortIo::HandleOutputMode(uint32_t output, uint32_t mode)
{
    // Error 1018 is an output above 15, 1019 an output without a pin and 1020 a mode above 2; mode
    // 0 is off, 1 is on and 2 is on with blink.
    if (output > 15)
        return 1018;
    if ((configuredOutputs & (1u << output)) == 0)
        return 1019;
    if (mode > 2)
        return 1020;
    const uint16_t bit = uint16_t(1u << output);
    const uint16_t newLevels = mode == 0 ? uint16_t(levels & ~bit) : uint16_t(levels | bit);
    const uint16_t newBlink = mode == 2 ? uint16_t(blinkMask | bit) : uint16_t(blinkMask & ~bit);
    SetLevels(newLevels, newBlink);
    return 0;
}

uint16_t TPortIo::HandlePwm(bool second, uint32_t frequency, uint32_t duty)
{
    // The frequency is checked only for the first channel, since the second ignores it.
    if (!second && (frequency == 0 || frequency > kMaxPwmFrequency))
        return 1023;
    if (duty == 0 || duty > kMaxDuty)
        return 1024;
    if (TToAppInterface *app = fw.LiveApp())
        app->SetPwm(second ? 1 : 0, second ? kSecondPwmFrequency : int(frequency), uint16_t(duty));
    return 0;
}

uint16_t TPortIo::HandleRelay(uint32_t relay, uint32_t mode, bool oneShot, uint32_t time)
{
    // A zero one-shot time is rejected before the relay and the mode are checked.
    if (oneShot && time == 0)
        return 1006;
    if (relay > 1)
        return 1025;
    if (mode > 2)
        return 1026;
    TRelay &r = relays[relay];
    // Disarming first keeps a one-shot that is still pending from flipping the new mode later.
    r.armed = false;
    r.remaining = 0;
    SetRelayMode(uint8_t(relay), uint8_t(mode));
    if (oneShot) {
        // The time is stored as 16 bits and counted down in ticks by Tick.
        r.remaining = uint16_t(time);
        r.armed = true;
    }
    return 0;
}

uint16_t TPortIo::Command(const uint8_t *p, const uint32_t *a)
{
    // p[0] is 'I'.
    switch (p[1]) {
    case 'A':
        return dacAssigned ? 0 : 1052;
    case 'K':
        if (p[2] == '?') {
            uint8_t *out = fw.replyWork.data();
            // Queues the 16 stable bytes, one per column, with a 1 bit for each pressed row.
            std::memcpy(out, stable, sizeof(stable));
            fw.QueueBlock(out, sizeof(stable));
            return 0;
        }
        // The argument must be 0 or 1; IKE sets the scan and any other third letter sets the
        // reports.
        if (a[0] > 1)
            return 1004;
        if (p[2] == 'E')
            keyboardEnabled = a[0] != 0;
        else
            keyReportsEnabled = a[0] != 0;
        if (TToAppInterface *app = fw.LiveApp())
            app->SetKeyboardState(keyboardEnabled, keyReportsEnabled);
        return 0;
    case 'L':
        if (p[2] == 'F') {
            if (a[0] == 0)
                return 1006;
            blinkPeriod = uint16_t(a[0]);
            return 0;
        }
        if (p[2] == 'S')
            return HandleOutputMode(a[0], a[1]);
        // ILs: the blink applies only to outputs that are on.
        SetLevels(uint16_t(a[0]), uint16_t(a[0] & a[1]));
        return 0;
    case 'P':
        return p[2] == kSelector0 ? HandlePwm(false, a[0], a[1]) : HandlePwm(true, 0, a[0]);
    case 'R':
        return HandleRelay(a[0], a[1], false, 0);
    case 'r':
        return HandleRelay(a[0], a[1], true, a[2]);
    case '?':
        if (p[2] == 'A') {
            uint16_t value = 0;
            // The channel is clamped before narrowing, so 256 gives error 1021 instead of becoming
            // channel 0.
            if (const uint16_t error = ReadAnalog(uint8_t(a[0] > 255 ? 255 : a[0]), value))
                return error;
            fw.QueueWord(value);
            return 0;
        }
        fw.QueueWord(InputsState());
        return 0;
    default:
        // An unknown second letter gives error 1001.
        return 1001;
    }
}

} // namespace simfw
