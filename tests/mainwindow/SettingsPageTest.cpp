// The Settings page in the real main window: reached with Alt then S and
// through a message-box link, edited as a user edits it, and written with
// the project into the real QKM7550 simulator plug-in, whose setup table
// then holds the edited values.
#include "device/link/Commands.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/dialogs/FileIO.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "platform/SharedMailslot.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "settings/core/PortAssignment.h"
#include "settings/core/SetupFields.h"
#include "settings/pages/IpAddressEdit.h"
#include "settings/pages/KeyGrid.h"
#include "settings/pages/SettingsFileDialogs.h"
#include "settings/pages/SettingsFrame.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using vylatest::AnsweringUserInteraction;
using vylatest::WaitUntil;

namespace {

QString SampleProject() { return vylatest::CopyOfSample("Sample-QKM75xx.vylp-flash"); }

class SettingsPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("sp") + QByteArray::number(::getpid()));
    }
    void SetUp() override
    {
        // Device parts go in and the registered steps are cleared before the Settings page steps
        // are registered, so this window starts with only those steps; TearDown undoes all of this
        // in reverse.
        TMForm::InstallDeviceParts(true);
        TMForm::ClearRegisteredSteps();
        RegisterSettingsPageSteps();
        // The updater is created only when none exists yet, and then this fixture owns it; an
        // existing one is shared and left alone.
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
        TMyRegistry registry;
        // These preference values are written in SetUp, before Start creates the window, so each
        // test starts from the same port and simulator choices.
        registry.WriteInteger("Touch", 0, "Simulator");
        registry.WriteInteger("PortType", 2, "Preferences");
        registry.WriteString("ComPortName", QString(), "Preferences");
        registry.WriteString("ComPort", QString(), "Preferences");
        // The catalogue lives from SetUp to TearDown and is released after the window, once the
        // form no longer needs it.
        catalogue_ = std::make_unique<vylatest::TProgramCatalogue>();
    }
    void TearDown() override
    {
        // Clears the file-dialog answers that LinksRibbonActionsAndSettingsFiles installs, so a
        // later test never gets its temporary path.
        SetSettingsFileDialogs({});
        // The answering interaction goes before the window, and the window before the device parts
        // are removed.
        ui.reset();
        form.reset();
        TMForm::ClearRegisteredSteps();
        TMForm::InstallDeviceParts(false);
        catalogue_.reset();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
    }
    // Every test calls Start before it touches form or frame. The window is shown, activated and
    // waited on for up to 60 s. Only then is the answering interaction made, so the answers come
    // from it and not from whatever the window set up while starting.
    void Start()
    {
        form = std::make_unique<TMForm>();
        form->CreateQuickAccessMenu();
        form->show();
        form->activateWindow();
        WaitUntil([&] { return form->IsStarted(); }, 60000);
        ui = std::make_unique<AnsweringUserInteraction>();
        // Both folders point into the program directory, so the defaults and the simulator plug-in
        // are found there.
        form->Project()->defaults_folder = vylatest::ProgramDir() + "/Data/Projects/Defaults";
        form->DevicePageObject()->SimulatorFolder = vylatest::ProgramDir() + "/SimDLLs";
        frame = SettingsFrameOf(*form);
        ASSERT_NE(frame, nullptr);
    }
    // Forces an update pass before reading, so the answer reflects the state just changed and not
    // a pass still pending. It gives false when no action has that name.
    bool Enabled(const char *name) const
    {
        TActionUpdater::Instance()->UpdateActionsNow();
        TKitAction *action = form->FindAction(QString::fromLatin1(name));
        return action && action->isEnabled();
    }
    TDeviceComm &session() const { return *form->DeviceComm(); }
    TEEProm &project() const { return *form->EEProm(); }

    // Declared first, so it is destroyed last; form and ui are already reset in TearDown.
    std::unique_ptr<TActionUpdater> updater_;
    std::unique_ptr<vylatest::TProgramCatalogue> catalogue_;
    std::unique_ptr<TMForm> form;
    std::unique_ptr<AnsweringUserInteraction> ui;
    // Not owned: it points into form and is valid only from Start until TearDown resets the
    // window.
    TSettingsFrame *frame = nullptr;
};

TEST_F(SettingsPageTest, EditsReachTheSimulatorsSetupTable)
{
    Start();
    ASSERT_TRUE(form->LoadProject(SampleProject())) << ui->texts.join("|").toStdString();
    ASSERT_EQ(project().Device().project_model, 55);
    // What the Graphics and Macros pages set stays as it is.
    project().setup.set_startup_picture(0);
    project().setup.set_startup_macro(0);
    project().setup.set_encoder_enabled(0);
    project().setup_categories = 0x02FF;
    frame->LoadFromProject(true);
    const setup_record_t before = project().setup;

    // Alt then S opens the page.
    form->activateWindow();
    // The window must be active, or the Alt and S clicks go to no window and the Settings page
    // never opens.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_Alt);
    QTest::keyClick(form.get(), Qt::Key_S);
    ASSERT_TRUE(WaitUntil([&] { return form->GetRibbonPageIndex() == RibbonPage::Settings; }));
    ASSERT_TRUE(frame->isVisible());

    // Hardware: serial 0 at 57600, the rotary encoder on.
    frame->SelectPage(1);
    // The entry is chosen by its text, so a change in the list's order does not break the test.
    frame->BaudRate_0_ACB->setCurrentIndex(frame->BaudRate_0_ACB->findText(QStringLiteral("57600")));
    // The click lands 8 pixels in, at half the box's height, which is on the box rather than far
    // out on its label.
    QTest::mouseClick(frame->EncoderCB, Qt::LeftButton, {}, QPoint(8, frame->EncoderCB->height() / 2));
    ASSERT_TRUE(frame->EncoderCB->isChecked());
    // Keyboard: key (0, 0) becomes 99.
    frame->SelectPage(7);
    // In decimal format the typed "99" is read as the number 99. The first cell after the fixed
    // rows and columns is key (0, 0), whose byte the test reads at KeyTableOffset.
    frame->SetKeyEditFormat(TKeyFormat::Decimal);
    TKeyGrid *grid = frame->KeyMappingASG;
    grid->setCurrentCell(TKeyGrid::FixedRows, TKeyGrid::FixedColumns);
    grid->setFocus();
    grid->editItem(grid->currentItem());
    ASSERT_NE(grid->Editor(), nullptr);
    QTest::keyClicks(grid->Editor(), QStringLiteral("99"));
    QTest::keyClick(grid->Editor(), Qt::Key_Return);
    // Return commits the edit; the editor going away shows the value was taken, before another
    // page is selected.
    ASSERT_TRUE(WaitUntil([&] { return grid->Editor() == nullptr; }));
    // TCP/IP: a fixed address and a password that shows as dots.
    frame->SelectPage(5);
    // Clicked only when needed, so TCP/IP ends on and DHCP ends off whatever the sample held.
    if (!frame->TcpIPEnabledCB->isChecked())
        frame->TcpIPEnabledCB->click();
    if (frame->DHCP_EnabledCB->isChecked())
        frame->DHCP_EnabledCB->click();
    frame->DeviceAddrAME->setFocus();
    frame->DeviceAddrAME->setCursorPosition(1);
    QTest::keyClicks(frame->DeviceAddrAME, QStringLiteral("192.168.1.20"));
    frame->PasswordModeACB->setCurrentIndex(1);
    frame->PasswordAE->setFocus();
    QTest::keyClicks(frame->PasswordAE, QStringLiteral("secret"));
    EXPECT_EQ(frame->PasswordAE->echoMode(), QLineEdit::Password);
    EXPECT_NE(frame->PasswordAE->displayText(), QStringLiteral("secret"));
    // Display: 90 degrees.
    frame->SelectPage(6);
    frame->OrientationRB[1]->click();
    // Page 2 (I/O) must stay unseen, because the pin check below relies on the encoder's pins
    // being set without it.
    EXPECT_NE(frame->SettingsAPP->currentIndex(), 2) << "the I/O page was never shown";

    // Write from the Device page into the simulator.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    EXPECT_FALSE(frame->isVisible());
    form->FindAction(QStringLiteral("RunSimulatorA"))->trigger();
    ASSERT_NE(TSimulator::Current(), nullptr) << ui->texts.join("|").toStdString();
    // Writing stays disabled until the simulator is connected, which can take up to a minute.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("WriteProjectA"); }, 60000));
    ui->texts.clear();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    // The write can take up to two minutes. Success is read from the last text the window showed,
    // whose part before the form feed is the message title.
    ASSERT_TRUE(WaitUntil([&] { return !ui->texts.isEmpty(); }, 120000));
    ASSERT_TRUE(ui->texts.last().startsWith(QStringLiteral("Project successfully written\f")))
        << ui->texts.join("|").toStdString();
    // The session must be idle before the setup record is read, or the write may still change it.
    ASSERT_TRUE(WaitUntil([&] { return session().IsIdle(); }));

    const setup_record_t &r = project().setup;
    EXPECT_EQ(r.baud_serial0(), 57600u);
    EXPECT_EQ(r.bytes[setup_record_t::KeyTableOffset], 99);
    EXPECT_EQ(r.ip_address(), (std::array<uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(r.orientation(), 1u);
    EXPECT_EQ(r.encoder_enabled(), 85u);
    EXPECT_EQ(r.password(), QByteArrayLiteral("secret"));
    EXPECT_EQ(r.startup_picture(), before.startup_picture());
    EXPECT_EQ(r.startup_macro(), before.startup_macro());
    // The pins obey the encoder's fixed pins without the I/O page shown.
    TPortAssignment rules(project().Device());
    // The options are rebuilt from the written record, with the last one fixed to true. The
    // assertion expects SetAssignment to report false for the pins and masks the write produced.
    const TPortOptions options{r.touch_enabled() != 0, r.serial1_enabled() != 0, r.rs422_enabled() != 0,
                               r.spi_enabled() != 0,   r.i2c_enabled() != 0,     true};
    EXPECT_FALSE(rules.SetAssignment(r.pin_table(), r.startup_high_mask(), r.startup_pulse_mask(), options));

    // The firmware's setup table holds them where the project put them.
    QByteArray block;
    // With listen mode off the session is connected anew, and IdentifyController is polled until
    // it returns 4, because the firmware restarts on the new image.
    session().SetListenMode(false);
    ASSERT_TRUE(session().Connect(1, true));
    // The firmware starts the new image after the write.
    int connected = 0;
    ASSERT_TRUE(WaitUntil([&] { return session().Commands().IdentifyController(connected) == 4; }, 60000));
    ASSERT_TRUE(session().Commands().ReadSetup(block)) << ui->texts.join("|").toStdString();
    TEEProm::TargetTable expected{}, old{};
    // Both the written record and the baseline are converted into the target table layout with the
    // same argument, so their bytes line up with the block read from the firmware.
    TEEProm::SetupToTarget(expected, r, 2);
    TEEProm::SetupToTarget(old, before, 2);
    const int offsets[] = {24, 172, 313, 335, 336, 337, 338, 352};
    for (int offset : offsets) {
        ASSERT_GT(block.size(), offset);
        EXPECT_EQ(uint8_t(block.at(offset)), expected[size_t(offset)]) << offset;
    }
    // At least five of the eight checked bytes must differ from the baseline. Otherwise matching
    // bytes could come from the old setup rather than from the write.
    int changed = 0;
    for (int offset : offsets)
        changed += expected[size_t(offset)] != old[size_t(offset)] ? 1 : 0;
    EXPECT_GE(changed, 5);
    form->FindAction(QStringLiteral("RunSimulatorA"))->trigger();
}

TEST_F(SettingsPageTest, LinksRibbonActionsAndSettingsFiles)
{
    Start();
    // Without a project the file buttons are off.
    EXPECT_FALSE(Enabled("SaveSettingsA"));
    EXPECT_FALSE(Enabled("LoadSettingsA"));
    ASSERT_TRUE(form->LoadProject(SampleProject())) << ui->texts.join("|").toStdString();
    EXPECT_TRUE(Enabled("SaveSettingsA"));
    EXPECT_TRUE(Enabled("AllDefaultA"));

    // "GoSettings:2" from another page shows the I/O page.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    // The number after the link name picks the page inside the Settings frame: 2, then 6.
    form->OnMsgBoxLink(QStringLiteral("GoSettings"), 2);
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Settings);
    EXPECT_EQ(frame->ActivePageNumber(), 2);
    form->OnMsgBoxLink(QStringLiteral("GoSettings"), 6);
    EXPECT_EQ(frame->ActivePageNumber(), 6);

    // The Java debug lock disables the page's tab.
    bool debugging = true;
    // The hook captures the local flag by reference. It is removed again at the end of this block,
    // before the flag goes out of scope.
    TJavaIdeHooks hooks = form->JavaIdeHooks();
    hooks.IsDebugging = [&debugging] { return debugging; };
    form->SetJavaIdeHooks(hooks);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(form->Pager()->TabEnabled(form->PagerIndexOf(RibbonPage::Settings)));
    debugging = false;
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(form->Pager()->TabEnabled(form->PagerIndexOf(RibbonPage::Settings)));
    hooks.IsDebugging = nullptr;
    form->SetJavaIdeHooks(hooks);

    // The category buttons follow the list: off for "Project Settings".
    frame->SelectPage(0);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(frame->CategoryCheckedA->isEnabled());
    EXPECT_FALSE(frame->CategorySetDefaultA->isEnabled());
    frame->SelectPage(7);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(frame->CategoryCheckedA->isEnabled());
    const bool checked = frame->CategoryChecked(8);
    EXPECT_EQ(frame->CategoryCheckedA->isChecked(), checked);
    auto *enable = form->findChild<TGlowButton *>(QStringLiteral("CategoryCheckAGB"));
    ASSERT_NE(enable, nullptr);
    // Two clicks restore the category's first state, so the mask saved below is the project's own.
    enable->click();
    EXPECT_EQ(frame->CategoryChecked(8), !checked);
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_EQ(enable->isChecked(), !checked);
    enable->click();
    EXPECT_EQ(frame->CategoryChecked(8), checked);

    // Save, then Load on another project of the same model, through the
    // program's file dialogs answered with a temporary path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("panel.vylp-sett"));
    // Both callbacks ignore their argument and return the same path, so Save and Load use one file
    // with no dialog shown.
    SetSettingsFileDialogs({[path](int) { return path; }, [path](int) { return path; }});
    frame->SelectPage(1);
    frame->BaudRate_0_ACB->setCurrentIndex(frame->BaudRate_0_ACB->findText(QStringLiteral("57600")));
    frame->DescriptionAE->setText(QStringLiteral("saved settings"));
    form->findChild<TGlowButton *>(QStringLiteral("SaveSettingsAGB"))->click();
    ASSERT_TRUE(QFile::exists(path)) << ui->texts.join("|").toStdString();
    const setup_record_t saved = project().setup;
    const uint32_t mask = project().setup_categories;

    // Reloading the sample drops every edit. Startup picture 1 then differs from the saved 0,
    // which shows that loading the settings keeps the project's own picture.
    ASSERT_TRUE(form->LoadProject(SampleProject()));
    project().setup.set_startup_picture(1);
    frame->LoadFromProject(true);
    // An update pass that ran while the project was closed for the load
    // left Load off; the user clicks once the window has settled.
    TActionUpdater::Instance()->UpdateActionsNow();
    ASSERT_FALSE(form->Project()->IsModified());
    form->findChild<TGlowButton *>(QStringLiteral("LoadSettingsAGB"))->click();
    EXPECT_EQ(project().GetDescription(), QStringLiteral("saved settings"));
    EXPECT_EQ(project().setup_categories, mask);
    EXPECT_EQ(project().setup.baud_serial0(), 57600u);
    EXPECT_EQ(project().setup.startup_picture(), 1);
    setup_record_t expected = saved;
    expected.set_startup_picture(1);
    // Bytes 221 through 237 are left out of the byte-by-byte comparison; the startup picture and
    // the baud rate are checked on their own above.
    for (size_t i = 0; i < setup_record_t::Size; ++i)
        if (i < 221 || i > 237) {
            EXPECT_EQ(project().setup.bytes[i], saved.bytes[i]) << i;
        }
    EXPECT_EQ(frame->BaudRate_0_ACB->currentText(), QStringLiteral("57600"));
    // These pages must be marked modified after the load; pages 3 and 8 are not checked.
    for (int tag : {0, 1, 2, 4, 5, 6, 7, 9})
        EXPECT_TRUE(frame->PageModified(tag)) << tag;

    // The loaded settings are the project's changes: closing the window
    // asks to save them, and Cancel keeps the window and the project.
    EXPECT_TRUE(form->Project()->IsModified());
    ui->texts.clear();
    // Cancel is queued as the only answer, so close returns false and the window and the project
    // stay as they were.
    ui->answers = {IDCANCEL};
    EXPECT_FALSE(form->close());
    ASSERT_FALSE(ui->texts.isEmpty());
    EXPECT_TRUE(ui->texts.first().startsWith(QStringLiteral("Save modified project file?\f")))
        << ui->texts.join("|").toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Project()->IsModified());
    // The flag is cleared before TearDown destroys the window.
    form->EEProm()->SetModified(false);
}

} // namespace
