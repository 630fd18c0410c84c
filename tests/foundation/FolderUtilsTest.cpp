/*
 * Tests the folder and file helpers against a real scratch file system: existence checks through
 * symbolic links, emptying or creating a build folder without following links, listing subfolders,
 * stripping extensions, opening files through the shell and shortening a path to a pixel width.
 * Small helpers write plain files and executable shell scripts. A child process's output is
 * awaited by polling the file until a trailing newline shows the write is complete. Opening is
 * observed by putting a recording xdg-open script first in PATH while a RecordingOpener lives, so
 * each argument handed to the desktop opener lands as one line in its log.
 */
#include "foundation/Error.h"
#include "foundation/FolderUtils.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <unistd.h>

namespace {

void WriteFile(const QString &path, const QByteArray &content = "x")
{
    // Creates any missing parent folders first, so one call can place a file several levels deep,
    // as in build/sub/deeper/b.class.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Because this helper returns void, ASSERT_TRUE leaves only the helper on failure; the failure
    // is recorded but the calling test keeps running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

void WriteScript(const QString &path, const QByteArray &body)
{
    // The shebang line is prepended so the file can be run directly as a program.
    WriteFile(path, "#!/bin/sh\n" + body);
    // Owner read, write and execute only; without the execute bit the script could not be started.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Waits for a file a child process writes.
QByteArray WaitForFile(const QString &path)
{
    QByteArray content;
    const bool written = vylatest::WaitUntil(
        [&] {
            QFile file(path);
            // A missing or half-written file counts as not done yet; each script awaited here ends
            // its output with a newline, which marks completion.
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return content.endsWith('\n');
        },
        10000);
    // If WaitUntil gives up, an empty array is returned so the caller's comparison fails instead
    // of using partial content.
    return written ? content : QByteArray();
}

// Puts a recording "xdg-open" first in PATH while it lives.
class RecordingOpener {
public:
    RecordingOpener()
    {
        const QString folder = vylatest::MakeScratchDir("opener");
        log = folder + "/opened.log";
        // Each run appends its first argument plus a newline to the log, so every open becomes
        // exactly one line.
        WriteScript(folder + "/xdg-open", "printf '%s\\n' \"$1\" >> \"" + QFile::encodeName(log) + "\"\n");
        oldPath = qgetenv("PATH");
        // Prepending the folder makes this script shadow any xdg-open found later in PATH.
        qputenv("PATH", QFile::encodeName(folder) + ":" + oldPath);
    }
    // Restores PATH on scope exit, including when an ASSERT ends the test early.
    ~RecordingOpener() { qputenv("PATH", oldPath); }
    QString log;

private:
    QByteArray oldPath;
};

} // namespace

TEST(FileOrFolder, ExistenceFollowsLinks)
{
    const QString dir = vylatest::MakeScratchDir("exists");
    const QString path = dir + "/Main.java";
    WriteFile(path);
    // A working link to an existing file, next to a dangling link to a file that is never created.
    ASSERT_TRUE(QFile::link(path, dir + "/link.java"));
    ASSERT_TRUE(QFile::link(dir + "/gone.java", dir + "/dangling.java"));
    EXPECT_TRUE(FileOrFolderExists(dir + "/link.java"));
    EXPECT_TRUE(FileOrFolderExists(dir));
    EXPECT_FALSE(FileOrFolderExists(dir + "/missing"));
    // A dangling link counts as missing, so existence is judged by the link's target, not by the
    // link itself.
    EXPECT_FALSE(FileOrFolderExists(dir + "/dangling.java"));
    // An empty path gives false.
    EXPECT_FALSE(FileOrFolderExists(QString()));
}

TEST(BuildFolder, SubfolderListDoesNotEnterLinks)
{
    const QString dir = vylatest::MakeScratchDir("empty");
    const QString outside = dir + "/outside";
    WriteFile(outside + "/keep.txt");
    const QString build = dir + "/build";
    WriteFile(build + "/a.class");
    WriteFile(build + "/.hidden");
    WriteFile(build + "/sub/deeper/b.class");
    WriteFile(build + "/sub/.hidden/c");
    // Links inside build point to a folder outside it, to a file outside it and to nothing;
    // emptying must remove the links without touching their targets.
    ASSERT_TRUE(QFile::link(outside, build + "/linkToFolder"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", build + "/sub/linkToFile"));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", build + "/dangling"));

    // Must delete hidden entries, nested folders and links, while keep.txt outside survives.
    CreateOrEmptyDirectory(build);
    EXPECT_TRUE(QFileInfo(build).isDir());
    // Hidden and System are added so dot files and broken links are counted too; without them a
    // leftover could go unnoticed.
    EXPECT_TRUE(QDir(build).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));

    // Missing: created with one mkdir; a missing parent makes nothing and raises nothing.
    CreateOrEmptyDirectory(dir + "/fresh");
    EXPECT_TRUE(QFileInfo(dir + "/fresh").isDir());
    // The parent does not exist, so nothing is created and no exception is raised.
    EXPECT_NO_THROW(CreateOrEmptyDirectory(dir + "/no/parent"));
    EXPECT_FALSE(QFile::exists(dir + "/no"));

    WriteFile(dir + "/plain.txt");
    try {
        // An existing regular file under that name is refused with this exact message and left in
        // place.
        CreateOrEmptyDirectory(dir + "/plain.txt");
        FAIL() << "no exception";
    } catch (const EVylaError &error) {
        EXPECT_EQ(error.Text(), QString("CreateOrEmptyDirectory() - Couldn't create directory"));
    }
    EXPECT_TRUE(QFile::exists(dir + "/plain.txt"));
    // The argument itself as a link is not followed either.
    ASSERT_TRUE(QFile::link(outside, dir + "/outsideLink"));
    // A link to a folder given as the argument is refused instead of having its target emptied.
    EXPECT_THROW(CreateOrEmptyDirectory(dir + "/outsideLink"), EVylaError);
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
}

TEST(BuildFolder, SubfolderListAndRecreate)
{
    const QString dir = vylatest::MakeScratchDir("subdirs");
    // A missing folder and a folder without subfolders both give an empty string.
    EXPECT_EQ(GetSubDirList(dir + "/missing"), QString());
    EXPECT_EQ(GetSubDirList(dir), QString());
    QDir().mkpath(dir + "/A/B/C");
    WriteFile(dir + "/A/file.txt");
    // A link back to A inside A/B; the listing must not enter it, or it would recurse without end.
    ASSERT_TRUE(QFile::link(dir + "/A", dir + "/A/B/loop"));
    // Each subfolder ends with a slash, entries are joined by semicolons and parents come before
    // children; the file and the link are left out.
    EXPECT_EQ(GetSubDirList(dir), dir + "/A/;" + dir + "/A/B/;" + dir + "/A/B/C/");
}

TEST(FileNamesOfTheShell, NamesWithoutExtension)
{
    struct Case { const char *path; const char *name; };
    // Only the last extension is removed, a dot file gives an empty name and a dot in a folder
    // name is ignored.
    const Case cases[] = {
        {"/home/u/Apps/Demo.jproj", "Demo"}, {"x.java.java", "x.java"}, {"README", "README"},
        {"", ""},                            {"dir/.hidden", ""},       {"a/b.c/d", "d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractFileNameNoExt(c.path), QString(c.name)) << c.path;
}

TEST(ShellOpen, RelativeProgramFileRunsInItsOwnFolder)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString scripts = programFolder + "/scripts";
    // Remembered so cleanup removes the scripts folder only if this test made it.
    const bool madeFolder = !QFileInfo(scripts).exists();
    const QString probe = scripts + "/probe.sh";
    const QString record = vylatest::MakeScratchDir("probe") + "/pwd.txt";
    WriteScript(probe, "pwd > \"" + QFile::encodeName(record) + "\"\n");

    // The relative path uses backslashes and is resolved under the program folder; the script
    // records its working folder so the test can check it ran there.
    EXPECT_EQ(ShellOpenFile("scripts\\probe.sh", true), 42);
    const QByteArray pwd = WaitForFile(record).trimmed();
    // Canonical paths are compared so a symlinked program or scratch folder does not cause a false
    // mismatch.
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(pwd)).canonicalFilePath(), QFileInfo(scripts).canonicalFilePath());

    QFile::remove(probe);
    if (madeFolder)
        QDir(scripts).removeRecursively();
    // Once the script is removed, the same call gives 2.
    EXPECT_EQ(ShellOpenFile("scripts\\probe.sh", true), 2);
}

TEST(ShellOpen, EverythingElseGoesToTheDesktopOpener)
{
    // Created first so PATH already holds the recording opener when anything is opened.
    RecordingOpener opener;
    const QString dir = vylatest::MakeScratchDir("open");
    WriteFile(dir + "/readme.txt");
    // An executable outside the program folder is not run either.
    const QString marker = dir + "/ran";
    WriteScript(dir + "/outside.sh", "touch \"" + QFile::encodeName(marker) + "\"\n");

    // A plain file goes to the opener with its absolute path as the only argument.
    EXPECT_EQ(ShellOpenFile(dir + "/readme.txt", false), 42);
    EXPECT_EQ(WaitForFile(opener.log), (dir + "/readme.txt\n").toLocal8Bit());
    // Clearing the log lets the next WaitForFile see only the next call's line.
    QFile::remove(opener.log);

    // Even with true, an executable outside the program folder is handed to the opener; the absent
    // marker shows the script itself never ran.
    EXPECT_EQ(ShellOpenFile(dir + "/outside.sh", true), 42);
    EXPECT_EQ(WaitForFile(opener.log), (dir + "/outside.sh\n").toLocal8Bit());
    EXPECT_FALSE(QFile::exists(marker));
    QFile::remove(opener.log);

    // The folder itself is passed to the same opener.
    ExploreFolder(dir);
    EXPECT_EQ(WaitForFile(opener.log), (dir + "\n").toLocal8Bit());
    EXPECT_EQ(ShellOpenFile(dir + "/missing.txt", true), 2);
}

TEST(MinimizePath, LeadingFoldersGiveWayToTheFileName)
{
    QFont font("DejaVu Sans");
    font.setPointSize(9);
    const QFontMetrics metrics(font);
    const QString path = "/home/someone/projects/panels/customer/north/building/floor3/Entrance.vylp";
    // The target string plus 2 pixels, so the expected result fits while keeping one more leading
    // folder would not.
    const int width = metrics.horizontalAdvance("/.../floor3/Entrance.vylp") + 2;

    const QString shortened = MinimizePathForWindow(path, &font, width);
    // Leading folders collapse into "/..." while the last folder and the file name stay whole.
    EXPECT_EQ(shortened, QString("/.../floor3/Entrance.vylp"));
    EXPECT_LE(metrics.horizontalAdvance(shortened), width);

    // At 5 pixels nothing fits, yet the file name is kept rather than cut.
    const QString tiny = MinimizePathForWindow(path, &font, 5);
    EXPECT_TRUE(tiny.endsWith("/Entrance.vylp")) << tiny.toStdString();
    // A bare file name comes back unchanged even when it is too wide.
    EXPECT_EQ(MinimizePathForWindow("Entrance.vylp", &font, 5), QString("Entrance.vylp"));
    EXPECT_EQ(MinimizePathForWindow(path, &font, 100000), path);
    // Zero width, a null font or an empty path each give an empty string.
    EXPECT_EQ(MinimizePathForWindow(path, &font, 0), QString());
    EXPECT_EQ(MinimizePathForWindow(path, nullptr, 500), QString());
    EXPECT_EQ(MinimizePathForWindow(QString(), &font, 500), QString());
}
