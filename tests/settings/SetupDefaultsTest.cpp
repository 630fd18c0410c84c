// The default record and the category resets, field by field, as the
// settings pages rely on them.
#include "settings/core/SetupFields.h"

#include "project/Device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A run of bytes in the setup record, given as a start offset and a length, used to mark which
// bytes a reset group owns.
struct Range {
    size_t offset;
    size_t size;
};

// Reads every field of the default record through its accessor and compares it with the expected
// number, text, pin table or key table.
TEST(SetupDefaults, EveryFieldOfTheDefaultRecord)
{
    const setup_record_t &d = TDevice::DefaultSetup();
    // Each row holds the field name for the failure message, the expected value and the value read
    // from the default record.
    const struct {
        const char *field;
        uint32_t value;
        uint32_t actual;
    } numbers[] = {
        {"lcd_type", 255, d.lcd_type()},
        {"lcd_width", 128, d.lcd_width()},
        {"lcd_height", 64, d.lcd_height()},
        {"i2c_address", 0, d.i2c_address()},
        {"spi_mode", 0, d.spi_mode()},
        {"serial1_enabled", 1, d.serial1_enabled()},
        {"rs422_enabled", 0, d.rs422_enabled()},
        {"i2c_enabled", 0, d.i2c_enabled()},
        {"spi_enabled", 0, d.spi_enabled()},
        {"touch_enabled", 1, d.touch_enabled()},
        {"touch_swap_xy", 0, d.touch_swap_xy()},
        {"baud_serial0", 115200, d.baud_serial0()},
        {"baud_serial1", 115200, d.baud_serial1()},
        {"encoder_enabled", 0, d.encoder_enabled()},
        {"encoder_report_ms", 30, d.encoder_report_ms()},
        {"startup_high_mask", 0, d.startup_high_mask()},
        {"startup_pulse_mask", 0, d.startup_pulse_mask()},
        {"led_blink_ms", 200, d.led_blink_ms()},
        {"relay0_on", 0, d.relay0_on()},
        {"relay1_on", 0, d.relay1_on()},
        {"power_key_notify", 1, d.power_key_notify()},
        {"pc_control_extra", 1, d.pc_control_extra()},
        {"power_key_debounce_ms", 40, d.power_key_debounce_ms()},
        {"power_down_wait_s", 5, d.power_down_wait_s()},
        {"power_down_pulse_ms", 200, d.power_down_pulse_ms()},
        {"long_power_down_pulse_ms", 5000, d.long_power_down_pulse_ms()},
        {"reset_pulse_ms", 200, d.reset_pulse_ms()},
        {"wait_after_reset_ms", 200, d.wait_after_reset_ms()},
        {"power_key_notify_interval_ms", 1000, d.power_key_notify_interval_ms()},
        {"sysmsg_font", 0, d.sysmsg_font()},
        {"sysmsg_inverted", 0, d.sysmsg_inverted()},
        {"startup_port", 0, d.startup_port()},
        {"startup_message", 0, d.startup_message()},
        {"startup_font", 0, d.startup_font()},
        {"tab_width", 8, d.tab_width()},
        {"terminal_mode", 0, d.terminal_mode()},
        {"xon_xoff", 0, d.xon_xoff()},
        {"ansi", 1, d.ansi()},
        {"auto_linefeed", 1, d.auto_linefeed()},
        {"horizontal_wrap", 1, d.horizontal_wrap()},
        {"vertical_wrap", 1, d.vertical_wrap()},
        {"startup_extra", 0, d.startup_extra()},
        {"keep_extras", 0, d.keep_extras()},
        {"startup_picture", uint32_t(-1), uint32_t(d.startup_picture())},
        {"startup_picture_mode", 0, d.startup_picture_mode()},
        {"startup_picture_repeat", 0, d.startup_picture_repeat()},
        {"startup_picture_x", 0, d.startup_picture_x()},
        {"startup_picture_y", 0, d.startup_picture_y()},
        {"contrast", 128, d.contrast()},
        {"gamma", 128, d.gamma()},
        {"orientation", 0, d.orientation()},
        {"backlight_intensity", 15, d.backlight_intensity()},
        {"backlight_blink_ms", 200, d.backlight_blink_ms()},
        {"backlight_state", 1, d.backlight_state()},
        {"keyboard_enabled", 1, d.keyboard_enabled()},
        {"key_report", 1, d.key_report()},
        {"tcpip_enabled", 0, d.tcpip_enabled()},
        {"dhcp_enabled", 1, d.dhcp_enabled()},
        {"password_mode", 0, d.password_mode()},
        {"ip_address", 0, IpAddressValue(d.ip_address())},
        {"access_address", 0, IpAddressValue(d.access_address())},
        {"gateway", 0, IpAddressValue(d.gateway())},
        {"netmask", 0x00FFFFFF, IpAddressValue(d.netmask())},
        {"startup_macro", uint32_t(-1), uint32_t(d.startup_macro())},
        {"read_protect", 0, d.read_protect()},
        {"sd_card_graphics", 0, d.sd_card_graphics()},
    };
    // Every row is checked, so a failure names each wrong field rather than stopping at the first.
    for (const auto &n : numbers)
        EXPECT_EQ(n.actual, n.value) << n.field;

    // Text fields are compared as raw bytes of the record, not as decoded strings.
    const struct {
        const char *field;
        QByteArray value;
        QByteArray actual;
    } texts[] = {
        {"power_key_text", "!Power-Key!", d.power_key_text()},
        {"sysmsg_power_down", "Powering Down..", d.sysmsg_power_down()},
        {"sysmsg_watchdog_reset", "Watchdog Reset", d.sysmsg_watchdog_reset()},
        {"sysmsg_shutdown", "Shutting Down..", d.sysmsg_shutdown()},
        {"sysmsg_hard_shutdown", "Hard Shutdown", d.sysmsg_hard_shutdown()},
        {"password", "", d.password()},
        {"sd_card_path", "", d.sd_card_path()},
    };
    for (const auto &t : texts)
        EXPECT_EQ(t.actual, t.value) << t.field;

    // The whole 32-entry default pin table is compared at once.
    const std::array<uint8_t, 32> pins{0x49, 0x4A, 0x4B, 0x4C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                       0x08, 0x09, 0x4F, 0x51, 0x52, 0x53, 0x4D, 0x4E, 0x50, 0x54, 0x55,
                                       0x56, 0x57, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    EXPECT_EQ(d.pin_table(), pins);

    // The keypad block and the column-major numbering around it.
    const std::array<uint8_t, 128> keys = d.key_table();
    // The key table is column-major with 8 rows per column, so a key sits at index column * 8 +
    // row; the top-left 4 x 4 block holds the keypad characters, column c read from keypad[c], so
    // column 0 gives '1', '4', '7', '*' down its rows.
    const char *const keypad[4] = {"147*", "2580", "369C", "ABCD"};
    for (int column = 0; column < 16; ++column)
        for (int row = 0; row < 8; ++row) {
            // Outside the keypad block each key is column * 16 + row + 1, for example 2 * 16 + 5 +
            // 1 = 38 at column 2, row 5.
            const uint8_t expected = column < 4 && row < 4 ? uint8_t(keypad[column][row]) : uint8_t(column * 16 + row + 1);
            EXPECT_EQ(keys[size_t(column * 8 + row)], expected) << column << "/" << row;
        }
    // Column 0, row 4 is the first key below the keypad block: 0 * 16 + 4 + 1 = 5.
    EXPECT_EQ(keys[4], 0x05);
    // The last key, column 15, row 7: 15 * 16 + 7 + 1 = 248 = 0xF8.
    EXPECT_EQ(keys[15 * 8 + 7], 0xF8);
}

// For each category mask, a record full of 0xEE is reset by LoadDefaultSettings, and only the
// bytes of that group may change, each to its default.
TEST(SetupDefaults, EachResetRestoresExactlyItsGroup)
{
    // Ranges are offset and length; the full mask covers bytes 0 to 12, 17 to 38 and 39 to 428, so
    // bytes 13 to 16 stay untouched even by a full reset.
    const struct {
        uint32_t mask;
        std::vector<Range> ranges;
    } groups[] = {
        {0x001, {{9, 4}, {17, 22}}}, // not the display type and size, not the SPI mode
        {0x002, {{200, 21}}},
        {0x004, {{238, 21}}},
        {0x008, {{221, 17}}},
        {0x010, {{131, 69}}},
        {0x020, {{39, 32}, {71, 14}}},
        {0x040, {{85, 46}}},
        {0x080, {{259, 130}}},
        {0x100, {{425, 4}}},
        {0x200, {{389, 36}}},
        {0xFFFF, {{0, 13}, {17, 22}, {39, 390}}},
    };
    TDevice device;
    device.SetProjectModel(38);
    const setup_record_t &d = TDevice::DefaultSetup();
    for (const auto &g : groups) {
        setup_record_t record;
        // 0xEE marks untouched bytes, so any byte outside the group must still read 0xEE
        // afterwards.
        record.bytes.fill(0xEE);
        device.LoadDefaultSettings(record, g.mask);
        std::vector<bool> inGroup(setup_record_t::Size, false);
        for (const Range &r : g.ranges)
            for (size_t i = r.offset; i < r.offset + r.size; ++i)
                inGroup[i] = true;
        // With mask 0x020 the options still read 0xEE and so count as on, while the full mask
        // includes 0x001 and uses the defaults instead.
        TDevice::PinTable pins{};
        // The I/O reset runs the pin rules with the record's own options
        // (here all on, as the record holds 0xEE everywhere else).
        const setup_record_t &options = (g.mask & 0x001) ? d : record;
        device.LoadDefaultPins(pins, options.touch_enabled() != 0, options.serial1_enabled() != 0,
                               options.rs422_enabled() != 0, options.spi_enabled() != 0, options.i2c_enabled() != 0);
        // Bytes 39 to 70 are the 32-entry pin table; where they are in the group, they are
        // expected from the computed pins at index i - 39 rather than from the default record.
        for (size_t i = 0; i < setup_record_t::Size; ++i) {
            uint8_t expected = inGroup[i] ? d.bytes[i] : uint8_t(0xEE);
            if (inGroup[i] && i >= 39 && i < 71)
                expected = pins[i - 39];
            // ASSERT stops the check at the first wrong byte, reporting the mask in hex and the
            // byte offset in decimal.
            ASSERT_EQ(record.bytes[i], expected) << "mask " << std::hex << g.mask << " byte " << std::dec << i;
        }
    }
}

} // namespace
