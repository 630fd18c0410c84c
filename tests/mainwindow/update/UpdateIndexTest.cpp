/*
 * Checks the reader for the update control file and its helpers. TUpdateIndex::Parse turns an
 * INI-style text into a version, a date, a description and a file list. The text has one [Update]
 * section and numbered [FileN] sections, and each test feeds it bytes and checks either every
 * parsed value or a refusal. TUpdateVersion::Parse and its comparison operators are tested on
 * dotted numbers, IsSafeRelativePath on the paths an entry may name, and ReadVersionFileLine on
 * files written to a scratch folder. A refused parse must leave an error text and an empty file
 * list, so a caller never acts on half an index.
 */
#include "mainwindow/update/UpdateIndex.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Sixty-four hex characters; the good case expects Parse to keep the 32 bytes they decode to, not
// the text itself.
const QByteArray kDigest = QByteArray(64, 'a');

// Builds one [FileN] section with a path, an https address made from that path, size 10 and the
// shared digest. Extra lines go last so a case can add flags or keys, and two such sections give a
// totalBytes of 20.
QByteArray FileSection(int n, const QByteArray &path, const QByteArray &extra = {})
{
    return "[File" + QByteArray::number(n) + "]\nPath=" + path + "\nUrl=https://example.invalid/" + path +
           "\nSize=10\nSha256=" + kDigest + "\n" + extra;
}

// A complete control file. The escaped \n in Description must come out as a real line break, and
// the first file has no Description key, so the expected text Application is one Parse supplies
// itself.
const QByteArray kGood = "[Update]\nVersion=2.4.0.1\nDate=2026-12-01 10:30\nDescription=Fixes\\nand more\n"
                         "WhatsNew=# New\n" +
                         FileSection(1, "VylaStudio", "Executable=1\n") +
                         FileSection(2, "Data/catalogue.txt", "Hidden=1\nDescription=Catalogue\n");

} // namespace

TEST(UpdateIndexTest, AGoodControlFileGivesEveryValue)
{
    TUpdateIndex index;
    QString error;
    ASSERT_TRUE(TUpdateIndex::Parse(kGood, index, error)) << error.toStdString();
    EXPECT_EQ(index.version.Text(), "2.4.0.1");
    EXPECT_TRUE(index.dateHasTime);
    // A date with a time of day is read as UTC, and dateHasTime records that a time was given.
    EXPECT_EQ(index.date, QDateTime(QDate(2026, 12, 1), QTime(10, 30), QTimeZone::utc()));
    EXPECT_EQ(index.description, "Fixes\nand more");
    ASSERT_EQ(index.files.size(), 2);
    EXPECT_EQ(index.files[0].path, "VylaStudio");
    EXPECT_TRUE(index.files[0].executable);
    EXPECT_EQ(index.files[0].description, "Application");
    // The digest is stored as raw bytes: 32 of them from the 64 hex characters.
    EXPECT_EQ(index.files[0].sha256, QByteArray::fromHex(kDigest));
    EXPECT_TRUE(index.files[1].hidden);
    EXPECT_EQ(index.files[1].description, "Catalogue");
    // The sum of both Size values, 10 + 10.
    EXPECT_EQ(index.totalBytes, 20);
}

TEST(UpdateIndexTest, EveryBrokenRuleRefusesTheWholeFile)
{
    const QByteArray head = "[Update]\nVersion=2.4.0.1\n";
    // Builds 1001 file sections, a count Parse must refuse.
    QByteArray manyFiles = head;
    for (int n = 1; n <= 1001; ++n)
        manyFiles += FileSection(n, "f" + QByteArray::number(n));
    // Each case breaks one rule in an otherwise valid text. The sizes pin the limits: 536870913 is
    // one byte over 512 MiB, and four files of exactly 512 MiB plus one of 1 byte come to 2 GiB +
    // 1. The last case pads a description to kMaxUpdateIndexBytes, so the whole text ends up over
    // that limit.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"truncated inside a file entry", kGood.left(kGood.indexOf("Sha256=", kGood.indexOf("[File2]")))},
        {"garbled bytes", QByteArray("\x89PNG\r\n\x1a\n\xff\xfe\x00", 11)},
        {"no update section", FileSection(1, "a")},
        {"a version of letters", "[Update]\nVersion=2.x\n"},
        {"a version of five parts", "[Update]\nVersion=1.2.3.4.5\n"},
        {"a broken date", head + "Date=01.12.2026\n"},
        {"a parent folder in a path", head + FileSection(1, "../x")},
        {"an absolute path", head + FileSection(1, "/etc/x")},
        {"a backslash path", head + FileSection(1, "sub\\x")},
        {"a wildcard path", head + FileSection(1, "sub/*.so")},
        {"a plain http file address", head + "[File1]\nPath=a\nUrl=http://example.invalid/a\nSize=1\nSha256=" + kDigest + "\n"},
        {"a file over 512 MiB", head + "[File1]\nPath=a\nUrl=https://h/a\nSize=536870913\nSha256=" + kDigest + "\n"},
        {"a negative size", head + "[File1]\nPath=a\nUrl=https://h/a\nSize=-1\nSha256=" + kDigest + "\n"},
        {"a short digest", head + "[File1]\nPath=a\nUrl=https://h/a\nSize=1\nSha256=abcd\n"},
        {"a flag of 2", head + FileSection(1, "a", "Hidden=2\n")},
        {"a key twice", head + "Version=2.5\n"},
        {"a path twice", head + FileSection(1, "a") + FileSection(2, "a")},
        {"1001 files", manyFiles},
        {"more than 2 GiB together",
         head + "[File1]\nPath=a\nUrl=https://h/a\nSize=536870912\nSha256=" + kDigest + "\n[File2]\nPath=b\nUrl=https://h/b\nSize=536870912\nSha256=" +
             kDigest + "\n[File3]\nPath=c\nUrl=https://h/c\nSize=536870912\nSha256=" + kDigest +
             "\n[File4]\nPath=d\nUrl=https://h/d\nSize=536870912\nSha256=" + kDigest +
             "\n[File5]\nPath=e\nUrl=https://h/e\nSize=1\nSha256=" + kDigest + "\n"},
        {"over 256 KiB", head + "Description=" + QByteArray(kMaxUpdateIndexBytes, 'x') + "\n"},
    };
    for (const auto &c : cases) {
        TUpdateIndex index;
        QString error;
        // A refusal must be complete: a false result, an error to show, and no files left behind
        // in the index.
        EXPECT_FALSE(TUpdateIndex::Parse(c.bytes, index, error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(index.files.isEmpty()) << c.what;
    }
}

TEST(UpdateIndexTest, VersionsCompareAsNumbers)
{
    // Missing parts count as zero, so 2.3 equals 2.3.0.0. Parts compare as numbers, not text, so
    // 2.10 is newer than 2.9.
    const struct {
        const char *left;
        const char *right;
        int order; // -1 older, 0 equal, 1 newer
    } cases[] = {
        {"2.3.0.0", "2.3.0.0", 0}, {"2.3", "2.3.0.0", 0},    {"2.10.0.0", "2.9.0.0", 1},
        {"2.3.0.1", "2.3.0.0", 1}, {"1.99.99.99", "2.0", -1}, {"2.3.0.0", "2.3.1.0", -1},
    };
    for (const auto &c : cases) {
        TUpdateVersion left, right;
        ASSERT_TRUE(TUpdateVersion::Parse(c.left, left));
        ASSERT_TRUE(TUpdateVersion::Parse(c.right, right));
        // Folds the two operators into -1, 0 or 1, so one expectation checks both of them.
        const int order = left < right ? -1 : left > right ? 1 : 0;
        EXPECT_EQ(order, c.order) << c.left << " vs " << c.right;
    }
    TUpdateVersion v;
    // Refuses an empty text, an empty part, a trailing dot, a sign, a fifth part and letters.
    for (const char *bad : {"", "2..3", "2.3.", "-1", "2.3.0.0.0", "a.b"})
        EXPECT_FALSE(TUpdateVersion::Parse(bad, v)) << bad;
}

TEST(UpdateIndexTest, RelativePathsStayInsideTheProgramFolder)
{
    const struct {
        const char *path;
        bool plain;
        bool withWildcard;
    } cases[] = {
        {"VylaStudio", true, true},   {"Data/a.txt", true, true},  {"sub/*.tmp", false, true},
        {"sub/*/x", false, false},    {"../x", false, false},      {"a/../../x", false, false},
        {"/etc/x", false, false},     {"./a", false, false},       {"a//b", false, false},
        {"", false, false},           {"a\\b", false, false},      {"a\nb", false, false},
    };
    for (const auto &c : cases) {
        // Dot parts, doubled or leading slashes, backslashes, control characters and the empty
        // path fail in both modes.
        EXPECT_EQ(IsSafeRelativePath(c.path), c.plain) << c.path;
        EXPECT_EQ(IsSafeRelativePath(c.path, true), c.withWildcard) << c.path;
    }
}

TEST(UpdateIndexTest, AVersionFileGivesItsFirstLine)
{
    const QString folder = vylatest::MakeScratchDir(QStringLiteral("version-file"));
    const struct {
        QByteArray bytes;
        const char *line;
    } cases[] = {
        {"1.2.3\r\nrest", "1.2.3"},
        {"1.2.3\nrest\r", "1.2.3"},
        {"abc", "abc"},
        {QByteArray(150, 'v'), "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
        {"", ""},
    };
    // Every case rewrites the same file. The line ends at CR or LF, and the 150-byte line is
    // expected to come back cut short.
    for (const auto &c : cases) {
        const QString path = QDir(folder).filePath(QStringLiteral("version.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        QString line;
        ASSERT_TRUE(ReadVersionFileLine(path, line));
        EXPECT_EQ(line, QString::fromLatin1(c.line));
    }
    QString line;
    // Only a missing file gives false; the empty file above still succeeds, with an empty line.
    EXPECT_FALSE(ReadVersionFileLine(QDir(folder).filePath(QStringLiteral("missing")), line));
}
