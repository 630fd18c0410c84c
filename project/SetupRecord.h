/*
 * Lays out the 479-byte setup record as named little-endian fields at fixed offsets, grouped as
 * the settings pages are: hardware, I/O, PC control, messages, start-up, display, keyboard, TCP/IP
 * and an editor-only tail. Each accessor reads or writes the bytes in place, so bytes without an
 * accessor are kept as they are. A text written through its setter holds at most one byte less
 * than its field, and the field's last byte is then 0.
 */
#pragma once
// The editor's controller settings, 479 bytes as the settings files and the
// project store them. It holds the panel's Ethernet password in clear
// because the panel needs it: never write this record to a log.
#include "project/RecordBytes.h"

#include <array>
#include <cstdint>

struct setup_record_t {
    static constexpr size_t Size = 479;
    // Value-initialised to zeros, so a new record has every number 0, every flag off and every
    // text empty.
    std::array<uint8_t, Size> bytes{};

    // Hardware
    VYLA_U8_FIELD(lcd_type, 0)
    VYLA_U32_FIELD(lcd_width, 1)
    VYLA_U32_FIELD(lcd_height, 5)
    VYLA_U32_FIELD(i2c_address, 9)
    VYLA_U32_FIELD(spi_mode, 13)
    VYLA_U8_FIELD(serial1_enabled, 17)
    VYLA_U8_FIELD(rs422_enabled, 18)
    VYLA_U8_FIELD(i2c_enabled, 19)
    VYLA_U8_FIELD(spi_enabled, 20)
    VYLA_U8_FIELD(touch_enabled, 21)
    VYLA_U8_FIELD(touch_swap_xy, 22)
    VYLA_U32_FIELD(baud_serial0, 23)
    VYLA_U32_FIELD(baud_serial1, 27)
    VYLA_U32_FIELD(encoder_enabled, 31) // 85 = on
    VYLA_U32_FIELD(encoder_report_ms, 35)
    // I/O
    static constexpr size_t PinTableOffset = 39;
    // The length of pin_table; the setup tables copy this many bytes starting at PinTableOffset.
    static constexpr size_t PinCount = 32;
    // The 32 pin codes, one byte per pin, the same bytes that pin() and set_pin() index.
    VYLA_BLOCK_FIELD(pin_table, 39, 32)
    VYLA_U32_FIELD(startup_high_mask, 71)
    VYLA_U32_FIELD(startup_pulse_mask, 75)
    VYLA_U32_FIELD(led_blink_ms, 79)
    VYLA_U8_FIELD(relay0_on, 83)
    VYLA_U8_FIELD(relay1_on, 84)
    // PC control
    VYLA_U8_FIELD(power_key_notify, 85)
    VYLA_U8_FIELD(pc_control_extra, 86)
    VYLA_U32_FIELD(power_key_debounce_ms, 87)
    VYLA_U32_FIELD(power_down_wait_s, 91)
    VYLA_U32_FIELD(power_down_pulse_ms, 95)
    VYLA_U32_FIELD(long_power_down_pulse_ms, 99)
    VYLA_U32_FIELD(reset_pulse_ms, 103)
    VYLA_U32_FIELD(wait_after_reset_ms, 107)
    VYLA_U32_FIELD(power_key_notify_interval_ms, 111)
    VYLA_TEXT8_FIELD(power_key_text, 115, 16)
    // Messages
    VYLA_U32_FIELD(sysmsg_font, 131)
    VYLA_U8_FIELD(sysmsg_inverted, 135)
    VYLA_TEXT8_FIELD(sysmsg_power_down, 136, 16)
    VYLA_TEXT8_FIELD(sysmsg_watchdog_reset, 152, 16)
    VYLA_TEXT8_FIELD(sysmsg_shutdown, 168, 16)
    VYLA_TEXT8_FIELD(sysmsg_hard_shutdown, 184, 16)
    // Start-up
    VYLA_U8_FIELD(startup_port, 200)
    VYLA_U8_FIELD(startup_message, 201)
    VYLA_U32_FIELD(startup_font, 202)
    VYLA_U32_FIELD(tab_width, 206)
    VYLA_U8_FIELD(terminal_mode, 210)
    VYLA_U8_FIELD(xon_xoff, 211)
    VYLA_U8_FIELD(ansi, 212)
    VYLA_U8_FIELD(auto_linefeed, 213)
    VYLA_U8_FIELD(horizontal_wrap, 214)
    VYLA_U8_FIELD(vertical_wrap, 215)
    VYLA_U32_FIELD(startup_extra, 216)
    VYLA_U8_FIELD(keep_extras, 220)
    VYLA_I32_FIELD(startup_picture, 221)
    VYLA_U8_FIELD(startup_picture_mode, 225)
    VYLA_U32_FIELD(startup_picture_repeat, 226)
    VYLA_U32_FIELD(startup_picture_x, 230)
    VYLA_U32_FIELD(startup_picture_y, 234)
    // Display
    VYLA_U32_FIELD(contrast, 238)
    VYLA_U32_FIELD(gamma, 242)
    VYLA_U32_FIELD(orientation, 246)
    VYLA_U32_FIELD(backlight_intensity, 250)
    VYLA_U32_FIELD(backlight_blink_ms, 254)
    VYLA_U8_FIELD(backlight_state, 258)
    // Keyboard: key code per matrix position, index = column x 8 + row
    VYLA_U8_FIELD(keyboard_enabled, 259)
    VYLA_U8_FIELD(key_report, 260)
    static constexpr size_t KeyTableOffset = 261;
    // 128 key codes; with index = column x 8 + row, column 3 row 5 is index 29, record byte 261 +
    // 29 = 290.
    VYLA_BLOCK_FIELD(key_table, 261, 128)
    // TCP/IP; addresses are four octets in dotted order
    VYLA_U8_FIELD(tcpip_enabled, 389)
    VYLA_U8_FIELD(dhcp_enabled, 390)
    VYLA_U8_FIELD(password_mode, 391)
    VYLA_TEXT8_FIELD(password, 392, 17)
    VYLA_BLOCK_FIELD(ip_address, 409, 4)
    VYLA_BLOCK_FIELD(access_address, 413, 4)
    VYLA_BLOCK_FIELD(gateway, 417, 4)
    VYLA_BLOCK_FIELD(netmask, 421, 4)
    VYLA_I32_FIELD(startup_macro, 425)
    // Editor-only tail
    VYLA_BLOCK_FIELD(reserved, 429, 7)
    VYLA_U8_FIELD(read_protect, 436)
    VYLA_U8_FIELD(sd_card_graphics, 437)
    VYLA_TEXT8_FIELD(sd_card_path, 438, 41)

    uint8_t pin(int index) const { return bytes[PinTableOffset + size_t(index & 31)]; }
    // The index is masked to 0-31, so index 33 reads and writes pin 1 and index -1 reaches pin 31,
    // never a byte outside the table.
    void set_pin(int index, uint8_t code) { bytes[PinTableOffset + size_t(index & 31)] = code; }

    // Compares all 479 bytes, so bytes without an accessor count too.
    bool operator==(const setup_record_t &) const = default;
};
