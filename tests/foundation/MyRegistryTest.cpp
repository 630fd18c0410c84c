/*
 * Tests TMyRegistry, an INI-style settings store, against scratch files: where the standard store
 * lives and with what permissions, defaults for missing files and keys, integer parsing, section
 * naming, listing, long values, concurrent writers in other processes, the read-once mode and
 * whole-section replacement. Section names starting with a backslash are turned into file form by
 * SectionToIniName, and reads match keys and section names without regard to case. Most tests
 * build the store from a path and true. Without SetOpenPerAccess(false) each access reads the file
 * again; with it, one reading is kept until the object writes.
 */
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function; returns
// the path for use inline.
QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

unsigned ModeOf(const QString &path)
{
    struct stat st {};
    // 0xFFFF on failure can never equal a permission value, since real results are masked to 0777.
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return 0xFFFF;
    return st.st_mode & 0777;
}

} // namespace

TEST(MyRegistry, StandardStoreLivesInThePrivateSettingsFolder)
{
    // A fresh configuration home, so that the folders are made here.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QString home = vylatest::MakeScratchDir("reg-home") + "/config";
    // The variable is changed only around construction, which shows the folder is resolved and
    // created when the store is built.
    qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
    TMyRegistry store;
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(store.Folder(), home + "/Talvener/Vyla/");
    EXPECT_EQ(store.FileName(), "Config.ini");
    EXPECT_EQ(store.FilePath(), store.Folder() + "Config.ini");
    EXPECT_TRUE(QFileInfo(store.Folder()).isDir());
    // Both folders the store creates are private to the owner: 0700.
    EXPECT_EQ(ModeOf(store.Folder()), 0700u);
    EXPECT_EQ(ModeOf(home + "/Talvener"), 0700u);

    // The registry-style key with CurrentUser maps to the same folder under the current
    // configuration home, with the given file name.
    TMyRegistry devices(QStringLiteral("Software\\Talvener\\Vyla"), TRegistryRoot::CurrentUser, true, "Devices.dat");
    EXPECT_EQ(devices.FilePath(), vylatest::ConfigHome() + "/Talvener/Vyla/Devices.dat");
}

TEST(MyRegistry, MissingFileGivesDefaultsAndFirstWriteCreatesIt)
{
    QString dir = vylatest::MakeScratchDir("reg-missing");
    TMyRegistry store(dir + "/Config.ini", true);
    EXPECT_EQ(store.ReadString("Key", "def", "Section"), "def");
    EXPECT_EQ(store.ReadInteger("Key", 42, "Section"), 42);
    QStringList sections{"stale"};
    // The stale entry is cleared even though the file is missing, and 0 sections are reported.
    EXPECT_EQ(store.GetSections("", sections), 0);
    EXPECT_TRUE(sections.isEmpty());
    // Reading a missing file creates nothing.
    EXPECT_TRUE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    EXPECT_TRUE(store.WriteInteger("Key", 7, "Section"));
    // The section is found in lower case, and the new file gets mode 0600.
    EXPECT_EQ(store.ReadInteger("Key", 42, "section"), 7);
    EXPECT_EQ(ModeOf(store.FilePath()), 0600u);
}

TEST(MyRegistry, IntegersAsTheStoreReadsThem)
{
    QString dir = vylatest::MakeScratchDir("reg-int");
    TMyRegistry store(dir + "/Config.ini", true);
    struct Case {
        const char *stored;
        int expected;
    } cases[] = {
        {"0x1F", 31}, {"0X1f", 31}, {"$1F", 31}, {"-12", -12}, {"+5", 5}, {"12abc", -1},
        {"", -1}, {"0x", -1}, {"$", -1}, {"-", -1}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", -1}, {"$FFFFFFFF", -1},
        {"$100000000", -1}, {"1.5", -1}, {"0x80000000", -2147483647 - 1},
    };
    for (const Case &c : cases) {
        store.WriteString("V", c.stored, "Numbers");
        EXPECT_EQ(store.ReadInteger("V", -1, "Numbers"), c.expected) << c.stored;
    }
    store.WriteInteger("W", -12, "Numbers");
    // Integers are written in decimal.
    EXPECT_EQ(store.ReadString("W", "", "Numbers"), "-12");
}

TEST(MyRegistry, SectionNamesInFileForm)
{
    // A leading backslash is dropped and inner backslashes become underscores; a lone backslash
    // gives an empty name and an empty argument throws.
    EXPECT_EQ(TMyRegistry::SectionToIniName("\\ProgramOptions"), "ProgramOptions");
    EXPECT_EQ(TMyRegistry::SectionToIniName("\\A\\B"), "A_B");
    EXPECT_EQ(TMyRegistry::SectionToIniName("\\Simulator\\Window"), "Simulator_Window");
    EXPECT_EQ(TMyRegistry::SectionToIniName("Preview"), "Preview");
    EXPECT_EQ(TMyRegistry::SectionToIniName("\\"), "");
    EXPECT_THROW(TMyRegistry::SectionToIniName(""), EVylaError);

    QString dir = vylatest::MakeScratchDir("reg-sect");
    TMyRegistry store(dir + "/Config.ini", true);
    store.WriteString("HideUSBConnectionLost", "1", "\\ProgramOptions");
    store.WriteString("K", "v", "\\A\\B");
    // The key is found regardless of case and the section under its file-form name.
    EXPECT_EQ(store.ReadString("hideusbconnectionlost", "", "ProgramOptions"), "1");
    EXPECT_EQ(store.ReadString("K", "", "A_B"), "v");
    // An empty section is refused for writes and gives the default on reads.
    EXPECT_THROW(store.WriteString("K", "v", ""), EVylaError);
    EXPECT_EQ(store.ReadString("K", "def", ""), "def");
}

TEST(MyRegistry, GetSectionsFiltersByPrefixAndSorts)
{
    QString dir = vylatest::MakeScratchDir("reg-list");
    QString path = WriteFile(dir + "/PanelsAndControllers.vylp-cinfo",
                             "[QKT6390]\nA=1\n[qkt1]\n[General]\n[QKM7550]\n");
    TMyRegistry store(path, true);
    QStringList list;
    // The prefix filter is case-sensitive, so qkt1 is left out.
    EXPECT_EQ(store.GetSections("QKT", list), 1);
    EXPECT_EQ(list, QStringList({"QKT6390"}));
    EXPECT_EQ(store.GetSections("", list), 4);
    // The full list is sorted without regard to case.
    EXPECT_EQ(list, QStringList({"General", "QKM7550", "qkt1", "QKT6390"}));
}

TEST(MyRegistry, LongTextIsCutAndEverythingElseRoundTrips)
{
    QString dir = vylatest::MakeScratchDir("reg-long");
    TMyRegistry store(dir + "/Config.ini", true);
    QString longText(3000, u'x');
    store.WriteString("Long", longText, "Texts");
    // Values are cut to 2047 characters.
    EXPECT_EQ(store.ReadString("Long", "", "Texts"), longText.left(2047));
    store.WriteFilePath("Graphic", QString::fromUtf8("/home/anna/Bilder/Grüße"));
    EXPECT_EQ(store.ReadFilePath("graphic", ""), QString::fromUtf8("/home/anna/Bilder/Grüße"));
    // WriteFilePath stores in the FilePath section, and non-ASCII text survives the round trip.
    EXPECT_EQ(store.ReadString("Graphic", "", "FilePath"), QString::fromUtf8("/home/anna/Bilder/Grüße"));
    EXPECT_TRUE(store.ValueExists("Graphic", "FilePath"));
    EXPECT_TRUE(store.DeleteKey("Graphic", "FilePath"));
    EXPECT_FALSE(store.ValueExists("Graphic", "FilePath"));
    EXPECT_EQ(store.ReadFilePath("Graphic", "gone"), "gone");
    store.EraseSection("Texts");
    EXPECT_EQ(store.ReadString("Long", "gone", "Texts"), "gone");
}

TEST(MyRegistry, TwoStoresSeeEachOthersWritesAtOnce)
{
    QString dir = vylatest::MakeScratchDir("reg-two");
    // Two objects on one file, each seeing the other's writes immediately.
    TMyRegistry a(dir + "/Config.ini", true), b(dir + "/Config.ini", true);
    a.WriteInteger("Left", 10, "ProgramSizeAndPosition");
    EXPECT_EQ(b.ReadInteger("Left", 0, "ProgramSizeAndPosition"), 10);
    b.WriteInteger("Left", 20, "ProgramSizeAndPosition");
    EXPECT_EQ(a.ReadInteger("Left", 0, "ProgramSizeAndPosition"), 20);
}

TEST(MyRegistry, RefusedWriteNamesTheFile)
{
    QString dir = vylatest::MakeScratchDir("reg-refused");
    // The gone folder is never created, so the write fails with a message naming the full path.
    TMyRegistry store(dir + "/gone/Config.ini", true);
    try {
        store.WriteString("K", "v", "S");
        FAIL();
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "Unable to write to " + dir + "/gone/Config.ini");
    }
}

// Three programs writing different keys of one file at the same time lose
// none of each other's values.
TEST(MyRegistry, ThreeProcessesWritingAtOnceLoseNothing)
{
    QString dir = vylatest::MakeScratchDir("reg-procs");
    QString path = dir + "/Config.ini";
    QString helper = QCoreApplication::applicationDirPath() + "/settings_writer";
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
    const int count = 120;
    QProcess procs[3];
    const char *prefixes[3] = {"Studio", "Loader", "UsbSetup"};
    for (int p = 0; p < 3; ++p)
        procs[p].start(helper, {path, "Shared", prefixes[p], QString::number(count)});
    for (QProcess &proc : procs) {
        ASSERT_TRUE(proc.waitForFinished(120000));
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    }
    TMyRegistry store(path, true);
    int lost = 0;
    for (const char *prefix : prefixes)
        for (int i = 0; i < count; ++i)
            if (store.ReadInteger(QString::fromLatin1(prefix) + "_" + QString::number(i), -1, "Shared") != i)
                ++lost;
    EXPECT_EQ(lost, 0);
    QStringList sections;
    // Concurrent writing must leave a single section, not duplicates.
    EXPECT_EQ(store.GetSections("", sections), 1);
}

TEST(MyRegistry, ReadingOnceAnswersAsReadingPerAccess)
{
    const QString dir = vylatest::MakeScratchDir("reg-once");
    const QString path = dir + "/c.ini";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Duplicate keys differing in case, quotes, a comment line, a repeated section in other
        // case, CRLF endings, an empty key, an unclosed header, an empty header and a last line
        // without newline; only agreement between the two modes is asserted.
        f.write("[General]\nA=1\na=2\nText = \"quoted\" \n; note=3\n[Sub_Part]\nX=$10\n[general]\nA=9\nB=7\n[Zeta]\n[alpha]\nY=bad\n"
                "  [ Spaced ] \r\nK = ' v ' \r\n=empty\r\nQ=\"\r\n   \r\n[Unclosed\nU=1\n[]\nE=2\nlast=no end");
    }
    TMyRegistry perAccess(path, true);
    TMyRegistry once(path, true);
    once.SetOpenPerAccess(false);
    struct {
        const char *section, *key;
    } reads[] = {{"General", "A"}, {"GENERAL", "a"}, {"General", "B"}, {"General", "Text"}, {"General", "note"},
                 {"\\Sub\\Part", "X"}, {"Sub_Part", "x"}, {"alpha", "Y"}, {"Zeta", "Y"}, {"Missing", "A"},
                 {"Spaced", "K"}, {"Spaced", ""}, {"Spaced", "Q"}, {"Unclosed", "U"}, {"Unclosed", "last"},
                 {"", "E"}, {"General", "A"}};
    for (auto r : reads) {
        EXPECT_EQ(once.ReadString(r.key, "def", r.section), perAccess.ReadString(r.key, "def", r.section))
            << r.section << "/" << r.key;
        EXPECT_EQ(once.ReadInteger(r.key, -5, r.section), perAccess.ReadInteger(r.key, -5, r.section))
            << r.section << "/" << r.key;
    }
    QStringList a, b;
    EXPECT_EQ(once.GetSections(QString(), a), perAccess.GetSections(QString(), b));
    EXPECT_EQ(a, b);
    // Only Sub_Part starts with Sub.
    EXPECT_EQ(once.GetSections("Sub", a), 1);

    // The reading is kept until this object writes.
    perAccess.WriteString("A", "5", "General");
    // The kept reading ignores another object's write until this object writes itself.
    EXPECT_EQ(once.ReadInteger("A", 0, "General"), 1);
    once.WriteString("C", "6", "General");
    EXPECT_EQ(once.ReadInteger("A", 0, "General"), 5);
    EXPECT_EQ(once.ReadInteger("C", 0, "General"), 6);
}

TEST(MyRegistry, SectionIsReadAndReplacedWholeInFileOrder)
{
    QString dir = vylatest::MakeScratchDir("reg-section");
    const QString path = dir + "/Config.ini";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Recent]\nFile2=b.vyp\nFile1=a.vyp\n\n[Other]\nKeep=1\n");
    }
    TMyRegistry store(path, true);
    using Values = QList<QPair<QString, QString>>;
    // The backslash form is accepted, and pairs come in file order.
    EXPECT_EQ(store.ReadSectionValues("\\Recent"), (Values{{"File2", "b.vyp"}, {"File1", "a.vyp"}}));
    EXPECT_TRUE(store.ReadSectionValues("Missing").isEmpty());

    // Replaced in place: the old keys go, the section keeps its place and the
    // blank line before the next section stays; a line break cannot add lines.
    store.ReplaceSection("Recent", Values{{"File1", "c.vyp"}, {"Evil", "x\n[Other]"}});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "[Recent]\nFile1=c.vyp\nEvil=x\n\n[Other]\nKeep=1\n");
    f.close();

    store.ReplaceSection("New", Values{{"A", "1"}});
    EXPECT_EQ(store.ReadString("A", "", "New"), "1");
    store.SetOpenPerAccess(false);
    EXPECT_EQ(store.ReadSectionValues("Other"), (Values{{"Keep", "1"}}));
    // Replacing with an empty list leaves the section without values, also in read-once mode.
    store.ReplaceSection("Other", {});
    EXPECT_TRUE(store.ReadSectionValues("Other").isEmpty());

    TMyRegistry refused(dir + "/gone/Config.ini", true);
    // The missing folder makes replacement throw just as a plain write does.
    EXPECT_THROW(refused.ReplaceSection("S", Values{{"K", "v"}}), EVylaError);
}
