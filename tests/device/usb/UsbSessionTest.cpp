// The device session over TUSB: the open text with the access hint, a
// controller that is unplugged and comes back, and a restart of the
// controller found again by serial number at another index.
#include "device/link/Commands.h"
#include "device/link/LinkHooks.h"
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "foundation/MyRegistry.h"
#include "tests/device/LinkFixture.h"
#include "tests/device/usb/ScriptedUsbBus.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"
#include "ui/MsgBoxHook.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>

using namespace vylatest;

namespace {

class UsbSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        QFile::remove(TMyRegistry::SettingsFolder() + "Devices.dat");
        bus.Attach(panel);
        bus.Install();
    }
    void TearDown() override
    {
        session.reset();
        Drain();
    }
    void Make()
    {
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
    }

    ManualLinkTime clock;
    ScriptedController panel{&clock};
    ScriptedUsbBus bus{&clock};
    AnsweringUserInteraction ui;
    std::unique_ptr<TDeviceComm> session;
};

} // namespace

TEST_F(UsbSession, AFailedOpenForLackOfAccessSaysWhatToDo)
{
    ScriptedHidInterface h;
    h.path = "/dev/hidraw0";
    h.serialNumber = "VY-000123";
    h.openError = EACCES;
    bus.AddHid(h);
    Make();
    session->EnumerateDevices(false);
    ASSERT_EQ(ui.texts.size(), 1) << ui.texts.join("|").toStdString();
    EXPECT_EQ(ui.texts[0], QString("Error opening port\fCannot open USB port: Create file (write) failed.\nError 12: %1"
                                   "\nThis user has no access to the USB device.\n<A href=\"UsbSetup:1\"><U>Install "
                                   "the USB access rules</U></A><FONT color=\"#000000\">")
                               .arg(TComm::SystemErrorText(EACCES)));
    // The link reaches the setup through the main window's link targets.
    QString named;
    int number = 0;
    TMsgBoxHook hook([&](const QString &name, int n) {
        named = name;
        number = n;
    });
    const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    const QRegularExpressionMatch m = href.match(ui.texts[0]);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_TRUE(hook.HandleLink(m.captured(1)));
    EXPECT_EQ(named, "UsbSetup");
    EXPECT_EQ(number, 1);

    // Other failures carry no such hint.
    ui.texts.clear();
    bus.RemoveAll();
    h.path = "/dev/hidraw1";
    h.openError = EBUSY;
    bus.AddHid(h);
    session->EnumerateDevices(false);
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_FALSE(ui.texts[0].contains("no access"));
}

TEST_F(UsbSession, AnUnpluggedControllerComesBackUnderANewPath)
{
    std::vector<QString> shown;
    SetConnectionLostBox({[&](const QString &t) { shown.push_back(t); return 1; }, nullptr, nullptr, nullptr});
    // The device the user picked last is looked for by its serial number.
    TMyRegistry().WriteString("RecentUSBDevice", "VY-000123", "Preferences");
    bus.AddController("VY-000123");
    Make();
    session->EnumerateDevices(true);
    ASSERT_TRUE(session->Comm().IsOpen());
    EXPECT_EQ(session->Comm().UsbDeviceIndex(), 0);

    // Unplugged: the reading thread reports the lost link, the session
    // closes the channel.
    bus.RemoveSerial("VY-000123");
    ASSERT_TRUE(PumpUntil(clock, [&] { return !session->Comm().IsOpen(); }, 60000));
    // Back within 2000 ms, behind another controller, under new paths.
    bus.AddController("OTHER-1");
    bus.AddController("VY-000123");
    ASSERT_TRUE(PumpUntil(clock, [&] { return session->Comm().IsOpen(); }, 60000));
    EXPECT_EQ(session->Comm().UsbDeviceIndex(), 1);
    EXPECT_EQ(session->SelectedDeviceId(), "VY-000123");
    EXPECT_EQ(session->Comm().CurrentUsbDevice()->path, "/dev/hidraw6");
    EXPECT_EQ(session->Commands().SendNop(), go_ack);
    PumpFor(clock, 3000);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();

    // Unplugged for good: the connection-lost box, late.
    bus.RemoveAll();
    ASSERT_TRUE(PumpUntil(clock, [&] { return !session->Comm().IsOpen(); }, 60000));
    PumpFor(clock, 2500);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith("Connection to the Vyla controller lost\f"));
    SetConnectionLostBox({});
}

namespace {

// The request layer's restart over TUSB: the controller's restart model
// decides what the bus shows.
class UsbRestart : public LinkFixture {
protected:
    void SetUp() override
    {
        bus.Attach(panel);
        bus.onEnumerate = [this](ScriptedUsbBus &b) { b.SyncWith(panel, true); };
        bus.Install();
        comm = std::make_unique<TComm>(0);
        session.comm = comm.get();
        commands = std::make_unique<TCommands>(*comm, &session);
    }
    void TearDown() override
    {
        commands.reset();
        comm.reset();
        bus.onEnumerate = nullptr;
    }
    ScriptedUsbBus bus{&clock};
};

} // namespace

TEST_F(UsbRestart, RebootFindsTheSameSerialNumberAtAnotherIndexOverBulk)
{
    int consoleReopened = 0;
    TJavaLinkHooks hooks;
    hooks.reopenConsole = [&] { ++consoleReopened; };
    SetJavaLinkHooks(hooks);
    panel.usbBus = {"VY-000123", "OTHER-1"};
    ASSERT_TRUE(OpenUsb());
    ASSERT_EQ(comm->CurrentUsbDevice()->serialNumber, "VY-000123");
    EXPECT_TRUE(comm->IsWinUsb());

    EXPECT_EQ(commands->Reboot(0, QString(), false), go_ack);
    EXPECT_TRUE(comm->IsOpen());
    EXPECT_TRUE(comm->IsWinUsb());
    EXPECT_EQ(comm->UsbDeviceIndex(), 1);
    EXPECT_EQ(comm->CurrentUsbDevice()->serialNumber, "VY-000123");
    EXPECT_GE(consoleReopened, 1);
    EXPECT_FALSE(commands->IsRebooting());
    EXPECT_EQ(panel.Frames().first(), Hex("AA23"));
    SetJavaLinkHooks({});
}
