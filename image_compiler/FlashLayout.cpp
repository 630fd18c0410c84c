/*
 * Converts between image offsets and 32-bit controller pointers, and reads and writes the fixed
 * parts of an image header: the prefix with its signature, the eight directory entries in either
 * form and the trailer pointer. It also computes the 8-bit byte sum and the length the digest
 * covers. Directory access checks the slot against 1..DirectorySlots, then finds the entry through
 * DirectoryEntryOffset. The device form narrows entry size and count to 16 bits and raises the
 * program's error instead of cutting a larger value.
 */
#include "image_compiler/FlashLayout.h"

#include "foundation/Error.h"

#include <algorithm>
#include <cstring>

namespace flashlayout {

uint32_t ImagePointer(TImageForm form, uint32_t flashBase, uint64_t offset)
{
    // Summed in 64 bits so an overflow is seen: flash base 0x08000000 plus offset 0x100 gives
    // 0x08000100 in device form, 0x100 in file form.
    uint64_t pointer = offset + (form == TImageForm::Device ? uint64_t(flashBase) : 0);
    if (pointer > 0xFFFFFFFFu)
        ThrowError(QStringLiteral("ImagePointer()"),
                   QStringLiteral("pointer 0x%1 lies beyond the 32-bit address range").arg(pointer, 0, 16));
    return uint32_t(pointer);
}

std::optional<uint64_t> PointerOffset(TImageForm form, uint32_t flashBase, uint32_t pointer)
{
    if (form == TImageForm::File)
        return pointer;
    // A device pointer below the flash base names no offset; file-form pointers are offsets
    // already.
    if (pointer < flashBase)
        return std::nullopt;
    return uint64_t(pointer) - flashBase;
}

void PutPrefix(uint8_t *header)
{
    // Zeroing first leaves the checksum byte and the trailer pointer 0 until they are written.
    std::memset(header, 0, PrefixSize);
    std::memcpy(header, Signature, SignatureSize);
    std::memcpy(header + 4, PrefixVersion, sizeof PrefixVersion);
}

bool HasSignature(const uint8_t *bytes)
{
    return std::memcmp(bytes, Signature, SignatureSize) == 0;
}

void PutDirectoryEntry(uint8_t *header, TImageForm form, int slot, const TDirectoryEntry &entry)
{
    if (slot < 1 || slot > DirectorySlots)
        ThrowError(QStringLiteral("PutDirectoryEntry()"), QStringLiteral("no directory slot %1").arg(slot));
    // Device slot 3 lies at 135 + 2 x 8 = 151, file slot 3 at 135 + 2 x 12 = 159.
    uint8_t *p = header + DirectoryEntryOffset(form, slot);
    PutU32(p, entry.pointer);
    if (form == TImageForm::File) {
        PutU32(p + 4, entry.entry_size);
        PutU32(p + 8, entry.count);
        return;
    }
    if (entry.entry_size > MaxItems16 || entry.count > MaxItems16)
        ThrowError(QStringLiteral("PutDirectoryEntry()"),
                   QStringLiteral("slot %1 does not fit the device form (size %2, count %3)")
                       .arg(slot).arg(entry.entry_size).arg(entry.count));
    PutU16(p + 4, uint16_t(entry.entry_size));
    PutU16(p + 6, uint16_t(entry.count));
}

TDirectoryEntry GetDirectoryEntry(const uint8_t *header, TImageForm form, int slot)
{
    if (slot < 1 || slot > DirectorySlots)
        ThrowError(QStringLiteral("GetDirectoryEntry()"), QStringLiteral("no directory slot %1").arg(slot));
    const uint8_t *p = header + DirectoryEntryOffset(form, slot);
    TDirectoryEntry entry;
    // Mirrors PutDirectoryEntry: device-form 16-bit fields are widened to 32 bits.
    entry.pointer = GetU32(p);
    if (form == TImageForm::File) {
        entry.entry_size = GetU32(p + 4);
        entry.count = GetU32(p + 8);
    } else {
        entry.entry_size = GetU16(p + 4);
        entry.count = GetU16(p + 6);
    }
    return entry;
}

uint32_t GetTrailerPointer(const uint8_t *header) { return GetU32(header + TrailerPointerOffset); }
void PutTrailerPointer(uint8_t *header, uint32_t pointer) { PutU32(header + TrailerPointerOffset, pointer); }

uint8_t ByteSum(const uint8_t *bytes, size_t length)
{
    // Eight bytes at a time: the low byte of a sum of bytes only depends on
    // the low bytes of the partial sums, so lanes can add independently.
    uint64_t lanes = 0;
    size_t i = 0;
    constexpr uint64_t LowBytes = 0x00FF00FF00FF00FFull;
    // Whole groups of 8 bytes go through the lanes in blocks of at most 128 steps; the leftover
    // 0..7 bytes are added singly below.
    while (i + 8 <= length) {
        uint64_t acc = 0;
        // Each step adds at most 2 x 255 to a 16-bit lane: 128 steps fit.
        size_t block = std::min<size_t>((length - i) / 8, 128);
        for (size_t k = 0; k < block; ++k, i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            // Even-position bytes and odd-position bytes are masked into the same four 16-bit
            // lanes and added together.
            acc += (word & LowBytes) + ((word >> 8) & LowBytes);
        }
        // Fold the four 16-bit lanes.
        lanes += (acc & 0xFFFF) + ((acc >> 16) & 0xFFFF) + ((acc >> 32) & 0xFFFF) + ((acc >> 48) & 0xFFFF);
    }
    for (; i < length; ++i)
        lanes += bytes[i];
    // Only the low byte of the total is kept: a sum of 0x0110 from 0x80 and 0x90 returns 0x10.
    return uint8_t(lanes);
}

uint64_t DigestLength(uint64_t imageSize, uint64_t javaSectionSize, TImageForm form)
{
    // The first test keeps the subtraction from wrapping: image 1000, Java section 100 gives tail
    // 104 and length 896, which must still be at least the header size.
    uint64_t tail = javaSectionSize + SignatureSize;
    if (imageSize < tail || imageSize - tail < HeaderSize(form))
        ThrowError(QStringLiteral("DigestLength()"),
                   QStringLiteral("image size %1 leaves no room for the Java section (%2)").arg(imageSize).arg(javaSectionSize));
    return imageSize - tail;
}

} // namespace flashlayout
