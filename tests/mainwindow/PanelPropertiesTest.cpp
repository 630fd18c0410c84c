// The Properties command in the real main window (offscreen) against the
// real simulator plug-ins: the keep-working pop-up and the wait cursor, the
// panel, versions and stored project the dialog shows, the display settings
// it sends into the firmware and its EEPROM, the busy session while it
// reads, its enable rule, and the two roads that open or ask it from the
// device link and the Test button.
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "foundation/FileNames.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "settings/device_properties/DevicePropertiesForm.h"
#include "settings/device_properties/FirmwareUpdateHooks.h"
#include "tests/support/PanelPictureProbe.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/ProgressStatus.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vylatest::WaitUntil;

class PanelPropertiesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("pp") + QByteArray::number(::getpid()));
    }
    void Start(int simulatorPanel)
    {
        TMForm::InstallDeviceParts(true);
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        TMyRegistry registry;
        registry.WriteInteger("PortType", 1, "Preferences");
        registry.WriteInteger("Panel", simulatorPanel, "Simulator");
        registry.WriteInteger("Touch", 1, "Simulator");
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
        TMForm::ClearRegisteredSteps();
        form = std::make_unique<TMForm>(QStringList{});
        TMForm::ClearRegisteredSteps();
        form->show();
        ASSERT_TRUE(WaitUntil([&] { return form->IsStarted(); }));
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDYES;
        form->Project()->defaults_folder = vylatest::ProgramDir() + "/Data/Projects/Defaults";
        page()->SimulatorFolder = vylatest::ProgramDir() + "/SimDLLs";
        properties = std::make_unique<TDevicePropertiesForm>(*form->DeviceComm(), form->EEProm(), form.get());
    }
    void TearDown() override
    {
        properties.reset();
        if (TDevicePage::LastSimulatorState() && form)
            page()->SetSimulatorActive(false);
        user.reset();
        form.reset();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
        SetFirmwareUpdateHooks({});
        // The next test of the run finds the simulator's own defaults again.
        TMyRegistry registry;
        registry.DeleteKey("Panel", "Simulator");
        registry.DeleteKey("Touch", "Simulator");
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }
    TDevicePage *page() const { return form->DevicePageObject(); }
    TKitAction *Action(const char *name) const { return form->FindAction(QString::fromLatin1(name)); }
    bool Enabled(const char *name) const
    {
        TActionUpdater::Instance()->UpdateActionsNow();
        TKitAction *a = Action(name);
        return a && a->isEnabled();
    }
    void RunSimulator()
    {
        ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
        ASSERT_TRUE(WaitUntil([&] { return Enabled("RunSimulatorA"); }, 60000));
        Action("RunSimulatorA")->trigger();
        ASSERT_TRUE(TDevicePage::LastSimulatorState()) << user->texts.join("|").toStdString();
        ASSERT_TRUE(WaitUntil([&] { return Enabled("Get_Vyla_InfoA"); }, 60000));
    }
    // Opens the dialog from the ribbon; body runs while it is up.
    bool Open(const std::function<void(TDevicePropertiesForm &)> &body)
    {
        bool shown = false;
        properties->RunModal = [&](TDevicePropertiesForm &f) {
            shown = true;
            f.show();
            if (body)
                body(f);
            f.hide();
        };
        Action("Get_Vyla_InfoA")->trigger();
        return shown;
    }
    // A catalogue panel of a controller model, with a touch screen.
    int PanelOf(int model)
    {
        for (const auto &p : catalogue_->Get()->Panels)
            if (p.ChipID == model && p.Touch != 0 && p.Visible)
                return p.ID;
        return 0;
    }
    uint8_t *Eeprom() const { return TSimulator::Current()->EepromView(); }
    // Asks the firmware itself, with the session's listening paused.
    uint8_t Ask(bool (TCommands::*query)(uint8_t &))
    {
        TDeviceComm &session = *form->DeviceComm();
        session.SetListenMode(false);
        uint8_t value = 0;
        // The firmware runs at idle priority: on a busy machine a reply may
        // miss its time-out, and the question is asked again.
        EXPECT_TRUE(WaitUntil([&] { return (session.Commands().*query)(value); }, 20000));
        session.SetListenMode(true);
        return value;
    }

    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TMForm> form;
    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TDevicePropertiesForm> properties;
};

TEST_F(PanelPropertiesTest, PropertiesOfTheSimulatedQkm7550AndWhatIsWrittenToIt)
{
    Start(1143);
    // USB with no device: nothing to ask.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    page()->SelectUSB();
    EXPECT_FALSE(Enabled("Get_Vyla_InfoA"));
    ASSERT_NE(page()->Get_Vyla_InfoAGB, nullptr);
    EXPECT_EQ(page()->Get_Vyla_InfoAGB->Action(), Action("Get_Vyla_InfoA"));
    RunSimulator();

    bool idleWhileReading = true, actionWhileReading = true, hintWhileReading = false;
    properties->OnReading = [&](bool on) {
        if (!on)
            return;
        idleWhileReading = form->DeviceComm()->IsIdle();
        actionWhileReading = Enabled("Test_Vyla_A");
        hintWhileReading = form->ProgressStatus() && form->ProgressStatus()->IsActive() && user->waitCursor;
    };
    const TPanelsAndControllersInfo *entry = catalogue_->Get()->FindPanel(1143);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.ControllerLabel->text(), "Vyla controller: QKM7550 ");
        EXPECT_EQ(f.ControllerModelLabel->text(), "Model: QKM7550 ");
        EXPECT_TRUE(f.SerNoLabel->text().startsWith("Serial number: "));
        EXPECT_EQ(f.ResolutionLabel->text(), QString("Resolution: %1 x %2 pixel ").arg(entry->Width).arg(entry->Height));
        EXPECT_EQ(f.SizeLabel->text(), "Display size: " + entry->SizeDescription + " ");
        // The catalogue has no picture of the panel: it is drawn, its
        // display in proportion.
        const QRect glass = vylatest::DisplayAreaOf(f.PanelImage->pixmap().toImage());
        ASSERT_FALSE(glass.isEmpty());
        EXPECT_NEAR(double(glass.width()) / glass.height(), double(entry->Width) / entry->Height, 0.2);
        EXPECT_FALSE(f.PanelImage->isHidden());
        EXPECT_TRUE(f.PanelNameLabel->text().startsWith("Color Vyla panel ")) << f.PanelNameLabel->text().toStdString();
        // This build does not answer the touch type; the panel flags say the
        // simulated panel has touch, and the catalogue that it is resistive.
        EXPECT_EQ(f.PanelNameLabel->text(), "Color Vyla panel " + TPanelsAndControllers::PanelNameForTouch(entry->Name, 1) +
                                                " with resistive touch screen ");
        EXPECT_EQ(f.Texts().link.isEmpty(), entry->URL.isEmpty());
        EXPECT_EQ(f.ReadProtectLabel->text(), "Read back disabled: n/a ");
        EXPECT_EQ(f.DescriptionLabel->text(), "Description: n/a ");
        // The program binds the firmware update page: it shows in its place.
        EXPECT_FALSE(f.Panel8->isHidden());
        EXPECT_FALSE(f.FirmwareVersionLabel->text().contains("n/a"));

        // The display settings reach the firmware at once.
        f.ContrastATB->setValue(128);
        f.IntensityATB->setValue(15);
        EXPECT_EQ(Ask(&TCommands::QueryCN), 128);
        EXPECT_EQ(Ask(&TCommands::QueryCI), 15);
        f.BL_Off_RB->click();
        EXPECT_EQ(f.DisplayValues().backlightState, 0);
        f.SaveSettingsAGB->click();
        EXPECT_EQ(Eeprom()[0], 128);
        EXPECT_EQ(Eeprom()[1], 15);
        EXPECT_EQ(Eeprom()[2], 0);
        EXPECT_EQ(Eeprom()[3], f.DisplayValues().gamma);
        // Restore: the bars follow the EEPROM and the firmware takes the values.
        Eeprom()[0] = 60;
        Eeprom()[1] = 7;
        f.RestoreSettingsAGB->click();
        EXPECT_EQ(f.ContrastATB->value(), 60);
        EXPECT_EQ(f.IntensityATB->value(), 7);
        EXPECT_EQ(Ask(&TCommands::QueryCN), 60);
        EXPECT_TRUE(user->texts.isEmpty()) << user->texts.join("|").toStdString();
    }));
    EXPECT_FALSE(idleWhileReading);
    EXPECT_FALSE(actionWhileReading);
    EXPECT_TRUE(hintWhileReading);
    EXPECT_FALSE(user->waitCursor);
    EXPECT_FALSE(form->ProgressStatus()->IsActive());
    EXPECT_FALSE(form->ProgressStatus()->HintShown());
    EXPECT_TRUE(form->DeviceComm()->ListenMode());

    // A written project: its description, orientation and size.
    ASSERT_TRUE(form->LoadProject(vylatest::CopyOfSample("Sample-QKM75xx.vylp-flash")))
        << user->texts.join("|").toStdString();
    TEEProm &p = *form->EEProm();
    p.SetDescription("Bench demo");
    p.SetOrientation(1);
    p.DataChanged();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("WriteProjectA"); }, 60000));
    user->texts.clear();
    page()->WriteProjectDeviceAGB->click();
    ASSERT_TRUE(WaitUntil([&] { return !user->texts.isEmpty(); }, 60000));
    ASSERT_TRUE(user->texts.last().startsWith("Project successfully written\f")) << user->texts.join("|").toStdString();
    // The restarted firmware serves the link once its start-up is through.
    ASSERT_TRUE(WaitUntil([&] { return form->DeviceComm()->SendNopQuietly(); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return Enabled("Get_Vyla_InfoA"); }, 60000));
    user->texts.clear();
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.DescriptionLabel->text(), "Description: Bench demo ");
        EXPECT_EQ(f.DisplayOrientationLabel->text(), QString::fromUtf8("Display orientation: 90° "));
        EXPECT_EQ(f.ReadProtectLabel->text(), "Read back disabled: No ");
        std::array<uint8_t, 20> header{};
        const QByteArray &stored = f.Information().storedSize;
        ASSERT_EQ(stored.size(), 20);
        std::copy_n(reinterpret_cast<const uint8_t *>(stored.constData()), 20, header.begin());
        const uint32_t size = p.DeviceAddressToOffset(55, header, true);
        EXPECT_EQ(f.ProjectSizeLabel->text(), "Project size: " + FormatByteSize(size, false, false) + " ");
        EXPECT_FALSE(f.ProjectSizeLabel->text().contains("n/a"));
    })) << user->texts.join("|").toStdString();
}

TEST_F(PanelPropertiesTest, TheQkt6390NamesItsTouchAndTheLinkRoadsReachTheDialog)
{
    Start(0);
    const int panelId = PanelOf(39);
    ASSERT_NE(panelId, 0) << "the catalogue has a QKT6390 touch panel";
    TMyRegistry().WriteInteger("Panel", panelId, "Simulator");
    RunSimulator();
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.ControllerLabel->text(), "Vyla controller: QKT6390 ");
        // The catalogue's QKT6390 panel is a PCAP one, and the simulator
        // answers `?TM` with its touch type 2.
        EXPECT_EQ(f.PanelNameLabel->text(), "Color Vyla panel Vyla Colour 7.0 PCAP with PCAP touch screen ");
        EXPECT_FALSE(f.PanelNameLabel->text().contains("resistive"));
        // So the PCAP tuning is read from the controller's EEPROM and shown.
        EXPECT_TRUE(f.PcapLoaded());
        EXPECT_FALSE(f.PCAPPanel->isHidden());
        EXPECT_EQ(f.FingersSSE->Value(), int(Eeprom()[4]));
        EXPECT_EQ(Eeprom()[8], uint8_t(Eeprom()[4] + Eeprom()[5] + Eeprom()[6] + Eeprom()[7]));
    })) << user->texts.join("|").toStdString();
    // A new simulated panel holds its factory touch set-up: nothing was
    // repaired, so nothing was said.
    QCoreApplication::processEvents();
    EXPECT_TRUE(user->texts.filter("PCAP Touch Screen Configuration Set to Default").isEmpty())
        << user->texts.join("|").toStdString();

    // The quick-access entry is the same command.
    EXPECT_TRUE(Action("Get_Vyla_InfoA")->isEnabled());

    // A boot-loader update's end opens the update page.
    int mode = 0;
    properties->RunModal = [&](TDevicePropertiesForm &f) { mode = f.Mode(); };
    ASSERT_TRUE(form->DeviceComm()->OnBootLoaderUpdated);
    form->DeviceComm()->OnBootLoaderUpdated();
    EXPECT_EQ(mode, 1);

    // The Test button's good end asks the update question once.
    int asked = 0;
    TFirmwareUpdateHooks hooks;
    hooks.AskForFirmwareUpdate = [&] { return ++asked > 0; };
    SetFirmwareUpdateHooks(hooks);
    page()->ShowTestState(3);
    ASSERT_TRUE(WaitUntil([&] { return page()->TestTimerMode() == 3; }, 20000));
    EXPECT_EQ(asked, 1);
}

} // namespace
