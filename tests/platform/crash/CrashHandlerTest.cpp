// Crash reports written by real crashing processes: the probe program
// (CrashProbe.cpp) crashes in the way each case asks, in folders of the
// test's own, and the report it leaves is read back and checked against
// the probe's source through addr2line.
#include "platform/crash/CrashHandler.h"
#include "platform/crash/Sanitizer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

#if VYLA_ADDRESS_SANITIZER
// GTEST_SKIP in SetUp skips the test body too, so no fixture test checks anything in this build.
#define SKIP_UNDER_SANITIZER() \
    GTEST_SKIP() << "the sanitizer build installs no crash handler: the sanitizer's own report is the better one"
#else
// Expands to an empty statement, so SetUp reads the same in both builds.
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// The probe path must be the very path the probe runs from: ProbeBase matches it at the end of
// module list lines, and addr2line reads symbols from it.
const QString kProbe = QStringLiteral(VYLA_CRASH_PROBE);
const QString kProbeSource = QStringLiteral(VYLA_CRASH_PROBE_SOURCE);

struct TProbeRun {
    // It stays false when the child cannot start or outlives its limit; signal and exitCode then
    // keep 0 and -1.
    bool ended = false;
    int signal = 0;   // the signal that ended it, 0 for a normal exit
    int exitCode = -1;
};

// The folders one probe run sees as its settings and runtime folders.
struct TFolders {
    QString config;
    QString runtime;
    // The trailing slash lets Report append the file name directly.
    QString CrashFolder() const { return config + QStringLiteral("/Talvener/Vyla/Crash/"); }
    QString Report() const { return CrashFolder() + QStringLiteral("probe_Debug.txt"); }
    QString FallbackReport() const { return runtime + QStringLiteral("/vyla/probe_Debug.txt"); }
};

TFolders MakeFolders(const QString &name)
{
    TFolders folders;
    // Each name gets its own pair of scratch folders, so reports of earlier runs are never seen;
    // only a test that reuses one TFolders shares them.
    folders.config = vylatest::MakeScratchDir(name + QStringLiteral("-config"));
    folders.runtime = vylatest::MakeScratchDir(name + QStringLiteral("-runtime"));
    ::chmod(QFile::encodeName(folders.runtime).constData(), 0700);
    return folders;
}

// Runs the probe as a child with the folders in its environment; a run that
// does not end within the limit is killed and reported as not ended.
TProbeRun RunProbe(const QString &mode, const TFolders &folders, int limitMs = 60000)
{
    vylatest::ChildProcess child;
    TProbeRun run;
    // Both variables point the probe's settings and runtime lookups at the scratch folders. A
    // failed start and a timeout both leave ended false.
    if (!child.Start(kProbe, {mode},
                     {{"XDG_CONFIG_HOME", QFile::encodeName(folders.config)},
                      {"XDG_RUNTIME_DIR", QFile::encodeName(folders.runtime)}}) ||
        !child.WaitForEnd(limitMs))
        return run;
    run.ended = true;
    run.signal = child.Signal();
    run.exitCode = child.ExitCode();
    return run;
}

QString ReadText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty string, so the checks on it fail instead of
    // stopping the run.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The line of the probe's source that carries the marker.
int MarkerLine(const QString &marker)
{
    // Lines are counted from 1, as addr2line counts them. The marker must end the line exactly;
    // for example, "FAULT:abort" on the 60th line gives 60. An absent marker gives -1, which the
    // caller asserts against.
    const QStringList lines = ReadText(kProbeSource).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).endsWith(QStringLiteral("// ") + marker))
            return i + 1;
    return -1;
}

// A section of the report: the lines after its heading up to the next blank line.
QStringList Section(const QString &report, const QString &heading)
{
    const QStringList lines = report.split(QLatin1Char('\n'));
    QStringList section;
    // The heading must be a whole line of its own. A missing heading gives an empty section, and a
    // section runs to the first blank line or to the end of the text.
    const qsizetype start = lines.indexOf(heading);
    if (start < 0)
        return section;
    for (qsizetype i = start + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
        section.append(lines.at(i));
    return section;
}

// The load address of the probe from the module list.
quint64 ProbeBase(const QString &report)
{
    // The first space-separated field of the matching line is read as hex. A field that cannot be
    // parsed gives 0, while ~0 means no line names the probe.
    for (const QString &line : Section(report, QStringLiteral("ModuleList:")))
        if (line.endsWith(QLatin1Char(' ') + kProbe))
            return line.section(QLatin1Char(' '), 0, 0).toULongLong(nullptr, 16);
    return ~0ull;
}

struct TSourcePlace {
    QString function;
    QString file;
    int line = 0;
};

QList<TSourcePlace> Addr2Line(const QList<quint64> &offsets)
{
    // With -f, addr2line prints a function line before each file:line line, and -C demangles it,
    // so each address yields two output lines.
    QStringList args{QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), kProbe};
    for (quint64 offset : offsets)
        args.append(QStringLiteral("0x") + QString::number(offset, 16));
    QProcess tool;
    tool.start(QStringLiteral("addr2line"), args);
    // If addr2line is missing or prints nothing, the result is an empty list.
    tool.waitForFinished(60000);
    const QStringList out = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    QList<TSourcePlace> places;
    // The i + 1 bound skips the empty piece after the final newline. For example, one address
    // gives "f\nfile:12\n", which is three pieces and one place.
    for (qsizetype i = 0; i + 1 < out.size(); i += 2) {
        TSourcePlace place;
        place.function = out.at(i);
        // Only the first field is kept, which drops any trailing note such as a discriminator.
        const QString where = out.at(i + 1).section(QLatin1Char(' '), 0, 0);
        // The split is at the last colon, so a path containing colons stays whole; a "?" line
        // number becomes 0.
        place.file = where.section(QLatin1Char(':'), 0, -2);
        place.line = where.section(QLatin1Char(':'), -1).toInt();
        places.append(place);
    }
    return places;
}

// The source places of the stack lines inside the probe; a return address
// is looked up one byte back, inside its call.
QList<TSourcePlace> ProbeStackPlaces(const QString &report)
{
    // The groups are the frame number, the module's file name and the hex offset within it; a line
    // without a 16-digit address does not match.
    static const QRegularExpression frame(QStringLiteral("^#(\\d+) 0x[0-9a-f]{16} ([^@ ]+)@0x([0-9a-f]+) "));
    const QString probeName = QFileInfo(kProbe).fileName();
    QList<quint64> offsets;
    for (const QString &line : Section(report, QStringLiteral("Stack:"))) {
        const QRegularExpressionMatch m = frame.match(line);
        if (!m.hasMatch() || m.captured(2) != probeName)
            continue;
        const quint64 offset = m.captured(3).toULongLong(nullptr, 16);
        // Frame 0 is the faulting instruction itself and is used as it stands. For example, a
        // return address at offset 0x1234 is looked up at 0x1233.
        offsets.append(m.captured(1) == QLatin1String("0") ? offset : offset - 1);
    }
    // addr2line given no address would wait for addresses on its input until the time limit.
    return offsets.isEmpty() ? QList<TSourcePlace>() : Addr2Line(offsets);
}

quint64 RegisterValue(const QString &report, const QString &name)
{
    // The \b stops a longer register name ending in the same letters from matching. The first
    // match in the report wins, and an absent register gives 0.
    const QRegularExpression re(QStringLiteral("\\b%1=0x([0-9a-f]{16})").arg(name));
    const QRegularExpressionMatch m = re.match(report);
    return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
}

QStringList FilesIn(const QString &folder)
{
    // Hidden and system entries are listed too, so a left-over temporary file breaks the one-file
    // checks.
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

class CrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_UNDER_SANITIZER();
        // The probes' deaths leave no core files behind.
        struct rlimit none = {0, 0};
        struct rlimit current = {};
        ::getrlimit(RLIMIT_CORE, &current);
        none.rlim_max = current.rlim_max;
        ::setrlimit(RLIMIT_CORE, &none);
    }
};

// One probe mode per row, with what its report must show; markers name ends of lines in the
// probe's source.
struct TCrashCase {
    const char *mode;
    int signal;
    const char *name;        // in the exception line
    const char *location;    // "Write to" or "Read from" address 0; null: not checked
    const char *function;    // holding RIP; null where the crash ends in the C library
    const char *marker;      // the source line a stack line must name
    const char *endMarker;   // with it: a range of lines (the recursion's function)
    const char *threadName;  // besides "probe-main"
};

// overflow checks no location, because its fault address is on the stack and not 0. Its marker
// pair spans the recursive function, since the deepest frame can stop on any of its lines.
const TCrashCase kCrashCases[] = {
    {"null-write", SIGSEGV, "Access Violation", "Write to", "FaultNullWrite", "FAULT:null-write", nullptr, "probe-helper"},
    {"null-read", SIGSEGV, "Access Violation", "Read from", "FaultNullRead", "FAULT:null-read", nullptr, "probe-helper"},
    {"abort", SIGABRT, "Abort", nullptr, nullptr, "FAULT:abort", nullptr, "probe-helper"},
    {"uncaught", SIGABRT, "Uncaught Exception", nullptr, nullptr, "FAULT:uncaught", nullptr, "probe-helper"},
    {"divide", SIGFPE, "Integer Divide by Zero", nullptr, "FaultDivide", "FAULT:divide", nullptr, "probe-helper"},
    {"overflow", SIGSEGV, "Access Violation", nullptr, "FaultOverflow", "BEGIN:overflow", "END:overflow", "probe-helper"},
    {"thread-fault", SIGSEGV, "Access Violation", "Write to", "FaultInWorker", "FAULT:thread-fault", nullptr, "probe-worker"},
    {"two-threads", SIGSEGV, "Access Violation", "Write to", "FaultTogether", "FAULT:two-threads", nullptr, "probe-other"},
    {"alloc-fault", SIGSEGV, "Access Violation", "Write to", "FaultWhileAllocating", "FAULT:alloc-fault", nullptr, "probe-alloc"},
};

TEST_F(CrashHandlerTest, EveryKindOfCrashLeavesOneReadableReportAndEndsByItsSignal)
{
    // Each ASSERT below ends the whole test, so a failing case leaves the later rows unchecked.
    for (const TCrashCase &c : kCrashCases) {
        SCOPED_TRACE(c.mode);
        const TFolders folders = MakeFolders(QString::fromLatin1(c.mode));
        const TProbeRun run = RunProbe(QString::fromLatin1(c.mode), folders);
        ASSERT_TRUE(run.ended) << "the probe hung";
        EXPECT_EQ(run.signal, c.signal);

        // One report, private, written whole by rename.
        EXPECT_EQ(FilesIn(folders.CrashFolder()), QStringList{QStringLiteral("probe_Debug.txt")});
        // The runtime fallback folder must stay empty when the main folder works.
        EXPECT_TRUE(FilesIn(folders.runtime + QStringLiteral("/vyla")).isEmpty());
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(folders.Report()).constData(), &st), 0);
        // The report must be 0600 and the crash folder 0700.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(folders.CrashFolder()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        const QString report = ReadText(folders.Report());

        // Only the start of the first line is fixed.
        EXPECT_TRUE(report.startsWith(QStringLiteral("probe 2.3.0.0 (process "))) << report.left(200).toStdString();
        // The exception line carries the case's name and then its signal number; for divide this
        // is "Integer Divide by Zero [signal 8, code ".
        EXPECT_TRUE(report.contains(QStringLiteral("\n%1 [signal %2, code ").arg(QLatin1String(c.name)).arg(c.signal)))
            << report.left(600).toStdString();
        if (c.location) {
            EXPECT_TRUE(report.contains(QStringLiteral("%1 location 0x0000000000000000.\n").arg(QLatin1String(c.location))));
        }
        if (std::strcmp(c.mode, "uncaught") == 0) {
            EXPECT_TRUE(report.contains(QStringLiteral("\nUncaught exception: probe\n")));
        }
        // The report's sections all made it, the last one included.
        for (const char *heading : {"Stack:", "Log:", "ModuleList:", "ThreadList:"})
            EXPECT_TRUE(report.contains(QStringLiteral("\n\n%1\n").arg(QLatin1String(heading)))) << heading;

        const quint64 base = ProbeBase(report);
        ASSERT_NE(base, ~0ull) << "the module list lacks the probe";
        if (c.function) {
            // RIP in the register dump must equal the address in the exception line, padded to 16
            // hex digits. Taken relative to the probe's load address, it is the form addr2line
            // takes.
            const quint64 rip = RegisterValue(report, QStringLiteral("RIP"));
            EXPECT_TRUE(report.contains(QStringLiteral("] at 0x%1 in Thread ").arg(rip, 16, 16, QLatin1Char('0'))));
            const QList<TSourcePlace> at = Addr2Line({rip - base});
            ASSERT_EQ(at.size(), 1);
            EXPECT_TRUE(at.first().function.contains(QLatin1String(c.function))) << at.first().function.toStdString();
        }
        const int line = MarkerLine(QLatin1String(c.marker));
        // A single marker makes a one-line range.
        const int lastLine = c.endMarker ? MarkerLine(QLatin1String(c.endMarker)) : line;
        ASSERT_GT(line, 0);
        bool named = false;
        // Files are compared by name only, because addr2line's path form may differ from the
        // build's. Any probe frame inside the range is enough.
        for (const TSourcePlace &place : ProbeStackPlaces(report))
            named |= QFileInfo(place.file).fileName() == QFileInfo(kProbeSource).fileName() && place.line >= line &&
                     place.line <= lastLine;
        EXPECT_TRUE(named) << "no stack line names line " << line << "\n" << report.toStdString();

        const QStringList threads = Section(report, QStringLiteral("ThreadList:"));
        EXPECT_TRUE(threads.join(QLatin1Char('\n')).contains(QStringLiteral("probe-main")));
        EXPECT_TRUE(threads.join(QLatin1Char('\n')).contains(QLatin1String(c.threadName)));
        // The first log line must be the one the probe writes before anything else.
        EXPECT_EQ(Section(report, QStringLiteral("Log:")).value(0), QStringLiteral("probe last line %1").arg(QLatin1String(c.mode)));
    }
}

TEST_F(CrashHandlerTest, AFaultWhileAnotherThreadAllocatesNeverHangsTheReport)
{
    // A hang depends on timing, so one run proves little. RunProbe's limit turns a hang into ended
    // being false.
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const TFolders folders = MakeFolders(QStringLiteral("alloc-%1").arg(i));
        const TProbeRun run = RunProbe(QStringLiteral("alloc-fault"), folders);
        ASSERT_TRUE(run.ended) << "the probe hung";
        EXPECT_EQ(run.signal, SIGSEGV);
        const QString report = ReadText(folders.Report());
        EXPECT_TRUE(report.contains(QStringLiteral("\n\nThreadList:\n"))) << report.toStdString();
        // ThreadList together with a final newline shows the report was not cut short.
        EXPECT_TRUE(report.endsWith(QStringLiteral("\n")));
    }
}

TEST_F(CrashHandlerTest, ASecondCrashReplacesTheFirstReport)
{
    const TFolders folders = MakeFolders(QStringLiteral("again"));
    // A hung run reports signal 0, so this assert also catches hangs. Both runs share one set of
    // folders.
    ASSERT_EQ(RunProbe(QStringLiteral("null-read"), folders).signal, SIGSEGV);
    ASSERT_TRUE(ReadText(folders.Report()).contains(QStringLiteral("Read from location")));
    ASSERT_EQ(RunProbe(QStringLiteral("divide"), folders).signal, SIGFPE);
    const QString report = ReadText(folders.Report());
    EXPECT_TRUE(report.contains(QStringLiteral("Integer Divide by Zero")));
    // The first report must be replaced, not added to.
    EXPECT_FALSE(report.contains(QStringLiteral("Read from location")));
    EXPECT_EQ(FilesIn(folders.CrashFolder()), QStringList{QStringLiteral("probe_Debug.txt")});
}

TEST_F(CrashHandlerTest, ARunWithoutACrashLeavesNoReport)
{
    const TFolders folders = MakeFolders(QStringLiteral("quiet"));
    const TProbeRun run = RunProbe(QStringLiteral("none"), folders);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
    // A crash folder that was never made lists as empty.
    EXPECT_TRUE(FilesIn(folders.CrashFolder()).isEmpty());
}

// Blocks a folder for everyone, the superuser included: a plain file sits
// where the folder would be made.
void BlockFolder(const QString &path)
{
    // Because a plain file takes the folder's name, making the folder fails even for root. The
    // file is created empty and closed when blocker goes.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile blocker(path);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

QStringList DebugFilesInTemporaryFolders()
{
    QStringList found;
    // QDir::tempPath follows TMPDIR. Comparing before and after the run ignores files that were
    // already there.
    for (const QString &folder : {QDir::tempPath(), QStringLiteral("/var/tmp")})
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*_Debug*")}, QDir::Files))
            found.append(folder + QLatin1Char('/') + name);
    return found;
}

TEST_F(CrashHandlerTest, AnUnwritableSettingsFolderPutsTheReportInTheRuntimeFolder)
{
    const TFolders folders = MakeFolders(QStringLiteral("fallback"));
    BlockFolder(folders.config + QStringLiteral("/Talvener/Vyla/Crash"));
    const TProbeRun run = RunProbe(QStringLiteral("null-write"), folders);
    EXPECT_EQ(run.signal, SIGSEGV);
    const QString report = ReadText(folders.FallbackReport());
    EXPECT_TRUE(report.contains(QStringLiteral("Write to location 0x0000000000000000.")));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(folders.FallbackReport()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CrashHandlerTest, WithNeitherFolderWritableNoReportAppearsAnywhere)
{
    const TFolders folders = MakeFolders(QStringLiteral("nowhere"));
    BlockFolder(folders.config + QStringLiteral("/Talvener/Vyla/Crash"));
    BlockFolder(folders.runtime + QStringLiteral("/vyla"));
    const QStringList before = DebugFilesInTemporaryFolders();
    const TProbeRun run = RunProbe(QStringLiteral("null-write"), folders);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_EQ(DebugFilesInTemporaryFolders(), before);
    QStringList everything;
    // The walk collects bare file names from both roots, sorted because the order is not fixed.
    for (const QString &root : {folders.config, folders.runtime}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            everything.append(QFileInfo(it.next()).fileName());
    }
    everything.sort();
    // Only the two blocking files.
    EXPECT_EQ(everything, (QStringList{QStringLiteral("Crash"), QStringLiteral("vyla")}));
}

// This test is not part of the fixture, so it also runs in the sanitizer build.
TEST(CrashHandlerNames, ReportFileNamesKeepOnlySafeCharacters)
{
    // Slashes and spaces become underscores while dots stay, so "../evil" gives
    // ".._evil_Debug.txt"; an empty name falls back to "program".
    const struct {
        const char *program;
        const char *file;
    } cases[] = {
        {"VylaStudio", "VylaStudio_Debug.txt"},
        {"../evil", ".._evil_Debug.txt"},
        {"", "program_Debug.txt"},
        {"a b", "a_b_Debug.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CrashReportFileName(QString::fromUtf8(c.program)), QString::fromUtf8(c.file)) << c.program;
}

} // namespace
