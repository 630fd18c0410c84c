// The serial transport over real pseudo-terminals: port names, line
// settings, requests through the request layer, rate changes, open errors,
// stalled and aborted writes, a line that hangs up, and the debug log.
#include "device/serial/SerialErrors.h"
#include "foundation/CommandLine.h"
#include "foundation/Dump.h"
#include "tests/device/serial/SerialFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <thread>

#include <termios.h>

using namespace vylatest;

namespace {

// Reads the terminal settings of the descriptor. If tcgetattr fails, the failure is recorded and
// the zero-initialised struct is still returned, so later flag checks see every bit clear rather
// than stale data.
termios LineSettings(int fd)
{
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

// Returns the output speed as a termios speed constant, so callers compare it with B115200 or
// B230400 rather than with a plain rate number.
speed_t LineSpeed(int fd)
{
    const termios t = LineSettings(fd);
    return cfgetospeed(&t);
}

// Measures CPU time used by the whole process in milliseconds, not wall time. For example, 1 s and
// 500000000 ns gives 1000 + 500 = 1500. The hang-up test takes the difference across a window to
// catch a reader that busy-loops.
int64_t ProcessCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Turns a literal hex string into bytes, so Hex("AA27") gives the two bytes 0xAA and 0x27.
QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

} // namespace

// Maps a port name to a device path. COMn becomes ttyS(n-1) in any letter case, so COM12: gives
// /dev/ttyS11, and a trailing colon is dropped. Other names are placed under /dev unless they are
// already absolute. COM0 and COMX are not mapped to ttyS, and both an empty name and a lone colon
// give an empty path.
TEST(SerialNames, PortNamesOpenTheirDevices)
{
    const struct {
        const char *name;
        const char *path;
    } cases[] = {
        {"COM12:", "/dev/ttyS11"},   {"com3", "/dev/ttyS2"},        {"Com1:", "/dev/ttyS0"},
        {"ttyUSB0:", "/dev/ttyUSB0"}, {"/dev/pts/7", "/dev/pts/7"}, {"/dev/ttyACM0:", "/dev/ttyACM0"},
        {"COM0", "/dev/COM0"},       {"COMX", "/dev/COMX"},         {"", ""},
        {":", ""},
    };
    // Each failure is tagged with the port name, so the failing row can be read from the output.
    for (const auto &c : cases)
        EXPECT_EQ(SerialDevicePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.path)) << c.name;
}

// The hint is appended only for EINVAL with a rate above 115200. EINVAL at 230400 and 460800 gets
// it, while EINVAL at exactly 115200 and EIO at 230400 do not. The checks after the loop pin the
// heading of each other error class.
TEST(SerialNames, SetStateMessageCarriesTheHintOnlyForRefusedHighRates)
{
    // The EINVAL text is reused below as the detail for the other error classes.
    const QString einval = SerialErrnoText(EINVAL);
    const QString hint = "\n\rProbably the selected COM port does not support baud rates greater than 115200 baud.";
    const struct {
        int code;
        int64_t rate;
        bool hinted;
    } cases[] = {
        {EINVAL, 230400, true}, {EINVAL, 115200, false}, {EIO, 230400, false}, {EINVAL, 460800, true},
    };
    for (const auto &c : cases) {
        // The port name, errno text, errno and rate all feed the message, and the whole text is
        // compared.
        const ESetCommState e("COM4:", SerialErrnoText(c.code), c.code, c.rate);
        const QString base = "Error setting the state of the serial port 'COM4:'\n" + SerialErrnoText(c.code);
        EXPECT_EQ(e.Text(), c.hinted ? base + hint : base) << c.code << " " << c.rate;
    }
    // An empty port name is shown as [None] in the heading.
    EXPECT_EQ(EOpenSerialError("", einval).Text(), "Error opening serial port '[None]'\n" + einval);
    EXPECT_EQ(EPurgeComm("x", einval).Text(), "Error purging the serial port 'x'\n" + einval);
    EXPECT_EQ(EGetCommState("x", einval).Text(), "Error getting the state of the serial port 'x'\n" + einval);
    // This error has no errno detail, and its text puts a colon straight after the quoted name.
    EXPECT_EQ(ENotOpenForWrite("COM1:").Text(), "The serial port 'COM1:': is not opened for write");
    // SerialErrnoOfText turns an errno text back into its number. Text it does not recognise
    // yields the fallback given as the second argument, EIO in the next check.
    EXPECT_EQ(SerialErrnoOfText(SerialErrnoText(ENOENT), 0), ENOENT);
    EXPECT_EQ(SerialErrnoOfText("Permission error while locking the device", EIO), EIO);
}

// Opens at 115200 and reads the settings through the fixture's slave descriptor. It expects 8 data
// bits, two stop bits, no parity, RTS/CTS flow control, the receiver enabled, raw input and
// output, and no XON/XOFF.
TEST_F(SerialFixture, OpensWithTheLineSettingsAndSwitchesCtsWhileOpen)
{
    ASSERT_TRUE(Open(115200));
    termios t = LineSettings(line.Slave());
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));

    // On an open port, SetIgnoreCts changes CRTSCTS at once, in both directions.
    comm->SetIgnoreCts(true);
    EXPECT_FALSE(LineSettings(line.Slave()).c_cflag & CRTSCTS);
    comm->SetIgnoreCts(false);
    EXPECT_TRUE(LineSettings(line.Slave()).c_cflag & CRTSCTS);

    // The choice made while closed holds for the next open.
    comm->Close();
    // Set while the port is closed, so the following Open has to apply the stored choice itself.
    comm->SetIgnoreCts(true);
    ASSERT_TRUE(Open(115200));
    EXPECT_FALSE(LineSettings(line.Slave()).c_cflag & CRTSCTS);
}

// Each case sends one request through the command layer and expects exactly one write whose bytes
// equal the given wire form. The bytes are compared as spaced hex, so a mismatch shows the byte
// position.
TEST_F(SerialFixture, RequestsArriveByteExactAndReturnTheirResults)
{
    AttachController();
    ASSERT_TRUE(Open());
    commands->SetController(3, 0);

    // The two data bytes used by the flash-block case.
    const uint8_t block[] = {0x01, 0x02};
    const struct {
        const char *what;
        std::function<int()> run;
        int result;
        QByteArray wire;
    } cases[] = {
        {"nop", [&] { return int(commands->SendNop()); }, go_ack, Hex("AA27")},
        {"?V", [&] { return commands->GetFirmwareVersion() == "4.70" ? 0 : -1; }, 0, Hex("AA3F56")},
        {"flash block", [&] { return int(commands->WriteFlashBlock(block, 2, 0x0100)); }, go_ack,
         Hex("AA7C57010000020102F9")},
        {"0xAA inside", [&] { return commands->WriteEepromByte(0x00AA, 0xAA) ? 0 : -1; }, 0, Hex("AA455700AAAAAAAA")},
    };
    for (const auto &c : cases) {
        // Clears the panel's log so that Writes() holds only this case's traffic.
        panel.ClearLog();
        EXPECT_EQ(c.run(), c.result) << c.what;
        const auto writes = panel.Writes();
        // The assert stops the test when a request was split or merged, before writes[0] is
        // indexed.
        ASSERT_EQ(writes.size(), 1) << c.what;
        EXPECT_EQ(writes[0].toHex(' '), c.wire.toHex(' ')) << c.what;
    }
    // After the last case, the panel's parsed frame is two bytes shorter than its eight-byte wire
    // form, and the panel must report no mismatches.
    EXPECT_EQ(panel.Frames().value(0), Hex("AA455700AAAA"));
    EXPECT_TRUE(panel.Mismatches().isEmpty());
}

TEST_F(SerialFixture, ABurstArrivesCompleteInOrderAndIsNotifiedPerFiftyMilliseconds)
{
    ASSERT_TRUE(Open());
    // Enables notifications so that ce_received events are produced during the burst.
    comm->SetNotifyEnabled(true);
    // Fills a 64 KiB pattern. Adding i/256 shifts each 256-byte block, so a dropped, repeated or
    // reordered block does not compare equal. For example, byte 256 is (1792 + 1) & 0xFF = 0x01,
    // not the 0x00 of byte 0.
    QByteArray burst(64 * 1024, '\0');
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = char((i * 7 + i / 256) & 0xFF);
    QElapsedTimer t;
    t.start();
    // The far end writes from another thread, so a writer that blocks on a full pty cannot stall
    // this reader.
    std::thread writer([&] { line.WriteFar(burst); });
    QByteArray got;
    // The loop is bounded by both the byte count and 60 s of wall time, so lost bytes fail the
    // test instead of hanging it.
    while (got.size() < burst.size() && t.elapsed() < 60000) {
        uint8_t buffer[8192];
        const int n = comm->ReadTimeout(buffer, int(sizeof buffer), 50);
        if (n > 0)
            got.append(reinterpret_cast<const char *>(buffer), n);
        // Lets queued notifications be delivered while reading.
        QCoreApplication::processEvents();
    }
    const int64_t elapsed = t.elapsed();
    writer.join();
    // Gives notifications still in the queue 150 ms to arrive before they are counted.
    ProcessFor(150);
    EXPECT_EQ(got.size(), burst.size());
    EXPECT_TRUE(got == burst);
    const auto notes = Events(ce_received);
    EXPECT_GE(notes.size(), 1u);
    // Allows at most one note per 50 ms of reading plus two. For example, 1000 ms allows 22 notes.
    EXPECT_LE(int64_t(notes.size()), elapsed / 50 + 2);
}

TEST_F(SerialFixture, RateSwitchFollowsTheControllerAndTestRateGoesBack)
{
    AttachController();
    ASSERT_TRUE(Open());
    commands->SetController(3, 0);
    // A rate change through the command layer moves both the controller and the local line.
    ASSERT_TRUE(commands->SetBaudRate(230400));
    EXPECT_EQ(LineSpeed(line.Slave()), speed_t(B230400));
    int rate = 0;
    ASSERT_TRUE(comm->GetBaudRate(rate));
    EXPECT_EQ(rate, 230400);

    ASSERT_TRUE(comm->SetBaudRate(115200));
    // Testing 230400 succeeds, yet the line is back at 115200 afterwards.
    EXPECT_TRUE(comm->TestBaudRate(230400));
    EXPECT_EQ(LineSpeed(line.Slave()), speed_t(B115200));

    // A rate no line runs at is refused: the port starts over at its rate.
    EXPECT_FALSE(comm->TestBaudRate(5));
    EXPECT_TRUE(comm->IsOpen());
    EXPECT_EQ(comm->ErrorCode(), 0u);
    EXPECT_EQ(LineSpeed(line.Slave()), speed_t(B115200));
    ASSERT_TRUE(comm->GetBaudRate(rate));
    EXPECT_EQ(rate, 115200);
    EXPECT_EQ(commands->SendNop(), go_ack);

    // Nor does a direct change or an open take one.
    EXPECT_THROW(comm->SetBaudRate(-1), ESetCommState);
    comm->Close();
    EXPECT_THROW(Open(0), ESetCommState);
}

TEST_F(SerialFixture, OpenErrorsNameThePort)
{
    // A missing device throws EOpenSerialError with the path and the errno text. Afterwards
    // SerialFailed is set and the port stays closed.
    try {
        comm->OpenSerial("/dev/ttyNONE9", 115200);
        ADD_FAILURE() << "opened a missing port";
    } catch (const EOpenSerialError &e) {
        EXPECT_EQ(e.Text(), "Error opening serial port '/dev/ttyNONE9'\nNo such file or directory");
    }
    EXPECT_TRUE(comm->SerialFailed());
    EXPECT_FALSE(comm->IsOpen());
    try {
        // For an empty name only the heading is fixed. The length check requires some detail text
        // after it.
        comm->OpenSerial("", 115200);
        ADD_FAILURE() << "opened an empty name";
    } catch (const EOpenSerialError &e) {
        EXPECT_TRUE(e.Text().startsWith("Error opening serial port '[None]'\n")) << e.Text().toStdString();
        EXPECT_GT(e.Text().size(), QString("Error opening serial port '[None]'\n").size());
    }

    ASSERT_TRUE(Open());
    // The same port through another channel's serial layer.
    TComm other(1);
    // A second TSerial on the slave the fixture already holds has to be refused.
    TSerial second(other);
    try {
        second.Open(line.SlavePath(), 115200);
        ADD_FAILURE() << "opened a held port twice";
    } catch (const EOpenSerialError &e) {
        EXPECT_TRUE(e.Text().startsWith("Error opening serial port '" + line.SlavePath() + "'\n"));
    }

    // An open serial layer refuses another open after about 200 ms.
    PtyLine spare;
    TSerial third(other);
    ASSERT_TRUE(third.Open(spare.SlavePath(), 115200));
    QElapsedTimer t;
    t.start();
    // The second Open on an already open TSerial returns false and leaves code 4 on its TComm. The
    // 190 ms bound leaves room for timer slack.
    EXPECT_FALSE(third.Open(spare.SlavePath(), 115200));
    EXPECT_GE(t.elapsed(), 190);
    EXPECT_EQ(other.ErrorCode(), 4u);
    // Only the first Close succeeds. The second returns false and leaves code 8.
    EXPECT_TRUE(third.Close());
    EXPECT_FALSE(third.Close());
    EXPECT_EQ(other.ErrorCode(), 8u);
}

TEST_F(SerialFixture, AStalledLineEndsTheWriteWithATimeoutAndDropsItsBytes)
{
    ASSERT_TRUE(Open());
    // TCOOFF suspends output on the line, so the write cannot drain.
    ASSERT_EQ(::tcflow(line.Slave(), TCOOFF), 0);
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(comm->Write(data, 10));
    // Not before the write's deadline; how much later depends on the load
    // of the machine, and the error below says it was the deadline.
    EXPECT_GE(t.elapsed(), 1050);
    // The code and message are read from the comm and then from exactly one ce_port_error event.
    EXPECT_EQ(comm->ErrorCode(), 23u);
    EXPECT_EQ(comm->ErrorMessage(), "Write timeout.");
    ProcessFor(100);
    const auto errors = Events(ce_port_error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error.code, 23u);
    EXPECT_EQ(errors[0].error.message, "Write timeout.");

    // After output resumes nothing arrives, so the bytes of the timed-out write were discarded. A
    // new 3-byte write then arrives intact.
    ASSERT_EQ(::tcflow(line.Slave(), TCOON), 0);
    EXPECT_TRUE(line.ReadFar(300).isEmpty());
    // The line works again.
    EXPECT_TRUE(comm->Write(data, 3));
    EXPECT_EQ(line.ReadFar(300), QByteArray("\x01\x02\x03", 3));
}

TEST_F(SerialFixture, AbortEndsAStalledWriteOnAWorkerWithoutAnError)
{
    ASSERT_TRUE(Open());
    ASSERT_EQ(::tcflow(line.Slave(), TCOOFF), 0);
    std::vector<uint8_t> data(200, 0x55); // 10 s deadline
    std::atomic<bool> finished{false};
    bool result = false;
    // The write blocks on a worker thread. result is read only after join, and finished is atomic
    // because it is polled from this thread.
    std::thread worker([&] {
        result = comm->Write(data.data(), int(data.size()));
        finished = true;
    });
    ProcessFor(300);
    // After 300 ms the write must still be blocked.
    EXPECT_FALSE(finished.load());
    EXPECT_TRUE(comm->Abort());
    worker.join();
    // Ended by the abort, not by the write's deadline, which fails it.
    EXPECT_TRUE(result);
    EXPECT_EQ(comm->ErrorCode(), 0u);
    ProcessFor(50);
    // An aborted write raises no port-error event, and its bytes do not arrive once output
    // resumes.
    EXPECT_TRUE(Events(ce_port_error).empty());
    ASSERT_EQ(::tcflow(line.Slave(), TCOON), 0);
    EXPECT_TRUE(line.ReadFar(300).isEmpty());
}

TEST_F(SerialFixture, AHangUpIsReportedOnceWithoutSpinningAndTheChannelOpensAgain)
{
    ASSERT_TRUE(Open());
    // Hangs up the far side. One second of event processing must produce exactly one ce_link_lost
    // event with code 15, "Read error." and EIO.
    line.HangUp();
    // CPU time is taken across the whole processing window.
    const int64_t cpuBefore = ProcessCpuMs();
    ProcessFor(1000);
    const int64_t cpu = ProcessCpuMs() - cpuBefore;
    const auto lost = Events(ce_link_lost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].error.code, 15u);
    EXPECT_EQ(lost[0].error.message, "Read error.");
    EXPECT_EQ(lost[0].error.systemText, SerialErrnoText(EIO));
    EXPECT_EQ(lost[0].error.systemCode, EIO);
    // The event loop here polls every 2 ms; a spinning reader would take a
    // whole core.
    EXPECT_LT(cpu, 250);
    // Another 500 ms must add no second report.
    ProcessFor(500);
    EXPECT_EQ(Events(ce_link_lost).size(), 1u);

    // Close still succeeds after the loss, and the same comm can then open a fresh pty and write
    // to it.
    EXPECT_TRUE(comm->Close());
    PtyLine fresh;
    ASSERT_TRUE(comm->OpenSerial(fresh.SlavePath(), 115200));
    const uint8_t data[] = {0x27};
    EXPECT_TRUE(comm->Write(data, 1));
    EXPECT_EQ(fresh.ReadFar(300), QByteArray("\x27", 1));
}

TEST_F(SerialFixture, DebugSwitchLogsReceivedBytes)
{
    const QString path = MakeScratchDir("serial-debug") + "/Debug_test.log";
    // The dump is installed globally and must be removed (nullptr below) before it goes out of
    // scope.
    TDump dump(path);
    SetDebugDump(&dump);
    // Saves the global debug areas so they can be restored for later tests.
    const unsigned areas = GetDebugAreas();
    // Only receive logging is on for the first session, which reads three bytes.
    SetDebugAreas(DebugAreasOf(TCommandLine(QStringList{"/debug=SERIAL-RX"})));
    ASSERT_TRUE(Open());
    ASSERT_TRUE(line.WriteFar(Hex("01AB7F")));
    uint8_t buffer[3];
    EXPECT_EQ(comm->ReadTimeout(buffer, 3, 30000), 3);
    comm->Close();
    // The other two switches, in any letter case.
    SetDebugAreas(DebugAreasOf(TCommandLine(QStringList{"/debug=Serial", "/DEBUG=serial-TX"})));
    ASSERT_TRUE(Open());
    const uint8_t nop[] = {0xAA, 0x27};
    EXPECT_TRUE(comm->Write(nop, 2));
    comm->Close();
    SetDebugAreas(areas);
    SetDebugDump(nullptr);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The receive entry appears exactly once, because the second session only writes.
    EXPECT_TRUE(text.contains("Serial-RX: ReadFile1(03) 01 AB 7F")) << text.toStdString();
    EXPECT_EQ(text.count("Serial-RX: ReadFile1"), 1) << text.toStdString();
    // The remaining lines are matched as plain substrings anywhere in the log.
    EXPECT_TRUE(text.contains("serial_t::serial_t() - port=" + line.SlavePath() + ", baud_rate=115200"));
    EXPECT_TRUE(text.contains("send_block : Exiting with success"));
    EXPECT_TRUE(text.contains("serial_t::cleanup done"));
}
