/*
 * Tests Exec quoting for desktop entries and the repair of a user's launcher so that it starts the
 * loader instead of the main program. JoinDesktopExec and SplitDesktopExec must round-trip
 * argument lists. RepairPinnedShortcuts runs with XDG_DATA_HOME pointed at a scratch folder. It
 * must rewrite only the main entry's Exec, only when a loader sits beside the named program, and
 * it must replace the file rather than edit it.
 */
#include "platform/DesktopLauncher.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the inode of path, or 0 if stat fails. A new inode after a repair shows the file was
// replaced, not rewritten in place.
ino_t Inode(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

void WriteFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Only the owner's read, write and execute bits are set.
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DesktopLauncher, ExecQuotingRoundTrips)
{
    // Blanks, quotes, an apostrophe, a dollar sign, a backslash, a percent sign and a tab each
    // need quoting or escaping in an Exec value.
    const QList<QStringList> cases{
        {"/opt/p/VylaLoader", "%F"},
        {"/opt/my programs/VylaStudio", "--", "%U"},
        {"/a/b", "x\"y", "it's", "$HOME", "back\\slash", "100%", "tab\there"},
    };
    for (const QStringList &args : cases) {
        QStringList back;
        ASSERT_TRUE(SplitDesktopExec(JoinDesktopExec(args), back)) << JoinDesktopExec(args).toStdString();
        // A doubled percent sign is the desktop's own escape, undone when
        // the launcher expands field codes.
        QStringList expected = args;
        for (QString &a : expected)
            if (a == "100%")
                a = "100%%";
        EXPECT_EQ(back, expected) << JoinDesktopExec(args).toStdString();
    }
    EXPECT_EQ(JoinDesktopExec({"/opt/p/VylaLoader", "%F"}), "/opt/p/VylaLoader %F");
    // A path with a blank is quoted as a whole, while plain arguments stay bare.
    EXPECT_EQ(JoinDesktopExec({"/opt/my dir/VylaLoader"}), "\"/opt/my dir/VylaLoader\"");
    QStringList broken;
    EXPECT_FALSE(SplitDesktopExec("\"/unterminated", broken));
}

TEST(DesktopLauncher, ALauncherOfTheMainProgramIsTurnedToTheLoader)
{
    const QString dataHome = vylatest::MakeScratchDir("data-home");
    // Points the user data folder at the scratch folder; UserLauncherPath derives the launcher
    // file from it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    QDir().mkpath(dataHome + "/applications");
    const QString launcher = UserLauncherPath();
    EXPECT_EQ(launcher, dataHome + "/applications/Panelsmith.Unique.Id.desktop");

    const QString withLoader = vylatest::MakeScratchDir("program folder");
    WriteFile(withLoader + "/VylaStudio", "#!/bin/sh\n", true);
    WriteFile(withLoader + "/VylaLoader", "#!/bin/sh\n", true);
    // A program folder with no loader, where the repair must leave the launcher alone.
    const QString withoutLoader = vylatest::MakeScratchDir("lonely");
    WriteFile(withoutLoader + "/VylaStudio", "#!/bin/sh\n", true);

    auto entry = [](const QString &exec) {
        return QByteArray("[Desktop Entry]\nType=Application\nName=Panelsmith\nExec=") + exec.toUtf8()
            + "\nMimeType=application/x-vylp-flash;\nActions=New;\n\n[Desktop Action New]\nName=New\nExec=/x/VylaStudio\n";
    };
    WriteFile(launcher, entry(JoinDesktopExec({withLoader + "/VylaStudio", "--", "%F"})));
    const ino_t before = Inode(launcher);
    RepairPinnedShortcuts();
    const QByteArray repaired = ReadFile(launcher);
    EXPECT_TRUE(repaired.contains(("Exec=" + JoinDesktopExec({withLoader + "/VylaLoader", "--", "%F"})).toUtf8()))
        << repaired.toStdString();
    // The action group keeps its own Exec, even though it names the main program.
    EXPECT_TRUE(repaired.contains("[Desktop Action New]\nName=New\nExec=/x/VylaStudio\n")); // other groups stay
    EXPECT_NE(Inode(launcher), before); // replaced, not written in place

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // The validator runs only where it is installed.
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {launcher});
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    // Without a loader beside it, or naming another program: unchanged.
    for (const QString &exec : {JoinDesktopExec({withoutLoader + "/VylaStudio", "%F"}), QString("/usr/bin/other %F")}) {
        const QByteArray original = entry(exec);
        WriteFile(launcher, original);
        EXPECT_FALSE(RepairPinnedShortcut(launcher));
        EXPECT_EQ(ReadFile(launcher), original);
    }
    // A launcher that does not exist is not repaired.
    EXPECT_FALSE(RepairPinnedShortcut(dataHome + "/missing.desktop"));
}

} // namespace
