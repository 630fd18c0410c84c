// Which models have which features, what the project uses, the report of
// what a model lacks, and the small capability and content queries.
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/LinkState.h"
#include "tests/project/ProjectFixtures.h"

#include "foundation/Characters.h"
#include "foundation/Digest.h"
#include "foundation/Error.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vylatest;

namespace {

// The TEEProm is built over the fixture's device, so device must be declared before eeprom:
// members are constructed in declaration order. user records the message-box texts, their flags
// and the keep-alive count that the tests read back.
struct FeaturesTest : ::testing::Test {
    TDevice device;
    TEEProm eeprom{device};
    AnsweringUserInteraction user;
};

// A report that lists several items puts Separator between items and Bullet before each one.
// Indent continues an item after its <BR> break. Reports are compared character for character, so
// these strings must match the produced text exactly.
const QString Separator = QStringLiteral("<FONT size=\"12\"><BR></FONT><FONT size=\"8\" color=color=\"#000000\">");
const QString Bullet = QStringLiteral("\u2022<IND x=\"10\">");
const QString Indent = QStringLiteral("<IND x=\"10\">");

} // namespace

// Character f of each row's string is '1' exactly when model supports feature f. The named helpers
// are then checked against positions 5 to 10 of the same string.
TEST_F(FeaturesTest, FeatureTableOverModels)
{
    struct Row {
        int model;
        const char *features; // features 0 to 12
    };
    const Row rows[] = {
        {0, "1010000000101"},  {1, "1000000000001"},  {10, "1010000000101"}, {32, "1110000001101"},
        {35, "1111100010101"}, {36, "1011100000101"}, {38, "1111111110101"}, {39, "1111111110111"},
        {40, "1011100000101"}, {55, "1111110110111"},
    };
    for (const Row &r : rows) {
        for (int f = 0; f <= 12; ++f)
            EXPECT_EQ(TEEProm::SupportsFeature(r.model, f), r.features[f] == '1') << "model " << r.model << " feature " << f;
        EXPECT_EQ(TEEProm::SupportsSdCardGraphics(r.model), r.features[5] == '1') << r.model;
        EXPECT_EQ(TEEProm::HasBlockIndexedFlash(r.model), r.features[6] == '1') << r.model;
        EXPECT_EQ(TEEProm::SupportsEthernet(r.model), r.features[7] == '1') << r.model;
        EXPECT_EQ(TEEProm::SupportsReadBackLock(r.model), r.features[8] == '1') << r.model;
        EXPECT_EQ(TEEProm::SupportsUsbStartupPort(r.model), r.features[9] == '1') << r.model;
        EXPECT_EQ(TEEProm::SupportsSpiStartupPort(r.model), r.features[10] == '1') << r.model;
    }
    // A negative feature number counts as supported.
    EXPECT_TRUE(TEEProm::SupportsFeature(1, -1));
    // Model 1 ("1000000000001") supports only features 0 and 12, which leaves 11 of the 13
    // unsupported under a full mask. Model 39 lacks only feature 9, which gives 1. Mask 0xF001
    // selects bit 0 and bits 12 to 15; model 1 has 0 and 12, and bits above 12 are not counted, so
    // the result is 0.
    EXPECT_EQ(TEEProm::CountUnsupportedFeatures(1, 0xFFFF), 11);
    EXPECT_EQ(TEEProm::CountUnsupportedFeatures(39, 0xFFFF), 1);
    EXPECT_EQ(TEEProm::CountUnsupportedFeatures(1, 0xF001), 0);
}

TEST_F(FeaturesTest, WhatTheProjectUses)
{
    // An empty project uses no feature under any mask.
    EXPECT_EQ(eeprom.CountUsedFeatures(0xFFFF), 0);
    AddGraphic(eeprom, MonoStill(8, 8, 8));
    eeprom.fonts = {UniformFont(0x10, 3, 8, 33)}; // 2 bits per pixel, 33 high
    eeprom.messages = {Item(QStringLiteral("x"), 1, 65001)};
    EXPECT_TRUE(eeprom.UsesFeature(2));
    EXPECT_TRUE(eeprom.UsesFeature(3));
    EXPECT_TRUE(eeprom.UsesFeature(4));
    EXPECT_FALSE(eeprom.UsesFeature(1));
    EXPECT_FALSE(eeprom.UsesFeature(11));
    EXPECT_FALSE(eeprom.UsesFeature(12));
    AddGraphic(eeprom, Colour(10, 1));
    // The colour graphic adds one used feature to the three seen above and sets uses_colour.
    EXPECT_EQ(eeprom.CountUsedFeatures(0xFFFF), 4);
    EXPECT_TRUE(eeprom.uses_colour);
    // From here on the project has a Java app. ProjectHasJava is static, so this is process-wide
    // state and not state held by the fixture's eeprom.
    FixedJavaApp java(true, 100);
    EXPECT_EQ(eeprom.CountUsedFeatures(0xFFFF), 5);
    EXPECT_EQ(eeprom.CountUsedFeatures(1u << 11), 1);
    EXPECT_FALSE(eeprom.UsesFeature(5)); // nothing marks the SD-card feature as used
}

TEST_F(FeaturesTest, ReportForOneMissingFeatureHasNoBullets)
{
    AddGraphic(eeprom, Colour(10, 1));
    QString report;
    // Model 10 lacks colour and nothing else the project needs. A single missing item gives
    // heading, form feed, then the bare sentence. Because an out text is given, no message box is
    // shown.
    EXPECT_FALSE(eeprom.CheckControllerSupport(10, true, QStringLiteral("Heading"), &report));
    EXPECT_EQ(report, QStringLiteral("Heading\fThis Vyla controller can not show color images."));
    EXPECT_TRUE(user.texts.isEmpty());

    report = QStringLiteral("untouched");
    // Model 38 supports colour. On success the out text is not written, so the earlier value
    // remains.
    EXPECT_TRUE(eeprom.CheckControllerSupport(38, true, QStringLiteral("Heading"), &report));
    EXPECT_EQ(report, QStringLiteral("untouched"));
}

TEST_F(FeaturesTest, ReportForSeveralMissingFeaturesIsBulleted)
{
    AddGraphic(eeprom, Colour(10, 1));
    eeprom.fonts = {UniformFont(0, 3, 40, 40)};
    QString report;
    // The false argument skips the flash size check. Model 1 fails on the colour graphic and on
    // the 40-pixel font, which gives two bulleted items.
    EXPECT_FALSE(eeprom.CheckControllerSupport(1, false, QStringLiteral("Heading"), &report));
    EXPECT_EQ(report, QStringLiteral("Heading\f") + Bullet + QStringLiteral("This Vyla controller can not show color images.")
                          + Separator + Bullet + QStringLiteral("This Vyla controller does not support fonts<BR>")
                          + Indent + QStringLiteral("with character sizes higher than 32 pixel."));

    // All six, in the report's order, whatever order they are found in.
    FixedJavaApp java(true, 100);
    eeprom.fonts = {UniformFont(0x18, 3, 40, 40)}; // Unicode, 2 bits per pixel
    eeprom.UsedFlashSize = 2000;
    eeprom.flash_size = 1000;
    EXPECT_FALSE(eeprom.CheckControllerSupport(1, true, QStringLiteral("H"), &report));
    const QStringList items = {
        Bullet + QStringLiteral("This Vyla controller can not show color images."),
        Bullet + QStringLiteral("This Vyla controller doesn't support Java."),
        Bullet + QStringLiteral("This Vyla controller does not support fonts<BR>") + Indent
            + QStringLiteral("with character sizes higher than 32 pixel."),
        Bullet + QStringLiteral("This Vyla controller does not support anti-aliased fonts."),
        Bullet + QStringLiteral("This Vyla controller does not support Unicode<BR>") + Indent
            + QStringLiteral("fonts and messages."),
        Bullet + QStringLiteral("Data size exceeds available flash memory size."),
    };
    // Items are joined by Separator, with none before the first item or after the last.
    EXPECT_EQ(report, QStringLiteral("H\f") + items.join(Separator));
}

TEST_F(FeaturesTest, JavaAppsNeedAJavaModel)
{
    QString report;
    EXPECT_TRUE(eeprom.CheckControllerSupport(38, false, QStringLiteral("H"), &report)); // no Java IDE, no App
    FixedJavaApp java(true, 100);
    // Models 39 and 55 have '1' at position 11 of their table rows and model 38 has '0'. This
    // matches the Java check passing on the first two and failing on 38.
    EXPECT_TRUE(eeprom.CheckControllerSupport(39, false, QStringLiteral("H"), &report));
    EXPECT_TRUE(eeprom.CheckControllerSupport(55, false, QStringLiteral("H"), &report));
    EXPECT_FALSE(eeprom.CheckControllerSupport(38, false, QStringLiteral("H"), &report));
    EXPECT_EQ(report, QStringLiteral("H\fThis Vyla controller doesn't support Java."));
    EXPECT_TRUE(TEEProm::ProjectHasJava());
}

TEST_F(FeaturesTest, SizeCheck)
{
    eeprom.flash_size = 0x1FF4000;
    eeprom.UsedFlashSize = 0x1FF4001;
    eeprom.TotalSize = 0x1FF4001;
    QString report;
    // The used size exceeds flash_size by one byte. It fails only when the size check argument is
    // true.
    EXPECT_TRUE(eeprom.CheckControllerSupport(38, false, QStringLiteral("H"), &report));
    EXPECT_FALSE(eeprom.CheckControllerSupport(38, true, QStringLiteral("H"), &report));
    EXPECT_EQ(report, QStringLiteral("H\fData size exceeds available flash memory size."));

    // The graphics on the card do not count against a model that keeps
    // them there; they do against one that cannot.
    eeprom.UsedFlashSize = 1000;
    eeprom.TotalSize = 0x3000000;
    // Model 38 has feature 5 (SD-card graphics) and 35 does not. So 38 passes with only
    // UsedFlashSize (1000) fitting, while 35 fails because TotalSize 0x3000000 exceeds flash_size.
    EXPECT_TRUE(eeprom.CheckControllerSupport(38, true, QStringLiteral("H"), &report));
    EXPECT_FALSE(eeprom.CheckControllerSupport(35, true, QStringLiteral("H"), &report));

    // Without an out text the report goes to the message box.
    EXPECT_FALSE(eeprom.CheckControllerSupport(35, true, QStringLiteral("H"), nullptr));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], QStringLiteral("H\fData size exceeds available flash memory size."));
    EXPECT_EQ(user.lastFlags, 0x10u);
}

// ------------------------------------------------------------------ queries

TEST_F(FeaturesTest, Description)
{
    eeprom.SetDescription(QString(40, QLatin1Char('x')));
    // Forty characters are cut to 31, and the byte after them is zero. The description therefore
    // occupies panel_info[57..88], with room for a terminator.
    EXPECT_EQ(eeprom.GetDescription(), QString(31, QLatin1Char('x')));
    EXPECT_EQ(eeprom.panel_info[57 + 31], 0);

    eeprom.SetDescription(QStringLiteral("Gr\u00f6\u00dfe \u20ac"));
    EXPECT_EQ(eeprom.GetDescription(), QStringLiteral("Gr\u00f6\u00dfe \u20ac"));
    // G and r take offsets 57 and 58, so the one-byte ö lands at 57 + 2. The € also survives the
    // round trip.
    EXPECT_EQ(eeprom.panel_info[57 + 2], 0xF6); // one byte in the ANSI page

    // An empty description zeroes the whole 32-byte field, not just its first byte.
    eeprom.SetDescription(QString());
    for (size_t i = 57; i < 89; ++i)
        EXPECT_EQ(eeprom.panel_info[i], 0) << i;

    // A double-byte page is cut at the last whole character.
    const QString kanji = QString(16, QChar(0x65E5));
    // Sixteen two-byte characters would need 32 bytes, so 15 whole ones (30 bytes) are kept. After
    // the one-byte 'a', 1 + 15 × 2 = 31 fits exactly and the sixteenth character is dropped.
    EXPECT_EQ(TEEProm::DescriptionBytes(kanji, 932).size(), 30);
    const QByteArray cut = TEEProm::DescriptionBytes(QStringLiteral("a") + kanji, 932);
    EXPECT_EQ(cut.size(), 31);
    EXPECT_EQ(CodePageToUnicode(cut, 932), QStringLiteral("a") + QString(15, QChar(0x65E5)));
}

TEST_F(FeaturesTest, Orientation)
{
    eeprom.setup.set_orientation(1);
    eeprom.setup_categories = 0x0101;
    // Setting the orientation that setup already holds leaves setup_categories alone.
    eeprom.SetOrientation(1);
    EXPECT_EQ(eeprom.setup_categories, 0x0101u);
    eeprom.SetOrientation(3);
    EXPECT_EQ(eeprom.GetOrientation(), 3u);
    // A real change adds bit 0x0004: 0x0101 | 0x0004 = 0x0105.
    EXPECT_EQ(eeprom.setup_categories, 0x0105u);
}

namespace {

// Installs itself as the process-wide link state for its lifetime and puts back the previous state
// in its destructor. Each instance must therefore be destroyed in reverse order of creation. It
// reports a simulator target whose flash base is the value it was given.
class SimulatorLink : public ILinkState {
public:
    explicit SimulatorLink(uint32_t base) : base_(base) { previous_ = SetLinkState(this); }
    ~SimulatorLink() override { SetLinkState(previous_); }
    bool IsSimulatorTarget() const override { return true; }
    uint32_t SimulatorFlashBase() const override { return base_; }

private:
    uint32_t base_;
    ILinkState *previous_ = nullptr;
};

// A zeroed 20-byte header with only the address written, at byte 12.
std::array<uint8_t, 20> Header(uint32_t address)
{
    std::array<uint8_t, 20> h{};
    vylabytes::PutU32(h.data() + 12, address);
    return h;
}

} // namespace

TEST_F(FeaturesTest, DeviceAddressToOffset)
{
    // Each case fits address minus the model's flash base plus 4. For example, 0x90001000 −
    // 0x90000000 + 4 = 0x1004, and for model 10, 0x20100 − 0x20000 + 4 = 0x104.
    EXPECT_EQ(eeprom.DeviceAddressToOffset(38, Header(0x90001000u), false), 0x1004u);
    EXPECT_EQ(eeprom.DeviceAddressToOffset(39, Header(0x90001000u), false), 0x1004u);
    EXPECT_EQ(eeprom.DeviceAddressToOffset(10, Header(0x20100u), false), 0x104u);
    EXPECT_EQ(eeprom.DeviceAddressToOffset(55, Header(0x60100010u), false), 0x14u);
    EXPECT_EQ(eeprom.DeviceAddressToOffset(35, Header(0xC0000010u), false), 0x14u);
    // Below the base the size wraps, as the caller shows it.
    EXPECT_EQ(eeprom.DeviceAddressToOffset(38, Header(0x80000000u), false), 0xF0000004u);

    SimulatorLink simulator(0x10000000u);
    // For model 32 the simulator flag gives the same offset either way, so this model's base does
    // not come from the simulator.
    EXPECT_EQ(eeprom.DeviceAddressToOffset(32, Header(0xC0000010u), true), 0x14u);
    EXPECT_EQ(eeprom.DeviceAddressToOffset(32, Header(0xC0000010u), false), 0x14u);
    // With the flag true, models 38 and 35 take the simulator base 0x10000000: 0x10000100 −
    // 0x10000000 + 4 = 0x104.
    EXPECT_EQ(eeprom.DeviceAddressToOffset(38, Header(0x10000100u), true), 0x104u);
    EXPECT_EQ(eeprom.DeviceAddressToOffset(35, Header(0x10000100u), true), 0x104u);
    EXPECT_EQ(eeprom.SelectFlashBase(0x90000000u, false), 0x90000000u);
    EXPECT_EQ(eeprom.SelectFlashBase(0x90000000u, true), 0x10000000u);

    // The oldest family and unknown models read the paged pointer.
    std::array<uint8_t, 20> paged{};
    paged[11] = 3;
    paged[12] = 0x80;
    paged[13] = 0x10;
    paged[14] = 0xEE;
    for (int model : {1, 5, 8, 0, 77})
        EXPECT_EQ(eeprom.DeviceAddressToOffset(model, paged, false), 0x14u) << model;
    // Changing only byte 11 from 3 to 10 makes the conversion throw instead of returning an
    // offset.
    paged[11] = 10;
    EXPECT_THROW(eeprom.DeviceAddressToOffset(1, paged, false), EVylaError);
}

TEST_F(FeaturesTest, UnicodeQueries)
{
    eeprom.macros = {Item(QStringLiteral("m"), 1, 65001)};
    eeprom.messages = {Item(QStringLiteral("a"), 1, 0), Item(QStringLiteral("b"), 1, 1252)};
    // Messages on code pages 0 and 1252 are not Unicode. The macro on 65001 does not make
    // UsesUnicode true either, so macros are not consulted.
    EXPECT_FALSE(eeprom.MessagesUseUnicode());
    EXPECT_FALSE(eeprom.UsesUnicode());
    eeprom.messages.push_back(Item(QStringLiteral("c"), 1, 65001));
    EXPECT_TRUE(eeprom.MessagesUseUnicode());
    EXPECT_TRUE(eeprom.UsesUnicode());
    eeprom.messages.clear();

    eeprom.fonts = {UniformFont(0x01, 3, 8, 8)};
    EXPECT_FALSE(eeprom.FontsUseUnicode());
    // Font property bits 0x04 and 0x08 each mark a Unicode font on their own, while 0x01 does not.
    for (uint32_t bits : {0x04u, 0x08u}) {
        eeprom.fonts.push_back(UniformFont(bits, 3, 8, 8));
        EXPECT_TRUE(eeprom.FontsUseUnicode());
        EXPECT_TRUE(eeprom.UsesUnicode());
        eeprom.fonts.pop_back();
    }
}

TEST_F(FeaturesTest, ImageDigest)
{
    const QByteArray image("an image of the project");
    uint8_t digest[16];
    CalcMD5(image.constData(), image.size(), digest);
    // The image digest check reads a four-byte signature at the start of device_header and a
    // 16-byte digest at byte 119.
    std::memcpy(eeprom.device_header.data(), "lpvy", 4);
    std::memcpy(eeprom.device_header.data() + 119, digest, 16);

    // A match needs ImagePresent, a non-null digest, the expected signature and all 16 digest
    // bytes equal. Each following check breaks exactly one of these.
    EXPECT_FALSE(eeprom.ImageMatchesDigest(digest)); // no image built yet
    eeprom.ImagePresent = true;
    EXPECT_TRUE(eeprom.ImageMatchesDigest(digest));
    EXPECT_FALSE(eeprom.ImageMatchesDigest(nullptr));
    uint8_t other[16];
    std::memcpy(other, digest, 16);
    other[15] ^= 1;
    EXPECT_FALSE(eeprom.ImageMatchesDigest(other));
    std::memcpy(eeprom.device_header.data(), "yvpl", 4);
    EXPECT_FALSE(eeprom.ImageMatchesDigest(digest));
}

TEST_F(FeaturesTest, RotaryEncoder)
{
    struct Case {
        uint32_t word;
        int model;
        bool enabled;
    };
    // The same word 85 enables the encoder on models 35 and 55 but not on 32, so the result
    // depends on the model as well as the word.
    for (const Case &c : {Case{85, 35, true}, Case{85, 55, true}, Case{1, 38, false}, Case{85, 32, false},
                          Case{0, 39, false}}) {
        eeprom.setup.set_encoder_enabled(c.word);
        // eeprom was built over this device, so changing the device's model changes what
        // RotaryEncoderEnabled sees.
        device.SetProjectModel(c.model);
        EXPECT_EQ(eeprom.RotaryEncoderEnabled(), c.enabled) << c.word << " " << c.model;
    }
}

TEST_F(FeaturesTest, CharacterOrderings)
{
    unichar_data_t low, high;
    low.code = 0x0041;
    high.code = 0xFF00;
    EXPECT_TRUE(CharCodeLess(low, high));
    EXPECT_FALSE(CharCodeLess(high, low));
    // A code is not less than itself, as a strict ordering for sorting requires.
    EXPECT_FALSE(CharCodeLess(low, low));

    // The counter is process-wide: wherever it stands, 2000 calls meet
    // exactly two multiples of 1000.
    for (int run = 0; run < 3; ++run) {
        // The count is reset each run, so only this run's keep-alives are measured.
        user.keepAlives = 0;
        for (int i = 0; i < 2000; ++i)
            EXPECT_TRUE(CharCodeLessWithPump(low, high));
        EXPECT_EQ(user.keepAlives, 2);
        CharCodeLessWithPump(high, low); // shift the start
    }
}
