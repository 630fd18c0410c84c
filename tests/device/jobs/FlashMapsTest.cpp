// The address rules of the transfer jobs: block maps, block sizes, the
// page and offset of a job address, and the progress figures.
#include "device/firmware/FlashMaps.h"

#include <gtest/gtest.h>

namespace {

// A map as its letter in the tables below, "-" for none.
char BlockMapName(TBlockMap map)
{
    // The letter is counted from TBlockMap::A, so TBlockMap::C, two past A, prints as 'C';
    // TBlockMap::None is tested first so it never enters that arithmetic.
    return map == TBlockMap::None ? '-' : char('A' + (int(map) - int(TBlockMap::A)));
}

} // namespace

// Each row is mapped under the map ChooseBlockMap picks for a project job with the same packed
// release, so the table checks the choice of map and the mapping together.
TEST(FlashMaps, MapAddressTable)
{
    struct Case {
        int family, model;
        uint32_t address;
        // The expected page, offset inside it, sub-page and flags that MapFlashAddress fills into
        // TMappedAddress.
        uint32_t page, offset, subPage;
        uint8_t flags;
    } cases[] = {
        {1, 5, 0x8123, 2, 0x8123, 0, 0},
        {1, 5, 0x8000, 2, 0x8000, 0, 1},
        {1, 5, 0x0000, 1, 0x8000, 0, 1},
        {3, 38, 0x4000, 257, 0, 0, 1},
        {3, 38, 0x4100, 257, 0x100, 0, 0},
        {3, 39, 0x30000, 257, 0, 1, 2},
        {3, 39, 0x40000, 258, 0, 0, 3},
        {3, 39, 0x31000, 257, 0x1000, 1, 0},
        {4, 55, 0x10000, 272, 0, 0, 1},
        {4, 55, 0x1200, 257, 0x1200, 0, 0},
        {2, 10, 0x9000, 12, 0x1000, 0, 0},
        {2, 10, 0x8000, 12, 0, 0, 1},
        {3, 35, 0x12345, 129, 0x2345, 0, 0},
        {3, 35, 0x10000, 129, 0, 0, 1},
        {3, 32, 0x20000, 130, 0, 0, 1},
    };
    for (const Case &c : cases) {
        const TBlockMap map = ChooseBlockMap(c.family, c.model, fj_project, 0x10);
        TMappedAddress m;
        // ASSERT ends the test at the first address that fails to map, so the checks below never
        // read an unfilled result.
        ASSERT_TRUE(MapFlashAddress(c.address, c.family, c.model, fj_project, map, m)) << c.model << " " << c.address;
        EXPECT_EQ(m.page, c.page) << c.model << " 0x" << std::hex << c.address;
        EXPECT_EQ(m.offset, c.offset) << c.model << " 0x" << std::hex << c.address;
        EXPECT_EQ(m.sub_page, c.subPage) << c.model << " 0x" << std::hex << c.address;
        EXPECT_EQ(m.flags, c.flags) << c.model << " 0x" << std::hex << c.address;
    }
}

// For 1/5, "3.0", an empty string and "HW x" all give 'A', while "3.1" and "4.0" give 'B'; rows
// with '-' expect TBlockMap::None.
TEST(FlashMaps, SelectBlockMapTable)
{
    struct Case {
        int family, model, kind;
        const char *hardware;
        char map;
    } cases[] = {
        {1, 5, fj_project, "3.0", 'A'},  {1, 5, fj_project, "3.1", 'B'},  {1, 5, fj_project, "", 'A'},
        {1, 5, fj_project, "HW x", 'A'}, {1, 5, fj_project, "4.0", 'B'},  {2, 10, fj_read_project, "1.0", 'C'},
        {3, 38, fj_app_firmware, "", 'C'}, {3, 39, fj_boot_firmware, "", 'D'}, {3, 35, fj_app_firmware, "", 'G'},
        {3, 32, fj_app_firmware, "", 'E'}, {3, 38, fj_project, "", '-'},  {3, 39, fj_read_project, "", '-'},
        {3, 35, fj_project, "", 'G'},    {3, 32, fj_project, "", 'F'},    {4, 55, fj_project, "", 'H'},
        {4, 55, fj_app_firmware, "", 'H'}, {0, 0, fj_read_project, "", '-'}, {5, 0, fj_project, "", '-'},
    };
    // The hardware text goes through PackHardwareRelease first, so the table also covers how that
    // text is packed.
    for (const Case &c : cases)
        EXPECT_EQ(BlockMapName(ChooseBlockMap(c.family, c.model, c.kind, PackHardwareRelease(c.hardware))), c.map)
            << c.family << "/" << c.model << " kind " << c.kind << " '" << c.hardware << "'";
}

TEST(FlashMaps, MapShapes)
{
    auto count = [](TBlockMap map) {
        uint32_t n = 0;
        flash_block_t e;
        // BlockMapEntry returns false past the last index, so n ends as the number of entries.
        while (BlockMapEntry(map, n, e))
            ++n;
        return n;
    };
    EXPECT_EQ(count(TBlockMap::A), 4u);
    EXPECT_EQ(count(TBlockMap::B), 5u);
    EXPECT_EQ(count(TBlockMap::C), 27u);
    EXPECT_EQ(count(TBlockMap::D), 30u);
    EXPECT_EQ(count(TBlockMap::E), 17u);
    EXPECT_EQ(count(TBlockMap::F), 49u);
    EXPECT_EQ(count(TBlockMap::G), 54u);
    flash_block_t e;
    ASSERT_TRUE(BlockMapEntry(TBlockMap::B, 3, e));
    EXPECT_EQ(e.start, 0x8000u);
    EXPECT_EQ(e.erase, 0);
    ASSERT_TRUE(BlockMapEntry(TBlockMap::C, 26, e));
    EXPECT_EQ(e.start, 0x7C000u);
    ASSERT_TRUE(BlockMapEntry(TBlockMap::H, 5, e));
    EXPECT_EQ(e.start, 0x60005000u);
    // The last entry extends without limit; nothing maps below the first.
    TMappedAddress m;
    // 0x3FFFFF lies far beyond F's last entry yet still maps, to page 159.
    EXPECT_TRUE(MapFlashAddress(0x3FFFFF, 3, 32, fj_project, TBlockMap::F, m));
    EXPECT_EQ(m.page, 159u);
    // Under TBlockMap::None, 2/10 does not map, although the first table maps it under the map
    // chosen for it.
    EXPECT_FALSE(MapFlashAddress(0, 2, 10, fj_project, TBlockMap::None, m));
    EXPECT_FALSE(MapFlashAddress(0, 0, 0, fj_read_project, TBlockMap::None, m));
    EXPECT_FALSE(CanAddressFlash(0, 0, fj_read_project, TBlockMap::None));
    EXPECT_FALSE(CanAddressFlash(3, 32, fj_project, TBlockMap::None));
    // 3/38 reaches flash without a map, which matches the '-' it gets for project jobs in the
    // selection table.
    EXPECT_TRUE(CanAddressFlash(3, 38, fj_project, TBlockMap::None));
}

// The size depends on all five inputs: a 256-byte project write stays at 256 with serial,
// ignoreCts and small set, but drops to 64 when small is clear; a serial read_project with small
// gives 16, a non-serial one 512.
TEST(FlashMaps, BlockSizes)
{
    struct Case {
        int kind;
        uint32_t writeSize;
        bool serial, ignoreCts, small;
        uint32_t size;
    } cases[] = {
        {fj_app_firmware, 2048, false, false, false, 1024}, {fj_boot_firmware, 256, true, true, true, 256},
        {fj_project, 256, false, true, true, 256},          {fj_project, 256, true, true, false, 64},
        {fj_java_binary, 512, true, false, true, 512},      {fj_sd_graphics, 512, true, true, false, 64},
        {fj_read_project, 256, true, false, true, 16},      {fj_read_project, 256, false, false, true, 512},
        {fj_read_sd_graphics, 256, true, true, false, 512},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseBlockSize(c.kind, c.writeSize, c.serial, c.ignoreCts, c.small), c.size) << c.kind;
}

TEST(FlashMaps, Progress)
{
    EXPECT_EQ(ProgressPercent(3000, 5000), 60);
    // At 3000 of 5000 bytes, 60 percent is reported but only 2048 bytes are shown.
    EXPECT_EQ(ProgressBytesShown(3000, 5000), 2048u);
    // 4096 of 5000 is 81.92 percent, reported as 82.
    EXPECT_EQ(ProgressPercent(4096, 5000), 82);
    EXPECT_EQ(ProgressBytesShown(4096, 5000), 4096u);
    EXPECT_EQ(ProgressPercent(5000, 5000), 100);
    // Once the count reaches the total, the shown bytes equal the total.
    EXPECT_EQ(ProgressBytesShown(5000, 5000), 5000u);
    EXPECT_EQ(ProgressBytesShown(0, 5000), 0u);
    EXPECT_EQ(ProgressPercent(1, 200), 1); // a half rounds up
}
