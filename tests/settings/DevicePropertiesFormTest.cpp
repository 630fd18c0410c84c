// The panel properties dialog against the scripted controller behind the
// real device session (USB): what it shows, the display and PCAP settings
// it sends and stores, its failures, its keys, its update place and its
// size at 200 %.
#include "settings/device_properties/DevicePropertiesForm.h"
#include "settings/device_properties/FirmwareUpdateHooks.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/ProgramCatalogue.h"
#include "tests/support/WaitUntil.h"

#include "device/link/LinkHooks.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/Popup.h"
#include "ui/Styles.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/SpinEdit.h"
#include "project/ProjectGallery.h"

#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace vylatest;

namespace {

class DevicePropertiesFormTest : public ::testing::Test {
protected:
    // Each test starts from a deleted Config.ini with a USB port type and a recent device serial,
    // so enumeration selects the scripted controller at index 0.
    void SetUp() override
    {
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        TMyRegistry().WriteString("RecentUSBDevice", "VY-000123", "Preferences");
        TMyRegistry().WriteInteger("PortType", 1, "Preferences");
        panel.Install();
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
        session->EnumerateDevices(false);
        ASSERT_EQ(session->Selected(), 0);
        popup = std::make_unique<TPopup>();
    }
    void TearDown() override
    {
        // The form is built on *session, so it goes first. Clearing the update hooks and the DPI
        // override keeps later tests on defaults.
        form.reset();
        popup.reset();
        session.reset();
        SetFirmwareUpdateHooks({});
        SetLogicalDpiOverride(0);
    }
    // Opens the dialog; body runs while it is up (in place of its modal loop).
    bool Open(const std::function<void(TDevicePropertiesForm &)> &body, bool afterBootLoader = false)
    {
        // The form is built once and kept, so repeated Open calls in one test reuse the same
        // dialog, as the contrast cases do.
        if (!form)
            form = std::make_unique<TDevicePropertiesForm>(*session, project.project.get());
        bool shown = false;
        // Stands in for the modal loop: shows the form and waits until it is visible. It then
        // clears the controller log, so Sent sees only frames from then on, runs the body, and
        // hides the form to return.
        form->RunModal = [&](TDevicePropertiesForm &f) {
            shown = true;
            f.show();
            WaitUntil([&] { return f.isVisible(); });
            panel.ClearLog();
            if (body)
                body(f);
            f.hide();
        };
        busyCalls.clear();
        // The busy callback must get the fixture back as its context, and busyCalls records each
        // state in order. shown stays false when reading fails before RunModal runs.
        form->ShowDeviceProperties([this](void *context, bool busy) {
            EXPECT_EQ(context, this);
            busyCalls.append(busy);
        }, this, afterBootLoader);
        return shown;
    }
    // The letters and arguments of the frames sent whose letters begin so.
    QStringList Sent(const QByteArray &prefix) const
    {
        // Skips each frame's first byte, matches the prefix against the rest and returns it as
        // hex. For example, "434e80" is C, N and the argument 0x80.
        QStringList s;
        for (const QByteArray &f : panel.Frames())
            if (f.mid(1).startsWith(prefix))
                s.append(QString::fromLatin1(f.mid(1).toHex()));
        return s;
    }
    // One byte of the controller's EEPROM copy, with no range check on address.
    uint8_t Eeprom(int address) const { return panel.EepromCopy()[size_t(address)]; }

    TAnsiCodePageScope codePage;
    TProgramCatalogue catalogue;
    AnsweringUserInteraction user;
    // The link's time-outs run on a clock that waits for the controller's
    // replies: a busy machine does not make a request miss its answer.
    ManualLinkTime clock;
    // Declared after clock, so the controller is built on a clock that already exists.
    ScriptedController panel{&clock};
    TTestProject project{38};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TPopup> popup;
    std::unique_ptr<TDevicePropertiesForm> form;
    QList<bool> busyCalls;
};

TEST_F(DevicePropertiesFormTest, ShowsTheControllerAndWhatItHolds)
{
    // The controller reports an empty hardware release, shown as 1.0. A serial number with markup
    // is also used as the USB bus and recent device, and re-enumeration makes the session take it.
    // A fixed-contrast answer of -1 leaves C?X unanswered.
    panel.hardwareRelease = "";
    panel.serialNumber = "<b>x</b>";
    panel.usbBus = {"<b>x</b>"};
    TMyRegistry().WriteString("RecentUSBDevice", "<b>x</b>", "Preferences");
    session->CloseAll();
    session->EnumerateDevices(false);
    panel.fixedContrastAnswer = -1;
    bool idleWhileReading = true;
    form = std::make_unique<TDevicePropertiesForm>(*session, project.project.get());
    // Records whether the session was idle when reading began; the test expects it was busy.
    form->OnReading = [&](bool on) {
        if (on)
            idleWhileReading = session->IsIdle();
    };
    bool ok = Open([&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.windowTitle(), "Vyla Panel Properties");
        EXPECT_EQ(f.OkButton->text(), "OK");
        EXPECT_EQ(f.Mode(), 2);
        EXPECT_EQ(f.ControllerLabel->text(), "Vyla controller: QKT6380 ");
        EXPECT_EQ(f.ControllerModelLabel->text(), "Model: QKT6380 ");
        EXPECT_EQ(f.HardwareReleaseLabel->text(), "Hardware release: 1.0 ");
        EXPECT_EQ(f.FirmwareVersionLabel->text(), "Firmware version: 4.70 ");
        EXPECT_EQ(f.ResolutionLabel->text(), "Resolution: 480 x 272 pixel ");
        // The serial number is shown as it came, brackets and all.
        EXPECT_EQ(f.SerNoLabel->text(), "Serial number: <b>x</b> ");
        EXPECT_EQ(f.SerNoLabel->textFormat(), Qt::PlainText);
        EXPECT_EQ(f.ReadProtectLabel->text(), "Read back disabled: n/a ");
        // C?X unanswered: contrast and gamma stay adjustable.
        EXPECT_FALSE(f.ContrastAGB->isHidden());
        EXPECT_FALSE(f.GammaAGB->isHidden());
        EXPECT_TRUE(f.GammaATB->isEnabled());
        // No update side bound: its place is hidden and nothing probed.
        EXPECT_TRUE(f.Panel8->isHidden());
        EXPECT_FALSE(f.SettingsPanel->isHidden());
        EXPECT_TRUE(f.PCAPPanel->isHidden()) << "touch type 0 is no PCAP panel";
    });
    // After closing, the session is idle and back in listen mode, busy went on and off once, and
    // no |P or |E frames were sent from the moment the dialog showed.
    EXPECT_FALSE(idleWhileReading);
    EXPECT_TRUE(session->IsIdle());
    EXPECT_TRUE(session->ListenMode());
    ASSERT_TRUE(ok) << user.texts.join("|").toStdString();
    EXPECT_EQ(busyCalls, QList<bool>({true, false}));
    EXPECT_TRUE(Sent("|P").isEmpty());
    EXPECT_TRUE(Sent("|E").isEmpty());
    EXPECT_FALSE(form->JobRunning());
    EXPECT_FALSE(PanelPropertiesBusy());
}

TEST_F(DevicePropertiesFormTest, BootLoaderHidesWhatItCannotKnow)
{
    panel.bootLoader = true;
    // Opened as after the boot loader, which gives mode 1 instead of 2.
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.PanelNameLabel->text(), "Unknown Color Vyla panel  Executing Bootloader ");
        EXPECT_EQ(f.PanelNameLabel->palette().color(QPalette::WindowText), QColor(0xD2, 0, 0));
        EXPECT_EQ(f.ResolutionLabel->text(), "Resolution: Unknown ");
        EXPECT_EQ(f.SizeLabel->text(), "Display size: Unknown ");
        EXPECT_EQ(f.FirmwareVersionLabel->text(), "Firmware version: n/a ");
        EXPECT_EQ(f.BootLoaderVersionLabel->text(), "Bootloader version: 1.05 ");
        for (QWidget *w : {static_cast<QWidget *>(f.SettingsPanel), static_cast<QWidget *>(f.PCAPPanel),
                           static_cast<QWidget *>(f.ProjectDataPanel), static_cast<QWidget *>(f.Panel8)})
            EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
        // The height of the hidden panels is given back, down to what the
        // panels shown need.
        const int hidden = f.SettingsPanel->sizeHint().height() + f.ProjectDataPanel->sizeHint().height() +
                           f.PCAPPanel->sizeHint().height() + f.Panel8->sizeHint().height();
        const int needed = f.ScrollBox->widget()->sizeHint().height() + f.ButtonPanel->sizeHint().height();
        // The client height shrinks by the hidden panels' heights but never below what the scroll
        // content and buttons need, and lands under half the design height.
        EXPECT_LE(f.ClientHeight(), std::max(f.DesignClientHeight() - hidden, needed));
        EXPECT_GE(f.ClientHeight(), needed);
        EXPECT_LT(f.ClientHeight(), f.DesignClientHeight() / 2);
    }, true));
    EXPECT_EQ(form->Mode(), 1);
}

TEST_F(DevicePropertiesFormTest, ContrastAndGammaFollowTheControllerKind)
{
    struct Case {
        const char *id;
        int fixed;
        bool contrastShown, gammaEnabled;
        const char *gammaTitle;
        int saveWrites;
    } cases[] = {{"QKT6380", 0, true, true, "Display Gamma Value", 4},
                 {"QKT6380", 1, false, false, nullptr, 4},
                 {"QKT5210", 0, true, false, "Display Gamma Value (Not Applicable)", 3}};
    // The same form is reused for all three cases, and each Open reads the controller again.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.fixed));
        panel.controllerId = c.id;
        panel.fixedContrastAnswer = c.fixed;
        ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
            EXPECT_EQ(!f.ContrastAGB->isHidden(), c.contrastShown);
            EXPECT_EQ(!f.GammaAGB->isHidden(), c.contrastShown);
            EXPECT_EQ(f.GammaATB->isEnabled(), c.gammaEnabled);
            if (c.gammaTitle) {
                EXPECT_EQ(f.GammaAGB->title(), c.gammaTitle);
            }
            // When gamma is shown but disabled, its bar is pinned at 127 and its title is grey.
            if (!c.gammaEnabled && c.contrastShown) {
                EXPECT_EQ(f.GammaATB->value(), 127);
                EXPECT_EQ(f.GammaAGB->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
            }
            // Saving sends 4 EEPROM writes for QKT6380 and 3 for QKT5210.
            f.SaveSettingsAGB->click();
            EXPECT_EQ(Sent("EW").size(), c.saveWrites);
        }));
    }
}

TEST_F(DevicePropertiesFormTest, DisplaySettingsGoToTheControllerAndItsEeprom)
{
    panel.contrastAnswer = 50;
    panel.intensityAnswer = 5;
    panel.gammaAnswer = 120;
    panel.fixedContrastAnswer = 0;
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.ContrastATB->value(), 50);
        EXPECT_TRUE(f.BL_On_RB->isChecked());
        // Arguments sent: contrast 128 as 0x80, intensity 15 as 0x0F, gamma 120 plus one Right key
        // as 0x79, and Off as CB with 3, while DisplayValues records backlight state 0.
        f.ContrastATB->setValue(128);
        f.IntensityATB->setValue(15);
        EXPECT_EQ(Sent("CN"), QStringList({"434e80"}));
        EXPECT_EQ(Sent("CI"), QStringList({"43490f"}));
        // The keyboard moves the bar as the mouse does.
        f.GammaATB->setFocus();
        QTest::keyClick(f.GammaATB, Qt::Key_Right);
        EXPECT_EQ(Sent("CM"), QStringList({"434d79"}));
        f.BL_Off_RB->click();
        EXPECT_EQ(Sent("CB"), QStringList({"434203"}));
        EXPECT_EQ(f.DisplayValues().backlightState, 0);
        EXPECT_TRUE(f.BL_Off_RB->isChecked());

        panel.ClearLog();
        f.SaveSettingsAGB->click();
        // Each write is EW, a two-byte address, then a value. Addresses 2, 0, 1 and 3 get
        // backlight state 0, contrast 0x80, intensity 15 and gamma 0x79, in that order.
        EXPECT_EQ(Sent("EW"), QStringList({"4557000200", "4557000080", "455700010f", "4557000379"}));
        EXPECT_EQ(popup->Title(), "Information");
        EXPECT_EQ(popup->Key, "SaveDisplaySettings");

        // Restore: the bars move and the controller takes the values again.
        panel.SetEeprom(0, QByteArray("\x20\x03\x05\x40", 4));
        panel.ClearLog();
        f.RestoreSettingsAGB->click();
        EXPECT_EQ(Sent("ER"), QStringList({"45520002", "45520000", "45520001", "45520003"}));
        EXPECT_EQ(f.ContrastATB->value(), 0x20);
        EXPECT_EQ(f.IntensityATB->value(), 3);
        EXPECT_EQ(f.GammaATB->value(), 0x40);
        EXPECT_EQ(Sent("CN"), QStringList({"434e20"}));
        EXPECT_EQ(Sent("CI"), QStringList({"434903"}));
        EXPECT_EQ(Sent("CM"), QStringList({"434d40"}));
        // A stored state 5 checks no radio button.
        EXPECT_FALSE(f.BL_Off_RB->isChecked() || f.BL_On_RB->isChecked() || f.BL_Blink_RB->isChecked());
        EXPECT_EQ(popup->Key, "RestoreDisplaySettings");
        EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join("|").toStdString();
    }));
}

TEST_F(DevicePropertiesFormTest, FailuresSayItOnceAndChangeNothing)
{
    // A query that fails while reading: no dialog.
    panel.intensityAnswer = -1;
    // An unanswered intensity query fails the read, so the dialog never opens and one error is
    // shown.
    EXPECT_FALSE(Open({}));
    EXPECT_EQ(user.texts, QStringList({"Data read error\fEncountered an error while collecting data."}));
    EXPECT_EQ(busyCalls, QList<bool>({true, false}));

    panel.intensityAnswer = 1;
    panel.contrastAnswer = 40;
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        user.texts.clear();
        // One refused CN gives one error. The stored contrast stays 40, while the bar keeps 90.
        panel.InjectFaultFor("CN", Fault::Nack, 1);
        f.ContrastATB->setValue(90);
        EXPECT_EQ(user.texts, QStringList({"Data transfer error\fEncountered an error while sending data."}));
        EXPECT_EQ(f.DisplayValues().contrast, 40);
        EXPECT_EQ(f.ContrastATB->value(), 90) << "the bar keeps what the user gave it";
        user.texts.clear();
        panel.ClearLog();
        // Silence on the write to address 0: save wrote address 2, tried address 0 and stopped, so
        // there are two EW frames and one message.
        panel.InjectFaultFor(QByteArray("EW\x00\x00", 4), Fault::Silence, 1);
        f.SaveSettingsAGB->click();
        EXPECT_EQ(user.texts.size(), 1);
        EXPECT_EQ(Sent("EW").size(), 2) << "stopped at the failed address";
    }));
}

TEST_F(DevicePropertiesFormTest, PcapSettingsLoadRepairSaveAndTest)
{
    panel.touchTypeAnswer = 2;
    // EEPROM bytes 4–8 hold fingers 2, threshold 40, gain 30, offset 20 and a fifth byte at
    // address 8.
    panel.SetEeprom(4, QByteArray("\x02\x28\x1E\x14\x5C", 5));
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_FALSE(f.PCAPPanel->isHidden());
        EXPECT_EQ(f.FingersSSE->Value(), 2);
        EXPECT_EQ(f.ThresholdSSE->Value(), 40);
        EXPECT_EQ(f.GainSSE->Value(), 30);
        EXPECT_EQ(f.OffsetSSE->Value(), 20);
        EXPECT_EQ(f.ThresholdATB->value(), 40);

        // Typed values: clamped, the bar follows, an empty field is the minimum.
        struct Typed {
            TKitSpinEdit *edit;
            QSlider *track;
            QString text;
            int value;
        } typed[] = {{f.ThresholdSSE, f.ThresholdATB, "300", 255}, {f.ThresholdSSE, f.ThresholdATB, "", 0},
                     {f.FingersSSE, f.FingersATB, "", 1}, {f.FingersSSE, f.FingersATB, "9", 5}};
        // Threshold clamps to 0–255 and fingers to 1–5. An empty field takes the minimum, and the
        // track bar follows the field.
        for (const Typed &t : typed) {
            t.edit->SetText(t.text);
            EXPECT_EQ(t.edit->Value(), t.value) << t.text.toStdString();
            EXPECT_EQ(t.track->value(), t.value) << t.text.toStdString();
        }
        // Esc and "-" never reach the field, and Esc does not close the dialog.
        f.GainSSE->LineEdit()->setFocus();
        f.GainSSE->SetText("30");
        QTest::keyClick(f.GainSSE->LineEdit(), Qt::Key_Minus);
        QTest::keyClick(f.GainSSE->LineEdit(), Qt::Key_Escape);
        EXPECT_EQ(f.GainSSE->Text(), "30");
        EXPECT_TRUE(f.isVisible());

        f.OffsetSSE->SetText("200");
        f.ThresholdSSE->SetText("200");
        f.GainSSE->SetText("100");
        f.FingersSSE->SetText("5");
        panel.ClearLog();
        f.SavePCAP_AGB->click();
        // Saving writes addresses 4–8: fingers 5, threshold 200, gain 100, offset 200 and the byte
        // at 8. It then sends TSN with 5 fingers and one TV.
        EXPECT_EQ(Sent("EW"), QStringList({"4557000405", "45570005c8", "4557000664", "45570007c8", "45570008f9"}));
        EXPECT_EQ(Sent("TSN"), QStringList({"54534e05"}));
        EXPECT_EQ(Sent("TV"), QStringList({"5456"}));
        EXPECT_EQ(popup->Key, "SavePCAPSettings");

        // Default: factory values, read back, and the test.
        panel.ClearLog();
        // Default sends EPD once, reads the set back (fingers 1, threshold 30) and runs one TV.
        f.DefaultPCAP_AGB->click();
        EXPECT_EQ(Sent("EPD").size(), 1);
        EXPECT_EQ(Sent("TV").size(), 1);
        EXPECT_EQ(f.FingersSSE->Value(), 1);
        EXPECT_EQ(f.ThresholdSSE->Value(), 30);
        EXPECT_EQ(popup->Key, "DefaultPCAPSettings");

        // Restore of a damaged set: repaired, and the user told so.
        panel.SetEeprom(4, QByteArray(5, '\0'));
        user.texts.clear();
        f.RestorePCAP_AGB->click();
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_TRUE(user.texts[0].startsWith("PCAP Touch Screen Configuration Set to Default\f"));
    }));

    // Damaged while reading: repaired, and the warning once the dialog is up.
    panel.SetEeprom(4, QByteArray(5, '\0'));
    user.texts.clear();
    QStringList seen;
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_TRUE(WaitUntil([&] { return !user.texts.isEmpty(); }, 5000));
        seen = user.texts;
        EXPECT_FALSE(f.PCAPPanel->isHidden());
    }));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith("PCAP Touch Screen Configuration Set to Default\f"));
    EXPECT_EQ(Eeprom(4), 1);

    // An unanswered touch type: no panel.
    panel.touchTypeAnswer = -1;
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) { EXPECT_TRUE(f.PCAPPanel->isHidden()); }));
}

TEST_F(DevicePropertiesFormTest, KeysOddVersionsAndTheUpdatePlace)
{
    // Firmware "beta" does not parse as a version, so ProbeCeiling is never called. FillUpdatePage
    // runs once with mode 2 and showAll, which Shift held at opening turns on.
    panel.firmwareVersion = "beta";
    int probes = 0, fills = 0, asks = 0;
    TFirmwareUpdateHooks hooks;
    hooks.ProbeCeiling = [&](TCommands &, int, uint32_t) { return ++probes; };
    hooks.FillUpdatePage = [&](const TPanelInformation &info, int mode, bool showAll) {
        ++fills;
        EXPECT_EQ(info.firmwareVersion, "beta");
        EXPECT_EQ(mode, 2);
        EXPECT_TRUE(showAll);
    };
    hooks.AskForFirmwareUpdate = [&] { return ++asks > 0; };
    SetFirmwareUpdateHooks(hooks);
    user.modifiers = Qt::ShiftModifier;
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        EXPECT_EQ(f.FirmwareVersionLabel->text(), "Firmware version: beta ");
        EXPECT_FALSE(f.Panel8->isHidden());
        EXPECT_TRUE(f.ShowAll());
        // Tab walks the settings in their order.
        f.IntensityATB->setFocus();
        QWidget *w = f.IntensityATB;
        QStringList order;
        // Walks the next four widgets that take focus and are visible, starting from the intensity
        // bar.
        for (int i = 0; i < 4; ++i) {
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&f))
                w = w->nextInFocusChain();
            order.append(w->objectName());
        }
        EXPECT_EQ(order, QStringList({"BL_Off_RB", "BL_On_RB", "BL_Blink_RB", "BL_Off_AGB"}));
        // Esc closes like Ok.
        f.activateWindow();
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }));
    EXPECT_EQ(probes, 0) << "no ceiling for a version that does not parse";
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(form->AskForFirmwareUpdate());
    EXPECT_EQ(asks, 1);
}

TEST_F(DevicePropertiesFormTest, TrackBarsAndSizesAtTwiceTheDpi)
{
    // A 96 dpi reference form with an empty modal loop gives the tick sizes that the 192 dpi form
    // must double.
    SetLogicalDpiOverride(96);
    auto small = std::make_unique<TDevicePropertiesForm>(*session, project.project.get());
    small->RunModal = [](TDevicePropertiesForm &) {};
    small->ShowDeviceProperties({}, nullptr, false);
    const int tick = small->IntensityATB->property("TickSize").toInt();
    const int touchTick = small->OffsetATB->property("TickSize").toInt();
    EXPECT_GE(small->DesignClientHeight(), 830);
    // The tick font is the small style font: 7 points without the styles.
    ASSERT_EQ(TStylesForm::Instance(), nullptr);
    EXPECT_EQ(small->IntensityATB->font().pointSize(), 7);
    EXPECT_EQ(small->OffsetATB->font().pointSize(), 7);
    small.reset();

    SetLogicalDpiOverride(192);
    // At 192 dpi with a styles instance set to 9 points, every track bar checked uses 9 points and
    // the design height at least doubles.
    form = std::make_unique<TDevicePropertiesForm>(*session, project.project.get());
    TStylesForm styles;
    styles.SmallStyleFontSize = 9;
    ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
        for (QSlider *t : {f.IntensityATB, f.GammaATB, f.FingersATB, f.OffsetATB})
            EXPECT_EQ(t->font().pointSize(), 9) << t->objectName().toStdString();
        EXPECT_EQ(f.IntensityATB->property("TickSize").toInt(), 2 * tick);
        EXPECT_EQ(f.OffsetATB->property("TickSize").toInt(), 2 * touchTick);
        EXPECT_EQ(f.ContrastATB->property("TrackTop").toInt(), 36);
        EXPECT_EQ(f.GainATB->property("TrackTop").toInt(), 40);
        EXPECT_GE(f.DesignClientHeight(), 2 * 830);
        // Nothing is narrower than it needs.
        QWidget *content = f.ScrollBox->widget();
        EXPECT_LE(content->minimumSizeHint().width(), f.ScrollBox->viewport()->width());
        for (QLabel *l : content->findChildren<QLabel *>()) {
            if (l->isVisibleTo(&f) && !l->wordWrap()) {
                EXPECT_GE(l->width(), l->minimumSizeHint().width()) << l->objectName().toStdString();
            }
        }
    }));
    // The monitor fit: a low monitor scrolls, a high one does not.
    form->FitToMonitor(form->ClientHeight());
    EXPECT_TRUE(form->Scrolling());
    EXPECT_EQ(form->height(), qRound(0.8 * form->ClientHeight()));
    form->FitToMonitor(2 * form->ClientHeight());
    EXPECT_FALSE(form->Scrolling());
}

} // namespace

namespace {

// Receives the links the dialog opens.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order the dialog opened them.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by its name, which needs Q_OBJECT and the moc include at
    // the end of the file.
    void Open(const QUrl &url) { opened.append(url); }
};

TEST_F(DevicePropertiesFormTest, ThePanelNameLinksOnlyToItsWebPage)
{
    // A catalogue panel the scripted controller reports.
    TPanelsAndControllersInfo *entry = nullptr;
    // Picks a catalogue panel with an ID from 1001 to 1254 that CataloguePanelId maps back from ID
    // − 1000, so the controller's panel byte identifies it.
    for (auto &p : catalogue.Get()->Panels)
        if (p.ID > 1000 && p.ID < 1255 && CataloguePanelId(p.ID - 1000) == p.ID) {
            entry = &p;
            break;
        }
    ASSERT_NE(entry, nullptr);
    panel.panelByte = uint8_t(entry->ID - 1000);
    LinkCatcher catcher;
    // Sends every open for these schemes to the catcher instead of the system handler.
    for (const char *scheme : {"https", "http", "file", "mailto"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    struct Case {
        QString url;
        bool link;
    } cases[] = {{"https://example.org/panels/one", true}, {"file:///bin/sh", false}, {"mailto:a@b.c", false}};
    // Only the https URL is a link: underlined, with a hand cursor, blue, and opened once by each
    // click on the name and the image. The file and mailto URLs stay plain black and open nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        entry->URL = c.url;
        catcher.opened.clear();
        ASSERT_TRUE(Open([&](TDevicePropertiesForm &f) {
            EXPECT_TRUE(f.PanelNameLabel->text().startsWith("Color Vyla panel " + entry->Name.left(3)));
            EXPECT_EQ(f.PanelNameLabel->font().underline(), c.link);
            EXPECT_EQ(f.PanelNameLabel->cursor().shape(), c.link ? Qt::PointingHandCursor : Qt::ArrowCursor);
            EXPECT_EQ(f.PanelNameLabel->palette().color(QPalette::WindowText),
                      c.link ? QColor(0x17, 0x57, 0xFF) : QColor(Qt::black));
            QTest::mouseClick(f.PanelNameLabel, Qt::LeftButton);
            QTest::mouseClick(f.PanelImage, Qt::LeftButton);
        }));
        EXPECT_EQ(catcher.opened.size(), c.link ? 2 : 0);
        if (c.link) {
            EXPECT_EQ(catcher.opened.first(), QUrl(c.url));
        }
    }
    // Removes the handlers so none outlives the catcher.
    for (const char *scheme : {"https", "http", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace

#include "DevicePropertiesFormTest.moc"
