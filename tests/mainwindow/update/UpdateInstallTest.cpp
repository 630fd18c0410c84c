/*
 * Tests the installer step that moves downloaded files from a staging folder into the program
 * folder, and the cleanup that deletes files named in an obsolete list. Each test starts from a
 * scratch program folder holding an old main program and one data file. It writes new content into
 * a TUpdateStaging folder with Stage, calls InstallStagedFiles or DeleteObsoleteFiles, and then
 * checks the folder. The checks cover file modes, rollback when one rename fails, refusal of paths
 * that leave the folder through symbolic links, and the limits of the obsolete list.
 */
#include "mainwindow/update/UpdateInstall.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Creates the parent folders first so deep paths can be written; the QFile is flushed and closed
// when it leaves scope.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as a marker text, so a failed comparison shows the file was absent
    // rather than empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

unsigned Mode(const QString &path)
{
    struct stat st {};
    // Uses lstat so a link reports its own mode, not its target's. Only the permission bits are
    // kept, and 0 means the path could not be examined.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class UpdateInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = vylatest::MakeScratchDir(QStringLiteral("update-program"));
        WriteFile(Path("VylaStudio"), "old program");
        WriteFile(Path("Data/a.txt"), "old data");
    }
    QString Path(const QString &relative) const { return QDir(program_).filePath(relative); }
    // Writes the content into staging slot n and returns the entry that asks InstallStagedFiles to
    // put that slot at the relative path.
    TStagedFile Stage(const TUpdateStaging &staging, int n, const QString &relative, const QByteArray &bytes,
                      bool executable = false)
    {
        WriteFile(staging.FilePath(n), bytes);
        return {staging.FilePath(n), relative, executable};
    }
    QString program_;
};

} // namespace

TEST_F(UpdateInstallTest, StagedFilesReplaceTheirTargetsWithTheirModes)
{
    QString stagingPath;
    {
        // The staging object lives only inside this block, so the removal of its folder on
        // destruction can be checked afterwards.
        TUpdateStaging staging(program_);
        ASSERT_TRUE(staging.IsValid()) << staging.Error().toStdString();
        stagingPath = staging.Path();
        // The staging folder is private to its owner: mode 0700.
        EXPECT_EQ(Mode(stagingPath), 0700u);
        const QList<TStagedFile> files{Stage(staging, 0, "VylaStudio", "new program", true),
                                       Stage(staging, 1, "Data/a.txt", "new data"),
                                       Stage(staging, 2, "Data/sub/new.txt", "brand new")};
        QString error;
        ASSERT_TRUE(InstallStagedFiles(program_, staging.Path(), files, error)) << error.toStdString();
    }
    EXPECT_EQ(ReadFile(Path("VylaStudio")), "new program");
    // Installed modes follow the executable flag: 0755 with it, 0644 without.
    EXPECT_EQ(Mode(Path("VylaStudio")), 0755u);
    EXPECT_EQ(ReadFile(Path("Data/a.txt")), "new data");
    EXPECT_EQ(Mode(Path("Data/a.txt")), 0644u);
    EXPECT_EQ(ReadFile(Path("Data/sub/new.txt")), "brand new");
    EXPECT_FALSE(QFileInfo::exists(stagingPath)); // staging goes with its owner
}

TEST_F(UpdateInstallTest, AFailedRenamePutsEveryReplacedFileBack)
{
    // The third target is a folder with content: nothing may take its place.
    WriteFile(Path("Data/folder/inside.txt"), "kept");
    TUpdateStaging staging(program_);
    const QList<TStagedFile> files{Stage(staging, 0, "VylaStudio", "new program", true),
                                   Stage(staging, 1, "Data/brand-new.txt", "new"),
                                   Stage(staging, 2, "Data/folder", "not a folder")};
    QString error;
    // The third entry fails after the first two are already in place. Both must be undone: the old
    // program comes back and the new file disappears.
    EXPECT_FALSE(InstallStagedFiles(program_, staging.Path(), files, error));
    EXPECT_TRUE(error.contains("Data/folder")) << error.toStdString();
    EXPECT_EQ(ReadFile(Path("VylaStudio")), "old program");
    EXPECT_FALSE(QFileInfo::exists(Path("Data/brand-new.txt")));
    EXPECT_EQ(ReadFile(Path("Data/folder/inside.txt")), "kept");

    // Folders the failed set made go with it; folders that were there stay.
    TUpdateStaging again(program_);
    // A file two new folder levels deep, followed by the same failing entry. Rollback removes
    // Data/fresh and everything under it, but keeps Data, which existed before.
    const QList<TStagedFile> deeper{Stage(again, 0, "Data/fresh/deep/new.txt", "new"),
                                    Stage(again, 1, "Data/folder", "not a folder")};
    EXPECT_FALSE(InstallStagedFiles(program_, again.Path(), deeper, error));
    EXPECT_FALSE(QFileInfo::exists(Path("Data/fresh")));
    EXPECT_TRUE(QFileInfo(Path("Data")).isDir());
}

TEST_F(UpdateInstallTest, SymbolicLinksAreNeitherFollowedNorReplaced)
{
    const QString outside = vylatest::MakeScratchDir(QStringLiteral("update-outside"));
    WriteFile(QDir(outside).filePath("victim"), "outside");
    // One link points to a file outside the program folder, and the next one to a whole outside
    // folder. Any write through either link must fail.
    ASSERT_TRUE(QFile::link(QDir(outside).filePath("victim"), Path("link")));
    ASSERT_TRUE(QFile::link(outside, Path("away")));
    // A link to the program folder itself leads nowhere else and is taken.
    ASSERT_TRUE(QFile::link(program_, Path("Data/self")));
    // Three attempts: replacing the link itself, writing through the folder link, and a path that
    // would need new folders behind that link. Each set also holds the main program, so every
    // attempt also checks its rollback.
    for (const char *target : {"link", "away/victim", "away/new/deeper/victim"}) {
        TUpdateStaging staging(program_);
        const QList<TStagedFile> files{Stage(staging, 0, "VylaStudio", "new program"),
                                       Stage(staging, 1, target, "planted")};
        QString error;
        EXPECT_FALSE(InstallStagedFiles(program_, staging.Path(), files, error)) << target;
        EXPECT_EQ(ReadFile(Path("VylaStudio")), "old program") << target;
    }
    EXPECT_EQ(ReadFile(QDir(outside).filePath("victim")), "outside");
    EXPECT_EQ(QFileInfo(Path("link")).symLinkTarget(), QDir(outside).filePath("victim"));
    // The refused entry made no folder outside the program folder.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"victim"});

    TUpdateStaging staging(program_);
    QString error;
    // A path through the link back to the program folder resolves inside the folder, so the file
    // lands at Data/b.txt.
    ASSERT_TRUE(InstallStagedFiles(program_, staging.Path(), {Stage(staging, 0, "Data/self/Data/b.txt", "through")},
                                   error))
        << error.toStdString();
    EXPECT_EQ(ReadFile(Path("Data/b.txt")), "through");
}

TEST_F(UpdateInstallTest, TheObsoleteListDeletesOnlyPlainFilesInsideTheProgramFolder)
{
    const QString outside = vylatest::MakeScratchDir(QStringLiteral("obsolete-outside"));
    WriteFile(QDir(outside).filePath("x"), "outside");
    // Each case writes Config/Obsolete.lst and names the files that must go and the files that
    // must stay. A wildcard matches only in the last part and skips hidden names and subfolders.
    // Names split at whitespace and line ends, and quotes keep blanks inside one name. The
    // 10000-byte list (old.bin plus 9993 blanks) is ignored as a whole, so even old.bin stays.
    const struct {
        const char *what;
        QByteArray list;
        QStringList deleted;
        QStringList kept;
    } cases[] = {
        {"a wildcard in the last part", "sub/*.tmp\r\n", {"sub/a.tmp", "sub/b.tmp"}, {"sub/c.txt", "sub/deeper/d.tmp", "sub/.h.tmp"}},
        {"quoted names with blanks and plain names", "\"sub/with blank.tmp\" old.bin", {"sub/with blank.tmp", "old.bin"}, {"sub/a.tmp"}},
        {"a parent folder", "../x", {}, {"sub/a.tmp"}},
        {"an absolute path", QByteArray("/") + QFile::encodeName(QDir(outside).filePath("x")).mid(1), {}, {"sub/a.tmp"}},
        {"a wildcard in a folder part", "sub/*/d.tmp", {}, {"sub/deeper/d.tmp"}},
        {"a symbolic link", "link.tmp linkdir/x", {}, {"sub/a.tmp"}},
        {"a list of 10000 bytes", "old.bin" + QByteArray(10000 - 7, ' '), {}, {"old.bin"}},
    };
    for (const auto &c : cases) {
        // Every case starts from the same files and two links, rebuilt from scratch.
        QDir(program_).removeRecursively();
        for (const char *name : {"sub/a.tmp", "sub/b.tmp", "sub/c.txt", "sub/deeper/d.tmp", "sub/.h.tmp",
                                 "sub/with blank.tmp", "old.bin"})
            WriteFile(Path(name), "x");
        QFile::link(QDir(outside).filePath("x"), Path("link.tmp"));
        QFile::link(outside, Path("linkdir"));
        WriteFile(Path("Config/Obsolete.lst"), c.list);
        QStringList log;
        // The log callback collects lines, but only the files are checked.
        DeleteObsoleteFiles(program_, [&log](const QString &line) { log << line; });
        for (const QString &name : c.deleted)
            EXPECT_FALSE(QFileInfo::exists(Path(name))) << c.what << ": " << name.toStdString();
        for (const QString &name : c.kept)
            EXPECT_TRUE(QFileInfo::exists(Path(name))) << c.what << ": " << name.toStdString();
        // Nothing outside the folder is touched, and the link itself is never deleted.
        EXPECT_EQ(ReadFile(QDir(outside).filePath("x")), "outside") << c.what;
        EXPECT_TRUE(QFileInfo(Path("link.tmp")).isSymLink()) << c.what;
    }
}
