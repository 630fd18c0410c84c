// The controller model table, flash layouts, address conversions and the
// oldest family's baud-rate divider.
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/LinkState.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

namespace {

// One row per known model: id, family, name, flash size in bytes and flash base address.
struct Row {
    int id;
    int family;
    const char *name;
    uint32_t size;
    uint32_t base;
};

const Row Table[] = {
    {1, 1, "QKT4110", 0x30000, 0},
    {5, 1, "QKT4130", 0x30000, 0},
    {8, 1, "QKT4150", 0x30000, 0},
    {10, 2, "QKT5260", 0x5d000, 0x20000},
    {32, 3, "QKT6320", 0x200000, 0xc0000000u},
    {35, 3, "QKT6350", 0x200000, 0xc0000000u},
    {38, 3, "QKT6380", 0x1ff4000, 0x90000000u},
    {39, 3, "QKT6390", 0x7fa0000, 0x90000000u},
    {55, 4, "QKM7550", 0x1f00000, 0x60100000u},
};

// A link state whose simulator flag and reported base each test can set directly.
struct FakeLink : ILinkState {
    bool simulator = true;
    uint32_t base = 0x12340000u;
    bool IsSimulatorTarget() const override { return simulator; }
    uint32_t SimulatorFlashBase() const override { return base; }
};

} // namespace

// Every table row must agree across all the lookups; base starts at 1 so that the family-1 rows
// show GetFlashLayout writing their base of 0.
TEST(ControllerModels, TableLookups)
{
    for (const Row &r : Table) {
        EXPECT_EQ(TEEProm::GetFamily(r.id), r.family) << r.id;
        EXPECT_EQ(TEEProm::GetControllerName(r.family, r.id), QByteArray(r.name));
        int model = -1;
        EXPECT_EQ(TEEProm::GetFamilyFromName(r.name, model), r.family);
        EXPECT_EQ(model, r.id);
        uint32_t base = 1;
        EXPECT_EQ(GetFlashLayout(r.family, r.id, base), r.size) << r.id;
        EXPECT_EQ(base, r.base) << r.id;
        EXPECT_EQ(TEEProm::GetFamilyFlashSize(r.id), r.size);
    }
    // Ids outside the table, negatives included, give family 0.
    for (int id : {0, 2, 33, 56, 255, -1})
        EXPECT_EQ(TEEProm::GetFamily(id), 0) << id;
}

TEST(ControllerModels, NamesAndFamilies)
{
    // Model 0 gives the family name with an xx suffix; family 4 has no such name, and a model the
    // family does not know gives an empty name.
    EXPECT_EQ(TEEProm::GetControllerName(4, 0), QByteArray());
    EXPECT_EQ(TEEProm::GetControllerName(3, 0), QByteArray("QKT63xx"));
    EXPECT_EQ(TEEProm::GetControllerName(1, 0), QByteArray("QKT41xx"));
    EXPECT_EQ(TEEProm::GetControllerName(2, 0), QByteArray("QKT52xx"));
    EXPECT_EQ(TEEProm::GetControllerName(1, 99), QByteArray());

    const struct {
        const char *name;
        int family;
        int model;
    } cases[] = {{"QKT6380 rev B", 3, 38}, {"QKT63", 3, 0}, {"QKT6399", 3, 0}, {"QKM7550", 4, 55},
                 {"QKT4150x", 1, 8},       {"QKT52", 2, 0}, {"", 0, 0},        {"ABC", 0, 0},
                 {"QKT6", 0, 0}};
    // Names are matched by prefix: text after a known model is ignored, a family prefix without a
    // known model gives that family with model 0, and a partial or unknown prefix gives family 0
    // and model 0.
    for (const auto &c : cases) {
        int model = -1;
        EXPECT_EQ(TEEProm::GetFamilyFromName(c.name, model), c.family) << c.name;
        EXPECT_EQ(model, c.model) << c.name;
    }

    TDevice device;
    TEEProm eeprom(device);
    // The target name follows the project model; SetFamily then resets the model, so the family
    // name is returned instead.
    device.SetProjectModel(39);
    EXPECT_EQ(eeprom.GetTargetName(), QByteArray("QKT6390"));
    device.SetFamily(1);
    EXPECT_EQ(eeprom.GetTargetName(), QByteArray("QKT41xx"));
}

TEST(ControllerModels, FlashLayoutEdges)
{
    uint32_t base = 0;
    // Family 3 with model 0 falls back to the QKT6380 layout.
    uint32_t size6380 = GetFlashLayout(3, 38, base);
    uint32_t base6380 = base;
    EXPECT_EQ(GetFlashLayout(3, 0, base), size6380);
    EXPECT_EQ(base, base6380);
    // Family 4 has no fallback: its size is 0 and base is reset to 0; a model from another family,
    // or an unknown family, also gives 0.
    base = 5;
    EXPECT_EQ(GetFlashLayout(4, 0, base), 0u);
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(GetFlashLayout(3, 55, base), 0u);
    EXPECT_EQ(GetFlashLayout(0, 0, base), 0u);
    EXPECT_EQ(GetFlashLayout(5, 55, base), 0u);
}

TEST(ControllerModels, SetFlashLayoutTakesTheSimulatorBaseOnlyWhenThereIsOne)
{
    TDevice device;
    TEEProm eeprom(device);
    // No link state is installed at the start; without one the table's base is used and the device
    // reports no simulator.
    ASSERT_EQ(GetLinkState(), nullptr);
    eeprom.SetFlashLayout(3, 38, true);
    EXPECT_EQ(eeprom.flash_size, 0x1ff4000u);
    EXPECT_EQ(eeprom.flash_base, 0x90000000u);
    EXPECT_FALSE(device.IsSimulatorTarget());
    EXPECT_EQ(device.SimulatorFlashBase(), 0u);

    FakeLink link;
    SetLinkState(&link);
    // With a simulator link reporting a non-zero base, passing true takes that base, while passing
    // false keeps the table's base.
    eeprom.SetFlashLayout(3, 38, true);
    EXPECT_EQ(eeprom.flash_base, 0x12340000u);
    eeprom.SetFlashLayout(3, 38, false);
    EXPECT_EQ(eeprom.flash_base, 0x90000000u);
    link.base = 0; // a simulator that reports no base leaves the table's
    eeprom.SetFlashLayout(4, 55, true);
    EXPECT_EQ(eeprom.flash_base, 0x60100000u);
    link.simulator = false;
    link.base = 0x5000;
    // When the link is not a simulator, the device reports base 0 even though the link holds
    // 0x5000, so the table's base applies.
    EXPECT_EQ(device.SimulatorFlashBase(), 0u);
    eeprom.SetFlashLayout(4, 55, true);
    EXPECT_EQ(eeprom.flash_base, 0x60100000u);
    // The link state is global, so it is removed before the test ends.
    SetLinkState(nullptr);
}

TEST(ControllerModels, PagedPointers)
{
    const struct {
        uint8_t bank;
        uint16_t address;
        uint32_t linear;
    } good[] = {{0, 0x8000, 0}, {3, 0x8000, 0}, {2, 0x8123, 0x123}, {255, 0x9000, 0x1000},
                {4, 0x8001, 0x8001}, {9, 0xFFFF, 0x37FFF}};
    // The rows fit linear = (bank − 3) × 0x8000 + (address − 0x8000) for banks 3 to 9; for
    // example, bank 9 with 0xFFFF gives 6 × 0x8000 + 0x7FFF = 0x37FFF, and banks 0, 2 and 255 map
    // the same way as bank 3.
    for (const auto &c : good) {
        EXPECT_EQ(PagedToLinear(PackPagedPointer(c.bank, c.address)), c.linear) << int(c.bank);
        EXPECT_EQ(TEEProm::PagedPointerToOffset(PackPagedPointer(c.bank, c.address)), c.linear);
    }
    const struct {
        uint8_t bank;
        uint16_t address;
        const char *text;
    } bad[] = {{1, 0x8000, "Found invalid memory type in paged address!"},
               {10, 0x8000, "Found invalid memory type in paged address!"},
               {3, 0x7FFF, "Found invalid address part (< 0x8000) in paged address!"},
               {0, 0x0000, "Found invalid address part (< 0x8000) in paged address!"}};
    // Banks 1 and 10 are refused as memory types, and an address below 0x8000 is refused in any
    // bank.
    for (const auto &c : bad) {
        try {
            PagedToLinear(PackPagedPointer(c.bank, c.address));
            ADD_FAILURE() << "no error for bank " << int(c.bank);
        } catch (const EVylaError &e) {
            EXPECT_EQ(e.Text(), c.text);
        }
    }

    // LinearToPaged returns the bank, then the address's high byte, then its low byte: 0x8001
    // becomes bank 4 at 0x8001, and 0 becomes bank 3 at 0x8000.
    EXPECT_EQ(LinearToPaged(0x37FFF), (std::array<uint8_t, 3>{0x09, 0xFF, 0xFF}));
    EXPECT_EQ(LinearToPaged(0), (std::array<uint8_t, 3>{0x03, 0x80, 0x00}));
    EXPECT_EQ(LinearToPaged(0x8001), (std::array<uint8_t, 3>{0x04, 0x80, 0x01}));
    // 0x38000 is one past 0x37FFF, the last offset that pages can reach.
    for (uint32_t too : {0x38000u, 0xFFFFFFFFu}) {
        try {
            LinearToPaged(too);
            ADD_FAILURE() << too;
        } catch (const EVylaError &e) {
            EXPECT_EQ(e.Text(), "Linear address is too high!");
        }
    }
    // Every linear offset survives the round trip.
    for (uint32_t offset = 0; offset < 0x38000; offset += 0x3FF) {
        std::array<uint8_t, 3> p = LinearToPaged(offset);
        EXPECT_EQ(PagedToLinear(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)), offset);
    }
}

TEST(ControllerModels, AddressConversions)
{
    TDevice device;
    TEEProm eeprom(device);
    eeprom.flash_base = 0x90000000u;
    EXPECT_EQ(eeprom.AddressToOffset(0x90000000u), 0u);
    // This is plain unsigned subtraction, so an address one below the base wraps to 0xFFFFFFFF,
    // while PointerToOffset reports the same address as -1.
    EXPECT_EQ(eeprom.AddressToOffset(0x8FFFFFFFu), 0xFFFFFFFFu); // unchecked wrap-around
    EXPECT_EQ(eeprom.PointerToOffset(0x8FFFFFFFu), -1);
    EXPECT_EQ(eeprom.OffsetToAddress(0x10), 0x90000010u);
}

TEST(ControllerModels, BaudRateDivider)
{
    // Every standard rate survives conversion to a reload value and back.
    for (int rate : StandardBaudRates) {
        uint8_t high = 0, low = 0;
        TEEProm::DividerFromBaudRate(rate, high, low);
        EXPECT_EQ(TEEProm::BaudRateFromDivider(high, low), rate) << rate;
    }
    const struct {
        int rate;
        uint16_t reload;
    } cases[] = {{150, 0xE2B4}, {9600, 0xFF8B}, {115200, 0xFFF6}, {100, 0xE2B4}, {200000, 0xFFF6}, {-5, 0xE2B4}};
    // The pairs fit rate = 1125000 / (65536 − reload): 0xE2B4 leaves 7500 and gives 150, and
    // 0xFFF6 leaves 10; rates below 150 (100 and -5) get the reload for 150, and rates above
    // 115200 get the reload for 115200.
    for (const auto &c : cases) {
        uint8_t high = 0, low = 0;
        TEEProm::DividerFromBaudRate(c.rate, high, low);
        EXPECT_EQ(high * 256 + low, c.reload) << c.rate;
    }
    // Converting back snaps to a nearby standard rate: 0xFF8B leaves 117, and 1125000 / 117 ≈ 9615
    // reads as 9600; 0x0000 leaves 65536, which gives 17.
    EXPECT_EQ(TEEProm::BaudRateFromDivider(0xFF, 0x8B), 9600);
    EXPECT_EQ(TEEProm::BaudRateFromDivider(0xFF, 0xFF), 1125000);
    EXPECT_EQ(TEEProm::BaudRateFromDivider(0x00, 0x00), 17); // no standard rate nearby
}

TEST(ControllerModels, ImageBytes)
{
    // The results fit bytes per row = ceil(width × bits / 8) times the last argument: 9 × 1 bits
    // need 2 bytes, × 10 = 20; 9 × 4 = 36 bits need 5 bytes, × 3 = 15.
    EXPECT_EQ(TEEProm::GetImageBytes(uint16_t(9), 1, 10), 20u);
    EXPECT_EQ(TEEProm::GetImageBytes(uint16_t(9), 4, 3), 15u);
    unichar_data_t c{65, 12, {}};
    // A glyph 12 wide at 2 bits needs 3 bytes per row, × 5 = 15.
    EXPECT_EQ(TEEProm::GetImageBytes(c, 2, 5), 15u);
    frame_qkt52xx_t f;
    f.set_width(0xFFFF);
    // 0xFFFF × 4 = 262140 bits, which round up to 32768 bytes per row, × 2 rows.
    EXPECT_EQ(TEEProm::GetImageBytes(f, 4, 2), 2u * 32768u);
}
