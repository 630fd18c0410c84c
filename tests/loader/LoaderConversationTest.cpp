/*
 * Drives the loader's start-up conversation against peer instances of the main program and against
 * the real programs. The fixture starts TSlotPeer processes that join the "VylaStudio" group, each
 * answering with a chosen state and start tick and logging what it receives to its own file. A
 * TLoaderConversation built from Options() then runs Begin() and Decide(), and the tests check the
 * outcome, the peers' logs and the texts shown to the user. The end-to-end tests start VylaLoader
 * and VylaStudio themselves and reach the running instance through the mailslot groups. Every test
 * runs under its own VYLA_MAILSLOT_SCOPE and removes the "VylaStudio" group table when it ends.
 */
#include "loader/LoaderConversation.h"
#include "tests/platform/SlotPeerProcess.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared for posix_spawn, which hands the child this process's current environment, including
// entries set with qputenv.
extern char **environ;

namespace {

class LoaderConversationTest : public ::testing::Test {
protected:
    // Sets the scope once per process: the pid keeps the group tables of concurrent test runs
    // apart. The environment entry is also inherited by any VylaLoader this suite starts, so both
    // sides use the same groups.
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("lt") + QByteArray::number(::getpid()));
    }
    // Each test starts with no group table left by the previous one.
    void TearDown() override { TSharedMailslot::RemoveGroupTable(QStringLiteral("VylaStudio")); }

    // A peer instance of the main program answering queries with answer
    // and open requests with openAnswer; its start tick is tick.
    std::unique_ptr<TSlotPeer> Instance(const QString &answer, uint32_t tick, const QString &openAnswer = "idle")
    {
        // The caller must read log_ right after each call, because the next call overwrites it;
        // logs_ keeps every path.
        auto peer = std::make_unique<TSlotPeer>();
        // The counter gives each peer a fresh scratch folder, so no log holds lines from an
        // earlier peer.
        static int n = 0;
        log_ = vylatest::MakeScratchDir(QStringLiteral("peerlog%1").arg(++n)) + "/log.txt";
        logs_.push_back(log_);
        EXPECT_TRUE(peer->Start({"--group", "VylaStudio", "--answer", answer, "--open-answer", openAnswer, "--tick",
                                 QString::number(tick), "--log", log_}));
        return peer;
    }
    static QStringList Log(const QString &path)
    {
        // Gives the peer time to write what it received before its log is read.
        QThread::msleep(100);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // A currentDir of "/tmp" is what turns a relative argument such as "pic.png" into
    // "/tmp/pic.png".
    TLoaderConversation::TOptions Options(const QStringList &arguments)
    {
        TLoaderConversation::TOptions o;
        o.programDir = programDir_;
        o.arguments = arguments;
        o.currentDir = "/tmp";
        // A round of 100 ms keeps waits for answers short.
        o.roundMs = 100;
        return o;
    }
    // A stand-in main program that writes its arguments, one a line.
    void MakeStandInProgram()
    {
        static int n = 0;
        programDir_ = vylatest::MakeScratchDir(QStringLiteral("program%1").arg(++n));
        QFile script(programDir_ + "/VylaStudio");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // argv.txt is written before cwd.txt, so the existence of cwd.txt tells RecordedArguments
        // that argv.txt is complete.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.txt\"\npwd > \"$(dirname \"$0\")/cwd.txt\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList RecordedArguments()
    {
        for (int i = 0; i < 100 && !QFile::exists(programDir_ + "/cwd.txt"); ++i)
            QThread::msleep(20);
        QFile f(programDir_ + "/argv.txt");
        if (!f.open(QIODevice::ReadOnly))
            return {"<none>"};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // Every argument line ends in a newline, so the split leaves a trailing empty entry:
        // "a\nb\n" gives ["a", "b", ""], and this drops the "".
        lines.removeLast();
        return lines;
    }

    // Until MakeStandInProgram replaces it, starting a program points at a folder that does not
    // exist.
    QString programDir_ = "/nonexistent";
    QString log_;
    std::vector<QString> logs_;
    // Records each text shown to the user and gives the answers queued in answers.
    vylatest::AnsweringUserInteraction user_;
};

TEST_F(LoaderConversationTest, TheFileGoesToTheNewestIdleInstance)
{
    struct Case {
        const char *name;
        QString answerA; uint32_t tickA;
        QString answerB; uint32_t tickB;
        // The index of the peer that must receive the file.
        int receiver; // 0: A, 1: B
    };
    // Case 1: with both peers idle, the one with tick 200 wins. Case 2: the busy peer has the
    // larger tick (900) and is still passed over for the idle one.
    const Case cases[] = {
        {"two idle: the newer", "idle", 100, "idle", 200, 1},
        {"busy newer, idle older: the idle one", "idle", 100, "busy", 900, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Instance(c.answerA, c.tickA);
        const QString logA = log_;
        auto b = Instance(c.answerB, c.tickB);
        const QString logB = log_;
        TLoaderConversation conversation(Options({"/debug=usb", "notes.txt", "pic.png"}));
        ASSERT_TRUE(conversation.Begin());
        // Of "notes.txt" and "pic.png", only the second is handed over, resolved against
        // currentDir.
        EXPECT_EQ(conversation.FileToHandOver(), "/tmp/pic.png");
        EXPECT_EQ(conversation.Decide(), TLoaderConversation::TOutcome::HandedOver);
        const QStringList receiverLog = Log(c.receiver == 0 ? logA : logB);
        const QStringList otherLog = Log(c.receiver == 0 ? logB : logA);
        EXPECT_TRUE(receiverLog.contains(QStringLiteral("4 %1 0 /tmp/pic.png").arg(c.receiver == 0 ? a->pid : b->pid)))
            << receiverLog.join('|').toStdString();
        // The peer that does not get the file logs exactly one record, "3 0 0 ", and nothing that
        // carries the path.
        EXPECT_EQ(otherLog, QStringList{"3 0 0 "});
        EXPECT_TRUE(user_.texts.isEmpty());
        a->Stop();
        b->Stop();
    }
}

TEST_F(LoaderConversationTest, BusyInstancesAreToldAndTheFirstComesForward)
{
    struct Case {
        int instances;
        const char *heading;
    };
    // The heading, before the '\f', depends on the number of busy instances. Even when every
    // instance is busy, Decide still reports HandedOver.
    for (const Case &c : {Case{1, "Application is currently busy\f"}, Case{2, "All application instances are currently busy\f"}}) {
        SCOPED_TRACE(c.instances);
        user_.texts.clear();
        std::vector<std::unique_ptr<TSlotPeer>> peers;
        std::vector<QString> logs;
        for (int i = 0; i < c.instances; ++i) {
            // Ticks 10, 11, ... make the last peer started the newest one.
            peers.push_back(Instance("busy", 10 + static_cast<uint32_t>(i)));
            logs.push_back(log_);
        }
        TLoaderConversation conversation(Options({"f.vylp-font"}));
        ASSERT_TRUE(conversation.Begin());
        EXPECT_EQ(conversation.Decide(), TLoaderConversation::TOutcome::HandedOver);
        ASSERT_EQ(user_.texts.size(), 1);
        EXPECT_TRUE(user_.texts[0].startsWith(c.heading));
        // The newest (largest tick) is first in sort order.
        const uint32_t first = peers.back()->pid;
        EXPECT_TRUE(Log(logs.back()).contains(QStringLiteral("5 %1 0 /tmp/f.vylp-font").arg(first)));
        for (auto &p : peers)
            p->Stop();
    }
}

TEST_F(LoaderConversationTest, AnOpenRequestThatIsRefusedOrUnansweredIsNeverLostSilently)
{
    // "busy" refuses the open request and "silent" never answers it, while both answer the query
    // as idle; either way the user must be told.
    for (const QString how : {"busy", "silent"}) {
        SCOPED_TRACE(how.toStdString());
        user_.texts.clear();
        auto a = Instance("idle", 5, how);
        TLoaderConversation conversation(Options({"p.vylp-flash"}));
        ASSERT_TRUE(conversation.Begin());
        EXPECT_EQ(conversation.Decide(), TLoaderConversation::TOutcome::HandedOver);
        ASSERT_EQ(user_.texts.size(), 1);
        EXPECT_TRUE(user_.texts[0].startsWith("Application is currently busy\f"));
        const QStringList log = Log(log_);
        // Both the open request and the record that brings the instance forward reach the peer.
        EXPECT_TRUE(log.contains(QStringLiteral("4 %1 0 /tmp/p.vylp-flash").arg(a->pid)));
        EXPECT_TRUE(log.contains(QStringLiteral("5 %1 0 /tmp/p.vylp-flash").arg(a->pid)));
        a->Stop();
    }
}

TEST_F(LoaderConversationTest, WithoutAFileTheUserChoosesBetweenFrontAndAnotherInstance)
{
    struct Case {
        int instances;
        int answer;
        const char *heading;
        TLoaderConversation::TOutcome outcome;
    };
    // IDNO keeps the running instance and brings it forward; IDYES starts another one. The heading
    // counts the instances when there is more than one.
    const Case cases[] = {
        {1, IDNO, "Program is already running\f", TLoaderConversation::TOutcome::HandedOver},
        {3, IDNO, "Program is already running 3 times\f", TLoaderConversation::TOutcome::HandedOver},
        {1, IDYES, "Program is already running\f", TLoaderConversation::TOutcome::StartProgram},
    };
    for (const Case &c : cases) {
        user_.texts.clear();
        user_.answers = {c.answer};
        std::vector<std::unique_ptr<TSlotPeer>> peers;
        std::vector<QString> logs;
        for (int i = 0; i < c.instances; ++i) {
            // Ticks 100, 99, ... make peer 0 the newest. Peer 0 is busy, yet it is the one
            // fronted.
            peers.push_back(Instance(i == 0 ? "busy" : "idle", 100 - static_cast<uint32_t>(i)));
            logs.push_back(log_);
        }
        TLoaderConversation conversation(Options({"notes.txt"}));
        ASSERT_TRUE(conversation.Begin());
        EXPECT_EQ(conversation.Decide(), c.outcome);
        ASSERT_EQ(user_.texts.size(), 1);
        EXPECT_TRUE(user_.texts[0].startsWith(c.heading));
        // No fronts the newest (peer 0 has the largest tick).
        const bool fronted = Log(logs[0]).contains(QStringLiteral("5 %1 0 ").arg(peers[0]->pid));
        EXPECT_EQ(fronted, c.answer == IDNO);
        for (auto &p : peers)
            p->Stop();
    }
}

TEST_F(LoaderConversationTest, ALongPathOrNoInstanceStartsTheProgramWithItsArgumentsUnchanged)
{
    MakeStandInProgram();
    auto a = Instance("idle", 1);
    // A path of over 300 characters is never offered to an instance. The running idle peer proves
    // this by logging nothing.
    const QString longPath = "/tmp/" + QString(300, 'x') + ".png";
    {
        TLoaderConversation longOne(Options({longPath}));
        ASSERT_TRUE(longOne.Begin());
        EXPECT_EQ(longOne.Decide(), TLoaderConversation::TOutcome::StartProgram);
        EXPECT_EQ(Log(log_), QStringList{}); // not even asked
    }
    a->Stop();

    // Spaces, quotes, "--", a debug-like switch and "$HOME" must reach the program byte for byte,
    // with no shell expansion and no switch taken out.
    const QStringList arguments{"a b", "x\"y", "--", "/debug=x.png", "it's $HOME"};
    TLoaderConversation conversation(Options(arguments));
    ASSERT_TRUE(conversation.Begin());
    EXPECT_EQ(conversation.Decide(), TLoaderConversation::TOutcome::StartProgram);
    ASSERT_TRUE(conversation.StartProgram());
    EXPECT_EQ(RecordedArguments(), arguments);
    QFile cwd(programDir_ + "/cwd.txt");
    ASSERT_TRUE(cwd.open(QIODevice::ReadOnly));
    // The program runs in its own folder, not in the conversation's currentDir of "/tmp";
    // canonicalPath makes the comparison hold when the scratch folder lies behind a symbolic link.
    EXPECT_EQ(QString::fromUtf8(cwd.readAll()).trimmed(), QDir(programDir_).canonicalPath());
}

TEST_F(LoaderConversationTest, AMissingProgramIsReported)
{
    // An empty folder holds no VylaStudio, so StartProgram must fail and say so.
    programDir_ = vylatest::MakeScratchDir("empty-program");
    TLoaderConversation conversation(Options({}));
    ASSERT_TRUE(conversation.Begin());
    EXPECT_FALSE(conversation.StartProgram());
    ASSERT_EQ(user_.texts.size(), 1);
    EXPECT_EQ(user_.texts[0], "Error Loading Program\fUnable to find VylaStudio\n\nPlease reinstall your software!");
}

TEST_F(LoaderConversationTest, TheEndFrontsTheGroupOnlyAfterTheStartReport)
{
    auto a = Instance("idle", 1);
    TLoaderConversation conversation(Options({}));
    ASSERT_TRUE(conversation.Begin());
    // Finish before any start report counts as a failure to reach the main program.
    conversation.Finish();
    ASSERT_EQ(user_.texts.size(), 1);
    EXPECT_EQ(user_.texts[0], "Error Loading Program\fUnable to communicate with the main program.");

    bool raised = false;
    conversation.OnMainStarted = [&] { raised = true; };
    TSharedMailslot sender;
    // The start report goes to the "VylaLoader" group, which the conversation joined in Begin.
    ASSERT_TRUE(sender.SendSlotMessage(sm_started, 0, 0, QString(), "VylaLoader"));
    // Gives the message time to arrive before ReadPending reads it.
    QThread::msleep(50);
    conversation.ReadPending();
    EXPECT_TRUE(raised);
    EXPECT_TRUE(conversation.MainStarted());
    conversation.Finish();
    EXPECT_EQ(user_.texts.size(), 1);
    // Only after the start report does Finish front the group, which the peer logs as "5 0 0 ".
    EXPECT_TRUE(Log(log_).contains("5 0 0 "));

    // The second report, once the window is on the screen, tells the
    // splash to leave.
    int shown = 0;
    conversation.OnMainShown = [&] { ++shown; };
    // A plain start report is sent first and must not count as shown; only the one carrying
    // kStartedWindowShown does, hence exactly one call.
    ASSERT_TRUE(sender.SendSlotMessage(sm_started, 0, 0, QString(), "VylaLoader"));
    ASSERT_TRUE(sender.SendSlotMessage(sm_started, 0, kStartedWindowShown, QString(), "VylaLoader"));
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms for up to 60 s.
    while (shown == 0 && waited.elapsed() < 60000) {
        QThread::msleep(10);
        conversation.ReadPending();
    }
    EXPECT_EQ(shown, 1);
    a->Stop();
}

TEST_F(LoaderConversationTest, ASecondLoaderExitsAndRaisesTheFirst)
{
    TLoaderConversation first(Options({}));
    ASSERT_TRUE(first.Begin());
    bool raised = false;
    first.OnRaise = [&] { raised = true; };
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    // The second loader inherits the fixture's mailslot scope through the process environment, so
    // it finds the first one.
    second.start(vylatest::ProgramDir() + "/VylaLoader", {"x.png"});
    ASSERT_TRUE(second.waitForFinished(10000));
    // Exit code 1 is the second loader giving way to the first.
    EXPECT_EQ(second.exitCode(), 1);
    QThread::msleep(50);
    first.ReadPending();
    EXPECT_TRUE(raised);
}

} // namespace

namespace {

// Starts the loader with the arguments and waits for the main program it
// started to answer; 0 when none answers.
uint32_t StartLoaderAndReachTheProgram(const QStringList &arguments)
{
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    loader.setProcessEnvironment(env);
    // The real loader gets the caller's arguments and must end on its own with code 0 within 30 s.
    loader.start(vylatest::ProgramDir() + "/VylaLoader", arguments);
    EXPECT_TRUE(loader.waitForFinished(30000));
    EXPECT_EQ(loader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(loader.exitCode(), 0);

    // The instance runs and answers; it got the loader's last word before
    // the query, which it handles in order.
    TSharedMailslot listener;
    // The instance answers to the "VylaLoader" group, so the listener joins it before the query is
    // sent.
    EXPECT_TRUE(listener.Open(true, "VylaLoader"));
    TSharedMailslot sender;
    uint32_t pid = 0;
    // The instance answers once its event loop runs; a busy machine may
    // keep it a while, and until it has joined the group the query finds
    // no one to go to.
    for (int i = 0; i < 1500 && !pid; ++i) {
        if (i % 50 == 0)
            sender.SendSlotMessage(sm_query, 0, 0, QString(), "VylaStudio");
        QThread::msleep(20);
        const slot_message_t *m = nullptr;
        int remaining = 0;
        if (listener.ReadSlotMessage(m, remaining) && m)
            pid = m->sender;
    }
    return pid;
}

// Whether the process is gone (or a zombie nobody reaps here: either way it
// writes no more) within 30 s.
bool EndedFor30s(uint32_t pid)
{
    const auto running = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The state field follows the last ')': the command name in parentheses may itself hold
        // ')' or spaces. For "123 (a) b) Z ..." the character two places after the last ')' is
        // 'Z'.
        const qsizetype close = line.lastIndexOf(')');
        // A line without ')' is treated as still running.
        return close < 0 || line.mid(close + 2, 1) != "Z";
    };
    for (int i = 0; i < 1500 && running(); ++i)
        QThread::msleep(20);
    return !running();
}

TEST(LoaderEndToEnd, TheLoaderStartsTheMainProgramAndFrontsItOnceItReports)
{
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("e2e") + QByteArray::number(::getpid()));
    const QString log = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Talvener/Vyla/Debug_VylaStudio.log";
    // Removing the log first ensures the record found below was written by this run.
    QFile::remove(log);
    const uint32_t pid = StartLoaderAndReachTheProgram({"/debug=usb"});
    ASSERT_NE(pid, 0u);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // With /debug=usb the program logs the record that brought it to the front.
    EXPECT_TRUE(f.readAll().contains(QStringLiteral("record %1 from").arg(sm_to_front).toUtf8()));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Its last lines go to the log as it ends; the next test reuses the file.
    EXPECT_TRUE(EndedFor30s(pid));
    // The program was ended with SIGTERM, so this only removes a table the test scope may have
    // left.
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}

TEST(LoaderEndToEnd, WithoutDebugSwitchesTheLogOfAnEarlierRunStays)
{
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("e2e-quiet") + QByteArray::number(::getpid()));
    const QString log = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Talvener/Vyla/Debug_VylaStudio.log";
    // The log holds an earlier run's contents, written ahead of the start.
    const QByteArray earlier("Start date/time: an earlier run\r\n       0        0: kept\r\n");
    {
        QDir().mkpath(QFileInfo(log).path());
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(earlier);
    }
    const uint32_t pid = StartLoaderAndReachTheProgram({});
    ASSERT_NE(pid, 0u);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // The hand-over, the query and the end of the program logged nothing.
    EXPECT_TRUE(EndedFor30s(pid));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Without a debug switch the file must be left exactly as it was, byte for byte.
    EXPECT_EQ(f.readAll(), earlier);
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}

} // namespace

namespace {

// What a run of the program may leave in the socket folder and in shared
// memory: member sockets, the loader's socket, lock files, the group table.
QStringList Leftovers(const QString &socketDir)
{
    // Sockets are listed only with QDir::System, and lock files may be hidden, so both flags are
    // needed.
    QStringList found = QDir(socketDir).entryList({"VylaStudio*", "VylaLoader*"},
                                                  QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // The group table is looked for under /dev/shm, where the shared memory object of that name
    // appears.
    if (QFile::exists("/dev/shm" + TSharedMailslot::GroupTableName("VylaStudio")))
        found << "group table";
    return found;
}

// The process id of the running instance, asked through the group.
uint32_t RunningInstance()
{
    TSharedMailslot listener;
    if (!listener.Open(true, "VylaLoader"))
        return 0;
    TSharedMailslot sender;
    for (int i = 0; i < 1500; ++i) {
        if (i % 50 == 0)
            sender.SendSlotMessage(sm_query, 0, 0, QString(), "VylaStudio");
        QThread::msleep(20);
        const slot_message_t *m = nullptr;
        int remaining = 0;
        // Start reports also come to the "VylaLoader" group, so they are skipped; any other
        // message is taken as the answer to the query.
        if (listener.ReadSlotMessage(m, remaining) && m && m->type != sm_started)
            return m->sender;
    }
    return 0;
}

bool StartThroughTheLoader(const QProcessEnvironment &env)
{
    QProcess loader;
    loader.setProcessEnvironment(env);
    loader.start(vylatest::ProgramDir() + "/VylaLoader", {});
    // Succeeds only when the loader ends normally with code 0 within 60 s.
    return loader.waitForFinished(60000) && loader.exitStatus() == QProcess::NormalExit && loader.exitCode() == 0;
}

// Waits until the folder and shared memory hold nothing of the program.
QStringList LeftoversOnceGone(const QString &socketDir)
{
    QStringList found;
    // Polls for up to 30 s and returns what was left at the last look, so a failing check shows
    // what stayed.
    for (int i = 0; i < 1500; ++i) {
        found = Leftovers(socketDir);
        if (found.isEmpty())
            break;
        QThread::msleep(20);
    }
    return found;
}

// Real processes: the loader starts the program, the program ends as the
// desktop ends it; afterwards neither the group's shared table nor a
// socket or lock file is left. A program killed with -9 leaves its entry,
// which the next start takes over and the next clean end removes.
TEST(LoaderEndToEnd, AnEndedProgramLeavesNothingBehind)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray scope = qgetenv("VYLA_MAILSLOT_SCOPE");
    // A fresh runtime folder means the socket folder holds nothing from other runs.
    const QString fresh = vylatest::MakeScratchDir("clean-runtime");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(fresh));
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("clean") + QByteArray::number(::getpid()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Asked after both variables are set, because the socket folder depends on them.
    const QString socketDir = TSharedMailslot::SocketDirectory();
    ASSERT_FALSE(socketDir.isEmpty());

    ASSERT_TRUE(StartThroughTheLoader(env));
    uint32_t pid = RunningInstance();
    ASSERT_NE(pid, 0u);
    // A running program must leave something to clean up, or the checks below would prove nothing.
    EXPECT_FALSE(Leftovers(socketDir).isEmpty());
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_EQ(LeftoversOnceGone(socketDir), QStringList());

    ASSERT_TRUE(StartThroughTheLoader(env));
    pid = RunningInstance();
    ASSERT_NE(pid, 0u);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(StartThroughTheLoader(env));
    const uint32_t second = RunningInstance();
    ASSERT_NE(second, 0u);
    // The new start must be a new process that took over the dead one's entry.
    EXPECT_NE(second, pid);
    ::kill(pid_t(second), SIGTERM);
    // The clean end of the second program removes the dead one's leftovers as well.
    EXPECT_EQ(LeftoversOnceGone(socketDir), QStringList());

    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("VYLA_MAILSLOT_SCOPE", scope);
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}

// A program whose output nobody reads any more (the launcher that started
// the loader has gone) keeps running: its start-up warnings go nowhere.
TEST(LoaderEndToEnd, AProgramWhoseOutputIsNoLongerReadKeepsRunning)
{
    const QByteArray scope = qgetenv("VYLA_MAILSLOT_SCOPE");
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("unread") + QByteArray::number(::getpid()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int pipeEnds[2];
    // O_CLOEXEC keeps these ends out of the child except through the dup2 below, which gives it
    // stdout and stderr without the flag.
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    const QByteArray program = QFile::encodeName(vylatest::ProgramDir() + "/VylaStudio");
    char *argv[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t child = 0;
    // Started directly rather than through the loader, with the current environment carrying the
    // scope and offscreen platform set above.
    const int spawned = ::posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0);

    const uint32_t pid = RunningInstance();
    // The instance answering the query must be the spawned child itself.
    EXPECT_EQ(pid, uint32_t(child));
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // It ended as the desktop ends it, not by the broken pipe.
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    qputenv("VYLA_MAILSLOT_SCOPE", scope);
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}

} // namespace
