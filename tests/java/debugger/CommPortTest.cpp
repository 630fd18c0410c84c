// The debug link's serial port on real pseudo-terminals: settings texts,
// line settings, time-outs, the exclusive hold and the errors.
#include "java/debugger/CommPort.h"

#include "device/link/Comm.h"
#include "device/serial/Serial.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <termios.h>

namespace {

using vylatest::PtyLine;

// Runs fn and returns the code of the ECommError it throws, or -1 when it throws none, so a
// missing error fails the comparison. Other exceptions pass through.
int CodeOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const ECommError &e) {
        return e.Code();
    }
    return -1;
}

TEST(CommPort, SettingsTextsOpenTheLineAsWritten)
{
    PtyLine pty;
    ASSERT_TRUE(pty.ok());
    // A pseudo-terminal keeps rate and stop bits; it always reports 8N.
    struct Case {
        const char *settings;
        speed_t speed;
        int byteSize, parity, stopBits;
    };
    // Settings follow the port path as ":rate,parity,bytes,stop". Parity letters map N to 0, O to
    // 1, E to 2 and M to 3 in either case, and two stop bits read back as 2, one as 0. 9601, not a
    // standard rate, reaches the line as B110.
    const Case cases[] = {
        {":9600,N,8,1", B9600, 8, 0, 0},
        {":9601,N,8,1", B110, 8, 0, 0},
        {":115200,e,7,2", B115200, 7, 2, 2},
        {":19200,O,8,1", B19200, 8, 1, 0},
        {":300,m,8,1", B300, 8, 3, 0},
    };
    for (const Case &c : cases) {
        TCommPort port;
        port.SetSettings(pty.SlavePath() + c.settings);
        EXPECT_EQ(port.PortName(), pty.SlavePath());
        EXPECT_EQ(port.ByteSize(), c.byteSize) << c.settings;
        EXPECT_EQ(port.Parity(), c.parity) << c.settings;
        EXPECT_EQ(port.StopBits(), c.stopBits) << c.settings;
        port.Open();
        termios t{};
        ASSERT_EQ(tcgetattr(pty.Slave(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.settings;
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.stopBits != 0) << c.settings;
        // Only the 8N cases can be checked on the terminal itself.
        if (c.byteSize == 8 && c.parity == 0) {
            EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
            EXPECT_FALSE(t.c_cflag & PARENB);
        }
        // The port is opened raw, with no line editing and no echo.
        EXPECT_FALSE(t.c_lflag & ICANON);
        EXPECT_FALSE(t.c_lflag & ECHO);
    }
    // A rate without a constant of its own goes as a custom rate.
    TCommPort custom;
    custom.SetSettings(pty.SlavePath() + ":14400,N,8,1");
    EXPECT_EQ(custom.GetBaudRate(), 14400);
    EXPECT_NO_THROW(custom.Open());
}

TEST(CommPort, FaultySettingsRaiseTheirCodes)
{
    struct Case {
        const char *settings;
        int code;
        const char *start;
    };
    // The code tells which field is missing or wrong: no settings part gives 0, rate only 1,
    // parity letter S 4, no byte size 5 and no stop bits 3. Each text starts with that field's
    // message.
    const Case cases[] = {
        {"COM3", 0, "Bad serial port. "},
        {"COM3:9600", 1, "Bad baud rate. "},
        {"COM3:9600,S,8,1", 4, "Bad parity. "},
        {"COM3:9600,N", 5, "Bad byte size. "},
        {"COM3:9600,N,8", 3, "Bad stop bits. "},
    };
    for (const Case &c : cases) {
        TCommPort port;
        try {
            port.SetSettings(c.settings);
            ADD_FAILURE() << c.settings;
        } catch (const ECommError &e) {
            EXPECT_EQ(e.Code(), c.code) << c.settings;
            EXPECT_TRUE(e.Text().startsWith(c.start)) << e.what();
            EXPECT_LE(e.Text().size(), 1023);
        }
    }
    // The parity error carries the system's text behind its own.
    TCommPort port;
    try {
        port.SetSettings("/dev/ttyUSB0:9600,S,8,1");
    } catch (const ECommError &e) {
        EXPECT_GT(e.Text().size(), QString("Bad parity. ").size());
    }
    // The name and rate parsed before the bad parity are kept.
    EXPECT_EQ(port.PortName(), "/dev/ttyUSB0");
    EXPECT_EQ(port.GetBaudRate(), 9600);
    TCommPort com;
    com.SetSettings("COM7:9600,N,8,1");
    // COM7 maps to /dev/ttyS6, one less than its number.
    EXPECT_EQ(com.DevicePath(), "/dev/ttyS6");
}

TEST(CommPort, ClosedMissingAndHeldPortsAreRefused)
{
    TCommPort closed;
    uint8_t byte = 0;
    // Any use of a port that was never opened raises code 7.
    EXPECT_EQ(CodeOf([&] { closed.Write(&byte, 1); }), 7);
    EXPECT_EQ(CodeOf([&] { closed.Read(&byte, 1); }), 7);
    EXPECT_EQ(CodeOf([&] { closed.InQueue(); }), 7);
    EXPECT_EQ(CodeOf([&] { closed.PurgeInput(); }), 7);

    TCommPort missing;
    missing.SetSettings("/dev/vyla-no-such-port:9600,N,8,1");
    // Opening a device that does not exist raises 8 and leaves the port closed.
    EXPECT_EQ(CodeOf([&] { missing.Open(); }), 8);
    EXPECT_FALSE(missing.IsOpen());

    PtyLine pty;
    ASSERT_TRUE(pty.ok());
    TCommPort first;
    first.SetSettings(pty.SlavePath() + ":9600,N,8,1");
    first.Open();
    // An open port refuses a new name with code 6.
    EXPECT_EQ(CodeOf([&] { first.SetPortName("/dev/null"); }), 6);
    TCommPort second;
    second.SetSettings(pty.SlavePath() + ":9600,N,8,1");
    // The first port holds the pty exclusively, so a second open of it fails with 8.
    EXPECT_EQ(CodeOf([&] { second.Open(); }), 8);

    // Channel 0's serial transport is refused the device the link holds.
    vylatest::AnsweringUserInteraction user;
    // Installs the serial transport for TComm and keeps the earlier factory to restore afterwards.
    // The inner scope closes primary before the restore.
    const SerialBackendFactory previous = InstallSerialTransport();
    {
        TComm primary;
        bool opened = true;
        try {
            opened = primary.OpenSerial(pty.SlavePath(), 9600);
        } catch (const std::exception &) {
            opened = false;
        }
        EXPECT_FALSE(opened);
    }
    SetSerialBackendFactory(previous);

    first.Close();
    // Once the first port closes, the device can be opened again.
    EXPECT_NO_THROW(second.Open());
}

TEST(CommPort, ReadsWithinTheTimeOutsAndPurges)
{
    PtyLine pty;
    ASSERT_TRUE(pty.ok());
    TCommPort port;
    port.SetSettings(pty.SlavePath() + ":9600,N,8,1");
    port.Open();
    // WriteFar writes on the far side of the pty, where the port reads it.
    ASSERT_TRUE(pty.WriteFar(QByteArray("\x01\x02\x03\x04", 4)));
    ASSERT_TRUE(port.WaitReadable(3000));
    uint8_t buffer[10];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // Read returns the 4 bytes waiting rather than waiting to fill 10. The byte after them is 0,
    // and the rest keep the 0xEE fill.
    EXPECT_EQ(port.Read(buffer, 10), 4);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], 0xEE);

    ASSERT_TRUE(pty.WriteFar(QByteArray(20, 'x')));
    ASSERT_TRUE(port.WaitReadable(3000));
    // The pty may deliver the 20 bytes in pieces, so poll up to 300 times at 10 ms each until all
    // are queued.
    for (int i = 0; i < 300 && port.InQueue() < 20; ++i)
        port.WaitReadable(10);
    EXPECT_EQ(port.InQueue(), 20);
    port.PurgeInput();
    EXPECT_EQ(port.InQueue(), 0);

    const uint8_t out[3] = {'a', 'b', 'c'};
    port.Write(out, 3);
    QByteArray far;
    // Collect what arrives on the far side, up to 100 reads of 30 ms each, until all three bytes
    // are there.
    for (int i = 0; i < 100 && far.size() < 3; ++i)
        far += pty.ReadFar(30);
    EXPECT_EQ(far, QByteArray("abc"));
}

} // namespace
