/*
 * Tests the serial port lists on Linux. ListComPorts also takes in the ExtraSerialPorts program
 * option, and ListComPortsEnum scans a sysfs tree below a given root. A pseudo-terminal from
 * openpty serves as a real character device.
 */
#include "foundation/ProgramOptions.h"
#include "foundation/SerialPorts.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}
} // namespace

TEST(SerialPorts, ExtraPortsAddExistingCharacterDevicesOnly)
{
    // A null list gives false.
    EXPECT_FALSE(ListComPorts(nullptr));

    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString pty = QString::fromLocal8Bit(name);
    const QString dir = vylatest::MakeScratchDir("ports");
    WriteFile(dir + "/regular", "x");

    // The entries, split at semicolons, are a missing file, a regular file, the pty twice (once
    // with a leading space), an empty item, a relative path and "COM3:". Only the pty survives,
    // once, at the end.
    WriteProgramOption("ExtraSerialPorts",
                       dir + "/missing;" + dir + "/regular;" + pty + "; " + pty + ";;relative/tty;COM3:");
    QStringList ports{"stale entry"};
    // The list is rebuilt rather than appended to, so "stale entry" is gone afterwards.
    EXPECT_TRUE(ListComPorts(&ports));
    ASSERT_FALSE(ports.isEmpty());
    EXPECT_EQ(ports.last(), pty);
    EXPECT_EQ(ports.count(pty), 1);
    EXPECT_FALSE(ports.contains("stale entry"));
    EXPECT_FALSE(ports.contains(dir + "/missing"));
    EXPECT_FALSE(ports.contains(dir + "/regular"));
    EXPECT_FALSE(ports.contains("COM3:"));

    // With the option empty, the pty is no longer listed.
    WriteProgramOption("ExtraSerialPorts", QString());
    EXPECT_TRUE(ListComPorts(&ports));
    EXPECT_FALSE(ports.contains(pty));
    ::close(slave);
    ::close(master);
}

TEST(SerialPorts, SysfsScanInNameOrder)
{
    const QString root = vylatest::MakeScratchDir("sysfs");
    const QString tty = root + "/sys/class/tty";
    QDir().mkpath(tty + "/tty0");                  // a console: no device
    QDir().mkpath(tty + "/ttyUSB0/device");
    QDir().mkpath(tty + "/ttyS1/device");
    WriteFile(tty + "/ttyS1/type", "0\n");         // placeholder without hardware
    QDir().mkpath(tty + "/ttyS0/device");
    WriteFile(tty + "/ttyS0/type", "4\n");
    QDir().mkpath(tty + "/ttyACM0/device");
    WriteFile(tty + "/ttyACM0/type", QByteArray(100000, '0')); // only a little is read

    QStringList ports{"kept"};
    // The scan appends to the given list in name order, so "kept" stays first. tty0 has no device
    // folder and ttyS1 has type 0, so both are left out, while ttyUSB0 counts with no type file at
    // all.
    EXPECT_TRUE(ListComPortsEnum(&ports, root));
    EXPECT_EQ(ports, QStringList({"kept", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));

    // A missing root or a null list gives false.
    EXPECT_FALSE(ListComPortsEnum(&ports, root + "/missing"));
    EXPECT_FALSE(ListComPortsEnum(nullptr, root));
}
