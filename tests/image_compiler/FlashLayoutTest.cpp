// The image frame codec: pointer rule, prefix, directory of both forms,
// byte sum, digest range and the Java alignment.
#include "image_compiler/FlashLayout.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace flashlayout;

// The table runs each case both ways. In the file form the pointer equals the offset whatever the
// base. In the device form the pointer is the base plus the offset: 0x90000000 + 199 = 0x900000C7,
// and 0xFFFFFF00 + 0xFF reaches exactly 0xFFFFFFFF.
TEST(FlashLayout, PointerRuleOfBothForms)
{
    struct Case {
        TImageForm form;
        uint32_t base;
        uint64_t offset;
        uint32_t pointer;
    } cases[] = {
        {TImageForm::File, 0x90000000, 979, 979},
        {TImageForm::Device, 0x90000000, 199, 0x900000C7},
        {TImageForm::Device, 0x20000, 199, 0x200C7},
        {TImageForm::Device, 0, 573, 573},
        {TImageForm::Device, 0xFFFFFF00, 0xFF, 0xFFFFFFFF},
        {TImageForm::File, 0, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImagePointer(c.form, c.base, c.offset), c.pointer) << c.offset;
    // PointerOffset must invert ImagePointer for every case, so each pointer maps back to the
    // offset it came from.
    for (const Case &c : cases)
        EXPECT_EQ(PointerOffset(c.form, c.base, c.pointer), std::optional<uint64_t>(c.offset)) << c.offset;
    // A device pointer below the base (0x8FFFFFFF < 0x90000000) has no offset in the image, so the
    // result is empty rather than a wrapped value.
    EXPECT_EQ(PointerOffset(TImageForm::Device, 0x90000000, 0x8FFFFFFF), std::nullopt);
    // The file form ignores the base, so pointer 5 is offset 5 even though it lies below
    // 0x90000000.
    EXPECT_EQ(PointerOffset(TImageForm::File, 0x90000000, 5), std::optional<uint64_t>(5));
    // Beyond 32 bits is an internal error, never a wrapped address.
    EXPECT_THROW(ImagePointer(TImageForm::Device, 0xFFFFFF00, 0x100), EVylaError);
    // An offset of 2^32 does not fit a 32-bit pointer even in the file form.
    EXPECT_THROW(ImagePointer(TImageForm::File, 0, 0x100000000ull), EVylaError);
}

TEST(FlashLayout, PrefixAndSignature)
{
    // The header is filled with 0xAA so that any byte PutPrefix leaves alone stays visible. Byte
    // 20 still holding 0xAA shows the prefix is exactly 20 bytes long.
    std::vector<uint8_t> header(FileHeaderSize, 0xAA);
    PutPrefix(header.data());
    const uint8_t expected[20] = {'l', 'p', 'v', 'y', 20, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + 20), std::vector<uint8_t>(expected, expected + 20));
    EXPECT_EQ(header[20], 0xAA);
    EXPECT_TRUE(HasSignature(header.data()));
    // HasSignature checks the four bytes in order, so the reversed sequence is refused.
    const uint8_t reversed[4] = {'y', 'v', 'p', 'l'};
    EXPECT_FALSE(HasSignature(reversed));
    // The trailer pointer is stored little-endian in bytes 12 to 15: 0x3D at byte 12 and 0x90 at
    // byte 15.
    PutTrailerPointer(header.data(), 0x9000023D);
    EXPECT_EQ(header[12], 0x3D);
    EXPECT_EQ(header[15], 0x90);
    EXPECT_EQ(GetTrailerPointer(header.data()), 0x9000023Du);
}

TEST(FlashLayout, DirectoryEntriesOfBothForms)
{
    std::vector<uint8_t> file(FileHeaderSize, 0), device(DeviceHeaderSize, 0);
    for (int slot = 1; slot <= DirectorySlots; ++slot) {
        // Each slot gets distinct values derived from its number, so a slot written at the wrong
        // place would fail the readback.
        TDirectoryEntry e{uint32_t(0x90000000 + slot), uint32_t(10 * slot), uint32_t(slot)};
        PutDirectoryEntry(file.data(), TImageForm::File, slot, e);
        PutDirectoryEntry(device.data(), TImageForm::Device, slot, e);
    }
    for (int slot = 1; slot <= DirectorySlots; ++slot) {
        TDirectoryEntry e{uint32_t(0x90000000 + slot), uint32_t(10 * slot), uint32_t(slot)};
        EXPECT_EQ(GetDirectoryEntry(file.data(), TImageForm::File, slot), e);
        EXPECT_EQ(GetDirectoryEntry(device.data(), TImageForm::Device, slot), e);
    }
    // Slot 1 of the file form: three u32 from byte 135; the device form
    // packs u32, u16, u16 and ends at 199.
    EXPECT_EQ(file[135], 0x01);
    EXPECT_EQ(file[139], 10);
    EXPECT_EQ(file[143], 1);
    // The device form keeps the same first u32 at 135, then two u16 at 139 and 141.
    EXPECT_EQ(device[139], 10);
    EXPECT_EQ(device[141], 1);
    // Device slot 8 starts at 135 + 7 * 8 = 191, and its first byte is the low byte of 0x90000008.
    EXPECT_EQ(device[135 + 7 * 8], 0x08);
    // The last slot ends exactly at the header size in both forms, so the directory fills the tail
    // of each header.
    EXPECT_EQ(DirectoryEntryOffset(TImageForm::File, 8) + 12, FileHeaderSize);
    EXPECT_EQ(DirectoryEntryOffset(TImageForm::Device, 8) + 8, DeviceHeaderSize);

    // 16-bit fields of the device form are never cut; the file form takes
    // any 32-bit count.
    EXPECT_NO_THROW(PutDirectoryEntry(device.data(), TImageForm::Device, 4, {1, 42, 65535}));
    // A count of 65536 does not fit the device form's u16, and the second field of 70000 fails the
    // same way. Both throw instead of being truncated.
    EXPECT_THROW(PutDirectoryEntry(device.data(), TImageForm::Device, 4, {1, 42, 65536}), EVylaError);
    EXPECT_THROW(PutDirectoryEntry(device.data(), TImageForm::Device, 3, {1, 70000, 1}), EVylaError);
    EXPECT_NO_THROW(PutDirectoryEntry(file.data(), TImageForm::File, 2, {1, 55, 70000}));
    EXPECT_EQ(GetDirectoryEntry(file.data(), TImageForm::File, 2).count, 70000u);
    // Slots run from 1 to DirectorySlots, so slot 9 and slot 0 are both refused.
    EXPECT_THROW(PutDirectoryEntry(file.data(), TImageForm::File, 9, {}), EVylaError);
    EXPECT_THROW(GetDirectoryEntry(file.data(), TImageForm::File, 0), EVylaError);
}

TEST(FlashLayout, ByteSumAgreesWithAPlainLoop)
{
    // A fixed seed keeps the random bytes the same on every run. The lengths sit on either side of
    // multiples of 8 and of 8 * 128, and include empty input, which must sum to 0.
    std::mt19937 random(42);
    for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(1023), size_t(8 * 128), size_t(8 * 129 + 3),
                          size_t(100000)}) {
        std::vector<uint8_t> bytes(length);
        for (uint8_t &b : bytes)
            b = uint8_t(random());
        uint8_t plain = 0;
        for (uint8_t b : bytes)
            plain = uint8_t(plain + b);
        EXPECT_EQ(ByteSum(bytes.data(), bytes.size()), plain) << length;
    }
    // All 0xFF is the case that overflows narrow lanes first.
    std::vector<uint8_t> full(1 << 16, 0xFF);
    // 0xFF * 65536 is a multiple of 256, so the expected sum is 0.
    EXPECT_EQ(ByteSum(full.data(), full.size()), uint8_t((0xFFull * full.size()) & 0xFF));
    // ChecksumFor gives the byte that brings a sum to 0 modulo 256: 0x37 + 0xC9 wraps to 0. For 0
    // it returns 0, not 256.
    EXPECT_EQ(uint8_t(ChecksumFor(0x37) + 0x37), 0);
    EXPECT_EQ(ChecksumFor(0), 0);
}

TEST(FlashLayout, DigestRangeAndJavaPadding)
{
    // A range of 577 bytes gives 573 whether it starts at 0 or at 263 (840 - 263 = 577).
    EXPECT_EQ(DigestLength(577, 0, TImageForm::Device), 573u);
    EXPECT_EQ(DigestLength(577 + 263, 263, TImageForm::Device), 573u);
    // A range of 37 bytes after start 263, and a total of 3 bytes, are both refused.
    EXPECT_THROW(DigestLength(300, 263, TImageForm::Device), EVylaError);
    EXPECT_THROW(DigestLength(3, 0, TImageForm::Device), EVylaError);
    // Offsets of the form 4k + r.
    const uint64_t padding[4] = {0, 3, 2, 1};
    // JavaPadding gives the bytes up to the next multiple of 4: 1001 needs 3 to reach 1004, and
    // 1000 needs 0.
    for (uint64_t offset = 1000; offset < 1008; ++offset)
        EXPECT_EQ(JavaPadding(offset), padding[offset % 4]) << offset;
}
