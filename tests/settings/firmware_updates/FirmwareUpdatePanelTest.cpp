// The update page on its own, offscreen: what its labels and lists show for
// the files of a folder, the notes, and what its buttons hand on.
#include "settings/firmware_updates/FirmwareUpdatePanel.h"

#include "device/session/DeviceComm.h"
#include "settings/firmware_updates/FirmwareUpdates.h"
#include "tests/device/FirmwareFiles.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/Popup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace vylatest;

namespace {

// dataId defaults to 2, for an application file. The boot-loader file below uses 1, and with that
// value the updates tests list the file under bootLoaderUpdates.
FirmwareSpec File(const QByteArray &version, uint8_t low, uint8_t high, int dataId = 2)
{
    FirmwareSpec s;
    s.version = version;
    s.lowestRelease = low;
    s.highestRelease = high;
    s.dataId = dataId;
    s.chip = "QKT6380";
    return s;
}

// Members are constructed in declaration order: the session, then the updates that take it, then
// the panel that takes the updates. log records the close, update and install hooks in the order
// they are called.
struct Page {
    AnsweringUserInteraction ui;
    TDeviceComm session;
    TFirmwareUpdates updates{session};
    TPopup popup;
    TFirmwareUpdatePanel panel{updates};
    QStringList log;
    int usbCheck = 0;

    Page()
    {
        // The counter gives each Page a fresh scratch folder, so files added by an earlier Page
        // never appear.
        static int n = 0;
        updates.folder = MakeScratchDir(QStringLiteral("page%1").arg(++n)) + "/";
        panel.CloseDialog = [this] { log.append("close"); };
        // Only the file name is logged, so expectations do not depend on the scratch path.
        panel.UpdateFirmware = [this](const QString &path) {
            log.append("update " + QFileInfo(path).fileName());
            return true;
        };
        panel.CheckUsbDriver = [this] { return usbCheck; };
        panel.InstallUsbDriver = [this] { log.append("install"); };
        panel.ActiveRibbonPage = [] { return 6; };
        panel.resize(500, 120);
        // The panel is shown because Qt reports a child as visible only when all its ancestors are
        // shown, and the visibility checks depend on that.
        panel.show();
    }
    void Add(const QString &name, const FirmwareSpec &spec) { WriteFile(updates.folder, name, BuildFirmwareFile(spec)); }
    // Hardware 1.5, boot loader 1.0, family 3 and model 38 are fixed. The defaults are linkKind 1
    // and mode 2, with no simulator.
    void Fill(const QString &firmware, bool showAll = false, int linkKind = 1, int mode = 2, bool simulator = false)
    {
        TUpdatePageState s;
        s.hardwareRelease = "1.5";
        s.firmwareVersion = firmware;
        s.bootLoaderVersion = "1.0";
        s.family = 3;
        s.model = 38;
        s.showAll = showAll;
        s.linkKind = linkKind;
        s.mode = mode;
        s.simulator = simulator;
        panel.FillUpdateLists(s);
    }
    QStringList Items(QComboBox *combo) const
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        return items;
    }
};

} // namespace

TEST(FirmwareUpdatePage, LabelShowsTheNewestFileOfTheHardwareRange)
{
    Page p;
    p.Add("app237.vylp-bin", File("2.37", 0x20, 0x29));
    p.Add("app230.vylp-bin", File("2.30", 0x10, 0x19));
    p.Fill("2.21");
    EXPECT_EQ(p.panel.ApplicationFWLabel->text(), "app230, Version 2.30 ");
    EXPECT_EQ(p.panel.BootloaderFWLabel->text(), "No update available ");
    // The value is 2 with an application file listed and no boot-loader file. With nothing listed,
    // the unreadable-version test expects 0.
    EXPECT_EQ(p.panel.UpdateBits(), 2);
    EXPECT_TRUE(p.panel.ApplicationFWLabel->isVisible());
    EXPECT_FALSE(p.panel.FWVersionsACB->isVisible());
    EXPECT_TRUE(p.panel.FWUpdateButton->isEnabled());
    EXPECT_FALSE(p.panel.BLUpdateButton->isEnabled());
    Drain(); // the queued notes: the pop-up at the button
    EXPECT_TRUE(p.popup.IsShowing());
    EXPECT_EQ(p.popup.Title(), "Information");

    // The click calls CloseDialog at once, while UpdateFirmware waits for the queued events that
    // Drain runs.
    p.panel.FWUpdateButton->click();
    EXPECT_EQ(p.log, QStringList{"close"});
    Drain();
    EXPECT_EQ(p.log, (QStringList{"close", "update app230.vylp-bin"}));
    EXPECT_TRUE(p.ui.texts.isEmpty());
}

TEST(FirmwareUpdatePage, ShiftListsEveryFittingFile)
{
    Page p;
    p.Add("a.vylp-bin", File("2.37", 0x20, 0x29));
    p.Add("b.vylp-bin", File("2.30", 0x10, 0x19));
    p.Add("c.vylp-bin", File("2.5", 0x10, 0x19));
    p.Add("d.vylp-bin", File("2.10", 0x10, 0x19));
    p.Fill("2.21", true);
    // The list is newest first and leaves out the 2.37 file, whose range 0x20–0x29 does not fit.
    // "2.5" is shown as 2.05, so it sorts below 2.10. Unlike the label, these items have no
    // trailing space.
    EXPECT_EQ(p.Items(p.panel.FWVersionsACB),
              (QStringList{"b, Version 2.30", "d, Version 2.10", "c, Version 2.05"}));
    EXPECT_TRUE(p.panel.FWVersionsACB->isVisible());
    EXPECT_FALSE(p.panel.ApplicationFWLabel->isVisible());
    Drain();
    EXPECT_FALSE(p.popup.IsShowing()); // Shift: no pop-up while firmware runs
    // Index 2 is the third item, c at 2.05. This shows the button writes the chosen item, not the
    // newest.
    p.panel.FWVersionsACB->setCurrentIndex(2);
    p.panel.FWUpdateButton->click();
    Drain();
    EXPECT_EQ(p.log, (QStringList{"close", "update c.vylp-bin"}));
}

TEST(FirmwareUpdatePage, SimulatorEthernetAndBootLoaderOnly)
{
    struct Case {
        const char *name;
        QString firmware;
        bool showAll;
        int linkKind, mode;
        bool simulator;
        bool buttons, popup;
        const char *box; // the one note box, or empty
    } cases[] = {
        {"simulator", "2.21", false, 4, 2, true, false, false, ""},
        {"ethernet, both", "2.21", false, 3, 2, false, false, true, ""},
        {"boot loader only, Shift", "0.0", true, 1, 2, false, true, true, ""},
        {"after a boot-loader update", "0.0", false, 1, 1, false, true, false,
         "Please write the application firmware now\fThe Vyla panel's bootloader has been successfully updated."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        p.Add("app.vylp-bin", File("2.37", 0x10, 0x19));
        p.Add("boot.vylp-bin", File("1.30", 0x10, 0x19, 1));
        p.Fill(c.firmware, c.showAll, c.linkKind, c.mode, c.simulator);
        EXPECT_EQ(p.panel.FWUpdateButton->isEnabled(), c.buttons);
        EXPECT_EQ(p.panel.BLUpdateButton->isEnabled(), c.buttons);
        if (c.simulator) {
            EXPECT_EQ(p.panel.ApplicationFWLabel->text(), "No update available ");
            EXPECT_EQ(p.panel.BootloaderFWLabel->text(), "No update available ");
            // In the simulator the labels are expected in the grey C0C0C0.
            EXPECT_EQ(p.panel.ApplicationFWLabel->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
        }
        Drain();
        EXPECT_EQ(p.popup.IsShowing(), c.popup);
        if (*c.box) {
            ASSERT_EQ(p.ui.texts.size(), 1);
            EXPECT_TRUE(p.ui.texts[0].startsWith(c.box)) << p.ui.texts[0].toStdString();
        } else {
            EXPECT_TRUE(p.ui.texts.isEmpty()) << p.ui.texts.join("|").toStdString();
        }
    }
}

TEST(FirmwareUpdatePage, UsbHandlingNote)
{
    struct Case {
        const char *file, *firmware;
        int check;
        const char *box; // start of the note, or empty
        bool updated;
    } cases[] = {
        {"2.95", "2.90", 1, "", true},
        {"3.10", "0.0", 1, "", true},
        {"3.00", "2.90", 1, "by using an USB driver to be previously installed", false},
        {"3.00", "2.90", 2, "by using the already pre-installed USB driver", true},
        {"3.00", "2.90", 0, "by using the already pre-installed USB driver", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " over " + c.firmware);
        Page p;
        p.usbCheck = c.check;
        p.Add("app.vylp-bin", File(c.file, 0x10, 0x19));
        p.Fill(c.firmware);
        Drain();
        p.panel.FWUpdateButton->click();
        Drain();
        EXPECT_EQ(p.log.contains("update app.vylp-bin"), c.updated);
        if (!*c.box) {
            EXPECT_TRUE(p.ui.texts.isEmpty()) << p.ui.texts.join("|").toStdString();
            continue;
        }
        ASSERT_EQ(p.ui.texts.size(), 1);
        EXPECT_TRUE(p.ui.texts[0].startsWith("Firmware update includes a new USB port handling\f"));
        EXPECT_TRUE(p.ui.texts[0].contains(c.box));
        EXPECT_EQ(p.log.contains("install"), c.check == 1);
        if (c.check != 1) {
            EXPECT_TRUE(p.ui.texts[0].contains("click the 'Properties' button to restart the update process."));
        }
    }
}

TEST(FirmwareUpdatePage, UnreadableControllerVersionListsNothing)
{
    Page p;
    p.Add("app.vylp-bin", File("2.37", 0x10, 0x19));
    // "x" cannot be read as a version, so nothing is listed and the button stays off.
    p.Fill("x");
    EXPECT_EQ(p.panel.UpdateBits(), 0);
    EXPECT_EQ(p.panel.ApplicationFWLabel->text(), "No update available ");
    EXPECT_FALSE(p.panel.FWUpdateButton->isEnabled());
}
