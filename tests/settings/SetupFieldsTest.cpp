/*
 * Checks the conversions the settings pages use between raw setup record values and what a control
 * shows or stores. Most cases feed edge values, such as indexes beyond a list, zero, out-of-range
 * numbers or text that does not parse, and check the fallback. Where a value goes both ways, it is
 * shown and then stored, or stored and read back through the record's bytes. The text cases run
 * inside a TAnsiCodePageScope, so their bytes depend on the page that scope sets and not on the
 * machine.
 */
#include "settings/core/LcdTypes.h"
#include "settings/core/SetupFields.h"
#include "tests/settings/SettingsTestSupport.h"

#include "foundation/Characters.h"

#include <gtest/gtest.h>

using namespace vylatest;

namespace {

TEST(SetupFields, ListsShowAndStoreTheirIndex)
{
    // Cases with two items go through SwitchItem and the others through ClampedItem with that item
    // count.
    struct Case {
        const char *what;
        uint32_t value;
        int items;
        int shown;
    };
    // A switch shows any non-zero value as 1, and a clamped list shows a value beyond its end as
    // the last item: 7 in three items gives 2 and 9 in four gives 3.
    const Case cases[] = {
        {"switch zero", 0, 2, 0},
        {"switch one", 1, 2, 1},
        {"switch any non-zero", 200, 2, 1},
        {"backlight on", 1, 3, 1},
        {"backlight beyond the list", 7, 3, 2},
        {"password mode beyond the list", 9, 4, 3},
        {"password mode plain", 1, 4, 1},
    };
    for (const Case &c : cases) {
        const int shown = c.items == 2 ? SwitchItem(c.value) : ClampedItem(c.value, c.items);
        EXPECT_EQ(shown, c.shown) << c.what;
    }
    // The clamped index lands on the list's last text: "Blink" for the backlight state and "MD5
    // encrypted" for the password mode.
    EXPECT_EQ(BacklightStateItems().at(ClampedItem(7, int(BacklightStateItems().size()))), QStringLiteral("Blink"));
    EXPECT_EQ(PasswordModeItems().at(ClampedItem(9, int(PasswordModeItems().size()))), QStringLiteral("MD5 encrypted"));
    EXPECT_EQ(BaudRateItems().size(), 14);
}

TEST(SetupFields, BaudRates)
{
    // 115200 is the last of the 14 listed rates, at 13, so no edit text is needed; an unlisted
    // 250000 gives item -1 with its number as the edit text.
    const TBaudRateShow listed = ShowBaudRate(115200);
    EXPECT_EQ(listed.item, 13);
    EXPECT_TRUE(listed.editText.isEmpty());
    const TBaudRateShow odd = ShowBaudRate(250000);
    EXPECT_EQ(odd.item, -1);
    EXPECT_EQ(odd.editText, QStringLiteral("250000"));

    // A plain decimal is stored as it is, even one as low as 150; words, empty text, a minus sign,
    // a leading space, a hex prefix and a number beyond 32 bits all fall back to 9600.
    const struct {
        const char *text;
        uint32_t stored;
    } stores[] = {{"250000", 250000}, {"9600", 9600}, {"150", 150}, {"fast", 9600}, {"", 9600},
                  {"-5", 9600},       {" 300", 9600}, {"0x10", 9600}, {"99999999999", 9600}};
    for (const auto &s : stores)
        EXPECT_EQ(StoreBaudRate(QString::fromLatin1(s.text)), s.stored) << s.text;
}

TEST(SetupFields, SpiEncoderAndOrientation)
{
    // SPI mode 3 with LSB first is 7, both ways.
    EXPECT_EQ(SpiModeItem(7), 3);
    EXPECT_EQ(BitOrderItem(7), 1);
    EXPECT_EQ(JoinSpiMode(3, 1), 7u);
    EXPECT_EQ(JoinSpiMode(2, 0), 2u);
    // Any non-zero bit order adds 4 to the mode: 1 + 4 = 5.
    EXPECT_EQ(JoinSpiMode(1, 5), 5u);

    // Only 85 counts as the encoder being on, so 1 reads as off; storing on writes 85.
    EXPECT_TRUE(EncoderChecked(85));
    EXPECT_FALSE(EncoderChecked(1));
    EXPECT_FALSE(EncoderChecked(0));
    EXPECT_EQ(EncoderValue(true), 85u);
    EXPECT_EQ(EncoderValue(false), 0u);

    // Orientations 0 to 3 map to the button of the same index, and any other value, such as 4 or
    // 270, selects no button (-1).
    for (uint32_t v : {0u, 1u, 2u, 3u})
        EXPECT_EQ(OrientationButton(v), int(v));
    EXPECT_EQ(OrientationButton(4), -1);
    EXPECT_EQ(OrientationButton(270), -1);
    // With no flag set the result is 0; with both the second and third flags set it is 2, the
    // second flag's value.
    EXPECT_EQ(OrientationFromButtons(false, false, false), 0u);
    EXPECT_EQ(OrientationFromButtons(false, true, true), 2u); // tested in this order
    EXPECT_EQ(OrientationFromButtons(false, false, true), 3u);
}

TEST(SetupFields, FamilyOnePinsAndLeds)
{
    // Pin kinds: LED, input, analog; stored per pin.
    EXPECT_EQ(PortKindItem(73), 0);
    // PortKindItem reads the kind back from a stored code, and PortCodeFromItem builds a code from
    // a kind and a pin number.
    EXPECT_EQ(PortKindItem(106), 1);
    EXPECT_EQ(PortKindItem(122), 2);
    EXPECT_EQ(PortKindItems().at(2), QStringLiteral("ADC In"));
    EXPECT_EQ(PortCodeFromItem(2, 1), 122); // "ADC In" on pin 1
    EXPECT_EQ(PortCodeFromItem(1, 3), 108);
    EXPECT_EQ(PortCodeFromItem(0, 0), 73);

    // LED 2 "Blink" alone: bit 2 in both masks, every other bit cleared.
    uint32_t high = 0xFFFFFFFF, pulse = 0xFFFFFFFF;
    // Both masks start with every bit set to show that StoreLedItems clears every bit it does not
    // set.
    StoreLedItems({0, 0, 2, 0, 0, 0}, high, pulse);
    EXPECT_EQ(high, 0x4u);
    EXPECT_EQ(pulse, 0x4u);
    // Item 1 sets only the high bit (LED 0) and item 2 sets both the high and the pulse bit (LED
    // 5), giving a high mask of 0x21 and a pulse mask of 0x20.
    StoreLedItems({1, 0, 0, 0, 0, 2}, high, pulse);
    EXPECT_EQ(high, 0x21u);
    EXPECT_EQ(pulse, 0x20u);
    // LedItem reads the pair back: both bits give 2 and the high bit alone gives 1.
    EXPECT_EQ(LedItem(0x21, 0x20, 0), 1);
    EXPECT_EQ(LedItem(0x21, 0x20, 5), 2);
    EXPECT_EQ(LedItem(0x21, 0x22, 1), 0); // a pulse bit without its high bit is off
}

TEST(SetupFields, TextsAreCutToWholeCharactersOfTheAnsiPage)
{
    TAnsiCodePageScope page(1252);
    setup_record_t record = TDevice::DefaultSetup();
    // Twenty characters into a 16-byte field keep 15 and a zero terminator, which sits at byte 115
    // + 15 of the record.
    record.set_power_key_text(TextToField(QStringLiteral("ABCDEFGHIJKLMNOPQRST"), 16));
    EXPECT_EQ(record.power_key_text(), QByteArray("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(record.bytes[115 + 15], 0);

    // The page's own bytes: a Euro sign is 0x80 in 1252.
    EXPECT_EQ(TextToField(QString::fromUtf8("\u20ac1"), 16), QByteArray("\x80" "1"));
    EXPECT_EQ(FieldToText(QByteArray("\x80")), QString::fromUtf8("\u20ac"));

    // 40 characters fit the SD-card path; the 41st does not.
    EXPECT_EQ(TextToField(QString(41, QLatin1Char('x')), 41).size(), 40);
}

TEST(SetupFields, TextsInAnotherAnsiPage)
{
    TAnsiCodePageScope page(1251);
    // The same call encodes by the page the scope set, one byte per character.
    EXPECT_EQ(TextToField(QString::fromUtf8("\u0416\u0416"), 16), QByteArray("\xC6\xC6"));
}

TEST(SetupFields, LoadedTextFieldsAreTerminated)
{
    setup_record_t record;
    // With every byte set to 'A', no field has a terminator; TerminateTextFields puts a zero in
    // the last byte of each text field, so each text reads one byte shorter than its field.
    record.bytes.fill('A');
    TerminateTextFields(record);
    EXPECT_EQ(record.power_key_text().size(), 15);
    EXPECT_EQ(record.password().size(), 16);
    EXPECT_EQ(record.sd_card_path().size(), 40);
    EXPECT_EQ(record.sysmsg_hard_shutdown().size(), 15);
    // Nothing but the terminators changed.
    int zeros = 0;
    for (uint8_t b : record.bytes)
        zeros += b == 0;
    // Seven zeros means one terminator in each of the seven text fields and no other byte changed.
    EXPECT_EQ(zeros, 7);
}

TEST(SetupFields, I2cAddress)
{
    // 0 and 1 become 136, other odd addresses drop their low bit (0x87 to 0x86, 255 to 254), and
    // even addresses stay as they are.
    const struct {
        uint32_t stored;
        uint32_t normalised;
    } cases[] = {{0, 136}, {1, 136}, {2, 2}, {0x87, 0x86}, {0x88, 0x88}, {255, 254}};
    for (const auto &c : cases)
        EXPECT_EQ(NormaliseI2cAddress(c.stored), c.normalised) << c.stored;
}

TEST(SetupFields, IpAddresses)
{
    struct Case {
        const char *text;
        std::array<uint8_t, 4> octets;
        bool ok;
    };
    // Spaces and leading zeros are accepted; an octet above 255 is capped at 255 and clears ok; a
    // non-numeric octet reads 0 with ok still set; missing octets are 0.
    const Case cases[] = {
        {" 192 . 168 . 000 . 001 ", {192, 168, 0, 1}, true},
        {"10.0.0.255", {10, 0, 0, 255}, true},
        {" 300 . 1   . 2   . 3   ", {255, 1, 2, 3}, false},
        {" x . 1 . 2 . 3 ", {0, 1, 2, 3}, true},
        {"1.2", {1, 2, 0, 0}, true},
    };
    for (const Case &c : cases) {
        bool ok = false;
        const uint32_t value = ParseIpAddress(QString::fromLatin1(c.text), ok);
        EXPECT_EQ(IpAddressOctets(value), c.octets) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        const std::array<uint8_t, 4> stored = StoredIpAddress(QString::fromLatin1(c.text));
        const std::array<uint8_t, 4> none{0, 0, 0, 0};
        // StoredIpAddress gives all zeros for text that ParseIpAddress flags as not ok.
        EXPECT_EQ(stored, c.ok ? c.octets : none) << c.text;
    }

    // The first octet is the lowest byte: the record's bytes are C0 A8 00 01.
    setup_record_t record;
    record.set_ip_address(StoredIpAddress(QStringLiteral(" 192 . 168 . 000 . 001 ")));
    EXPECT_EQ(record.bytes[409], 0xC0);
    EXPECT_EQ(record.bytes[410], 0xA8);
    EXPECT_EQ(record.bytes[411], 0x00);
    EXPECT_EQ(record.bytes[412], 0x01);
    EXPECT_EQ(IpAddressValue(record.ip_address()), 0x0100A8C0u);
    // Each octet is left-aligned in three columns and joined by " . ", with one space at each end.
    EXPECT_EQ(FormatIpAddress(IpAddressValue(record.ip_address())), QStringLiteral(" 192 . 168 . 0   . 1   "));
    EXPECT_EQ(FormatIpAddress(0xFFFFFFFF), QStringLiteral(" 255 . 255 . 255 . 255 "));
}

TEST(LcdTypes, TableListAndLimits)
{
    // HD44780 is listed only while it is the record's type.
    EXPECT_FALSE(LcdTypeItems(5).contains(QStringLiteral("HD44780 (20 x 2)")));
    EXPECT_TRUE(LcdTypeItems(4).contains(QStringLiteral("HD44780 (20 x 2)")));
    // Type 5 lists 7 items, since the HD44780 entry is left out.
    EXPECT_EQ(LcdTypeItems(5).size(), 7);
    EXPECT_EQ(LcdTypeItems(255).last(), QStringLiteral("[None]"));
    ASSERT_NE(FindLcdType(255), nullptr);
    EXPECT_EQ(LcdTypeItemText(*FindLcdType(255)), QStringLiteral("[None]"));

    const TLcdType *t6963 = FindLcdType(5);
    ASSERT_NE(t6963, nullptr);
    EXPECT_EQ(LcdTypeItemText(*t6963), QStringLiteral("T6963C (240 x 128)"));
    EXPECT_EQ(t6963->widthMin, 64);
    EXPECT_EQ(t6963->widthMax, 240);
    EXPECT_EQ(t6963->heightMin, 32);
    EXPECT_EQ(t6963->heightMax, 128);
    // Code 8 has no entry in the table, so the lookup gives null.
    EXPECT_EQ(FindLcdType(8), nullptr);

    // The type of an item: the first entry whose name begins its text.
    ASSERT_NE(LcdTypeOfItem(QStringLiteral("SED1335/S1D13305 (320 x 240)")), nullptr);
    EXPECT_EQ(LcdTypeOfItem(QStringLiteral("SED1335/S1D13305 (320 x 240)"))->code, 6);
    EXPECT_EQ(LcdTypeOfItem(QStringLiteral("KS107/108 (128 x 64)"))->code, 3);
    EXPECT_EQ(LcdTypeOfItem(QStringLiteral("unknown")), nullptr);
}

} // namespace
