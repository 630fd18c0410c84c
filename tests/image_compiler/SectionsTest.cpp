// The section writers on their own: graphics, fonts, macros and messages in
// both forms, the worked examples of their layouts, and the bounded writer.
#include "image_compiler/FontSearchTable.h"
#include "image_compiler/ImageSections.h"

#include "foundation/Error.h"
#include "tests/image_compiler/TestProjects.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace flashlayout;
using imagetest::U16;
using imagetest::U32;

namespace {

// Base address given to every writer. The tests turn offsets into expected pointers only through
// Image::Ptr, so they hold for whatever mapping each form uses.
constexpr uint32_t Base = 0x90000000;
// Starting at 100 rather than 0 makes the comparisons fail if a pointer ignores the section's
// start or if an offset is taken for an address.
constexpr uint64_t T = 100; // where the section under test starts

// Owns a zero-filled buffer (200000 bytes by default) and a writer over it placed at T. The buffer
// is declared before the writer, so it is built first and bytes.data() is valid when the writer is
// constructed.
struct Image {
    explicit Image(TImageForm form, uint64_t size = 200000) : bytes(size, 0), writer(bytes.data(), size, form, Base)
    {
        writer.offset = T;
    }
    std::vector<uint8_t> bytes;
    TImageWriter writer;
    // Expected value of a pointer field that refers to this offset, in the writer's own form.
    uint32_t Ptr(uint64_t offset) const { return writer.Pointer(offset); }
    // Reads a directory slot back from the writer's header, decoded for the same form the writer
    // uses.
    TDirectoryEntry Slot(int slot) const { return GetDirectoryEntry(writer.header.data(), writer.Form(), slot); }
    // Copy of length bytes from offset. There is no bounds check, so callers must keep offset +
    // length inside the buffer.
    std::vector<uint8_t> At(uint64_t offset, size_t length) const
    {
        return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
    }
};

// Tests that loop over this array expect one layout in both forms, with pointers compared through
// Ptr.
const TImageForm Forms[] = {TImageForm::File, TImageForm::Device};

} // namespace

// A static 8-bit 4×3 graphic: the 55-byte entry at T, its 512-byte palette at d = 155, then 12
// pixel bytes at 667. Offset 34 points at the pixels, offset 38 at the palette, and the writer
// ends at 679.
TEST(GraphicsSection, StaticEightBitPaletteThenPixels)
{
    for (TImageForm form : Forms) {
        Image im(form);
        const std::vector<graphic_qkt52xx_t> graphics = {imagetest::MakeGraphic("pic", 1, 4, 3)};
        WriteGraphicsSection(im.writer, graphics, false);
        const uint64_t d = T + 55;
        // The slot holds the section's address, the 55-byte entry size and the count 1.
        EXPECT_EQ(im.Slot(SlotGraphics), (TDirectoryEntry{im.Ptr(T), 55, 1}));
        EXPECT_EQ(U32(im.bytes, T + 38), im.Ptr(d));
        EXPECT_EQ(U32(im.bytes, T + 34), im.Ptr(d + 512));
        EXPECT_EQ(im.At(d, 512), std::vector<uint8_t>(graphics[0].palettes[0].bytes.begin(), graphics[0].palettes[0].bytes.end()));
        EXPECT_EQ(im.At(d + 512, 12), graphics[0].bitmaps[0]);
        EXPECT_EQ(im.writer.offset, d + 512 + 12);
        // Name, number, colour, flags and size are copied.
        EXPECT_EQ(im.At(T, 34), std::vector<uint8_t>(graphics[0].entry.bytes.begin(), graphics[0].entry.bytes.begin() + 34));
        // Only bytes 34 to 45 may differ from the record; bytes 46 to the end are copied
        // unchanged.
        EXPECT_EQ(im.At(T + 46, 9), std::vector<uint8_t>(graphics[0].entry.bytes.begin() + 46, graphics[0].entry.bytes.end()));
    }
}

// Palettes come first at 512 bytes each, then an 8-byte animation header, one 27-byte record per
// frame, and the bitmaps. With three palettes the header is at 155 + 1536 = 1691, the frames start
// at 1699, and the first bitmap is at 1699 + 81 = 1780, which is d + 1625.
TEST(GraphicsSection, AnimatedEightBitWithOneOrThreePalettes)
{
    for (TImageForm form : Forms)
        for (int palettes : {1, 3}) {
            Image im(form);
            const std::vector<graphic_qkt52xx_t> graphics = {imagetest::MakeGraphic("anim", 1, 5, 2, 3, palettes)};
            WriteGraphicsSection(im.writer, graphics, false);
            const uint64_t d = T + 55;
            const uint64_t header = d + 512 * palettes;
            EXPECT_EQ(U32(im.bytes, T + 38), im.Ptr(d));
            // For an animated graphic, offset 34 points at the animation header, not at pixels.
            EXPECT_EQ(U32(im.bytes, T + 34), im.Ptr(header));
            for (int p = 0; p < palettes; ++p)
                EXPECT_EQ(im.At(d + 512 * p, 512),
                          std::vector<uint8_t>(graphics[0].palettes[p].bytes.begin(), graphics[0].palettes[p].bytes.end()));
            const uint64_t firstBitmap = header + 8 + 27 * 3;
            if (palettes == 3) {
                EXPECT_EQ(firstBitmap, d + 1625);
            }
            EXPECT_EQ(U32(im.bytes, header), im.Ptr(firstBitmap));
            // Frame count and repetitions, both 3 as MakeGraphic sets them.
            EXPECT_EQ(U16(im.bytes, header + 4), 3);
            EXPECT_EQ(U16(im.bytes, header + 6), 3);
            for (uint64_t j = 0; j < 3; ++j) {
                const uint64_t frame = header + 8 + 27 * j;
                // Each 10-byte bitmap (5×2) follows the one before it, and its address replaces
                // the frame record's own bitmap pointer.
                EXPECT_EQ(U32(im.bytes, frame), im.Ptr(firstBitmap + 10 * j)) << j;
                // With three palettes, frame j holds palette number j+1, which resolves to the
                // palette at d + 512·j. With one palette, every frame uses d.
                EXPECT_EQ(U32(im.bytes, frame + 4), im.Ptr(palettes == 3 ? d + 512 * j : d)) << j;
                // Only the two pointers in bytes 0 to 7 of a frame record are rewritten.
                EXPECT_EQ(im.At(frame + 8, 19),
                          std::vector<uint8_t>(graphics[0].frames[j].bytes.begin() + 8, graphics[0].frames[j].bytes.end()));
                EXPECT_EQ(im.At(firstBitmap + 10 * j, 10), graphics[0].bitmaps[j]);
            }
            // Three 10-byte bitmaps end the section.
            EXPECT_EQ(im.writer.offset, firstBitmap + 30);
        }
}

// A 16-bit 2×2 graphic with two frames. It has no palette, so the entry's palette pointer and each
// frame's palette pointer are 0, and the animation header follows the entry directly.
TEST(GraphicsSection, SixteenBitFramesHaveNoPalette)
{
    for (TImageForm form : Forms) {
        Image im(form);
        WriteGraphicsSection(im.writer, {imagetest::MakeGraphic("rgb", 2, 2, 2, 2)}, false);
        const uint64_t header = T + 55;
        EXPECT_EQ(U32(im.bytes, T + 34), im.Ptr(header));
        EXPECT_EQ(U32(im.bytes, T + 38), 0u);
        EXPECT_EQ(U32(im.bytes, header + 8 + 4), 0u);
        EXPECT_EQ(U32(im.bytes, header + 8 + 27 + 4), 0u);
        // 8 header bytes, two 27-byte frame records and two 8-byte bitmaps (2×2 pixels at 2 bytes
        // each).
        EXPECT_EQ(im.writer.offset, header + 8 + 54 + 16);
    }
}

// A 10×12 mono bitmap is held as 2 pages of 10 column bytes (20 bytes). The file form copies them
// as they are. The device form rewrites them as 12 rows of 2 bytes (24 bytes), with the leftmost
// pixel in the high bit.
TEST(GraphicsSection, MonochromePagesInTheFileFormRowsInTheDeviceForm)
{
    graphic_qkt52xx_t mono = imagetest::MakeGraphic("mono", 0, 10, 12);
    mono.bitmaps[0].assign(20, 0);
    mono.bitmaps[0][0] = 0x01;      // row 0, column 0
    mono.bitmaps[0][10 + 9] = 0x08; // page 1, column 9, bit 3: row 11
    Image file(TImageForm::File), device(TImageForm::Device);
    WriteGraphicsSection(file.writer, {mono}, false);
    WriteGraphicsSection(device.writer, {mono}, false);
    EXPECT_EQ(file.writer.offset, T + 55 + 20);
    EXPECT_EQ(file.At(T + 55, 20), mono.bitmaps[0]);
    EXPECT_EQ(device.writer.offset, T + 55 + 24);
    std::vector<uint8_t> rows(24, 0);
    // Row 0, column 0 becomes the high bit of the first byte of row 0.
    rows[0] = 0x80;
    // Row 11, column 9 lands in byte 11·2 + 1 = 23, as the second pixel of that byte, 0x40.
    rows[23] = 0x40;
    EXPECT_EQ(device.At(T + 55, 24), rows);
}

// Two 16-bit graphics: a disabled 3×3 one (18 bytes) and an enabled 2×2 one (8 bytes). Their data
// starts at d = T + 110, after the two entries.
TEST(GraphicsSection, DisabledGraphicCarriesNoDataInTheDeviceForm)
{
    graphic_qkt52xx_t off = imagetest::MakeGraphic("off", 2, 3, 3);
    off.entry.set_disabled(true);
    const std::vector<graphic_qkt52xx_t> graphics = {off, imagetest::MakeGraphic("on", 2, 2, 2, 1, 1, 9)};
    Image device(TImageForm::Device), file(TImageForm::File);
    WriteGraphicsSection(device.writer, graphics, false);
    WriteGraphicsSection(file.writer, graphics, false);
    const uint64_t d = T + 110;
    // In the device form, the disabled graphic's data pointer is 0 but its flags byte at 50 is
    // still copied, and the next graphic's data takes its place at d.
    EXPECT_EQ(U32(device.bytes, T + 34), 0u);
    EXPECT_EQ(device.bytes[T + 50], off.entry.flags());
    EXPECT_EQ(U32(device.bytes, T + 55 + 34), device.Ptr(d));
    EXPECT_EQ(device.writer.offset, d + 8);
    // The file form writes it like any other graphic.
    EXPECT_EQ(U32(file.bytes, T + 34), file.Ptr(d));
    // In the file form, the enabled graphic's bitmap follows the 18 bytes of the disabled one.
    EXPECT_EQ(U32(file.bytes, T + 55 + 34), file.Ptr(d + 18));
    EXPECT_EQ(file.writer.offset, d + 18 + 8);
}

// With the SD-card flag, the device form writes only the two 55-byte entries. Bytes 34 to 45 of
// each come out zero, even for the record given a reserved value, and the rest of each record is
// copied.
TEST(GraphicsSection, SdCardModeWritesTheTableAlone)
{
    graphic_qkt52xx_t animated = imagetest::MakeGraphic("a", 1, 4, 4, 2, 2);
    animated.entry.set_reserved(77);
    const std::vector<graphic_qkt52xx_t> graphics = {animated, imagetest::MakeGraphic("m", 0, 9, 9)};
    Image device(TImageForm::Device);
    WriteGraphicsSection(device.writer, graphics, true);
    EXPECT_EQ(device.writer.offset, T + 110);
    for (uint64_t i = 0; i < 2; ++i) {
        EXPECT_EQ(U32(device.bytes, T + 55 * i + 34), 0u);
        EXPECT_EQ(U32(device.bytes, T + 55 * i + 38), 0u);
        EXPECT_EQ(U32(device.bytes, T + 55 * i + 42), 0u);
        EXPECT_EQ(device.At(T + 55 * i, 34),
                  std::vector<uint8_t>(graphics[i].entry.bytes.begin(), graphics[i].entry.bytes.begin() + 34));
        EXPECT_EQ(device.At(T + 55 * i + 46, 9),
                  std::vector<uint8_t>(graphics[i].entry.bytes.begin() + 46, graphics[i].entry.bytes.end()));
    }
    // SD-card mode means nothing to the file form: it keeps every graphic.
    Image file(TImageForm::File);
    WriteGraphicsSection(file.writer, graphics, true);
    // The animated graphic's two 512-byte palettes alone push the file form past T + 110 + 1024.
    EXPECT_GT(file.writer.offset, T + 110 + 1024);
}

// An empty list writes nothing, yet the slot still points at T with the 55-byte entry size and a
// count of 0.
TEST(GraphicsSection, EmptyListStillSetsTheSlot)
{
    for (TImageForm form : Forms) {
        Image im(form);
        WriteGraphicsSection(im.writer, {}, false);
        EXPECT_EQ(im.Slot(SlotGraphics), (TDirectoryEntry{im.Ptr(T), 55, 0}));
        EXPECT_EQ(im.writer.offset, T);
    }
}

// Three broken graphics: an 8-bit one with no palette, three frames with only two bitmaps, and
// three frames whose third palette number has no palette. Each one makes the writer throw
// std::out_of_range.
TEST(GraphicsSection, BrokenRecordsRaiseTheRangeError)
{
    graphic_qkt52xx_t noPalette = imagetest::MakeGraphic("p", 1, 2, 2);
    noPalette.palettes.clear();
    graphic_qkt52xx_t fewBitmaps = imagetest::MakeGraphic("b", 2, 2, 2, 3);
    fewBitmaps.bitmaps.pop_back();
    graphic_qkt52xx_t fewPalettes = imagetest::MakeGraphic("c", 1, 2, 2, 3, 2);
    for (const graphic_qkt52xx_t &g : {noPalette, fewBitmaps, fewPalettes}) {
        Image im(TImageForm::Device);
        EXPECT_THROW(WriteGraphicsSection(im.writer, {g}, false), std::out_of_range);
    }
}

// Four 60-byte entries at T, then one 2058-byte search table for the non-contiguous font and one
// for the Unicode-filter font (at s = 340 and 2398), then each font's character data from d = s +
// 4116, in font order.
TEST(FontSection, DeviceFormWithSearchTablesAndCharacterEntries)
{
    const std::vector<unifont_t> fonts = {
        imagetest::MakePlainFont("plain", 0x20, 3, 8, 2),
        imagetest::MakeFont("sparse", FONT_NONCONTIGUOUS, 1, 3, {{0x41, 5}, {0x42, 0}, {0x100, 9}}),
        imagetest::MakeFont("prop", FONT_PROPORTIONAL, 2, 2, {{0x30, 3}, {0x31, 4}}),
        imagetest::MakeFont("uni", FONT_UNICODE_FILTERS, 1, 1, {{0x400, 8}}),
    };
    Image im(TImageForm::Device);
    WriteFontSection(im.writer, fonts, 60);
    EXPECT_EQ(im.Slot(SlotFonts), (TDirectoryEntry{im.Ptr(T), 60, 4}));
    const uint64_t s = T + 4 * 60;
    const uint64_t d = s + 2 * 2058;

    // Plain range: no entries, character table at its bitmaps.
    EXPECT_EQ(U32(im.bytes, T + 34), im.Ptr(d));
    // Offset 56 is the search-table pointer, and a plain font has none.
    EXPECT_EQ(U32(im.bytes, T + 56), 0u);
    // A plain font 8 wide and 2 high has 2 bytes per character; its 3 characters take 6 bytes, so
    // the next font starts at d + 6.
    EXPECT_EQ(im.At(d, 2), fonts[0].chars[0].data);
    const uint64_t sparse = d + 3 * 2;
    // Non-contiguous: entries, then bitmaps; a width-0 character shares the
    // next character's address.
    EXPECT_EQ(U32(im.bytes, T + 60 + 34), im.Ptr(sparse));
    // The first search table goes to the first font that needs one.
    EXPECT_EQ(U32(im.bytes, T + 60 + 56), im.Ptr(s));
    // Each 8-byte entry holds the character code, the width and the bitmap address.
    EXPECT_EQ(U16(im.bytes, sparse), 0x41);
    EXPECT_EQ(U16(im.bytes, sparse + 2), 5);
    // Three entries take 24 bytes, and 'A' (width 5, height 3) needs 1 byte per row, so 3 bytes.
    EXPECT_EQ(U32(im.bytes, sparse + 4), im.Ptr(sparse + 24));
    EXPECT_EQ(U32(im.bytes, sparse + 12), im.Ptr(sparse + 24 + 3));
    EXPECT_EQ(U32(im.bytes, sparse + 20), im.Ptr(sparse + 24 + 3));
    // 0x100 at width 9 needs 2 bytes per row for 3 rows.
    EXPECT_EQ(im.At(sparse + 24 + 3, 6), fonts[1].chars[2].data);
    const font_search_table_t table1 = BuildFontSearchTable(fonts[1]);
    // The table written matches BuildFontSearchTable's output byte for byte.
    EXPECT_EQ(im.At(s, 2058), std::vector<uint8_t>(table1.begin(), table1.end()));
    // Proportional, 2 bits per pixel: rows of (w * 2 + 7) / 8 bytes.
    const uint64_t prop = sparse + 24 + 3 + 6;
    // A proportional font gets character entries but no search table.
    EXPECT_EQ(U32(im.bytes, T + 120 + 34), im.Ptr(prop));
    EXPECT_EQ(U32(im.bytes, T + 120 + 56), 0u);
    // Width 3 at 2 bits per pixel gives (3·2 + 7)/8 = 1 byte per row over 2 rows, so the second
    // character's bitmap is at prop + 16 + 2.
    EXPECT_EQ(U32(im.bytes, prop + 12), im.Ptr(prop + 16 + 2));
    // The second character (width 4) takes 2 more bytes.
    const uint64_t uni = prop + 16 + 2 + 2;
    // The Unicode-filter font gets the second table.
    EXPECT_EQ(U32(im.bytes, T + 180 + 56), im.Ptr(s + 2058));
    const font_search_table_t table3 = BuildFontSearchTable(fonts[3]);
    EXPECT_EQ(im.At(s + 2058, 2058), std::vector<uint8_t>(table3.begin(), table3.end()));
    // One 8-byte entry and one 1-byte bitmap (width 8, height 1) end the section.
    EXPECT_EQ(im.writer.offset, uni + 8 + 1);
    // Everything but the two worked-out fields is the font's own header.
    for (uint64_t i = 0; i < 4; ++i) {
        // Bytes 34 to 37 and 56 to 59 are the two worked-out fields.
        EXPECT_EQ(im.At(T + 60 * i, 34), std::vector<uint8_t>(fonts[i].header.bytes.begin(), fonts[i].header.bytes.begin() + 34));
        EXPECT_EQ(im.At(T + 60 * i + 38, 18),
                  std::vector<uint8_t>(fonts[i].header.bytes.begin() + 38, fonts[i].header.bytes.begin() + 56));
    }
}

// In the file form there are no search tables, the bitmap pointers in the entries are 0, and the
// character table field holds a plain offset.
TEST(FontSection, FileFormAndShortEntries)
{
    const std::vector<unifont_t> fonts = {
        imagetest::MakeFont("sparse", FONT_NONCONTIGUOUS, 1, 3, {{0x41, 5}, {0x100, 9}}),
        imagetest::MakeFont("prop", FONT_PROPORTIONAL, 1, 2, {{0x30, 3}}),
    };
    Image file(TImageForm::File);
    WriteFontSection(file.writer, fonts, 60);
    const uint64_t d = T + 120;
    // The first font's character table is the offset d = T + 120 itself, not Ptr(d).
    EXPECT_EQ(U32(file.bytes, T + 34), d);
    EXPECT_EQ(U32(file.bytes, T + 56), 0u);
    EXPECT_EQ(U32(file.bytes, d + 4), 0u);
    EXPECT_EQ(U32(file.bytes, d + 12), 0u);
    // The sparse font takes 16 bytes of entries plus 3 + 6 bitmap bytes. The prop font takes one
    // 8-byte entry and (3 + 7)/8 · 2 = 2 bytes.
    EXPECT_EQ(file.writer.offset, d + 16 + 3 + 6 + 8 + 2);

    // 56-byte entries of a device image without search tables.
    Image device(TImageForm::Device);
    const std::vector<unifont_t> plain = {imagetest::MakeFont("prop", FONT_PROPORTIONAL, 1, 2, {{0x30, 3}}),
                                          imagetest::MakePlainFont("plain", 0x20, 2, 8, 1)};
    // With 56-byte entries there is no search-table field, so the data starts at T + 2·56 = T +
    // 112.
    WriteFontSection(device.writer, plain, 56);
    EXPECT_EQ(device.Slot(SlotFonts), (TDirectoryEntry{device.Ptr(T), 56, 2}));
    EXPECT_EQ(U32(device.bytes, T + 34), device.Ptr(T + 112));
    // The prop font's 8-byte entry and 2-byte bitmap come before the plain font's data.
    EXPECT_EQ(U32(device.bytes, T + 56 + 34), device.Ptr(T + 112 + 8 + 2));
    // Two plain 1-byte characters (8 wide, 1 high) end the section.
    EXPECT_EQ(device.writer.offset, T + 112 + 8 + 2 + 2);
}

TEST(FontSection, EdgeCases)
{
    // No fonts: the slot points at where the section would start.
    Image none(TImageForm::Device);
    WriteFontSection(none.writer, {}, 56);
    EXPECT_EQ(none.Slot(SlotFonts), (TDirectoryEntry{none.Ptr(T), 56, 0}));
    EXPECT_EQ(none.writer.offset, T);

    // A zero character table stays zero.
    unifont_t zero = imagetest::MakePlainFont("z", 0x20, 1, 8, 1);
    // MakeFont sets the character table to 1; the 0 set here must stay 0 rather than become an
    // address.
    zero.header.set_character_table(0);
    Image im(TImageForm::Device);
    WriteFontSection(im.writer, {zero}, 56);
    EXPECT_EQ(U32(im.bytes, T + 34), 0u);

    // A non-contiguous font without characters has an all-zero table.
    Image empty(TImageForm::Device);
    WriteFontSection(empty.writer, {imagetest::MakeFont("e", FONT_NONCONTIGUOUS, 1, 8, {})}, 60);
    // Even with no characters, the search table is 2058 bytes long and follows the 60-byte entry.
    EXPECT_EQ(empty.writer.offset, T + 60 + 2058);
    // Its first four bytes still hold 2058, and bytes 12 onward are all zero.
    EXPECT_EQ(U32(empty.bytes, T + 60), 2058u);
    EXPECT_EQ(empty.At(T + 60 + 12, 2046), std::vector<uint8_t>(2046, 0));

    // Too few pixel bytes, or a count beyond the characters.
    unifont_t shortChar = imagetest::MakePlainFont("s", 0x20, 2, 8, 4);
    // The character needs 1 byte per row for 4 rows; this one is a byte short.
    shortChar.chars[1].data.pop_back();
    unifont_t overCount = imagetest::MakeFont("o", FONT_NONCONTIGUOUS, 1, 1, {{1, 1}});
    // The header claims two characters when only one is given.
    overCount.header.set_no_of_chars(2);
    for (const unifont_t &font : {shortChar, overCount}) {
        Image bad(TImageForm::Device);
        EXPECT_THROW(WriteFontSection(bad.writer, {font}, 60), std::out_of_range);
    }
}

// Three 42-byte entries at T, with their texts from T + 126. Each entry holds the 32-byte name,
// the list position at 32, a text pointer at 34, a length at 38 and the code page at 40.
TEST(ItemSections, EntriesAndTextsOfBothForms)
{
    const std::vector<message_qkt52xx_t> items = {
        imagetest::MakeItem("first", "AB", {0x1B, 0x41, 0x42}),
        imagetest::MakeItem("empty", "", {}),
        imagetest::MakeItem("uni", QString::fromUtf16(u"\u20AC!"), {0x20, 0xAC, 0x00, 0x21}, 65001),
    };
    Image file(TImageForm::File), device(TImageForm::Device);
    WriteItemSection(file.writer, items, SlotMacros);
    WriteItemSection(device.writer, items, SlotMessages);
    // File-form pointers are plain offsets, while device-form pointers go through Ptr.
    EXPECT_EQ(file.Slot(SlotMacros), (TDirectoryEntry{uint32_t(T), 42, 3}));
    EXPECT_EQ(device.Slot(SlotMessages), (TDirectoryEntry{device.Ptr(T), 42, 3}));

    const uint64_t texts = T + 3 * 42;
    // File form: UTF-16 characters, high byte first.
    EXPECT_EQ(file.At(texts, 4), (std::vector<uint8_t>{0x00, 0x41, 0x00, 0x42}));
    // In the file form the length counts UTF-16 characters: 2 for "AB".
    EXPECT_EQ(U16(file.bytes, T + 38), 2);
    EXPECT_EQ(U32(file.bytes, T + 34), texts);
    EXPECT_EQ(U16(file.bytes, T + 42 + 38), 0);
    // The empty text points where the next text begins, at texts + 4.
    EXPECT_EQ(U32(file.bytes, T + 42 + 34), texts + 4);
    EXPECT_EQ(U32(file.bytes, T + 84 + 34), texts + 4);
    // The euro sign U+20AC is written as 20 AC, then 00 21 for '!'.
    EXPECT_EQ(file.At(texts + 4, 4), (std::vector<uint8_t>{0x20, 0xAC, 0x00, 0x21}));
    EXPECT_EQ(file.writer.offset, texts + 8);
    // Device form: the compiled bytes; a 65001 message counts bytes.
    EXPECT_EQ(U16(device.bytes, T + 38), 3);
    EXPECT_EQ(U16(device.bytes, T + 84 + 38), 4);
    EXPECT_EQ(U16(device.bytes, T + 84 + 40), 65001);
    // Only the first item's 3 bytes come before the third item's data, since the empty item adds
    // none.
    EXPECT_EQ(U32(device.bytes, T + 84 + 34), device.Ptr(texts + 3));
    EXPECT_EQ(device.writer.offset, texts + 7);
    for (uint64_t i = 0; i < 3; ++i) {
        // The list position, whatever the record's own number says.
        EXPECT_EQ(U16(file.bytes, T + 42 * i + 32), i);
        // The 32 name bytes are copied as they stand.
        EXPECT_EQ(file.At(T + 42 * i, 32), std::vector<uint8_t>(items[i].bytes.begin(), items[i].bytes.begin() + 32));
    }
}

TEST(ItemSections, EmptyListAndFullNames)
{
    Image im(TImageForm::Device);
    // A slot that was already filled must be cleared by an empty list to an all-zero entry, not to
    // a pointer at T as the graphics and font sections write.
    PutDirectoryEntry(im.writer.header.data(), TImageForm::Device, SlotMacros, {1, 2, 3});
    WriteItemSection(im.writer, {}, SlotMacros);
    EXPECT_EQ(im.Slot(SlotMacros), TDirectoryEntry{});
    EXPECT_EQ(im.writer.offset, T);

    // A name that fills all 32 bytes keeps 31 and a NUL.
    message_qkt52xx_t full = imagetest::MakeItem("", "x", {1});
    // Filling the whole record with 'N' leaves no terminator in the name field, and the code page
    // is reset afterwards.
    full.bytes.fill('N');
    full.set_code_page(0);
    WriteItemSection(im.writer, {full}, SlotMacros);
    EXPECT_EQ(im.At(T, 31), std::vector<uint8_t>(31, 'N'));
    // The writer itself puts the NUL in the last name byte.
    EXPECT_EQ(im.bytes[T + 31], 0);
}

// A 300-byte buffer of which the writer may use 290, starting at 200. One 56-byte entry plus 10
// characters of 8 bytes each (8 wide, 8 high) is 136 bytes, well past the 90 available.
TEST(ImageWriter, WritesBeyondTheImageNameTheSection)
{
    std::vector<uint8_t> bytes(300, 0);
    TImageWriter w(bytes.data(), 290, TImageForm::Device, Base);
    w.offset = 200;
    try {
        WriteFontSection(w, {imagetest::MakePlainFont("big", 0x20, 10, 8, 8)}, 56);
        FAIL() << "no error";
    } catch (const EVylaError &e) {
        // The error names the section that was being written.
        EXPECT_EQ(e.Text(), QStringLiteral("BuildFlashImage() - font section writes beyond the computed image size"));
    }
    // Byte 290, just past the limit, stays untouched.
    EXPECT_EQ(bytes[290], 0);
    EXPECT_THROW(w.Check(290, 1), EVylaError);
    // A zero-length write exactly at the end is allowed.
    EXPECT_NO_THROW(w.Check(290, 0));
    // Here offset + length wraps past 2^64, and Check still refuses it.
    EXPECT_THROW(w.Check(UINT64_MAX, 2), EVylaError);
}
