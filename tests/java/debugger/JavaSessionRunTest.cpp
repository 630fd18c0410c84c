// The debug session's run control against a scripted VM on the simulator's
// channel 1, on the manual clock, with a small archive of one class: the
// requests each command sends, the stops that step on by themselves, a run
// without reply, pausing, and events that come while a stop is handled.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/JavaErrors.h"
#include "tests/java/debugger/RecordingHost.h"
#include "tests/java/debugger/RecordingWindows.h"
#include "tests/java/debugger/ScriptedVmPeer.h"
#include "tests/java/debuginfo/DebugArchiveFixture.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jdbg;
using dbgtest::ScriptedVmPeer;

namespace {

constexpr uint32_t kBase = 0x2000;
// app/Main: main's code 116..155, lines 10 at 116, 11 at 128, 12 at 136,
// 13 at 146; the class's code reaches on to 170, in no method.
const char *const kMainClass = "{Main}\nSource=Main.java\nStartOffs=100\nClassLen=80\nMinPC=116\nMaxPC=170\n"
                               "HasDebugInfo=1\nSuper=\nTargetByteOrder=LSB\nLastModified=5:2:2011:14:7:9\n"
                               "{Fields}\n{Methods}\nmain.([Ljava/lang/String;)V=1 116 40 0 0 0 100 60\n"
                               "{main.([Ljava/lang/String;)V_LocalVar}\n"
                               "{main.([Ljava/lang/String;)V_LineNo}\n0=10\n12=11\n20=12\n30=13\n";

class SessionRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(primary.OpenSimulator());
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/src/app"));
        QFile source(dir.path() + "/src/app/Main.java");
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        for (int line = 1; line <= 20; ++line)
            source.write("        line" + QByteArray::number(line) + "();\n");
        source.close();
        archive = dir.path() + "/build/Main.debug";
        QDir().mkpath(dir.path() + "/build");
        ASSERT_TRUE(debuginfotest::WriteZip(archive, {{"app/Main", kMainClass}}));
        QFile ini(dir.path() + "/build/Main.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\nSourcePath=" + QFile::encodeName(dir.path() + "/src") + "\n");
        ini.close();
        sourcePath = dir.path() + "/src/app/Main.java";
        session = std::make_unique<TJavaDebugger>(host, &windows);
    }
    void TearDown() override { session.reset(); }

    // The VM: SYNC, SETBREAK and every request but those in `silent` get
    // their reply; `silent` ones get none.
    void Answer(std::set<uint16_t> silent = {})
    {
        peer.SetOnWrite([silent](const Bytes &request) {
            const uint16_t command = PacketCommand(request.data(), int(request.size()), 1);
            if (silent.count(command) || command == REQ_PAUSE)
                return;
            if (command == REQ_SYNC) {
                RspSync sync;
                sync.codeBase = kBase;
                sync.maxBreakpoints = 16;
                sync.protocolVersion = 259;
                ScriptedVmPeer::Deliver(sync.Encode(1));
            } else if (command == DRESP_PCPOS) {
                ScriptedVmPeer::Deliver(EncodeEmpty(DRESP_PCPOS, 1));
            } else if (command == REQ_SETBREAK) {
                ScriptedVmPeer::Deliver(RspStatus{}.Encode(1));
            } else if (command == REQ_GETTHREADS) {
                ScriptedVmPeer::Deliver(RspGetThreads{{{1, kBase + 100, 0x20, kBase + 130}}}.Encode(1));
            } else if (command == REQ_GETSTACK) {
                ScriptedVmPeer::Deliver(RspGetStack{{{kBase + 100, kBase + 130}, {kBase + 5, kBase + 7}}}.Encode(1));
            } else {
                ScriptedVmPeer::Deliver(EncodeEmpty(uint16_t(command + 1), 1));
            }
        });
    }
    std::vector<Bytes> Sent(uint16_t command)
    {
        std::vector<Bytes> out;
        for (const ScriptedVmPeer::Write &w : peer.Writes())
            if (PacketCommand(w.bytes.data(), int(w.bytes.size()), 1) == command)
                out.push_back(w.bytes);
        return out;
    }
    // A DREQ_PCPOS at the class-relative address; true once the session
    // acknowledged it (its handler has run then).
    bool StopAt(uint32_t address, uint16_t reason = 2, uint32_t extra = 0)
    {
        const size_t acks = Sent(DRESP_PCPOS).size();
        ScriptedVmPeer::Deliver(EvPcPos{kBase + address, reason, extra}.Encode(1));
        return vylatest::PumpUntil(clock, [&] { return Sent(DRESP_PCPOS).size() > acks; }, 5000);
    }
    void Start()
    {
        Answer();
        session->StartDebugging(archive);
        ASSERT_TRUE(session->IsDebugging()) << user.texts.join("|").toStdString();
    }

    vylatest::ManualLinkTime clock;
    vylatest::AnsweringUserInteraction user;
    ScriptedVmPeer peer{&clock};
    TComm primary;
    QTemporaryDir dir;
    QString archive, sourcePath;
    dbgtest::RecordingHost host;
    dbgtest::RecordingWindows windows;
    std::unique_ptr<TJavaDebugger> session;
};

TEST_F(SessionRun, AStartRunsFreelyAndASecondStartSendsNothing)
{
    Start();
    EXPECT_EQ(session->SessionState(), 3);
    EXPECT_EQ(session->RunMode(), 1);
    ASSERT_EQ(Sent(REQ_RUN).size(), 1u);
    EXPECT_EQ(ReqRun::Decode(Sent(REQ_RUN)[0].data(), int(Sent(REQ_RUN)[0].size()), 1).runTo, 0u);
    const size_t writes = peer.Writes().size();
    session->StartDebugging(archive);
    EXPECT_EQ(peer.Writes().size(), writes);
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join("|").toStdString();
}

TEST_F(SessionRun, RunToMainRunsToMainsFirstLine)
{
    session->SetRunToMain(true);
    Start();
    EXPECT_EQ(session->RunMode(), 2);
    EXPECT_FALSE(session->RunToMain());
    ASSERT_EQ(Sent(REQ_RUN).size(), 1u);
    EXPECT_EQ(ReqRun::Decode(Sent(REQ_RUN)[0].data(), int(Sent(REQ_RUN)[0].size()), 1).runTo, kBase + 116);
    // Main's tab is open with its code lines and the caret on main's first line.
    dbgtest::RecordedTab *tab = host.Tab(sourcePath);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->codeLines, (std::set<int>{9, 10, 11, 12}));
    EXPECT_EQ(tab->caretLine, 9);
    EXPECT_TRUE(tab->centred);
}

TEST_F(SessionRun, ARunWithoutReplyEndsTheSessionWithItsMessage)
{
    Answer({REQ_RUN});
    session->StartDebugging(archive);
    EXPECT_EQ(session->SessionState(), 0);
    EXPECT_EQ(session->RunMode(), 0);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith("Unable to run Java program\fUnexpected response from remote VM."));
    EXPECT_TRUE(session->IsConnected());
}

// Each stop shows its line; the step commands send the next line's address
// or the method's end, plus the code base; a stop before a line steps on.
TEST_F(SessionRun, StopsShowTheirLineAndStepsSendTheirTargets)
{
    Start();
    ASSERT_TRUE(StopAt(130));
    EXPECT_TRUE(session->IsStopped());
    EXPECT_EQ(session->StopLine(), 11);
    EXPECT_EQ(session->StopClass(), "app/Main");
    dbgtest::RecordedTab *tab = host.Tab(sourcePath);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->executionPoint, 10);
    ASSERT_EQ(host.threads.size(), 1u);
    EXPECT_EQ(host.threads[0], (TThreadRow{1, "Running", "app/Main", 6, 130}));
    EXPECT_EQ(host.threadBox, QStringList{"1: app/Main"});
    ASSERT_EQ(host.callStack.size(), 2u);
    EXPECT_EQ(host.callStack[0], (TCallStackRow{"void Main.main(String[])", QString::number(kBase + 130), 130}));
    EXPECT_EQ(host.callStack[1].method, "????");

    struct Case {
        const char *name;
        std::function<void()> command;
        uint16_t request;
        uint32_t target; // class-relative
        int runMode;
    };
    const Case cases[] = {
        {"over", [&] { session->StepOver(); }, REQ_STEPOVER, 136, 3},
        {"into", [&] { session->StepInto(); }, REQ_STEPINTO, 136, 4},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(StopAt(130)) << c.name;
        const size_t before = Sent(c.request).size();
        c.command();
        EXPECT_EQ(session->SessionState(), 3) << c.name;
        EXPECT_EQ(session->RunMode(), c.runMode) << c.name;
        ASSERT_EQ(Sent(c.request).size(), before + 1) << c.name;
        const Bytes sent = Sent(c.request).back();
        EXPECT_EQ(ReqStep::Decode(sent.data(), int(sent.size()), 1).target, kBase + c.target) << c.name;
        EXPECT_EQ(tab->executionPoint, -1) << c.name;
    }
    // From the last line the step goes to the method's end.
    ASSERT_TRUE(StopAt(150));
    EXPECT_EQ(session->StopLine(), 13);
    session->StepOver();
    Bytes sent = Sent(REQ_STEPOVER).back();
    EXPECT_EQ(ReqStep::Decode(sent.data(), int(sent.size()), 1).target, kBase + 156);

    // Outside every line: the session steps on by itself (out of code
    // that has no next line) and runs.
    ASSERT_TRUE(StopAt(160));
    EXPECT_EQ(Sent(REQ_STEPOUT).size(), 1u);
    EXPECT_EQ(session->SessionState(), 3);
    EXPECT_FALSE(session->IsStopped());

    ASSERT_TRUE(StopAt(120));
    EXPECT_EQ(session->StopLine(), 10);
    session->StepOut();
    EXPECT_EQ(session->RunMode(), 5);
    EXPECT_EQ(Sent(REQ_STEPOUT).size(), 2u);
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join("|").toStdString();
}

TEST_F(SessionRun, PauseGoesOutOnlyWhileRunningOrSteppingOver)
{
    Start();
    struct Case {
        const char *name;
        std::function<void()> command;
        bool sent;
    };
    const Case cases[] = {
        {"run", [] {}, true},
        {"step over", [&] { session->StepOver(); }, true},
        {"step into", [&] { session->StepInto(); }, false},
        {"step out", [&] { session->StepOut(); }, false},
    };
    for (const Case &c : cases) {
        if (c.name != std::string("run")) {
            ASSERT_TRUE(StopAt(128)) << c.name;
            c.command();
        }
        const size_t before = Sent(REQ_PAUSE).size();
        session->Pause();
        EXPECT_EQ(Sent(REQ_PAUSE).size(), before + (c.sent ? 1 : 0)) << c.name;
        EXPECT_EQ(session->SessionState(), 3) << c.name;
    }
    // Stopped, there is nothing to pause.
    ASSERT_TRUE(StopAt(128, 6));
    const size_t before = Sent(REQ_PAUSE).size();
    session->Pause();
    EXPECT_EQ(Sent(REQ_PAUSE).size(), before);
    EXPECT_EQ(session->LastStopReason(), 6);
}

// An exception's stop shows the window with the raising method and line;
// an event that comes while the window is open waits until it is closed.
TEST_F(SessionRun, AnEventDuringAStopWaitsForItsHandler)
{
    Start();
    // The window's own event loop runs what is posted meanwhile.
    class ModalWindows : public dbgtest::RecordingWindows {
    public:
        std::function<void()> modal;
        bool ShowRuntimeException(const TRuntimeExceptionInfo &info, bool &dontShowAgain) override
        {
            RecordingWindows::ShowRuntimeException(info, dontShowAgain);
            modal();
            return false;
        }
    } modal;
    int lineInWindow = -1;
    bool nested = false;
    modal.modal = [&] {
        const size_t acks = Sent(DRESP_PCPOS).size();
        ScriptedVmPeer::Deliver(EvPcPos{kBase + 146, 2, 0}.Encode(1));
        vylatest::PumpFor(clock, 200);
        nested = Sent(DRESP_PCPOS).size() > acks;
        lineInWindow = session->StopLine();
    };
    modal.tickDontShow = true;
    session->SetWindows(&modal);

    ScriptedVmPeer::Deliver(EvPcPos{kBase + 128, 1, kBase + 136}.Encode(1));
    ASSERT_TRUE(vylatest::PumpUntil(clock, [&] { return session->IsStopped() && session->StopLine() == 13; }, 5000))
        << session->StopLine() << " " << user.texts.join("|").toStdString();
    EXPECT_FALSE(nested);
    // Inside the window the first stop was not yet shown.
    EXPECT_EQ(lineInWindow, 0);
    ASSERT_EQ(modal.exceptions.size(), 1u);
    EXPECT_EQ(modal.exceptions[0].className, "app/Main");
    EXPECT_EQ(modal.exceptions[0].method, "void main(String[])");
    EXPECT_EQ(modal.exceptions[0].sourceName, "Main.java");
    EXPECT_EQ(modal.exceptions[0].line, "12 (        line12();)");
    EXPECT_FALSE(session->ShowRuntimeExceptions());
    session->SetWindows(nullptr);
}

// The VM prints an uncaught exception's stack trace just before it sends
// the program's end: the console's text is shown while the session still
// names the lines of its counters, and the session is closed after that.
TEST_F(SessionRun, TheEndShowsTheConsoleWhileTheCountersStillNameTheirLines)
{
    Start();
    QStringList described;
    bool debugging = false;
    host.onFlushConsole = [&] {
        debugging = session->IsDebugging();
        described << session->DescribePC(128) << session->DescribePC(146);
    };
    ScriptedVmPeer::Deliver(EvProgEnd{0x0500}.Encode(1));
    ASSERT_TRUE(vylatest::PumpUntil(clock, [&] { return !session->IsDebugging(); }, 5000));
    EXPECT_EQ(host.consoleFlushes, 1);
    EXPECT_TRUE(debugging);
    EXPECT_EQ(described, QStringList({QString::asprintf("Class: %-30s Method: %-20s Line: %s", "app.Main", "main()", "11"),
                                      QString::asprintf("Class: %-30s Method: %-20s Line: %s", "app.Main", "main()", "13")}));
    // The end was an error; once closed, no counter is named any more.
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].startsWith("Java VM terminated execution unexpectedly")) << user.texts[0].toStdString();
    EXPECT_EQ(session->DescribePC(128), "");
}

} // namespace
