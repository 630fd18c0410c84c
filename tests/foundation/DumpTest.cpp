/*
 * Tests the debug log writer TDump, the global DebugLog hook, command-line switch parsing and the
 * trace log. Log files start with a "Start date/time: " line, followed by lines that carry the
 * elapsed and delta milliseconds, each right-aligned in eight characters; ParseLog checks this
 * form and returns the timed lines. A TDump replaces any earlier file on its first real line, but
 * a terminating line written first is dropped and leaves the old file alone. The trace log starts
 * a run at the first real line after RestartTraceLogRun and appends every later line, to any file.
 */
#include "foundation/CommandLine.h"
#include "foundation/Dump.h"
#include "foundation/TraceLog.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A missing or unreadable file reads as an empty array, which tests compare against directly.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed ASSERT inside a void helper only returns from the helper, and the caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

unsigned Mode(const QString &path)
{
    struct stat st;
    // Only the permission bits are kept; a failed stat gives 0, which never equals an expected
    // mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// One log line after the start line: milliseconds since the first line, milliseconds since the
// previous line, and the text.
struct TimedLine {
    int elapsed;
    int delta;
    QString text;
};

// Splits a log into its start line and its timed lines; fails the test on
// any line that does not have the documented form.
std::vector<TimedLine> ParseLog(const QByteArray &content)
{
    std::vector<TimedLine> lines;
    QStringList raw = QString::fromUtf8(content).split(u'\n');
    EXPECT_TRUE(raw.size() >= 2);
    // Splitting on '\n' leaves an empty last element exactly when the content ends with a line
    // end.
    EXPECT_TRUE(raw.back().isEmpty()) << "log does not end with a line end";
    raw.removeLast();
    EXPECT_TRUE(raw.front().startsWith("Start date/time: ")) << raw.front().toStdString();
    // Each number field is eight characters of spaces, digits or minus signs, so a wider number
    // would fail the match.
    static const QRegularExpression form(QStringLiteral("^([ 0-9-]{8}) ([ 0-9-]{8}): (.*)$"));
    for (qsizetype i = 1; i < raw.size(); ++i) {
        QRegularExpressionMatch m = form.match(raw[i]);
        EXPECT_TRUE(m.hasMatch()) << raw[i].toStdString();
        if (m.hasMatch())
            lines.push_back({m.captured(1).trimmed().toInt(), m.captured(2).trimmed().toInt(), m.captured(3)});
    }
    return lines;
}

} // namespace

TEST(Dump, FirstLineReplacesTheOldLogAndLaterLinesAppend)
{
    QString path = vylatest::MakeScratchDir("dump") + "/Debug_Test.log";
    WriteFile(path, "old content of an earlier run\n");
    {
        // The scope ends the TDump before the file is read back.
        TDump dump(path);
        dump.Write("first");
        // The sleep makes the delta of the second line at least 120 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        dump.Write(QString::fromUtf8("second Grüße ✓ 日本"));
        dump.Write("** Terminating **");
    }
    QByteArray content = ReadFile(path);
    EXPECT_FALSE(content.contains("old content"));
    // Non-ASCII text is written as UTF-8; the literal is split so that the 'e' is not read into
    // the \x9F escape.
    EXPECT_TRUE(content.contains("second Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC"));
    auto lines = ParseLog(content);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].elapsed, 0);
    EXPECT_EQ(lines[0].delta, 0);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_GE(lines[1].delta, 120);
    // The upper bound only catches nonsense numbers and makes no claim about timing.
    EXPECT_LT(lines[1].delta, 10000);
    // The first line has elapsed 0, so the elapsed time of the second line equals its delta.
    EXPECT_EQ(lines[1].elapsed, lines[1].delta);
    EXPECT_EQ(lines[2].text, "** Terminating **");
    EXPECT_EQ(lines[2].elapsed, lines[1].elapsed + lines[2].delta);
    // The prefix is two numbers right-aligned in eight characters.
    EXPECT_TRUE(content.contains("\n       0        0: first\n"));
}

TEST(Dump, FirstTerminatingLineLeavesThePreviousLogUntouched)
{
    QString path = vylatest::MakeScratchDir("dump-term") + "/Debug_Test.log";
    WriteFile(path, "the previous run's log\n");
    {
        TDump dump(path);
        dump.Write("** Terminating **");
    }
    // A run that wrote only the terminating line leaves the earlier log byte for byte.
    EXPECT_EQ(ReadFile(path), QByteArray("the previous run's log\n"));
    // The log is still fresh afterwards: the next line starts it.
    TDump dump(path);
    dump.Write("** Terminating **");
    dump.Write("real");
    auto lines = ParseLog(ReadFile(path));
    // Only one timed line: the terminating line written first left no trace.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "real");
}

TEST(Dump, MissingFolderWritesNothingAndRaisesNothing)
{
    QString dir = vylatest::MakeScratchDir("dump-missing");
    // The missing folder chain is not created, and writes to it fail without any error.
    TDump dump(dir + "/no/such/folder/Debug.log");
    EXPECT_NO_THROW(dump.Write("a"));
    EXPECT_NO_THROW(dump.Write("b"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/no"));
}

TEST(Dump, LinesFromManyThreadsAreNeitherLostNorInterleaved)
{
    QString path = vylatest::MakeScratchDir("dump-threads") + "/Debug_Threads.log";
    // 6 threads of 300 lines make 1800 lines, and the 40 x's make each line long enough that a
    // torn write would show.
    const int threads = 6, perThread = 300;
    {
        TDump dump(path);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&dump, t] {
                for (int i = 0; i < perThread; ++i)
                    dump.Write(QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, u'x')));
            });
        for (std::thread &w : workers)
            w.join();
    }
    auto lines = ParseLog(ReadFile(path));
    ASSERT_EQ(lines.size(), size_t(threads * perThread));
    // next[t] is the line number expected next from thread t, so each thread's lines must appear
    // in the order it wrote them.
    std::vector<int> next(threads, 0);
    int previousElapsed = 0;
    static const QRegularExpression form(QStringLiteral("^thread (\\d) line (\\d+) x{40}$"));
    for (const TimedLine &line : lines) {
        QRegularExpressionMatch m = form.match(line.text);
        ASSERT_TRUE(m.hasMatch()) << line.text.toStdString();
        int t = m.captured(1).toInt();
        EXPECT_EQ(m.captured(2).toInt(), next[t]) << "thread " << t << " out of order";
        next[t] = m.captured(2).toInt() + 1;
        // Lines are stamped when written, so the times never go back.
        EXPECT_GE(line.elapsed, previousElapsed);
        // The delta is measured from the line just before it in the file, whichever thread wrote
        // that line.
        EXPECT_EQ(line.delta, line.elapsed - previousElapsed);
        previousElapsed = line.elapsed;
    }
}

TEST(Dump, ProgramLogNameAndGlobalLog)
{
    // The log name drops everything from the first dot, so "a.b.exe" becomes "Debug_a.log".
    EXPECT_EQ(TDump::DebugLogFileName("a.b.exe"), "Debug_a.log");
    EXPECT_EQ(TDump::DebugLogFileName("VylaStudio"), "Debug_VylaStudio.log");
    // The default constructor names the log after the running program, here the test binary,
    // inside the settings folder.
    TDump program;
    EXPECT_EQ(program.FilePath(), vylatest::ConfigHome() + "/Talvener/Vyla/Debug_test_foundation.log");

    QString path = vylatest::MakeScratchDir("dump-global") + "/Debug.log";
    // With no dump installed DebugLog writes nothing, and this line must not appear in the log.
    DebugLog("dropped: no log installed");
    {
        TDump dump(path);
        SetDebugDump(&dump);
        DebugLog("via global");
        // The dump is uninstalled before it is destroyed, so the global pointer never refers to a
        // destroyed object.
        SetDebugDump(nullptr);
    }
    auto lines = ParseLog(ReadFile(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "via global");
}

// The program's debug log exists from the start, private like the other
// files of the settings folder; an older log keeps its lines until the
// first line of the new run.
TEST(Dump, ProgramLogExistsFromTheStartWithModeSixHundred)
{
    const QString path = vylatest::ConfigHome() + "/Talvener/Vyla/Debug_test_foundation.log";
    // Removing the file first shows that construction alone creates it.
    QFile::remove(path);
    {
        TDump program;
        // The file already exists after construction, before any Write, and it is empty.
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(Mode(path), 0600u);
        EXPECT_EQ(ReadFile(path), QByteArray());
    }
    WriteFile(path, "older run\n");
    // Making the older file readable by others checks that a new TDump sets it back to 0600
    // without changing its content.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    TDump program;
    EXPECT_EQ(ReadFile(path), QByteArray("older run\n"));
    EXPECT_EQ(Mode(path), 0600u);
    program.Write("first");
    // The first Write replaces the older run's line, leaving just one timed line.
    EXPECT_EQ(ParseLog(ReadFile(path)).size(), 1u);
}

TEST(CommandLine, SwitchesFilesAndTheEndOfSwitches)
{
    // Switches begin with '/'; an absolute path and an unrecognised switch such as /unknown count
    // as files, and everything after "--" is a file.
    TCommandLine cmd({"/debug=usb", "/home/anna/demo.vylp-flash", "/NRS", "/update_url=http://localhost/x=1",
                      "relative.vylp-font", "/unknown", "--", "/debug=eth", "/tb"});
    // Only the /debug before "--" is a switch; the /debug=eth after it is listed as a file.
    EXPECT_EQ(cmd.SwitchValues("debug"), QStringList({"usb"}));
    EXPECT_EQ(cmd.Files(), QStringList({"/home/anna/demo.vylp-flash", "relative.vylp-font", "/unknown",
                                        "/debug=eth", "/tb"}));
}

TEST(CommandLine, DebugSwitchTurnsOnOnlyItsArea)
{
    struct Case {
        QStringList args;
        unsigned areas;
    } cases[] = {
        {{"/debug=usb"}, dbg_usb},
        {{"/debug=serial"}, dbg_serial},
        {{"/debug=serial-rx", "/debug=CMD-TX"}, dbg_serial_rx | dbg_cmd_tx},
        {{"/debug=eth", "/debug=readback", "/debug=cmd-rx", "/debug=serial-tx"},
         dbg_eth | dbg_readback | dbg_cmd_rx | dbg_serial_tx},
        {{"/debug=nonsense", "file.vylp-flash"}, 0},
        {{"--", "/debug=usb"}, 0},
        {{}, 0},
    };
    // Area names are matched without regard to case (CMD-TX), and an unknown area adds nothing.
    for (const Case &c : cases)
        EXPECT_EQ(DebugAreasOf(TCommandLine(c.args)), c.areas) << c.args.join(' ').toStdString();

    // InitDebugAreas takes the whole argument list, with the program name first, and sets the
    // global areas.
    InitDebugAreas({"VylaStudio", "/debug=usb"});
    EXPECT_TRUE(IsDebugOn(dbg_usb));
    EXPECT_FALSE(IsDebugOn(dbg_serial | dbg_eth | dbg_readback | dbg_cmd_rx | dbg_cmd_tx | dbg_serial_rx
                           | dbg_serial_tx));
    // Resets the global areas so that later tests see debugging off.
    SetDebugAreas(0);
    EXPECT_FALSE(IsDebugOn(dbg_usb));
}

TEST(TraceLog, RunStartsOnceAndLaterFilesAreAppendedTo)
{
    QString dir = vylatest::MakeScratchDir("trace");
    QString first = dir + "/Compile.log", second = dir + "/Other.log";
    WriteFile(first, "an earlier build\n");
    WriteFile(second, "kept\n");
    // A new run: its first real line, whatever file it goes to, starts the run.
    RestartTraceLogRun();
    // A terminating line before the run has started is dropped and does not start the run.
    AppendTraceLog("** Terminating **", first);
    EXPECT_EQ(ReadFile(first), QByteArray("an earlier build\n"));

    // This first real line of the run replaces the earlier build log and writes the start line.
    AppendTraceLog("javac -d out A.java", first);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    AppendTraceLog("line one\nline two\n", first);
    AppendTraceLog("** Terminating **", first);
    AppendTraceLog("elsewhere", second);

    QByteArray content = ReadFile(first);
    EXPECT_FALSE(content.contains("an earlier build"));
    QList<QByteArray> raw = content.split('\n');
    // Seven parts: the start line, the command, "line one", "line two", the empty part from the
    // text's own trailing newline, the terminating line, and the empty part after the final line
    // end.
    ASSERT_EQ(raw.size(), 7);
    EXPECT_TRUE(raw[0].startsWith("Start date/time: "));
    EXPECT_EQ(raw[1], "       0        0: javac -d out A.java");
    EXPECT_TRUE(raw[2].endsWith(": line one"));
    // Continuation lines of a multi-line text get no time prefix.
    EXPECT_EQ(raw[3], "line two");
    EXPECT_EQ(raw[4], "");
    EXPECT_TRUE(raw[5].endsWith(": ** Terminating **"));
    // Characters 0 to 7 hold the elapsed time, character 8 is a space, and characters 9 to 16 hold
    // the delta.
    int elapsed = raw[2].left(8).trimmed().toInt(), delta = raw[2].mid(9, 8).trimmed().toInt();
    EXPECT_GE(delta, 60);
    EXPECT_EQ(elapsed, delta);

    QByteArray other = ReadFile(second);
    // Once the run has started, a file seen for the first time is appended to, keeping its content
    // and getting no start line.
    EXPECT_TRUE(other.startsWith("kept\n"));
    EXPECT_FALSE(other.contains("Start date/time"));
    EXPECT_TRUE(other.endsWith(": elsewhere\n"));

    // A file that cannot be opened is skipped; the run still starts.
    RestartTraceLogRun();
    // The first line of the run goes to a file that cannot be opened, yet it still starts the run.
    AppendTraceLog("lost", dir + "/missing/Compile.log");
    AppendTraceLog("appended", second);
    EXPECT_FALSE(ReadFile(second).contains("Start date/time"));
    EXPECT_TRUE(ReadFile(second).endsWith(": appended\n"));
}
