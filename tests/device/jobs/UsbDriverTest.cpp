// The USB access check and the start of the setup program, with real
// processes in a temporary program folder: stand-in check scripts for the
// answers the main program must map, and the real check program on a
// temporary root.
#include "device/jobs/UsbDriver.h"
#include "foundation/MyRegistry.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

using vylatest::AnsweringUserInteraction;

namespace {

const QString kUsb = QStringLiteral("USB_Driver");
const QString kUpdate = QStringLiteral("ProgramUpdate");

void WriteScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray Quoted(const QString &path) { return "'" + QFile::encodeName(path) + "'"; }

bool WaitForFile(const QString &path)
{
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(path) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return QFile::exists(path);
}

class UsbDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = vylatest::MakeScratchDir(QStringLiteral("usbdriver"));
        ASSERT_TRUE(QDir(folder).mkpath(kUsb));
        driver = std::make_unique<TUSBDriver>(folder);
        record = QDir(folder).filePath(QStringLiteral("setup-record"));
        registry.DeleteKey(QStringLiteral("PackageInstalled"), kUsb);
        registry.DeleteKey(QStringLiteral("JustUpdated"), kUpdate);
    }

    // A check program that stores the answer the way the real one does,
    // through the shared settings file the main program has just written.
    void CheckAnswering(const QByteArray &answer)
    {
        WriteScript(driver->CheckProgram(),
                    "echo \"$PWD|$*\" > " + Quoted(folder + "/check-record") + "\n" +
                        "sed -i 's/^PackageInstalled=.*/PackageInstalled=" + answer + "/' " +
                        Quoted(registry.FilePath()));
    }
    // The setup program runs detached; its record appears whole (written
    // beside it, then renamed), so that a test which sees the file reads
    // the line, not the empty file the shell's redirection makes first.
    void RecordingSetup()
    {
        WriteScript(driver->SetupProgram(), "echo \"$PWD|$*\" > " + Quoted(record + ".part") + " && mv " +
                                                Quoted(record + ".part") + " " + Quoted(record));
    }

    QString folder;
    QString record;
    TMyRegistry registry;
    std::unique_ptr<TUSBDriver> driver;
    AnsweringUserInteraction ui;
};

} // namespace

TEST_F(UsbDriverTest, CheckProgramAnswersMapToStates)
{
    struct Case {
        const char *script;
        int state;
    };
    const Case cases[] = {
        {nullptr, TUSBDriver::usbUnknown}, // no check program
        {"answer:0", TUSBDriver::usbNotInstalled},
        {"answer:1", TUSBDriver::usbInstalled},
        {"answer:5", TUSBDriver::usbInstalled},
        {"answer:-1", TUSBDriver::usbUnknown},
        {"exit 0", TUSBDriver::usbUnknown},          // leaves the -1 written before the start
        {"kill -9 $$", TUSBDriver::usbUnknown},      // no readable exit
        {"not-executable", TUSBDriver::usbUnknown},  // a file that cannot be started
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script ? c.script : "missing");
        QFile::remove(driver->CheckProgram());
        registry.WriteInteger(QStringLiteral("PackageInstalled"), 1, kUsb); // a stale answer must not count
        const QByteArray script = c.script ? QByteArray(c.script) : QByteArray();
        if (script.startsWith("answer:")) {
            CheckAnswering(script.mid(7));
        } else if (script == "not-executable") {
            QFile f(driver->CheckProgram());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
        } else if (!script.isEmpty()) {
            WriteScript(driver->CheckProgram(), script);
        }
        EXPECT_EQ(driver->CheckInstalled(), c.state);
    }
}

TEST_F(UsbDriverTest, CheckStartsInDriverFolderWithItsArguments)
{
    CheckAnswering("1");
    ASSERT_EQ(driver->CheckInstalled(), TUSBDriver::usbInstalled);
    QFile f(folder + "/check-record");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(f.readAll()).trimmed(),
              QDir(driver->DriverFolder()).canonicalPath() + "|check_installed /quiet");
}

TEST_F(UsbDriverTest, HungCheckCountsAsUnknownAfterTheLimit)
{
    WriteScript(driver->CheckProgram(), "sleep 3\nsed -i 's/^PackageInstalled=.*/PackageInstalled=1/' " +
                                            Quoted(registry.FilePath()));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(driver->CheckInstalled(), TUSBDriver::usbUnknown);
    EXPECT_GE(clock.elapsed(), TUSBDriver::CheckTimeoutMs - 100);
}

TEST_F(UsbDriverTest, AfterUpdateOffersSetupOnceWhenRulesAreMissing)
{
    CheckAnswering("0");
    RecordingSetup();
    TUSBDriver::MarkJustUpdated();
    driver->CheckAfterUpdate();
    ASSERT_TRUE(WaitForFile(record));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(f.readAll()).trimmed(),
              QDir(driver->DriverFolder()).canonicalPath() + "|/quiet /showsuccess");
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith("USB driver installation\f"));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("JustUpdated"), -1, kUpdate), 0);

    // The mark was cleared before the check: the next start neither checks
    // nor offers anything.
    QFile::remove(record);
    QFile::remove(folder + "/check-record");
    driver->CheckAfterUpdate();
    EXPECT_FALSE(QFile::exists(folder + "/check-record"));
    EXPECT_EQ(ui.texts.size(), 1);
}

TEST_F(UsbDriverTest, AfterUpdateStaysQuietWithoutAClearNo)
{
    struct Case {
        const char *name;
        QByteArray answer; // empty: no check program
    };
    const Case cases[] = {{"installed", "1"}, {"unknown", "-1"}, {"no check program", {}}};
    RecordingSetup();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(driver->CheckProgram());
        if (!c.answer.isEmpty())
            CheckAnswering(c.answer);
        TUSBDriver::MarkJustUpdated();
        driver->CheckAfterUpdate();
        EXPECT_EQ(registry.ReadInteger(QStringLiteral("JustUpdated"), -1, kUpdate), 0);
        EXPECT_TRUE(ui.texts.isEmpty());
        EXPECT_FALSE(QFile::exists(record));
    }
}

TEST_F(UsbDriverTest, InstallWithoutSetupProgramDoesNothing)
{
    driver->Install();
    EXPECT_TRUE(ui.texts.isEmpty());
}

// The real check program, pointed at a temporary root.
TEST(UsbCheckProgram, FindsTheRulesWhereUdevLooks)
{
    const QString program = QDir(vylatest::ProgramDir()).filePath("USB_Driver/VylaUsbCheck");
    ASSERT_TRUE(QFile::exists(program));
    struct Case {
        const char *name;
        const char *rulesFolder; // null: no rules file anywhere
        bool unreadable;         // /etc/udev/rules.d exists but cannot be listed
        int answer;
    };
    const Case cases[] = {
        {"in /etc", "etc/udev/rules.d", false, 1},
        {"in /run", "run/udev/rules.d", false, 1},
        {"in /usr/lib", "usr/lib/udev/rules.d", false, 1},
        {"in /lib", "lib/udev/rules.d", false, 1},
        {"nowhere", nullptr, false, 0},
        {"folder named like the file", "folder-named", false, 0},
        {"unreadable folder", nullptr, true, -1},
        {"present beside an unreadable folder", "lib/udev/rules.d", true, 1},
    };
    TMyRegistry registry;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unreadable && geteuid() == 0) {
            // Folder modes do not stop root.
            continue;
        }
        const QString root = vylatest::MakeScratchDir(QStringLiteral("udevroot"));
        QDir(root).mkpath("etc/udev/rules.d");
        if (c.rulesFolder && QByteArray(c.rulesFolder) == "folder-named") {
            QDir(root).mkpath("etc/udev/rules.d/70-vyla-controllers.rules");
        } else if (c.rulesFolder) {
            QDir(root).mkpath(c.rulesFolder);
            QFile f(QDir(root).filePath(QString::fromLatin1(c.rulesFolder) + "/70-vyla-controllers.rules"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const QString etc = QDir(root).filePath("etc/udev/rules.d");
        if (c.unreadable)
            QFile::setPermissions(etc, QFile::ExeOwner);
        registry.WriteInteger(QStringLiteral("PackageInstalled"), 99, kUsb);
        QProcess p;
        p.start(program, {"check_installed", "/quiet", "--root", root});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(registry.ReadInteger(QStringLiteral("PackageInstalled"), 99, kUsb), c.answer);
        QFile::setPermissions(etc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
