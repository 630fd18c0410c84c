// The update page inside the panel properties dialog, offscreen, against
// the scripted controller behind the real session: the page as the dialog
// fills it, and "Update Application" through the controller's boot loader,
// a cut cable in the middle and the second try from the dialog.
#include "settings/firmware_updates/FirmwareUpdateBinding.h"

#include "device/jobs/FlashIO.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "project/EEProm.h"
#include "settings/device_properties/DevicePropertiesForm.h"
#include "settings/device_properties/FirmwareUpdateHooks.h"
#include "settings/firmware_updates/FirmwareUpdatePanel.h"
#include "settings/firmware_updates/FirmwareUpdates.h"
#include "tests/device/FirmwareFiles.h"
#include "tests/device/ScriptedController.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/Popup.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vylatest;

namespace {

// Fixture that builds, in SetUp, the scripted controller, the session, the flash-job runner, the
// update scanner, the pop-up and the properties form, in that order. The done vector gets one
// (kind, ok) pair per finished flash job, and the tests wait on it.
class FirmwareUpdateDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Config.ini is removed so that no setting from an earlier test is read. The recent USB
        // device and the port type are written before the session is made below, so they are in
        // place when it is created.
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        TMyRegistry().WriteString("RecentUSBDevice", "VY-000123", "Preferences");
        TMyRegistry().WriteInteger("PortType", 1, "Preferences");
        panel.controllerId = "QKT6380";
        panel.firmwareVersion = "2.21";
        panel.hardwareRelease = "1.5";
        panel.flashWriteSize = 1024;
        panel.bootLoaderFirmware = "0.0";
        // After a successful write the controller reports 2.30, the version of the file both
        // update tests write.
        panel.firmwareAfterUpdate = "2.30";
        panel.rebootMs = 300;
        // Flash is enabled so FlashCopy can be read back after the update and compared at offset
        // 0x10000, the target every App spec uses.
        panel.EnableFlash(0x80000, 0x00);
        panel.EnableBootLoaderFlash(BootMap(3, 38, 0x15), 0);
        // Install comes before the session is made and devices are enumerated, as in the Installed
        // helper of the updates tests.
        panel.Install();
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
        session->EnumerateDevices(false);
        jobs = std::make_unique<TFlashIO>(*session, nullptr, QStringList());
        // Every completion is recorded in order. The cut-cable test relies on this, expecting
        // exactly two entries after two tries.
        jobs->OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
        updates = std::make_unique<TFirmwareUpdates>(*session);
        updates->folder = MakeScratchDir("dialog-updates") + "/";
        BindFirmwareUpdatePage(*updates, *session);
        popup = std::make_unique<TPopup>();
        form = std::make_unique<TDevicePropertiesForm>(*session, nullptr);
    }
    void TearDown() override
    {
        // Teardown runs roughly in reverse. The form and pop-up go first, the firmware-update
        // hooks are cleared, and then jobs and updates are dropped before the session they were
        // given by reference.
        form.reset();
        popup.reset();
        SetFirmwareUpdateHooks({});
        jobs.reset();
        updates.reset();
        session.reset();
    }
    // Opens the dialog; body runs while it is up (in place of its modal loop).
    void Open(const std::function<void(TDevicePropertiesForm &)> &body)
    {
        // This replaces the dialog's modal loop, so ShowDeviceProperties returns once body has run
        // and the form is hidden. The stored lambda refers to this call's body, so each Open call
        // installs a fresh one.
        form->RunModal = [&](TDevicePropertiesForm &f) {
            f.show();
            WaitUntil([&] { return f.isVisible(); });
            body(f);
            f.hide();
        };
        form->ShowDeviceProperties({}, nullptr, false);
    }

    // This answers message boxes and records their texts. The tests add those texts to failure
    // messages.
    AnsweringUserInteraction user;
    ScriptedController panel;
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    std::unique_ptr<TFirmwareUpdates> updates;
    std::unique_ptr<TPopup> popup;
    std::unique_ptr<TDevicePropertiesForm> form;
    std::vector<std::pair<int, bool>> done;
};

// Builds a QKT6380 application spec aimed at 0x10000 and filled with PatternBytes of the given
// size. The tests compare flash at that same offset.
FirmwareSpec App(const QByteArray &version, uint8_t low, uint8_t high, int bytes = 256)
{
    FirmwareSpec s;
    s.version = version;
    s.chip = "QKT6380";
    s.lowestRelease = low;
    s.highestRelease = high;
    s.target = 0x10000;
    s.data = PatternBytes(bytes);
    return s;
}

} // namespace

// The 2.37 file is newer, but only the 2.30 file is expected on the label: the 2.37 file's release
// range 0x20–0x29 does not take the controller's hardware release 1.5, while 0x10–0x19 does.
TEST_F(FirmwareUpdateDialog, PageInTheDialogWritesTheChosenFile)
{
    WriteFile(updates->folder, "new.vylp-bin", BuildFirmwareFile(App("2.37", 0x20, 0x29)));
    const FirmwareSpec fitting = App("2.30", 0x10, 0x19, 6000);
    WriteFile(updates->folder, "fit.vylp-bin", BuildFirmwareFile(fitting));
    QString label;
    Open([&](TDevicePropertiesForm &f) {
        ASSERT_TRUE(f.Panel8->isVisible());
        TFirmwareUpdatePanel *page = FindUpdatePanel(f);
        ASSERT_NE(page, nullptr);
        label = page->ApplicationFWLabel->text();
        // The page posts its notes later, so this waits until the pop-up is up before clicking.
        // The click then closes the dialog, and the queued update runs after body returns.
        WaitUntil([&] { return popup->IsShowing(); });
        page->FWUpdateButton->click();
    });
    // The label holds the file name without its extension, then ", Version", then a trailing
    // space.
    EXPECT_EQ(label, "fit, Version 2.30 ");
    // A long timeout is used because the write goes through the boot loader. On failure, every
    // text the user was shown is printed.
    ASSERT_TRUE(WaitUntil([&] { return !done.empty(); }, 60000)) << user.texts.join("|").toStdString();
    EXPECT_EQ(done.back(), std::make_pair(int(fj_app_firmware), true)) << user.texts.join("|").toStdString();
    const std::vector<uint8_t> flash = panel.FlashCopy();
    // Checks that the 6000 file bytes landed at 0x10000 in the controller's flash.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(flash.data()) + 0x10000, 6000), fitting.data);
}

TEST_F(FirmwareUpdateDialog, SecondTryAfterACutCableCompletes)
{
    const FirmwareSpec file = App("2.30", 0x10, 0x19, 8 * 1024);
    WriteFile(updates->folder, "fit.vylp-bin", BuildFirmwareFile(file));
    // The scripted controller cuts the link after 5 boot-loader writes, so the first try must end
    // with the application job reporting false.
    panel.cutLinkAfterBootWrites = 5;
    Open([&](TDevicePropertiesForm &f) { FindUpdatePanel(f)->FWUpdateButton->click(); });
    ASSERT_TRUE(WaitUntil([&] { return !done.empty(); }, 60000));
    EXPECT_EQ(done.back(), std::make_pair(int(fj_app_firmware), false));

    // Still in the boot loader: the page asks for the application firmware.
    panel.cutLinkAfterBootWrites = 0;
    bool popupShown = false;
    Open([&](TDevicePropertiesForm &f) {
        TFirmwareUpdatePanel *page = FindUpdatePanel(f);
        ASSERT_NE(page, nullptr);
        popupShown = WaitUntil([&] { return popup->IsShowing(); });
        page->FWUpdateButton->click();
    });
    EXPECT_TRUE(popupShown);
    // The first entry is the failed try, and the second must be this one succeeding.
    ASSERT_TRUE(WaitUntil([&] { return done.size() == 2; }, 60000)) << user.texts.join("|").toStdString();
    EXPECT_EQ(done.back(), std::make_pair(int(fj_app_firmware), true)) << user.texts.join("|").toStdString();
    const std::vector<uint8_t> flash = panel.FlashCopy();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(flash.data()) + 0x10000, 8 * 1024), file.data);
}

// The offer after a check and the page it opens read the folder the same
// way: the file offered is the file listed. The check runs unasked after a
// transfer and names nothing; the page names the files that cannot be used
// with their reason, once; sound files for other chips are not named.
TEST_F(FirmwareUpdateDialog, TheOfferAndThePageAgreeAndUnusableFilesAreNamedOnce)
{
    WriteFile(updates->folder, "good.vylp-bin", BuildFirmwareFile(App("2.37", 0x10, 0x19)));
    QByteArray damaged = BuildFirmwareFile(App("2.40", 0x10, 0x19));
    // XOR with a nonzero value always changes the last byte. The page is then expected to name the
    // file with "checksum error".
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x55);
    WriteFile(updates->folder, "damaged.vylp-bin", damaged);
    FirmwareSpec elsewhere = App("2.50", 0x10, 0x19);
    // The target moves off 0x10000. The reason text expected is "target address 0x00012345".
    elsewhere.target = 0x12345;
    WriteFile(updates->folder, "elsewhere.vylp-bin", BuildFirmwareFile(elsewhere));
    QByteArray noise(700, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    WriteFile(updates->folder, "noise.vylp-bin", noise);
    FirmwareSpec otherModel = App("2.60", 0x10, 0x19);
    otherModel.chip = "QKT6390";
    WriteFile(updates->folder, "other-model.vylp-bin", BuildFirmwareFile(otherModel));
    FirmwareSpec otherFamily = App("2.70", 0x10, 0x19);
    otherFamily.family = 2;
    otherFamily.chip = "QKT5230";
    WriteFile(updates->folder, "other-family.vylp-bin", BuildFirmwareFile(otherFamily));

    int code = 0;
    // The packed value of 2.37 is 0x00020025: the major in the upper half, and 37 = 0x25 in the
    // lower. The damaged 2.40 file and the misplaced 2.50 file are newer, but they do not count.
    EXPECT_EQ(updates->CheckForFirmwareUpdate(code), (version_t{2, 37}.Value())) << user.texts.join("|").toStdString();
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join("|").toStdString();

    // Yes opens the page, which lists the offered file and names the files
    // it cannot use.
    user.answers = {IDYES};
    QString label;
    // RunModal is set directly rather than through Open, so the same lambda serves both the
    // offer's showing of the form and the direct showing further down.
    form->RunModal = [&](TDevicePropertiesForm &f) {
        f.show();
        WaitUntil([&] { return f.isVisible(); });
        if (TFirmwareUpdatePanel *page = FindUpdatePanel(f))
            label = page->ApplicationFWLabel->text();
        f.hide();
    };
    EXPECT_TRUE(updates->OfferFirmwareUpdate());
    EXPECT_EQ(label, "good, Version 2.37 ");
    // The two texts are the offer, answered Yes, and then one note listing the files that were
    // left out.
    ASSERT_EQ(user.texts.size(), 2) << user.texts.join("|").toStdString();
    EXPECT_TRUE(user.texts[0].startsWith("Firmware update available\f"));
    const QString named = user.texts[1];
    EXPECT_TRUE(named.startsWith("Firmware files left out\f")) << named.toStdString();
    const struct {
        const char *file, *reason;
    } expected[] = {
        {"damaged.vylp-bin", "checksum error"},
        {"elsewhere.vylp-bin", "target address 0x00012345"},
        {"noise.vylp-bin", "invalid signature"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.file);
        // Files are named by full path, the folder joined with the file name. Each entry runs to
        // the next blank line, and the reason must appear in that entry.
        const qsizetype at = named.indexOf(updates->folder + e.file);
        ASSERT_GE(at, 0) << named.toStdString();
        EXPECT_TRUE(named.mid(at).section("\n\n", 0, 0).contains(e.reason)) << named.toStdString();
        EXPECT_EQ(named.count(updates->folder + e.file), 1) << named.toStdString();
    }
    // The two files built for another chip or family are valid files, so they are not listed.
    EXPECT_FALSE(named.contains("other-")) << named.toStdString();

    // Opened again, the page names nothing again.
    user.texts.clear();
    // The label is cleared first, so the check below can only pass if the form really ran again.
    label.clear();
    form->ShowDeviceProperties({}, nullptr, false);
    EXPECT_EQ(label, "good, Version 2.37 ");
    EXPECT_TRUE(user.texts.filter("Firmware files left out").isEmpty()) << user.texts.join("|").toStdString();
}
