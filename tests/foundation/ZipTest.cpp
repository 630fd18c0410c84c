/*
 * Tests TZip against archives made by the zip, unzip, zipinfo and jar tools. Open(true) loads the
 * member list, EntriesCount and GetZipEntry expose it, and ReadEntry unpacks one member into
 * memory. Failures are thrown as TZipException with texts such as "Unzipping error: (code) text",
 * where ErrorCodeOf maps libzip codes to those numbers. The tests compare listings and contents
 * with the tools' output and check that damaged or oversized archives are refused without partial
 * results. They also check that TZipLimits counts the bytes read and that two threads can each
 * read their own archive.
 */
#include "foundation/zip/Zip.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <QRegularExpression>
#include <thread>
#include <zip.h>

namespace {

// Runs a command of the zip tools and gives its standard output.
QByteArray RunTool(const QString &program, const QStringList &args, const QString &folder = {})
{
    // A timeout or a nonzero exit only records a test failure with the tool's stderr; whatever
    // output was read is still returned.
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    // mkpath creates any missing parent folders first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The member text grows by 40 lines per step of n, so each n gives a different, larger member.
QByteArray IniText(int n)
{
    QByteArray text = "[Class]\nName=com.acme.Class" + QByteArray::number(n) + "\n";
    for (int i = 0; i < 40 * n; ++i)
        text += "Line" + QByteArray::number(i) + "=" + QByteArray::number(i * 7 + n) + ";pc=" + QByteArray::number(i * 3) + "\n";
    return text;
}

// An archive like the class linker's: three ini texts below com/acme/.
QString MakeDebugArchive(const QString &folder)
{
    const QString source = folder + "/src";
    for (int n = 1; n <= 3; ++n)
        WriteBytes(source + QString("/com/acme/Class%1.ini").arg(n), IniText(n));
    const QString archive = folder + "/App.debug";
    // The tool runs inside src, so the stored names start with "com/". zip -r also stores the
    // folder entries "com/" and "com/acme/", which the tests skip by their trailing slash.
    RunTool("zip", {"-q", "-r", archive, "com"}, source);
    return archive;
}

QStringList FolderListing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns the TZipException text, or "(no exception)" when the call returned normally; other
// exception types pass through.
std::string ExceptionText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const TZipException &e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST(Zip, ListsAndReadsTheMembersAsTheZipToolsDo)
{
    const QString folder = vylatest::MakeScratchDir("zip-list");
    const QString archive = MakeDebugArchive(folder);

    TZip zip(archive);
    zip.Open(true);
    // zipinfo -1 prints one name per line. Folder entries and the empty piece after the last
    // newline are dropped before the order is compared.
    const QList<QByteArray> names = RunTool("zipinfo", {"-1", archive}).split('\n');
    QList<QByteArray> expected;
    for (const QByteArray &name : names)
        if (!name.isEmpty() && !name.endsWith('/'))
            expected << name;
    QList<QByteArray> listed;
    for (int i = 0; i < zip.EntriesCount(); ++i)
        if (!zip.GetZipEntry(i)->GetName().endsWith('/'))
            listed << zip.GetZipEntry(i)->GetName();
    EXPECT_EQ(listed, expected);
    ASSERT_EQ(expected.size(), 3);

    // Sizes as "unzip -l" states them; contents as "unzip -p" gives them.
    const QString listing = QString::fromUtf8(RunTool("unzip", {"-l", archive}));
    const QStringList before = FolderListing(folder);
    const QStringList currentBefore = FolderListing(QDir::currentPath());
    for (int i = 0; i < zip.EntriesCount(); ++i) {
        const TZipEntry *entry = zip.GetZipEntry(i);
        const QString name = QString::fromUtf8(entry->GetName());
        // Matches this member's row in the unzip -l output: the size, the date and time columns,
        // then the exact name at the end of the line. Folder entries are size-checked here too.
        const QRegularExpression row("^\\s*(\\d+)\\s+\\S+\\s+\\S+\\s+" + QRegularExpression::escape(name) + "$",
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = row.match(listing);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString();
        EXPECT_EQ(entry->GetSize(), match.captured(1).toLongLong()) << name.toStdString();
        if (name.endsWith('/'))
            continue;
        // GetFileName is the part after the last '/'.
        EXPECT_EQ(entry->GetFileName(), name.section('/', -1));
        const QByteArray bytes = zip.ReadEntry(i);
        EXPECT_EQ(bytes, RunTool("unzip", {"-p", archive, name})) << name.toStdString();
        // A second read gives the same bytes.
        EXPECT_EQ(zip.ReadEntry(i), bytes);
    }
    // Reading extracted nothing anywhere.
    EXPECT_EQ(FolderListing(folder), before);
    EXPECT_EQ(FolderListing(QDir::currentPath()), currentBefore);

    // Open(false) leaves the member list empty, so even index 0 gives nullptr.
    TZip checkOnly(archive);
    checkOnly.Open(false);
    EXPECT_EQ(checkOnly.EntriesCount(), 0);
    EXPECT_EQ(checkOnly.GetZipEntry(0), nullptr);

    // Out-of-range indexes give nullptr from GetZipEntry, but ReadEntry throws a text naming the
    // index.
    EXPECT_EQ(zip.GetZipEntry(-1), nullptr);
    EXPECT_EQ(zip.GetZipEntry(zip.EntriesCount()), nullptr);
    EXPECT_EQ(ExceptionText([&] { zip.ReadEntry(zip.EntriesCount()); }),
              "Invalid ZipEntry index: " + std::to_string(zip.EntriesCount()));
}

TEST(Zip, AJarArchiveReadsLikeAZipOne)
{
    // The test is skipped when no jar tool is on the path.
    if (QStandardPaths::findExecutable("jar").isEmpty())
        GTEST_SKIP() << "no jar tool";
    const QString folder = vylatest::MakeScratchDir("zip-jar");
    WriteBytes(folder + "/src/com/acme/Main.ini", IniText(2));
    const QString archive = folder + "/App.jar";
    RunTool("jar", {"cf", archive, "-C", folder + "/src", "com"});
    TZip zip(archive);
    zip.Open(true);
    bool found = false;
    for (int i = 0; i < zip.EntriesCount(); ++i) {
        if (zip.GetZipEntry(i)->GetName() == "com/acme/Main.ini") {
            EXPECT_EQ(zip.ReadEntry(i), IniText(2));
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(Zip, DamagedArchivesAreRefusedWithTheirTextAndNoBytes)
{
    const QString folder = vylatest::MakeScratchDir("zip-damaged");
    const QString good = MakeDebugArchive(folder);
    const QByteArray bytes = ReadBytes(good);
    // The first central directory signature and the last end record signature mark where the
    // truncated copies below are cut, and they must be found in that order.
    const qsizetype centralDirectory = bytes.indexOf("PK\x01\x02");
    const qsizetype endRecord = bytes.lastIndexOf("PK\x05\x06");
    ASSERT_GT(centralDirectory, 0);
    ASSERT_GT(endRecord, centralDirectory);

    // Compressed data with a flipped byte: the member's CRC or inflate fails.
    const QString big = folder + "/big";
    QByteArray text;
    // 4000 lines of varying numbers give a member large enough that the flipped offset lies inside
    // its data.
    for (int i = 0; i < 4000; ++i)
        text += "Line" + QByteArray::number(i * 7919 % 10007) + "\n";
    WriteBytes(big + "/data.ini", text);
    RunTool("zip", {"-q", folder + "/crc.zip", "data.ini"}, big);
    QByteArray flipped = ReadBytes(folder + "/crc.zip");
    // XOR with 0x55 always changes the byte. The archive still opens, and the damage appears only
    // when the member is read.
    flipped[30 + 8 + 200] = char(flipped[30 + 8 + 200] ^ 0x55);
    WriteBytes(folder + "/crc-flipped.zip", flipped);

    // 20 MiB of zeros that compress to some 20 KiB.
    WriteBytes(big + "/zeros.bin", QByteArray(20 * 1024 * 1024, '\0'));
    RunTool("zip", {"-q", folder + "/bomb.zip", "zeros.bin"}, big);
    // The member is 20 MiB, while the archive must stay under 100 KiB.
    EXPECT_LT(QFileInfo(folder + "/bomb.zip").size(), 100 * 1024);

    // A member name holding a NUL, patched in both headers.
    QByteArray nul = bytes;
    const QByteArray name = "com/acme/Class1.ini";
    // The name appears in both the local header and the central directory, so every occurrence is
    // patched at the same offset.
    for (qsizetype at = nul.indexOf(name); at >= 0; at = nul.indexOf(name, at + 1))
        nul[at + 4] = '\0';
    WriteBytes(folder + "/nul.zip", nul);

    WriteBytes(folder + "/text.zip", "This is a text file, not an archive.\n");
    // The end record signature plus 18 zero bytes form an archive with no members, which is
    // reported as code 13.
    WriteBytes(folder + "/empty.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // These copies cut at half the member data, 20 bytes into the central directory and 10 bytes
    // into the end record. All of them are refused on Open with code 3.
    WriteBytes(folder + "/cut-data.zip", bytes.left(centralDirectory / 2));
    WriteBytes(folder + "/cut-directory.zip", bytes.left(centralDirectory + 20));
    WriteBytes(folder + "/cut-end.zip", bytes.left(endRecord + 10));

    const std::string structure = "Unzipping error: (3) Zip file structure invalid";
    struct Case {
        const char *file;
        bool failsOnOpen;
        std::string text;
    };
    const Case cases[] = {
        {"text.zip", true, structure},
        {"empty.zip", true, "Unzipping error: (13) Missing or empty zip file"},
        {"cut-data.zip", true, structure},
        {"cut-directory.zip", true, structure},
        {"cut-end.zip", true, structure},
        {"nul.zip", true, structure},
        {"crc-flipped.zip", false, structure},
        {"bomb.zip", false, "Zip entry too large: zeros.bin"},
    };
    // Where Open fails, the member list must stay empty. Otherwise ReadEntry must throw and leave
    // read as it was, so no partial bytes come back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TZip zip(folder + "/" + c.file);
        if (c.failsOnOpen) {
            EXPECT_EQ(ExceptionText([&] { zip.Open(true); }), c.text);
            EXPECT_EQ(zip.EntriesCount(), 0);
            EXPECT_EQ(zip.GetZipEntry(0), nullptr);
            continue;
        }
        zip.Open(true);
        ASSERT_EQ(zip.EntriesCount(), 1);
        QByteArray read = "untouched";
        EXPECT_EQ(ExceptionText([&] { read = zip.ReadEntry(0); }), c.text);
        EXPECT_EQ(read, QByteArray("untouched"));
    }

    // A missing file is reported with its quoted path rather than with a code.
    TZip missing(folder + "/missing.debug");
    EXPECT_EQ(ExceptionText([&] { missing.Open(true); }),
              "Zip archive doesn't exist: \"" + (folder + "/missing.debug").toStdString() + "\"");
}

TEST(Zip, CapsCountTheBytesThatReallyCome)
{
    const QString folder = vylatest::MakeScratchDir("zip-caps");
    const QString archive = MakeDebugArchive(folder);
    // The third limit equals the sizes of Class1 and Class2 together. After those two members have
    // been read, nothing is left and Class3 is refused, while the other two limits are not
    // reached.
    TZip zip(archive, TZipLimits{16 * 1024 * 1024, 65535, int64_t(IniText(1).size() + IniText(2).size())});
    zip.Open(true);
    int read = 0;
    std::string refused;
    for (int i = 0; i < zip.EntriesCount(); ++i) {
        if (zip.GetZipEntry(i)->GetName().endsWith('/'))
            continue;
        try {
            zip.ReadEntry(i);
            ++read;
        } catch (const TZipException &e) {
            refused = e.what();
        }
    }
    EXPECT_EQ(read, 2);
    EXPECT_EQ(refused, "Zip entry too large: com/acme/Class3.ini");
}

TEST(Zip, TooManyMembersAreRefused)
{
    const QString folder = vylatest::MakeScratchDir("zip-many");
    QDir().mkpath(folder + "/m");
    // 70000 empty files plus the folder entry "m/" make 70001 members. Open refuses that many and
    // names the count in its text.
    for (int i = 0; i < 70000; ++i) {
        const QString name = QString("m/%1").arg(i);
        QFile(folder + "/" + name).open(QIODevice::WriteOnly);
    }
    RunTool("zip", {"-q", "-r", "-0", folder + "/many.zip", "m"}, folder);
    TZip zip(folder + "/many.zip");
    EXPECT_EQ(ExceptionText([&] { zip.Open(true); }), "Too many entries in zip archive: 70001");
    EXPECT_EQ(zip.EntriesCount(), 0);
}

TEST(Zip, ErrorTextsAndTheLibraryCodesBehindThem)
{
    // Known codes give "(n) text", and unknown ones such as 1 and 50 keep the "(n) " prefix with
    // no text.
    EXPECT_EQ(TZip::GetZipError(2), QString("(2) Unexpected end of zip file"));
    EXPECT_EQ(TZip::GetZipError(18), QString("(18) File not found or no read permission"));
    EXPECT_EQ(TZip::GetZipError(1), QString("(1) "));
    EXPECT_EQ(TZip::GetZipError(50), QString("(50) "));
    EXPECT_EQ(TZip::GetIndexMsg(-1), QString("Invalid ZipEntry index: -1"));

    // The libzip codes for bad structure, CRC, data and internal errors all become 3, the code in
    // the damaged-archive texts above.
    const std::pair<int, int> mapping[] = {
        {ZIP_ER_NOZIP, 3}, {ZIP_ER_INCONS, 3}, {ZIP_ER_CRC, 3}, {ZIP_ER_COMPRESSED_DATA, 3},
        {ZIP_ER_EOF, 2},   {ZIP_ER_MEMORY, 4}, {ZIP_ER_READ, 11}, {ZIP_ER_SEEK, 11},
        {ZIP_ER_OPEN, 18}, {ZIP_ER_INVAL, 16}, {ZIP_ER_ZLIB, 3},  {ZIP_ER_INTERNAL, 3},
    };
    for (const auto &[libzip, code] : mapping)
        EXPECT_EQ(TZip::ErrorCodeOf(libzip), code) << libzip;
}

TEST(Zip, TwoThreadsReadTwoArchivesEachItsOwn)
{
    const QString first = MakeDebugArchive(vylatest::MakeScratchDir("zip-thread-1"));
    const QString secondFolder = vylatest::MakeScratchDir("zip-thread-2");
    WriteBytes(secondFolder + "/src/other.ini", IniText(9));
    const QString second = secondFolder + "/Other.debug";
    RunTool("zip", {"-q", second, "other.ini"}, secondFolder + "/src");

    // Each thread opens, reads and closes its own archive 50 times and keeps the contents of the
    // last round. a holds every member of the first archive, so it is checked only for two of
    // them.
    auto readAll = [](const QString &archive, QList<QByteArray> *out) {
        for (int round = 0; round < 50; ++round) {
            TZip zip(archive);
            zip.Open(true);
            QList<QByteArray> contents;
            for (int i = 0; i < zip.EntriesCount(); ++i)
                contents << zip.ReadEntry(i);
            *out = contents;
        }
    };
    QList<QByteArray> a, b;
    std::thread one(readAll, first, &a);
    std::thread two(readAll, second, &b);
    one.join();
    two.join();
    EXPECT_TRUE(a.contains(IniText(1)) && a.contains(IniText(3)));
    // The second archive has a single member.
    EXPECT_EQ(b, QList<QByteArray>{IniText(9)});
}
