// The panel properties dialog's headless rules: track bar bytes, the PCAP
// check byte, the project date, the information texts, the monitor fit,
// and the reading job and settings requests against the scripted
// controller behind the real request layer.
#include "settings/device_properties/FirmwareUpdateHooks.h"
#include "settings/device_properties/PanelInformation.h"
#include "settings/device_properties/PanelInformationText.h"
#include "settings/device_properties/PanelSettings.h"
#include "tests/device/LinkFixture.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/ProgramCatalogue.h"

#include "foundation/FileNames.h"
#include "project/PanelsAndControllers.h"
#include "project/ProjectGallery.h"

#include <gtest/gtest.h>

using namespace vylatest;

namespace {

// The track bar cases fix a linear scale between positions 0..maximum and bytes 0..255. For
// example, 5 of 15 gives 5*255/15 = 85 and 14 of 15 gives 238, and each byte maps back to its own
// position.
TEST(PanelSettingsRules, TrackBarBytesAndThePcapCheckByte)
{
    struct Case {
        int position, maximum, byte;
    } cases[] = {{0, 15, 0}, {15, 15, 255}, {5, 15, 85}, {14, 15, 238}, {128, 255, 128}, {255, 255, 255}};
    for (const Case &c : cases) {
        EXPECT_EQ(TrackBarToByte(c.position, c.maximum), c.byte) << c.position << "/" << c.maximum;
        EXPECT_EQ(TrackBarFromByte(c.byte, c.maximum), c.position) << c.byte << "/" << c.maximum;
    }
    // 254 of 15 is 14.94 on the scale, yet the expected position is 14, so the reverse mapping
    // must not round a byte up to the next position.
    EXPECT_EQ(TrackBarFromByte(254, 15), 14);

    // Each PCAP record holds four settings, fingers first, and then a check byte equal to their
    // sum modulo 256. So 2+40+30+20 = 92, and 5+200+100+200 = 505 wraps to 249.
    struct Pcap {
        uint8_t bytes[5];
        bool consistent;
    } pcap[] = {{{2, 40, 30, 20, 92}, true},
                {{0, 0, 0, 0, 0}, false},   // no fingers
                {{6, 0, 0, 0, 6}, false},   // too many
                {{5, 200, 100, 200, 249}, true},
                {{5, 200, 100, 200, 248}, false},
                {{0xFF, 0xFF, 0xFF, 0xFF, 0xFC}, false}};
    // The 0xFF record's check byte matches (4*255 = 1020 wraps to 252 = 0xFC), and the six finger
    // record also sums right. So consistency needs a finger count from 1 to 5 as well as the check
    // byte.
    for (const Pcap &p : pcap)
        EXPECT_EQ(PcapConsistent(p.bytes), p.consistent) << int(p.bytes[0]) << "," << int(p.bytes[4]);
    EXPECT_EQ(PcapChecksum(5, 200, 100, 200), 249);
    // The three backlight states map to these command values, and the mapping is not the identity:
    // state 0 sends 3.
    EXPECT_EQ(BacklightCommand(0), 3);
    EXPECT_EQ(BacklightCommand(1), 1);
    EXPECT_EQ(BacklightCommand(2), 2);
}

TEST(PanelInformationTexts, ProjectDateInTheLocaleAndItsFailures)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // The stored date reads month first: "09.06.11" is shown as the sixth of September in both
    // locales, with the year in the locale's own width.
    EXPECT_EQ(FormatProjectDate("09.06.11", "14:05:30", german), "06.09.11 14:05:30");
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(FormatProjectDate("09.06.11", "14:05:30", english), "06/09/2011 14:05:30");
    for (auto [date, time] : {std::pair<const char *, const char *>{"13.40.11", "14:05:30"},
                              {"09.06.11", "25:00:00"},
                              {"09.06", "14:05:30"},
                              {"09.06.11", "14:05"},
                              {"ab.cd.ef", "14:05:30"},
                              {"", ""}})
        EXPECT_EQ(FormatProjectDate(date, time, german), "???") << date << " " << time;
}

TEST(PanelInformationTexts, BlockTextsEndAtTheirNulTheFieldAndTheBlock)
{
    // The block holds two texts split by a NUL. BlockText takes an offset and a field end, and it
    // stops at whichever comes first: the NUL, the field end or the block end.
    QByteArray block("abc\0def", 7);
    EXPECT_EQ(BlockText(block, 0, 7), "abc");
    EXPECT_EQ(BlockText(block, 4, 7), "def");  // runs to the block's end
    EXPECT_EQ(BlockText(block, 4, 6), "de");   // never into the next field
    EXPECT_EQ(BlockText(block, 4, 100), "def");
    // An offset at or past the block's end, a negative offset and an empty block all give an empty
    // text.
    EXPECT_EQ(BlockText(block, 7, 10), "");
    EXPECT_EQ(BlockText(block, -1, 3), "");
    EXPECT_EQ(BlockText(QByteArray(), 2, 10), "");
}

// With a 536 wide client and a 17 wide scroll bar, the cases fix both thresholds. The client
// height fits while it is at most five sixths of the monitor: 830 fits on 996 but not on 995. A
// scrolling dialog adds the scroll bar's width and gets four fifths of the monitor as height, so
// 995 gives 796.
TEST(PanelInformationTexts, DialogFitsItsMonitor)
{
    struct Case {
        int monitor, client;
        bool scrolling;
        int width, height;
    } cases[] = {{900, 830, true, 536 + 17, 720}, {1000, 830, false, 536, 830}, {996, 830, false, 536, 830},
                 {995, 830, true, 553, 796}, {1900, 1660, true, 553, 1520}, {2000, 1660, false, 536, 1660}};
    for (const Case &c : cases) {
        const TDialogFit fit = FitDialogToMonitor(c.monitor, c.client, 536, 17);
        EXPECT_EQ(fit.scrolling, c.scrolling) << c.monitor;
        EXPECT_EQ(fit.clientWidth, c.width) << c.monitor;
        EXPECT_EQ(fit.clientHeight, c.height) << c.monitor;
    }
}

// What a reading of a family 3 or 4 controller with a project finds.
TPanelInformation Read(int family, int model)
{
    TPanelInformation info;
    info.family = family;
    info.model = model;
    info.hardwareRelease = "1.2";
    info.firmwareVersion = "4.70";
    info.bootLoaderVersion = "1.05";
    info.serialNumber = "VY-1";
    info.width = 480;
    info.height = 272;
    // The setup table is all zero, so the orientation byte at 313 reads 0 until a test sets it.
    info.setupTable = QByteArray(374, '\0');
    info.projectInformation = QByteArray(115, '\0');
    // Byte 1 of the project block must be 1 for the project fields to count. The file name field
    // runs from 10 up to the date at 34, the date field up to the time at 48, and the description
    // starts at 57.
    info.projectInformation[1] = 1;
    info.projectInformation.replace(10, 8, "demo.vyl");
    info.projectInformation.replace(34, 8, "09.06.11");
    info.projectInformation.replace(48, 8, "14:05:30");
    info.projectInformation.replace(57, 6, "Tester");
    // An all-zero stored size block gives an end address of 0 in bytes 12 to 15, which is below
    // the flash start, so the project size reads n/a unless a test fills it.
    info.storedSize = QByteArray(20, '\0');
    return info;
}

// The fixture shares a program catalogue, a test project for model 38 and a German locale, so
// dates in its tests format as dd.MM.yy.
class PanelInformationTextTest : public ::testing::Test {
protected:
    TProgramCatalogue catalogue;
    TTestProject project{38};
    const QLocale locale{QLocale::German, QLocale::Germany};

    // A catalogue panel of the shipped catalogue whose name has the touch marker.
    const TPanelsAndControllersInfo *TouchPanel()
    {
        // Returns the first panel with "(T)" in its name whose ID lies between 1001 and 1254 and
        // is not 1006, or null when none qualifies.
        for (const auto &p : catalogue.Get()->Panels)
            if (p.Name.contains("(T)") && p.ID > 1000 && p.ID < 1255 && p.ID != 1006)
                return &p;
        return nullptr;
    }
};

TEST_F(PanelInformationTextTest, EveryLabelEndsWithOneBlankAndProjectsShowTheirFields)
{
    TPanelInformation info = Read(3, 38);
    info.readBackDisabled = true;
    // Orientation byte 1 is the one shown as 90°.
    info.setupTable[313] = 1;
    const TPanelInfoTexts t = BuildPanelInfoTexts(info, catalogue.Get(), project.project.get(), "Bench", false, locale);
    EXPECT_EQ(t.description, "Description: Tester ");
    EXPECT_EQ(t.fileName, "Original file name: demo.vyl ");
    EXPECT_EQ(t.dateTime, "Project written on: 06.09.11 14:05:30 ");
    EXPECT_EQ(t.orientation, QString::fromUtf8("Display orientation: 90° "));
    EXPECT_EQ(t.readProtect, "Read back disabled: Yes ");
    EXPECT_EQ(t.nameAttached, "Name attached: Bench ");
    EXPECT_EQ(t.resolution, "Resolution: 480 x 272 pixel ");
    EXPECT_EQ(t.controller, "Vyla controller: QKT6380 ");
    EXPECT_EQ(t.model, "Model: QKT6380 ");
    EXPECT_EQ(t.firmwareVersion, "Firmware version: 4.70 ");
    // Each label, project field or not, must end in exactly one blank, never two.
    for (const QString &label :
         {t.panelName, t.nameAttached, t.size, t.resolution, t.controller, t.serialNumber, t.description, t.fileName,
          t.dateTime, t.projectSize, t.orientation, t.readProtect, t.model, t.bootLoaderVersion, t.hardwareRelease,
          t.firmwareVersion}) {
        EXPECT_TRUE(label.endsWith(' ') && !label.endsWith("  ")) << label.toStdString();
    }
    // A field filled to its end stops at the next field.
    info.projectInformation.replace(10, 24, QByteArray(24, 'F'));
    info.projectInformation.replace(34, 14, QByteArray(14, 'D'));
    // A null catalogue, a null project and an empty attached name are all accepted.
    const TPanelInfoTexts full = BuildPanelInfoTexts(info, nullptr, nullptr, {}, false, locale);
    EXPECT_EQ(full.fileName, "Original file name: " + QString(24, 'F') + " ");
    EXPECT_EQ(full.dateTime, "Project written on: ??? ");
    // No catalogue: no name found, no link, no picture.
    EXPECT_FALSE(full.panelFound);
    EXPECT_TRUE(full.link.isEmpty());
    EXPECT_EQ(full.nameAttached, "Name attached: (No Name) ");
}

TEST_F(PanelInformationTextTest, NoProjectOddOrientationAndTheBootLoader)
{
    TPanelInformation info = Read(3, 38);
    info.projectInformation[1] = 2; // not 1: no project
    TPanelInfoTexts t = BuildPanelInfoTexts(info, catalogue.Get(), project.project.get(), {}, false, locale);
    // Each project field shows "n/a" when byte 1 marks no project.
    for (const QString &label : {t.description, t.fileName, t.dateTime, t.projectSize, t.orientation, t.readProtect})
        EXPECT_TRUE(label.endsWith(": n/a ")) << label.toStdString();

    info.projectInformation[1] = 1;
    // Orientation code 4 has no text, so only the label and two blanks remain.
    info.setupTable[313] = 4;
    t = BuildPanelInfoTexts(info, catalogue.Get(), project.project.get(), {}, false, locale);
    EXPECT_EQ(t.orientation, "Display orientation:  ");

    // While the boot loader runs, the panel, its size and its resolution are unknown and the
    // firmware version is n/a, and the mark flag is set.
    info.bootLoader = true;
    t = BuildPanelInfoTexts(info, catalogue.Get(), project.project.get(), {}, false, locale);
    EXPECT_EQ(t.panelName, "Unknown Color Vyla panel  Executing Bootloader ");
    EXPECT_TRUE(t.bootLoaderMark);
    EXPECT_EQ(t.resolution, "Resolution: Unknown ");
    EXPECT_EQ(t.size, "Display size: Unknown ");
    EXPECT_EQ(t.firmwareVersion, "Firmware version: n/a ");
    // The controller's own picture stands in for the panel's.
    EXPECT_FALSE(t.picture.isEmpty());

    // Family 2 with the unlisted type code 250 is named monochrome, where family 3 was named
    // color.
    info.family = 2;
    info.model = 10;
    info.bootLoader = false;
    info.panelTypeCode = 250;
    t = BuildPanelInfoTexts(info, catalogue.Get(), project.project.get(), {}, false, locale);
    EXPECT_EQ(t.panelName, "Unknown Monochrome Vyla panel ");
    EXPECT_FALSE(t.bootLoaderMark);
}

TEST_F(PanelInformationTextTest, CataloguePanelNamesTouchAndOnlyWebLinks)
{
    const TPanelsAndControllersInfo *panel = TouchPanel();
    // The assert stops the test when the catalogue has no such panel, since the rest dereferences
    // it.
    ASSERT_NE(panel, nullptr) << "the shipped catalogue names a touch panel";
    // A panel type code is the catalogue ID less 1000, and CataloguePanelId must map it back.
    int code = panel->ID - 1000;
    ASSERT_EQ(CataloguePanelId(code), panel->ID);
    TPanelInformation info = Read(3, 38);
    info.panelTypeCode = code;
    info.touchType = 2;
    // Each case edits the URL in this copy of the catalogue, so the shared catalogue stays as
    // shipped.
    TPanelsAndControllers edited = *catalogue.Get();
    auto entry = std::find_if(edited.Panels.begin(), edited.Panels.end(), [&](auto &p) { return p.ID == panel->ID; });
    struct Case {
        QString url;
        bool link;
    } cases[] = {{"https://example.org/panels/a", true}, {"http://example.org/b", true}, {"file:///bin/sh", false},
                 {"/bin/sh", false}, {"javascript:alert(1)", false}, {"", false}};
    for (const Case &c : cases) {
        entry->URL = c.url;
        const TPanelInfoTexts t = BuildPanelInfoTexts(info, &edited, project.project.get(), {}, false, locale);
        ASSERT_TRUE(t.panelFound);
        EXPECT_EQ(!t.link.isEmpty(), c.link) << c.url.toStdString();
        // Touch type 2 names the PCAP screen and uses the touch form of the name with argument 1,
        // which drops the "(T)" marker.
        EXPECT_EQ(t.panelName, "Color Vyla panel " + TPanelsAndControllers::PanelNameForTouch(panel->Name, 1) +
                                   " with PCAP touch screen ");
        EXPECT_FALSE(t.panelName.contains("(T)"));
        EXPECT_EQ(t.size, "Display size: " + panel->SizeDescription + " ");
    }
    // Touch type 1 names a resistive screen. Touch type 3 adds no suffix and uses the touch form
    // with argument 0.
    info.touchType = 1;
    EXPECT_TRUE(BuildPanelInfoTexts(info, &edited, nullptr, {}, false, locale)
                    .panelName.endsWith(" with resistive touch screen "));
    info.touchType = 3;
    EXPECT_EQ(BuildPanelInfoTexts(info, &edited, nullptr, {}, false, locale).panelName,
              "Color Vyla panel " + TPanelsAndControllers::PanelNameForTouch(panel->Name, 0) + " ");
    // A monochrome controller names the catalogue entry as it is.
    info.family = 1;
    info.model = 5;
    EXPECT_EQ(BuildPanelInfoTexts(info, &edited, nullptr, {}, false, locale).panelName,
              "Monochrome Vyla panel " + panel->Name + " ");
    // A family 1 controller is shown as QKT41xx.
    EXPECT_EQ(BuildPanelInfoTexts(info, &edited, nullptr, {}, false, locale).controller, "Vyla controller: QKT41xx ");
}

TEST_F(PanelInformationTextTest, ProjectSizeWithinTheModelsFlashOnly)
{
    TPanelInformation info = Read(4, 55);
    // withEnd writes the end address little-endian into bytes 12 to 15 of a fresh block, with the
    // lowest 8 bits in byte 12.
    auto withEnd = [&](uint32_t end) {
        info.storedSize = QByteArray(20, '\0');
        for (int i = 0; i < 4; ++i)
            info.storedSize[12 + i] = char((end >> (8 * i)) & 0xFF);
        return BuildPanelInfoTexts(info, nullptr, project.project.get(), {}, false, locale).projectSize;
    };
    // The size counts four bytes past the end address: an end 996 bytes above 0x60100000 shows as
    // 1000 bytes, formatted by FormatByteSize in the fixture's locale.
    EXPECT_EQ(withEnd(0x60100000u + 996), "Project size: " + FormatByteSize(1000, false, false, locale) + " ");
    // An end below the flash start or beyond the model's flash is no size.
    EXPECT_EQ(withEnd(0x10), "Project size: n/a ");
    // An end past the flash start plus the model's flash size is rejected, just like one below the
    // start.
    EXPECT_EQ(withEnd(0x60100000u + TEEProm::GetFamilyFlashSize(55) + 100), "Project size: n/a ");
}

// ---- against the scripted controller ------------------------------------

class PanelReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scripted controller is installed before TComm is built and the USB devices are
        // enumerated. SetUp fails the test if no device is found or the first one does not open.
        panel.Install();
        comm = std::make_unique<TComm>(0);
        session.comm = comm.get();
        commands = std::make_unique<TCommands>(*comm, &session);
        ASSERT_TRUE(comm->EnumerateUsb() > 0 && comm->OpenUsb(0, false));
    }
    void TearDown() override
    {
        // Commands are destroyed first because they were built on a reference to comm.
        commands.reset();
        comm.reset();
    }
    TPanelRequest Request()
    {
        // The returned request captures this, so it is only usable while the fixture lives.
        return [this](int kind, int value, uint8_t &byte) { return RunPanelRequest(*commands, kind, value, byte); };
    }
    QStringList Sent(const QByteArray &prefix)
    {
        // Sent drops each frame's first byte and keeps the frames whose payload starts with the
        // prefix, as hex. An "EW" frame therefore reads as 4557, then two address bytes, then a
        // value.
        QStringList s;
        for (const QByteArray &f : panel.Frames())
            if (f.mid(1).startsWith(prefix))
                s.append(QString::fromLatin1(f.mid(1).toHex()));
        return s;
    }
    ScriptedController panel;
    FakeSession session;
    std::unique_ptr<TComm> comm;
    std::unique_ptr<TCommands> commands;
};

TEST_F(PanelReadingTest, ReadsTheControllerInItsOrder)
{
    // An empty hardware release from the controller must still read as "1.0".
    panel.hardwareRelease = "";
    panel.contrastAnswer = 77;
    panel.intensityAnswer = 9;
    panel.backlightAnswer = 2;
    panel.gammaAnswer = 140;
    panel.fixedContrastAnswer = -1; // unanswered: adjustable
    panel.touchTypeAnswer = 2;
    int restored = 0;
    int probes = 0;
    TPanelReadSteps steps;
    steps.RestorePcap = [&] { ++restored; };
    // The probe gets the firmware version packed as major*65536 + minor, so "4.70" arrives as
    // 4*65536+70. Its return value becomes the firmware ceiling.
    steps.ProbeCeiling = [&](TCommands &, int model, uint32_t version) {
        ++probes;
        EXPECT_EQ(model, 38);
        EXPECT_EQ(version, 4u * 65536 + 70);
        return 5;
    };
    TPanelInformation info;
    QString error;
    ASSERT_TRUE(ReadPanelInformation(*commands, steps, info, error)) << error.toStdString();
    EXPECT_EQ(info.family, 3);
    EXPECT_EQ(info.model, 38);
    EXPECT_FALSE(info.bootLoader);
    EXPECT_EQ(info.hardwareRelease, "1.0");
    EXPECT_EQ(info.firmwareVersion, "4.70");
    EXPECT_EQ(info.serialNumber, "VY-000123");
    EXPECT_EQ(info.width, 480);
    EXPECT_EQ(info.height, 272);
    EXPECT_EQ(info.panelTypeCode, 17);
    EXPECT_EQ(info.contrast, 77);
    EXPECT_EQ(info.intensity, 9);
    EXPECT_EQ(info.backlightState, 2);
    EXPECT_EQ(info.gamma, 140);
    EXPECT_TRUE(info.gammaApplicable);
    EXPECT_FALSE(info.contrastFixed);
    EXPECT_EQ(info.touchType, 2);
    EXPECT_EQ(info.firmwareCeiling, 5);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(probes, 1);
    // The project information block is read at its full 115 bytes.
    EXPECT_EQ(info.projectInformation.size(), 115);
    // The requests in the controller's order.
    QStringList letters;
    // Frames are compared without their first byte. The reading must send exactly these requests,
    // in this order, starting with the single quote.
    for (const QByteArray &f : panel.Frames())
        letters.append(QString::fromLatin1(f.mid(1)));
    const QStringList expected = {"'", "?C", "?H", "?V", "?b", "?s", "?c", "?ls", "?S", "C?N", "C?I", "C?B",
                                  "C?M", "C?X", "?i", "?D", "?U", "?u", "?TM"};
    EXPECT_EQ(letters, expected);
}

TEST_F(PanelReadingTest, BootLoaderFailuresAndOddVersions)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedController &)> setUp;
        bool ok;
        std::function<void(const TPanelInformation &)> check;
    } cases[] = {
        {"boot loader", [](ScriptedController &c) { c.bootLoader = true; }, true,
         [](const TPanelInformation &i) {
             EXPECT_TRUE(i.bootLoader);
             EXPECT_EQ(i.bootLoaderVersion, "1.05");
             // While the boot loader runs, the firmware version reads "0.0" and only the boot
             // loader version is taken from the controller.
             EXPECT_EQ(i.firmwareVersion, "0.0");
         }},
        {"gamma fixed", [](ScriptedController &c) { c.fixedContrastAnswer = 1; }, true,
         [](const TPanelInformation &i) {
             EXPECT_TRUE(i.contrastFixed);
             EXPECT_FALSE(i.gammaApplicable);
             // When contrast is fixed, gamma does not apply and is reported as 128.
             EXPECT_EQ(i.gamma, 128);
         }},
        {"QKT52xx", [](ScriptedController &c) { c.controllerId = "QKT5210"; c.fixedContrastAnswer = 0; }, true,
         [](const TPanelInformation &i) {
             // A QKT52xx controller id is family 2, where gamma does not apply.
             EXPECT_EQ(i.family, 2);
             EXPECT_FALSE(i.gammaApplicable);
             EXPECT_FALSE(i.contrastFixed);
         }},
        {"unanswered touch type", [](ScriptedController &c) { c.touchTypeAnswer = -1; }, true,
         [](const TPanelInformation &i) { EXPECT_EQ(i.touchType, 3); }},
        {"odd firmware version", [](ScriptedController &c) { c.firmwareVersion = "beta"; }, true,
         [](const TPanelInformation &i) {
             // A version that is not major.minor is kept as text. The probe is skipped, as checked
             // below, and the ceiling stays 0.
             EXPECT_EQ(i.firmwareVersion, "beta");
             EXPECT_EQ(i.firmwareCeiling, 0);
         }},
        {"contrast unanswered", [](ScriptedController &c) { c.contrastAnswer = -1; }, false, {}},
        {"serial unanswered", [](ScriptedController &c) { c.InjectFaultFor("?S", Fault::Silence, 1); }, false, {}},
        {"project block unanswered", [](ScriptedController &c) { c.lowerUSilent = true; }, false, {}},
        {"unknown controller", [](ScriptedController &c) { c.controllerId = "XYZ"; }, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one controller, so each field a case may change is reset before its
        // setUp runs.
        ScriptedController &p = panel;
        p.bootLoader = false;
        p.controllerId = "QKT6380 rev B";
        p.firmwareVersion = "4.70";
        p.fixedContrastAnswer = 1;
        p.contrastAnswer = 1;
        p.touchTypeAnswer = 0;
        p.lowerUSilent = false;
        c.setUp(p);
        int probes = 0;
        TPanelReadSteps steps;
        steps.ProbeCeiling = [&](TCommands &, int, uint32_t version) {
            ++probes;
            // Version 0 returns 7 and any other version returns 3, which shows which version the
            // reader passed.
            return version == 0 ? 7 : 3;
        };
        TPanelInformation info;
        QString error;
        EXPECT_EQ(ReadPanelInformation(*commands, steps, info, error), c.ok);
        if (c.check)
            c.check(info);
        const QString name = QString::fromLatin1(c.name);
        if (name == "boot loader") {
            // The boot loader reading probes with version 0, so its ceiling is the 7 returned for
            // that version.
            EXPECT_EQ(info.firmwareCeiling, 7);
        }
        if (name == "odd firmware version") {
            EXPECT_EQ(probes, 0);
        }
    }
}

TEST_F(PanelReadingTest, DisplaySettingsSaveAndRestoreInTheirOrder)
{
    TDisplayValues values;
    values.backlightState = 0;
    values.contrast = 128;
    values.intensity = 15;
    values.gamma = 99;
    panel.ClearLog();
    ASSERT_TRUE(SaveDisplaySettings(Request(), values, 3));
    // Backlight goes first, to address 2. Then contrast (0x80) goes to 0, intensity (0x0f) to 1
    // and gamma (0x63 = 99) to 3.
    EXPECT_EQ(Sent("EW"), QStringList({"4557000200", "4557000080", "455700010f", "4557000363"}));
    std::vector<uint8_t> e = panel.EepromCopy();
    // EEPROM bytes 0 to 3 thus hold contrast, intensity, backlight and gamma.
    EXPECT_EQ(std::vector<uint8_t>(e.begin(), e.begin() + 4), std::vector<uint8_t>({128, 15, 0, 99}));
    // The oldest families keep no gamma.
    panel.ClearLog();
    ASSERT_TRUE(SaveDisplaySettings(Request(), values, 2));
    // Family 2 skips the gamma write, leaving three frames.
    EXPECT_EQ(Sent("EW").size(), 3);

    // The bytes 0x10, 7, 5 and 0x44 at addresses 0 to 3 are read back in the order they are saved,
    // address 2 first.
    panel.SetEeprom(0, QByteArray("\x10\x07\x05\x44", 4));
    TDisplayValues read;
    panel.ClearLog();
    ASSERT_TRUE(RestoreDisplaySettings(Request(), read, 4));
    EXPECT_EQ(Sent("ER"), QStringList({"45520002", "45520000", "45520001", "45520003"}));
    EXPECT_EQ(read.backlightState, 5);
    EXPECT_EQ(read.contrast, 0x10);
    EXPECT_EQ(read.intensity, 7);
    EXPECT_EQ(read.gamma, 0x44);

    // A failure stops at that address and changes nothing.
    panel.InjectFaultFor("EW", Fault::Nack, 1);
    panel.ClearLog();
    EXPECT_FALSE(SaveDisplaySettings(Request(), values, 3));
    EXPECT_EQ(Sent("EW").size(), 1);
    // The fault is keyed to the read of address 1, which comes after the backlight and contrast
    // reads.
    panel.InjectFaultFor(QByteArray("ER\x00\x01", 4), Fault::Silence, 1);
    TDisplayValues kept = read;
    EXPECT_FALSE(RestoreDisplaySettings(Request(), kept, 4));
    EXPECT_EQ(kept.contrast, read.contrast);
    EXPECT_EQ(kept.backlightState, read.backlightState);
}

TEST_F(PanelReadingTest, PcapRestoreRepairsOnceAndSaveWritesTheCheckByte)
{
    struct Case {
        const char *name;
        int touchType;
        QByteArray eeprom;
        TPcapRestoreResult result;
        bool defaults;
        TPcapValues values;
    } cases[] = {
        {"consistent", 2, QByteArray("\x02\x28\x1E\x14\x5C", 5), TPcapRestoreResult::Loaded, false, {2, 40, 30, 20}},
        {"repaired", 2, QByteArray(5, '\0'), TPcapRestoreResult::Loaded, true, {1, 30, 20, 0}},
        {"resistive", 1, QByteArray("\x02\x28\x1E\x14\x5C", 5), TPcapRestoreResult::NotPcap, false, {}},
        {"unanswered", -1, QByteArray("\x02\x28\x1E\x14\x5C", 5), TPcapRestoreResult::NotPcap, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel.touchTypeAnswer = c.touchType;
        panel.SetEeprom(4, c.eeprom);
        panel.ClearLog();
        TPcapValues values;
        bool defaults = false;
        EXPECT_EQ(RestorePcapSettings(Request(), values, defaults), c.result);
        EXPECT_EQ(defaults, c.defaults);
        EXPECT_EQ(Sent("EPD").size(), c.defaults ? 1 : 0);
        if (c.result == TPcapRestoreResult::Loaded) {
            EXPECT_EQ(values.fingers, c.values.fingers);
            EXPECT_EQ(values.threshold, c.values.threshold);
            EXPECT_EQ(values.gain, c.values.gain);
            EXPECT_EQ(values.offset, c.values.offset);
            EXPECT_EQ(Sent("ER").size(), c.defaults ? 10 : 5);
        }
    }
    // A controller whose repair does not hold: one EPD, then it gives up.
    panel.touchTypeAnswer = 2;
    panel.SetEeprom(4, QByteArray(5, '\0'));
    panel.InjectFaultFor("EPD", Fault::Silence, 1);
    panel.ClearLog();
    TPcapValues values;
    bool defaults = false;
    EXPECT_EQ(RestorePcapSettings(Request(), values, defaults), TPcapRestoreResult::Failed);

    TPcapValues save{5, 200, 100, 200};
    panel.ClearLog();
    ASSERT_TRUE(SavePcapSettings(Request(), save));
    // The save writes addresses 4 to 8: 5, 200 (c8), 100 (64), 200, and then the check byte 249
    // (f9) that PcapChecksum gives for them.
    EXPECT_EQ(Sent("EW"), QStringList({"4557000405", "45570005c8", "4557000664", "45570007c8", "45570008f9"}));
    // Afterwards the controller has seen finger count 5 set and exactly one touch test run.
    EXPECT_EQ(panel.FingersSet().last(), 5);
    EXPECT_EQ(panel.TouchTests(), 1);
}

} // namespace
