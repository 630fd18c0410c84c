// Command text files: encodings, line ends, the line buffer's limits, the
// plain-text check and the save forms, on real files.
#include "command_editor/files/CommandTextFiles.h"
#include "foundation/SystemErrorText.h"
#include "tests/command_editor/FileSizeLimit.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// Each test gets its own temporary directory and a ui whose texts list receives the messages the
// reader reports; Write and Read wrap file creation and ReadTextFileLines.
class CommandTextFilesTest : public ::testing::Test {
protected:
    // Creates or truncates the named file and returns its path; an open failure is only recorded,
    // and the path is still returned.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    struct Result {
        bool ok = false;
        int encoding = -1;
        QStringList lines;
        QString text;
    };
    // Collects the detected encoding, every line and the whole text; the callback returns true for
    // every line.
    Result Read(const QString &path, bool quiet = false)
    {
        Result r;
        r.ok = ReadTextFileLines(path, &r.encoding, nullptr,
                                 [&](const QString &line, int index) {
                                     // Lines must arrive in order, each index equal to the number
                                     // already received.
                                     EXPECT_EQ(index, r.lines.size());
                                     r.lines << line;
                                     return true;
                                 },
                                 quiet, &r.text);
        return r;
    }

    QTemporaryDir dir;
    vylatest::AnsweringUserInteraction ui;
};

TEST_F(CommandTextFilesTest, EncodingsByTheirFirstBytes)
{
    // Expected codes: 0 for an empty file, UTF-8 without a mark, 1252 bytes and a lone 0xFF, 1 for
    // FF FE read as little-endian UTF-16, 2 for a leading 02 or 03 byte, which is dropped, and 3
    // for the EF BB BF mark, also dropped.
    struct Case {
        const char *name;
        QByteArray bytes;
        int encoding;
        QStringList lines;
    } cases[] = {
        {"empty", QByteArray(), 0, {}},
        {"utf16", QByteArray("\xFF\xFE" "A\0\xE9\0" "\r\0\n\0" "b\0", 12), 1, {"A\u00E9", "b"}},
        {"marker2", QByteArray("\x02" "ab"), 2, {"ab"}},
        {"marker3", QByteArray("\x03" "x\r\ny"), 2, {"x", "y"}},
        {"ff", QByteArray("\xFF" "A"), 0, {"\u00FFA"}},
        {"bom", QByteArray("\xEF\xBB\xBF" "\\iDE\xC3\xA9"), 3, {"\\iDE\u00E9"}},
        {"utf8", QByteArray("caf\xC3\xA9"), 0, {"caf\u00E9"}},
        {"cp1252", QByteArray("caf\xE9"), 0, {"caf\u00E9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Read(Write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.lines, c.lines);
    }
    EXPECT_TRUE(ui.texts.isEmpty());
}

TEST_F(CommandTextFilesTest, FilesMadeWithIconvReadBack)
{
    const QString source = Write(QStringLiteral("source.txt"), QByteArray("Gr\xC3\xBC\xC3\x9F" "e\n\\iDE\n"));
    struct Case {
        const char *to;
        int encoding;
    } cases[] = {{"WINDOWS-1252", 0}, {"UTF-8", 0}};
    for (const Case &c : cases) {
        QProcess iconv;
        // Runs the system iconv, which must be on the path, to re-encode the UTF-8 source; both
        // outputs must read as encoding 0 with the same two lines, the final LF adding no empty
        // line.
        iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                              QString::fromLatin1(c.to), source});
        ASSERT_TRUE(iconv.waitForFinished());
        const Result r = Read(Write(QStringLiteral("iconv.txt"), iconv.readAllStandardOutput()));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.encoding, c.encoding);
        EXPECT_EQ(r.lines, QStringList({QStringLiteral("Gr\u00FC\u00DFe"), QStringLiteral("\\iDE")}));
    }
}

TEST_F(CommandTextFilesTest, LineEnds)
{
    // CR LF, a lone CR and a lone LF each end one line, two in a row give an empty line, a line
    // end at the end of the file adds none, and tabs are kept.
    struct Case {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\r\n", {"a"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\nb\r", {"a", "", "b"}},
        {"\ta\tb", {"\ta\tb"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const Result r = Read(Write(QStringLiteral("ends.txt"), c.bytes));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.lines, c.lines);
    }
    // A CR LF whose CR ends one fill of the 8192-character buffer.
    QByteArray split(8191, 'x');
    split += "\r\nnext";
    const Result r = Read(Write(QStringLiteral("split.txt"), split));
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[1], "next");
}

TEST_F(CommandTextFilesTest, LineLengthAndInvalidCharacters)
{
    const QByteArray full(8192, 'y');
    // A line of exactly 8192 characters is accepted when it is the last one and has no line end.
    EXPECT_TRUE(Read(Write(QStringLiteral("last.txt"), "a\r\n" + full)).ok);
    EXPECT_TRUE(ui.texts.isEmpty());

    // The same 8192 characters followed by CR LF fail and report the length limit once.
    const QString longPath = Write(QStringLiteral("long.txt"), full + "\r\nmore");
    EXPECT_FALSE(Read(longPath).ok);
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(ui.texts[0], QStringLiteral("Unable to load file\fMaximum line length of 8192 characters exceeded."
                                          "\n\nFile name: %1").arg(longPath));

    const QString nulPath = Write(QStringLiteral("nul<b>.txt"), QByteArray("A\0", 2));
    EXPECT_FALSE(Read(nulPath).ok);
    ASSERT_EQ(ui.texts.size(), 2);
    // The file name is mark-up safe in the box.
    EXPECT_EQ(ui.texts[1], QStringLiteral("Unable to load file\fFound invalid character Hex 0x00 at line #1 / column #2"
                                          "\n\nFile name: %1").arg(QString(nulPath).replace("<b>", "&lt;b&gt;")));
    // With quiet set the message is not shown, so the count stays at 2.
    EXPECT_FALSE(Read(nulPath, true).ok);
    EXPECT_EQ(ui.texts.size(), 2);
    EXPECT_FALSE(Read(dir.filePath(QStringLiteral("missing.txt")), true).ok);
}

TEST_F(CommandTextFilesTest, AFileThatCannotBeOpenedGivesTheSystemsReason)
{
    const QString plain = Write(QStringLiteral("plain.txt"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    struct Case {
        QString path;
        QString reason;
    };
    // Each expected reason is the system's text: a missing file, a path through a regular file,
    // and a directory, which the reader reports as not a file.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("The system cannot find the file specified.")},
        {plain + QStringLiteral("/inside.txt"), QStringLiteral("The system cannot find the path specified.")},
        {dir.filePath(QStringLiteral("folder")), QStringLiteral("Not a file.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ui.texts.clear();
        const Result r = Read(c.path);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.lines.isEmpty());
        ASSERT_EQ(ui.texts.size(), 1);
        EXPECT_EQ(ui.texts[0], QStringLiteral("Unable to load file\f%1\n\nFile name: %2").arg(c.reason, c.path));
    }
}

TEST_F(CommandTextFilesTest, ThePlainTextCheck)
{
    struct Case {
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"\\iDE\r\n\r\n   #macro_start(0, \"m\", 0)\r\n",
         "Unable to load file\fFile seems to be a exported macro file, not a plain text or command file."},
        {"#message_start(0, \"m\", 0)",
         "Unable to load file\fFile seems to be a exported message file, not a plain text or command file."},
        {"{\\rtf1\\ansi", "Unable to load file\fFile seems to be a RTF file, not a plain text or command file."},
        {"<!DOCTYPE HTML>", "Unable to load file\fFile seems to be a HTML file, not a plain text or command file."},
        {"{\\RTF is a comment}", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        ui.texts.clear();
        // quiet is true, yet the check's messages reach ui, so they come from
        // CheckPlainCommandText; the #macro_start line after blank lines and leading spaces is
        // still found, and the upper-case {\RTF comment passes.
        const bool ok = ReadTextFileLines(Write(QStringLiteral("check.txt"), c.bytes), nullptr, nullptr,
                                          [](const QString &l, int i) { return CheckPlainCommandText(l, i); }, true);
        EXPECT_EQ(ok, c.message == nullptr);
        EXPECT_EQ(ui.texts, c.message ? QStringList({QString::fromLatin1(c.message)}) : QStringList());
    }
}

TEST_F(CommandTextFilesTest, SaveFormsAndTheirReaders)
{
    const QString text = QStringLiteral("\\iDT\u00C4\u30AA{x}\r\nend");
    const QString unicode = dir.filePath(QStringLiteral("u.txt"));
    // The Unicode form reads back as encoding 1 and gives the text unchanged, CR LF included.
    ASSERT_TRUE(WriteFileSafely(unicode, EncodeUnicodeText(text), nullptr));
    const Result r = Read(unicode);
    EXPECT_EQ(r.encoding, 1);
    EXPECT_EQ(r.text, text);

    const QByteArray ansi = EncodeAnsiText(text, 1252);
    // U+30AA has no 1252 byte and becomes ?, while U+00C4 becomes 0xC4.
    EXPECT_EQ(ansi, QByteArray("\\iDT\xC4?{x}\r\nend"));

    std::vector<TStyledRun> runs{{0, 2, 0xFF0000, -1, true, false}, {6, 3, 0x761C8C, 0xF7F7F7, false, true}};
    const QByteArray rtf = ExportRtf(text, runs, QStringLiteral("Courier New"), 10);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
    EXPECT_TRUE(rtf.contains("\\b \\\\i}DT"));
    EXPECT_TRUE(rtf.contains("\\{x\\}"));
    EXPECT_TRUE(rtf.contains("\\u12458?"));
}

TEST_F(CommandTextFilesTest, AFailedWriteKeepsTheOldFile)
{
    const QString path = Write(QStringLiteral("keep.txt"), "old");
    QString error;
    bool ok = true;
    {
        // A file size limit makes the write fail, for every user.
        vylatest::FileSizeLimit limit(4096);
        // 100000 bytes exceed the 4096 limit, so the write fails with the EFBIG system text.
        ok = WriteFileSafely(path, QByteArray(100000, 'n'), &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, GetSystemErrorText(EFBIG));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    // Exactly one file remains, so the failed write leaves nothing else behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

} // namespace
