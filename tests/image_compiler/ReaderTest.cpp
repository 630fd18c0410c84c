// The image reader of the newer families on images the compiler built:
// round trips in both forms, the header checks with their texts and order,
// fonts, macros, messages, the Java section and the read-back's quick check.
#include "tests/image_compiler/ReaderSupport.h"

#include "image_compiler/FlashLayout.h"
#include "image_compiler/ImageCompiler.h"
#include "tests/image_compiler/TestProjects.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"

#include <QDateTime>
#include <cstring>
#include <gtest/gtest.h>

using namespace flashlayout;
using namespace imagetest;

namespace {

// The report head that every failed read is expected to carry, checked in Outcome.
const QString Head = QStringLiteral("Found invalid flash data\f");

// Holds two projects: `project` on the model-38 device is compiled, and `reader` on readerDevice
// reads the image back. `java` serves both steps.
struct ReaderTest : ::testing::Test {
    vylatest::AnsweringUserInteraction user;
    TInterpretCommand codec;
    TDevice device;
    TEEProm project{device};
    TDevice readerDevice;
    TEEProm reader{readerDevice, true};
    TestJavaSource java;
    // Whether the reading counts as the program's own project's.
    bool own = false;
    bool simulatorBase = false;

    // The command-text codec is installed before any test, because CodecItem and the macro and
    // message reading go through it.
    void SetUp() override
    {
        codec.InstallCommandTextCodec();
        // The compiling project targets model 38, and the reader's device is connected to the same
        // model.
        device.SetProjectModel(38);
        readerDevice.SetConnectedModel(38);
        project.quiet_reports = true;
        reader.quiet_reports = true;
    }

    // Sets GraphicCount from the list again, because tests often assign `project.graphics`
    // directly.
    TImage Build(bool fileForm, bool sd = false, bool twoSetups = true)
    {
        project.GraphicCount = int32_t(project.graphics.size());
        TCompileContext c = TCompileContext::For(project);
        // A fixed clock makes the date and time in the panel information the same on every build.
        c.clock = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)); };
        c.java = &java;
        // A failed build is reported with the compiler's detail text, and the test still goes on
        // to capture the buffer.
        EXPECT_TRUE(BuildFlashImage(project, c, fileForm, sd, twoSetups)) << project.report_detail.toStdString();
        return TakeImage(project, fileForm);
    }

    TInterpretContext Context()
    {
        TInterpretContext c = TInterpretContext::For(reader);
        c.java = &java;
        c.own_project = own;
        c.use_simulator_base = simulatorBase;
        return c;
    }

    // Version 34 is the default. Clearing report_detail first means a text left by an earlier read
    // can never pass for this read's result.
    bool Read(const TImage &image, int version = 34, bool sd = false)
    {
        LoadImage(reader, image);
        reader.report_detail.clear();
        return InterpretFlashImage(reader, Context(), image.fileForm, version, sd);
    }

    // The failure text, or "" after success.
    QString Outcome(const TImage &image, int version = 34)
    {
        if (Read(image, version))
            return QString();
        EXPECT_EQ(reader.report_head, Head);
        return reader.report_detail;
    }

    // Both projects are normalised first, so the pointers the compiler filled in do not make them
    // differ.
    void ExpectEqualProjects(bool deviceForm)
    {
        NormaliseForCompare(project);
        NormaliseForCompare(reader);
        ASSERT_EQ(reader.graphics.size(), project.graphics.size());
        for (size_t i = 0; i < project.graphics.size(); ++i) {
            const graphic_qkt52xx_t &a = project.graphics[i];
            const graphic_qkt52xx_t &b = reader.graphics[i];
            EXPECT_EQ(b.entry, a.entry) << i;
            EXPECT_EQ(b.animation, a.animation) << i;
            EXPECT_EQ(b.frames, a.frames) << i;
            EXPECT_EQ(b.bitmaps, a.bitmaps) << i << (deviceForm ? " device" : " file");
            EXPECT_EQ(b.palettes, a.palettes) << i;
        }
        ASSERT_EQ(reader.fonts.size(), project.fonts.size());
        for (size_t i = 0; i < project.fonts.size(); ++i)
            EXPECT_EQ(reader.fonts[i], project.fonts[i]) << i;
        EXPECT_EQ(reader.macros, project.macros);
        EXPECT_EQ(reader.messages, project.messages);
        // The reader is expected to leave flash_fonts empty and to give each graphic the default
        // file information.
        EXPECT_TRUE(reader.flash_fonts.empty());
        ASSERT_EQ(reader.graphic_file_infos.size(), project.graphics.size());
        for (const graphics_file_info_t &info : reader.graphic_file_infos)
            EXPECT_EQ(info, TEEProm::DefaultGraphicFileInfo());
        EXPECT_EQ(reader.GraphicCount, int32_t(project.graphics.size()));
        EXPECT_EQ(reader.FontCount, int32_t(project.fonts.size()));
        EXPECT_TRUE(reader.ImagePresent);
        EXPECT_EQ(reader.panel_info, project.panel_info);
    }
};

// The image is read twice, first as the program's own project and then not, to show that only the
// first read fills in the memory-usage figures.
TEST_F(ReaderTest, FileFormRoundTrip)
{
    FillProject(project, device);
    // A value other than zero, so the check that it reads back shows it was actually carried
    // through the image.
    project.setup_categories = 0x0123;
    const TImage image = Build(true);
    // The reader takes the model from the image's controller name.
    readerDevice.SetProjectModel(10);
    // The program's own project updates its memory-usage figures.
    own = true;
    // Detail text on failure makes a refused header easy to find.
    ASSERT_TRUE(Read(image)) << reader.report_detail.toStdString();
    EXPECT_GT(reader.TotalSize, 0u);
    EXPECT_EQ(reader.MacroCount, project.macros.size());
    // TotalSize is reset and the model is set back to 10, so the second read has to set both again
    // if it sets them at all.
    own = false;
    reader.TotalSize = 0;
    readerDevice.SetProjectModel(10);
    ASSERT_TRUE(Read(image));
    EXPECT_EQ(reader.TotalSize, 0u);
    // Model 10 was replaced by the image's model 38, which belongs to family 3.
    EXPECT_EQ(readerDevice.project_model, 38);
    EXPECT_EQ(readerDevice.target_family, 3);
    // Build defaults to two setup tables.
    EXPECT_EQ(reader.setup_count, 2);
    EXPECT_EQ(reader.setup_categories, 0x0123u);
    EXPECT_EQ(reader.setup.bytes, project.setup.bytes);
    // Panel information as the compiler wrote it, date and time included.
    std::copy_n(image.bytes.begin() + PanelInfoOffset, PanelInfoSize, project.panel_info.begin());
    // The panel info is copied from the image first, because the compiler writes the clock's date
    // and time into it and the source project does not hold them.
    ExpectEqualProjects(false);
}

// Run once on the normal link and once on a simulator link, whose flash base must be used for both
// the build and the read.
TEST_F(ReaderTest, DeviceFormRoundTripTakesTheConnectedModel)
{
    for (bool simulator : {false, true}) {
        SCOPED_TRACE(simulator);
        TestSimulatorLink link;
        // The simulator link is installed only in the simulator pass, and the previous link is put
        // back at the end of each pass.
        ILinkState *previous = simulator ? SetLinkState(&link) : GetLinkState();
        simulatorBase = simulator;
        FillProject(project, device);
        const TImage image = Build(false);
        // 0x90000000 is the base this test expects on a real device.
        EXPECT_EQ(image.base, simulator ? link.base : 0x90000000u);
        readerDevice.SetProjectModel(10);
        ASSERT_TRUE(Read(image)) << reader.report_detail.toStdString();
        EXPECT_EQ(reader.flash_base, image.base);
        EXPECT_EQ(readerDevice.project_model, 38);
        EXPECT_EQ(reader.setup.bytes, project.setup.bytes);
        std::copy_n(image.bytes.begin() + PanelInfoOffset, PanelInfoSize, project.panel_info.begin());
        ExpectEqualProjects(true);
        SetLinkState(previous);
    }
}

// In the device form, a disabled graphic is replaced by a fixed placeholder that keeps its name.
TEST_F(ReaderTest, DisabledAndSdCardGraphicsBecomePlaceholdersInTheDeviceForm)
{
    FillProject(project, device);
    project.graphics[2].entry.set_disabled(true);
    TImage image = Build(false);
    ASSERT_TRUE(Read(image));
    const graphic_qkt52xx_t &placeholder = reader.graphics[2];
    EXPECT_EQ(placeholder.entry.flags(), GRAPHIC_DISABLED);
    EXPECT_EQ(placeholder.entry.width(), 122);
    EXPECT_EQ(placeholder.entry.height(), 32);
    EXPECT_EQ(placeholder.entry.graphic_name(), QByteArray("8-bit static"));
    // A monochrome 122 x 32 blank takes 4 pages of 122 bytes, which is 488 zero bytes.
    EXPECT_EQ(placeholder.bitmaps, std::vector<byte_v_t>{byte_v_t(488, 0)});
    EXPECT_TRUE(placeholder.palettes.empty());

    // With the SD-card option, every graphic becomes a placeholder but keeps its name and number.
    image = Build(false, true);
    ASSERT_TRUE(Read(image, 34, true));
    ASSERT_EQ(reader.graphics.size(), project.graphics.size());
    for (size_t i = 0; i < reader.graphics.size(); ++i) {
        const graphic_qkt52xx_t &g = reader.graphics[i];
        EXPECT_EQ(g.entry.flags(), GRAPHIC_DISABLED);
        EXPECT_EQ(g.entry.graphic_name(), project.graphics[i].entry.graphic_name());
        EXPECT_EQ(g.entry.graphic_number(), project.graphics[i].entry.graphic_number());
        ASSERT_EQ(g.frames.size(), 1u);
        EXPECT_EQ(g.frames[0].width(), 122);
        EXPECT_EQ(g.bitmaps, std::vector<byte_v_t>{byte_v_t(488, 0)});
    }

    // A data pointer equal to the flash base is a graphic without data.
    image = Build(false);
    // Device-form directory pointers are absolute addresses, so subtracting the base gives the
    // buffer offset. Entry byte 34 holds the graphic's data pointer.
    const TDirectoryEntry table = GetDirectoryEntry(image.bytes.data(), TImageForm::Device, SlotGraphics);
    PutU32(image.bytes.data() + (table.pointer - image.base) + 34, image.base);
    FixChecksum(image);
    ASSERT_TRUE(Read(image));
    EXPECT_EQ(reader.graphics[0].entry.flags(), GRAPHIC_DISABLED);
    EXPECT_EQ(reader.graphics[0].bitmaps[0].size(), 488u);
}

// Covers an empty table, the bitmap sizes in both forms, an unexpected entry size, blanks for
// entries without data, and the limit on the total size of blanks.
TEST_F(ReaderTest, GraphicsDetails)
{
    // Count 0.
    project.graphics.clear();
    TImage image = Build(true);
    // The reader's list is filled beforehand, so the empty result shows that the read cleared it.
    reader.graphics.resize(3);
    ASSERT_TRUE(Read(image));
    EXPECT_TRUE(reader.graphics.empty());
    EXPECT_TRUE(reader.graphic_file_infos.empty());
    EXPECT_EQ(reader.GraphicCount, 0);

    // Monochrome 10 x 20: 30 bytes in the file form; the device form reads
    // 40 and keeps 30 after the re-lay. Mode 2 10 x 20: 400 bytes.
    project.graphics = {MakeGraphic("m", 0, 10, 20), MakeGraphic("c", 2, 10, 20)};
    for (bool fileForm : {true, false}) {
        image = Build(fileForm);
        const TDirectoryEntry table =
            GetDirectoryEntry(image.bytes.data(), fileForm ? TImageForm::File : TImageForm::Device, SlotGraphics);
        const uint64_t tableAt = table.pointer - image.base;
        const uint64_t first = GetU32(image.bytes.data() + tableAt + 34) - image.base;
        // Graphic entries are 55 bytes long, so the second entry's data pointer is at 55+34.
        const uint64_t second = GetU32(image.bytes.data() + tableAt + 55 + 34) - image.base;
        // The distance between the two data pointers is the first bitmap's stored size. Mode 2 at
        // 10 x 20 is 10*20*2 = 400 bytes.
        EXPECT_EQ(second - first, fileForm ? 30u : 40u);
        ASSERT_TRUE(Read(image));
        EXPECT_EQ(reader.graphics[0].bitmaps[0].size(), 30u);
        EXPECT_EQ(reader.graphics[1].bitmaps[0].size(), 400u);
    }

    // An entry size other than 55 is ignored.
    image = Build(true);
    // The entry size is stored 4 bytes into the directory slot.
    PutU32(image.bytes.data() + DirectoryEntryOffset(TImageForm::File, SlotGraphics) + 4, 99);
    FixChecksum(image);
    ASSERT_TRUE(Read(image));
    EXPECT_EQ(reader.graphics.size(), 2u);

    // A file-form entry without data keeps flags and size, with a blank in
    // the project's layout for its colour mode.
    struct Blank {
        int mode;
        int w, h;
        size_t bytes;
    } blanks[] = {{0, 10, 1, 10}, {0, 10, 20, 30}, {1, 7, 3, 21}, {2, 5, 3, 30}};
    // Expected blank sizes: mode 0 uses w bytes per 8-row page (10x1 gives 10, 10x20 gives 3
    // pages, 30), mode 1 uses 1 byte per pixel (21), and mode 2 uses 2 bytes per pixel (30).
    for (const Blank &b : blanks) {
        project.graphics = {MakeGraphic("b", b.mode, b.w, b.h)};
        // The transparent flag makes the flags check meaningful, because it has to survive the
        // missing data.
        project.graphics[0].entry.set_transparent(true);
        image = Build(true);
        const uint64_t tableAt = GetDirectoryEntry(image.bytes.data(), TImageForm::File, SlotGraphics).pointer;
        PutU32(image.bytes.data() + tableAt + 34, 0);
        FixChecksum(image);
        ASSERT_TRUE(Read(image));
        const graphic_qkt52xx_t &g = reader.graphics[0];
        EXPECT_EQ(g.entry.flags(), project.graphics[0].entry.flags());
        EXPECT_EQ(g.entry.width(), b.w);
        EXPECT_EQ(g.frames.at(0).flags(), 0);
        // The mode and size are printed on failure to show which case went wrong.
        EXPECT_EQ(g.bitmaps, std::vector<byte_v_t>{byte_v_t(b.bytes, 0)}) << b.mode << " " << b.w << "x" << b.h;
        EXPECT_TRUE(g.palettes.empty());
    }

    // Blanks are made up, not read: together they stay within the largest
    // model's flash.
    project.graphics = {MakeGraphic("a", 2, 2, 2), MakeGraphic("b", 1, 2, 2), MakeGraphic("c", 1, 2, 2)};
    image = Build(true);
    const uint64_t tableAt = GetDirectoryEntry(image.bytes.data(), TImageForm::File, SlotGraphics).pointer;
    // Clears entry i's data pointer and writes its width and height at entry bytes 51 and 53.
    const auto blank = [&](int i, uint16_t w, uint16_t h) {
        PutU32(image.bytes.data() + tableAt + 55 * i + 34, 0);
        PutU16(image.bytes.data() + tableAt + 55 * i + 51, w);
        PutU16(image.bytes.data() + tableAt + 55 * i + 53, h);
    };
    // A single mode-2 blank of 0xFFFF x 0xFFFF is too large by itself and is refused as graphic 0.
    blank(0, 0xFFFF, 0xFFFF);
    FixChecksum(image);
    EXPECT_EQ(Outcome(image), "Invalid data of graphic 0.");
    blank(0, 2, 2);
    // Each 0xFFFF x 0x0500 mode-1 blank is accepted alone. Graphic 1 passes, and adding graphic 2
    // goes over the limit, so the error names graphic 2.
    blank(1, 0xFFFF, 0x0500);
    blank(2, 0xFFFF, 0x0500);
    FixChecksum(image);
    EXPECT_EQ(Outcome(image), "Invalid data of graphic 2.");
}

// Frame palette numbers start at 1. Shared frames all use palette 1 and the graphic keeps one
// palette, while per-frame palettes are numbered 1 to 3.
TEST_F(ReaderTest, PaletteNumbers)
{
    project.graphics = {MakeGraphic("static", 1, 2, 2), MakeGraphic("shared", 1, 2, 2, 3, 1),
                        MakeGraphic("per frame", 1, 2, 2, 3, 3)};
    for (bool fileForm : {true, false}) {
        ASSERT_TRUE(Read(Build(fileForm)));
        const auto numbers = [&](size_t i) {
            std::vector<uint32_t> n;
            for (const frame_qkt52xx_t &f : reader.graphics[i].frames)
                n.push_back(f.palette_pointer());
            return n;
        };
        EXPECT_EQ(numbers(0), (std::vector<uint32_t>{1}));
        EXPECT_EQ(numbers(1), (std::vector<uint32_t>{1, 1, 1}));
        EXPECT_EQ(numbers(2), (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(reader.graphics[1].palettes.size(), 1u);
        EXPECT_EQ(reader.graphics[2].palettes, project.graphics[2].palettes);
        for (const graphic_qkt52xx_t &g : reader.graphics)
            EXPECT_EQ(g.entry.palette_pointer(), 1u);
    }
}

// Each case patches one header field in a copy of a good image, repairs the checksum, and expects
// exactly one failure text.
TEST_F(ReaderTest, HeaderChecksInTheirOrder)
{
    FillProject(project, device);
    const TImage file = Build(true);
    const TImage dev = Build(false);
    // Takes the image by value, so each case patches its own copy. Width 4 writes a 32-bit field
    // and any other width writes a 16-bit field.
    const auto patched = [](TImage image, uint32_t at, uint32_t value, int width) {
        if (width == 4)
            PutU32(image.bytes.data() + at, value);
        else
            PutU16(image.bytes.data() + at, uint16_t(value));
        FixChecksum(image);
        return image;
    };
    // The file form stores the setup size and count as 32-bit values at +4 and +8, and the device
    // form stores them as 16-bit values at +4 and +6.
    const uint32_t fileSetup = DirectoryEntryOffset(TImageForm::File, SlotSetup);
    const uint32_t devSetup = DirectoryEntryOffset(TImageForm::Device, SlotSetup);
    // Pointing the setup table at size+1 lies beyond the memory space, while pointing exactly at
    // size lies inside the space but leaves no room for the data.
    const uint32_t size = uint32_t(file.bytes.size());
    struct Case {
        const char *name;
        TImage image;
        QString text;
    } cases[] = {
        {"file zero", patched(file, fileSetup, 0, 4), "Setup pointer is zero."},
        {"file beyond", patched(file, fileSetup, size + 1, 4), "Setup pointer exceeds memory space."},
        {"file at end", patched(file, fileSetup, size, 4), "Setup data exceeds image size."},
        {"file size", patched(file, fileSetup + 4, 300, 4), "Invalid size of setup data."},
        {"file count", patched(file, fileSetup + 8, 3, 4), "Invalid setup table count."},
        {"device zero", patched(dev, devSetup, 0, 4), "Setup pointer is zero."},
        {"device beyond", patched(dev, devSetup, 0x90000000u + 0x1ff4000 + 1, 4), "Setup pointer exceeds memory space."},
        {"device at end", patched(dev, devSetup, 0x90000000u + 0x1ff4000, 4), "Setup data exceeds image size."},
        {"device below base", patched(dev, devSetup, 0x8FFFFFFFu, 4), "Setup data exceeds image size."},
        {"device size", patched(dev, devSetup + 4, 300, 2), "Invalid size of setup data."},
        {"device count", patched(dev, devSetup + 6, 3, 2), "Invalid setup table count."},
        {"file trailer", patched(file, TrailerPointerOffset, size, 4), "Trailer pointer exceeds image size."},
        {"device trailer", patched(dev, TrailerPointerOffset, 5, 4), "Trailer pointer exceeds image size."},
    };
    // The case name is printed with each mismatch.
    for (const Case &c : cases)
        EXPECT_EQ(Outcome(c.image), c.text) << c.name;

    // Count 3 with size 300: the size text in the file form, the count text
    // in the device form.
    TImage both = patched(patched(file, fileSetup + 8, 3, 4), fileSetup + 4, 300, 4);
    // With both fields bad, the file form reports the size first and the device form reports the
    // count first, so the two forms check in different orders.
    EXPECT_EQ(Outcome(both), "Invalid size of setup data.");
    both = patched(patched(dev, devSetup + 6, 3, 2), devSetup + 4, 300, 2);
    EXPECT_EQ(Outcome(both), "Invalid setup table count.");

    // A header cut short, and versions that are too old (before any byte is
    // read: an empty buffer is enough).
    TImage shortImage = file;
    // 100 bytes is too short for the header.
    shortImage.bytes.resize(100);
    EXPECT_EQ(Outcome(shortImage), "Image header exceeds image size.");
    // An empty image is enough, because versions 0 and 1 are refused before any byte is read.
    EXPECT_EQ(Outcome(TImage{}, 1), "Old file data version is not supported anymore.");
    EXPECT_EQ(Outcome(TImage{}, 0), "Old file data version is not supported anymore.");
}

// The byte-sum check comes after the header, the setup table and the panel information have been
// loaded, so those are already in the reader when the read fails.
TEST_F(ReaderTest, WrongByteSumComesAfterHeaderTablesAndPanelInformation)
{
    FillProject(project, device);
    project.SetDescription(QStringLiteral("checked"));
    TImage image = Build(true);
    // Flipping the lowest bit of the checksum byte changes the byte sum without changing any
    // header field.
    image.bytes[ChecksumOffset] ^= 0x01;
    // Zeroing these first shows that the values seen afterwards were loaded from this image.
    reader.panel_info.fill(0);
    reader.target_setup[0].fill(0);
    EXPECT_EQ(Outcome(image), "Checksum error.");
    EXPECT_EQ(reader.GetDescription(), QStringLiteral("checked"));
    // The first 374 bytes of setup table 1 come straight from the image, right after the file
    // header.
    EXPECT_TRUE(std::equal(reader.target_setup[0].begin(), reader.target_setup[0].begin() + 374,
                           image.bytes.begin() + FileHeaderSize));
    EXPECT_FALSE(reader.ImagePresent);
}

// The file form fills the missing second table from the device defaults, and the device form
// leaves the second table alone.
TEST_F(ReaderTest, SecondSetupTable)
{
    // The file form with one table keeps a second made from the defaults.
    TImage image = Build(true, false, false);
    // A 0xEE fill shows whether the table was overwritten.
    reader.target_setup[1].fill(0xEE);
    ASSERT_TRUE(Read(image));
    EXPECT_EQ(reader.setup_count, 1);
    TEEProm::TargetTable expected;
    setup_record_t defaults;
    // The expected table is built the same way the defaults are loaded: default settings with
    // 0xFFFF, then the default tail, then conversion to the target table layout.
    readerDevice.LoadDefaultSettings(defaults, 0xFFFF);
    readerDevice.LoadDefaultTail(defaults);
    TEEProm::SecondSetupToTarget(expected, defaults);
    EXPECT_EQ(reader.target_setup[1], expected);

    // The device form leaves table 2 as it was.
    image = Build(false, false, false);
    reader.target_setup[1].fill(0xEE);
    ASSERT_TRUE(Read(image));
    TEEProm::TargetTable untouched;
    untouched.fill(0xEE);
    EXPECT_EQ(reader.target_setup[1], untouched);
}

// The panel info's 8-byte controller name decides the family and the model; names ending in "xx"
// give the cases' family defaults.
TEST_F(ReaderTest, ControllerNameChoosesTheModel)
{
    struct Case {
        const char *name;
        int family, model;
    } cases[] = {{"QKT5260", 2, 10}, {"QKT52xx", 2, 10}, {"QKT41xx", 1, 5}, {"QKT6390", 3, 39}, {"QKT63xx", 3, 0}};
    const TImage image = Build(true);
    for (const Case &c : cases) {
        TImage renamed = image;
        uint8_t *name = renamed.bytes.data() + PanelInfoOffset + panelinfo::ControllerName;
        // The field is cleared before copying, so shorter names end in zero bytes.
        std::fill_n(name, 8, 0);
        std::copy_n(c.name, std::strlen(c.name), name);
        FixChecksum(renamed);
        ASSERT_TRUE(Read(renamed)) << c.name;
        EXPECT_EQ(readerDevice.target_family, c.family) << c.name;
        EXPECT_EQ(readerDevice.project_model, c.model) << c.name;
    }
    // A name filling all 8 bytes is read within them.
    TImage full = image;
    uint8_t *name = full.bytes.data() + PanelInfoOffset + panelinfo::ControllerName;
    // No zero byte follows within the 8 bytes, and the 'Z' after them has to be ignored for model
    // 39 to result.
    std::copy_n("QKT6390X", 8, name);
    name[8] = 'Z';
    FixChecksum(full);
    ASSERT_TRUE(Read(full));
    EXPECT_EQ(readerDevice.project_model, 39);
}

// The file form writes 60-byte font entries, which version 32 refuses and version 34 accepts. The
// device form's 56-byte entries are accepted, and 58 is refused.
TEST_F(ReaderTest, FontTableSizesAndVersions)
{
    project.fonts = {MakePlainFont("a", 0x41, 3, 5, 8)};
    const TImage file60 = Build(true); // the file form writes 60-byte entries
    EXPECT_EQ(Outcome(file60, 32), "Found invalid font table size.");
    EXPECT_EQ(Outcome(file60, 34), "");
    EXPECT_EQ(Outcome(Build(false), 34), ""); // 56 bytes in the device form
    TImage bad = file60;
    // The font entry size is stored 4 bytes into the directory slot.
    PutU32(bad.bytes.data() + DirectoryEntryOffset(TImageForm::File, SlotFonts) + 4, 58);
    FixChecksum(bad);
    EXPECT_EQ(Outcome(bad), "Found invalid font table size.");

    // A zero data position.
    TImage zero = file60;
    const uint32_t table = GetDirectoryEntry(zero.bytes.data(), TImageForm::File, SlotFonts).pointer;
    // A font data pointer (entry byte 34) is refused when it is 0 in the file form or equal to the
    // flash base in the device form.
    PutU32(zero.bytes.data() + table + 34, 0);
    FixChecksum(zero);
    EXPECT_EQ(Outcome(zero), "Found invalid font pointer.");
    TImage dev = Build(false);
    const uint32_t devTable = GetDirectoryEntry(dev.bytes.data(), TImageForm::Device, SlotFonts).pointer - dev.base;
    PutU32(dev.bytes.data() + devTable + 34, dev.base);
    FixChecksum(dev);
    EXPECT_EQ(Outcome(dev), "Found invalid font pointer.");
}

// Code page 0 in a font, macro or message reads back as the ANSI code page that is set when the
// image is read.
TEST_F(ReaderTest, CodePageZeroBecomesTheAnsiCodePage)
{
    // The ANSI code page is a global setting; it is set back to 1252 at the end so other tests
    // keep it.
    ASSERT_TRUE(SetAnsiCodePage(1250));
    project.fonts = {MakePlainFont("a", 0x41, 2, 5, 8)};
    project.macros = {CodecItem(device, "m", QStringLiteral("\\iDL"), 0, 0)};
    project.messages = {CodecItem(device, "n", QStringLiteral("x"), 1, 0)};
    for (bool fileForm : {true, false}) {
        ASSERT_TRUE(Read(Build(fileForm)));
        // For fonts, the code page is the upper 16 bits of the properties word.
        EXPECT_EQ(reader.fonts.at(0).header.properties() >> 16, 1250u);
        EXPECT_EQ(reader.macros.at(0).code_page(), 1250);
        EXPECT_EQ(reader.messages.at(0).code_page(), 1250);
    }
    SetAnsiCodePage(1252);
}

// The header claims 2 characters while 4 are written. The file form keeps the stored count, and
// the device form reads all 4.
TEST_F(ReaderTest, ShortCharacterCountOfContiguousFonts)
{
    project.fonts = {MakePlainFont("a", 0x41, 4, 5, 8)};
    // The compiler writes the characters; the header claims two.
    project.fonts[0].header.set_no_of_chars(2);
    for (bool fileForm : {true, false}) {
        ASSERT_TRUE(Read(Build(fileForm), fileForm ? 32 + 2 : 34));
        // Version 34 files take the count as stored.
        EXPECT_EQ(reader.fonts.at(0).chars.size(), fileForm ? 2u : 4u) << fileForm;
    }
}

// Overwrites the message's text with the bytes 00 41 00 42 and a length of 2. Version 34 reads two
// 2-byte characters, high byte first, giving "AB". Version 32 reads two single bytes, giving 0 and
// 'A'.
TEST_F(ReaderTest, FileTextOfOldAndNewVersions)
{
    project.messages = {CodecItem(device, "n", QStringLiteral("AB"), 1, 1252)};
    TImage image = Build(true);
    const uint32_t table = GetDirectoryEntry(image.bytes.data(), TImageForm::File, SlotMessages).pointer;
    // Message entry byte 34 holds the text position and byte 38 holds its length in characters; in
    // the file form the position is a buffer offset.
    const uint32_t text = GetU32(image.bytes.data() + table + 34);
    const uint8_t bytes[] = {0x00, 0x41, 0x00, 0x42};
    std::copy_n(bytes, 4, image.bytes.begin() + text);
    PutU16(image.bytes.data() + table + 38, 2);
    // Version 32 takes 56-byte font entries only.
    PutU32(image.bytes.data() + DirectoryEntryOffset(TImageForm::File, SlotFonts) + 4, ShortFontEntrySize);
    FixChecksum(image);
    ASSERT_TRUE(Read(image, 34));
    EXPECT_EQ(reader.messages.at(0).text, QStringLiteral("AB"));
    // Version 32 fonts must be 56 bytes: no fonts here.
    ASSERT_TRUE(Read(image, 32));
    EXPECT_EQ(reader.messages.at(0).text, QString(QChar(0)) + QChar(0x41));
}

TEST_F(ReaderTest, TablesAtPointerZeroAreEmpty)
{
    FillProject(project, device);
    for (bool fileForm : {true, false}) {
        TImage image = Build(fileForm);
        const TImageForm form = fileForm ? TImageForm::File : TImageForm::Device;
        // A zero directory pointer for macros or messages means an empty table, not an error.
        PutU32(image.bytes.data() + DirectoryEntryOffset(form, SlotMacros), 0);
        PutU32(image.bytes.data() + DirectoryEntryOffset(form, SlotMessages), 0);
        FixChecksum(image);
        // The reader's macro list is filled beforehand, so the empty result shows that the read
        // cleared it.
        reader.macros.resize(2);
        ASSERT_TRUE(Read(image)) << reader.report_detail.toStdString();
        EXPECT_TRUE(reader.macros.empty());
        EXPECT_TRUE(reader.messages.empty());
    }
}

// Binaries of 3 and 2 bytes are written through WriteJavaSection, so the section read back starts
// with two marked slots followed by 5 data bytes.
TEST_F(ReaderTest, JavaSection)
{
    java.binaries = {{1, 2, 3}, {4, 5}};
    TImage image = Build(false);
    java.answer = true;
    ASSERT_TRUE(Read(image));
    EXPECT_EQ(java.lastCount, 2u);
    EXPECT_EQ(java.lastEntrySize, JavaSlotSize);
    ASSERT_GE(java.lastSection.size(), 2 * JavaSlotSize + 5);
    // 0xA0 and 0xA1 are the slot markers that WriteJavaSection wrote.
    EXPECT_EQ(java.lastSection[0], 0xA0);
    EXPECT_EQ(java.lastSection[JavaSlotSize], 0xA1);
    EXPECT_TRUE(user.texts.isEmpty());

    // A source that cannot read it: the box, and the reading still succeeds.
    java.answer = false;
    ASSERT_TRUE(Read(image));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], QStringLiteral("Java Binary could not be loaded\fBinary data cannot be read."));
    // When the source refuses the section, the reader shows one error box with these flags and
    // still succeeds.
    EXPECT_EQ(user.lastFlags, unsigned(MB_OK | MB_ICONHAND));
    EXPECT_TRUE(reader.ImagePresent);

    // Count 0: no box.
    java.binaries.clear();
    ASSERT_TRUE(Read(Build(false)));
    // With no binaries, no new box appears; the count stays at the 1 from the previous step.
    EXPECT_EQ(user.texts.size(), 1);
}

// The header check sets the flash base and the setup data but leaves the project model, the
// graphics and ImagePresent as they were. A bad checksum still fails it.
TEST_F(ReaderTest, CheckReadBackHeader)
{
    FillProject(project, device);
    for (bool simulator : {false, true}) {
        SCOPED_TRACE(simulator);
        TestSimulatorLink link;
        // As in the device round trip, the simulator link is installed for one pass and the
        // previous link is put back after it.
        ILinkState *previous = simulator ? SetLinkState(&link) : GetLinkState();
        const TImage image = Build(false);
        TDevice readBackDevice;
        readBackDevice.SetConnectedModel(38);
        readBackDevice.SetProjectModel(10);
        TEEProm readBack{readBackDevice};
        readBack.quiet_reports = true;
        LoadImage(readBack, image);
        TInterpretContext context = TInterpretContext::For(readBack);
        ASSERT_TRUE(CheckReadBackHeader(readBack, context)) << readBack.report_detail.toStdString();
        EXPECT_EQ(readBack.flash_base, image.base);
        // Model 10 stays and its family 2 is kept, unlike InterpretFlashImage, which takes model
        // 38 from the image.
        EXPECT_EQ(readBackDevice.project_model, 10);
        EXPECT_EQ(readBackDevice.target_family, 2);
        EXPECT_EQ(readBack.setup_categories, 0u);
        EXPECT_TRUE(readBack.graphics.empty());
        EXPECT_FALSE(readBack.ImagePresent);
        EXPECT_EQ(readBack.setup.bytes, project.setup.bytes);
        // Then its graphics, as the read-back counts the SD-card graphics.
        ASSERT_TRUE(ReadGraphicsTable(readBack, false));
        EXPECT_EQ(readBack.GraphicCount, int32_t(project.graphics.size()));

        TImage bad = image;
        // Flipping one bit of the checksum byte breaks the byte sum without changing any header
        // field.
        bad.bytes[ChecksumOffset] ^= 1;
        LoadImage(readBack, bad);
        EXPECT_FALSE(CheckReadBackHeader(readBack, context));
        EXPECT_EQ(readBack.report_detail, QStringLiteral("Checksum error."));
        SetLinkState(previous);
    }
}

// Each of these faults in a device-form image is reported with the index of the graphic that
// caused it, or as a table overrun.
TEST_F(ReaderTest, GraphicsRefusedWithTheirIndex)
{
    project.graphics = {MakeGraphic("a", 0, 8, 8), MakeGraphic("b", 1, 4, 4), MakeGraphic("c", 0, 8, 8, 2)};
    const TImage dev = Build(false);
    const uint64_t table = GetDirectoryEntry(dev.bytes.data(), TImageForm::Device, SlotGraphics).pointer - dev.base;
    // Colour mode 1 with palette pointer 0 in the device form.
    TImage palette = dev;
    // Graphic 1 uses mode 1; entry byte 38 is its palette pointer.
    PutU32(palette.bytes.data() + table + 55 + 38, 0);
    FixChecksum(palette);
    EXPECT_EQ(Outcome(palette), "Invalid data of graphic 1.");
    // An animated monochrome graphic with no frames in the device form.
    TImage frames = dev;
    // Graphic 2's entry starts at 2*55 = 110, and its data pointer leads to the animation record,
    // whose 16-bit frame count at +4 is set to 0.
    const uint64_t animation = GetU32(frames.bytes.data() + table + 110 + 34) - dev.base;
    PutU16(frames.bytes.data() + animation + 4, 0);
    FixChecksum(frames);
    EXPECT_EQ(Outcome(frames), "Invalid data of graphic 2.");
    // A table beyond the image.
    TImage count = dev;
    // A count of 0xFFFF at directory +6 makes the graphics table run past the image.
    PutU16(count.bytes.data() + DirectoryEntryOffset(TImageForm::Device, SlotGraphics) + 6, 0xFFFF);
    FixChecksum(count);
    EXPECT_EQ(Outcome(count), "Graphics table exceeds image size.");
}

} // namespace

namespace {

// Filling a whole 32-byte name field leaves no terminator; the reader keeps 31 characters and puts
// a zero at byte 31.
TEST_F(ReaderTest, FullNameFieldsEndWithinTheirField)
{
    project.graphics = {MakeGraphic("g", 2, 2, 2)};
    project.fonts = {MakePlainFont("f", 0x41, 2, 5, 8)};
    for (bool fileForm : {true, false}) {
        TImage image = Build(fileForm);
        const TImageForm form = fileForm ? TImageForm::File : TImageForm::Device;
        const uint64_t graphics = GetDirectoryEntry(image.bytes.data(), form, SlotGraphics).pointer - image.base;
        const uint64_t fonts = GetDirectoryEntry(image.bytes.data(), form, SlotFonts).pointer - image.base;
        // Name fields begin each entry, so the fill covers the first entry's 32-byte name.
        std::fill_n(image.bytes.begin() + ptrdiff_t(graphics), 32, 'G');
        std::fill_n(image.bytes.begin() + ptrdiff_t(fonts), 32, 'F');
        FixChecksum(image);
        ASSERT_TRUE(Read(image));
        EXPECT_EQ(reader.graphics.at(0).entry.graphic_name(), QByteArray(31, 'G'));
        EXPECT_EQ(reader.graphics.at(0).entry.bytes[31], 0);
        EXPECT_EQ(reader.fonts.at(0).header.font_name(), QByteArray(31, 'F'));
        EXPECT_EQ(reader.fonts.at(0).header.bytes[31], 0);
    }
}

} // namespace
