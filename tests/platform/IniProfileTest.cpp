/*
 * Checks TIniProfile against real files: each test writes a file into a fresh scratch folder,
 * opens it through the profile, and compares what is read or the bytes left on disk after writes.
 * The cases cover case-insensitive lookup, layout and encoding kept across writes, duplicate
 * names, missing files, line breaks in values, refused writes, and TFileLock keeping writers apart
 * without leaving a lock file behind.
 */
#include "platform/IniProfile.h"
#include "platform/FileLock.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; a failed open is reported and the test goes on.
QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(IniProfile, HandWrittenFileWithCrlfOddCaseAndUtf8Mark)
{
    QString dir = vylatest::MakeScratchDir("ini");
    // The file starts with a UTF-8 byte order mark and a comment line, uses CRLF endings, and
    // mixes letter case in section and key names.
    QString path = WriteFile(dir + "/Config.ini",
                             "\xEF\xBB\xBF; written by hand\r\n"
                             "[programOPTIONS]\r\n"
                             "  AnsiCODEPage = 1250  \r\n"
                             "Quoted=\"a b \"\r\n"
                             "Empty=\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "Name=Gr\xC3\xBC\xC3\x9F" "e\r\n");
    TIniProfile ini(path);
    // Lookup ignores case in both section and key, and the spaces around key and value are
    // dropped, so the padded line yields 1250.
    EXPECT_EQ(ini.ReadString("ProgramOptions", "AnsiCodePage", "x"), "1250");
    // The quotes are removed but the trailing space inside them stays.
    EXPECT_EQ(ini.ReadString("PROGRAMOPTIONS", "quoted", "x"), "a b ");
    // A key present with no value gives an empty string, not the default; only an absent key gives
    // the default, as the next line shows.
    EXPECT_EQ(ini.ReadString("ProgramOptions", "Empty", "x"), "");
    EXPECT_EQ(ini.ReadString("ProgramOptions", "Missing", "x"), "x");
    EXPECT_EQ(ini.ReadString("other", "name", "x"), QString::fromUtf8("Grüße"));
    // Section names come back as written in the file and in file order.
    EXPECT_EQ(ini.ReadSections(), QStringList({"programOPTIONS", "Other"}));

    // A change keeps the mark, the line ends, the comment and the blank line.
    ini.WriteString("ProgramOptions", "New", "1");
    ini.WriteString("Other", "Name", "Neu");
    // New=1 is expected after Empty= and before the blank line, with the file's CRLF ending; Name
    // is replaced where it stood, and both section lines keep their own spelling.
    EXPECT_EQ(ReadFile(path), QByteArray("\xEF\xBB\xBF; written by hand\r\n"
                                         "[programOPTIONS]\r\n"
                                         "  AnsiCODEPage = 1250  \r\n"
                                         "Quoted=\"a b \"\r\n"
                                         "Empty=\r\n"
                                         "New=1\r\n"
                                         "\r\n"
                                         "[Other]\r\n"
                                         "Name=Neu\r\n"));
}

TEST(IniProfile, Utf16FileIsReadAndWrittenBackAsUtf16)
{
    QString dir = vylatest::MakeScratchDir("ini16");
    QString text = QString::fromUtf8("[Sect]\r\nKey=Wert \xE2\x82\xAC\r\n");
    QByteArray bytes("\xFF\xFE");
    // Builds UTF-16 little-endian bytes by hand: the FF FE mark, then each code unit low byte
    // first. Every character here is a single code unit, so no surrogate pairs arise.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    QString path = WriteFile(dir + "/u16.ini", bytes);
    TIniProfile ini(path);
    EXPECT_EQ(ini.ReadString("sect", "key", ""), QString::fromUtf8("Wert \xE2\x82\xAC"));
    ini.WriteString("Sect", "Two", "2");
    QByteArray after = ReadFile(path);
    // The rewrite keeps the UTF-16 mark; the reads below check that old and new values survived
    // the round trip.
    ASSERT_TRUE(after.startsWith("\xFF\xFE"));
    EXPECT_EQ(ini.ReadString("Sect", "Two", ""), "2");
    EXPECT_EQ(ini.ReadString("Sect", "Key", ""), QString::fromUtf8("Wert \xE2\x82\xAC"));
}

TEST(IniProfile, FirstSectionAndKeyWinAndDeleteErase)
{
    QString dir = vylatest::MakeScratchDir("inidup");
    // Two sections whose names differ only in case, and two k keys in the first one.
    QString path = WriteFile(dir + "/d.ini", "[A]\nk=1\nk=2\n[B]\nx=1\n[a]\nk=3\n");
    TIniProfile ini(path);
    // The first k of the first matching section wins.
    EXPECT_EQ(ini.ReadString("A", "K", ""), "1");
    // Deleting with the other spelling removes k=1 from [A], the first matching section, not
    // anything in the later [a]; the remaining k=2 then becomes the first match.
    ini.DeleteKey("a", "K");
    EXPECT_EQ(ini.ReadString("A", "K", ""), "2");
    ini.EraseSection("B");
    // Erasing [B] drops its header and its x=1 line; everything else stays byte for byte.
    EXPECT_EQ(ReadFile(path), QByteArray("[A]\nk=2\n[a]\nk=3\n"));
    // After the deletion only one k is listed for A.
    EXPECT_EQ(ini.ReadKeys("A"), QStringList({"k"}));
}

TEST(IniProfile, MissingFileReadsDefaultsAndOnlyWritesCreate)
{
    QString dir = vylatest::MakeScratchDir("inimissing");
    QString path = dir + "/none.ini";
    TIniProfile ini(path);
    EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    // Deleting from a file that does not exist creates neither the file nor a lock file beside it.
    ini.DeleteKey("S", "K");
    ini.EraseSection("S");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
    ini.WriteString("S", "K", "v");
    // A newly created file uses LF endings and is readable and writable by its owner only.
    EXPECT_EQ(ReadFile(path), QByteArray("[S]\nK=v\n"));
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniProfile, LineBreaksCannotAddLines)
{
    QString dir = vylatest::MakeScratchDir("inibreak");
    QString path = dir + "/b.ini";
    TIniProfile ini(path);
    // The value holds line breaks; only the part before the first break is expected to be stored,
    // so no [Evil] section can appear.
    ini.WriteString("S", "K", "first\n[Evil]\nKey=1");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "first");
    EXPECT_TRUE(ini.ReadSections() == QStringList({"S"}));
}

TEST(IniProfile, RefusedWriteThrowsAndKeepsTheOldFile)
{
    QString dir = vylatest::MakeScratchDir("inirefused");
    // A folder that does not exist.
    TIniProfile nowhere(dir + "/missing/x.ini");
    try {
        // Writing into a folder that does not exist must throw, with the message naming the full
        // path.
        nowhere.WriteString("S", "K", "v");
        FAIL();
    } catch (const EIniFileError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Unable to write to " + dir + "/missing/x.ini");
    }
    // root bypasses file permissions, so the permission cases below would not fail for it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders and files";
    QString readOnly = WriteFile(dir + "/readonly.ini", "[S]\nK=old\n");
    // Mode 0400 makes the file read-only for its owner; the failed write must leave the old
    // content.
    ASSERT_EQ(::chmod(readOnly.toLocal8Bit().constData(), 0400), 0);
    EXPECT_THROW(TIniProfile(readOnly).WriteString("S", "K", "new"), EIniFileError);
    EXPECT_EQ(ReadFile(readOnly), QByteArray("[S]\nK=old\n"));
    QString path = WriteFile(dir + "/ro.ini", "[S]\nK=old\n");
    // Here the file stays writable and only its folder is made read-only (0500); the write is
    // still expected to throw and the file to keep its content.
    ASSERT_EQ(::chmod(dir.toLocal8Bit().constData(), 0500), 0);
    TIniProfile ini(path);
    EXPECT_THROW(ini.WriteString("S", "K", "new"), EIniFileError);
    ::chmod(dir.toLocal8Bit().constData(), 0700);
    EXPECT_EQ(ReadFile(path), QByteArray("[S]\nK=old\n"));
}

// Writers and readers leave no lock file behind, and the lock still keeps
// the writers apart while the last holder removes its file: increments of
// a counter by several holders at once all arrive.
TEST(IniProfile, NoLockFileStaysAndTheLockStillExcludes)
{
    const QString dir = vylatest::MakeScratchDir("inilock");
    const QString path = dir + "/Config.ini";
    TIniProfile ini(path);
    ini.WriteString("S", "K", "v");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "v");
    ini.DeleteKey("S", "K");
    // Writing, reading and deleting through the profile each leave no .lock file behind.
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));

    const QString counter = dir + "/counter";
    WriteFile(counter, "0");
    // Each holder takes a shared lock in every fifth round and an exclusive lock in the rest.
    constexpr int kHolders = 4, kRounds = 150;
    std::vector<std::thread> holders;
    for (int h = 0; h < kHolders; ++h)
        holders.emplace_back([&, h] {
            for (int i = 0; i < kRounds; ++i) {
                // Readers come and go beside the writers.
                if ((i + h) % 5 == 0) {
                    // The shared lock is released when it leaves scope at continue, so readers
                    // only come and go.
                    TFileLock shared(counter + ".lock", TFileLock::Mode::Shared, true);
                    continue;
                }
                TFileLock lock(counter + ".lock", TFileLock::Mode::Exclusive, true);
                ASSERT_TRUE(lock.Held());
                QFile f(counter);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                // Read-modify-write needs the exclusive lock; two holders reading the same value
                // would lose an increment. Overwriting from offset 0 without truncating is enough
                // because the number only grows, so the new digits are never fewer than the old.
                const int value = f.readAll().toInt();
                f.seek(0);
                f.write(QByteArray::number(value + 1));
            }
        });
    for (std::thread &t : holders)
        t.join();
    // For any h exactly 30 of the 150 rounds satisfy (i + h) % 5 == 0, so expected is 4 × 120 =
    // 480.
    int expected = 0;
    for (int h = 0; h < kHolders; ++h)
        for (int i = 0; i < kRounds; ++i)
            expected += (i + h) % 5 == 0 ? 0 : 1;
    EXPECT_EQ(ReadFile(counter).toInt(), expected);
    // Even with holders releasing at the same time, the lock file is gone once all have finished.
    EXPECT_FALSE(QFileInfo::exists(counter + ".lock"));
}
