/*
 * Tests file-type registration and the recent-documents store on a private desktop. The
 * DesktopFolders fixture points XDG_DATA_HOME at a scratch folder, keeps the system type folders
 * visible, and swaps the helper's tool runner for one that records each program and waits for it
 * to finish. TFileRegistrationHelper writes a MIME package, a launcher and icons, which the tests
 * read back. Where desktop-file-validate, update-mime-database, gio or update-desktop-database are
 * installed, those tools confirm the results. RecentStore adds the TJumpList tests and uses
 * Python's XML reader as an oracle for the bookmark file.
 */
#include "platform/DesktopLauncher.h"
#include "platform/FileRegistrationHelper.h"
#include "platform/MimePackage.h"
#include "platform/RecentDocuments.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates parent folders first; the file is closed when the QFile leaves scope.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

bool HasTool(const char *name) { return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(); }

// Output of a tool run with the test's environment; empty when it failed.
QString RunTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both output streams are joined, so a failing expectation shows everything the tool printed.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The launcher's [Desktop Entry] keys.
QMap<QString, QString> LauncherKeys(const QString &path)
{
    QMap<QString, QString> keys;
    for (const QString &line : QString::fromUtf8(ReadFile(path)).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Splits at the first equals sign only, so values containing = stay whole. Lines from
        // every group are read, so a later key with the same name overwrites an earlier one.
        if (eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// Private desktop folders for one test; the tools run to their end so that
// their results can be checked, and every start is recorded.
class DesktopFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves both variables so TearDown can put them back for later tests.
        saved_ = {{"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")}, {"XDG_DATA_DIRS", qgetenv("XDG_DATA_DIRS")}};
        root_ = vylatest::MakeScratchDir("desktop");
        dataHome_ = root_ + "/data";
        systemDir_ = root_ + "/system";
        QDir().mkpath(dataHome_);
        QDir().mkpath(systemDir_);
        qputenv("XDG_DATA_HOME", dataHome_.toLocal8Bit());
        // The system's own types stay visible to the oracle tools.
        qputenv("XDG_DATA_DIRS", (systemDir_ + ":/usr/local/share:/usr/share").toLocal8Bit());
        savedRunner_ = TFileRegistrationHelper::Runner();
        // Swaps the helper's tool launcher for this recording one until TearDown restores the
        // saved runner.
        TFileRegistrationHelper::Runner() = [this](const QString &program, const QStringList &args) {
            started_.append(program);
            // Waits for each tool, up to a minute, so its results exist before the checks run.
            RunTool(program, args);
        };
    }
    void TearDown() override
    {
        TFileRegistrationHelper::Runner() = savedRunner_;
        for (auto it = saved_.begin(); it != saved_.end(); ++it)
            qputenv(it.key(), it.value());
    }

    TFileRegistrationHelper MakeHelper(const QString &loader = "/opt/panelsmith/VylaLoader")
    {
        // Builds a helper for the loader path under test, with a MIME type that has a magic
        // prefix, program icons at two sizes and one type icon, all read from resources.
        TFileRegistrationHelper h("Panelsmith", loader, "Flash Data", kDesktopFileId, ".vylp-flash",
                                  "application-x-vyla-flash");
        h.MimeType = "application/x-vyla-flash";
        h.Magic = "vylp-flash";
        h.ProgramIcon = "panelsmith";
        h.Categories = "Development;Electronics;";
        h.StartupWMClass = "VylaStudio";
        for (int size : {16, 48})
            h.Icons.push_back({size, "apps", "panelsmith", QString(":/desktop/desktop_icons/panelsmith-%1.png").arg(size)});
        h.Icons.push_back({32, "mimetypes", "application-x-vyla-flash",
                           ":/desktop/desktop_icons/application-x-vyla-flash-32.png"});
        return h;
    }

    QString ContentType(const QString &file)
    {
        const QString out = RunTool("gio", {"info", "-a", "standard::content-type", file});
        const qsizetype at = out.indexOf("standard::content-type:");
        // Returns the value after the 23-character key, first line only. Without that key it
        // returns the whole output, so the failing expectation shows it.
        return at < 0 ? out : out.mid(at + 23).trimmed().section('\n', 0, 0).trimmed();
    }

    QMap<QByteArray, QByteArray> saved_;
    TFileRegistrationHelper::ToolRunner savedRunner_;
    QString root_, dataHome_, systemDir_;
    QStringList started_;
};

// ------------------------------------------------------------ registration

TEST_F(DesktopFolders, RegistrationWritesTypeLauncherAndIconsTheDesktopUnderstands)
{
    TFileRegistrationHelper h = MakeHelper();
    // true asks for the user's own registration, which must succeed here; false is the
    // machine-wide one.
    ASSERT_EQ(h.RegisterToHandleFileType(true), kRegOk);

    const QByteArray package = ReadFile(dataHome_ + "/mime/packages/Panelsmith.xml");
    // The package must hold the type, its comment, a *.vylp-flash glob, a magic value at offset 0
    // and the type icon name.
    for (const char *part : {"type=\"application/x-vyla-flash\"", "<comment>Flash Data</comment>",
                             "pattern=\"*.vylp-flash\"", "value=\"vylp-flash\"", "offset=\"0\"",
                             "name=\"application-x-vyla-flash\""})
        EXPECT_TRUE(package.contains(part)) << part;

    const QString launcher = UserLauncherPath();
    EXPECT_EQ(launcher, h.LauncherPath());
    const QMap<QString, QString> keys = LauncherKeys(launcher);
    QStringList exec;
    ASSERT_TRUE(SplitDesktopExec(keys.value("Exec"), exec));
    // The launcher runs the loader with -- before %f, so a file name starting with a dash is not
    // read as an option.
    EXPECT_EQ(exec, QStringList({"/opt/panelsmith/VylaLoader", "--", "%f"}));
    EXPECT_EQ(keys.value("TryExec"), "/opt/panelsmith/VylaLoader");
    EXPECT_EQ(keys.value("MimeType"), "application/x-vyla-flash;");
    EXPECT_EQ(keys.value("Icon"), "panelsmith");
    EXPECT_EQ(keys.value("StartupWMClass"), "VylaStudio");
    EXPECT_EQ(keys.value("Categories"), "Development;Electronics;");

    EXPECT_EQ(ReadFile(dataHome_ + "/icons/hicolor/48x48/apps/panelsmith.png"),
              ReadFile(":/desktop/desktop_icons/panelsmith-48.png"));
    EXPECT_FALSE(ReadFile(dataHome_ + "/icons/hicolor/32x32/mimetypes/application-x-vyla-flash.png").isEmpty());

    if (HasTool("desktop-file-validate")) {
        int rc = -1;
        const QString complaints = RunTool("desktop-file-validate", {launcher}, &rc);
        EXPECT_EQ(rc, 0) << complaints.toStdString();
    }
    // x.bin has the wrong extension but starts with the magic text, so its type can only come from
    // the magic rule.
    if (HasTool("update-mime-database") && HasTool("gio")) {
        const QString work = vylatest::MakeScratchDir("typed");
        WriteFile(work + "/x.vylp-flash", "anything at all");
        WriteFile(work + "/x.bin", "vylp-flash\x01\x02\x03 and more bytes");
        EXPECT_EQ(ContentType(work + "/x.vylp-flash"), "application/x-vyla-flash");
        EXPECT_EQ(ContentType(work + "/x.bin"), "application/x-vyla-flash");
    }
    if (HasTool("update-desktop-database")) {
        EXPECT_TRUE(ReadFile(dataHome_ + "/applications/mimeinfo.cache")
                        .contains("application/x-vyla-flash=Panelsmith.Unique.Id.desktop"));
    }
}

TEST_F(DesktopFolders, LoaderPathsWithShellCharactersSplitBackUnchanged)
{
    // Loader paths with blanks, quotes, a dollar sign, a percent sign, a backslash and backticks.
    for (const QString &loader : {QString("/opt/my programs/VylaLoader"), QString("/opt/it's \"quoted\"/VylaLoader"),
                                  QString("/home/$USER/100% sure/VylaLoader"), QString("/a\\b/Vyla`x`Loader")}) {
        SCOPED_TRACE(loader.toStdString());
        TFileRegistrationHelper h = MakeHelper(loader);
        ASSERT_EQ(h.RegisterToHandleFileType(true), kRegOk);
        QStringList exec;
        ASSERT_TRUE(SplitDesktopExec(LauncherKeys(UserLauncherPath()).value("Exec"), exec));
        // A literal percent sign stays doubled for the launcher's own expansion.
        for (QString &a : exec)
            a.replace("%%", "%");
        EXPECT_EQ(exec, QStringList({loader, "--", "%f"}));
        if (HasTool("desktop-file-validate")) {
            int rc = -1;
            const QString complaints = RunTool("desktop-file-validate", {UserLauncherPath()}, &rc);
            EXPECT_EQ(rc, 0) << complaints.toStdString();
        }
    }
}

// A second registration with the same content must start no tool and keep every file's inode,
// which shows nothing was rewritten.
TEST_F(DesktopFolders, RegisteringAgainChangesNothingAndStartsNoTool)
{
    TFileRegistrationHelper h = MakeHelper();
    ASSERT_EQ(h.RegisterToHandleFileType(true), kRegOk);
    const QStringList files{h.PackagePath(), h.LauncherPath(), dataHome_ + "/icons/hicolor/16x16/apps/panelsmith.png"};
    QList<QByteArray> before;
    QList<ino_t> inodes;
    for (const QString &f : files) {
        before.append(ReadFile(f));
        struct stat st {};
        ::stat(QFile::encodeName(f).constData(), &st);
        inodes.append(st.st_ino);
    }
    // Forgets the tools started by the first registration.
    started_.clear();
    ASSERT_EQ(h.RegisterToHandleFileType(true), kRegOk);
    EXPECT_TRUE(started_.isEmpty()) << started_.join(' ').toStdString();
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(ReadFile(files[i]), before[i]) << files[i].toStdString();
        struct stat st {};
        ::stat(QFile::encodeName(files[i]).constData(), &st);
        EXPECT_EQ(st.st_ino, inodes[i]) << "rewritten: " << files[i].toStdString();
    }
}

TEST_F(DesktopFolders, FailuresAreStatusesAndWriteNothing)
{
    TFileRegistrationHelper h = MakeHelper();
    QStringList log;
    h.Log = [&log](const QString &t) { log.append(t); };
    // Machine-wide registration belongs to the installation.
    const TRegStatus machine = h.RegisterToHandleFileType(false);
    EXPECT_FALSE(RegSucceeded(machine));
    // Machine-wide refusal must be the status made from EACCES.
    EXPECT_EQ(machine, RegStatusFromErrno(EACCES));
    // Nothing is written, not even into the user folder.
    EXPECT_TRUE(QDir(dataHome_).isEmpty());

    // A data home that is a file: nothing can be made below it.
    QDir(dataHome_).removeRecursively();
    WriteFile(dataHome_, "not a folder");
    const TRegStatus blocked = h.RegisterToHandleFileType(true);
    EXPECT_FALSE(RegSucceeded(blocked));
    // The test fixes only the high 16 bits, 0x8007, and leaves the low half open.
    EXPECT_EQ(static_cast<quint32>(blocked) & 0xFFFF0000u, 0x80070000u);
    EXPECT_FALSE(log.isEmpty());
    // The failure comes before any tool starts, and the file standing in the way is left as it
    // was.
    EXPECT_TRUE(started_.isEmpty());
    EXPECT_EQ(ReadFile(dataHome_), "not a folder");
}

// ------------------------------------------------------------ recent files

class RecentStore : public DesktopFolders {
protected:
    QString MakeFile(const QString &name)
    {
        const QString path = vylatest::MakeScratchDir("recent") + "/" + name;
        WriteFile(path, "vylp-flash project");
        return path;
    }
    // Python's reader: the oracle that the store is well-formed XML. Prints
    // per bookmark: href, added, modified, and each application's name and count.
    QString PythonView()
    {
        // An empty result tells the caller to skip the Python checks.
        if (!HasTool("python3"))
            return QString();
        const char *script = R"(import sys, xml.etree.ElementTree as E
ns = {'b': 'http://www.freedesktop.org/standards/desktop-bookmarks'}
root = E.parse(sys.argv[1]).getroot()
for bm in root:
    apps = ','.join(a.get('name') + ':' + a.get('count') for a in bm.iter('{%s}application' % ns['b']))
    print(bm.tag, bm.get('href'), bm.get('added'), bm.get('modified'), apps)
)";
        int rc = -1;
        const QString out = RunTool("python3", {"-c", script, TJumpList::StorePath()}, &rc);
        EXPECT_EQ(rc, 0) << out.toStdString();
        return out;
    }
};

TEST_F(RecentStore, AFreshStoreHoldsOneBookmarkPythonReads)
{
    const QString project = MakeFile("Demo Project.vylp-flash");
    TJumpList list;
    list.SetApplicationId(kDesktopFileId);
    ASSERT_TRUE(list.AddToRecentCategory(project));
    const QByteArray store = ReadFile(TJumpList::StorePath());
    // The expected href is the fully encoded file URL, so the blank in the name appears as %20.
    const QString href = QUrl::fromLocalFile(project).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(store.contains(("href=\"" + href + "\"").toUtf8())) << store.toStdString();
    // The stored exec names the loader with -- and %u, wrapped in apostrophes.
    EXPECT_TRUE(store.contains("exec=\"'VylaLoader -- %u'\""));
    EXPECT_TRUE(store.contains("mime:mime-type type=\""));
    const QString view = PythonView();
    if (!view.isEmpty()) {
        // The Python view must list the new bookmark and the application entry with a count of 1.
        EXPECT_TRUE(view.contains(href + " ") && view.contains("Panelsmith:1")) << view.toStdString();
    }
}

TEST_F(RecentStore, ForeignBookmarksAndElementsPassThrough)
{
    // A store written by another program: one bookmark carrying another application's data, an
    // element the store does not know, and one bookmark with no info block. All of it must survive
    // the add.
    const QByteArray foreign = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/u/a.txt" added="2020-01-01T00:00:00Z" modified="2020-01-02T00:00:00Z" visited="2020-01-02T00:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/>
      <bookmark:applications><bookmark:application name="editor" exec="&apos;editor %u&apos;" modified="2020-01-02T00:00:00Z" count="7"/></bookmark:applications>
    </metadata></info>
  </bookmark>
  <future-element kind="x">kept &amp; unchanged</future-element>
  <bookmark href="file:///home/u/b%20c.png" added="2021-05-05T00:00:00Z" modified="2021-05-05T00:00:00Z" visited="2021-05-05T00:00:00Z"/>
</xbel>
)";
    WriteFile(TJumpList::StorePath(), foreign);
    TJumpList list;
    ASSERT_TRUE(list.AddToRecentCategory(MakeFile("p.vylp-flash")));
    const QString view = PythonView();
    const QByteArray store = ReadFile(TJumpList::StorePath());
    for (const char *kept : {"href=\"file:///home/u/a.txt\" added=\"2020-01-01T00:00:00Z\" modified=\"2020-01-02T00:00:00Z\"",
                             "name=\"editor\"", "count=\"7\"", "<future-element kind=\"x\">kept &amp; unchanged</future-element>",
                             "href=\"file:///home/u/b%20c.png\""})
        EXPECT_TRUE(store.contains(kept)) << kept << "\n" << store.toStdString();
    if (!view.isEmpty()) {
        // The two foreign bookmarks plus the new one make three.
        EXPECT_EQ(view.count("bookmark file://"), 3) << view.toStdString();
    }
}

TEST_F(RecentStore, AddingAgainRefreshesTheOneBookmark)
{
    const QString project = MakeFile("again.vylp-flash");
    TJumpList list;
    const QDateTime first(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
    const QDateTime later(QDate(2026, 3, 2), QTime(11, 30), QTimeZone::utc());
    // Adding the same file again updates its bookmark instead of appending one: added keeps the
    // first time, modified takes the later time, and the count rises to 2.
    ASSERT_TRUE(list.AddToRecentCategory(project, first));
    ASSERT_TRUE(list.AddToRecentCategory(project, later));
    const QByteArray store = ReadFile(TJumpList::StorePath());
    EXPECT_EQ(store.count("<bookmark href="), 1) << store.toStdString();
    // Times are written in UTC with six fractional digits.
    EXPECT_TRUE(store.contains("added=\"2026-03-01T10:00:00.000000Z\""));
    EXPECT_TRUE(store.contains("modified=\"2026-03-02T11:30:00.000000Z\""));
    EXPECT_TRUE(store.contains("count=\"2\""));
    const QString view = PythonView();
    if (!view.isEmpty()) {
        EXPECT_TRUE(view.contains("Panelsmith:2")) << view.toStdString();
    }
}

TEST_F(RecentStore, WhatIsNotAddedLeavesTheStoreAlone)
{
    const QString folder = vylatest::MakeScratchDir("norecent");
    WriteFile(folder + "/noextension", "x");
    // Just over 5 MiB of padding, beyond the 4 MiB limit the case name gives.
    const QByteArray huge = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">" + QByteArray(5 * 1024 * 1024, ' ') + "</xbel>\n";
    const QByteArray garbled = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><bookmark href=\"file:///x\">";
    const QString good = MakeFile("good.vylp-flash");
    struct Case {
        const char *what;
        QString path;
        QByteArray store; // empty: no store
    } cases[] = {
        {"missing file", folder + "/gone.vylp-flash", {}},
        {"no extension", folder + "/noextension", {}},
        {"a folder", folder, {}},
        {"store over 4 MiB", good, huge},
        {"store that does not parse", good, garbled},
        {"root that is not a bookmark file", good, "<?xml version=\"1.0\"?><html/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no store, so the existence check after the call shows whether one
        // was made.
        QFile::remove(TJumpList::StorePath());
        if (!c.store.isEmpty())
            WriteFile(TJumpList::StorePath(), c.store);
        TJumpList list;
        EXPECT_FALSE(list.AddToRecentCategory(c.path));
        EXPECT_EQ(QFileInfo::exists(TJumpList::StorePath()), !c.store.isEmpty());
        if (!c.store.isEmpty()) {
            // A refused add must leave an existing store exactly as it was, byte for byte.
            EXPECT_TRUE(ReadFile(TJumpList::StorePath()) == c.store);
        }
    }
}

} // namespace
