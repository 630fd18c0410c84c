// The root helper's core against a temporary root, the helper program run
// without root rights, and the setup program's refusal to elevate a helper
// that someone besides root could have changed.
#include "tests/support/TestEnvironment.h"
#include "usb_setup/UdevHelper.h"
#include "usb_setup/UsbSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ProgramDir() { return qEnvironmentVariable("VYLA_PROGRAM_DIR"); }

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

TEST(UdevHelper, WritesTheShippedRulesAtomicallyAndTheSameTwice)
{
    const QString root = vylatest::MakeScratchDir(QStringLiteral("udev-root"));
    const QByteArray shipped = ReadFile(ProgramDir() + QStringLiteral("/USB_Driver/70-vyla-controllers.rules"));
    ASSERT_FALSE(shipped.startsWith("(missing)"));
    const QString target = root + QStringLiteral("/etc/udev/rules.d/70-vyla-controllers.rules");
    for (int round = 0; round < 2; ++round) {
        std::string error;
        ASSERT_TRUE(WriteUdevRules(QFile::encodeName(root).toStdString(), error)) << error;
        EXPECT_EQ(ReadFile(target), shipped);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << round;
    }
    // A root whose rules folder cannot be made fails with a reason.
    QFile blocker(root + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::string error;
    EXPECT_FALSE(WriteUdevRules(QFile::encodeName(blocker.fileName()).toStdString(), error));
    EXPECT_FALSE(error.empty());
}

TEST(UdevHelper, RefusesOtherArgumentsAndUsersWithoutRoot)
{
    const QString helper = ProgramDir() + QStringLiteral("/vyla-udev-helper");
    ASSERT_TRUE(QFileInfo(helper).isExecutable());
    // Wrong arguments are refused before anything else, whoever runs it.
    for (const QStringList &args : {QStringList{}, QStringList{"install", "extra"}, QStringList{"INSTALL"},
                                    QStringList{"--root=/tmp"}}) {
        QProcess process;
        process.start(helper, args);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_NE(process.exitCode(), 0) << args.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("usage")) << args.join(' ').toStdString();
    }
    // Run as a user without root rights (dropped by setpriv when the test
    // itself runs as root): it refuses.
    QProcess process;
    if (::geteuid() == 0) {
        if (!QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable())
            GTEST_SKIP() << "setpriv is needed to run the helper without root rights";
        process.start(QStringLiteral("/usr/bin/setpriv"),
                      {"--reuid=65534", "--regid=65534", "--clear-groups", helper, "install"});
    } else {
        process.start(helper, {"install"});
    }
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("must run as root"));
}

TEST(UsbSetupElevation, AHelperSomeoneElseCouldChangeIsNeverElevated)
{
    const QString folder = vylatest::MakeScratchDir(QStringLiteral("elevation"));
    const QString marker = folder + QStringLiteral("/pkexec-ran");
    // A stand-in for pkexec that only records that it ran.
    const QString pkexec = folder + QStringLiteral("/pkexec");
    QFile script(pkexec);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    script.close();
    ::chmod(QFile::encodeName(pkexec).constData(), 0755);
    const QString helper = folder + QStringLiteral("/vyla-udev-helper");
    ASSERT_TRUE(QFile::copy(ProgramDir() + QStringLiteral("/vyla-udev-helper"), helper));
    // Owned by an ordinary user (when the test may give it away), and in a
    // folder of the test's own below the temporary folder anyway.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(helper).constData(), 65534, 65534), 0);
    }
    const struct {
        const char *what;
        QString helper;
        bool ownedByRootAlone;
    } cases[] = {
        {"a helper in a user's folder", helper, false},
        {"the helper of the build folder", ProgramDir() + QStringLiteral("/vyla-udev-helper"), ::geteuid() == 0},
        {"a relative helper", QStringLiteral("vyla-udev-helper"), false},
        {"a missing helper", folder + QStringLiteral("/none"), false},
    };
    const QString root = vylatest::MakeScratchDir(QStringLiteral("elevation-root"));
    for (const auto &c : cases) {
        QFile::remove(marker);
        QString reason;
        // The build folder may well belong to root alone (a build as root);
        // it is refused as the program's own folder then.
        if (!c.ownedByRootAlone) {
            EXPECT_FALSE(TPkexecRulesInstaller::IsSafeToElevate(c.helper, reason)) << c.what;
        }
        TPkexecRulesInstaller installer(ProgramDir(), c.helper, pkexec, root);
        QString manual;
        EXPECT_FALSE(installer.Install(manual)) << c.what;
        EXPECT_TRUE(manual.contains("install -m 0644 '" + ProgramDir() + "/USB_Driver/70-vyla-controllers.rules'"))
            << c.what << ": " << manual.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker)) << c.what;
    }
    // Root's own folders pass.
    QString reason;
    EXPECT_TRUE(TPkexecRulesInstaller::IsSafeToElevate(QStringLiteral("/usr/bin/env"), reason)) << reason.toStdString();
}

// An install to any prefix puts the program folder and the helper below it;
// the setup program finds the helper from where it runs, also through a link
// to its folder, and the helper found there is still checked before it is
// elevated.
TEST(UsbSetupElevation, TheHelperIsFoundBesideTheInstalledProgramWhateverThePrefix)
{
    const QString programDir = QStringLiteral(VYLA_TEST_INSTALL_PROGRAM_DIR);
    const QString helperDir = QStringLiteral(VYLA_TEST_INSTALL_HELPER_DIR);
    if (QFileInfo(helperDir).isAbsolute() || QFileInfo(programDir).isAbsolute()) {
        // Configured with absolute folders: the helper's place is fixed.
        EXPECT_EQ(TPkexecRulesInstaller::InstalledHelper(QStringLiteral("/anywhere/lib/panelsmith")),
                  helperDir + QStringLiteral("/vyla-udev-helper"));
        return;
    }
    const QString scratch = QFileInfo(vylatest::MakeScratchDir(QStringLiteral("prefixes"))).canonicalFilePath();
    for (const QString &prefix : {scratch + QStringLiteral("/usr"), scratch + QStringLiteral("/opt/panel smith")}) {
        SCOPED_TRACE(prefix.toStdString());
        const QString program = prefix + QLatin1Char('/') + programDir;
        const QString helper = prefix + QLatin1Char('/') + helperDir + QStringLiteral("/vyla-udev-helper");
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/USB_Driver")));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(helper).path()));
        ASSERT_TRUE(QFile::copy(ProgramDir() + QStringLiteral("/vyla-udev-helper"), helper));
        EXPECT_EQ(TPkexecRulesInstaller::InstalledHelper(program), helper);
        // A program folder reached through a link finds the helper of the
        // folder it leads to.
        const QString link = prefix + QStringLiteral("-link");
        ASSERT_TRUE(QFile::link(program, link));
        EXPECT_EQ(TPkexecRulesInstaller::InstalledHelper(link), helper);
        // Found is not trusted: a helper someone besides root owns is never
        // elevated.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(helper).constData(), 65534, 65534), 0);
        }
        QString reason;
        EXPECT_FALSE(TPkexecRulesInstaller::IsSafeToElevate(helper, reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    // The build's program folder has no helper beside it to elevate.
    TPkexecRulesInstaller build(ProgramDir());
    QString manual;
    EXPECT_FALSE(build.Install(manual));
    EXPECT_TRUE(manual.contains(QStringLiteral("install -m 0644"))) << manual.toStdString();
}
