/*
 * Builds seven fixed flash block maps once, on first use, and answers lookups in them; map H has
 * no table, and its entries are computed in 4 KiB steps from 0x60000000. ChooseBlockMap picks a
 * map from the family, model, job kind and packed hardware release. FirmwareTargetFits and
 * MapFlashAddress then read that map entry by entry through BlockMapEntry. MapFlashAddress turns a
 * job address into page, offset, flags and block start, either by a per-model formula or by
 * walking the map after moving the address into the map's range. The only shared state is the
 * read-only map tables.
 */
#include "device/firmware/FlashMaps.h"

#include "device/firmware/FirmwareFile.h"

#include <cstdio>
#include <vector>

namespace {

// Start value that marks the end of a stored map; BlockMapEntry and LookUp stop on it, so no real
// block can start at 0xFFFFFFFF.
constexpr uint32_t kEnd = 0xFFFFFFFF;

// By default an entry has sub-address 0, area 1 and erase 1; the end marker passes zero for all
// three.
flash_block_t Entry(uint32_t start, uint32_t block, uint16_t sub = 0, uint8_t area = 1, uint8_t erase = 1)
{
    return flash_block_t{start, block, sub, area, erase};
}

// Adds one entry per block number from firstBlock through lastBlock, each size bytes after the one
// before. AddRun(c, 8, 21, 0x8000, 0x8000) puts block 8 at 0x8000 and block 21 at 0x70000, just
// below the next run's 0x78000. A first block above the last adds nothing.
void AddRun(std::vector<flash_block_t> &map, uint32_t firstBlock, uint32_t lastBlock, uint32_t from, uint32_t size)
{
    for (uint32_t n = firstBlock; n <= lastBlock; ++n)
        map.push_back(Entry(from + (n - firstBlock) * size, n));
}

// Filled once and never changed afterwards, so the data() pointers handed out stay valid for the
// rest of the run.
struct TMaps {
    std::vector<flash_block_t> a, b, c, d, e, f, g;
    TMaps()
    {
        a = {Entry(0x0000, 8, 0x8000, 0), Entry(0x2000, 8, 0xA000, 0), Entry(0x4000, 9, 0x4000),
             Entry(0xC000, 7, 0xC000)};
        b = {Entry(0x0000, 8, 0x8000, 0), Entry(0x2000, 8, 0xA000, 0), Entry(0x4000, 9, 0xC000),
             Entry(0x8000, 9, 0x8000, 1, 0), Entry(0xC000, 7, 0xC000)};
        AddRun(c, 0, 7, 0x0, 0x1000);
        AddRun(c, 8, 21, 0x8000, 0x8000);
        AddRun(c, 22, 26, 0x78000, 0x1000);
        AddRun(d, 0, 15, 0x0, 0x1000);
        AddRun(d, 16, 29, 0x10000, 0x8000);
        AddRun(e, 0, 7, 0x0, 0x2000);
        e.push_back(Entry(0x10000, 8));
        e.push_back(Entry(0x20000, 9));
        AddRun(e, 10, 16, 0x30000, 0x2000);
        // F is E with 32 blocks of 64 KiB from 0xC0000000 added after E's entries.
        f = e;
        AddRun(f, 128, 159, 0xC0000000, 0x10000);
        AddRun(g, 0, 15, 0x0, 0x1000);
        AddRun(g, 16, 21, 0x10000, 0x8000);
        AddRun(g, 128, 159, 0xC0000000, 0x10000);
        // Every stored map gets the end marker last; BlockMapEntry depends on finding it.
        for (auto *m : {&a, &b, &c, &d, &e, &f, &g})
            m->push_back(Entry(kEnd, 0, 0, 0, 0));
    }
};

const TMaps &Maps()
{
    // A function-local static, so the language guards its first construction across threads.
    static const TMaps maps;
    return maps;
}

} // namespace

const flash_block_t *BlockMapTable(TBlockMap map)
{
    const TMaps &m = Maps();
    switch (map) {
    case TBlockMap::A: return m.a.data();
    case TBlockMap::B: return m.b.data();
    case TBlockMap::C: return m.c.data();
    case TBlockMap::D: return m.d.data();
    case TBlockMap::E: return m.e.data();
    case TBlockMap::F: return m.f.data();
    case TBlockMap::G: return m.g.data();
    // None and H have no stored table.
    default: return nullptr;
    }
}

bool BlockMapEntry(TBlockMap map, uint32_t n, flash_block_t &entry)
{
    // Entry n of H starts at 0x60000000 + n * 0x1000 and is block n. The largest valid n is
    // 0x9FFFF, which starts at 0xFFFFF000; 0xA0000 would reach 2^32.
    if (map == TBlockMap::H) {
        // Generated entries; past 2^32 addresses there is nothing to map.
        if (uint64_t(n) * 0x1000 + 0x60000000ULL > 0xFFFFFFFFULL)
            return false;
        entry = Entry(0x60000000 + n * 0x1000, n);
        return true;
    }
    const flash_block_t *table = BlockMapTable(map);
    if (!table)
        return false;
    // Every index up to and including n is checked for the end marker, so neither the marker nor
    // anything after it is ever returned; each call costs time linear in n.
    for (uint32_t i = 0; i <= n; ++i)
        if (table[i].start == kEnd)
            return false;
    entry = table[n];
    return true;
}

uint8_t PackHardwareRelease(const char *text)
{
    int major = 1, minor = 0;
    // Both numbers must be read. Null, an empty text or "3" alone falls back to 1.0; major is
    // reset because sscanf may already have stored it. "3.1" gives 0x31, while "1.16" gives 0x10
    // because each number keeps only its low nibble.
    if (!text || !*text || std::sscanf(text, "%d.%d", &major, &minor) != 2) {
        major = 1;
        minor = 0;
    }
    return version_t{uint16_t(major), uint16_t(minor)}.ToRelease();
}

TBlockMap ChooseBlockMap(int family, int model, int kind, uint8_t hardwareRelease)
{
    const bool firmware = kind == fj_app_firmware || kind == fj_boot_firmware;
    switch (family) {
    // 0x31 is release 3.1: below it the map is A, from it on the map is B.
    case 1: return hardwareRelease < 0x31 ? TBlockMap::A : TBlockMap::B;
    case 2: return TBlockMap::C;
    // Family 3 chooses by model and by whether the job writes firmware. For other jobs, models 38
    // and 39 have no map because MapFlashAddress has a formula for them.
    case 3:
        if (firmware) {
            if (model == 38)
                return TBlockMap::C;
            if (model == 39)
                return TBlockMap::D;
            if (model == 35)
                return TBlockMap::G;
            return TBlockMap::E;
        }
        if (model == 38 || model == 39)
            return TBlockMap::None;
        if (model == 35)
            return TBlockMap::G;
        return TBlockMap::F;
    case 4: return model == 55 ? TBlockMap::H : TBlockMap::None;
    default: return TBlockMap::None;
    }
}

bool CanAddressFlash(int family, int model, int kind, TBlockMap map)
{
    // Returns true exactly where MapFlashAddress has a formula of its own; any other controller of
    // families 2 to 4 needs a map.
    if (family == 1 || kind == fj_java_binary)
        return true;
    if (family == 3 && (model == 38 || model == 39))
        return true;
    if (family == 4 && model == 55)
        return true;
    return (family == 2 || family == 3 || family == 4) && map != TBlockMap::None;
}

uint32_t ChooseBlockSize(int kind, uint32_t flashWriteSize, bool serialLink, bool ignoreCts, bool smallBlocks)
{
    switch (kind) {
    case fj_app_firmware:
    // Firmware requests are capped at 1024 bytes: a write size of 2048 gives 1024, and 256 stays
    // 256.
    case fj_boot_firmware: return flashWriteSize < 1024 ? flashWriteSize : 1024;
    case fj_read_project:
    case fj_read_sd_graphics: return smallBlocks && serialLink ? 16 : 512;
    default: return ignoreCts && serialLink ? 64 : flashWriteSize;
    }
}

namespace {

bool LookUp(TBlockMap map, uint32_t value, TMappedAddress &out)
{
    flash_block_t entry{}, next{};
    uint32_t n = 0;
    // For H the entry index follows directly from the value: 0x60003456 is entry 3.
    if (map == TBlockMap::H) {
        if (value < 0x60000000)
            return false;
        n = (value - 0x60000000) / 0x1000;
        if (!BlockMapEntry(map, n, entry))
            return false;
    } else {
        // For stored maps the walk keeps the last entry that starts at or below the value. In map
        // F, 0xC0012345 lands on block 129 (start 0xC0010000) with offset 0x2345 and no start
        // flag.
        if (!BlockMapEntry(map, 0, entry) || entry.start > value)
            return false;
        // The last entry before the end marker extends without limit.
        while (BlockMapEntry(map, n + 1, next) && next.start <= value) {
            entry = next;
            ++n;
        }
    }
    out.page = entry.block;
    out.block_start = entry.start;
    out.offset = (value - entry.start) & 0xFFFF;
    out.flags = value == entry.start ? 1 : 0;
    return true;
}

} // namespace

bool MapFlashAddress(uint32_t address, int family, int model, int kind, TBlockMap map, TMappedAddress &out)
{
    // Reset first, so that fields a branch does not set, such as sub_page, read as zero.
    out = TMappedAddress();
    // Java pages are 64 KiB, counted from a base per model. On model 39, address 0x23456 gives
    // page 0x8002, offset 0x3456 and block start 0x20000; both flag bits are set at each 64 KiB
    // boundary.
    if (kind == fj_java_binary) {
        const uint32_t base = model == 39 ? 0x8000 : model == 55 ? 0x2400 : 0;
        out.page = base + address / 0x10000;
        out.offset = address % 0x10000;
        out.flags = out.offset == 0 ? 3 : 0;
        out.block_start = address - out.offset;
        return true;
    }
    if (family == 1) {
        // Family 1 numbers 32 KiB pages from 1, wrapping at 256, and places offsets in
        // 0x8000..0xFFFF: address 0x9000 gives page 2, offset 0x9000 and block start 0x8000.
        out.page = (address / 0x8000 + 1) % 256;
        out.offset = 0x8000 + address % 0x8000;
        out.flags = address % 0x8000 == 0 ? 1 : 0;
        out.block_start = address - address % 0x8000;
        return true;
    }
    if (family == 3 && model == 38) {
        out.page = address / 0x4000 + 256;
        out.offset = address % 0x4000;
        out.flags = out.offset == 0 ? 1 : 0;
        out.block_start = address - out.offset;
        return true;
    }
    if (family == 3 && model == 39) {
        // On model 39, 0x30000 gives page 257, sub-page 1, offset 0, flags 2 (a 64 KiB boundary
        // but not a 128 KiB one) and block start 0x20000.
        out.page = address / 0x20000 + 256;
        out.sub_page = (address >> 16) & 1;
        out.offset = address % 0x10000;
        out.flags = uint8_t((address % 0x20000 == 0 ? 1 : 0) | (address % 0x10000 == 0 ? 2 : 0));
        out.block_start = address - address % 0x20000;
        return true;
    }
    if (family == 4 && model == 55) {
        // The sum is taken in 64 bits so it cannot wrap near the top of the address space. The
        // page counts 4 KiB steps, while the offset, flags and block start follow 64 KiB.
        out.page = uint32_t((uint64_t(address) + 0x100000) / 0x1000);
        out.offset = address % 0x10000;
        out.flags = out.offset == 0 ? 1 : 0;
        out.block_start = address - out.offset;
        return true;
    }
    // Models 38, 39 and 55 have already returned, so the map is consulted only here. The address
    // is first moved into the map's range: by 0x20000 for family 2 and by 0xC0000000 for families
    // 3 and 4.
    if (family == 2)
        return LookUp(map, address + 0x20000, out);
    if (family == 3 || family == 4)
        return LookUp(map, address + 0xC0000000u, out);
    return false;
}

int ProgressPercent(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 100;
    // Rounds half up: 1 of 3 gives 33 and 2 of 3 gives 67. A total of zero counts as done.
    return int((done * 100 + total / 2) / total);
}

uint64_t ProgressBytesShown(uint64_t done, uint64_t total)
{
    if (done == 0 || done == total)
        return done;
    // Rounds down to whole KiB: 5000 of 10000 shows as 4096.
    return done & ~uint64_t(1023);
}

bool FirmwareTargetFits(int family, int model, uint8_t hardwareRelease, uint32_t start, uint32_t size)
{
    // The end is computed in 64 bits, so an image ending exactly at 2^32 still passes.
    if (uint64_t(start) + size > 0x100000000ULL)
        return false;
    // Uses the same kind rule as UpdateFirmware, so the map checked here is the one the update
    // will walk.
    const int kind = IsBootLoaderTarget(model, start) ? fj_boot_firmware : fj_app_firmware;
    const TBlockMap map = ChooseBlockMap(family, model, kind, hardwareRelease);
    if (map == TBlockMap::None)
        return false;
    // The size is checked only against the 32-bit end, not against how far the map reaches.
    if (map == TBlockMap::H)
        return start >= 0x60000000u && (start - 0x60000000u) % 0x1000 == 0;
    flash_block_t entry{};
    for (uint32_t n = 0; BlockMapEntry(map, n, entry); ++n)
        if (entry.start == start)
            return true;
    return false;
}
