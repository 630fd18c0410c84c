/*
 * Checks a stored project image and reads its directory, with every access going through the
 * address map. An image is marked by the signature at its header and again at the end address held
 * in the header. A full check also needs the bytes from start through the end signature to sum to
 * 0 mod 256. TImageDirectory is Reset to a base address, then Check runs once and, for an image of
 * kind 4, copies eight directory entries. The accessors read through those entries, and they
 * return null or false while the directory is invalid or when an index or address is out of range.
 */
#include "simulator_plugin/firmware/FlashImage.h"

#include <algorithm>
#include <cstring>

namespace simfw {

namespace {

constexpr uint8_t kSignature[4] = {'l', 'p', 'v', 'y'};
// Eight directory entries of 8 bytes each, holding a little-endian 32-bit pointer, 16-bit size and
// 16-bit count.
constexpr uint32_t kDirectoryOffset = 135;

uint32_t Le32(const uint8_t *b)
{
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint16_t Le16(const uint8_t *b) { return uint16_t(b[0] | (b[1] << 8)); }

} // namespace

// Returns the kind byte at offset 6, or 0 when the image fails. Kind 1 passes on its header
// signature alone, and every other kind needs the same signature at the end address, placed after
// the start.
uint8_t CheckFlashImage(const TAddressMap &map, uint32_t address, bool full)
{
    const uint8_t *header = map.Read(address, 20);
    if (!header || std::memcmp(header, kSignature, 4) != 0)
        return 0;
    const uint8_t kind = header[6];
    if (kind == 1)
        return 1;
    const uint32_t start = Le32(header + 8);
    const uint32_t end = Le32(header + 12);
    const uint8_t *trailer = map.Read(end, 4);
    if (!trailer || std::memcmp(trailer, kSignature, 4) != 0)
        return 0;
    if (end <= start)
        return 0;
    // The quick check of an image that is not of kind 2 stops here: it reads
    // no range, so a start field the compiler leaves at 0 does not matter.
    if (!full && kind != 2)
        return kind;
    // A range that is summed must lie in the flash window as a whole.
    const uint64_t length = uint64_t(end) - start + 4;
    const uint8_t *range = map.Read(start, length);
    if (!range)
        return 0;
    // The whole range is one piece of host memory here. Chunks of a fixed
    // size let the compiler sum many bytes at once.
    constexpr uint64_t kChunk = 4096;
    uint8_t sum = 0;
    uint64_t at = 0;
    // Each chunk is summed mod 256 on its own, then added to the total. The bytes left after the
    // last full chunk are added one at a time.
    for (; at + kChunk <= length; at += kChunk) {
        const uint8_t *chunk = range + at;
        uint8_t part = 0;
        for (uint64_t i = 0; i < kChunk; ++i)
            part = uint8_t(part + chunk[i]);
        sum = uint8_t(sum + part);
    }
    for (; at < length; ++at)
        sum = uint8_t(sum + range[at]);
    return sum == 0 ? kind : 0;
}

void TImageDirectory::Reset(uint32_t flashBase)
{
    base_ = flashBase;
    valid_ = false;
    checked_ = false;
    for (TEntry &e : entries_)
        e = TEntry();
}

// The result is kept until the next Reset. Only kind 4 counts as valid, and it is checked without
// summing.
bool TImageDirectory::Check(const TAddressMap &map)
{
    if (checked_)
        return valid_;
    checked_ = true;
    if (CheckFlashImage(map, base_, false) != 4)
        return valid_ = false;
    const uint8_t *directory = map.Read(base_ + kDirectoryOffset, EntryCount * 8);
    if (!directory)
        return valid_ = false;
    for (int i = 0; i < EntryCount; ++i) {
        const uint8_t *d = directory + i * 8;
        entries_[i] = TEntry{Le32(d), Le16(d + 4), Le16(d + 6)};
    }
    return valid_ = true;
}

// Table 2 lies directly after table 1 and needs a count of at least 2. For example, table 2 at
// place 10 reads from pointer + 384. A range that runs past 374 bytes gives null, even from
// `builtin`.
const uint8_t *TImageDirectory::SetupBytes(const TAddressMap &map, int table, uint32_t place, uint32_t length,
                                           const uint8_t *builtin) const
{
    const TEntry &setup = entries_[SetupEntry];
    const uint32_t needed = table == 2 ? 2 : 1;
    if (valid_ && setup.pointer != 0 && setup.count >= needed && setup.size == SetupTableSize &&
        uint64_t(place) + length <= SetupTableSize) {
        const uint64_t at = uint64_t(setup.pointer) + (table == 2 ? SetupTableSize : 0) + place;
        if (at <= 0xFFFFFFFFull)
            if (const uint8_t *bytes = map.Read(uint32_t(at), length))
                return bytes;
    }
    // No usable table in the image, or it lies outside flash: the built-in values.
    return uint64_t(place) + length <= SetupTableSize ? builtin + place : nullptr;
}

// Only the macro and message directories hold 42-byte item entries, and n must be below the
// entry's count.
const uint8_t *TImageDirectory::ItemEntry(const TAddressMap &map, int which, uint32_t n) const
{
    if (!valid_ || (which != Macros && which != Messages))
        return nullptr;
    const TEntry &e = entries_[which];
    if (e.pointer == 0 || n >= e.count)
        return nullptr;
    const uint64_t at = uint64_t(e.pointer) + uint64_t(n) * ItemEntrySize;
    return at <= 0xFFFFFFFFull ? map.Read(uint32_t(at), ItemEntrySize) : nullptr;
}

bool TImageDirectory::ItemText(const TAddressMap &map, int which, uint32_t n, uint32_t &address,
                               uint16_t &length) const
{
    const uint8_t *entry = ItemEntry(map, which, n);
    if (!entry)
        return false;
    // The text's 32-bit address lies at offset 34 of the item entry and its 16-bit length at
    // offset 38.
    address = Le32(entry + 34);
    length = Le16(entry + 38);
    return true;
}

const uint8_t *TImageDirectory::GraphicEntry(const TAddressMap &map, uint32_t n) const
{
    const TEntry &e = entries_[Graphics];
    if (!valid_ || e.pointer == 0 || n >= e.count || e.size < 55)
        return nullptr;
    // Entries are spaced by the directory's size field, which must be at least 55 bytes. Only the
    // first 55 bytes are read.
    const uint64_t at = uint64_t(e.pointer) + uint64_t(n) * e.size;
    return at <= 0xFFFFFFFFull ? map.Read(uint32_t(at), 55) : nullptr;
}

bool TImageDirectory::FontEntry(const TAddressMap &map, uint32_t n, uint8_t out[60]) const
{
    const TEntry &e = entries_[Fonts];
    if (!valid_ || e.pointer == 0 || n >= e.count)
        return false;
    const uint32_t take = std::min<uint32_t>(e.size, 60);
    const uint64_t at = uint64_t(e.pointer) + uint64_t(n) * e.size;
    const uint8_t *bytes = at <= 0xFFFFFFFFull ? map.Read(uint32_t(at), take) : nullptr;
    if (!bytes)
        return false;
    // `out` is left untouched when the read fails, and cleared only after the font's bytes are
    // found.
    std::memset(out, 0, 60);
    std::memcpy(out, bytes, take);
    return true;
}

} // namespace simfw
