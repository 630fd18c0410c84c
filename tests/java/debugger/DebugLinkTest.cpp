// The debug link and the VM event thread against a scripted VM on the real
// channel 1 path of the device link (the simulator's), on the manual clock.
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaErrors.h"
#include "java/debugger/VMThread.h"
#include "tests/java/debugger/RecordingSession.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/java/debugger/ScriptedVmPeer.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>


using namespace jdbg;
using dbgtest::ScriptedVmPeer;

namespace {

// Waits for a state another thread brings about while the link clock stands.
void WaitRealTime(const std::function<bool()> &pred)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class DebugLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(primary.OpenSimulator());
        Connect();
    }
    // A new link and its event thread, as the session makes them: the link
    // first, since a thread without one ends at once.
    void Connect(const QString &logPath = QString())
    {
        if (link)
            link->SetVMThread(nullptr);
        thread.reset();
        session.link = nullptr;
        link = std::make_unique<TDbgPlugin>(logPath);
        session.link = link.get();
        thread = std::make_unique<TVMThread>(session);
        link->SetVMThread(thread.get());
        link->SetByteOrder(1);
    }
    // Holds the link clock until the link's next write, so that times
    // measured from now are exact; `reply` answers the writes.
    int64_t HoldClockUntilWrite(std::function<Bytes(const Bytes &request)> reply = {})
    {
        const int64_t now = LinkNowMs();
        const uint64_t pin = clock.AddEvent(now);
        auto released = std::make_shared<std::atomic<bool>>(false);
        peer.SetOnWrite([this, pin, released, reply](const Bytes &request) {
            if (!released->exchange(true))
                clock.RemoveEvent(pin);
            if (reply) {
                const Bytes answer = reply(request);
                if (!answer.empty())
                    ScriptedVmPeer::Deliver(answer);
            }
        });
        return now;
    }
    void OpenLink() { ASSERT_TRUE(link->Open("USB")); }
    void TearDown() override
    {
        if (link)
            link->SetVMThread(nullptr);
        thread.reset();
        if (link)
            link->Close();
        session.link = nullptr;
        link.reset();
    }
    // Answers every request with `reply` (the request's own bytes in).
    void AnswerWith(std::function<Bytes(const Bytes &request)> reply)
    {
        peer.SetOnWrite([reply](const Bytes &request) {
            const Bytes answer = reply(request);
            if (!answer.empty())
                ScriptedVmPeer::Deliver(answer);
        });
    }
    bool Pump(const std::function<bool()> &pred) { return vylatest::PumpUntil(clock, pred, 5000); }

    vylatest::ManualLinkTime clock;
    vylatest::AnsweringUserInteraction user;
    ScriptedVmPeer peer{&clock};
    TComm primary;
    dbgtest::RecordingSession session;
    std::unique_ptr<TDbgPlugin> link;
    std::unique_ptr<TVMThread> thread;
};

TEST_F(DebugLink, OnlyHarmlessRequestsAreWrittenTwice)
{
    OpenLink();
    struct Case {
        const char *name;
        std::function<bool()> request;
        size_t writes;
    };
    const Case cases[] = {
        {"memstat", [&] { return link->CmdGetMemStat(); }, 2},
        {"inspect", [&] { uint32_t v; return link->CmdInspect(1, 0, 0, v); }, 2},
        {"clear breakpoint", [&] { return link->CmdSetBreak(0x100, 0, 0, 0); }, 2},
        {"set breakpoint", [&] { return link->CmdSetBreak(0x100, 0, 0, 1); }, 1},
        {"run", [&] { return link->CmdRun(0, 0); }, 1},
        {"step", [&] { return link->CmdStep(3, 0x10, 0); }, 1},
        {"term", [&] { return link->CmdTerm(); }, 1},
    };
    for (const Case &c : cases) {
        const size_t before = peer.Writes().size();
        const int64_t t0 = HoldClockUntilWrite();
        EXPECT_FALSE(c.request()) << c.name;
        const auto writes = peer.Writes();
        ASSERT_EQ(writes.size() - before, c.writes) << c.name;
        EXPECT_EQ(writes[before].at - t0, 0) << c.name;
        if (c.writes == 2) {
            // The manual clock moves on when every waiter is idle; a requester
            // woken at the period's end but not yet scheduled is no waiter, so
            // on a loaded machine the event thread's next poll may pass first.
            EXPECT_GE(writes[before + 1].at - t0, 500) << c.name;
            EXPECT_LT(writes[before + 1].at - t0, 520) << c.name;
            EXPECT_EQ(writes[before + 1].bytes, writes[before].bytes) << c.name;
        }
        EXPECT_GE(LinkNowMs() - t0, 1000) << c.name;
        EXPECT_LT(LinkNowMs() - t0, 1100) << c.name;
    }
    EXPECT_TRUE(user.texts.isEmpty());
}

// One stray byte on the channel: a request without an answer still gives
// up after its two periods, the byte goes, and the next reply is whole.
TEST_F(DebugLink, AStrayByteIsDroppedAndDoesNotStretchTheTimeOut)
{
    OpenLink();
    ScriptedVmPeer::Deliver(Bytes{0x42});
    const int64_t t0 = HoldClockUntilWrite();
    EXPECT_FALSE(link->CmdGetMemStat());
    EXPECT_GE(LinkNowMs() - t0, 1000);
    EXPECT_LT(LinkNowMs() - t0, 1100 + TDbgPlugin::kLoneByteMs);
    // The event thread drops it; on a busy machine it may not have yet.
    EXPECT_TRUE(Pump([&] { return link->BytesWaiting() == 0; }));
    AnswerWith([](const Bytes &) { return RspGetMemStat{0x4321, 0, 0, 0}.Encode(1); });
    ASSERT_TRUE(link->CmdGetMemStat());
    EXPECT_EQ(link->MemStat().freeHeap, 0x4321u);
    EXPECT_TRUE(user.texts.isEmpty());
}

// A stray byte before each request, one behind most replies: the stray
// ones go after their quiet time and every reply is taken whole.
TEST_F(DebugLink, StrayBytesAmongRepliesCostNoReplyByte)
{
    OpenLink();
    ScriptedVmPeer::Deliver(Bytes{0x42});
    for (uint32_t round = 1; round <= 3; ++round) {
        const bool trailing = round < 3;
        Bytes reply = RspGetMemStat{0x100 + round, 0, 0, 0}.Encode(1);
        if (trailing)
            reply.push_back(uint8_t(0x42 + round));
        const int64_t t0 = HoldClockUntilWrite();
        // The reply comes once the stray byte has gone, well before the
        // request gives up.
        const uint64_t pin = clock.AddEvent(t0 + 2 * TDbgPlugin::kReplyTimeoutMs - 10);
        std::thread vm([&] {
            WaitRealTime([&] { return link->BytesWaiting() == 0; });
            ScriptedVmPeer::Deliver(reply);
            clock.RemoveEvent(pin);
        });
        const bool answered = link->CmdGetMemStat();
        vm.join();
        ASSERT_TRUE(answered) << round;
        EXPECT_EQ(link->MemStat().freeHeap, 0x100 + round);
        EXPECT_EQ(link->BytesWaiting(), trailing ? 1 : 0) << round;
        EXPECT_EQ(link->QueuedPackets(), 0) << round;
    }
    AnswerWith([](const Bytes &) { return RspGetMemStat{0x4321, 0, 0, 0}.Encode(1); });
    ASSERT_TRUE(link->CmdGetMemStat());
    EXPECT_EQ(link->MemStat().freeHeap, 0x4321u);
    EXPECT_TRUE(user.texts.isEmpty());
}

// The request only judges a byte a stray one; the side that frames packets
// drops it, so a reply arriving meanwhile cannot lose a byte to a read from
// the requesting thread. The test reads the channel, as the event thread does.
TEST_F(DebugLink, TheReadingSideDropsTheStrayByte)
{
    link->SetVMThread(nullptr);
    thread.reset();
    OpenLink();
    ScriptedVmPeer::Deliver(Bytes{0x42});
    // Nobody else waits on the link clock: it stands until the request waits.
    const int64_t t0 = LinkNowMs();
    const int64_t judged = t0 + TDbgPlugin::kReplyTimeoutMs + TDbgPlugin::kLoneByteMs;
    // Held while the request waits for the drop.
    const int64_t held = judged + TDbgPlugin::kDropWaitMs / 2;
    const uint64_t pin = clock.AddEvent(held);
    std::atomic<bool> result{false};
    std::thread requester([&] { result = link->CmdGetMemStat(); });
    WaitRealTime([&] { return LinkNowMs() >= held; });
    EXPECT_EQ(LinkNowMs(), held);
    EXPECT_EQ(link->BytesWaiting(), 1) << "the requesting thread read the channel";
    const Bytes reply = RspGetMemStat{0x5150, 0, 0, 0}.Encode(1);
    ScriptedVmPeer::Deliver(reply);
    EXPECT_EQ(link->BytesWaiting(), 1 + int(reply.size()));
    EXPECT_TRUE(link->ReceivePacket());
    clock.RemoveEvent(pin);
    requester.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(link->MemStat().freeHeap, 0x5150u);
    EXPECT_EQ(link->BytesWaiting(), 0);
    EXPECT_EQ(peer.Writes().size(), 1u) << "the reply came before a resend was due";
}

TEST_F(DebugLink, ALateReplyIsTakenAndItsTwinDroppedLater)
{
    OpenLink();
    const int64_t t0 = HoldClockUntilWrite();
    peer.DeliverAt(t0 + 600, RspGetMemStat{0x1234, 5, 6, 7}.Encode(1));
    ASSERT_TRUE(link->CmdGetMemStat());
    EXPECT_EQ(link->MemStat().freeHeap, 0x1234u);
    EXPECT_EQ(link->MemStat().freeThreads, 7);
    // Written again at 500 ms; on a loaded machine the reply can already
    // be waiting when the link looks at 500, and then it takes it at once.
    EXPECT_GE(peer.Writes().size(), 1u);
    EXPECT_LE(peer.Writes().size(), 2u);
    EXPECT_GE(LinkNowMs() - t0, 600);
    EXPECT_LT(LinkNowMs() - t0, 700);

    // The answer to a second copy arrives; the next request does not take it.
    ScriptedVmPeer::Deliver(RspGetMemStat{0x9999, 1, 1, 1}.Encode(1));
    ASSERT_TRUE(Pump([&] { return link->QueuedPackets() == 1; }));
    AnswerWith([](const Bytes &) { return RspGetMemStat{0x4321, 0, 0, 0}.Encode(1); });
    ASSERT_TRUE(link->CmdGetMemStat());
    EXPECT_EQ(link->MemStat().freeHeap, 0x4321u);

    // A stale reply of the very command asked.
    AnswerWith([](const Bytes &) { return Bytes(); });
    ScriptedVmPeer::Deliver(RspInspect{99, 1}.Encode(1));
    ASSERT_TRUE(Pump([&] { return link->QueuedPackets() == 1; }));
    AnswerWith([](const Bytes &) { return RspInspect{5, 1}.Encode(1); });
    uint32_t value = 0, valid = 0;
    ASSERT_TRUE(link->CmdInspect(1, 0, 2, value, &valid));
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(valid, 1u);
}

TEST_F(DebugLink, ErrorRepliesRaiseAndLeaveTheQueueEmpty)
{
    OpenLink();
    struct Case {
        uint16_t reply;
        int code;
        QString text;
    };
    const Case cases[] = {
        {RSP_PORT_NOT_OPEN, 4, "Debug port not open."},
        {RSP_VM_NOT_RUNNING, 7, "Java VM is not running."},
    };
    for (const Case &c : cases) {
        AnswerWith([&](const Bytes &) { return EncodeEmpty(c.reply, 1); });
        try {
            link->CmdGetMemStat();
            ADD_FAILURE() << c.reply;
        } catch (const EJavaError &e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_TRUE(e.UserText().endsWith(c.text)) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("TDbgPlugin::SendRequest() - "));
        }
        EXPECT_EQ(link->QueuedPackets(), 0);
    }
    AnswerWith([](const Bytes &) { return EncodeEmpty(RSP_VM_NOT_RUNNING, 1); });
    EXPECT_FALSE(link->CmdGetVMRunning());
    AnswerWith([](const Bytes &) { return RspGetVmRunning{1}.Encode(1); });
    EXPECT_TRUE(link->CmdGetVMRunning());
    AnswerWith([](const Bytes &) { return EncodeEmpty(RSP_PORT_NOT_OPEN, 1); });
    EXPECT_THROW(link->CmdGetVMRunning(), EJavaError);
}

TEST_F(DebugLink, GarbledFramesAreDroppedAndLongOnesCut)
{
    OpenLink();
    // Length fields 0 to 3 are two bytes of garbage each.
    AnswerWith([](const Bytes &) {
        Bytes b = {0, 0, 1, 0, 2, 0, 3, 0};
        const Bytes reply = RspGetMemStat{0x77, 1, 2, 3}.Encode(1);
        b.insert(b.end(), reply.begin(), reply.end());
        return b;
    });
    ASSERT_TRUE(link->CmdGetMemStat());
    EXPECT_EQ(link->MemStat().freeHeap, 0x77u);

    // A 400-byte reply: 300 bytes are kept (too few for its elements), the
    // rest is read away and the next packet frames correctly.
    RspGetArray big;
    big.arrayLength = 96;
    big.count = 96;
    big.elementSize = 4;
    big.elements.assign(384, 0x11);
    const Bytes bigBytes = big.Encode(1);
    ASSERT_EQ(bigBytes.size(), 400u);
    AnswerWith([&](const Bytes &) { return bigBytes; });
    try {
        link->CmdGetArray(96, 0, 0x40000010, 4);
        ADD_FAILURE();
    } catch (const EJavaError &e) {
        EXPECT_EQ(e.Code(), 4);
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("TDbgPlugin::CmdGetArray()"));
    }
    AnswerWith([](const Bytes &) { return RspGetMemStat{0x88, 1, 2, 3}.Encode(1); });
    ASSERT_TRUE(link->CmdGetMemStat());
    EXPECT_EQ(link->MemStat().freeHeap, 0x88u);
}

TEST_F(DebugLink, RequestsCarryTheirPayloadsAndTheCodeBase)
{
    OpenLink();
    RspSync sync;
    sync.codeBase = 0xA0700100;
    sync.maxBreakpoints = 16;
    sync.debugBufferSize = 64;
    sync.protocolVersion = 259;
    AnswerWith([&](const Bytes &request) -> Bytes {
        const uint16_t command = PacketCommand(request.data(), int(request.size()), 1);
        if (command == REQ_SYNC)
            return sync.Encode(1);
        if (command == REQ_PAUSE)
            return {};
        return EncodeEmpty(uint16_t(command + 1), 1);
    });
    ASSERT_TRUE(link->CmdSync());
    EXPECT_EQ(link->CodeBase(), 0xA0700100u);
    EXPECT_EQ(link->RefTagMask(), 0x40000000u);
    ASSERT_TRUE(link->CmdRun(1, 0x64));
    ASSERT_TRUE(link->CmdRun(0, 0));
    ASSERT_TRUE(link->CmdStep(4, 0x70, 1));
    ASSERT_TRUE(link->CmdPause());
    ASSERT_TRUE(link->CmdSetString(0x40000020, 1, QString::fromUtf8("añ")));
    EXPECT_THROW(link->CmdStep(5, 0, 0), EJavaError);
    const auto w = peer.Writes();
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(ReqRun::Decode(w[1].bytes.data(), int(w[1].bytes.size()), 1).runTo, 0xA0700164u);
    EXPECT_EQ(ReqRun::Decode(w[2].bytes.data(), int(w[2].bytes.size()), 1).runTo, 0u);
    const ReqStep step = ReqStep::Decode(w[3].bytes.data(), int(w[3].bytes.size()), 1);
    EXPECT_EQ(step.command, REQ_STEPINTO);
    EXPECT_EQ(step.target, 0xA0700170u);
    EXPECT_EQ(w[4].bytes, EncodeEmpty(REQ_PAUSE, 1));
    // 8-bit characters go as UTF-8, counted in bytes.
    const ReqSetString text = ReqSetString::Decode(w[5].bytes.data(), int(w[5].bytes.size()), 1, false);
    EXPECT_EQ(text.start, 1);
    EXPECT_EQ(text.units, (std::vector<uint16_t>{'a', 0xC3, 0xB1}));
}

TEST_F(DebugLink, TheLogNamesEachPacketTakenOrWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("VMComm.log");
    const uint64_t pin = clock.AddEvent(LinkNowMs());
    Connect(path);
    clock.Advance(1234);
    RspSync sync;
    sync.protocolVersion = 259;
    HoldClockUntilWrite([&](const Bytes &) { return sync.Encode(1); });
    clock.RemoveEvent(pin);
    OpenLink();
    ASSERT_TRUE(link->CmdSync());
    // A stale reply is dropped unlogged before the next request.
    ScriptedVmPeer::Deliver(RspInspect{1, 1}.Encode(1));
    ASSERT_TRUE(Pump([&] { return link->QueuedPackets() == 1; }));
    AnswerWith([&](const Bytes &) { return RspGetMemStat{0xAB, 1, 2, 3}.Encode(1); });
    ASSERT_TRUE(link->CmdGetMemStat());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    lines = lines.filter(QStringLiteral(" OK "));
    ASSERT_EQ(lines.size(), 4) << lines.join("|").toStdString();
    for (QString &line : lines)
        line = line.mid(line.indexOf(QStringLiteral(" 000"), 0) + 1).remove(u'\r');
    EXPECT_EQ(lines[0], "0001.23 OUT OK              : 0004 0010 [REQ_SYNC] ");
    EXPECT_TRUE(lines[1].contains(" IN  OK              : 003A 0011 [RSP_SYNC] 00000000")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("OUT OK              : 0004 0018 [REQ_GETMEMSTAT] ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("IN  OK              : 000E 0019 [RSP_GETMEMSTAT] AB000000010002000300")) << lines[3].toStdString();
}

TEST_F(DebugLink, UsbWithoutADeviceIsNoConnection)
{
    primary.Close();
    EXPECT_FALSE(link->Open("USB"));
    EXPECT_FALSE(link->IsOpen());
    EXPECT_TRUE(thread->IsEnabled());
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_THROW(link->CmdSync(), EVylaError);
    EXPECT_EQ(TDbgPlugin::SerialSettings("COM7"), "COM7:9600,N,8,1");
    EXPECT_EQ(TDbgPlugin::SerialSettings("/dev/ttyUSB0"), "/dev/ttyUSB0:9600,N,8,1");
}

TEST_F(DebugLink, EventsAreHandledOnTheGuiThreadAndAcknowledged)
{
    OpenLink();
    AnswerWith([](const Bytes &request) -> Bytes {
        if (PacketCommand(request.data(), int(request.size()), 1) == DRESP_PCPOS)
            return EncodeEmpty(DRESP_PCPOS, 1);
        return {};
    });
    ScriptedVmPeer::Deliver(EvPcPos{0xA0700180, 2, 0}.Encode(1));
    ASSERT_TRUE(Pump([&] { return !session.stops.empty(); })) << user.texts.join("|").toStdString();
    EXPECT_EQ(session.stops[0].pc, 0xA0700180u);
    EXPECT_EQ(session.stops[0].reason, 2);
    EXPECT_TRUE(session.stops[0].onGui);
    EXPECT_EQ(session.states, (std::vector<int>{3, 2}));
    ASSERT_EQ(peer.Writes().size(), 1u);
    EXPECT_EQ(peer.Writes()[0].bytes, EncodeEmpty(DRESP_PCPOS, 1));

    ScriptedVmPeer::Deliver(EvProgEnd{0x0132}.Encode(1));
    ASSERT_TRUE(Pump([&] { return !session.ends.empty(); }));
    EXPECT_EQ(session.ends[0], 0x0132);
    EXPECT_EQ(GetVMExitReason(session.ends[0]), "Program has ended");
    EXPECT_EQ(link->QueuedPackets(), 0);

    // A reply at the head stays, and hides an event behind it.
    ScriptedVmPeer::Deliver(RspInspect{1, 1}.Encode(1));
    ScriptedVmPeer::Deliver(EvProgEnd{0x0500}.Encode(1));
    ASSERT_TRUE(Pump([&] { return link->QueuedPackets() == 2; }));
    vylatest::PumpFor(clock, 200);
    EXPECT_EQ(link->QueuedPackets(), 2);
    EXPECT_EQ(session.ends.size(), 1u);
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(DebugLink, AnOverflowEndsTheThreadWithItsMessageUnlessQuiet)
{
    for (bool quiet : {false, true}) {
        Connect();
        OpenLink();
        user.texts.clear();
        thread->SetQuiet(quiet);
        for (int i = 0; i < 11; ++i)
            ScriptedVmPeer::Deliver(RspInspect{uint32_t(i), 1}.Encode(1));
        ASSERT_TRUE(Pump([&] { return thread->Finished(); }));
        vylatest::PumpFor(clock, 50);
        if (quiet)
            EXPECT_TRUE(user.texts.isEmpty());
        else
            EXPECT_EQ(user.texts, QStringList{"VMThread Error\fVMThread terminated."});
        EXPECT_EQ(link->QueuedPackets(), 10);
    }
}

} // namespace

namespace {

// Over a serial line the first 300 bytes of a longer packet are queued and
// the rest of the input is discarded; the next packet frames correctly.
TEST(DebugLinkSerial, LongPacketsAreCutAndTheInputPurged)
{
    vylatest::PtyLine pty;
    ASSERT_TRUE(pty.ok());
    TDbgPlugin link;
    link.SetByteOrder(1);
    ASSERT_TRUE(link.Open(pty.SlavePath()));
    EXPECT_EQ(link.Mode(), 2);
    auto receive = [&] {
        for (int i = 0; i < 500; ++i) {
            link.WaitForInput(10, {});
            if (link.ReceivePacket())
                return true;
        }
        return false;
    };
    RspGetArray big;
    big.arrayLength = big.count = 96;
    big.elementSize = 4;
    big.elements.assign(384, 0x22);
    const Bytes bigBytes = big.Encode(1);
    ASSERT_TRUE(pty.WriteFar(QByteArray(reinterpret_cast<const char *>(bigBytes.data()), int(bigBytes.size()))));
    ASSERT_TRUE(receive());
    EXPECT_EQ(link.QueuedPackets(), 1);
    uint8_t head[TDbgPlugin::kPacketSize];
    link.Lock();
    ASSERT_TRUE(link.PeekPacket(head));
    link.PopPacket();
    link.Unlock();
    EXPECT_EQ(Bytes(head, head + 300), Bytes(bigBytes.begin(), bigBytes.begin() + 300));

    const Bytes end = EvProgEnd{0x0132}.Encode(1);
    ASSERT_TRUE(pty.WriteFar(QByteArray(reinterpret_cast<const char *>(end.data()), int(end.size()))));
    ASSERT_TRUE(receive());
    link.Lock();
    ASSERT_TRUE(link.PeekPacket(head));
    link.Unlock();
    EXPECT_EQ(Bytes(head, head + 6), end);
    link.Close();
}

} // namespace
