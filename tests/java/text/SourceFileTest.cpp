// Java sources on disk: what a load gives, what a save writes, that a
// failed save leaves the old file, and that outside changes show.
#include "java/editor/text/SourceFile.h"
#include "java/editor/text/TabRules.h"

#include "FileSizeLimit.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>

namespace {

// An unreadable file gives a text that no expectation holds, so a missing file fails the
// comparison instead of matching an empty one.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An ASSERT here ends only this helper, not the calling test.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every kind of line end becomes CR LF, the text between stays as it is.
TEST(SourceFile, LineEndsBecomeCrLf)
{
    // A lone LF and a lone CR each become CR LF, and a CR LF stays one pair. So "\n\r\r\n\n" is
    // read as LF, CR, CR LF, LF and gives four CR LF pairs. Characters outside ASCII, a surrogate
    // pair too, pass unchanged.
    const struct {
        const char16_t *in, *out;
    } cases[] = {
        {u"", u""},
        {u"abc", u"abc"},
        {u"a\nb", u"a\r\nb"},
        {u"a\rb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"},
        {u"\n\r\r\n\n", u"\r\n\r\n\r\n\r\n"},
        {u"end\r", u"end\r\n"},
        {u"\u00e4\u20ac\n\U0001F600x", u"\u00e4\u20ac\r\n\U0001F600x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToCrLf(QString::fromUtf16(c.in)), QString::fromUtf16(c.out)) << QString::fromUtf16(c.in).toStdString();
}

TEST(SourceFile, LoadAndSaveRoundTrips)
{
    struct Case {
        const char *title;
        QByteArray onDisk;
        TSourceRead read;
        QString text;
        QByteArray saved;
    };
    // A load drops the leading bytes of the first case and turns every line end into CR LF. A save
    // adds a final CR LF where the text lacks one, as "a\r\nb" shows, and an empty text stays
    // empty. Bytes that are not UTF-8 give NotUtf8, and that case stops there.
    const std::vector<Case> cases = {
        {"mark and LF", "\xEF\xBB\xBFint a;\nint b;\n", TSourceRead::Ok, "int a;\r\nint b;\r\n", "int a;\r\nint b;\r\n"},
        {"CR only", "a\rb", TSourceRead::Ok, "a\r\nb", "a\r\nb\r\n"},
        {"mixed ends", "a\r\nb\nc\r", TSourceRead::Ok, "a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n"},
        {"non-ASCII text", "// \xC3\xA4\xE2\x82\xAC\n", TSourceRead::Ok, QString::fromUtf8("// \xC3\xA4\xE2\x82\xAC\r\n"),
         "// \xC3\xA4\xE2\x82\xAC\r\n"},
        {"empty file", "", TSourceRead::Ok, "", ""},
        {"Latin-1 bytes", "// \xE4\xF6\n", TSourceRead::NotUtf8, {}, {}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Each case overwrites the same In.java and Out.java, so no case depends on the files of
        // the one before.
        const QString path = dir.filePath("In.java");
        Write(path, c.onDisk);
        QString text, error;
        ASSERT_EQ(ReadJavaSource(path, text, error), c.read);
        if (c.read != TSourceRead::Ok)
            continue;
        EXPECT_EQ(text, c.text);
        const QString out = dir.filePath("Out.java");
        ASSERT_TRUE(WriteJavaSource(out, text, error)) << error.toStdString();
        EXPECT_EQ(ReadAll(out), c.saved);
    }
}

TEST(SourceFile, FailuresKeepWhatIsOnDisk)
{
    QTemporaryDir dir;
    QString text, error;
    // A missing file gives Failed and fills error.
    EXPECT_EQ(ReadJavaSource(dir.filePath("none.java"), text, error), TSourceRead::Failed);
    EXPECT_FALSE(error.isEmpty());

    const QString path = dir.filePath("Keep.java");
    Write(path, "class Keep {}\n");
    error.clear();
    {
        // The save runs while the FileSizeLimit of 8 is in scope and must fail. After the scope
        // ends, the file on disk and the folder are checked.
        javatest::FileSizeLimit full(8);
        EXPECT_FALSE(WriteJavaSource(path, "class Changed {}", error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), "class Keep {}\n") << "the old file stays whole";
    // Only Keep.java remains, so whatever the save wrote before failing is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Keep.java"}) << "no temporary left";
}

TEST(SourceFile, OutsideChangesShowWithinTheSameSecond)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("T.java");
    Write(path, "a");
    // A fresh stamp of an unchanged file is not newer than the stamp taken at load.
    const TFileStamp loaded = ReadFileStamp(path);
    ASSERT_TRUE(loaded.valid);
    EXPECT_FALSE(IsNewerStamp(loaded, ReadFileStamp(path)));

    // Same modification time, other size: still a change.
    TFileStamp sameTime = loaded;
    // IsNewerStamp takes the loaded stamp first and the current one second. The same time with
    // another size counts as a change.
    sameTime.size = 2;
    EXPECT_TRUE(IsNewerStamp(loaded, sameTime));
    // An older file is no change; a missing file is none either.
    TFileStamp older = loaded;
    older.time -= 1;
    EXPECT_FALSE(IsNewerStamp(loaded, older));
    // A missing file gives a stamp that does not count as newer, and a folder gives no valid stamp
    // at all.
    EXPECT_FALSE(IsNewerStamp(loaded, ReadFileStamp(dir.filePath("gone.java"))));
    EXPECT_FALSE(ReadFileStamp(dir.path()).valid) << "a folder is no source";

    // A real touch a moment later, with the same size.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Dividing the time field by 1000000 gives milliseconds for QDateTime, so the stamp counts
    // nanoseconds. The touch sets the time 100 ms later with the size unchanged, so the sub-second
    // time alone must show the change.
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(loaded.time / 1000000 + 100), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_TRUE(IsNewerStamp(loaded, ReadFileStamp(path)));
}

TEST(TabRules, UntitledNumbersAndCaptions)
{
    struct Case {
        std::vector<TTabNameInfo> tabs;
        int next;
    };
    // The result depends on the tabs' order: untitled_1 then untitled_2 gives 3, and the reverse
    // gives 4. A tab flagged true is not counted, and two tabs whose names carry no number still
    // give 2.
    const std::vector<Case> cases = {
        {{}, 0},
        {{{false, "*untitled_1"}, {false, "*untitled_2"}}, 3},
        {{{false, "*untitled_2"}, {false, "*untitled_1"}}, 4},
        {{{true, "untitled_9.java"}, {false, "*untitled_0"}}, 1},
        {{{false, "*odd"}, {false, "*untitled_x"}}, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NextUntitledNumber(c.tabs), c.next);
    // Only a leading * is taken off, and WithModifiedMark adds none where one is already.
    // WithJavaExtension leaves a name with another extension as it is.
    EXPECT_EQ(StripModifiedMark("*Main.java"), "Main.java");
    EXPECT_EQ(StripModifiedMark("Main.java"), "Main.java");
    EXPECT_EQ(WithModifiedMark("*A"), "*A");
    EXPECT_EQ(WithJavaExtension("/p/Motor"), "/p/Motor.java");
    EXPECT_EQ(WithJavaExtension("/p/Motor.txt"), "/p/Motor.txt");
}

TEST(TabRules, AnswersToCloseAndExit)
{
    struct CloseCase {
        int answer, save;
        bool closes;
    };
    // Answer 6 closes only when the save result is also 6, answer 7 closes with save 0, and answer
    // 2 never closes.
    for (const CloseCase &c : std::vector<CloseCase>{{6, 6, true}, {6, 7, false}, {6, 2, false}, {7, 0, true}, {2, 0, false}})
        EXPECT_EQ(ClosesAfterAnswer(c.answer, c.save), c.closes) << c.answer << "/" << c.save;
    struct ExitCase {
        int answer;
        bool saved;
        int result;
    };
    // Answer 6 stays 6 only when saving succeeded and turns into 2 when it failed; 7 and 2 pass
    // through.
    for (const ExitCase &c : std::vector<ExitCase>{{6, true, 6}, {6, false, 2}, {7, false, 7}, {2, true, 2}})
        EXPECT_EQ(ExitAnswerAfterSaves(c.answer, c.saved), c.result) << c.answer;
}

} // namespace
