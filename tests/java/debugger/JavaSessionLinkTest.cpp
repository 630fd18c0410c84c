// The debug session's link against a scripted VM on the simulator's channel
// 1, on the manual clock: connecting, asking whether a program runs,
// stopping the VM, and how each failure leaves the session.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/JavaErrors.h"
#include "tests/java/debugger/RecordingHost.h"
#include "tests/java/debugger/ScriptedVmPeer.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <gtest/gtest.h>

using namespace jdbg;
using dbgtest::ScriptedVmPeer;

namespace {

class SessionLink : public ::testing::Test {
protected:
    // Every test needs the simulator channel open on primary. ALinkThatDoesNotOpenIsReported
    // closes it again on purpose.
    void SetUp() override { ASSERT_TRUE(primary.OpenSimulator()); }
    // Resets the session before the other members go, while peer, clock and primary still exist.
    void TearDown() override { session.reset(); }

    // The peer answers each command from the table; a command not in it
    // gets no reply.
    void Answer(std::map<uint16_t, Bytes> replies)
    {
        // replies is captured by value because the handler outlives Answer. A command missing from
        // the table gets no delivery, which is how a timeout is scripted.
        peer.SetOnWrite([replies](const Bytes &request) {
            const auto it = replies.find(PacketCommand(request.data(), int(request.size()), 1));
            if (it != replies.end())
                ScriptedVmPeer::Deliver(it->second);
        });
    }
    std::vector<uint16_t> Commands()
    {
        // The command of every packet the peer received, in order of writing.
        std::vector<uint16_t> out;
        for (const ScriptedVmPeer::Write &w : peer.Writes())
            out.push_back(PacketCommand(w.bytes.data(), int(w.bytes.size()), 1));
        return out;
    }
    static RspSync Sync()
    {
        // The heap, reference, string-cache and thread sizes are the totals the memory rows divide
        // by: 4000, 200, 50 and 4.
        RspSync sync;
        sync.codeBase = 0x1000;
        sync.maxBreakpoints = 12;
        sync.heapSize = 4000;
        sync.refCount = 200;
        sync.stringCacheSize = 50;
        sync.threadCount = 4;
        sync.protocolVersion = 259;
        return sync;
    }

    vylatest::ManualLinkTime clock;
    vylatest::AnsweringUserInteraction user;
    ScriptedVmPeer peer{&clock};
    TComm primary;
    dbgtest::RecordingHost host;
    std::unique_ptr<TJavaDebugger> session = std::make_unique<TJavaDebugger>(host);
};

TEST_F(SessionLink, ConnectingClearsTheVmsBreakpointsAndTakesItsLimit)
{
    // Connecting sends SYNC and, after the reply, one SETBREAK. That SETBREAK carries mode 2, the
    // clear of the VM's breakpoints.
    Answer({{REQ_SYNC, Sync().Encode(1)}, {REQ_SETBREAK, RspStatus{}.Encode(1)}});
    ASSERT_TRUE(session->ConnectToTarget()) << user.texts.join("|").toStdString();
    EXPECT_TRUE(session->IsConnected());
    EXPECT_EQ(session->MaxBreakpoints(), 12u);
    EXPECT_EQ(session->CodeBase(), 0x1000u);
    ASSERT_EQ(Commands(), (std::vector<uint16_t>{REQ_SYNC, REQ_SETBREAK}));
    const ReqSetBreak clear = ReqSetBreak::Decode(peer.Writes()[1].bytes.data(), int(peer.Writes()[1].bytes.size()), 1);
    EXPECT_EQ(clear.mode, 2);
    EXPECT_EQ(session->SessionState(), 0);
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(SessionLink, ASyncWithoutReplyTerminatesAndLeavesNoLink)
{
    // SYNC gets no reply, so the connect fails, ends with TERM and leaves the session with no
    // link, no state and no debugging.
    Answer({{REQ_TERM, EncodeEmpty(RSP_TERM, 1)}});
    EXPECT_FALSE(session->ConnectToTarget());
    const std::vector<uint16_t> commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), REQ_SYNC);
    EXPECT_EQ(commands.back(), REQ_TERM);
    EXPECT_FALSE(session->IsConnected());
    EXPECT_EQ(session->Link(), nullptr);
    EXPECT_EQ(session->CurrentLink(), nullptr);
    EXPECT_EQ(session->SessionState(), 0);
    EXPECT_FALSE(session->IsDebugging());
}

// The questions that open a link of their own close it again, and the
// stop asks the open link first and then a new one.
TEST_F(SessionLink, OneRequestLinksAreClosedAfterwards)
{
    Answer({{REQ_SYNC, Sync().Encode(1)},
            {REQ_SETBREAK, RspStatus{}.Encode(1)},
            {REQ_GETVMRUNNING, RspGetVmRunning{1}.Encode(1)},
            {REQ_TERM, EncodeEmpty(RSP_TERM, 1)}});
    // Asking whether the program runs opens a link of its own, sends only GETVMRUNNING, and closes
    // that link afterwards.
    EXPECT_TRUE(session->IsProgramRunning());
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{REQ_GETVMRUNNING}));
    EXPECT_EQ(session->Link(), nullptr);

    ASSERT_TRUE(session->ConnectToTarget());
    // Writes made up to and during the connect are counted so they can be cut off, leaving only
    // what StopVM sends.
    const size_t before = peer.Writes().size();
    EXPECT_EQ(session->StopVM(), 1);
    std::vector<uint16_t> after = Commands();
    after.erase(after.begin(), after.begin() + long(before));
    // StopVM sends TERM twice: once on the open link, then on a new one. It returns 1 and leaves
    // no link.
    EXPECT_EQ(after, (std::vector<uint16_t>{REQ_TERM, REQ_TERM}));
    EXPECT_EQ(session->Link(), nullptr);
    EXPECT_FALSE(session->IsConnected());
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(SessionLink, WithoutJavaIniTheLinkIsNotMadeAndTheStatusLineSaysWhy)
{
    // Without Java.ini, CreateDbgPlugin throws error 7 whose user text ends in the reason after
    // '\f', and it is not marked as shown.
    host.hasJavaIni = false;
    try {
        session->CreateDbgPlugin();
        FAIL() << "no error";
    } catch (const EJavaError &e) {
        EXPECT_EQ(e.Code(), 7);
        EXPECT_TRUE(e.UserText().endsWith("\f\"Java.ini\" not found")) << e.UserText().toStdString();
        EXPECT_FALSE(e.Shown());
    }
    EXPECT_EQ(session->Link(), nullptr);
    // The error is not for the message box: the start ends with the
    // reason on the status line, never without a word.
    session->StartDebugging(QStringLiteral("/nowhere/Main.debug"));
    EXPECT_FALSE(session->IsDebugging());
    EXPECT_TRUE(peer.Writes().empty());
    EXPECT_TRUE(user.texts.isEmpty());
    ASSERT_FALSE(host.statusTexts.isEmpty());
    // On the status line the title and reason are joined by ": " instead of the '\f' used for
    // message boxes, and nothing is written to the VM.
    EXPECT_EQ(host.statusTexts.last(), "Java VM Interface Error: \"Java.ini\" not found");
}

TEST_F(SessionLink, ALinkThatDoesNotOpenIsReported)
{
    // With the channel closed, starting reports through one message box with the hand icon,
    // checked in the 0xF0 icon bits of the flags.
    primary.Close();
    session->StartDebugging(QStringLiteral("/nowhere/Main.debug"));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], "Java VM Interface Error\fNot connected to remote VM");
    EXPECT_EQ(user.lastFlags & 0xF0u, unsigned(MB_ICONHAND));
    EXPECT_FALSE(session->IsDebugging());
    EXPECT_EQ(session->Link(), nullptr);
}

// The memory rows with the VM's figures, and "n/a" where the VM reports a
// size of 0 (no share can be taken of nothing).
TEST_F(SessionLink, MemoryStatusRowsFollowTheVmsFigures)
{
    struct Case {
        const char *name;
        RspSync sync;
        std::vector<std::pair<QString, QString>> rows;
    };
    RspSync empty = Sync();
    empty.heapSize = 0;
    empty.refCount = 0;
    empty.stringCacheSize = 0;
    empty.threadCount = 0;
    // Each share is free times 100 over total, with the fraction dropped: 1000 of 4000 is 25%, and
    // 67 of 200 is 33.5, shown as 33%. A total of 0 shows "n/a" with the figures still given.
    const Case cases[] = {
        {"figures",
         Sync(),
         {{"Total memory size", "1048576 bytes"},
          {"Binary size", "777 bytes"},
          {"Free heap", "25%  [1000 of 4000 bytes]"},
          {"Free references (in Heap)", "33%  [67 of 200]"},
          {"Free strings cache (in Heap)", "100%  [50 of 50 entries]"},
          {"Free threads", "75%  [3 of 4]"},
          {"Max breakpoints", "12"}}},
        {"sizes of 0",
         empty,
         {{"Total memory size", "1048576 bytes"},
          {"Binary size", "777 bytes"},
          {"Free heap", "n/a  [1000 of 0 bytes]"},
          {"Free references (in Heap)", "n/a  [67 of 0]"},
          {"Free strings cache (in Heap)", "n/a  [50 of 0 entries]"},
          {"Free threads", "n/a  [3 of 0]"},
          {"Max breakpoints", "12"}}},
    };
    // Binary size is taken from the host, so it reads 777 bytes in both cases.
    host.binariesSize = 777;
    for (const Case &c : cases) {
        // Each case gets a fresh session and cleared texts, so its connect starts anew and its one
        // message can be counted.
        session = std::make_unique<TJavaDebugger>(host);
        user.texts.clear();
        Answer({{REQ_SYNC, c.sync.Encode(1)},
                {REQ_SETBREAK, RspStatus{}.Encode(1)},
                {REQ_GETMEMSTAT, RspGetMemStat{1000, 67, 50, 3}.Encode(1)}});
        ASSERT_TRUE(session->ConnectToTarget()) << c.name;
        session->ShowMemoryStatus();
        // No windows were set on the session, and the test reads its windows as
        // TPlainDebuggerWindows, which records the rows and sends one message headed "Java VM
        // Memory Status".
        const auto &rows = static_cast<TPlainDebuggerWindows &>(session->Windows()).MemoryRows();
        EXPECT_EQ(rows, c.rows) << c.name;
        ASSERT_EQ(user.texts.size(), 1) << c.name;
        EXPECT_TRUE(user.texts[0].startsWith("Java VM Memory Status\f")) << c.name;
    }
}

} // namespace
