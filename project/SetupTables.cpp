// The editor's setup record and the controllers' setup tables, both ways,
// and the merge of a panel's setup into the project before a write.
//
// The record and the tables carry the panel's Ethernet password in clear
// (the panel's format): nothing here logs them.
#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/Error.h"
#include "foundation/UserInteraction.h"

#include <algorithm>
#include <cstring>

namespace {

// Little-endian and big-endian 16-bit table values.
void PutLE16(uint8_t *t, size_t at, uint32_t v)
{
    // Stores only the low 16 bits of v: 0x12345 writes 0x45 then 0x23, and the 1 is dropped.
    t[at] = uint8_t(v);
    t[at + 1] = uint8_t(v >> 8);
}
// The oldest tables keep 16-bit values high byte first: 320 (0x0140) becomes 0x01, 0x40.
void PutBE16(uint8_t *t, size_t at, uint32_t v)
{
    t[at] = uint8_t(v >> 8);
    t[at + 1] = uint8_t(v);
}
void PutLE32(uint8_t *t, size_t at, uint32_t v) { vylabytes::PutU32(t + at, v); }
// The readers mirror the writers and widen to 32 bits for the record's setters.
uint32_t GetLE16(const uint8_t *t, size_t at) { return uint32_t(t[at]) | (uint32_t(t[at + 1]) << 8); }
uint32_t GetBE16(const uint8_t *t, size_t at) { return (uint32_t(t[at]) << 8) | uint32_t(t[at + 1]); }
uint32_t GetLE32(const uint8_t *t, size_t at) { return vylabytes::GetU32(t + at); }

// Picture and macro numbers: negative means none, stored as 0xFFFF.
uint32_t NumberOrNone(int32_t value) { return value < 0 ? 0xFFFFu : uint32_t(value); }
// Only 0xFFFF reads as none (-1); every other table value, 0 included, is a number.
// NumberOrNone(-1) gives 0xFFFF, so none survives the round trip.
int32_t NumberFromTable(uint32_t value) { return value == 0xFFFF ? -1 : int32_t(value); }

// Reduces any nonzero table byte to 1, so a panel's 0xFF reads as on and is written back as 1.
uint8_t Flag(uint8_t byte) { return byte != 0 ? 1 : 0; }

// No bounds checks here; the offsets and counts the callers pass fit both the record and the
// table.
void CopyBytes(uint8_t *to, size_t toAt, const uint8_t *from, size_t fromAt, size_t count)
{
    std::memcpy(to + toAt, from + fromAt, count);
}

// Record offsets of the texts that the record keeps zero-terminated.
constexpr size_t TextEnds[] = {130, 151, 167, 183, 199, 408};

// Record ranges [first, last] per setup category, as the settings pages own
// them.
struct Range {
    size_t first;
    size_t last;
};
// A category's settings-page bit and up to three inclusive record ranges; an unused slot is {0, 0}
// and is skipped because its last is 0.
struct CategoryRanges {
    uint32_t bit;
    Range ranges[3];
};
// ConfirmSetupChange copies a category's ranges from the panel when its bit is clear. Bytes
// 131-134, 202-205 and 425 onwards lie in no range, so they always keep the project's values.
const CategoryRanges CategoryFields[] = {
    {0x0002, {{200, 201}, {206, 220}, {0, 0}}}, // start-up
    {0x0004, {{238, 258}, {0, 0}, {0, 0}}},      // display
    {0x0008, {{221, 237}, {0, 0}, {0, 0}}},      // start-up picture
    {0x0010, {{135, 199}, {0, 0}, {0, 0}}},      // messages
    {0x0020, {{39, 84}, {0, 0}, {0, 0}}},        // I/O
    {0x0040, {{85, 130}, {0, 0}, {0, 0}}},       // PC control
    {0x0080, {{259, 388}, {0, 0}, {0, 0}}},      // keyboard
    {0x0200, {{389, 424}, {0, 0}, {0, 0}}},      // TCP/IP
};
// Record bytes 0-38, lcd_type through encoder_report_ms, which get their own handling under bit
// 0x0001.
constexpr Range HardwareFields = {0, 38};

// Both ends are included: {39, 84} copies 46 bytes. A range whose last is below its first copies
// nothing.
void CopyRange(setup_record_t &to, const setup_record_t &from, Range r)
{
    if (r.last < r.first)
        return;
    std::memcpy(to.bytes.data() + r.first, from.bytes.data() + r.first, r.last - r.first + 1);
}

const char *const ChangeQuestion =
    "Values have been changed\fThe LCD controller type and/or display width/height has been changed.\n\n"
    "Are you sure to write this data to the Vyla's flash memory?\v"
    "Selecting a wrong value for one of these values may cause the module to show irregular results or "
    "no screen contents at all.";
const char *const FixedNote =
    "Unable to change value\fThe Vyla controller type and/or display width/height can not be changed for "
    "this Vyla panel to avoid invalid settings.\n\nUsing default values from the Vyla panel.";

// Fills the newer table: 16-bit values low byte first, 32-bit values whole, times divided into the
// table's step units, and texts and tables copied byte for byte.
void NewerToTarget(uint8_t *t, const setup_record_t &s)
{
    const uint8_t *r = s.bytes.data();
    t[0] = s.lcd_type();
    PutLE16(t, 1, s.lcd_width());
    PutLE16(t, 3, s.lcd_height());
    t[5] = uint8_t(s.contrast());
    t[6] = uint8_t(s.backlight_intensity());
    t[7] = s.startup_port();
    t[8] = s.startup_message();
    PutLE16(t, 9, NumberOrNone(s.startup_picture()));
    t[11] = s.startup_picture_mode();
    PutLE16(t, 12, s.startup_picture_repeat());
    PutLE16(t, 14, s.startup_picture_x());
    PutLE16(t, 16, s.startup_picture_y());
    PutLE16(t, 18, s.startup_font());
    PutLE16(t, 20, s.sysmsg_font());
    // The table counts 20 ms steps: 500 ms becomes 25. Above 5100 ms only the low byte of the
    // quotient remains, so 6000 ms gives 300, stored as 44.
    t[22] = uint8_t(s.backlight_blink_ms() / 20);
    t[23] = s.backlight_state();
    PutLE32(t, 24, s.baud_serial0());
    PutLE32(t, 28, s.baud_serial1());
    t[32] = uint8_t(s.i2c_address());
    // All 32 pin codes, one byte each.
    CopyBytes(t, 33, r, setup_record_t::PinTableOffset, setup_record_t::PinCount);
    PutLE32(t, 65, s.startup_high_mask());
    PutLE32(t, 69, s.startup_pulse_mask());
    t[73] = uint8_t(s.led_blink_ms() / 20);
    t[74] = s.relay0_on();
    t[75] = s.relay1_on();
    t[76] = s.rs422_enabled();
    t[77] = s.i2c_enabled();
    t[78] = s.touch_enabled();
    t[79] = s.touch_swap_xy();
    t[80] = s.sysmsg_inverted();
    // The four 16-byte system message texts, record bytes 136-199, in one run.
    CopyBytes(t, 81, r, 136, 64);
    // power_key_text, record bytes 115-130.
    CopyBytes(t, 145, r, 115, 16);
    t[161] = uint8_t(s.power_key_debounce_ms() / 10);
    t[162] = uint8_t(s.power_down_wait_s());
    t[163] = uint8_t(s.power_down_pulse_ms() / 10);
    t[164] = uint8_t(s.long_power_down_pulse_ms() / 100);
    t[165] = uint8_t(s.reset_pulse_ms() / 10);
    t[166] = uint8_t(s.wait_after_reset_ms() / 10);
    t[167] = uint8_t(s.power_key_notify_interval_ms() / 10);
    t[168] = s.power_key_notify();
    t[169] = s.pc_control_extra();
    t[170] = s.keyboard_enabled();
    t[171] = s.key_report();
    CopyBytes(t, 172, r, setup_record_t::KeyTableOffset, 128);
    t[300] = s.terminal_mode();
    t[301] = s.ansi();
    t[302] = uint8_t(s.tab_width());
    t[303] = s.auto_linefeed();
    t[304] = s.horizontal_wrap();
    t[305] = s.vertical_wrap();
    t[306] = uint8_t(s.startup_extra());
    t[307] = s.xon_xoff();
    PutLE16(t, 308, NumberOrNone(s.startup_macro()));
    t[310] = s.spi_enabled();
    t[311] = s.serial1_enabled();
    t[312] = uint8_t(s.gamma());
    t[313] = uint8_t(s.orientation());
    t[314] = uint8_t(s.spi_mode());
    // On and off are marker bytes, 0x55 and 0xAA; SetupFromTarget reads any other byte here as a
    // panel without the TCP/IP part.
    t[315] = s.tcpip_enabled() != 0 ? 0x55 : 0xAA;
    t[316] = s.dhcp_enabled();
    t[317] = s.password_mode();
    // The 17-byte password in clear, with its terminating byte.
    CopyBytes(t, 318, r, 392, 17);
    CopyBytes(t, 335, r, 409, 16); // device, allowed, gateway, netmask
    // keep_extras uses the same 0x55 / 0xAA markers.
    t[351] = s.keep_extras() != 0 ? 0x55 : 0xAA;
    // The encoder word goes as its low byte, so 85 (on) stays 85.
    t[352] = uint8_t(s.encoder_enabled());
    t[353] = uint8_t(s.encoder_report_ms() / 10);
}

// Fills the oldest table: 16-bit values high byte first at their own offsets, the first serial
// rate as a divider pair, only the kinds of the first four pins, and the first 32 key codes. The
// table has no place for the serial-1 rate or the SPI, gamma, orientation, TCP/IP, keep_extras and
// encoder settings.
void OldestToTarget(uint8_t *t, const setup_record_t &s)
{
    const uint8_t *r = s.bytes.data();
    t[0] = s.lcd_type();
    PutBE16(t, 1, s.lcd_width());
    PutBE16(t, 3, s.lcd_height());
    t[5] = uint8_t(s.contrast());
    t[6] = uint8_t(s.backlight_intensity());
    t[7] = s.startup_port();
    t[8] = s.startup_message();
    PutBE16(t, 17, NumberOrNone(s.startup_picture()));
    t[19] = s.startup_picture_mode();
    PutBE16(t, 20, s.startup_picture_repeat());
    PutBE16(t, 22, s.startup_picture_x());
    PutBE16(t, 24, s.startup_picture_y());
    PutBE16(t, 26, s.startup_font());
    PutBE16(t, 28, s.sysmsg_font());
    t[30] = uint8_t(s.backlight_blink_ms() / 20);
    t[31] = s.backlight_state();
    // The clamp keeps a rate above INT32_MAX from turning negative as an int; the divider goes to
    // bytes 42 and 43.
    TEEProm::DividerFromBaudRate(int(std::min<uint32_t>(s.baud_serial0(), INT32_MAX)), t[42], t[43]);
    t[44] = uint8_t(s.i2c_address());
    // Each pin code is reduced to a kind from 0 to 2 by GetPortKind.
    for (int pin = 0; pin < 4; ++pin)
        t[45 + pin] = uint8_t(TEEProm::GetPortKind(s.pin(pin)));
    // Only the low eight bits of each mask fit.
    t[49] = uint8_t(s.startup_high_mask());
    t[50] = uint8_t(s.startup_pulse_mask());
    t[51] = uint8_t(s.led_blink_ms() / 20);
    t[52] = s.relay0_on();
    t[53] = s.relay1_on();
    t[54] = s.rs422_enabled();
    t[55] = s.i2c_enabled();
    t[56] = s.touch_enabled();
    t[57] = s.touch_swap_xy();
    t[64] = s.sysmsg_inverted();
    CopyBytes(t, 65, r, 136, 64);
    CopyBytes(t, 129, r, 115, 16);
    t[193] = uint8_t(s.power_key_debounce_ms() / 10);
    t[194] = uint8_t(s.power_down_wait_s());
    t[195] = uint8_t(s.power_down_pulse_ms() / 10);
    t[196] = uint8_t(s.long_power_down_pulse_ms() / 100);
    t[197] = uint8_t(s.reset_pulse_ms() / 10);
    t[198] = uint8_t(s.wait_after_reset_ms() / 10);
    t[199] = uint8_t(s.power_key_notify_interval_ms() / 10);
    t[200] = s.power_key_notify();
    t[201] = s.pc_control_extra();
    t[212] = s.keyboard_enabled();
    t[213] = s.key_report();
    // Only the first 32 of the 128 key codes.
    CopyBytes(t, 214, r, setup_record_t::KeyTableOffset, 32);
    t[342] = s.terminal_mode();
    t[343] = s.ansi();
    t[344] = uint8_t(s.tab_width());
    t[345] = s.auto_linefeed();
    t[346] = s.horizontal_wrap();
    t[347] = s.vertical_wrap();
    t[348] = uint8_t(s.startup_extra());
    t[349] = s.xon_xoff();
    PutBE16(t, 360, NumberOrNone(s.startup_macro()));
}

} // namespace

// Zeroes the whole table first, so any byte the chosen layout does not write reaches the panel as
// 0. Mode 1 picks the oldest layout; every other mode picks the newer one.
void TEEProm::SetupToTarget(TargetTable &table, const setup_record_t &setup, int mode)
{
    table.fill(0);
    if (mode == 1)
        OldestToTarget(table.data(), setup);
    else
        NewerToTarget(table.data(), setup);
}

// Overwrites the record from a panel's table in the layout that mode selects, turning steps back
// into milliseconds and flags into 0 or 1. In mode 1 the fields the oldest table lacks (serial-1
// enable, SPI, gamma, orientation, encoder, TCP/IP) keep the record's earlier values, and
// target_tcpip_valid is left as it was.
void TEEProm::SetupFromTarget(setup_record_t &s, const uint8_t *t, size_t length, int mode)
{
    // This check comes before any field of the record is written.
    if (t == nullptr || length < TargetTableSize)
        ThrowError(QStringLiteral("TEEProm::SetupFromTarget()"), QStringLiteral("the setup table is incomplete"));
    uint8_t *r = s.bytes.data();
    const bool oldest = mode == 1;

    s.set_lcd_type(t[0]);
    s.set_lcd_width(oldest ? GetBE16(t, 1) : GetLE16(t, 1));
    s.set_lcd_height(oldest ? GetBE16(t, 3) : GetLE16(t, 3));
    s.set_contrast(t[5]);
    s.set_backlight_intensity(t[6]);
    s.set_startup_port(t[7]);
    s.set_startup_message(Flag(t[8]));

    if (oldest) {
        s.set_startup_picture(NumberFromTable(GetBE16(t, 17)));
        s.set_startup_picture_mode(t[19]);
        s.set_startup_picture_repeat(GetBE16(t, 20));
        s.set_startup_picture_x(GetBE16(t, 22));
        s.set_startup_picture_y(GetBE16(t, 24));
        s.set_startup_font(GetBE16(t, 26));
        s.set_sysmsg_font(GetBE16(t, 28));
        s.set_backlight_blink_ms(uint32_t(t[30]) * 20);
        s.set_backlight_state(t[31]);
        // The oldest table has one divider for both ports, so both rates get the same value.
        const int rate = BaudRateFromDivider(t[42], t[43]);
        s.set_baud_serial0(uint32_t(rate));
        s.set_baud_serial1(uint32_t(rate));
        s.set_i2c_address(t[44]);
        s.set_startup_high_mask(t[49]);
        s.set_startup_pulse_mask(t[50]);
        s.set_led_blink_ms(uint32_t(t[51]) * 20);
        s.set_relay0_on(Flag(t[52]));
        s.set_relay1_on(Flag(t[53]));
        s.set_rs422_enabled(Flag(t[54]));
        s.set_i2c_enabled(Flag(t[55]));
        s.set_touch_enabled(Flag(t[56]));
        s.set_touch_swap_xy(Flag(t[57]));
        // The oldest table keeps only the kinds of the first four pins; the
        // rest of the pin table is the target's default assignment.
        TDevice::PinTable pins;
        // The default assignment depends on the table's touch (56), RS-422 (54) and I2C (55)
        // bytes.
        Device().LoadDefaultPins(pins, t[56] != 0, true, t[54] != 0, false, t[55] != 0);
        // Each kind maps back to a pin code: kind 1 on pin 2 gives 107, and an unknown kind gives
        // 0.
        for (int pin = 0; pin < 4; ++pin)
            pins[size_t(pin)] = uint8_t(GetSetupIndex(t[45 + pin], pin));
        s.set_pin_table(pins);
        s.set_sysmsg_inverted(Flag(t[64]));
        CopyBytes(r, 136, t, 65, 64);
        CopyBytes(r, 115, t, 129, 16);
        s.set_power_key_debounce_ms(uint32_t(t[193]) * 10);
        s.set_power_down_wait_s(t[194]);
        s.set_power_down_pulse_ms(uint32_t(t[195]) * 10);
        s.set_long_power_down_pulse_ms(uint32_t(t[196]) * 100);
        s.set_reset_pulse_ms(uint32_t(t[197]) * 10);
        s.set_wait_after_reset_ms(uint32_t(t[198]) * 10);
        s.set_power_key_notify_interval_ms(uint32_t(t[199]) * 10);
        s.set_power_key_notify(Flag(t[200]));
        s.set_pc_control_extra(Flag(t[201]));
        s.set_keyboard_enabled(Flag(t[212]));
        s.set_key_report(Flag(t[213]));
        // Only the first 32 key codes come from the table; record bytes 293-388 keep their earlier
        // values.
        CopyBytes(r, setup_record_t::KeyTableOffset, t, 214, 32);
        s.set_terminal_mode(Flag(t[342]));
        s.set_ansi(Flag(t[343]));
        s.set_tab_width(t[344]);
        s.set_auto_linefeed(Flag(t[345]));
        s.set_horizontal_wrap(Flag(t[346]));
        s.set_vertical_wrap(Flag(t[347]));
        s.set_startup_extra(t[348]);
        s.set_xon_xoff(Flag(t[349]));
        // The oldest table has no keep_extras marker, so it reads as off.
        s.set_keep_extras(0);
        s.set_startup_macro(NumberFromTable(GetBE16(t, 360)));
    } else {
        // In the newer table the 16-bit values are low byte first.
        s.set_startup_picture(NumberFromTable(GetLE16(t, 9)));
        s.set_startup_picture_mode(t[11]);
        s.set_startup_picture_repeat(GetLE16(t, 12));
        s.set_startup_picture_x(GetLE16(t, 14));
        s.set_startup_picture_y(GetLE16(t, 16));
        s.set_startup_font(GetLE16(t, 18));
        s.set_sysmsg_font(GetLE16(t, 20));
        s.set_backlight_blink_ms(uint32_t(t[22]) * 20);
        s.set_backlight_state(t[23]);
        s.set_baud_serial0(GetLE32(t, 24));
        s.set_baud_serial1(GetLE32(t, 28));
        s.set_i2c_address(t[32]);
        CopyBytes(r, setup_record_t::PinTableOffset, t, 33, setup_record_t::PinCount);
        s.set_startup_high_mask(GetLE32(t, 65));
        s.set_startup_pulse_mask(GetLE32(t, 69));
        s.set_led_blink_ms(uint32_t(t[73]) * 20);
        s.set_relay0_on(Flag(t[74]));
        s.set_relay1_on(Flag(t[75]));
        s.set_rs422_enabled(Flag(t[76]));
        s.set_i2c_enabled(Flag(t[77]));
        s.set_touch_enabled(Flag(t[78]));
        s.set_touch_swap_xy(Flag(t[79]));
        s.set_sysmsg_inverted(Flag(t[80]));
        CopyBytes(r, 136, t, 81, 64);
        CopyBytes(r, 115, t, 145, 16);
        s.set_power_key_debounce_ms(uint32_t(t[161]) * 10);
        s.set_power_down_wait_s(t[162]);
        s.set_power_down_pulse_ms(uint32_t(t[163]) * 10);
        s.set_long_power_down_pulse_ms(uint32_t(t[164]) * 100);
        s.set_reset_pulse_ms(uint32_t(t[165]) * 10);
        s.set_wait_after_reset_ms(uint32_t(t[166]) * 10);
        s.set_power_key_notify_interval_ms(uint32_t(t[167]) * 10);
        s.set_power_key_notify(Flag(t[168]));
        s.set_pc_control_extra(Flag(t[169]));
        s.set_keyboard_enabled(Flag(t[170]));
        s.set_key_report(Flag(t[171]));
        CopyBytes(r, setup_record_t::KeyTableOffset, t, 172, 128);
        s.set_terminal_mode(Flag(t[300]));
        s.set_ansi(Flag(t[301]));
        s.set_tab_width(t[302]);
        s.set_auto_linefeed(Flag(t[303]));
        s.set_horizontal_wrap(Flag(t[304]));
        s.set_vertical_wrap(Flag(t[305]));
        s.set_startup_extra(t[306]);
        s.set_xon_xoff(Flag(t[307]));
        s.set_startup_macro(NumberFromTable(GetLE16(t, 308)));
        s.set_spi_enabled(Flag(t[310]));
        s.set_serial1_enabled(Flag(t[311]));
        s.set_gamma(t[312]);
        s.set_orientation(t[313]);
        s.set_spi_mode(t[314]);
        // Only the exact marker 0x55 means on; 0xAA or any other byte reads as off.
        s.set_keep_extras(t[351] == 0x55 ? 1 : 0);
        // The encoder word keeps its number: 85 means on, and 1 would not.
        s.set_encoder_enabled(t[352]);
        s.set_encoder_report_ms(uint32_t(t[353]) * 10);

        // The marker doubles as a presence test: a byte other than 0x55 or 0xAA means the table
        // has no TCP/IP part, and target_tcpip_valid records which case held.
        if (t[315] == 0x55 || t[315] == 0xAA) {
            s.set_tcpip_enabled(t[315] == 0x55 ? 1 : 0);
            s.set_dhcp_enabled(Flag(t[316]));
            s.set_password_mode(t[317]);
            CopyBytes(r, 392, t, 318, 17);
            CopyBytes(r, 409, t, 335, 16);
            target_tcpip_valid = true;
        } else {
            // A panel without the TCP/IP part: its defaults.
            s.set_tcpip_enabled(0);
            s.set_dhcp_enabled(1);
            s.set_password_mode(0);
            // Clears the password and the four addresses.
            std::memset(r + 392, 0, 17);
            std::memset(r + 409, 0, 16);
            target_tcpip_valid = false;
        }
    }

    // A full text field from a panel would run into the next field.
    for (size_t end : TextEnds)
        r[end] = 0;
}

// Puts record bytes 429-437 (reserved, read_protect, sd_card_graphics) at table bytes 0-8 and the
// first 40 bytes of sd_card_path at 9-48. The path's last byte, 478, has no place in the table.
void TEEProm::SecondSetupToTarget(TargetTable &table, const setup_record_t &setup)
{
    table.fill(0);
    CopyBytes(table.data(), 0, setup.bytes.data(), 429, 9);
    CopyBytes(table.data(), 9, setup.bytes.data(), 438, 40);
}

// The inverse of SecondSetupToTarget; record byte 478 keeps its earlier value.
void TEEProm::SecondSetupFromTarget(setup_record_t &setup, const uint8_t *table, size_t length)
{
    // 49 bytes: 9 + 40.
    if (table == nullptr || length < 49)
        ThrowError(QStringLiteral("TEEProm::SecondSetupFromTarget()"),
                   QStringLiteral("the second setup table is incomplete"));
    CopyBytes(setup.bytes.data(), 429, table, 0, 9);
    CopyBytes(setup.bytes.data(), 438, table, 9, 40);
}

// Turns an oldest-table port kind into a pin code: the pin number plus 73 for kind 0, 105 for kind
// 1, 121 for kind 2. Kind 2 on pins 0-3 gives 121-124, the range GetPortKind reads back as 2.
int TEEProm::GetSetupIndex(int kind, int pin)
{
    switch (kind) {
    case 0: return pin + 73;
    case 1: return pin + 105;
    case 2: return pin + 121;
    default: return 0;
    }
}

// The 121-124 test comes first, so those codes give 2 whatever IsPortCode says; any code that is
// neither gives 0.
int TEEProm::GetPortKind(int code)
{
    if (code >= 121 && code <= 124)
        return 2;
    if (TDevice::IsPortCode(code))
        return 1;
    return 0;
}

// Merges the panel's record into setup before a write: each bit set in categories marks a settings
// page the project writes, and each page whose bit is clear takes the panel's bytes. Bit 0x0001
// also checks the display type and size against the panel and against the values the panel fixes.
// Returns false, with setup unchanged, only when the user declines.
bool TEEProm::ConfirmSetupChange(const setup_record_t &panel, uint32_t categories, const TFixedDisplay &fixedValues,
                                 bool quiet)
{
    if (categories & 0x0001) {
        // The project writes its own hardware settings: check them against
        // what the panel has or insists on.
        const bool widthFixed = fixedValues.fixed && fixedValues.width != 0 && fixedValues.width != 0xFFFF;
        // A width or height of 0 or 0xFFFF, or a type of 255, counts as not fixed even when fixed
        // is set.
        const bool heightFixed = fixedValues.fixed && fixedValues.height != 0 && fixedValues.height != 0xFFFF;
        const bool typeFixed = fixedValues.fixed && fixedValues.type != 255;
        if (!widthFixed && !heightFixed && !typeFixed) {
            // A panel type of 255 is not counted as a change, so in that case only a size
            // difference leads to the question.
            const bool typeChanged = panel.lcd_type() != setup.lcd_type() && panel.lcd_type() != 255;
            const bool sizeChanged =
                panel.lcd_width() != setup.lcd_width() || panel.lcd_height() != setup.lcd_height();
            // In quiet mode the change goes ahead without asking.
            if ((typeChanged || sizeChanged) && !quiet) {
                // Any answer other than IDYES returns false before any category is copied.
                if (ShowMsgBox(QString::fromUtf8(ChangeQuestion), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2)
                    != IDYES)
                    return false;
            }
        } else {
            // A type difference counts only while Device().connected_family is below 3; width and
            // height differences always count. For example, a fixed width of 320 against a project
            // width of 240 differs.
            const bool differs = (widthFixed && fixedValues.width != setup.lcd_width())
                || (heightFixed && fixedValues.height != setup.lcd_height())
                || (typeFixed && fixedValues.type != setup.lcd_type() && Device().connected_family < 3);
            if (differs) {
                // A value that is not fixed comes from the panel's record;
                // a "not fixed" marker never reaches the project.
                setup.set_lcd_width(widthFixed ? fixedValues.width : panel.lcd_width());
                setup.set_lcd_height(heightFixed ? fixedValues.height : panel.lcd_height());
                setup.set_lcd_type(typeFixed ? uint8_t(fixedValues.type) : panel.lcd_type());
                if (!quiet)
                    ShowMsgBox(QString::fromUtf8(FixedNote), MB_ICONASTERISK);
            }
        }
    } else {
        // Without bit 0x0001, the hardware bytes 0-38 come from the panel and no question is
        // asked.
        CopyRange(setup, panel, HardwareFields);
    }

    // A set bit means the project writes that page, so its bytes stay as they are.
    for (const CategoryRanges &c : CategoryFields) {
        if (categories & c.bit)
            continue;
        for (const Range &r : c.ranges)
            if (r.last != 0)
                CopyRange(setup, panel, r);
    }
    return true;
}
