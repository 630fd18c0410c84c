#pragma once
// The frame of a flash image of the newer controller families: sizes and
// offsets of the header, its panel information and section directory in
// both forms, the pointer rule, the trailing signature, the checksum and
// the digest range. The compiler writes with it and the image reader reads
// with it, so both agree on every byte.
#include "foundation/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace flashlayout {

// The file form lives in project files; the device form goes to a
// controller, the simulator, raw flash files and data files.
enum class TImageForm { File, Device };

constexpr uint32_t FileHeaderSize = 231;
constexpr uint32_t DeviceHeaderSize = 199;
constexpr uint32_t MaxHeaderSize = FileHeaderSize;

// The fixed 20-byte prefix: "lpvy", 20, 1, 4, checksum, then zeros with the
// trailer pointer at 12.
constexpr uint32_t PrefixSize = 20;
constexpr uint32_t ChecksumOffset = 7;
constexpr uint32_t CheckStartOffset = 8;
constexpr uint32_t TrailerPointerOffset = 12;
constexpr uint8_t PrefixVersion[3] = {20, 1, 4};
constexpr uint8_t Signature[4] = {'l', 'p', 'v', 'y'};
constexpr uint32_t SignatureSize = 4;

// The panel information block, at header offset 20.
constexpr uint32_t PanelInfoOffset = 20;
constexpr uint32_t PanelInfoSize = 115;
namespace panelinfo {
constexpr uint32_t SizeField = 0;
constexpr uint32_t Title = 10;
constexpr uint32_t TitleSize = 24;
constexpr uint32_t DateText = 34;
constexpr uint32_t DateTextSize = 14;
constexpr uint32_t TimeText = 48;
constexpr uint32_t TimeTextSize = 9;
constexpr uint32_t Description = 57;
constexpr uint32_t DescriptionSize = 32;
constexpr uint32_t SetupCategories = 89;
constexpr uint32_t ControllerName = 91;
constexpr uint32_t ControllerNameSize = 8;
constexpr uint32_t Digest = 99;
constexpr uint32_t DigestSize = 16;
} // namespace panelinfo

// The section directory: eight entries from header offset 135.
constexpr uint32_t DirectoryOffset = 135;
constexpr int DirectorySlots = 8;
enum TSlot : int {
    SlotSetup = 1,
    SlotGraphics = 2,
    SlotFonts = 3,
    SlotMacros = 4,
    SlotMessages = 5,
    SlotJava = 6,
    SlotReserved7 = 7,
    SlotReserved8 = 8,
};

// Entry sizes of the sections.
constexpr uint32_t SetupTableSize = 374;
constexpr uint32_t GraphicEntrySize = 55;
constexpr uint32_t PaletteSize = 512;
constexpr uint32_t AnimationHeaderSize = 8;
constexpr uint32_t FrameRecordSize = 27;
constexpr uint32_t FontEntrySize = 60;
constexpr uint32_t ShortFontEntrySize = 56;
constexpr uint32_t CharacterEntrySize = 8;
constexpr uint32_t FontSearchTableSize = 2058;
constexpr uint32_t ItemEntrySize = 42;
constexpr uint32_t ItemNameSize = 32;
constexpr uint32_t JavaSlotSize = 256;

// What a count or a length field of the 16-bit kind can hold.
constexpr uint32_t MaxItems16 = 0xFFFF;

struct TDirectoryEntry {
    uint32_t pointer = 0;
    uint32_t entry_size = 0;
    uint32_t count = 0;
    bool operator==(const TDirectoryEntry &) const = default;
};

constexpr uint32_t HeaderSize(TImageForm form) { return form == TImageForm::File ? FileHeaderSize : DeviceHeaderSize; }
// 12 bytes (three u32) in the file form, 8 (u32, u16, u16) in the device form.
constexpr uint32_t DirectoryEntrySize(TImageForm form) { return form == TImageForm::File ? 12 : 8; }
constexpr uint32_t DirectoryEntryOffset(TImageForm form, int slot)
{
    return DirectoryOffset + uint32_t(slot - 1) * DirectoryEntrySize(form);
}

// The pointer rule: an image offset in the file form, the flash base plus
// that offset in the device form. Pointers are 32-bit controller
// addresses; a result beyond 0xFFFFFFFF raises the program's error.
uint32_t ImagePointer(TImageForm form, uint32_t flashBase, uint64_t offset);
// The reverse, for readers: the image offset a pointer names, or nothing
// for a device-form pointer below the flash base. The caller still checks
// the offset against the data present.
std::optional<uint64_t> PointerOffset(TImageForm form, uint32_t flashBase, uint32_t pointer);

// Writes "lpvy", 20, 1, 4 and zeros over the first 20 bytes of a header.
void PutPrefix(uint8_t *header);
// True when the first bytes are "lpvy" in this order.
bool HasSignature(const uint8_t *bytes);

// Directory entries of a header (`header` holds at least HeaderSize(form)
// bytes). A device-form entry size or count above 0xFFFF raises the
// program's error instead of being cut.
void PutDirectoryEntry(uint8_t *header, TImageForm form, int slot, const TDirectoryEntry &entry);
TDirectoryEntry GetDirectoryEntry(const uint8_t *header, TImageForm form, int slot);

uint32_t GetTrailerPointer(const uint8_t *header);
void PutTrailerPointer(uint8_t *header, uint32_t pointer);

// 8-bit sum of the bytes; the checksum byte makes the image's sum zero.
uint8_t ByteSum(const uint8_t *bytes, size_t length);
constexpr uint8_t ChecksumFor(uint8_t sumWithZeroChecksum) { return uint8_t(256 - sumWithZeroChecksum); }

// The device-form digest covers the sections before the Java section:
// the first (image size - Java section size - signature) bytes with the
// header area still zero. Raises the program's error when the sizes do not
// leave room for a header.
uint64_t DigestLength(uint64_t imageSize, uint64_t javaSectionSize, TImageForm form);

// Zero to three bytes so that the Java section starts on a multiple of 4.
constexpr uint64_t JavaPadding(uint64_t offset) { return (4 - (offset & 3)) & 3; }

// Little-endian access, for code that lays out image bytes (the shared set).
using vylabytes::GetU16;
using vylabytes::GetU32;
using vylabytes::PutU16;
using vylabytes::PutU32;

} // namespace flashlayout
