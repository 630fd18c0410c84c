// The device session: settings in a real INI file, the device list, port
// events and the late connection-lost box, Connect, listen mode and
// auto-close, panel information, the worker and the close guard.
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "device/link/LinkHooks.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "foundation/SerialPorts.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <thread>

using namespace vylatest;

namespace {

// Turns a hex literal into bytes for comparing binary blocks.
QByteArray H(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Each test starts without the two settings files and with the scripted controller installed.
// TearDown destroys the session before calling Drain.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        QFile::remove(TMyRegistry::SettingsFolder() + "Devices.dat");
        panel.Install();
    }
    void TearDown() override
    {
        session.reset();
        Drain();
    }
    // SetReady(true) comes first, and the callbacks gather counts and data into the fixture's
    // fields for the assertions.
    void Make()
    {
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
        session->OnDisconnected = [this] { ++disconnected; };
        session->OnListenData = [this](const QByteArray &b) { listened += b; };
        session->OnElapsedTime = [this](int64_t ms) { elapsed.push_back(ms); };
        session->OnDevicesChanged = [this] { ++devicesChanged; };
    }
    void Write(const QString &key, const QString &value)
    {
        TMyRegistry().WriteString(key, value, "Preferences");
    }
    QString Read(const QString &key)
    {
        return TMyRegistry().ReadString(key, "<none>", "Preferences");
    }
    // Each frame sent to the panel as upper-case hex, the form the expected literals use.
    QStringList Sent()
    {
        QStringList s;
        for (const auto &f : panel.Frames())
            s.append(QString::fromLatin1(f.toHex().toUpper()));
        return s;
    }

    // clock is declared before panel because panel takes its address, and members are built in
    // declaration order.
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    AnsweringUserInteraction ui;
    std::unique_ptr<TDeviceComm> session;
    int disconnected = 0;
    int devicesChanged = 0;
    QByteArray listened;
    std::vector<int64_t> elapsed;
};

} // namespace

// A version packs as major*65536+minor: "4.10" gives 262144+10 = 262154. The invalid texts cover a
// part over 65535, a sign, a missing part and a prefix.
TEST(SessionHelpers, VersionTexts)
{
    struct Case {
        const char *text;
        int64_t value; // -1: invalid
    } cases[] = {
        {"4.10", 4 * 65536 + 10}, {"4.9", 4 * 65536 + 9}, {"5.00", 5 * 65536}, {"4.70 beta", 4 * 65536 + 70},
        {"65535.65535", 65535LL * 65536 + 65535},
        {"4.70000", -1}, {"70000.1", -1}, {"-4.1", -1}, {"+4.1", -1}, {"4", -1}, {"", -1}, {"v4.1", -1}, {"4.", -1},
    };
    for (const auto &c : cases) {
        int major = 0, minor = 0;
        if (c.value < 0) {
            try {
                ParseVersionText(c.text, major, minor);
                ADD_FAILURE() << c.text;
            } catch (const EVylaError &e) {
                EXPECT_EQ(e.Text(), QString("Found invalid version info: %1").arg(c.text)) << c.text;
            }
        } else {
            EXPECT_EQ(ParseVersionText(c.text, major, minor), uint32_t(c.value)) << c.text;
        }
    }
    // "4.9" gives 262153 and "4.10" gives 262154, so minor parts compare as numbers, not as text.
    EXPECT_LT(ParseVersion("4.9"), ParseVersion("4.10"));
    EXPECT_LT(ParseVersion("4.10"), ParseVersion("5.00"));
    EXPECT_THROW(ParseVersion(""), EVylaError);
    // The text reaches the message box: no markup gets through.
    try {
        ParseVersion("<a href=\"GoOptions:x\">1</a>");
        ADD_FAILURE();
    } catch (const EVylaError &e) {
        EXPECT_FALSE(e.Text().contains("<a"));
    }
}

TEST(SessionHelpers, DeviceIdsAsSectionNames)
{
    EXPECT_EQ(DeviceSectionName("VY-000123"), "VY-000123");
    EXPECT_EQ(DeviceSectionName("Panel 7 (lab)"), "Panel 7 (lab)");
    EXPECT_EQ(DeviceSectionName("a]b=c"), "a%5Db%3Dc");
    EXPECT_EQ(DeviceSectionName("x\ny"), "x%0Ay");
    EXPECT_EQ(DeviceSectionName("p%q;r[s\\"), "p%25q%3Br%5Bs%5C");
    EXPECT_EQ(DeviceSectionName(QString::fromUtf8("\xC3\xA4")), "%C3%A4");
}

TEST_F(SessionTest, SettingsReadFromAndWriteToTheIniFile)
{
    struct Case {
        const char *portType;
        int expected;
    } kinds[] = {{"7", 1}, {"0", 0}, {"2", 2}, {"-3", 1}, {"x", 1}};
    for (const auto &c : kinds) {
        Write("PortType", c.portType);
        TDeviceComm s;
        EXPECT_EQ(s.PortType(), c.expected) << c.portType;
    }
    // With ComPortName empty, the name comes from ComPort with a colon added.
    Write("ComPortName", "");
    Write("ComPort", "COM4");
    {
        TDeviceComm s;
        EXPECT_EQ(s.ComPortName(), "COM4:");
    }
    // Zero, negative and too-small rates all read as 115200.
    for (const char *rate : {"0", "5", "-1", "299"}) {
        Write("ComPortBaud", rate);
        TDeviceComm s;
        EXPECT_EQ(s.ComPortBaud(), 115200) << rate;
    }
    Write("ComPortBaud", "9600");
    Make();
    EXPECT_EQ(session->ComPortBaud(), 9600);
    // A rejected rate leaves both the setting and the file unchanged.
    EXPECT_FALSE(session->SetComPortBaud(7));
    EXPECT_EQ(session->ComPortBaud(), 9600);
    EXPECT_EQ(Read("ComPortBaud"), "9600");
    EXPECT_TRUE(session->SetComPortBaud(57600));
    EXPECT_EQ(Read("ComPortBaud"), "57600");
    session->SetPortType(2);
    session->SetComPortName("/dev/ttyVY0");
    session->SetAutoClose(true);
    session->SetSmallBlocks(true);
    session->SetNoHighSpeed(true);
    session->SetIgnoreCts(true);
    EXPECT_EQ(Read("PortType"), "2");
    EXPECT_EQ(Read("ComPortName"), "/dev/ttyVY0");
    EXPECT_EQ(Read("ComAutoClose"), "1");
    EXPECT_EQ(Read("SmallBlockSize"), "1");
    EXPECT_EQ(Read("NoHighSpeed"), "1");
    EXPECT_EQ(Read("IgnoreCTS"), "1");
    EXPECT_TRUE(session->Comm().IgnoreCts());
}

TEST_F(SessionTest, PickComPortAndOpenSerialPort)
{
    // The extra port guarantees the list holds at least one name on any machine.
    TMyRegistry().WriteString("ExtraSerialPorts", "/dev/null", "ProgramOptions");
    QStringList ports;
    ListComPorts(&ports);
    ASSERT_FALSE(ports.isEmpty());
    Write("PortType", "2");
    Write("ComPortName", "COM9:"); // a stored name that no longer exists
    Make();
    EXPECT_EQ(session->PickComPort(), ports.first());
    session->SetComPortName("/dev/null");
    EXPECT_EQ(session->PickComPort(), "/dev/null");

    // The scripted controller's port is not a real device: the open fails
    // and says why, once.
    EXPECT_FALSE(session->OpenSerialPort());
    EXPECT_TRUE(session->OpenFailed());
    EXPECT_EQ(session->Comm().ErrorCode(), 21u);

    // The rest needs a machine with no serial ports: with none listed, no port is picked and the
    // open fails.
    TMyRegistry().WriteString("ExtraSerialPorts", "", "ProgramOptions");
    ListComPorts(&ports);
    if (!ports.isEmpty())
        return; // this machine has serial ports of its own
    EXPECT_EQ(session->PickComPort(), "");
    EXPECT_FALSE(session->OpenSerialPort());
}

// The device classes' list stands in only when the system's list fails;
// when both fail there is no port.
TEST_F(SessionTest, PickComPortFallsBackToTheDeviceClasses)
{
    // A tty class tree of our own: one port with a device behind it, a
    // console without one, and a placeholder of the serial driver.
    const QString root = vylatest::MakeScratchDir("fallback-sysfs");
    for (const char *name : {"ttyUSB3", "tty0", "ttyS9"})
        ASSERT_TRUE(QDir().mkpath(root + "/sys/class/tty/" + name));
    ASSERT_TRUE(QDir().mkpath(root + "/sys/class/tty/ttyUSB3/device"));
    ASSERT_TRUE(QDir().mkpath(root + "/sys/class/tty/ttyS9/device"));
    {
        QFile type(root + "/sys/class/tty/ttyS9/type");
        ASSERT_TRUE(type.open(QIODevice::WriteOnly));
        type.write("0\n");
    }
    Write("PortType", "2");
    Make();
    int firstCalls = 0, fallbackCalls = 0;
    bool firstWorks = false;
    session->ListPorts = [&](QStringList *list) {
        ++firstCalls;
        list->clear();
        if (firstWorks)
            list->append("/dev/ttyACM0");
        return firstWorks;
    };
    session->ListPortsFallback = [&](QStringList *list) {
        ++fallbackCalls;
        return ListComPortsEnum(list, root);
    };
    // Of the three entries in the fake tree only ttyUSB3 is picked. The fallback ran once, because
    // the first list reported failure.
    EXPECT_EQ(session->PickComPort(), "/dev/ttyUSB3");
    EXPECT_EQ(fallbackCalls, 1);

    // Once the first list works, the fallback is not called again; the count stays 1 while
    // firstCalls reaches 2.
    firstWorks = true;
    EXPECT_EQ(session->PickComPort(), "/dev/ttyACM0");
    EXPECT_EQ(fallbackCalls, 1);
    EXPECT_EQ(firstCalls, 2);

    firstWorks = false;
    // Both lists fail here, so no port is picked.
    session->ListPortsFallback = [&](QStringList *list) { return ListComPortsEnum(list, root + "/missing"); };
    EXPECT_EQ(session->PickComPort(), "");
}

// The elapsed time of a reply: up to 20000 ms it is shown; beyond, -1 and
// the clock stops.
TEST_F(SessionTest, ReceiveTimeLimit)
{
    // With a start of 5000, a reply at 25000 shows 20000 and one at 25001 shows -1.
    Make();
    struct Case {
        int64_t after;
        int64_t shown;
    } cases[] = {{1, 1}, {19999, 19999}, {20000, 20000}, {20001, -1}, {60000, -1}};
    for (const Case &c : cases) {
        elapsed.clear();
        session->SetReceiveStart(5000);
        session->NoteReceiveTime(5000 + c.after);
        ASSERT_EQ(elapsed.size(), 1u) << c.after;
        EXPECT_EQ(elapsed[0], c.shown) << c.after;
    }
    // After -1 the clock has stopped: a later reply is no figure either.
    elapsed.clear();
    session->SetReceiveStart(5000);
    session->NoteReceiveTime(25001);
    session->NoteReceiveTime(25100);
    EXPECT_EQ(elapsed, (std::vector<int64_t>{-1, -1}));
}

// RecentUSBDevice picks index 1 of three, and the stored name comes from that device's section in
// Devices.dat.
TEST_F(SessionTest, DeviceListAndSelection)
{
    panel.usbBus = {"OTHER-1", "VY-000123", "OTHER-2"};
    Write("RecentUSBDevice", "VY-000123");
    TMyRegistry names("Software\\Talvener\\Vyla", TRegistryRoot::CurrentUser, true, "Devices.dat");
    names.WriteString("Name", "Bench panel", "VY-000123");
    Make();
    session->EnumerateDevices(false);
    ASSERT_EQ(session->Devices().size(), 3u);
    EXPECT_EQ(session->Selected(), 1);
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_EQ(session->Comm().UsbDeviceIndex(), 1);
    EXPECT_EQ(session->Devices()[1].name, "Bench panel");
    EXPECT_EQ(session->SelectedDeviceId(), "VY-000123");
    Drain();
    EXPECT_EQ(devicesChanged, 1);

    // Selecting the same index, one beyond the list, or on the serial kind: nothing.
    session->SelectDevice(1);
    session->SelectDevice(3);
    EXPECT_EQ(session->Comm().UsbDeviceIndex(), 1);
    // Selecting index 2 reopens the port there and stores its id as the recent device.
    session->SelectDevice(2);
    EXPECT_EQ(session->Comm().UsbDeviceIndex(), 2);
    EXPECT_EQ(Read("RecentUSBDevice"), "OTHER-2");
    // The name is kept verbatim in the list, newline and brackets included.
    session->SetDeviceName("Shelf \n[x]=1");
    EXPECT_EQ(session->Devices()[2].name, "Shelf \n[x]=1");
    // With port type 2, SelectDevice(0) leaves the USB index at 2.
    session->SetPortType(2);
    session->SelectDevice(0);
    EXPECT_EQ(session->Comm().UsbDeviceIndex(), 2);
    session->SetPortType(1);

    // The open device is gone from a fresh list: the first entry, opened.
    panel.usbBus = {"OTHER-1", "VY-000123"};
    session->EnumerateDevices(true);
    EXPECT_EQ(session->Selected(), 0);
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_EQ(session->Comm().UsbDeviceIndex(), 0);
    EXPECT_TRUE(ui.texts.isEmpty());
}

// The id's ] newline = are escaped in the section name, so the name written under it reads back.
TEST_F(SessionTest, DeviceNamesWithOddCharactersStayInTheirSection)
{
    panel.usbBus = {"A]\nName=x"};
    Make();
    session->EnumerateDevices(true);
    ASSERT_EQ(session->Devices().size(), 1u);
    session->SetDeviceName("mine");
    EXPECT_EQ(session->GetDeviceName("A]\nName=x"), "mine");
    TMyRegistry names("Software\\Talvener\\Vyla", TRegistryRoot::CurrentUser, true, "Devices.dat");
    QStringList sections;
    names.GetSections("", sections);
    EXPECT_EQ(sections, QStringList{"A%5D%0AName%3Dx"});
}

TEST_F(SessionTest, EmptyEnumerationsAndFailedOpens)
{
    panel.usbBus.clear();
    Make();
    // With true an empty list gives no box; with false it gives the error box with the hand icon.
    session->EnumerateDevices(true);
    EXPECT_TRUE(ui.texts.isEmpty());
    session->EnumerateDevices(false);
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Error opening port\fNo USB devices found.");
    EXPECT_EQ(ui.lastFlags, unsigned(MB_ICONHAND));

    // A request that finds the port closed and cannot open it: one box.
    ui.texts.clear();
    panel.usbBus = {"VY-000123"};
    panel.usbOpenError = EACCES;
    EXPECT_EQ(session->Commands().SendNop(), go_sys_err);
    Drain();
    PumpFor(clock, 3000);
    ASSERT_EQ(ui.texts.size(), 1) << ui.texts.join("|").toStdString();
    EXPECT_EQ(ui.texts[0], QString("Error opening port\fCannot open USB port: Create file (read) failed.\nError 13: %1")
                               .arg(TComm::SystemErrorText(EACCES)));
    EXPECT_TRUE(session->OpenFailed());
    EXPECT_EQ(disconnected, 0);
}

TEST_F(SessionTest, WithNoDeviceTheBusIsAskedOnceASecondAndQuietly)
{
    panel.usbBus.clear();
    Make();
    session->EnumerateDevices(true);
    ASSERT_TRUE(session->ReenumerationTimer().IsEnabled());
    // The first look comes soon, then one a second.
    PumpFor(clock, 150);
    const int first = panel.busScans.load();
    EXPECT_EQ(session->ReenumerationTimer().Interval(), 1000);
    PumpFor(clock, 10000);
    const int scans = panel.busScans.load() - first;
    EXPECT_GE(scans, 9);
    EXPECT_LE(scans, 11);
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
    // A device plugged in is found at the next look.
    panel.usbBus = {"VY-000123"};
    PumpFor(clock, 1100);
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_TRUE(ui.texts.isEmpty());
    // Lost, it is looked for at once again.
    panel.LoseLink();
    Drain();
    EXPECT_FALSE(session->Comm().IsOpen());
    PumpFor(clock, 150);
    EXPECT_TRUE(session->Comm().IsOpen());
}

// Each case closes the port at once and calls OnDisconnected once. The box is held back: none at
// 1990 ms, one by 2010 ms. A write timeout (kind 3, code 23) stays silent while a report is
// pending, while the lost-connection case shows its box either way.
TEST_F(SessionTest, PortEventsAreReportedLate)
{
    struct Case {
        int kind;
        unsigned code;
        int systemCode;
        bool reportPending;
        QString text; // empty: no box
    } cases[] = {
        // Never a box without a body.
        {2, 33, 0, false, "Connection to the Vyla controller lost\fThe program connects to the panel again as "
                          "soon as it is back."},
        {2, 33, 0, true, "Connection to the Vyla controller lost\fThe program connects to the panel again as soon "
                         "as it is back."},
        {3, 0, 0, false, "Error sending data to the Vyla panel\fThe connection to the Vyla panel failed."},
        {3, 23, 0, false, "Error sending data to the Vyla panel\fWrite timeout."},
        {3, 23, 0, true, ""},
        {2, 15, EIO, false, "Error reading data from the Vyla panel\fRead error. " + TComm::SystemErrorText(EIO)},
    };
    std::vector<QString> shown;
    // The first member receives the box text and returns 1. It is reset with {} at the end so
    // later tests get the default.
    SetConnectionLostBox({[&](const QString &t) { shown.push_back(t); return 1; }, nullptr, nullptr, nullptr});
    Make();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        shown.clear();
        disconnected = 0;
        session->EnumerateDevices(true);
        ASSERT_TRUE(session->Comm().IsOpen());
        session->SetReportPending(c.reportPending);
        TCommErrorRecord r;
        r.code = c.code;
        r.message = TComm::MessageText(c.code);
        r.systemCode = c.systemCode;
        r.systemText = TComm::SystemErrorText(c.systemCode);
        session->Comm().PostErrorEvent(c.kind, r);
        Drain();
        EXPECT_FALSE(session->Comm().IsOpen());
        EXPECT_EQ(disconnected, 1);
        // Keep the port closed until the box is due.
        panel.usbBus.clear();
        PumpFor(clock, 1990);
        EXPECT_TRUE(shown.empty());
        PumpFor(clock, 20);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.text);
        }
        panel.usbBus = {"VY-000123"};
    }
    SetConnectionLostBox({});
}

TEST_F(SessionTest, APortBackInTimeShowsNoBoxOrTellsOfAnotherDevice)
{
    std::vector<QString> shown;
    SetConnectionLostBox({[&](const QString &t) { shown.push_back(t); return 1; }, nullptr, nullptr, nullptr});
    panel.usbBus = {"VY-000123"};
    Make();
    session->EnumerateDevices(true);
    ASSERT_TRUE(session->Comm().IsOpen());

    // The link drops and the same device is back at once: nothing to say.
    panel.LoseLink();
    Drain();
    EXPECT_FALSE(session->Comm().IsOpen());
    // The same device back within 500 ms: the box never comes, even 3000 ms later.
    PumpFor(clock, 500); // the re-enumeration timer finds it again
    EXPECT_TRUE(session->Comm().IsOpen());
    PumpFor(clock, 3000);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(ui.texts.isEmpty());

    // It drops again and another device is there instead.
    panel.LoseLink();
    Drain();
    // A different device found after the drop gives no lost-connection box. Instead there is one
    // box about connecting to a different device.
    panel.usbBus = {"OTHER-9"};
    PumpFor(clock, 500);
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_EQ(session->SelectedDeviceId(), "OTHER-9");
    PumpFor(clock, 3000);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith("Connecting to a different device\f"));
    SetConnectionLostBox({});
}

TEST_F(SessionTest, ConnectAsksBeforeLeavingTerminalMode)
{
    Make();
    session->EnumerateDevices(true);
    panel.terminalMode = true;
    ui.answers = {IDNO};
    panel.ClearLog();
    // With IDNO, only the first frame goes out, Connect fails and the panel stays in terminal
    // mode. The question carries the key "StopTermModeAlways".
    EXPECT_FALSE(session->Connect(1, false));
    EXPECT_EQ(Sent(), QStringList{"1B7B2161"});
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "The Vyla panel is currently in terminal mode\fStop terminal mode now to send data?");
    EXPECT_EQ(ui.keys[0], "StopTermModeAlways");
    EXPECT_TRUE(session->TerminalMode());

    ui.answers = {IDYES};
    panel.ClearLog();
    // With IDYES the second frame is sent as well and terminal mode ends.
    EXPECT_TRUE(session->Connect(1, false));
    EXPECT_EQ(Sent(), (QStringList{"1B7B2161", "1B7B21654E64"}));
    EXPECT_FALSE(panel.terminalMode);

    // Question 2 leaves it without asking; 0 leaves it alone.
    panel.terminalMode = true;
    ui.texts.clear();
    EXPECT_TRUE(session->Connect(0, false));
    EXPECT_TRUE(panel.terminalMode);
    EXPECT_TRUE(session->Connect(2, false));
    EXPECT_FALSE(panel.terminalMode);
    EXPECT_TRUE(ui.texts.isEmpty());

    // No answer at all.
    panel.InjectFault(Fault::Silence);
    panel.InjectFault(Fault::Silence);
    panel.InjectFault(Fault::Silence);
    EXPECT_FALSE(session->Connect(0, false));
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Communication error\fGot no response from the Vyla panel.");

    // A Java program that keeps the panel.
    TJavaLinkHooks keepsThePanel;
    keepsThePanel.stopVMForDeviceAccess = [] { return false; };
    SetJavaLinkHooks(keepsThePanel);
    panel.ClearLog();
    EXPECT_FALSE(session->Connect(0, false));
    EXPECT_TRUE(panel.Frames().isEmpty());
    SetJavaLinkHooks({});
}

TEST_F(SessionTest, ListenModeAndElapsedTime)
{
    Make();
    session->EnumerateDevices(true);
    // With listen mode on, unsolicited data reaches OnListenData.
    session->SetListenMode(true);
    EXPECT_TRUE(session->Commands().ReceiveNotify());
    panel.SendUnsolicited("hello", 10);
    PumpUntil(clock, [&] { return listened == "hello"; }, 1000);
    EXPECT_EQ(listened, QByteArray("hello"));

    // The send job starts the clock; a reply more than 20 s later shows -1.
    elapsed.clear();
    // Elapsed time is counted from SetReceiveStart: after 1000 ms of pumping the reply shows
    // between 1000 and 1100. After 21000 ms more it shows -1.
    session->SetReceiveStart(clock.NowMs());
    PumpFor(clock, 1000);
    panel.SendUnsolicited("a");
    PumpUntil(clock, [&] { return !elapsed.empty(); }, 1000);
    ASSERT_EQ(elapsed.size(), 1u);
    EXPECT_GE(elapsed[0], 1000);
    EXPECT_LT(elapsed[0], 1100);
    PumpFor(clock, 21000);
    panel.SendUnsolicited("b");
    PumpUntil(clock, [&] { return elapsed.size() == 2; }, 1000);
    ASSERT_EQ(elapsed.size(), 2u);
    EXPECT_EQ(elapsed[1], -1);

    // Not while idle is false.
    session->SetListenMode(false);
    EXPECT_FALSE(session->Commands().ReceiveNotify());
    // Once SetReady(false) is called, listen mode can no longer be turned on.
    session->SetReady(false);
    session->SetListenMode(true);
    EXPECT_FALSE(session->ListenMode());
}

TEST_F(SessionTest, AutoCloseShutsAnIdleSerialPort)
{
    // The scripted controller's serial port stands in for a real one here.
    TMyRegistry().WriteString("ExtraSerialPorts", "/dev/null", "ProgramOptions");
    panel.serialPorts = {"/dev/null"};
    Write("PortType", "2");
    Write("ComPortName", "/dev/null");
    Write("ComAutoClose", "1");
    Make();
    EXPECT_TRUE(session->Connect(0, false));
    EXPECT_TRUE(session->Comm().IsOpen());
    // The port is still open 4900 ms after connecting.
    PumpFor(clock, 4900);
    EXPECT_TRUE(session->Comm().IsOpen());

    // A request in progress keeps it open.
    session->SetBusy(true);
    session->RestartAutoCloseTimer();
    PumpFor(clock, 6000);
    EXPECT_TRUE(session->Comm().IsOpen());
    session->SessionIdle();
    PumpFor(clock, 6000);
    EXPECT_FALSE(session->Comm().IsOpen());
    TMyRegistry().WriteString("ExtraSerialPorts", "", "ProgramOptions");
}

TEST_F(SessionTest, PanelInformation)
{
    struct Case {
        const char *id;
        int model, panelByte, width, height;
        bool usesC; // "?c", else "C?D"
    } cases[] = {
        {"QKT6380 rev B", 38, 17, 480, 272, true},
        {"NOPANEL", 0, 255, 0, 0, false},
    };
    Make();
    session->EnumerateDevices(true);
    for (const auto &c : cases) {
        panel.controllerId = c.id;
        panel.ClearLog();
        int model = -1, panelByte = -1, width = -1, height = -1;
        EXPECT_TRUE(session->QueryPanelInfo(model, panelByte, width, height)) << c.id;
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(panelByte, c.panelByte);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // The first frame is sent exactly when usesC is set; the second never is for these ids.
        EXPECT_EQ(Sent().contains("AA3F63"), c.usesC) << c.id;
        EXPECT_FALSE(Sent().contains("AA433F44")) << c.id;
    }
    // Family 1: the display-size request, never the information block.
    panel.controllerId = "QKT4130";
    panel.displayWidth = 240;
    panel.displayHeight = 128;
    panel.ClearLog();
    int model = -1, panelByte = -1, width = -1, height = -1;
    ASSERT_TRUE(session->QueryPanelInfo(model, panelByte, width, height));
    EXPECT_EQ(session->Commands().Family(), 1);
    EXPECT_EQ(model, 5);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 128);
    EXPECT_TRUE(Sent().contains("AA433F44"));
    EXPECT_FALSE(Sent().contains("AA3F63"));

    // While a transfer is shown: nothing.
    session->SetTransferIndicator(true, false);
    panel.ClearLog();
    int s = 0, dw = 0, dh = 0;
    EXPECT_FALSE(session->ReadPanelSettings(model, panelByte, width, height, s, dw, dh));
    EXPECT_TRUE(panel.Frames().isEmpty());
    session->SetTransferIndicator(false, false);

    panel.controllerId = "QKT6380 rev B";
    panel.displayWidth = 480;
    panel.displayHeight = 272;
    // Byte 313 of the 374-byte setup table comes back as s, and dw and dh take the display size.
    panel.setupTable = QByteArray(374, '\0');
    panel.setupTable[313] = 9;
    EXPECT_TRUE(session->ReadPanelSettings(model, panelByte, width, height, s, dw, dh));
    EXPECT_EQ(s, 9);
    EXPECT_EQ(dw, 480);
    EXPECT_EQ(dh, 272);
    EXPECT_FALSE(session->TransferShown());
}

TEST_F(SessionTest, PanelSizeBlockIsLittleEndian)
{
    QByteArray block(232, '\0');
    // Width and height go at offset 13, each 16-bit little-endian: 800 is 0x0320, written 20 03,
    // and 480 is 0x01E0, written E0 01.
    StorePanelSize(block, 800, 480);
    EXPECT_EQ(block.mid(13, 4), H("2003E001"));
    uint16_t w, h;
    ReadPanelSize(block, w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 480);
    // A block too short to hold the size reads width 0.
    ReadPanelSize(QByteArray(10, '\1'), w, h);
    EXPECT_EQ(w, 0);
}

TEST_F(SessionTest, BackgroundJobsOneAtATimeWithCompletionOnTheGuiThread)
{
    Make();
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    bool completedOnGui = false;
    int completions = 0;
    session->RunInBackground(
        [&] {
            ++runs;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] {
            ++completions;
            completedOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    EXPECT_TRUE(session->JobRunning());
    EXPECT_FALSE(session->IsIdle());
    // Refused while the first job runs: runs ends at 1, not 101.
    session->RunInBackground([&] { runs += 100; }, nullptr); // refused while one runs
    release = true;
    PumpUntil(clock, [&] { return completions == 1; }, 5000);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(completedOnGui);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(session->JobResult());
    EXPECT_FALSE(session->JobRunning());

    // A throwing job gives its message to JobError and a false JobResult, and shows no box.
    session->RunInBackground([] { throw EVylaError("TJob::Run() - broken"); }, [&] { ++completions; });
    PumpUntil(clock, [&] { return completions == 2; }, 5000);
    EXPECT_EQ(session->JobError(), "TJob::Run() - broken");
    EXPECT_FALSE(session->JobResult());
    EXPECT_TRUE(ui.texts.isEmpty());
}

namespace {
// Counts the calls the close guard makes. SetCancelRequested also ends the job, as a real cancel
// would.
struct FakeProgress : TTransferProgress {
    bool running = true;
    bool cancelEnabled = false;
    int hidden = 0, reopened = 0, cancelled = 0;
    bool IsJobRunning() const override { return running; }
    bool IsCancelEnabled() const override { return cancelEnabled; }
    void Hide() override { ++hidden; }
    void Reopen() override { ++reopened; }
    void SetCancelRequested() override
    {
        ++cancelled;
        running = false;
    }
};
} // namespace

TEST_F(SessionTest, CloseGuard)
{
    Make();
    EXPECT_TRUE(session->CanCloseProgram()); // nothing runs
    FakeProgress progress;
    SetTransferProgress(&progress);

    // While a job runs that cannot be cancelled, closing is refused with a box, and the progress
    // window is hidden and reopened once.
    EXPECT_FALSE(session->CanInterruptTransfer());
    EXPECT_FALSE(session->CanCloseProgram());
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Unable to close program now\fAn uninteruptable data transfer is currently in "
                           "progress.\nPlease close the program after the data transfer has been completed.");
    EXPECT_EQ(progress.hidden, 1);
    EXPECT_EQ(progress.reopened, 1);
    EXPECT_TRUE(progress.running);

    progress.cancelEnabled = true;
    EXPECT_TRUE(session->CanInterruptTransfer());
    // When cancelling is allowed, IDCANCEL keeps the transfer and reopens the window again. IDOK
    // cancels it and allows closing, without a third reopen.
    ui.answers = {IDCANCEL};
    EXPECT_FALSE(session->CanCloseProgram());
    EXPECT_EQ(progress.reopened, 2);
    EXPECT_EQ(progress.cancelled, 0);
    EXPECT_EQ(ui.texts.last(), "Data transfer is in progress\fIf you do not want to cancel this data transfer press "
                               "the Cancel button now.");
    EXPECT_EQ(ui.lastFlags, unsigned(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));

    ui.answers = {IDOK};
    EXPECT_TRUE(session->CanCloseProgram());
    EXPECT_EQ(progress.cancelled, 1);
    EXPECT_EQ(progress.reopened, 2);
    SetTransferProgress(nullptr);
}

TEST_F(SessionTest, ErrorsOfJobsAndEventsNeverReachTheLoop)
{
    Make();
    // ShowCommError returns false and shows the error under the communication-error title.
    EXPECT_FALSE(session->ShowCommError(EVylaError("TX::Y() - bad")));
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Communication error\fTX::Y() - bad");
    // While another box is open the error stays silent.
    SetConnectionLostBox({nullptr, nullptr, nullptr, [] { return true; }});
    session->ShowCommError(QString("again"));
    EXPECT_EQ(ui.texts.size(), 1);
    SetConnectionLostBox({});
}

TEST_F(SessionTest, AWorkerOpensThePortThroughTheGuiThread)
{
    Make();
    ASSERT_FALSE(session->Comm().IsOpen());
    std::atomic<int> result{-1};
    // The worker's request finds the port closed. The main thread keeps pumping until the request
    // returns; the test expects it to open the recent device and leave the session idle.
    std::thread worker([&] { result = session->Commands().SendNop(); });
    PumpUntil(clock, [&] { return result.load() != -1; }, 10000);
    worker.join();
    EXPECT_EQ(result.load(), go_ack);
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_EQ(session->SelectedDeviceId(), "VY-000123");
    EXPECT_FALSE(session->IsBusy());
}

namespace {
// An Ethernet transport with two devices that never answer; enough for the
// device list.
struct ListEthernet : IEthernetBackend {
    explicit ListEthernet(TComm &c) : comm(c) {}
    int Enumerate(std::vector<TEthernetDeviceInfo> &list) override
    {
        list.resize(2);
        // The first name is padded with zero bytes and the second runs to 28 characters. The
        // expected ids "PANEL-A" and 24 'B's show the padding and the tail are cut off.
        list[0].name = QByteArray("PANEL-A") + QByteArray(17, '\0');
        const uint8_t a[4] = {192, 168, 1, 20};
        std::copy(a, a + 4, list[0].address);
        list[1].name = QByteArray(24, 'B') + "tail";
        const uint8_t b[4] = {10, 0, 0, 5};
        std::copy(b, b + 4, list[1].address);
        return 2;
    }
    bool Open(int index, bool &asked) override
    {
        asked = false;
        openIndex = index;
        return true;
    }
    bool Close() override
    {
        openIndex = -1;
        return true;
    }
    bool Write(const uint8_t *, int) override { return true; }
    int OpenIndex() const override { return openIndex; }
    void SetReplyTimeout(int) override {}
    bool Ping() override { return true; }
    bool IsQuerying() const override { return false; }
    void ReportConnectionLost() override {}
    TComm &comm;
    int openIndex = -1;
};
} // namespace

TEST_F(SessionTest, EthernetDevicesAreListedByNameAndAddress)
{
    // The previous factory is kept and restored at the end.
    auto previous = SetEthernetBackendFactory([](TComm &c) { return std::make_unique<ListEthernet>(c); });
    Write("PortType", "3");
    // The recent device, 24 'B's, selects index 1. Addresses are listed as dotted text.
    Write("RecentEthernetDevice", QString(24, 'B'));
    Make();
    session->EnumerateDevices(false);
    ASSERT_EQ(session->Devices().size(), 2u);
    EXPECT_EQ(session->Devices()[0].id, "PANEL-A");
    EXPECT_EQ(session->Devices()[0].address, "192.168.1.20");
    EXPECT_EQ(session->Devices()[0].portKind, pk_ethernet);
    EXPECT_EQ(session->Devices()[1].id, QString(24, 'B'));
    EXPECT_EQ(session->Devices()[1].address, "10.0.0.5");
    EXPECT_EQ(session->Selected(), 1);
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_EQ(session->Comm().EthernetDeviceIndex(), 1);
    EXPECT_TRUE(ui.texts.isEmpty());

    // A device whose take-over the user declined is not looked for again.
    session->Comm().Close();
    session->ReenumerationTimer().Stop();
    session->Comm().SetEthernetDeviceMarks(1, true, true);
    session->ScheduleReenumeration(pk_ethernet, false);
    EXPECT_FALSE(session->ReenumerationTimer().IsEnabled());
    // With the third mark cleared, scheduling starts the re-enumeration timer again.
    session->Comm().SetEthernetDeviceMarks(1, true, false);
    session->ScheduleReenumeration(pk_ethernet, false);
    EXPECT_TRUE(session->ReenumerationTimer().IsEnabled());
    // The session is destroyed before the old factory returns, along with the backend that refers
    // to its TComm.
    session.reset();
    SetEthernetBackendFactory(previous);
}

TEST_F(SessionTest, RequestsOfAWorkerReportTheConnectionStateOnTheGuiThread)
{
    Make();
    session->EnumerateDevices(true);
    Drain();
    std::vector<int> states;
    bool allOnGui = true;
    session->OnConnectionState = [&](int s) {
        states.push_back(s);
        allOnGui = allOnGui && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    std::atomic<bool> done{false};
    // 50 requests from a worker: every state report must arrive on the GUI thread, at most two per
    // request, and the last one must be 1.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            session->Commands().SendNop();
        done = true;
    });
    PumpUntil(clock, [&] { return done.load(); }, 60000);
    worker.join();
    Drain();
    EXPECT_TRUE(allOnGui);
    ASSERT_FALSE(states.empty());
    EXPECT_LE(states.size(), 100u);
    EXPECT_EQ(states.back(), 1); // open over USB
}
