// The oldest family's layout and the upgrade of its records, on images of
// the test tree's own builder; and newer-family files of version 32 whose
// fonts are still in page form.
#include "tests/image_compiler/OldImageBuilder.h"
#include "tests/image_compiler/ReaderSupport.h"

#include "image_compiler/FlashLayout.h"
#include "image_compiler/ImageCompiler.h"
#include "project/BitmapCodec.h"
#include "tests/image_compiler/TestProjects.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"

#include <gtest/gtest.h>
#include <cstring>

using namespace imagetest;

namespace {

// Expected report head of every failed read; Outcome checks it, so each case compares only the
// detail text.
const QString Head = QStringLiteral("Found invalid flash data\f");

// Fills n bytes with seed + 13 * i modulo 256, for example Pattern(3, 1) = 1, 14, 27; since 13 is
// odd, the first 256 bytes all differ, so a bitmap taken from a shifted offset does not compare
// equal.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + 13 * i);
    return b;
}

// Packs a banked pointer in the order its three image bytes lie, bank first: Paged(4, 0x80, 0) is
// 0x008004, which PagedToLinear turns into 0x8000.
uint32_t Paged(uint8_t bank, uint8_t high, uint8_t low) { return uint32_t(bank) | (uint32_t(high) << 8) | (uint32_t(low) << 16); }

// One device and one project bound to it; the ANSI code page is 1250 here, so tests can tell a
// code page filled in by the reader from an explicit 1252.
struct LegacyTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    TInterpretCommand codec;
    TDevice device;
    TEEProm project{device};

    void SetUp() override
    {
        codec.InstallCommandTextCodec();
        project.quiet_reports = true;
        // Every 1250 expected below comes from this call; TearDown sets 1252 again.
        ASSERT_TRUE(SetAnsiCodePage(1250));
    }
    void TearDown() override { SetAnsiCodePage(1252); }

    // A small image with a bit of everything.
    TOldImageBuilder Sample(bool fileForm)
    {
        // The panel is the old 110-byte block, and the setup block's first byte is set to 3.
        TOldImageBuilder b(fileForm);
        b.panel[0] = 0x42;
        std::copy_n("Title", 5, b.panel.begin() + 10);
        std::copy_n("03/07/26", 8, b.panel.begin() + 34);
        std::copy_n("09:05:03", 8, b.panel.begin() + 43);
        // GetDescription returns this text, so the description's place at byte 52 survives the
        // conversion.
        std::copy_n("Description", 11, b.panel.begin() + 52);
        // Bytes 84 and 85 come back as setup_categories 0x0102; the 0x77 filler from byte 86 on
        // must not survive, because the converted block zeroes bytes 91 to 114.
        b.panel[84] = 0x01;
        b.panel[85] = 0x02;
        std::fill(b.panel.begin() + 86, b.panel.end(), 0x77);
        b.setup[0] = 3;

        TOldImageBuilder::Graphic still;
        still.width = 10;
        still.height = 12;
        // Bitmap sizes follow ((height + 7) / 8) x width: 2 x 10 = 20 bytes here, then 1 x 16 = 16
        // and 2 x 4 = 8 for the two frames.
        still.bitmap = Pattern(20, 1);
        TOldImageBuilder::Graphic anim;
        anim.width = 16;
        anim.height = 8;
        anim.flags = 0x01;
        anim.repetitions = 5;
        // Frame fields in order width, height, left, top, delay; the second delay, 0x0102, needs
        // both of its bytes in the right order.
        anim.frames = {{16, 8, 0, 0, 30, Pattern(16, 2)}, {4, 9, 3, 2, 0x0102, Pattern(8, 3)}};
        TOldImageBuilder::Graphic empty;
        empty.width = 9;
        empty.height = 9;
        // Without data, the device form leaves the pointer 00 00 00 and the file form writes the
        // banked pointer of linear 0.
        empty.withoutData = true;
        b.graphics = {still, anim, empty};

        TOldImageBuilder::Font fixed;
        fixed.first = 0x41;
        fixed.last = 0x43;
        fixed.height = 10;
        fixed.width = 5;
        fixed.horz = 1;
        fixed.vert = 2;
        fixed.name = "fixed";
        // 3 characters (0x41..0x43) x width 5 x 2 pages for height 10 = 30 bytes.
        fixed.bitmap = Pattern(3 * 5 * 2, 4);
        TOldImageBuilder::Font prop;
        prop.first = 0x30;
        prop.last = 0x31;
        prop.height = 16;
        prop.flags = 0x01;
        // The builder writes at most 32 name bytes, and the upgraded font keeps 31 of them.
        prop.name = QByteArray(40, 'N'); // fills its field
        // n + 1 offsets from the bitmaps' start: characters of 12 and 8 bytes, which at 2 pages a
        // column (height 16) are widths 6 and 4.
        prop.offsets = {0, 12, 20};
        prop.bitmap = Pattern(20, 5);
        b.fonts = {fixed, prop};

        // The file form holds macro text with escapes and messages without a terminating zero; the
        // device form holds the bytes themselves.
        if (fileForm) {
            b.macros = {{"m0", {'\\', 'i', 'D', 'L'}}, {"m1", {'x'}}};
            b.messages = {{"n0", {'A', 'b'}}};
        } else {
            b.macros = {{"m0", {0xAA, 0x44, 0x4C}}, {"m1", {'x'}}};
            b.messages = {{"n0", {'A', 'b', 0}}};
        }
        // 45 differs from the macro step of 39, so messages are found only if the reader steps by
        // the message table's own entry size.
        b.messageStep = 45;
        return b;
    }

    // Loads the bytes, clears the last report detail and reads as version 2; a device image gets
    // project model 5 set first, while a file image has to bring the reader to model 5 itself.
    bool Read(const std::vector<uint8_t> &bytes, bool fileForm)
    {
        TImage image;
        image.bytes = bytes;
        image.fileForm = fileForm;
        LoadImage(project, image);
        project.report_detail.clear();
        if (!fileForm)
            device.SetProjectModel(5); // the oldest family's layout for a device image
        return InterpretFlashImage(project, TInterpretContext::For(project), fileForm, 2, false);
    }
    // Empty on success; otherwise checks the common head and returns the detail line.
    QString Outcome(const std::vector<uint8_t> &bytes, bool fileForm)
    {
        if (Read(bytes, fileForm))
            return QString();
        EXPECT_EQ(project.report_head, Head);
        return project.report_detail;
    }
    // For inputs that make the reader throw: returns the exception text, or an empty string if
    // nothing is thrown.
    QString Thrown(const std::vector<uint8_t> &bytes, bool fileForm)
    {
        try {
            Read(bytes, fileForm);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
};

// Banks 3, 2, 0 and 0xFF at 0x8000 all give linear 0, bank 4 starts at 0x8000, and 09 FF FF gives
// 0x37FFF; bank 0x0A and address parts below 0x8000 throw.
TEST(PagedPointers, Conversions)
{
    struct Case {
        uint8_t bank, high, low;
        uint32_t linear;
    } cases[] = {{3, 0x80, 0, 0}, {2, 0x80, 0, 0}, {0, 0x80, 0, 0}, {0xFF, 0x80, 0, 0}, {4, 0x80, 0, 0x8000}, {9, 0xFF, 0xFF, 0x37FFF}};
    for (const Case &c : cases)
        EXPECT_EQ(PagedToLinear(Paged(c.bank, c.high, c.low)), c.linear) << int(c.bank);
    try {
        PagedToLinear(Paged(0x0A, 0x80, 0));
        ADD_FAILURE();
    } catch (const EVylaError &e) {
        EXPECT_STREQ(e.what(), "Found invalid memory type in paged address!");
    }
    try {
        PagedToLinear(Paged(3, 0x7F, 0xFF));
        ADD_FAILURE();
    } catch (const EVylaError &e) {
        EXPECT_STREQ(e.what(), "Found invalid address part (< 0x8000) in paged address!");
    }
}

// Both forms start from project model 38 and must end on family 1, model 5, with one setup table
// and only editable fonts, none left in flash form.
TEST_F(LegacyTest, BothFormsBecomeACurrentProject)
{
    for (bool fileForm : {true, false}) {
        SCOPED_TRACE(fileForm);
        const TOldImageBuilder b = Sample(fileForm);
        device.SetProjectModel(38);
        ASSERT_TRUE(Read(b.Build(), fileForm)) << project.report_detail.toStdString();
        EXPECT_EQ(device.target_family, 1);
        EXPECT_EQ(device.project_model, 5);
        EXPECT_EQ(project.setup_count, 1);
        EXPECT_TRUE(project.ImagePresent);
        EXPECT_TRUE(project.flash_fonts.empty());

        // Graphics: a static one with a frame at its own bitmap, an animated
        // one with its frames, and a blank of its own size.
        ASSERT_EQ(project.old_graphics.size(), 3u);
        const graphic_t &oldStill = project.old_graphics[0];
        ASSERT_EQ(oldStill.frames.size(), 1u);
        // The static graphic gets a single frame whose bitmap pointer equals the graphic's data
        // pointer.
        EXPECT_EQ(PagedToLinear(oldStill.frames[0].bitmap_pointer()), PagedToLinear(oldStill.data_pointer()));
        ASSERT_EQ(project.graphics.size(), 3u);
        const graphic_qkt52xx_t &still = project.graphics[0];
        EXPECT_EQ(still.entry.width(), 10);
        EXPECT_EQ(still.entry.height(), 12);
        EXPECT_EQ(still.bitmaps, std::vector<byte_v_t>{Pattern(20, 1)});
        const graphic_qkt52xx_t &anim = project.graphics[1];
        EXPECT_EQ(anim.entry.flags(), 0x01);
        EXPECT_EQ(anim.entry.graphic_name(), QByteArray());
        EXPECT_EQ(anim.entry.graphic_number(), 1);
        EXPECT_EQ(anim.animation.frame_count(), 2);
        EXPECT_EQ(anim.animation.repetitions(), 5);
        ASSERT_EQ(anim.frames.size(), 2u);
        EXPECT_EQ(anim.frames[1].width(), 4);
        EXPECT_EQ(anim.frames[1].height(), 9);
        EXPECT_EQ(anim.frames[1].left(), 3);
        EXPECT_EQ(anim.frames[1].top(), 2);
        EXPECT_EQ(anim.frames[1].delay(), 0x0102);
        EXPECT_EQ(anim.frames[0].delay(), 30);
        EXPECT_EQ(anim.bitmaps[1], Pattern(8, 3));
        const graphic_qkt52xx_t &blank = project.graphics[2];
        // The file form keeps the blank's 9 x 9 size with 2 x 9 = 18 zero bytes; the device form
        // makes it a disabled 122 x 32 blank of 4 x 122 zero bytes.
        if (fileForm) {
            EXPECT_EQ(blank.entry.width(), 9);
            EXPECT_EQ(blank.bitmaps, std::vector<byte_v_t>{byte_v_t(18, 0)});
        } else {
            EXPECT_EQ(blank.entry.flags(), GRAPHIC_DISABLED);
            EXPECT_EQ(blank.entry.width(), 122);
            EXPECT_EQ(blank.entry.height(), 32);
            EXPECT_EQ(blank.bitmaps, std::vector<byte_v_t>{byte_v_t(4 * 122, 0)});
        }
        EXPECT_EQ(blank.entry.data_pointer(), 0u);
        EXPECT_EQ(project.graphic_file_infos.size(), 3u);

        // Fonts: editable fonts in row form.
        ASSERT_EQ(project.fonts.size(), 2u);
        // Fixed fonts get one character per code of the span, here 0x41..0x43.
        const unifont_t &fixed = project.fonts[0];
        EXPECT_EQ(fixed.header.font_name(), QByteArray("fixed"));
        EXPECT_EQ(fixed.header.no_of_chars(), 3);
        // The high half of properties holds the ANSI code page set in SetUp.
        EXPECT_EQ(fixed.header.properties() >> 16, 1250u);
        EXPECT_EQ(fixed.header.horz_spacing(), 1);
        ASSERT_EQ(fixed.chars.size(), 3u);
        EXPECT_EQ(fixed.chars[1].code, 0x42);
        // The second character's page bytes start at 1 x 5 x 2 = 10 in the 30-byte bitmap.
        EXPECT_EQ(fixed.chars[1].data, PagesToRows(Pattern(30, 4), 10, 5, 10));
        const unifont_t &prop = project.fonts[1];
        // The 40-byte name written as 32 bytes ends up as 31 characters.
        EXPECT_EQ(prop.header.font_name(), QByteArray(31, 'N'));
        ASSERT_EQ(prop.chars.size(), 2u);
        // Widths 12 / 2 = 6 and 8 / 2 = 4 from offsets 0, 12, 20 at two pages a column.
        EXPECT_EQ(prop.chars[0].width, 6);
        EXPECT_EQ(prop.chars[1].width, 4);
        EXPECT_EQ(prop.chars[1].data, PagesToRows(Pattern(20, 5), 12, 4, 16));

        // Macros and messages: numbers are positions, the code page is the
        // ANSI code page; the message table has its own step.
        ASSERT_EQ(project.macros.size(), 2u);
        // Item numbers are positions in their table, and each message takes the ANSI code page.
        ASSERT_EQ(project.messages.size(), 1u);
        EXPECT_EQ(project.macros[1].item_number(), 1);
        EXPECT_EQ(project.macros[1].name(), QByteArray("m1"));
        EXPECT_EQ(project.messages[0].code_page(), 1250);
        EXPECT_EQ(project.messages[0].name(), QByteArray("n0"));
        // Both forms must yield the escape text \iDL together with the bytes AA 44 4C: the file
        // form's text is encoded and its message gains a terminating zero, the device form's bytes
        // are decoded into text.
        if (fileForm) {
            EXPECT_EQ(project.macros[0].text, QStringLiteral("\\iDL"));
            EXPECT_EQ(project.macros[0].data, byte_v_t({0xAA, 0x44, 0x4C}));
            EXPECT_EQ(project.messages[0].data, byte_v_t({'A', 'b', 0}));
        } else {
            EXPECT_EQ(project.macros[0].text, QStringLiteral("\\iDL"));
            EXPECT_EQ(project.messages[0].text, QStringLiteral("Ab"));
        }

        // The panel block.
        EXPECT_EQ(project.setup_categories, 0x0102u);
        // Byte 0 keeps its place; bytes 43..47 of the new block are inserted zeros and 91..114 are
        // zeroed.
        EXPECT_EQ(project.panel_info[0], 0x42);
        EXPECT_EQ(project.GetDescription(), QStringLiteral("Description"));
        for (int i = 43; i <= 47; ++i)
            EXPECT_EQ(project.panel_info[size_t(i)], 0) << i;
        for (int i = 91; i <= 114; ++i)
            EXPECT_EQ(project.panel_info[size_t(i)], 0) << i;
    }
}

TEST_F(LegacyTest, HeaderChecks)
{
    // Device form setup entry in slot 1: a three-byte banked pointer, big-endian size 382 at +3
    // and count 1 at +5.
    const TOldImageBuilder b = Sample(false);
    const std::vector<uint8_t> image = b.Build();
    const uint32_t setup = b.EntryOffset(1);
    // Takes the bytes by value, so each case patches a fresh copy; the checksum is redone so that
    // only the patched field is wrong.
    const auto patched = [&](std::vector<uint8_t> bytes, uint32_t at, std::vector<uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + at);
        TOldImageBuilder::FixChecksum(bytes);
        return bytes;
    };
    // These pointers differ only in their last byte; 09 80 00 is accepted once the image holds
    // data there, as shown below.
    EXPECT_EQ(Outcome(patched(image, setup, {0x09, 0x80, 0x01}), false), "Setup pointer exceeds memory space.");
    EXPECT_EQ(Outcome(patched(image, setup, {0x09, 0x80, 0x00}), false), "Setup data exceeds image size.");
    // 03 80 00 converts to linear 0, as PagedPointers shows.
    EXPECT_EQ(Outcome(patched(image, setup, {0x03, 0x80, 0x00}), false), "Setup pointer is zero.");
    // 7E 01 is the size 382 (01 7E) byte-swapped.
    EXPECT_EQ(Outcome(patched(image, setup + 3, {0x7E, 0x01}), false), "Invalid size of setup data.");
    // A count of 2 where the builder wrote 1.
    EXPECT_EQ(Outcome(patched(image, setup + 5, {0x00, 0x02}), false), "Invalid setup table count.");
    std::vector<uint8_t> sum = image;
    // Flipping one bit without FixChecksum breaks only the byte sum.
    sum[5] ^= 1;
    EXPECT_EQ(Outcome(sum, false), "Checksum error.");
    // 100 bytes are short of the 183-byte device header.
    EXPECT_EQ(Outcome(std::vector<uint8_t>(image.begin(), image.begin() + 100), false),
              "Image header exceeds image size.");

    // 09 80 00 with 382 bytes at 0x30000 in the loaded data passes.
    std::vector<uint8_t> big = image;
    big.resize(0x30000 + 382, 0);
    // The sample's own setup bytes are copied, so only their position changes.
    std::copy(image.begin() + b.setupAt, image.begin() + b.setupAt + 382, big.begin() + 0x30000);
    big = patched(big, setup, {0x09, 0x80, 0x00});
    EXPECT_EQ(Outcome(big, false), "");

    // The file form.
    const TOldImageBuilder f = Sample(true);
    const std::vector<uint8_t> file = f.Build();
    // File form entry: 32-bit little-endian offset, size at +4 and count at +8.
    const uint32_t fs = f.EntryOffset(1);
    // An offset of 0 is refused like the device form's 03 80 00.
    EXPECT_EQ(Outcome(patched(file, fs, {0, 0, 0, 0}), true), "Setup pointer is zero.");
    EXPECT_EQ(Outcome(patched(file, fs, {0xFF, 0xFF, 0, 0}), true), "Setup pointer exceeds memory space.");
    // 7E 02 00 00 is 638, not 382 (7E 01 00 00).
    EXPECT_EQ(Outcome(patched(file, fs + 4, {0x7E, 0x02, 0, 0}), true), "Invalid size of setup data.");
    EXPECT_EQ(Outcome(patched(file, fs + 8, {0, 0, 0, 0}), true), "Invalid setup table count.");
}

TEST_F(LegacyTest, GraphicsWithoutDataAndBadPointers)
{
    // File form: three zero pointer bytes raise the paged-address error.
    TOldImageBuilder f = Sample(true);
    std::vector<uint8_t> file = f.Build();
    // graphicsAt + 16 is the pointer of the third graphic, the one without data; its file form
    // pointer is the banked form of linear 0, while 00 00 00 has an address part below 0x8000.
    std::fill_n(file.begin() + f.graphicsAt + 16, 3, 0);
    TOldImageBuilder::FixChecksum(file);
    EXPECT_EQ(Thrown(file, true), QStringLiteral("Found invalid address part (< 0x8000) in paged address!"));
    file = f.Build();
    // Bank byte 0x0A in the first graphic's pointer, the bank PagedPointers shows refused.
    file[f.graphicsAt] = 0x0A;
    TOldImageBuilder::FixChecksum(file);
    EXPECT_EQ(Thrown(file, true), QStringLiteral("Found invalid memory type in paged address!"));

    // Device form: the directory's own banked pointers are checked alike.
    for (int slot : {2, 3, 5}) {
        // Slots 2, 3 and 5 are the graphics, font and message entries; the first byte of each is
        // the bank of its pointer.
        SCOPED_TRACE(slot);
        TOldImageBuilder d = Sample(false);
        std::vector<uint8_t> device = d.Build();
        device[d.EntryOffset(slot)] = 0x0A;
        TOldImageBuilder::FixChecksum(device);
        EXPECT_EQ(Thrown(device, false), QStringLiteral("Found invalid memory type in paged address!"));
    }
}

TEST_F(LegacyTest, MessagesStepByTheirOwnEntrySize)
{
    for (bool fileForm : {true, false}) {
        TOldImageBuilder b = Sample(fileForm);
        // No macros at all, with a macro step of 60 next to a message step of 50; the second
        // message is found only 50 bytes after the first.
        b.macros.clear();
        b.macroStep = 60;
        b.messageStep = 50;
        b.messages.push_back({"n1", {'Z', 0}});
        ASSERT_TRUE(Read(b.Build(), fileForm)) << project.report_detail.toStdString();
        EXPECT_TRUE(project.macros.empty());
        ASSERT_EQ(project.messages.size(), 2u);
        EXPECT_EQ(project.messages[1].name(), QByteArray("n1"));
        // The second message is item number 1, its position.
        EXPECT_EQ(project.messages[1].item_number(), 1);
        EXPECT_EQ(project.messages[1].code_page(), 1250);
    }
}

TEST_F(LegacyTest, FontChecks)
{
    // The builder's default entry size is 42; 40 and 60 are both refused.
    for (uint32_t size : {40u, 60u}) {
        TOldImageBuilder b = Sample(false);
        b.fontEntrySize = size;
        EXPECT_EQ(Outcome(b.Build(), false), "Invalid font table size.") << size;
    }
    // A proportional font of height 0 has no column size.
    TOldImageBuilder b = Sample(true);
    // Only the proportional font divides by a column size, so the height 0 goes there.
    b.fonts[1].height = 0;
    EXPECT_EQ(Outcome(b.Build(), true), "Invalid data of font 1.");
    // Offsets that lie inside the image but do not cover the second font's
    // first character: the conversion names that font and keeps nothing.
    for (bool fileForm : {true, false}) {
        TOldImageBuilder c = Sample(fileForm);
        // The first character would end at 30, past the 20 bitmap bytes, and the second would end
        // at 20, before its start.
        c.fonts[1].offsets = {0, 30, 20};
        EXPECT_EQ(Outcome(c.Build(), fileForm), "Invalid data of font 1.") << fileForm;
        // A failed conversion leaves no fonts in flash form behind.
        EXPECT_TRUE(project.flash_fonts.empty());
    }
    // 0x20..0x7E: 96 offsets, 288 bytes in the device form, 384 in the file.
    for (bool fileForm : {true, false}) {
        TOldImageBuilder p = Sample(fileForm);
        p.fonts.resize(1);
        p.fonts[0].first = 0x20;
        p.fonts[0].last = 0x7E;
        p.fonts[0].flags = 0x01;
        p.fonts[0].height = 8;
        p.fonts[0].offsets.clear();
        // Offsets 0, 2, ..., 190: 95 characters of two bytes at height 8 (one page a column), the
        // last offset ending the 190-byte bitmap.
        for (uint32_t k = 0; k <= 95; ++k)
            p.fonts[0].offsets.push_back(2 * k);
        p.fonts[0].bitmap = Pattern(190, 9);
        const std::vector<uint8_t> image = p.Build();
        ASSERT_TRUE(Read(image, fileForm)) << project.report_detail.toStdString();
        ASSERT_EQ(project.old_fonts.size(), 1u);
        EXPECT_EQ(project.old_fonts[0].offsets.size(), 96u);
        EXPECT_EQ(project.old_fonts[0].bitmap, Pattern(190, 9));
        // 96 offsets give 95 characters, as offsets are n + 1.
        EXPECT_EQ(project.fonts[0].chars.size(), 95u);
        // The bitmaps follow the offset table directly.
        const uint32_t data = PagedToLinear(Paged(image[p.fontsAt], image[p.fontsAt + 1], image[p.fontsAt + 2]));
        EXPECT_EQ(image[data + (fileForm ? 384 : 288)], Pattern(1, 9)[0]);
    }
}

TEST_F(LegacyTest, FontUpgrade)
{
    // Builds an old font record: bytes 0..2 a pointer 03 80 00, then first, last, height, width 7
    // and flags at 3..7, and the name from byte 10; the output starts with three fonts to show it
    // is replaced, not appended to.
    const auto upgraded = [&](uint8_t first, uint8_t last, uint8_t height, uint8_t flags,
                              std::vector<uint32_t> offsets) {
        font_t old;
        old.bytes[0] = 3;
        old.bytes[1] = 0x80;
        old.bytes[3] = first;
        old.bytes[4] = last;
        old.bytes[5] = height;
        old.bytes[6] = 7;
        old.bytes[7] = flags;
        std::fill(old.bytes.begin() + 10, old.bytes.end(), 'x');
        old.offsets = std::move(offsets);
        std::vector<font_qkt52xx_t> out(3);
        UpgradeOldFonts(project, out, {old, old});
        EXPECT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].header.font_number(), 1);
        EXPECT_EQ(out[0].header.font_name(), QByteArray(31, 'x'));
        // Properties are the flag byte with the ANSI code page in the high half.
        EXPECT_EQ(out[0].header.properties(), uint32_t(flags) | (1250u << 16));
        return out[0];
    };
    font_qkt52xx_t f = upgraded(0x41, 0x42, 16, 1, {0, 12, 20});
    ASSERT_EQ(f.chars.size(), 2u);
    // Height 16 gives 2 bytes a column: offsets 0, 12, 20 make widths 12 / 2 = 6 and 8 / 2 = 4.
    EXPECT_EQ(f.chars[0].width(), 6);
    EXPECT_EQ(f.chars[1].width(), 4);
    EXPECT_EQ(f.chars[1].offset(), 12u);
    EXPECT_EQ(f.chars[1].code(), 0x42);
    // 5 bytes / 2 rounds down to width 2.
    EXPECT_EQ(upgraded(0x41, 0x41, 16, 1, {0, 5}).chars.at(0).width(), 2);
    // last below first gives no characters.
    EXPECT_EQ(upgraded(0x41, 0x40, 8, 0, {}).header.no_of_chars(), 0);
    // 0 - 255 + 1 = -254, taken as 16 bits, is 0xFF02.
    EXPECT_EQ(upgraded(255, 0, 8, 0, {}).header.no_of_chars(), 0xFF02);
    // A fixed font (flags 0) gets no character records here, though its span is 16 codes.
    EXPECT_TRUE(upgraded(0x41, 0x50, 8, 0, {}).chars.empty());
    // Height 0: width 0, no division by zero.
    EXPECT_EQ(upgraded(0x41, 0x41, 0, 1, {0, 5}).chars.at(0).width(), 0);

    // Two default graphics are replaced by the empty old list.
    std::vector<graphic_qkt52xx_t> graphics(2);
    UpgradeOldGraphics(project, graphics, {});
    EXPECT_TRUE(graphics.empty());
}

TEST_F(LegacyTest, PanelBlockConversion)
{
    // Values i + 1 make every moved byte traceable: info[k] = j + 1 means old byte j landed at k.
    std::array<uint8_t, 110> old{};
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = uint8_t(i + 1);
    old[84] = 0x01;
    old[85] = 0x02;
    std::array<uint8_t, 115> info;
    // 0xEE marks any byte the conversion leaves untouched.
    info.fill(0xEE);
    ConvertOldPanelInfo(project, info, old);
    // Old bytes 0..42 keep their places, 43..83 move up by 5 to 48..88 (info[48] = 44 is old byte
    // 43), 84 and 85 give the 16-bit value at 89, and the rest becomes zero.
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[33], 34);
    EXPECT_EQ(info[34], 35);
    EXPECT_EQ(info[42], 43);
    for (int i = 43; i <= 47; ++i)
        EXPECT_EQ(info[size_t(i)], 0);
    EXPECT_EQ(info[48], 44);
    EXPECT_EQ(info[57], 53);
    EXPECT_EQ(info[88], 84);
    EXPECT_EQ(flashlayout::GetU16(info.data() + 89), 0x0102);
    for (int i = 91; i <= 114; ++i)
        EXPECT_EQ(info[size_t(i)], 0);
}

TEST_F(LegacyTest, ReadBackHeaderOfTheOldestFamily)
{
    const TOldImageBuilder b = Sample(false);
    TDevice readBackDevice;
    // Connected model 5, project model 38: the header check takes the panel and setup but leaves
    // the project model, the graphics and ImagePresent alone.
    readBackDevice.SetConnectedModel(5);
    readBackDevice.SetProjectModel(38);
    TEEProm readBack{readBackDevice};
    readBack.quiet_reports = true;
    TImage image;
    image.bytes = b.Build();
    image.fileForm = false;
    LoadImage(readBack, image);
    ASSERT_TRUE(CheckReadBackHeader(readBack, TInterpretContext::For(readBack)));
    EXPECT_EQ(readBackDevice.project_model, 38);
    EXPECT_EQ(readBack.setup_count, 1);
    EXPECT_EQ(flashlayout::GetU16(readBack.panel_info.data() + 89), 0x0102);
    EXPECT_EQ(readBack.panel_info[0], 0x42);
    EXPECT_TRUE(readBack.old_graphics.empty());
    EXPECT_FALSE(readBack.ImagePresent);
    // 150 bytes are short of the 183-byte header.
    image.bytes.resize(150);
    LoadImage(readBack, image);
    EXPECT_FALSE(CheckReadBackHeader(readBack, TInterpretContext::For(readBack)));
    EXPECT_EQ(readBack.report_detail, QStringLiteral("Image header exceeds image size."));
}

// Newer-family files of version 32 keep fonts in page form behind 56-byte
// entries; they become editable fonts in row form.
TEST_F(LegacyTest, Version32PageFormFonts)
{
    // The base image is a newer-family file image compiled from a default project for model 38.
    device.SetProjectModel(38);
    TEEProm source{device};
    source.quiet_reports = true;
    TCompileContext c = TCompileContext::For(source);
    ASSERT_TRUE(BuildFlashImage(source, c, true, false, true));
    TImage image = TakeImage(source, true);

    // The font section goes behind the signature; the byte sum does not
    // cover it.
    const uint64_t table = image.bytes.size();
    // Room for two 56-byte entries at the image's former end, with font data appended after them.
    image.bytes.resize(table + 2 * 56, 0);
    // Entry layout: name at 0, data pointer at 34, count at 38, first 40, last 42, width 44,
    // height 46 and properties at 48.
    const auto entry = [&](uint64_t at, const char *name, uint32_t properties, uint16_t first, uint16_t last,
                           uint16_t count, uint16_t width, uint16_t height, uint32_t data) {
        std::copy_n(name, std::strlen(name), image.bytes.begin() + ptrdiff_t(at));
        flashlayout::PutU32(image.bytes.data() + at + 34, data);
        flashlayout::PutU16(image.bytes.data() + at + 38, count);
        flashlayout::PutU16(image.bytes.data() + at + 40, first);
        flashlayout::PutU16(image.bytes.data() + at + 42, last);
        flashlayout::PutU16(image.bytes.data() + at + 44, width);
        flashlayout::PutU16(image.bytes.data() + at + 46, height);
        flashlayout::PutU32(image.bytes.data() + at + 48, properties);
    };
    // A fixed-width font whose count is short of last - first + 1.
    const uint64_t fixedData = image.bytes.size();
    // 3 characters x width 6 x 2 pages (height 10) = 36 bytes, although the entry's count says 2.
    const std::vector<uint8_t> fixedBits = Pattern(3 * 6 * 2, 7);
    image.bytes.insert(image.bytes.end(), fixedBits.begin(), fixedBits.end());
    // This entry names code page 1252 in its properties.
    entry(table, "fixed", 1252u << 16, 0x41, 0x43, 2, 6, 10, uint32_t(fixedData));
    // A proportional font: entries with offsets from the bitmaps' start.
    const uint64_t propData = image.bytes.size();
    // 8-byte character records: code, width, 32-bit offset; 0x30 is 3 wide at 0 and 0x31 5 wide at
    // 3, and at height 5 (one page a column) they take 3 + 5 = 8 bytes.
    const uint8_t chars[] = {0x30, 0, 3, 0, 0, 0, 0, 0, 0x31, 0, 5, 0, 3, 0, 0, 0};
    image.bytes.insert(image.bytes.end(), std::begin(chars), std::end(chars));
    const std::vector<uint8_t> propBits = Pattern(8, 9);
    image.bytes.insert(image.bytes.end(), propBits.begin(), propBits.end());
    entry(table + 56, "prop", FONT_PROPORTIONAL, 0x30, 0x31, 2, 0, 5, uint32_t(propData));
    // Directory slot 3 of the file form: table offset, entry size 56 and count 2.
    flashlayout::PutU32(image.bytes.data() + flashlayout::DirectoryEntryOffset(flashlayout::TImageForm::File, 3),
                        uint32_t(table));
    flashlayout::PutU32(image.bytes.data() + flashlayout::DirectoryEntryOffset(flashlayout::TImageForm::File, 3) + 4,
                        56);
    flashlayout::PutU32(image.bytes.data() + flashlayout::DirectoryEntryOffset(flashlayout::TImageForm::File, 3) + 8,
                        2);
    FixChecksum(image);

    LoadImage(project, image);
    ASSERT_TRUE(InterpretFlashImage(project, TInterpretContext::For(project), true, 32, false))
        << project.report_detail.toStdString();
    EXPECT_TRUE(project.flash_fonts.empty());
    ASSERT_EQ(project.fonts.size(), 2u);
    const unifont_t &fixed = project.fonts[0];
    // The span 0x41..0x43 decides the character count, not the entry's 2.
    EXPECT_EQ(fixed.header.no_of_chars(), 3);
    ASSERT_EQ(fixed.chars.size(), 3u);
    // The third character starts at 2 x 6 x 2 = 24.
    EXPECT_EQ(fixed.chars[2].data, PagesToRows(fixedBits, 24, 6, 10));
    const unifont_t &prop = project.fonts[1];
    // This entry names no code page, so the ANSI 1250 is filled in.
    EXPECT_EQ(prop.header.properties() >> 16, 1250u);
    ASSERT_EQ(prop.chars.size(), 2u);
    EXPECT_EQ(prop.chars[1].width, 5);
    EXPECT_EQ(prop.chars[1].data, PagesToRows(propBits, 3, 5, 5));

    // A font with a search table whose count is above its span: it holds
    // the span's characters and says so, so the device form's search table
    // is built from the characters there are.
    const uint64_t searchData = image.bytes.size();
    // Three records, codes 0x30..0x32 with widths 3, 5 and 1, 9 bitmap bytes in all; the span
    // 0x30..0x31 keeps the first two.
    const uint8_t three[] = {0x30, 0, 3, 0, 0, 0, 0, 0, 0x31, 0, 5, 0, 3, 0, 0, 0, 0x32, 0, 1, 0, 8, 0, 0, 0};
    image.bytes.insert(image.bytes.end(), std::begin(three), std::end(three));
    const std::vector<uint8_t> searchBits = Pattern(9, 4);
    image.bytes.insert(image.bytes.end(), searchBits.begin(), searchBits.end());
    // Overwrites the second entry with the search-table font.
    entry(table + 56, "search", FONT_PROPORTIONAL | FONT_NONCONTIGUOUS, 0x30, 0x31, 3, 0, 5, uint32_t(searchData));
    FixChecksum(image);
    LoadImage(project, image);
    ASSERT_TRUE(InterpretFlashImage(project, TInterpretContext::For(project), true, 32, false))
        << project.report_detail.toStdString();
    ASSERT_EQ(project.fonts.at(1).chars.size(), 2u);
    EXPECT_EQ(project.fonts[1].header.no_of_chars(), 2);
    TCompileContext deviceForm = TCompileContext::For(project);
    // The device form is built from the two characters that were kept.
    EXPECT_TRUE(BuildFlashImage(project, deviceForm, false, false, true)) << project.report_detail.toStdString();

    // The same with 60-byte entries is refused at version 32.
    flashlayout::PutU32(image.bytes.data() + flashlayout::DirectoryEntryOffset(flashlayout::TImageForm::File, 3) + 4,
                        60);
    FixChecksum(image);
    LoadImage(project, image);
    EXPECT_FALSE(InterpretFlashImage(project, TInterpretContext::For(project), true, 32, false));
    EXPECT_EQ(project.report_detail, QStringLiteral("Found invalid font table size."));
}

} // namespace
