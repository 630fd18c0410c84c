// The editor's setup record and the controllers' setup tables, and the
// merge of a panel's setup into the project.
#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/Error.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

namespace {

struct Golden {
    size_t offset;
    const char *hex;
};

// A block of the record expected at a place in the table.
struct Block {
    size_t tableOffset;
    size_t recordOffset;
    size_t count;
};

struct SetupTablesTest : ::testing::Test {
    TDevice device;
    // Members are built in the order they are declared, so `device` exists before `eeprom` is
    // constructed over it.
    TEEProm eeprom{device};
    setup_record_t record;

    SetupTablesTest()
    {
        device.SetFamily(3);
        device.LoadDefaultSettings(record, 0xFFFF);
        device.LoadDefaultTail(record);
    }

    // Builds the table a test expects. It starts all zero, copies each block of record bytes, then
    // writes each golden run on top, so a golden run wins wherever the two overlap. For example,
    // block {33, 39, 32} copies record bytes 39..70 into table bytes 33..64.
    TEEProm::TargetTable Expected(std::initializer_list<Golden> golden, std::initializer_list<Block> blocks) const
    {
        TEEProm::TargetTable t{};
        for (const Block &b : blocks)
            for (size_t i = 0; i < b.count; ++i)
                t[b.tableOffset + i] = record.bytes[b.recordOffset + i];
        for (const Golden &g : golden) {
            // Each pair of hex digits becomes one byte, so "800f" fills table bytes offset and
            // offset+1.
            const QByteArray bytes = QByteArray::fromHex(g.hex);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                t[g.offset + size_t(i)] = uint8_t(bytes[i]);
        }
        return t;
    }
};

// Compares one byte at a time so that a failure reports the exact table index. Both arguments are
// TEEProm::TargetTable, so walking actual.size() covers the expected table as well.
void ExpectSameTable(const TEEProm::TargetTable &actual, const TEEProm::TargetTable &expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(int(actual[i]), int(expected[i])) << "table byte " << i;
}

} // namespace

TEST_F(SetupTablesTest, NewerLayoutOfTheDefaultRecord)
{
    TEEProm::TargetTable table;
    // The table starts at 0xCC, while Expected leaves unlisted bytes at zero. Any byte that
    // SetupToTarget fails to write in mode 2 therefore shows up as a mismatch.
    table.fill(0xCC);
    TEEProm::SetupToTarget(table, record, 2);
    // Adjacent string literals join, so {161, "04051432141464" "0101"} sets the nine bytes
    // 161..169.
    const TEEProm::TargetTable expected = Expected(
        {
            {0, "ff"}, {1, "80004000"}, {5, "800f"}, {9, "ffff"}, {22, "0a01"}, {24, "00c20100"}, {28, "00c20100"},
            {73, "0a"}, {78, "01"}, {161, "04051432141464" "0101"}, {170, "0101"}, {301, "01"}, {302, "08"},
            {303, "010101"}, {308, "ffff"}, {311, "01"}, {312, "80"}, {315, "aa01"}, {347, "ffffff00"}, {351, "aa"},
            {353, "03"},
        },
        {{33, 39, 32}, {81, 136, 64}, {145, 115, 16}, {172, 261, 128}});
    ExpectSameTable(table, expected);
    // The family numbers choose the same layout.
    TEEProm::TargetTable again;
    // `again` is not pre-filled, and mode 4 must still produce the very same table as mode 2.
    TEEProm::SetupToTarget(again, record, 4);
    EXPECT_EQ(again, table);
}

TEST_F(SetupTablesTest, OldestLayoutOfTheDefaultRecord)
{
    TEEProm::TargetTable table;
    table.fill(0xCC);
    // Mode 1 places the fields at other offsets and needs fewer record blocks. Its power-key block
    // starts at 129 and its text block at 65, instead of 145 and 81.
    TEEProm::SetupToTarget(table, record, 1);
    const TEEProm::TargetTable expected = Expected(
        {
            {0, "ff"}, {1, "00800040"}, {5, "800f"}, {17, "ffff"}, {30, "0a01"}, {42, "fff6"}, {45, "00000000"},
            {51, "0a"}, {56, "01"}, {193, "04051432141464"}, {200, "0101"}, {212, "0101"}, {343, "01"},
            {344, "08"}, {345, "010101"}, {360, "ffff"},
        },
        {{65, 136, 64}, {129, 115, 16}, {214, 261, 32}});
    ExpectSameTable(table, expected);
}

TEST_F(SetupTablesTest, TheNewerTableReadsBackIntoTheSameRecord)
{
    TEEProm::TargetTable table;
    TEEProm::SetupToTarget(table, record, 2);
    // `copy` already equals `record`, so the check passes only if reading the table back changes
    // no byte at all.
    setup_record_t copy = record;
    eeprom.SetupFromTarget(copy, table, 2);
    EXPECT_EQ(copy.bytes, record.bytes);
    // The default mode-2 table holds 0xAA at byte 315, and 0xAA is one of the two markers that
    // mark the TCP/IP part as valid (see TcpIpMarkerFlagsAndKeepExtras).
    EXPECT_TRUE(eeprom.target_tcpip_valid);

    // Every field in use, with values the tables carry whole.
    record.set_lcd_type(3);
    record.set_lcd_width(480);
    record.set_lcd_height(272);
    record.set_startup_picture(7);
    record.set_startup_picture_repeat(3);
    record.set_startup_picture_x(10);
    record.set_startup_picture_y(20);
    record.set_startup_font(0x1234);
    record.set_sysmsg_font(0x4321);
    record.set_startup_macro(12);
    record.set_startup_high_mask(0x3F);
    record.set_startup_pulse_mask(0x15);
    record.set_tcpip_enabled(1);
    record.set_dhcp_enabled(0);
    record.set_password_mode(3);
    record.set_password("secret");
    record.set_ip_address({192, 168, 1, 20});
    record.set_gateway({192, 168, 1, 1});
    record.set_keep_extras(1);
    record.set_encoder_enabled(85);
    record.set_encoder_report_ms(250);
    record.set_spi_mode(5);
    record.set_orientation(3);
    TEEProm::SetupToTarget(table, record, 2);
    setup_record_t scratch;
    // The 0x77 fill makes every byte that SetupFromTarget leaves untouched easy to see.
    scratch.bytes.fill(0x77);
    // Fields the table does not map keep the scratch record's values.
    setup_record_t expected = record;
    // Record bytes from 429 to the end travel only in the second table (see
    // SecondTableCarriesTheRecordsTail). They must keep 0x77, while every byte below 429 must come
    // back from this table.
    for (size_t i = 429; i < setup_record_t::Size; ++i)
        expected.bytes[i] = 0x77;
    eeprom.SetupFromTarget(scratch, table, 2);
    EXPECT_EQ(scratch.bytes, expected.bytes);
}

TEST_F(SetupTablesTest, ConversionEdgeCases)
{
    TEEProm::TargetTable table;
    setup_record_t back;

    // Start-up macro: -1 and 0.
    record.set_startup_macro(0);
    TEEProm::SetupToTarget(table, record, 2);
    // A start-up macro of 0 is written as two zero bytes at 308..309.
    EXPECT_EQ(table[308], 0);
    EXPECT_EQ(table[309], 0);
    eeprom.SetupFromTarget(back, table, 2);
    EXPECT_EQ(back.startup_macro(), 0);
    record.set_startup_macro(-1);
    TEEProm::SetupToTarget(table, record, 1);
    // In mode 1, -1 becomes 0xFF 0xFF at 360..361 and reads back as -1.
    EXPECT_EQ(table[360], 0xFF);
    EXPECT_EQ(table[361], 0xFF);
    eeprom.SetupFromTarget(back, table, 1);
    EXPECT_EQ(back.startup_macro(), -1);

    // Mode 1 stores width 320 high byte first.
    record.set_lcd_width(320);
    TEEProm::SetupToTarget(table, record, 1);
    EXPECT_EQ(table[1], 0x01);
    EXPECT_EQ(table[2], 0x40);
    eeprom.SetupFromTarget(back, table, 1);
    EXPECT_EQ(back.lcd_width(), 320u);

    // Blink periods travel in steps of 20 ms.
    for (uint32_t ms : {1000u, 1010u}) {
        record.set_backlight_blink_ms(ms);
        TEEProm::SetupToTarget(table, record, 2);
        EXPECT_EQ(table[22], 50);
        eeprom.SetupFromTarget(back, table, 2);
        EXPECT_EQ(back.backlight_blink_ms(), 1000u);
    }
}

TEST_F(SetupTablesTest, TcpIpMarkerFlagsAndKeepExtras)
{
    TEEProm::TargetTable table;
    TEEProm::SetupToTarget(table, record, 2);
    // Byte 318 is where the password starts and byte 335 is the first byte of the IP address; the
    // valid cases below read them back.
    table[318] = 'x';
    table[335] = 10;

    struct Case {
        uint8_t marker;
        bool valid;
        uint8_t enabled;
    };
    // The marker at 315 decides both whether the TCP/IP bytes are valid and whether TCP/IP is
    // enabled. 0x00 and 0x12 are invalid, 0x55 is valid and enabled, and 0xAA is valid and
    // disabled.
    for (const Case &c : {Case{0x00, false, 0}, Case{0x12, false, 0}, Case{0x55, true, 1}, Case{0xAA, true, 0}}) {
        SCOPED_TRACE(int(c.marker));
        table[315] = c.marker;
        table[316] = 0;
        setup_record_t back;
        // `back` starts as 0x33. The invalid cases expect DHCP 1, password mode 0 and zeros in
        // 392..424, so an invalid marker resets those fields rather than leaving the fill in
        // place.
        back.bytes.fill(0x33);
        // The flag is preset to the opposite of the expected result, which proves that
        // SetupFromTarget sets it in both directions.
        eeprom.target_tcpip_valid = !c.valid;
        eeprom.SetupFromTarget(back, table, 2);
        EXPECT_EQ(eeprom.target_tcpip_valid, c.valid);
        EXPECT_EQ(back.tcpip_enabled(), c.enabled);
        if (c.valid) {
            EXPECT_EQ(back.dhcp_enabled(), 0);
            EXPECT_EQ(back.password(), QByteArray("x"));
            EXPECT_EQ(back.ip_address()[0], 10);
        } else {
            EXPECT_EQ(back.dhcp_enabled(), 1);
            EXPECT_EQ(back.password_mode(), 0);
            for (size_t i = 392; i <= 424; ++i)
                EXPECT_EQ(back.bytes[i], 0) << i;
        }
    }

    // Any non-zero flag byte reads as 1; numbers stay numbers.
    table[315] = 0x55;
    table[76] = 0x7F;
    table[78] = 0x80;
    table[316] = 0x02;
    table[170] = 0xFF;
    table[23] = 2;   // backlight state: a number
    table[352] = 85; // encoder: a number
    table[351] = 0x55;
    setup_record_t back;
    eeprom.SetupFromTarget(back, table, 2);
    EXPECT_EQ(back.rs422_enabled(), 1);
    EXPECT_EQ(back.touch_enabled(), 1);
    EXPECT_EQ(back.dhcp_enabled(), 1);
    EXPECT_EQ(back.keyboard_enabled(), 1);
    EXPECT_EQ(back.backlight_state(), 2);
    EXPECT_EQ(back.encoder_enabled(), 85u);
    EXPECT_EQ(back.keep_extras(), 1);
    // Keep-extras reads as 1 only for exactly 0x55 at byte 351. 0x54 gives 0.
    table[351] = 0x54;
    eeprom.SetupFromTarget(back, table, 2);
    EXPECT_EQ(back.keep_extras(), 0);

    // The oldest family has no keep-extras marker.
    TEEProm::TargetTable old;
    TEEProm::SetupToTarget(old, record, 1);
    old[351] = 0x55;
    back.set_keep_extras(1);
    // Mode 1 ignores byte 351 and clears keep-extras, even though it was set to 1 and the byte
    // holds 0x55.
    eeprom.SetupFromTarget(back, old, 1);
    EXPECT_EQ(back.keep_extras(), 0);
}

TEST_F(SetupTablesTest, OldestFamilyRefillsThePinsAndTakesTheFirstFourKinds)
{
    device.SetFamily(1);
    TEEProm::TargetTable table;
    TEEProm::SetupToTarget(table, record, 1);
    // The pin kinds 1, 2, 0, 3 at table bytes 45..48 become the pin numbers 105, 122, 75 and 0 in
    // the first four pin entries.
    table[45] = 1;
    table[46] = 2;
    table[47] = 0;
    table[48] = 3;
    table[54] = 1; // RS422
    table[55] = 1; // I2C
    table[56] = 0; // no touch
    setup_record_t back = record;
    // The pin table is emptied first, so every pin in the result must come from SetupFromTarget.
    back.set_pin_table({});
    eeprom.SetupFromTarget(back, table, 1);

    TDevice::PinTable expected;
    // The rest of the expected pins come from LoadDefaultPins, and only the first four entries are
    // then replaced.
    device.LoadDefaultPins(expected, false, true, true, false, true);
    expected[0] = 105;
    expected[1] = 122;
    expected[2] = 75;
    expected[3] = 0;
    EXPECT_EQ(back.pin_table(), expected);
    EXPECT_EQ(back.rs422_enabled(), 1);
    // Both serial baud rates read back as 115200.
    EXPECT_EQ(back.baud_serial0(), 115200u);
    EXPECT_EQ(back.baud_serial1(), 115200u);

    // Pin kinds on the way out.
    record.set_pin(0, 89);   // input 0
    record.set_pin(1, 120);  // output 15
    record.set_pin(2, 123);  // analog input
    record.set_pin(3, 151);  // something else
    TEEProm::SetupToTarget(table, record, 1);
    EXPECT_EQ(table[45], 1);
    EXPECT_EQ(table[46], 1);
    EXPECT_EQ(table[47], 2);
    EXPECT_EQ(table[48], 0);
    EXPECT_EQ(TEEProm::GetSetupIndex(0, 5), 78);
    EXPECT_EQ(TEEProm::GetSetupIndex(1, 5), 110);
    EXPECT_EQ(TEEProm::GetSetupIndex(2, 3), 124);
    // An index that is out of range (first argument 7) gives 0.
    EXPECT_EQ(TEEProm::GetSetupIndex(7, 3), 0);
}

TEST_F(SetupTablesTest, FullTextsFromAPanelAreTerminated)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        TEEProm::TargetTable table;
        TEEProm::SetupToTarget(table, record, mode);
        // In mode 2, block {145, 115, 16} maps the power-key text to record bytes 115..130. Its
        // sixteen 'A's therefore come back as fifteen, with byte 130 forced to 0.
        const size_t powerKey = mode == 1 ? 129 : 145;
        const size_t texts = mode == 1 ? 65 : 81;
        for (size_t i = 0; i < 16; ++i)
            table[powerKey + i] = 'A';
        for (size_t i = 0; i < 64; ++i)
            table[texts + i] = 'M';
        if (mode == 2) {
            table[315] = 0x55;
            for (size_t i = 0; i < 17; ++i)
                table[318 + i] = 'B';
        }
        setup_record_t back = record;
        back.set_password(QByteArray(16, 'P'));
        eeprom.SetupFromTarget(back, table, mode);
        EXPECT_EQ(back.power_key_text(), QByteArray(15, 'A'));
        EXPECT_EQ(back.bytes[130], 0);
        // The 64 text bytes map to record bytes 136..199, which hold four 16-byte texts. The last
        // byte of each, at 151, 167, 183 and 199, must be 0.
        for (size_t end : {151, 167, 183, 199})
            EXPECT_EQ(back.bytes[end], 0) << end;
        EXPECT_EQ(back.sysmsg_power_down(), QByteArray(15, 'M'));
        EXPECT_EQ(back.bytes[408], 0);
        // In mode 2, the 17 'B's at 318 are cut to 16. Mode 1 leaves the preset password of 'P's
        // as it was.
        EXPECT_EQ(back.password(), QByteArray(16, mode == 2 ? 'B' : 'P'));
    }
}

TEST_F(SetupTablesTest, ShortTablesAreRefused)
{
    std::vector<uint8_t> shortTable(373, 0);
    // A 373-byte table is refused in mode 2, a null table is refused even with 374 bytes claimed,
    // and a 48-byte second table is one byte short of the 49 bytes it carries.
    EXPECT_THROW(eeprom.SetupFromTarget(record, shortTable.data(), shortTable.size(), 2), EVylaError);
    EXPECT_THROW(eeprom.SetupFromTarget(record, nullptr, 374, 1), EVylaError);
    EXPECT_THROW(TEEProm::SecondSetupFromTarget(record, shortTable.data(), 48), EVylaError);
}

TEST_F(SetupTablesTest, SecondTableCarriesTheRecordsTail)
{
    for (size_t i = 429; i < setup_record_t::Size; ++i)
        record.bytes[i] = uint8_t(i);
    TEEProm::TargetTable table;
    table.fill(0xCC);
    TEEProm::SecondSetupToTarget(table, record);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i], i < 49 ? uint8_t(429 + i) : 0) << i;
    // Table byte 7 holds read_protect and byte 8 holds sd_card_graphics.
    EXPECT_EQ(table[7], record.read_protect());
    EXPECT_EQ(table[8], record.sd_card_graphics());

    setup_record_t back;
    TEEProm::SecondSetupFromTarget(back, table.data(), TEEProm::TargetTableSize);
    for (size_t i = 429; i < 478; ++i)
        EXPECT_EQ(back.bytes[i], record.bytes[i]) << i;
    // Outside 429..477, the record read back is expected to hold zeros.
    EXPECT_EQ(back.bytes[478], 0);
    EXPECT_EQ(back.bytes[0], 0);
}

// ------------------------------------------------------ ConfirmSetupChange

namespace {

// Both ends of the range are inclusive.
struct Range {
    size_t first;
    size_t last;
};

struct ConfirmTest : ::testing::Test {
    TDevice device;
    TEEProm eeprom{device};
    setup_record_t panel;
    vylatest::AnsweringUserInteraction user;

    ConfirmTest()
    {
        // The project record starts as 0x11 and the panel as 0x22, so every byte shows which side
        // it came from.
        eeprom.setup.bytes.fill(0x11);
        panel.bytes.fill(0x22);
    }

    // The project's record after the call: panel bytes exactly in `copied`.
    void ExpectCopied(std::initializer_list<Range> copied) const
    {
        for (size_t i = 0; i < setup_record_t::Size; ++i) {
            bool inside = false;
            for (const Range &r : copied)
                inside = inside || (i >= r.first && i <= r.last);
            EXPECT_EQ(int(eeprom.setup.bytes[i]), inside ? 0x22 : 0x11) << "record byte " << i;
        }
    }
};

// The question's full text, including its \f and \v characters, must match exactly.
const QString ChangeQuestion = QStringLiteral(
    "Values have been changed\fThe LCD controller type and/or display width/height has been changed.\n\n"
    "Are you sure to write this data to the Vyla's flash memory?\vSelecting a wrong value for one of these "
    "values may cause the module to show irregular results or no screen contents at all.");
const QString FixedNote = QStringLiteral(
    "Unable to change value\fThe Vyla controller type and/or display width/height can not be changed for this "
    "Vyla panel to avoid invalid settings.\n\nUsing default values from the Vyla panel.");

} // namespace

TEST_F(ConfirmTest, EachClearCategoryTakesExactlyItsFields)
{
    struct Case {
        uint32_t bit;
        std::initializer_list<Range> ranges;
    };
    // Clearing one bit of the 0xFFFF mask copies exactly that bit's ranges. An empty mask change
    // copies nothing, and so does 0x0100. Bytes 131..134, 202..205 and everything from 425 on are
    // never copied.
    const Case cases[] = {
        {0x0000, {}},
        {0x0001, {{0, 38}}},
        {0x0002, {{200, 201}, {206, 220}}},
        {0x0004, {{238, 258}}},
        {0x0008, {{221, 237}}},
        {0x0010, {{135, 199}}},
        {0x0020, {{39, 84}}},
        {0x0040, {{85, 130}}},
        {0x0080, {{259, 388}}},
        {0x0100, {}}, // no page copies the start-up macro
        {0x0200, {{389, 424}}},
    };
    const TEEProm::TFixedDisplay none;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bit);
        eeprom.setup.bytes.fill(0x11);
        // `quiet` is true here, so no question or note may appear.
        EXPECT_TRUE(eeprom.ConfirmSetupChange(panel, 0xFFFF & ~c.bit, none, true));
        ExpectCopied(c.ranges);
    }
    EXPECT_TRUE(user.texts.isEmpty());

    // Everything clear at once.
    eeprom.setup.bytes.fill(0x11);
    // A mask of 0 asks nothing, even though quiet is false and the display bytes differ. It copies
    // the union of all the ranges.
    EXPECT_TRUE(eeprom.ConfirmSetupChange(panel, 0, none, false));
    ExpectCopied({{0, 38}, {39, 84}, {85, 130}, {135, 199}, {200, 201}, {206, 220}, {221, 237}, {238, 258},
                  {259, 388}, {389, 424}});
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(ConfirmTest, AChangedDisplayIsQuestioned)
{
    const TEEProm::TFixedDisplay none;
    // The answers are used in order: No for the first call, Yes for the second.
    user.answers = {IDNO, IDYES};
    // With bit 0x0001 set and a panel display that differs, the user is asked. No makes the call
    // return false and copy nothing.
    EXPECT_FALSE(eeprom.ConfirmSetupChange(panel, 0x0001, none, false));
    ExpectCopied({});
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], ChangeQuestion);
    EXPECT_EQ(user.lastFlags, 308u);

    // After Yes, every cleared category is copied, but the display range 0..38 stays as it was.
    EXPECT_TRUE(eeprom.ConfirmSetupChange(panel, 0x0001, none, false));
    EXPECT_EQ(user.texts.size(), 2);
    ExpectCopied({{39, 84}, {85, 130}, {135, 199}, {200, 201}, {206, 220}, {221, 237}, {238, 258}, {259, 388},
                  {389, 424}});

    // Quiet asks nothing and goes on.
    eeprom.setup.bytes.fill(0x11);
    EXPECT_TRUE(eeprom.ConfirmSetupChange(panel, 0xFFFF, none, true));
    EXPECT_EQ(user.texts.size(), 2);

    // A panel type of 255 and an equal size: nothing to ask.
    panel.set_lcd_type(255);
    panel.set_lcd_width(eeprom.setup.lcd_width());
    panel.set_lcd_height(eeprom.setup.lcd_height());
    EXPECT_TRUE(eeprom.ConfirmSetupChange(panel, 0xFFFF, none, false));
    EXPECT_EQ(user.texts.size(), 2);
    // A fixed flag with only "not fixed" values is the same as nothing fixed.
    panel.set_lcd_type(4);
    user.answers = {IDNO};
    // A width of 0xFFFF, a height of 0 and a type of 255 each count as not fixed, so the changed
    // type 4 is still questioned and No gives false.
    EXPECT_FALSE(eeprom.ConfirmSetupChange(panel, 0xFFFF, {true, 0xFFFF, 0, 255}, false));
}

TEST_F(ConfirmTest, FixedPanelValuesAreTakenWithANote)
{
    eeprom.setup.set_lcd_type(2);
    eeprom.setup.set_lcd_width(128);
    eeprom.setup.set_lcd_height(64);
    panel.set_lcd_type(5);
    panel.set_lcd_width(480);
    panel.set_lcd_height(200);

    struct Case {
        TEEProm::TFixedDisplay fixed;
        int connectedModel;
        bool taken;
        uint32_t width, height, type;
    };
    // A fixed width or height counts only if it is neither 0 nor 0xFFFF, and a fixed type only if
    // it is not 255. In case one, the fixed width 320 differs from 128, so the width becomes 320
    // while the height 200 and type 5 come from the panel.
    const Case cases[] = {
        // A fixed width differs: width fixed, height and type from the panel.
        {{true, 320, 0, 255}, 38, true, 320, 200, 5},
        {{true, 0xFFFF, 240, 255}, 38, true, 480, 240, 5},
        // A fixed type counts only below family 3.
        {{true, 0, 0xFFFF, 7}, 38, false, 128, 64, 2},
        {{true, 0, 0xFFFF, 7}, 10, true, 480, 200, 7},
        // Equal fixed values change nothing.
        {{true, 128, 64, 2}, 10, false, 128, 64, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed.width * 1000 + c.fixed.type);
        device.SetConnectedModel(c.connectedModel);
        eeprom.setup.set_lcd_type(2);
        eeprom.setup.set_lcd_width(128);
        eeprom.setup.set_lcd_height(64);
        user.texts.clear();
        // Every case returns true. A taken value adds exactly one note, and otherwise nothing is
        // shown.
        EXPECT_TRUE(eeprom.ConfirmSetupChange(panel, 0xFFFF, c.fixed, false));
        EXPECT_EQ(eeprom.setup.lcd_width(), c.width);
        EXPECT_EQ(eeprom.setup.lcd_height(), c.height);
        EXPECT_EQ(eeprom.setup.lcd_type(), c.type);
        if (c.taken) {
            ASSERT_EQ(user.texts.size(), 1);
            EXPECT_EQ(user.texts[0], FixedNote);
            EXPECT_EQ(user.lastFlags, 64u);
        } else {
            EXPECT_TRUE(user.texts.isEmpty());
        }
    }

    // Quiet takes the values without the note.
    user.texts.clear();
    eeprom.setup.set_lcd_width(128);
    // With quiet set, the fixed width 320 is still taken, but no note is shown.
    EXPECT_TRUE(eeprom.ConfirmSetupChange(panel, 0xFFFF, {true, 320, 0, 255}, true));
    EXPECT_EQ(eeprom.setup.lcd_width(), 320u);
    EXPECT_TRUE(user.texts.isEmpty());
}
