// The real programs after a crash: VylaLoader (while its splash is up) and
// VylaStudio, each sent SIGSEGV, leave their reports and end by that
// signal; the next VylaStudio start offers both at its "crash report" step
// when a report address is set, and none without one.
#include "platform/SharedMailslot.h"
#include "platform/crash/Sanitizer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/resource.h>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The running processes started with this environment entry (the programs
// the loader starts are detached from it).
QList<pid_t> ProcessesWith(const QByteArray &entry)
{
    QList<pid_t> found;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.contains(") Z "))
            continue;
        if (ReadFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(entry))
            found.append(pid);
    }
    return found;
}

// Ends every program of the test's own folders.
void KillProgramsOf(const QByteArray &entry)
{
    // Again until none is left: one may be starting another meanwhile.
    QList<pid_t> running;
    EXPECT_TRUE(vylatest::WaitUntil([&] {
        running = ProcessesWith(entry);
        for (pid_t pid : running)
            ::kill(pid, SIGKILL);
        return running.isEmpty();
    })) << [&] {
        std::string left;
        for (pid_t pid : running)
            left += ReadFile(QStringLiteral("/proc/%1/stat").arg(pid)).left(60).toStdString() + "\n";
        return left;
    }();
}

void WriteSetting(const QString &configHome, const QByteArray &line)
{
    const QString folder = configHome + QStringLiteral("/Talvener/Vyla");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[CrashReports]\n" + line + "\n");
}

TEST(CrashReportsEndToEnd, CrashedProgramsLeaveReportsThatTheNextStartOffers)
{
#if VYLA_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer build installs no crash handler: the sanitizer's own report is the better one";
#endif
    // The programs' deaths leave no core files.
    struct rlimit current = {};
    ::getrlimit(RLIMIT_CORE, &current);
    struct rlimit none = {0, current.rlim_max};
    ::setrlimit(RLIMIT_CORE, &none);

    const QString config = vylatest::MakeScratchDir(QStringLiteral("e2e-config"));
    const QString runtime = vylatest::MakeScratchDir(QStringLiteral("e2e-runtime"));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    const QByteArray scope = QByteArray("crash") + QByteArray::number(::getpid());
    const QMap<QByteArray, QByteArray> env{{"XDG_CONFIG_HOME", QFile::encodeName(config)},
                                           {"XDG_RUNTIME_DIR", QFile::encodeName(runtime)},
                                           {"VYLA_MAILSLOT_SCOPE", scope},
                                           {"QT_QPA_PLATFORM", "offscreen"}};
    const QString crashFolder = config + QStringLiteral("/Talvener/Vyla/Crash/");
    const QString program = vylatest::ProgramDir();
    const QString debugLog = config + QStringLiteral("/Talvener/Vyla/Debug_VylaStudio.log");
    const QByteArray ours = "XDG_CONFIG_HOME=" + QFile::encodeName(config);

    // The loader, killed once it has started the main program behind its splash.
    {
        vylatest::ChildProcess loader;
        ASSERT_TRUE(loader.Start(program + QStringLiteral("/VylaLoader"), {}, env));
        // Its splash is up once it has started the main program, that is once
        // a process of the test's folders other than the loader runs: the
        // fork that starts the program, or the program itself. The fork lives
        // a moment only, so a look at the loader's own children can miss it
        // for good.
        ASSERT_TRUE(vylatest::WaitUntil(
            [&] {
                const QList<pid_t> running = ProcessesWith(ours);
                return running.size() > (running.contains(loader.Pid()) ? 1 : 0);
            },
            60000));
        ::kill(loader.Pid(), SIGSEGV);
        ASSERT_TRUE(loader.WaitForEnd());
        EXPECT_EQ(loader.Signal(), SIGSEGV);
    }
    // The main program it started is not part of this case; it is gone
    // before the next one starts.
    KillProgramsOf(ours);
    EXPECT_TRUE(ReadFile(crashFolder + QStringLiteral("VylaLoader_Debug.txt")).startsWith("VylaLoader "));

    // The main program without an address: it offers nothing; killed at that point.
    {
        vylatest::ChildProcess studio;
        ASSERT_TRUE(studio.Start(program + QStringLiteral("/VylaStudio"), {QStringLiteral("/debug=usb")}, env));
        EXPECT_TRUE(vylatest::WaitUntil(
            [&] { return ReadFile(debugLog).contains("Crash reports: no report address, none offered"); }, 120000));
        ::kill(studio.Pid(), SIGSEGV);
        ASSERT_TRUE(studio.WaitForEnd());
        EXPECT_EQ(studio.Signal(), SIGSEGV);
    }
    const QByteArray report = ReadFile(crashFolder + QStringLiteral("VylaStudio_Debug.txt"));
    EXPECT_TRUE(report.startsWith("VylaStudio ")) << report.left(200).toStdString();
    // Its log section carries the main program's own last debug lines.
    EXPECT_TRUE(report.contains("Crash reports: no report address, none offered"));
    EXPECT_TRUE(report.contains("\nThreadList:\n"));

    // With an address, the next start offers both, the newest first. It
    // sends nothing before the user says so.
    vylatest::HttpsTestServer rig;
    ASSERT_TRUE(rig.IsReady()) << rig.Error().toStdString();
    WriteSetting(config, "UploadUrl=" + rig.Url().toString().toUtf8());
    {
        vylatest::ChildProcess studio;
        ASSERT_TRUE(studio.Start(program + QStringLiteral("/VylaStudio"), {QStringLiteral("/debug=usb")}, env));
        EXPECT_TRUE(vylatest::WaitUntil(
            [&] {
                return ReadFile(debugLog).contains(
                    "Crash reports offered: VylaStudio_Debug.txt, VylaLoader_Debug.txt");
            },
            120000))
            << ReadFile(debugLog).right(2000).toStdString();
    }
    EXPECT_EQ(rig.connections, 0);
    KillProgramsOf(ours);

    // The killed programs' group table goes with the test.
    const QByteArray ownScope = qgetenv("VYLA_MAILSLOT_SCOPE");
    qputenv("VYLA_MAILSLOT_SCOPE", scope);
    TSharedMailslot::RemoveGroupTable(QStringLiteral("VylaStudio"));
    qputenv("VYLA_MAILSLOT_SCOPE", ownScope);
}

} // namespace
