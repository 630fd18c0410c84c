// Which firmware files of the folder fit the connected controller, the
// newest of them, the flash-page question of the QKT6350, and the offer
// once per controller: the scripted controller behind USB and behind real
// loopback sockets.
#include "settings/firmware_updates/FirmwareUpdates.h"

#include "device/ethernet/Ethernet.h"
#include "device/link/CommBackends.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "tests/device/FirmwareFiles.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/ethernet/EthernetPanel.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

using namespace vylatest;

namespace {

// Release bounds default to 0. In the range table below, 0 and 0 are listed as 1.00–1.09.
FirmwareSpec App(const QByteArray &version, const QByteArray &chip = "QKT6380", uint8_t low = 0, uint8_t high = 0)
{
    FirmwareSpec s;
    s.version = version;
    s.chip = chip;
    s.lowestRelease = low;
    s.highestRelease = high;
    return s;
}

std::unique_ptr<TDeviceComm> Installed(ScriptedController &panel)
{
    // The settings file is removed and the controller installed before the session is made, so the
    // new session sees this controller and no earlier settings.
    QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
    panel.Install();
    return std::make_unique<TDeviceComm>();
}

// panel is declared first, so it already exists when Installed(panel) runs in the initializer
// list. The references are bound after the owning pointers, which relies on the pointers being
// declared before them.
struct Discovery {
    ScriptedController panel;
    AnsweringUserInteraction ui;
    // Made once the controller stands behind the transports.
    std::unique_ptr<TDeviceComm> sessionPtr;
    std::unique_ptr<TFirmwareUpdates> updatesPtr;
    TDeviceComm &session;
    TFirmwareUpdates &updates;
    int pagesOpened = 0;

    Discovery(const QByteArray &id, const QByteArray &firmware, const QByteArray &hardware = "1.5")
        : sessionPtr(Installed(panel)), updatesPtr(std::make_unique<TFirmwareUpdates>(*sessionPtr)),
          session(*sessionPtr), updates(*updatesPtr)
    {
        static int n = 0;
        panel.controllerId = id;
        panel.firmwareVersion = firmware;
        panel.hardwareRelease = hardware;
        session.SetReady(true);
        session.EnumerateDevices(true);
        // Enumerate and Connect(0, ...) must succeed before any check, because the check reads the
        // connected controller.
        EXPECT_TRUE(session.Connect(0, true));
        // The counter keeps each case's folder apart. This folder has no trailing slash, unlike in
        // the other fixtures.
        updates.folder = MakeScratchDir(QStringLiteral("updates%1").arg(++n));
        // Only counts the page openings, so a Yes answer can be observed without a form.
        updates.OpenUpdatePage = [this] { ++pagesOpened; };
    }
    void Add(const QString &name, const FirmwareSpec &spec) { WriteFile(updates.folder, name, BuildFirmwareFile(spec)); }
    uint32_t Check()
    {
        int code = 0;
        return updates.CheckForFirmwareUpdate(code);
    }
    // Skips the first byte of each frame that reached the controller, then counts the frames whose
    // remainder starts with prefix, such as "|P" or "|E".
    int Count(const QByteArray &prefix) const
    {
        int count = 0;
        for (const QByteArray &f : panel.Frames())
            count += f.mid(1).startsWith(prefix) ? 1 : 0;
        return count;
    }
};

// Adds "+" to a file name when the entry is marked newer than the controller's firmware.
QStringList Names(const std::vector<TUpdateInfo> &list)
{
    QStringList names;
    for (const TUpdateInfo &u : list)
        names.append(u.fileName + (u.isNewer ? "+" : ""));
    return names;
}

} // namespace

TEST(FirmwareUpdates, NewestSuitableApplicationFile)
{
    Discovery d("QKT6380", "2.21");
    d.Add("a.vylp-bin", App("2.5"));
    d.Add("b.vylp-bin", App("2.37"));
    d.Add("c.vylp-bin", App("two.5"));
    WriteFile(d.updates.folder, "d.vylp-bin", "lpvy but nothing else");
    WriteFile(d.updates.folder, "e.txt", BuildFirmwareFile(App("9.99")));
    FirmwareSpec boot = App("1.30");
    boot.dataId = 1;
    boot.chip = "QKT6380";
    d.Add("f.vylp-bin", boot);
    // 0x00020025 is 2.37. "2.5" reads as 2.05, below the controller's 2.21, so a is listed without
    // "+". c has an unreadable version, d has only a short header, e.txt is skipped for its
    // extension, and f (dataId 1) goes to the boot-loader list.
    EXPECT_EQ(d.Check(), 0x00020025u);
    EXPECT_EQ(Names(d.updates.applicationUpdates), (QStringList{"b.vylp-bin+", "a.vylp-bin"}));
    EXPECT_EQ(Names(d.updates.bootLoaderUpdates), (QStringList{"f.vylp-bin+"}));
    EXPECT_EQ(d.updates.NewestFirmwareVersion(), "2.37");
    ASSERT_NE(d.updates.Current(), nullptr);
    EXPECT_EQ(d.updates.Current()->serialNumber, QByteArray("VY-000123"));
    // The check also runs unasked after a transfer: it shows nothing itself.
    EXPECT_TRUE(d.ui.texts.isEmpty()) << d.ui.texts.join("|").toStdString();
    // The scan gives the unusable files back; the note names each once.
    const auto scan = [&] { return d.updates.ScanFirmwareFiles(3, "QKT6380", {1, 0}, {2, 21}, {1, 5}, 0); };
    ASSERT_EQ(scan().size(), 2u);
    const QString note = d.updates.LeftOutNote(scan());
    EXPECT_TRUE(note.startsWith("Firmware files left out\f")) << note.toStdString();
    EXPECT_TRUE(note.contains("c.vylp-bin: Found invalid version info")) << note.toStdString();
    EXPECT_TRUE(note.contains("d.vylp-bin contains invalid data")) << note.toStdString();
    EXPECT_FALSE(note.contains("e.txt"));
    // The second note for the same files is empty, so each unusable file is named at most once
    // across calls.
    EXPECT_EQ(d.updates.LeftOutNote(scan()), "");
    EXPECT_TRUE(d.ui.texts.isEmpty());

    // A missing folder lists nothing.
    d.updates.folder += "missing/";
    EXPECT_EQ(d.Check(), 0u);
    EXPECT_TRUE(d.updates.applicationUpdates.empty());
    EXPECT_EQ(d.updates.NewestFirmwareVersion(), "");
}

TEST(FirmwareUpdates, HardwareRangesAndChipNames)
{
    struct Case {
        const char *controller;
        FirmwareSpec file;
        const char *lowest, *highest; // empty: not listed
    } cases[] = {
        {"QKT6380", App("2.00", "QKT6380", 0x00, 0x00), "1.00", "1.09"},
        {"QKT6380", App("1.00", "QKT6380", 0x10, 0x25), "1.00", "1.09"},
        {"QKT6380", App("2.00", "QKT6380", 0x21, 0x25), "2.01", "2.05"},
        {"QKT6390", App("2.00", "QKT6380 rev B", 0x10, 0x19), "", ""},
        {"QKT6390", App("2.00", "QKT6390 rev C", 0x10, 0x19), "1.00", "1.09"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.controller + std::string(" ") + c.file.chip.toStdString());
        Discovery d(c.controller, "1.50");
        d.Add("x.vylp-bin", c.file);
        // For these files the scan returns nothing unusable, but it still fills
        // applicationUpdates, which the case then checks.
        EXPECT_TRUE(d.updates.ScanFirmwareFiles(3, c.controller, {1, 0}, {1, 50}, {1, 5}, 0).empty());
        // Range examples from the table: 0x21–0x25 gives 2.01–2.05, and 0x10–0x25 gives 1.00–1.09.
        // For a QKT6390 controller, "QKT6390 rev C" is listed, while "QKT6380 rev B" is not.
        if (!*c.lowest) {
            EXPECT_TRUE(d.updates.applicationUpdates.empty());
            continue;
        }
        ASSERT_EQ(d.updates.applicationUpdates.size(), 1u);
        EXPECT_EQ(FormatVersionText(d.updates.applicationUpdates[0].lowestRelease), c.lowest);
        EXPECT_EQ(FormatVersionText(d.updates.applicationUpdates[0].highestRelease), c.highest);
    }
}

TEST(FirmwareUpdates, FlashPageQuestionOnlyWhenItMatters)
{
    struct Case {
        const char *firmware;
        QList<QByteArray> versions;
        bool eraseRefused;
        bool probed;
        uint32_t newest;
        int code;
    } cases[] = {
        {"4.10", {"4.30"}, true, true, 0, 2},
        {"4.10", {"4.30"}, false, true, 0x0004001E, 0},
        {"4.30", {"4.30", "4.40"}, true, false, 0x00040028, 0},
        {"4.10", {"4.15"}, true, false, 0x0004000F, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmware + std::string(" ") + c.versions.join(',').toStdString());
        Discovery d("QKT6350", c.firmware);
        for (const QByteArray &v : c.versions)
            d.Add(QString::fromLatin1(v) + ".vylp-bin", App(v, "QKT6350"));
        if (c.eraseRefused)
            d.panel.InjectFaultFor("|E", Fault::Nack, 10);
        // code starts at 1, so the expected 0 or 2 shows it was really set.
        int code = 1;
        EXPECT_EQ(d.updates.CheckForFirmwareUpdate(code), c.newest);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(d.Count("|P"), c.probed ? 1 : 0);
        EXPECT_EQ(d.Count("|E"), c.probed ? 1 : 0);
        // After the refused erase the list is empty, so the offer returns false without showing
        // any text.
        if (c.code == 2) {
            EXPECT_TRUE(d.updates.applicationUpdates.empty());
            EXPECT_FALSE(d.updates.OfferFirmwareUpdate());
            EXPECT_TRUE(d.ui.texts.isEmpty());
        }
    }
}

TEST(FirmwareUpdates, GarbledControllerVersionFindsNothing)
{
    Discovery d("QKT6380", "x");
    d.Add("a.vylp-bin", App("2.37"));
    int code = 1;
    // An unreadable controller version yields 0, resets code to 0, and leaves no current record.
    EXPECT_EQ(d.updates.CheckForFirmwareUpdate(code), 0u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(d.updates.Current(), nullptr);
}

TEST(FirmwareUpdates, OfferIsAskedOncePerController)
{
    Discovery d("QKT6380", "2.21");
    d.Add("a.vylp-bin", App("2.37"));
    ASSERT_NE(d.Check(), 0u);
    // The link answer on the first box brings a second box. Its last paragraph names only the
    // ribbon, and No then ends the offer without opening the page.
    d.ui.answers = {IDLINK, IDNO};
    EXPECT_FALSE(d.updates.OfferFirmwareUpdate());
    ASSERT_EQ(d.ui.texts.size(), 2);
    EXPECT_TRUE(d.ui.texts[0].startsWith("Firmware update available\fA new firmware has been found"));
    EXPECT_TRUE(d.ui.texts[0].contains("Do you want to update the Vyla panel's firmware now?"));
    EXPECT_TRUE(d.ui.texts[0].endsWith("<A href=\"GoRibbon:DeviceAP\"><U>'Device'</U></A><FONT color=\"#000000\"> "
                                       "ribbon."));
    // After the link the last paragraph names the ribbon only.
    EXPECT_TRUE(d.ui.texts[1].endsWith("by clicking the 'Properties' button on the ribbon."));
    EXPECT_EQ(d.ui.keys, (QStringList{"NoFirmwareAutoUpdate", "NoFirmwareAutoUpdate"}));
    EXPECT_EQ(d.ui.captions[0][0], "Never ask me again");
    // The low four bits of the flags hold the button set, which here must be Yes/No.
    EXPECT_EQ(d.ui.lastFlags & 0x0F, unsigned(MB_YESNO));
    EXPECT_EQ(d.pagesOpened, 0);

    // Asked already: the same controller is not asked again.
    ASSERT_NE(d.Check(), 0u);
    EXPECT_FALSE(d.updates.OfferFirmwareUpdate());
    EXPECT_EQ(d.ui.texts.size(), 2);

    // A check that found nothing leaves nothing to offer.
    d.panel.firmwareVersion = "2.40";
    EXPECT_EQ(d.Check(), 0u);
    EXPECT_FALSE(d.updates.OfferFirmwareUpdate());
    EXPECT_EQ(d.ui.texts.size(), 2);
}

TEST(FirmwareUpdates, YesOpensTheUpdatePage)
{
    Discovery d("QKT6380", "2.21");
    d.Add("a.vylp-bin", App("2.37"));
    ASSERT_NE(d.Check(), 0u);
    d.ui.answers = {IDYES};
    EXPECT_TRUE(d.updates.OfferFirmwareUpdate());
    EXPECT_EQ(d.pagesOpened, 1);
}

TEST(FirmwareUpdates, EthernetIsToldOnceAndUsbAskedLater)
{
    EthernetPanel ethernetPanel;
    ASSERT_TRUE(ethernetPanel.ok());
    const uint16_t port = ethernetPanel.Port();
    // Ethernet links now go to the loopback port of the scripted Ethernet controller. The previous
    // factory is restored at the end.
    EthernetBackendFactory previous = SetEthernetBackendFactory(
        [port](TComm &c) { return std::make_unique<TEthernet>(c, QHostAddress(QHostAddress::LocalHost), port); });
    ScriptedController &remote = ethernetPanel.controller;
    remote.controllerId = "QKT6380";
    remote.firmwareVersion = "2.21";
    remote.hardwareRelease = "1.5";
    // Both links report the same serial number, so they count as one controller in Records.
    remote.serialNumber = "VY-000777";

    AnsweringUserInteraction ui;
    ScriptedController usbPanel;
    usbPanel.controllerId = "QKT6380";
    usbPanel.firmwareVersion = "2.21";
    usbPanel.hardwareRelease = "1.5";
    usbPanel.serialNumber = "VY-000777";
    usbPanel.usbBus = {"VY-000777"};
    usbPanel.Install();
    {
        TDeviceComm session;
        session.SetReady(true);
        TFirmwareUpdates updates(session);
        updates.folder = MakeScratchDir("updates-ethernet");
        WriteFile(updates.folder, "a.vylp-bin", BuildFirmwareFile(App("2.37")));

        session.SetPortType(pk_ethernet);
        session.EnumerateDevices(true);
        ASSERT_TRUE(session.Comm().IsOpen()) << ui.texts.join("|").toStdString();
        ASSERT_NE(updates.NewestFirmwareVersion(), "");
        // Over Ethernet the user is only told, with an OK box, to connect by USB or serial first.
        // A second offer over the same link shows nothing.
        EXPECT_FALSE(updates.OfferFirmwareUpdate());
        ASSERT_EQ(ui.texts.size(), 1);
        EXPECT_TRUE(ui.texts[0].contains("connect the Vyla panel via USB or serial port first.\v"));
        EXPECT_EQ(ui.keys[0], "NoFirmwareAutoUpdate");
        EXPECT_EQ(ui.captions[0][0], "Do not show this message again");
        EXPECT_EQ(ui.lastFlags & 0x0F, unsigned(MB_OK));
        ASSERT_NE(updates.NewestFirmwareVersion(), "");
        EXPECT_FALSE(updates.OfferFirmwareUpdate());
        EXPECT_EQ(ui.texts.size(), 1);

        // The same controller by USB: asked once.
        session.CloseAll();
        session.SetPortType(pk_usb);
        session.EnumerateDevices(true);
        ASSERT_NE(updates.NewestFirmwareVersion(), "");
        ui.answers = {IDNO};
        EXPECT_FALSE(updates.OfferFirmwareUpdate());
        ASSERT_EQ(ui.texts.size(), 2);
        EXPECT_TRUE(ui.texts[1].contains("Do you want to update"));
        // A single record covers the controller over both links. After the No, it is not asked
        // again.
        EXPECT_EQ(updates.Records().size(), 1u);
        ASSERT_NE(updates.NewestFirmwareVersion(), "");
        EXPECT_FALSE(updates.OfferFirmwareUpdate());
        EXPECT_EQ(ui.texts.size(), 2);
    }
    SetEthernetBackendFactory(previous);
    QCoreApplication::processEvents();
}
