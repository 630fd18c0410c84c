// Flash bytes of graphics, fonts, macros and messages in every form.
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/project/ProjectFixtures.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

using namespace vylatest;

namespace {

// Each test gets a fresh device and a TEEProm built on it, so model and family settings made in
// one test never reach the next.
struct ItemSizesTest : ::testing::Test {
    TDevice device;
    TEEProm eeprom{device};
};

// One table row: a graphic and its expected sizes in the device form with 3 or 2 as the last
// argument, in the file form, in the image-file form and in the compact device form that 1 as the
// last argument selects.
struct GraphicCase {
    const char *name;
    graphic_qkt52xx_t graphic;
    int device;
    int file;
    int imageFile;
    int compact;
};

} // namespace

TEST_F(ItemSizesTest, GraphicSizesInEveryForm)
{
    // Worked numbers for the first row: the device form is the 55-byte table entry plus rows
    // counted from the size, 12 pixels packing into 2 bytes over 5 rows, so 55 + 10 = 65; the file
    // form takes the 12 stored bytes, 55 + 12 = 67; the compact form takes an 8-byte entry and the
    // stored bytes, 8 + 12 = 20. The animation is 55 + 8 header bytes + 3 × (27-byte frame record
    // + 32) = 240, and each palette adds 512, as in 55 + 5000 + 512 = 5567.
    const GraphicCase cases[] = {
        {"monochrome still 12 x 5", MonoStill(12, 5, 12), 65, 67, 65, 20},
        {"animated, 3 frames of 16 x 16", Animated(3, 16, 16, 32), 240, 240, 240, 153},
        {"colour, 5000 bytes + 1 palette", Colour(5000, 1), 5567, 5567, 5567, 5520},
        {"colour, two palettes", Colour(100, 2), 55 + 100 + 1024, 55 + 100 + 1024, 55 + 100 + 1024, 8 + 100 + 1024},
        {"one-frame animation", Animated(1, 8, 8, 8), 55 + 8 + 35, 55 + 8 + 35, 55 + 8 + 35, 8 + 8 + 21},
        // The row form is counted from the size; the file form takes what
        // is stored.
        {"monochrome, bitmap longer than needed", MonoStill(12, 5, 40), 65, 95, 65, 48},
    };
    for (const GraphicCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing keeps the tested graphic at index 0, and AddGraphic sets GraphicCount back to
        // 1.
        eeprom.graphics.clear();
        AddGraphic(eeprom, c.graphic);
        // Layouts 3 and 2 must agree, while the file form gives the same result whatever the last
        // argument.
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), c.device);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 2), c.device);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_FILE, false, 3), c.file);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_FILE, false, 1), c.file);
        // The third argument counts a disabled graphic in full; the disabled checks below show
        // that the image-file form counts it either way.
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_IMAGE_FILE, true, 3), c.imageFile);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 1), c.compact);

        // Disabled: only the table entry in the device form, unless counted.
        eeprom.graphics[0].entry.set_disabled(true);
        // A disabled graphic keeps only its table entry in the device form, 55 bytes or 8 in the
        // compact form, until true is passed; the file and image-file forms do not drop it.
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), 55);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 1), 8);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, true, 3), c.device);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_FILE, false, 3), c.file);
        EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_IMAGE_FILE, false, 3), c.imageFile);
    }
}

TEST_F(ItemSizesTest, AnimatedFramesCountTheirOwnSize)
{
    graphic_qkt52xx_t g = Animated(2, 16, 16, 32);
    g.entry.set_width(200); // the graphic's own size plays no part
    g.frames[0].set_width(8);
    g.frames[0].set_height(3);
    g.frames[1].set_width(9);
    g.frames[1].set_height(2);
    AddGraphic(eeprom, g);
    // Each frame's own size sets its rows: 8 × 3 packs into 1 byte per row, 3 bytes, and 9 × 2
    // into 2 bytes per row, 4 bytes, giving 55 + 8 + 2 × 27 + 3 + 4 = 124; the file form takes the
    // 32 stored bytes of each frame instead.
    EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), 55 + 3 + 35 + 4 + 27);
    EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_FILE, false, 3), 55 + 32 + 35 + 32 + 27);

    // A frame count of 0 counts like 1.
    eeprom.graphics[0].animation.set_frame_count(0);
    // With a count of 0 only the first frame's record and its 3 bytes remain: 55 + 3 + 8 + 27.
    EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), 55 + 3 + 35);
}

TEST_F(ItemSizesTest, BadIndexesAndMissingPartsRaise)
{
    AddGraphic(eeprom, MonoStill(12, 5, 12));
    try {
        // An index equal to the list size raises EVylaError with this exact text, while a negative
        // index raises std::out_of_range instead.
        eeprom.CalcGraphSize(1, TEEProm::FORM_DEVICE, false, 3);
        FAIL() << "no error";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Found invalid graphic index in CalcGraphSize()"));
    }
    EXPECT_THROW(eeprom.CalcGraphSize(-1, TEEProm::FORM_DEVICE, false, 3), std::out_of_range);

    // A count beyond the list, a missing bitmap, a missing frame record.
    eeprom.GraphicCount = 2;
    EXPECT_THROW(eeprom.CalcGraphSize(1, TEEProm::FORM_FILE, false, 3), std::out_of_range);
    eeprom.GraphicCount = 1;
    // Without bitmaps the device form still works out 65 from width and height alone, but the file
    // form, which needs the stored bytes, raises.
    eeprom.graphics[0].bitmaps.clear();
    EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), 65);
    EXPECT_THROW(eeprom.CalcGraphSize(0, TEEProm::FORM_FILE, false, 3), std::out_of_range);
    eeprom.graphics[0] = Animated(3, 16, 16, 32);
    // Dropping a frame record makes the device form raise, since it counts from each frame's size,
    // while the file form still sums the three stored bitmaps to 240.
    eeprom.graphics[0].frames.pop_back();
    EXPECT_THROW(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), std::out_of_range);
    EXPECT_EQ(eeprom.CalcGraphSize(0, TEEProm::FORM_FILE, false, 3), 240);
}

TEST_F(ItemSizesTest, SizesThatDoNotFit32BitsRaiseInsteadOfWrapping)
{
    // Five frames of 65535 x 65535 pixels: about 2.7 GB in row form.
    AddGraphic(eeprom, Animated(5, 65535, 65535, 0));
    // Each frame needs 8192 bytes per row over 65535 rows, 536862720 bytes, and five of them
    // exceed the int that CalcGraphSize returns, so it raises EVylaError instead of wrapping.
    EXPECT_THROW(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), EVylaError);

    // Three graphics of about 1.6 GB each fit singly but not as a sum.
    eeprom.graphics.clear();
    for (int i = 0; i < 3; ++i)
        AddGraphic(eeprom, Animated(3, 65535, 65535, 0));
    // Each graphic is 55 + 8 + 3 × (27 + 536862720) = 1610588304 bytes, inside an int, but three
    // of them pass 4294967295, so the sum raises with the method name as the prefix of its text.
    device.SetProjectModel(38);
    EXPECT_GT(eeprom.CalcGraphSize(0, TEEProm::FORM_DEVICE, false, 3), 1600000000);
    try {
        eeprom.GetGraphicsSize(false);
        FAIL() << "no error";
    } catch (const EVylaError &e) {
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("TEEProm::GetGraphicsSize() - "))) << e.what();
    }

    // A 4-bit font with three 65535 x 65535 characters: over 6 GB.
    eeprom.graphics.clear();
    eeprom.GraphicCount = 0;
    // Each character is about 2.15 billion bytes, so three exceed 32 bits in both the fonts total
    // and the image total.
    eeprom.fonts.push_back(Font(0x30, 65535, {65535, 65535, 65535}));
    EXPECT_THROW(eeprom.GetFontsSize(false), EVylaError);
    EXPECT_THROW(eeprom.GetImageSize(true, false), EVylaError);

    // Parts that fit singly but not as an image.
    eeprom.fonts = {Font(0x30, 65535, {65535})};
    // One such character, about 2.15 billion, and two graphics, about 3.22 billion together, each
    // fit in 32 bits, but their sum does not, so only the image size and the memory update raise.
    AddGraphic(eeprom, Animated(3, 65535, 65535, 0));
    AddGraphic(eeprom, Animated(3, 65535, 65535, 0));
    EXPECT_NO_THROW(eeprom.GetFontsSize(false));
    EXPECT_NO_THROW(eeprom.GetGraphicsSize(false));
    try {
        eeprom.GetImageSize(false, false);
        FAIL() << "no error";
    } catch (const EVylaError &e) {
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("TEEProm::GetImageSize() - "))) << e.what();
    }
    EXPECT_THROW(eeprom.UpdateMemoryUsage(false, false), EVylaError);
}

TEST_F(ItemSizesTest, GraphicsSizeSumsOverTheTargetFamily)
{
    EXPECT_EQ(eeprom.GetGraphicsSize(false), 0u);
    AddGraphic(eeprom, MonoStill(12, 5, 12));
    AddGraphic(eeprom, Animated(3, 16, 16, 32));
    device.SetProjectModel(38);
    // Model 38 sums the full device forms, 65 + 240, and model 1 the compact ones, 20 + 153; true
    // sums the file forms whatever the model.
    EXPECT_EQ(eeprom.GetGraphicsSize(false), 65u + 240u);
    EXPECT_EQ(eeprom.GetGraphicsSize(true), 67u + 240u);
    device.SetProjectModel(1);
    EXPECT_EQ(eeprom.GetGraphicsSize(false), 20u + 153u);
    EXPECT_EQ(eeprom.GetGraphicsSize(true), 67u + 240u);
}

namespace {
// Expected sizes of one font: device form on models 38 and 10, file form, and device form on model
// 1.
struct FontCase {
    const char *name;
    unifont_t font;
    uint32_t device;
    uint32_t file;
    uint32_t oldestDevice;
};
} // namespace

TEST_F(ItemSizesTest, FontSizesInEveryForm)
{
    // For the 8 x 8 font, 96 characters of 8 bytes give 768: the device form adds a 56-byte
    // header, 824, the file form a 60-byte one, 828, and model 1 a 42-byte one, 810. The 2-bit
    // font needs 2 bytes per row for each width, 3 × 20 = 60, plus three 8-byte character records:
    // 56 + 84 = 140 and 60 + 84 = 144. The Unicode font's 3200 pixel bytes and 800 record bytes
    // give 4060 in the file form, and its device form adds 2058 more, as the empty non-contiguous
    // font does too.
    const FontCase cases[] = {
        {"96 x (8 x 8)", UniformFont(0, 96, 8, 8), 824, 828, 810},
        {"2-bit, widths 5/6/7, height 10", Font(0x01 | 0x10, 10, {5, 6, 7}), 140, 144, 90},
        {"Unicode, 100 x (16 x 16)", UniformFont(0x08, 100, 16, 16), 6118, 4060, 3242},
        // A symbol font counts like any other.
        {"symbol font", UniformFont(0x02, 96, 8, 8), 824, 828, 810},
        {"empty non-contiguous font", Font(0x04, 12, {}), 60 + 2058, 60, 42},
        {"empty proportional font", Font(0x01, 12, {}), 56, 60, 45},
    };
    for (const FontCase &c : cases) {
        SCOPED_TRACE(c.name);
        eeprom.fonts = {c.font};
        device.SetProjectModel(38);
        EXPECT_EQ(eeprom.GetFontSize(c.font, false), c.device);
        EXPECT_EQ(eeprom.GetFontSize(c.font, true), c.file);
        EXPECT_EQ(eeprom.GetFontsSize(false), c.device);
        // Model 10 gives the same device size as 38; model 1 changes only the device form.
        device.SetProjectModel(10);
        EXPECT_EQ(eeprom.GetFontSize(c.font, false), c.device);
        device.SetProjectModel(1);
        EXPECT_EQ(eeprom.GetFontSize(c.font, false), c.oldestDevice);
        EXPECT_EQ(eeprom.GetFontSize(c.font, true), c.file);
    }
}

TEST_F(ItemSizesTest, AFirstUnicodeFontWidensEveryOtherFontsDeviceHeader)
{
    device.SetProjectModel(38);
    eeprom.fonts = {UniformFont(0, 96, 8, 8), Font(0x01 | 0x10, 10, {5, 6, 7})};
    // With no Unicode font in the list each font keeps its own 56-byte device header: 824 + 140.
    EXPECT_EQ(eeprom.GetFontsSize(false), 824u + 140u);
    EXPECT_EQ(eeprom.GetFontsSize(true), 828u + 144u);
    // Once the list holds a Unicode font, every other font's device size takes the 60-byte header,
    // 824 becoming 828 and 140 becoming 144, even through GetFontSize; the file totals are
    // unchanged.
    eeprom.fonts.push_back(UniformFont(0x08, 100, 16, 16));
    EXPECT_EQ(eeprom.GetFontSize(eeprom.fonts[0], false), 828u);
    EXPECT_EQ(eeprom.GetFontsSize(false), 828u + 144u + 6118u);
    EXPECT_EQ(eeprom.GetFontsSize(true), 828u + 144u + 4060u);
    eeprom.fonts.clear();
    EXPECT_EQ(eeprom.GetFontsSize(false), 0u);
}

TEST_F(ItemSizesTest, MacroAndMessageSizes)
{
    eeprom.macros = {Item(QStringLiteral("0123456789"), 12), Item(QString(), 0)};
    eeprom.messages = eeprom.macros;
    device.SetProjectModel(38);
    // On model 38 an item's device size is 42 plus its compiled bytes, 42 + 12 = 54 and 42 + 0 =
    // 42; messages follow the same rule, and a total adds its items, 54 + 42 = 96.
    EXPECT_EQ(eeprom.GetMacroSize(0, false), 54u);
    EXPECT_EQ(eeprom.GetMacroSize(0, true), 62u);
    EXPECT_EQ(eeprom.GetMacroSize(1, false), 42u);
    EXPECT_EQ(eeprom.GetMessageSize(0, false), 54u);
    EXPECT_EQ(eeprom.GetMacrosSize(false), 96u);
    EXPECT_EQ(eeprom.GetMessagesSize(true), 62u + 42u);
    // On model 5 the base drops to 39, giving 51 and 39, while the file form stays at 62.
    device.SetProjectModel(5);
    EXPECT_EQ(eeprom.GetMacroSize(0, false), 51u);
    EXPECT_EQ(eeprom.GetMacroSize(1, false), 39u);
    EXPECT_EQ(eeprom.GetMacroSize(0, true), 62u);

    // An index past the end or below 0 raises std::out_of_range in either form.
    EXPECT_THROW(eeprom.GetMacroSize(2, false), std::out_of_range);
    EXPECT_THROW(eeprom.GetMessageSize(-1, true), std::out_of_range);
    eeprom.macros.clear();
    eeprom.messages.clear();
    EXPECT_EQ(eeprom.GetMacrosSize(false), 0u);
    EXPECT_EQ(eeprom.GetMessagesSize(true), 0u);
}
