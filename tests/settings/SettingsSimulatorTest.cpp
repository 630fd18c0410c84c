// The settings frame and the panel properties dialog against the real
// simulator plug-ins: what a user types into the settings is what the
// simulated panel holds after the write, and the properties dialog names a
// simulated panel's touch screen and reads a new panel's touch set-up
// without a repair.
#include "settings/device_properties/DevicePropertiesForm.h"
#include "settings/pages/CategoryList.h"
#include "settings/pages/SettingsFrame.h"
#include "tests/device/SimulatorTestSupport.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/WaitUntil.h"

#include "device/jobs/FlashIO.h"
#include "device/session/DeviceComm.h"
#include "device/sim/CatalogueSimPanels.h"
#include "device/sim/Simulator.h"
#include "image_compiler/ImageCompiler.h"
#include "project/PanelsAndControllers.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace vylatest;

namespace {

class SettingsSimulatorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        frame.reset();
        properties.reset();
        if (simulator)
            session.Comm().Close();
        simulator.reset();
        TMyRegistry registry;
        registry.DeleteKey("Panel", "Simulator");
        registry.DeleteKey("Touch", "Simulator");
    }
    // Loads the panel's plug-in (a fresh EEPROM, as for a new panel) and
    // starts its firmware on the session's channel.
    void StartSimulator(int panelId, int touch)
    {
        TMyRegistry registry;
        registry.WriteInteger("Panel", panelId, "Simulator");
        registry.WriteInteger("Touch", touch, "Simulator");
        session.SetReady(true);
        simulator = std::make_unique<TSimulator>(ProgramDir() + "/SimDLLs", &simPanels);
        session.SetPortType(pk_simulator);
        ASSERT_TRUE(session.Comm().OpenSimulator());
        simulator->SetActive(true);
        ASSERT_TRUE(simulator->StartFirmware());
        ASSERT_TRUE(PumpUntil([&] { return session.Commands().SendNop() == go_ack; }));
    }
    // Opens the properties dialog; body runs while it is up.
    bool OpenProperties(TEEProm *project, const std::function<void(TDevicePropertiesForm &)> &body)
    {
        properties = std::make_unique<TDevicePropertiesForm>(session, project);
        bool shown = false;
        properties->RunModal = [&](TDevicePropertiesForm &f) {
            shown = true;
            f.show();
            // Whatever the reading left to say is said once the dialog is up.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            body(f);
            f.hide();
        };
        properties->ShowDeviceProperties([](void *, bool) {}, this, false);
        return shown;
    }

    TAnsiCodePageScope codePage;
    TProgramCatalogue catalogue;
    TCatalogueSimPanels simPanels{*catalogue.Get()};
    AnsweringUserInteraction user;
    TTestProject test{55};
    TDeviceComm session{test.project.get()};
    std::unique_ptr<TSimulator> simulator;
    std::unique_ptr<TSettingsFrame> frame;
    std::unique_ptr<TDevicePropertiesForm> properties;
};

// Values typed beyond their limits and left by Tab are written to the
// simulated panel within the limits, never as the low byte of the number
// typed (300 used to arrive as 44).
TEST_F(SettingsSimulatorTest, TypedValuesReachThePanelWithinTheirLimits)
{
    StartSimulator(1143, 1);
    if (HasFatalFailure())
        return;
    TEEProm &project = *test.project;
    test.device.SetConnectedModel(55);
    test.device.SetProjectModel(55);
    project.setup_categories = 0xFFFF;

    frame = std::make_unique<TSettingsFrame>(project, [] { return true; });
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->LoadFromProject(true);
    frame->PrepareShow();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

    using Getter = uint32_t (setup_record_t::*)() const;
    const struct {
        TKitSpinEdit *edit;
        const char *typed;
        Getter get;
        uint32_t held;
    } cases[] = {
        {frame->LCDContrastASE, "300", &setup_record_t::contrast, 255},
        {frame->BL_IntensityASE, "999", &setup_record_t::backlight_intensity, 15},
        {frame->BacklightFreqASE, "7", &setup_record_t::backlight_blink_ms, 20},
        {frame->LedBlinkFreqASB, "9999", &setup_record_t::led_blink_ms, 5100},
        {frame->LCDGammaASE, "256", &setup_record_t::gamma, 255},
        {frame->TabSpaceASE, "0", &setup_record_t::tab_width, 1},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < SettingsPageCount; ++i)
            if (frame->ScrollBoxes[size_t(i)]->isAncestorOf(c.edit))
                frame->SettingsAPPList->SelectItem(frame->SettingsAPPList->IndexOf(frame->ListItems[size_t(i)]));
        ASSERT_TRUE(c.edit->isVisibleTo(frame.get())) << c.typed;
        QLineEdit *line = c.edit->LineEdit();
        line->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return line->hasFocus(); })) << c.typed;
        line->selectAll();
        QTest::keyClicks(line, QLatin1String(c.typed));
        QTest::keyClick(line, Qt::Key_Tab);
        EXPECT_EQ(uint32_t(c.edit->Value()), c.held) << c.typed;
    }
    frame->StoreToProject();
    for (const auto &c : cases)
        EXPECT_EQ((project.setup.*c.get)(), c.held) << c.typed;

    ASSERT_TRUE(Compile(project, TCompileContext::For(project), false, false, true));
    const std::vector<uint8_t> image(project.flash_buffer.get(), project.flash_buffer.get() + project.compiled_size);
    TFlashIO jobs{session, &project, {}};
    jobs.PrepareProjectData(project);
    user.texts.clear();
    user.defaultAnswer = IDYES;
    ASSERT_TRUE(jobs.WriteProject(0, true)) << user.texts.join("|").toStdString();
    ASSERT_FALSE(user.texts.isEmpty());
    EXPECT_TRUE(user.texts.last().startsWith("Project successfully written\f")) << user.texts.join("|").toStdString();

    // The panel's flash holds the image, and the image's setup table (the
    // controller's one-byte fields) holds the values within their limits.
    ASSERT_TRUE(std::equal(image.begin(), image.end(), simulator->FlashView()));
    const auto &table = project.target_setup[0];
    const uint8_t *flash = simulator->FlashView();
    ASSERT_NE(std::search(flash, flash + image.size(), table.begin(), table.begin() + TEEProm::TargetTableSize),
              flash + image.size());
    setup_record_t held = project.setup;
    project.SetupFromTarget(held, table.data(), TEEProm::TargetTableSize, 2);
    for (const auto &c : cases)
        EXPECT_EQ((held.*c.get)(), c.held) << c.typed;
}

// The QKM7550 build has no touch type query; the dialog still names the
// simulated panel's touch screen from the panel flags the firmware reports,
// and names none when the simulator runs the panel without touch.
TEST_F(SettingsSimulatorTest, TheQkm7550PanelIsNamedWithItsResistiveTouchScreen)
{
    const TPanelsAndControllersInfo *entry = catalogue.Get()->FindPanel(1143);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->Name.contains("(T)"));
    for (int touch : {1, 0}) {
        SCOPED_TRACE(touch);
        TearDown();
        StartSimulator(1143, touch);
        if (HasFatalFailure())
            return;
        const QString expected =
            touch ? "Color Vyla panel " + TPanelsAndControllers::PanelNameForTouch(entry->Name, 1) +
                        " with resistive touch screen "
                  : "Color Vyla panel " + TPanelsAndControllers::PanelNameForTouch(entry->Name, 0) + " ";
        ASSERT_TRUE(OpenProperties(test.project.get(), [&](TDevicePropertiesForm &f) {
            EXPECT_EQ(f.PanelNameLabel->text(), expected);
            EXPECT_FALSE(f.PcapLoaded());
        })) << user.texts.join("|").toStdString();
    }
}

// A newly started QKT6390 simulator holds its PCAP panel's factory touch
// set-up: the first properties reading loads it as it is, with no repair
// and no warning.
TEST_F(SettingsSimulatorTest, AFreshQkt6390ReadsItsTouchSetUpWithoutARepair)
{
    const TPanelsAndControllersInfo *entry = catalogue.Get()->FindPanel(1153);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->ChipID, 39);
    StartSimulator(1153, 1);
    if (HasFatalFailure())
        return;
    const uint8_t *eeprom = simulator->EepromView();
    ASSERT_NE(eeprom, nullptr);
    EXPECT_GE(eeprom[4], 1);
    EXPECT_LE(eeprom[4], 5);
    EXPECT_EQ(eeprom[8], uint8_t(eeprom[4] + eeprom[5] + eeprom[6] + eeprom[7]));
    const std::vector<uint8_t> factory(eeprom + 4, eeprom + 9);

    ASSERT_TRUE(OpenProperties(test.project.get(), [&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.PanelNameLabel->text(), "Color Vyla panel " + entry->Name + " with PCAP touch screen ");
        EXPECT_TRUE(f.PcapLoaded());
        EXPECT_EQ(f.FingersSSE->Value(), int(factory[0]));
        EXPECT_EQ(f.ThresholdSSE->Value(), int(factory[1]));
        EXPECT_EQ(f.GainSSE->Value(), int(factory[2]));
        EXPECT_EQ(f.OffsetSSE->Value(), int(factory[3]));
    })) << user.texts.join("|").toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join("|").toStdString();
    // Nothing was written over the factory values.
    EXPECT_EQ(std::vector<uint8_t>(eeprom + 4, eeprom + 9), factory);
}

} // namespace
