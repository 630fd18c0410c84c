/*
 * Tests saving and loading character filter lists through SaveCharFilters and LoadCharFilters,
 * using scratch folders and an AnsweringUserInteraction whose texts list the messages shown.
 * Filter builds an enabled user-include record whose range count matches its ranges, and ReadAll
 * and WriteAll read and plant raw file bytes. The tests pin the file to SerializeCharFilters'
 * output and reject malformed files with one "invalid data" message and an empty list. They also
 * check that a failed write reports itself and leaves the previous file as it was, using a forked
 * child with a file-size limit.
 */
#include "fonts/filters/CharFilterFile.h"

#include "project/char_filters/CharFilterBlock.h"
#include "project/char_filters/CharFilterFields.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Expected as the single message for every malformed file below; missing and unreadable files get
// their own texts.
const QString InvalidData = QStringLiteral("Error on loading filter list\fFile contains invalid data.");

// The range count field is set from Ranges.size(), so the record stays consistent however many
// ranges are passed, including none.
TCharFilter Filter(const QString &name, std::vector<TCharFilterItem> ranges)
{
    TCharFilter f;
    SetCharFilterName(f, name);
    SetCharFilterKind(f, cfk_user_include);
    SetCharFilterId(f, 1000);
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, true);
    f.Ranges = std::move(ranges);
    SetCharFilterRangeCount(f, int32_t(f.Ranges.size()));
    return f;
}

// Returns an empty array when the file cannot be opened, which then compares unequal to any saved
// bytes.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT inside a helper returns only from the helper, so the calling test goes on even after a
// failed write.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(CharFilterFile, SaveAndLoad)
{
    // Created before any save or load so that it sees every message; an empty texts list means
    // none was shown.
    vylatest::AnsweringUserInteraction ui;
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filters-roundtrip"));
    const QString path = dir + QStringLiteral("/set.vylp-cfilter");
    const TVCharFilterList list = {Filter("a", {{0x41, 0x5A}}), Filter("b", {})};
    ASSERT_TRUE(SaveCharFilters(list, path));
    uint32_t size = 0;
    // The saved file must be byte for byte what SerializeCharFilters returns for the same list;
    // the size it fills in is not checked.
    EXPECT_EQ(ReadAll(path), SerializeCharFilters(list, size));
    EXPECT_EQ(LoadCharFilters(path), list);

    // Replacing an existing file.
    const TVCharFilterList other = {Filter("c", {{1, 2}, {3, 4}})};
    ASSERT_TRUE(SaveCharFilters(other, path));
    EXPECT_EQ(LoadCharFilters(path), other);

    // A tail behind the block is ignored.
    QByteArray longer = ReadAll(path);
    longer.append("trailing bytes");
    WriteAll(path, longer);
    // Loading reads only as far as the serialized block, so appended bytes change nothing.
    EXPECT_EQ(LoadCharFilters(path), other);
    EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join("|").toStdString();
}

TEST(CharFilterFile, FilterWithoutRangesLoadsFromAFile)
{
    vylatest::AnsweringUserInteraction ui;
    const QString path = vylatest::MakeScratchDir(QStringLiteral("filters-776")) + QStringLiteral("/empty.vylp-cfilter");
    ASSERT_TRUE(SaveCharFilters({Filter("Text File 'empty.txt'", {})}, path));
    // One filter with no ranges saves to exactly 776 bytes, so any change to what is written for
    // such a filter fails here.
    EXPECT_EQ(QFileInfo(path).size(), 776);
    const TVCharFilterList back = LoadCharFilters(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].Ranges.empty());
    EXPECT_TRUE(ui.texts.isEmpty());
}

TEST(CharFilterFile, EmptyListWritesNothing)
{
    vylatest::AnsweringUserInteraction ui;
    const QString path = vylatest::MakeScratchDir(QStringLiteral("filters-empty")) + QStringLiteral("/none.vylp-cfilter");
    // An empty list is refused: no file is created and no message is shown.
    EXPECT_FALSE(SaveCharFilters({}, path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(ui.texts.isEmpty());
}

TEST(CharFilterFile, LoadErrorsShowTheirTexts)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filters-bad"));
    uint32_t size = 0;
    // A well-formed one-filter file from which the damaged cases are cut or patched.
    const QByteArray sound = SerializeCharFilters({Filter("a", {{1, 2}})}, size);
    QByteArray badMagic = sound;
    badMagic[3] = 'X';
    // Keeps only the first 56 bytes, one more than the "short" case, and writes the little-endian
    // value 0x7FFFFFF0 into bytes 40 to 43.
    QByteArray hugeTotal = sound.left(56);
    hugeTotal[40] = char(0xF0);
    hugeTotal[41] = char(0xFF);
    hugeTotal[42] = char(0xFF);
    hugeTotal[43] = char(0x7F); // 2 GiB asked for by a 56-byte file
    QByteArray badRecord = sound;
    badRecord[56 + 704] = 9; // range count past the block

    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"short", sound.left(55)},
        {"empty", QByteArray()},
        {"shorter than its total", sound.left(sound.size() - 1)},
        {"bad magic", badMagic},
        {"huge total", hugeTotal},
        {"bad record", badRecord},
    };
    // Each case gets its own interaction object, so texts holds only that case's messages, and
    // each must carry the same flags value.
    for (const Case &c : cases) {
        vylatest::AnsweringUserInteraction ui;
        const QString path = dir + "/" + c.name + ".vylp-cfilter";
        WriteAll(path, c.bytes);
        EXPECT_TRUE(LoadCharFilters(path).empty()) << c.name;
        EXPECT_EQ(ui.texts, QStringList{InvalidData}) << c.name;
        EXPECT_EQ(ui.lastFlags, 16u) << c.name;
    }

    // The missing file and the folder passed as a file give different texts, recorded in call
    // order.
    vylatest::AnsweringUserInteraction ui;
    EXPECT_TRUE(LoadCharFilters(dir + "/missing.vylp-cfilter").empty());
    EXPECT_TRUE(LoadCharFilters(dir).empty());
    EXPECT_EQ(ui.texts, (QStringList{QStringLiteral("Error on loading filter list\fFile does not exist."),
                                     QStringLiteral("Error on loading filter list\fCan not open file for read.")}));
}

TEST(CharFilterFile, WriteIntoAMissingFolder)
{
    vylatest::AnsweringUserInteraction ui;
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filters-nofolder"));
    // Intermediate folders are not created, so the save fails with one message.
    EXPECT_FALSE(SaveCharFilters({Filter("a", {{1, 2}})}, dir + "/no/such/folder/set.vylp-cfilter"));
    EXPECT_EQ(ui.texts, QStringList{QStringLiteral("Error on writing filter list\fCan not open file for write.")});
    EXPECT_EQ(ui.lastFlags, 16u);
}

// A write that fails part-way (the file-size limit is hit) reports the
// failure and leaves the previous file byte for byte. Runs in a child
// process, whose limit does not touch the test runner.
TEST(CharFilterFile, FailedWriteKeepsThePreviousFile)
{
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filters-fsize"));
    const QString path = dir + QStringLiteral("/set.vylp-cfilter");
    {
        vylatest::AnsweringUserInteraction ui;
        // The first save runs in the parent without a limit, giving a complete previous file to
        // compare against.
        ASSERT_TRUE(SaveCharFilters({Filter("old", {{1, 2}})}, path));
    }
    const QByteArray before = ReadAll(path);
    // Twenty thousand ranges make the file too large to finish within the child's 4096-byte limit,
    // so the write fails part-way.
    std::vector<TCharFilterItem> many(20000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {int32_t(2 * i), int32_t(2 * i)};
    const TVCharFilterList big = {Filter("big", many)};

    int fds[2];
    // The pipe carries the child's result: '1' or '0' for the return value, then the messages
    // joined with '|'.
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        vylatest::AnsweringUserInteraction ui;
        const bool ok = SaveCharFilters(big, path);
        const QByteArray report = QByteArray(ok ? "1" : "0") + ui.texts.join('|').toUtf8();
        const ssize_t written = write(fds[1], report.constData(), size_t(report.size()));
        // _exit leaves without running the forked copy's exit handlers. Status 1 tells the parent
        // the report did not go through whole.
        _exit(written == report.size() ? 0 : 1);
    }
    // The parent closes its write end so that read() returns 0 once the child exits; with it open,
    // the loop would wait forever.
    close(fds[1]);
    QByteArray report;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, n);
    close(fds[0]);
    int status = 0;
    // Reaps the child; a crash or a nonzero status fails the test before the report is trusted.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(report[0], '0') << "the failed write was reported as success";
    const QString text = QString::fromUtf8(report.mid(1));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error on writing filter list\f"))) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral("Error on writing filter list\f").size()) << "no reason given";
    // A '|' means more than one message was shown.
    EXPECT_FALSE(text.contains('|')) << "more than one message";
    EXPECT_EQ(ReadAll(path), before);
    // Listing hidden files too makes sure no temporary or partial file is left beside the target.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("set.vylp-cfilter")});
}

} // namespace
