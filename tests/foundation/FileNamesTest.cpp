/*
 * Tests byte-size formatting, 64-bit file sizes, splitting and converting paths, the documents
 * folders, and the choice of start folder for file dialogs. One test runs this same binary again
 * as a child with a German locale, filtered to a test that only runs when an environment variable
 * marks the child. The size tests build sparse files with ftruncate, so sizes past 4 GiB take no
 * disk space. The FIFO check takes sizes on another thread so that a blocking open cannot hang the
 * suite. DialogStartFolder learns the open project through a query installed with
 * SetOpenProjectFileQuery, which the test sets and then clears.
 */
#include "foundation/DialogFolders.h"
#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "foundation/SystemErrorText.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

TEST(FormatByteSize, UnitsLimitsAndRounding)
{
    // The C locale uses '.' as its decimal separator whatever the machine's settings.
    const QLocale c = QLocale::c();
    struct Case { uint32_t bytes; bool roundUp; bool shortUnits; const char *text; };
    // Units are 1024-based: 1000 bytes is 1000/1024 = 0.98 kByte, and rounding up gives whole
    // units, so 1025 becomes 2 kByte. The unit changes at 1000 of the smaller unit: 1024000 bytes
    // is exactly 1000 kByte and shows as 0.98 MByte, while 1023999 is 999.999 kByte and prints as
    // 1000.00 kByte.
    const Case cases[] = {
        {0, false, false, "0 Byte"},          {999, false, false, "999 Byte"},
        {999, true, true, "999 B"},           {1000, false, false, "0.98 kByte"},
        {1000, true, false, "1 kByte"},       {1025, true, false, "2 kByte"},
        {1536, false, true, "1.50 kB"},       {1023999, false, false, "1000.00 kByte"},
        {1023999, true, false, "1000 kByte"}, {1024000, false, false, "0.98 MByte"},
        {1024000, true, true, "0.98 MB"},     {1048576, false, false, "1.00 MByte"},
        {0xFFFFFFFFu, false, false, "4096.00 MByte"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(FormatByteSize(k.bytes, k.roundUp, k.shortUnits, c), QString(k.text)) << k.bytes;
    // A German locale puts a comma in the number.
    EXPECT_EQ(FormatByteSize(1536, false, true, QLocale(QLocale::German, QLocale::Germany)), QString("1,50 kB"));
    // The 64-bit form: the same texts, and sizes past 4 GiB do not wrap.
    for (const Case &k : cases)
        EXPECT_EQ(FormatByteSize64(k.bytes, k.roundUp, k.shortUnits, c), QString(k.text)) << k.bytes;
    // 8192 MiB does not fit in 32 bits, and MByte is the largest unit, so the figure can exceed
    // 1000 without moving up.
    EXPECT_EQ(FormatByteSize64(8192ull * 0x100000, false, false, c), QString("8192.00 MByte"));
    EXPECT_EQ(FormatByteSize64(0x100000000ull, false, true, c), QString("4096.00 MB"));
}

// Run in a child process by the next test; prints the size with the
// system locale that LC_ALL chose.
TEST(FormatByteSize, ChildPrintsWithSystemLocale)
{
    // Skipped in normal runs; only the child started by the next test sets this variable.
    if (qEnvironmentVariableIsEmpty("VYLA_PRINT_BYTE_SIZE"))
        GTEST_SKIP() << "only run as a child process";
    // With no locale argument, the format follows the system locale of the process.
    std::printf("SIZE[%s]\n", FormatByteSize(1536, false, true).toUtf8().constData());
}

TEST(FormatByteSize, SystemLocaleOfAGermanChildProcess)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "de_DE.UTF-8");
    environment.insert("VYLA_PRINT_BYTE_SIZE", "1");
    child.setProcessEnvironment(environment);
    // The child is this same test binary, limited by --gtest_filter to the printing test.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=FormatByteSize.ChildPrintsWithSystemLocale"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_TRUE(child.readAllStandardOutput().contains("SIZE[1,50 kB]"));
}

TEST(FileSizes, SixtyFourBitSizesAndFailures)
{
    const QString dir = vylatest::MakeScratchDir("sizes");
    // A missing file, a folder and an empty name all give -1 instead of a size.
    EXPECT_EQ(GetSizeOfFile(dir + "/missing"), -1);
    EXPECT_EQ(GetSizeOfFile(dir), -1);
    EXPECT_EQ(GetSizeOfFile(QString()), -1);

    // Sparse files: the sizes the 32-bit original got wrong.
    for (int64_t size : {int64_t(0), int64_t(5), int64_t(0xFFFFFFFF), int64_t(0x10000000A), int64_t(5368709120)}) {
        const QString path = dir + "/sparse";
        // ftruncate on the new file sets its size without writing data, giving a sparse file of
        // the requested size.
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // The sizes include 0xFFFFFFFF, one just past 4 GiB and 5 GiB, so any 32-bit truncation
        // would give a wrong value.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        EXPECT_EQ(GetSizeOfFile(path), size);
        EXPECT_EQ(GetFileSizeChecked(path), size);
    }
}

TEST(FileSizes, CheckedSizeRaisesTheSystemReason)
{
    const QString missing = vylatest::MakeScratchDir("checked") + "/missing.bin";
    try {
        GetFileSizeChecked(missing);
        FAIL() << "no exception";
    } catch (const EVylaError &error) {
        // errno is set to the expected reason so that GetLastErrorText builds the same text the
        // exception carries.
        errno = ENOENT;
        const QString expected = GetLastErrorText();
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(error.Text(), expected);
    }
}

TEST(FileSizes, FifoWithoutWriterIsNoFileAndDoesNotBlock)
{
    const QString fifo = vylatest::MakeScratchDir("fifo") + "/pipe";
    const QByteArray native = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0) << std::strerror(errno);

    // The size calls run on another thread because opening a FIFO for reading blocks until a
    // writer appears.
    auto sizes = std::async(std::launch::async, [&fifo] {
        int64_t checked = 0;
        try {
            checked = GetFileSizeChecked(fifo);
        } catch (const EVylaError &) {
            // -2 marks that the checked call threw.
            checked = -2;
        }
        return std::make_pair(GetSizeOfFile(fifo), checked);
    });
    if (sizes.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Hand the blocked reader a writer so that the test ends.
        const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
        // Waits for the worker even on failure; a future from std::async blocks in its destructor
        // anyway.
        sizes.wait();
        if (writer >= 0)
            ::close(writer);
        FAIL() << "taking the size of a FIFO blocked";
    }
    const auto [size, checked] = sizes.get();
    EXPECT_EQ(size, -1);
    EXPECT_EQ(checked, -2);
}

TEST(PathNames, SplitJoinAndTitle)
{
    struct Case { const char *path; const char *folder; const char *name; };
    // Both separators split the path; a trailing separator gives an empty name, and a single
    // leading '/' gives an empty folder instead of "/".
    const Case cases[] = {
        {"a\\b/c.txt", "a\\b", "c.txt"}, {"name", "", "name"}, {"/x", "", "x"},
        {"a/b\\", "a/b", ""},            {"", "", ""},         {"C:\\Data\\f.bin", "C:\\Data", "f.bin"},
    };
    for (const Case &k : cases) {
        QString folder = "old", name = "old";
        SplitFilePath(k.path, folder, name);
        EXPECT_EQ(folder, QString(k.folder)) << k.path;
        EXPECT_EQ(name, QString(k.name)) << k.path;
        QByteArray folderA = "old", nameA = "old";
        SplitFilePathA(k.path, folderA, nameA);
        EXPECT_EQ(folderA, QByteArray(k.folder)) << k.path;
        EXPECT_EQ(nameA, QByteArray(k.name)) << k.path;
    }
    // The output may be the input itself.
    QString same = "a/b/c";
    QString rest;
    // The folder output is the same object as the input.
    SplitFilePath(same, same, rest);
    EXPECT_EQ(same, QString("a/b"));
    EXPECT_EQ(rest, QString("c"));

    EXPECT_EQ(JoinSlashPathA("Data", "Font.bin"), QByteArray("Data/Font.bin"));
    // Only the last extension is removed.
    EXPECT_EQ(GetFileTitle("/p/q/Demo.vylp.bak"), QString("Demo.vylp"));
    EXPECT_EQ(GetFileTitle("/p/q/README"), QString("README"));
}

TEST(PathNames, StoredPathsMeetNativePathsAtOnePlace)
{
    // Stored paths use backslashes and native paths use slashes; a drive letter is kept as plain
    // text.
    EXPECT_EQ(StoredPathToNative("Images\\Logo.bmp"), QString("Images/Logo.bmp"));
    EXPECT_EQ(StoredPathToNative("C:\\Users\\x\\a.vyi"), QString("C:/Users/x/a.vyi"));
    EXPECT_EQ(NativePathToStored("Images/Logo.bmp"), QString("Images\\Logo.bmp"));
    EXPECT_EQ(StoredPathToNative(NativePathToStored("/home/u/p.vylp")), QString("/home/u/p.vylp"));
}

TEST(PathNames, DocumentsFolders)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(GetMyDocumentsFolder(), documents);
    EXPECT_FALSE(GetMyDocumentsFolder().endsWith('/'));
    // The user documents folder is a subfolder and ends with a slash, unlike GetMyDocumentsFolder.
    EXPECT_EQ(GetUserDocumentsFolder(), documents + "/Panelsmith/");
    // The subfolder may only exist when the documents folder itself exists.
    EXPECT_FALSE(QFile::exists(GetUserDocumentsFolder()) && !QFile::exists(documents));
}

// Every file dialog starts in a folder that exists, never in the working
// folder: one the dialog names itself, else beside the open project's file,
// else in the documents folder, else at home.
TEST(PathNames, DialogStartFolders)
{
    const QString scratch = vylatest::MakeScratchDir("dialog-start");
    const QString remembered = scratch + "/remembered";
    const QString projectFolder = scratch + "/project";
    ASSERT_TRUE(QDir().mkpath(remembered) && QDir().mkpath(projectFolder));
    const QString documents = GetMyDocumentsFolder();
    // The fallback is the documents folder when it is a directory, otherwise home, both in cleaned
    // form.
    const QString lastResort = QDir::cleanPath(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    QString project;
    // The query captures project by reference, so each case changes the project file that
    // DialogStartFolder sees.
    SetOpenProjectFileQuery([&] { return project; });
    const struct {
        const char *what;
        QStringList preferred;
        QString projectFile;
        QString expected;
    } cases[] = {
        {"a remembered folder", {remembered + "/"}, projectFolder + "/p.vylp-flash", remembered},
        {"the first existing of two", {scratch + "/gone", remembered}, QString(), remembered},
        {"a folder since deleted", {scratch + "/gone"}, projectFolder + "/p.vylp-flash", projectFolder},
        {"a relative folder", {"remembered"}, projectFolder + "/p.vylp-flash", projectFolder},
        {"nothing named", {}, projectFolder + "/p.vylp-flash", projectFolder},
        {"an empty name", {QString()}, projectFolder + "/p.vylp-flash", projectFolder},
        {"a project never saved", {QString()}, QString(), lastResort},
        {"a project without a folder", {}, "p.vylp-flash", lastResort},
        {"a project in a deleted folder", {}, scratch + "/gone/p.vylp-flash", lastResort},
    };
    // The working folder becomes scratch, where "remembered" exists, so the relative case shows
    // that relative names are ignored even when they would resolve.
    const QString working = QDir::currentPath();
    QDir::setCurrent(scratch);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        project = c.projectFile;
        EXPECT_EQ(DialogStartFolder(c.preferred), c.expected);
    }
    // Restores the working folder for later tests.
    QDir::setCurrent(working);
    // Without the main window nothing is open.
    SetOpenProjectFileQuery(nullptr);
    EXPECT_EQ(OpenProjectFile(), QString());
    EXPECT_EQ(DialogStartFolder(), lastResort);
    // No documents folder either: home.
    const auto onlyHome = [](const QString &folder) { return folder == QDir::homePath(); };
    // FallbackStartFolder takes a test for which folders exist; here only home passes, so even a
    // project path falls back to home.
    EXPECT_EQ(FallbackStartFolder(QString(), documents, onlyHome), QDir::homePath());
    EXPECT_EQ(FallbackStartFolder(projectFolder + "/p.vylp-flash", documents, onlyHome), QDir::homePath());
}
