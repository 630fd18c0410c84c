// The device session on a real pseudo-terminal: open errors in the Connect
// box, a stalled line and a hang-up closing the port with the late box, the
// baud-rate setting that no line runs at, and the serial options menu.
#include "device/link/widgets/SerialSettingsForm.h"
#include "device/serial/Serial.h"
#include "device/serial/SerialErrors.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QThread>
#include <QToolButton>

#include <cerrno>
#include <functional>

#include <termios.h>

using namespace vylatest;

namespace {

// Runs the event loop for up to ms. When done is given it is checked after each pass and can end
// the wait early; without it the full time always elapses.
void ProcessFor(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done && done())
            return;
        QThread::msleep(2);
    }
}

bool CtsFlowOn(int fd)
{
    termios t{};
    // A failed tcgetattr records a test failure and leaves the struct zeroed, so the function then
    // reports flow control as off.
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return (t.c_cflag & CRTSCTS) != 0;
}

QByteArray SettingsFile()
{
    QFile f(TMyRegistry::SettingsFolder() + "Config.ini");
    // An empty array when the file is missing, so a before-and-after comparison shows whether
    // anything got written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SerialSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.ok());
        // Removing both files gives every test default settings before the port type and slave
        // path are stored.
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        QFile::remove(TMyRegistry::SettingsFolder() + "Devices.dat");
        // The session installs the machine's serial port itself.
        SetSerialBackendFactory(nullptr);
        Preference("PortType", 2);
        TMyRegistry().WriteString("ComPortName", line.SlavePath(), "Preferences");
        TMyRegistry().WriteString("ExtraSerialPorts", line.SlavePath(), "ProgramOptions");
    }
    void TearDown() override
    {
        // The pump stops before the session goes, and the short event loop afterwards lets posted
        // events drain.
        line.StopPump();
        session.reset();
        ProcessFor(20);
    }
    static void Preference(const QString &key, int value) { TMyRegistry().WriteInteger(key, value, "Preferences"); }
    static QString Stored(const QString &key) { return TMyRegistry().ReadString(key, "<none>", "Preferences"); }
    // Builds the session without connecting, so each test chooses when to open.
    void Make()
    {
        session = std::make_unique<TDeviceComm>();
        session->SetReady(true);
    }
    // Call this after Make: each chunk from the far side is passed to session->Comm().
    void AttachController()
    {
        panel.wire = [this](const QByteArray &bytes) { line.WriteFar(bytes); };
        line.StartPump([this](const QByteArray &bytes) {
            panel.Receive(session->Comm(), reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
        });
    }

    PtyLine line;
    ScriptedController panel;
    AnsweringUserInteraction ui;
    std::unique_ptr<TDeviceComm> session;
};

} // namespace

TEST_F(SerialSessionTest, OpenErrorsAreShownByConnect)
{
    Make();
    // A second channel holds the slave open first, so Connect fails with EBUSY. The box text is
    // the title, a form feed, then the message with the path and the errno text.
    TComm other(1);
    TSerial holder(other);
    ASSERT_TRUE(holder.Open(line.SlavePath(), 115200));
    EXPECT_FALSE(session->Connect(0, false));
    ASSERT_FALSE(ui.texts.isEmpty());
    EXPECT_EQ(ui.texts.last(), "Communication error\fError opening serial port '" + line.SlavePath() + "'\n" +
                                   SerialErrnoText(EBUSY));
    EXPECT_FALSE(session->Comm().IsOpen());

    // With the holder closed, the same session connects and shows no box.
    holder.Close();
    AttachController();
    ui.texts.clear();
    EXPECT_TRUE(session->Connect(0, false));
    EXPECT_TRUE(session->Comm().IsOpen());
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

TEST_F(SerialSessionTest, AStalledLineClosesThePortAndShowsTheLateBox)
{
    Make();
    AttachController();
    ASSERT_TRUE(session->Connect(0, false));
    // Suspending output on the slave stops writes from completing.
    ASSERT_EQ(::tcflow(line.Slave(), TCOOFF), 0);
    // The failure returns right away with error code 23, while the port closing and the box come
    // later through the event loop; that is why no box is expected yet.
    EXPECT_EQ(session->Commands().SendNop(), go_sys_err);
    EXPECT_EQ(session->Comm().ErrorCode(), 23u);
    ProcessFor(20000, [&] { return !session->Comm().IsOpen(); });
    EXPECT_FALSE(session->Comm().IsOpen());
    EXPECT_TRUE(ui.texts.isEmpty());
    ProcessFor(20000, [&] { return !ui.texts.isEmpty(); });
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Error sending data to the Vyla panel\fWrite timeout.");
    ::tcflow(line.Slave(), TCOON);
}

TEST_F(SerialSessionTest, AHangUpClosesThePortAndTheChannelOpensAgain)
{
    Make();
    AttachController();
    ASSERT_TRUE(session->Connect(0, false));
    // Closing the master makes reads on the slave fail, and the expected box ends with the EIO
    // text.
    line.HangUp();
    ProcessFor(20000, [&] { return !session->Comm().IsOpen(); });
    EXPECT_FALSE(session->Comm().IsOpen());
    ProcessFor(20000, [&] { return !ui.texts.isEmpty(); });
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], "Error reading data from the Vyla panel\fRead error. " + SerialErrnoText(EIO));

    // A fresh pty shows that the same channel can open another port and write: the two
    // no-operation bytes reach its far side within 300 ms.
    PtyLine fresh;
    ASSERT_TRUE(session->Comm().OpenSerial(fresh.SlavePath(), 115200));
    const uint8_t nop[] = {0xAA, 0x27};
    EXPECT_TRUE(session->Comm().Write(nop, 2));
    EXPECT_EQ(fresh.ReadFar(300), QByteArray("\xAA\x27", 2));
}

TEST_F(SerialSessionTest, StoredRatesNoLineRunsAtLoadAsTheDefault)
{
    // None of 0, 5 and -1 is a rate the line runs at, so each loads as 115200 and the port opens
    // at B115200. SetComPortBaud(7) is also refused and leaves the rate unchanged.
    for (int stored : {0, 5, -1}) {
        Preference("ComPortBaud", stored);
        Make();
        EXPECT_EQ(session->ComPortBaud(), 115200) << stored;
        line.StopPump();
        AttachController();
        EXPECT_EQ(session->Commands().SendNop(), go_ack) << stored;
        termios t{};
        ASSERT_EQ(::tcgetattr(line.Slave(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
        EXPECT_FALSE(session->SetComPortBaud(7));
        EXPECT_EQ(session->ComPortBaud(), 115200);
        line.StopPump();
        session.reset();
    }
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

TEST_F(SerialSessionTest, TheStoredCtsChoiceHoldsForEveryOpen)
{
    // IgnoreCTS=1 makes the slave open without CRTSCTS.
    Preference("IgnoreCTS", 1);
    Make();
    ASSERT_TRUE(session->OpenSerialPort());
    EXPECT_FALSE(CtsFlowOn(line.Slave()));
    session->Comm().Close();
    // Changed behind the session's back, the channel gets it back on open.
    session->Comm().SetIgnoreCts(false);
    ASSERT_TRUE(session->OpenSerialPort());
    EXPECT_FALSE(CtsFlowOn(line.Slave()));
    // The session's setter changes the open port at once; the flag is checked again without
    // reopening.
    session->SetIgnoreCts(false);
    EXPECT_TRUE(CtsFlowOn(line.Slave()));
}

TEST_F(SerialSessionTest, OptionsMenuShowsTheOptionsAndPassesChanges)
{
    Preference("ComAutoClose", 1);
    Preference("SmallBlockSize", 0);
    Preference("NoHighSpeed", 1);
    Preference("IgnoreCTS", 0);
    Make();
    // Showing the form and reading its options must leave this file byte for byte the same.
    const QByteArray before = SettingsFile();

    TSerialSettingsForm form(*session);
    EXPECT_EQ(form.HeaderTI->text(), "Serial Port Settings");
    const struct {
        QCheckBox *item;
        const char *caption;
        const char *hint;
        bool checked;
    } items[] = {
        {form.AutoClose_CI, "&Auto-Close Port When not in Use",
         "Auto-close serial port automatically\nafter 5 seconds inactivity", true},
        {form.UseSmallBlocks_CI, "&Use Small Blocks for Data Transfer",
         "Check when errors occur on reading flash memory (for slow computers)", false},
        {form.Limit115k_CI, "&Limit Data Transfer to 115k",
         "Limit serial baud rate to 115200 bit/s in any case (even when writing flash)", true},
        {form.IgnoreCTS_CI, "&Ignore CTS Control Line",
         "Ignore CTS line for sending (enable option for RS-422/RS-485)", false},
    };
    form.show();
    ProcessFor(20);
    for (const auto &i : items) {
        EXPECT_EQ(i.item->text(), i.caption);
        EXPECT_EQ(i.item->toolTip(), i.hint);
        EXPECT_EQ(i.item->isChecked(), i.checked) << i.caption;
    }
    EXPECT_EQ(form.CloseMenuITI->text(), "&Close Menu");
    EXPECT_EQ(SettingsFile(), before);

    ASSERT_TRUE(session->OpenSerialPort());
    EXPECT_TRUE(CtsFlowOn(line.Slave()));
    // The click both stores the choice and turns off CRTSCTS on the port that is already open.
    form.IgnoreCTS_CI->click();
    EXPECT_EQ(Stored("IgnoreCTS"), "1");
    EXPECT_TRUE(session->IgnoreCts());
    EXPECT_FALSE(CtsFlowOn(line.Slave()));
    form.AutoClose_CI->click();
    EXPECT_EQ(Stored("ComAutoClose"), "0");

    // Shown again, it follows the session without writing anything.
    form.close();
    // The change made while the form is hidden must show up the next time it opens.
    session->SetSmallBlocks(true);
    const QByteArray again = SettingsFile();
    form.show();
    ProcessFor(20);
    EXPECT_TRUE(form.UseSmallBlocks_CI->isChecked());
    EXPECT_FALSE(form.AutoClose_CI->isChecked());
    EXPECT_EQ(SettingsFile(), again);

    form.CloseMenuITI->click();
    ProcessFor(20);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SerialSessionTest, TheKeepAliveNeverWritesIntoAConversationOfASlowPanel)
{
    // The panel answers each request only after a while: the keep-alive
    // that Connect arms comes due again and again while the test's job
    // waits for replies or pauses between its requests. The delay leaves
    // the backlight switch's 200 ms reply wait room for a peer thread that
    // a loaded machine wakes late.
    Make();
    panel.replyDelayMs = 60;
    AttachController();
    std::vector<int> states;
    session->OnTestState = [&](int state) { states.push_back(state); };
    // A run ends in state 3 or 4; 3 is the one expected below.
    const auto ended = [&] { return !states.empty() && (states.back() == 3 || states.back() == 4); };
    const QByteArray nop("\xAA\x27", 2);
    // Test frames are those that start with 0xAA followed by "CB" or "C?B".
    const auto isTestFrame = [](const QByteArray &f) { return f.startsWith("\xAA" "CB") || f.startsWith("\xAA" "C?B"); };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        states.clear();
        panel.ClearLog();
        ASSERT_TRUE(session->TestPanel());
        ProcessFor(30000, ended);
        ASSERT_TRUE(ended());
        EXPECT_EQ(states.back(), 3) << ui.texts.join("|").toStdString();
        // Once the job is over, the keep-alive that waited gets its turn
        // (late on a busy machine: the wait ends as soon as it is sent).
        ProcessFor(15000, [&] {
            const QList<QByteArray> f = panel.Frames();
            int last = -1;
            for (int i = 0; i < f.size(); ++i)
                if (isTestFrame(f[i]))
                    last = i;
            // Waits until a no-operation frame appears at or after the last test frame.
            return last >= 0 && f.mid(last).contains(nop);
        });
        const QList<QByteArray> frames = panel.Frames();
        int first = -1, last = -1;
        // The first and last test frames bound the conversation, so ten frames give an index
        // difference of 9.
        for (int i = 0; i < frames.size(); ++i)
            if (isTestFrame(frames[i])) {
                if (first < 0)
                    first = i;
                last = i;
            }
        ASSERT_GE(first, 0);
        // 1 query and 9 switches of the backlight, nothing in between.
        EXPECT_EQ(last - first, 9);
        // No no-operation frame may fall inside that span.
        for (int i = first; i <= last; ++i)
            EXPECT_NE(frames[i], nop) << "a no-operation frame at " << i;
        EXPECT_TRUE(frames.mid(last).contains(nop));
    }
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}
