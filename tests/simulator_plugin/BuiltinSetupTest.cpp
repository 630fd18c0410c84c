// The built-in setup tables checked in with the firmware against the project
// model's default setup record, converted field by field into the newer
// families' table layout.
#include "project/Device.h"
#include "project/EEProm.h"
#include "simulator_plugin/firmware/BuiltinSetup.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Assembles `width` record bytes starting at `offset` in little-endian order: byte i lands at bits
// 8*i, so bytes 0x34, 0x12 with width 2 give 0x1234.
uint32_t RecordValue(const setup_record_t &record, uint32_t offset, uint32_t width)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i)
        value |= uint32_t(record.bytes[offset + i]) << (8 * i);
    return value;
}

// The newer families' table (little-endian): target offset, width in the
// table, record offset, width in the record, divisor.
struct TField {
    // A record value is read at `record`/`recordWidth`, divided by `divisor`, and written to its
    // low `targetWidth` bytes at `target`.
    uint32_t target, targetWidth, record, recordWidth, divisor;
};

// Every table byte not named here, nor filled by the copies in the test below, is expected to stay
// zero. For example, {22, 1, 254, 4, 20} turns a four-byte record value of 200 into 10 at table
// byte 22.
const TField kFields[] = {
    {0, 1, 0, 1, 1},     {1, 2, 1, 4, 1},     {3, 2, 5, 4, 1},     {5, 1, 238, 4, 1},   {6, 1, 250, 4, 1},
    {7, 1, 200, 1, 1},   {8, 1, 201, 1, 1},   {11, 1, 225, 1, 1},  {12, 2, 226, 4, 1},  {14, 2, 230, 4, 1},
    {16, 2, 234, 4, 1},  {18, 2, 202, 4, 1},  {20, 2, 131, 4, 1},  {22, 1, 254, 4, 20}, {23, 1, 258, 1, 1},
    {24, 4, 23, 4, 1},   {28, 4, 27, 4, 1},   {32, 1, 9, 4, 1},    {65, 4, 71, 4, 1},   {69, 4, 75, 4, 1},
    {73, 1, 79, 4, 20},  {74, 1, 83, 1, 1},   {75, 1, 84, 1, 1},   {76, 1, 18, 1, 1},   {77, 1, 19, 1, 1},
    {78, 1, 21, 1, 1},   {79, 1, 22, 1, 1},   {80, 1, 135, 1, 1},  {161, 1, 87, 4, 10}, {162, 1, 91, 4, 1},
    {163, 1, 95, 4, 10}, {164, 1, 99, 4, 100}, {165, 1, 103, 4, 10}, {166, 1, 107, 4, 10}, {167, 1, 111, 4, 10},
    {168, 1, 85, 1, 1},  {169, 1, 86, 1, 1},  {170, 1, 259, 1, 1}, {171, 1, 260, 1, 1}, {300, 1, 210, 1, 1},
    {301, 1, 212, 1, 1}, {302, 1, 206, 4, 1}, {303, 1, 213, 1, 1}, {304, 1, 214, 1, 1}, {305, 1, 215, 1, 1},
    {306, 1, 216, 4, 1}, {307, 1, 211, 1, 1}, {310, 1, 20, 1, 1},  {311, 1, 17, 1, 1},  {312, 1, 242, 4, 1},
    {313, 1, 246, 4, 1}, {314, 1, 13, 4, 1},  {316, 1, 390, 1, 1}, {317, 1, 391, 1, 1}, {352, 1, 31, 4, 1},
    {353, 1, 35, 4, 10},
};

} // namespace

TEST(BuiltinSetup, Table1IsTheDefaultRecordInTheTargetLayout)
{
    const setup_record_t &record = TDevice::DefaultSetup();
    uint8_t expected[simfw::kSetupTableSize] = {};
    for (const TField &field : kFields) {
        // Integer division truncates, and the shifts below keep only the low `targetWidth` bytes.
        // A four-byte value of 0x00012345 written two bytes wide becomes 0x45, 0x23.
        const uint32_t value = RecordValue(record, field.record, field.recordWidth) / field.divisor;
        for (uint32_t i = 0; i < field.targetWidth; ++i)
            expected[field.target + i] = uint8_t(value >> (8 * i));
    }
    // Start-up picture and macro: 0xFFFF when negative.
    const int32_t picture = int32_t(RecordValue(record, 221, 4));
    // Both values are read as signed, so that -1 maps to 0xFFFF rather than to the low 16 bits of
    // some other value.
    const int32_t macro = int32_t(RecordValue(record, 425, 4));
    const uint16_t pictureValue = picture < 0 ? 0xFFFF : uint16_t(picture);
    const uint16_t macroValue = macro < 0 ? 0xFFFF : uint16_t(macro);
    std::memcpy(expected + 9, &pictureValue, 2);
    std::memcpy(expected + 308, &macroValue, 2);
    // These blocks are copied byte for byte with no conversion; their offsets lie outside every
    // field in kFields.
    std::memcpy(expected + 33, record.bytes.data() + 39, 32);    // pin table
    std::memcpy(expected + 81, record.bytes.data() + 136, 64);   // the four system texts
    std::memcpy(expected + 145, record.bytes.data() + 115, 16);  // power-key text
    std::memcpy(expected + 172, record.bytes.data() + 261, 128); // key table
    std::memcpy(expected + 318, record.bytes.data() + 392, 17);  // password
    std::memcpy(expected + 335, record.bytes.data() + 409, 16);  // the four addresses
    // The flag bytes become 0x55 when the record byte is nonzero and 0xAA when it is zero.
    expected[315] = record.bytes[389] ? 0x55 : 0xAA;
    expected[351] = record.bytes[220] ? 0x55 : 0xAA;

    // Comparing byte by byte makes each failure report its table offset.
    for (uint32_t i = 0; i < simfw::kSetupTableSize; ++i)
        EXPECT_EQ(simfw::kBuiltinSetup1[i], expected[i]) << "byte " << i;
}

TEST(BuiltinSetup, Table2IsTheDefaultRecordsEditorTail)
{
    const setup_record_t &record = TDevice::DefaultSetup();
    uint8_t expected[simfw::kSetupTableSize] = {};
    // Record bytes 429 to 477 land in table bytes 0 to 48; the rest of the table is expected to be
    // zero.
    std::memcpy(expected, record.bytes.data() + 429, 9);
    std::memcpy(expected + 9, record.bytes.data() + 438, 40);
    EXPECT_EQ(std::memcmp(simfw::kBuiltinSetup2, expected, sizeof(expected)), 0);
}

TEST(BuiltinSetup, TablesAreWhatTheProjectModelMakesOfTheDefaultRecord)
{
    TEEProm::TargetTable table1{};
    TEEProm::TargetTable table2{};
    // The project model's own conversion must reproduce both built-in tables exactly, so the two
    // conversions cannot drift apart.
    TEEProm::SetupToTarget(table1, TDevice::DefaultSetup(), 2);
    TEEProm::SecondSetupToTarget(table2, TDevice::DefaultSetup());
    for (uint32_t i = 0; i < simfw::kSetupTableSize; ++i) {
        EXPECT_EQ(simfw::kBuiltinSetup1[i], table1[i]) << "table 1 byte " << i;
        EXPECT_EQ(simfw::kBuiltinSetup2[i], table2[i]) << "table 2 byte " << i;
    }
}
