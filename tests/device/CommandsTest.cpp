// Request framing, replies, time-outs, the request catalogue and the
// restart requests, against the scripted controller.
#include "tests/device/LinkFixture.h"

#include "foundation/GuiThread.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

using namespace vylatest;

namespace {

QByteArray Join(const QList<QByteArray> &frames)
{
    QByteArrayList hex;
    for (const auto &f : frames)
        hex.append(f.toHex(' ').toUpper());
    return hex.join(" | ");
}

} // namespace

using Framing = LinkFixture;

TEST_F(Framing, DoublesIntroducersAfterTheFirstByteUnlessRaw)
{
    ASSERT_TRUE(OpenUsb());
    const QByteArray request = Hex("AA41AA42");
    panel.Expect(request, Hex("06"));
    EXPECT_EQ(commands->Send(request, 200), go_ack);
    panel.Expect(request, Hex("06"));
    EXPECT_EQ(commands->SendRaw(reinterpret_cast<const uint8_t *>(request.constData()), 4), go_ack);
    const auto writes = panel.Writes();
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0], Hex("AA41AAAA42"));
    EXPECT_EQ(writes[1], Hex("AA41AA42"));
    EXPECT_TRUE(panel.Mismatches().isEmpty()) << panel.Mismatches().join("\n").toStdString();
}

// What goes on the wire, byte for byte, for requests with and without 0xAA in
// every place: first, runs of it, last, only in a long block.
TEST_F(Framing, WireBytesOfRequestsWithIntroducersAnywhere)
{
    ASSERT_TRUE(OpenUsb());
    QByteArray block = Hex("AA5758000001F4");
    for (int i = 0; i < 500; ++i)
        block.append(char(i % 7 == 3 ? 0xAA : i % 251));
    QByteArray blockOnWire;
    for (qsizetype i = 0; i < block.size(); ++i) {
        blockOnWire.append(block[i]);
        if (i > 0 && uint8_t(block[i]) == 0xAA)
            blockOnWire.append(block[i]);
    }
    QByteArray plain = Hex("AA5758");
    for (int i = 0; i < 300; ++i)
        plain.append(char(i % 0xA0));
    struct Case {
        const char *name;
        QByteArray request;
        bool raw;
        QByteArray wire;
        QByteArray heard = {}; // what the controller makes of a raw request's pairs
    } cases[] = {
        {"introducer alone", Hex("AA"), false, Hex("AA")},
        {"no other 0xAA", Hex("AA2710"), false, Hex("AA2710")},
        {"a run after the first", Hex("AAAAAA"), false, Hex("AAAAAAAAAA")},
        {"last byte", Hex("AA4142AA"), false, Hex("AA4142AAAA")},
        {"no introducer", Hex("41AA42"), false, Hex("41AAAA42")},
        {"block", block, false, blockOnWire},
        {"plain block", plain, false, plain},
        {"raw keeps them single", Hex("AA41AAAA42AA"), true, Hex("AA41AAAA42AA"), Hex("AA41AA42AA")},
    };
    for (const Case &c : cases) {
        panel.ClearLog();
        panel.Expect(c.heard.isEmpty() ? c.request : c.heard, Hex("06"));
        const auto *bytes = reinterpret_cast<const uint8_t *>(c.request.constData());
        const cmd_result_t r = c.raw ? commands->SendRaw(bytes, int(c.request.size())) : commands->Send(c.request, 200);
        EXPECT_EQ(r, go_ack) << c.name;
        const auto writes = panel.Writes();
        ASSERT_EQ(writes.size(), 1) << c.name;
        EXPECT_EQ(writes[0].toHex(), c.wire.toHex()) << c.name;
    }
    EXPECT_TRUE(panel.Mismatches().isEmpty()) << panel.Mismatches().join("\n").toStdString();
}

TEST_F(Framing, RepliesCondenseIntoOneResult)
{
    commands->SetReplyLog(true);
    ASSERT_TRUE(OpenUsb());
    struct Case {
        const char *name;
        uint16_t expected;
        bool acceptFinal;
        const char *reply;
        cmd_result_t result;
        int remaining;
        const char *data;
        int exitPoint;
    } cases[] = {
        {"bare BLACK", 0, false, "04", go_bl_ack, 0, "", 8},
        {"bare letter", 0, false, "41", go_unexpected, 0, "", 8},
        {"bare NACK", 0, false, "15", go_nack, 0, "", 8},
        {"bare OVR", 0, false, "19", go_overrun, 0, "", 8},
        {"bare EERR", 0, false, "10", go_eeprom_err, 0, "", 8},
        {"bare CSERR", 0, false, "17", go_checksum_err, 0, "", 8},
        {"bare XOFF", 0, false, "13", go_unexpected, 0, "", 8},
        {"data", 2, false, "06123406", go_ack, 0, "1234", 8},
        {"data without final byte", 2, false, "061234", go_timeout, 0, "1234", 10},
        {"data refused", 2, false, "15", go_nack, 2, "", 8},
        {"data XON first", 2, false, "11", go_unexpected, 2, "", 8},
        {"data BLACK framed", 2, false, "04123404", go_bl_ack, 0, "1234", 8},
        {"prefixed", 10 | kLengthPrefixed, false, "06000361626306", go_ack, 3, "616263", 8},
        {"prefixed too long", 10 | kLengthPrefixed, false, "06000B", go_unexpected, 10, "", 10},
        {"prefixed empty", 10 | kLengthPrefixed, false, "06000006", go_ack, 0, "", 8},
        {"accept final", 100, true, "06414206", go_ack, 98, "4142", 9},
        {"accept final BLACK", 100, true, "06414204", go_bl_ack, 98, "4142", 9},
        {"silence", 0, false, "", go_timeout, 0, "", 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray request = Hex("AA58");
        panel.Expect(request, Hex(c.reply));
        uint8_t buffer[128] = {};
        uint16_t expected = c.expected;
        const cmd_result_t r =
            commands->Transfer(reinterpret_cast<const uint8_t *>(request.constData()), 2, 200, buffer, expected,
                               c.acceptFinal, false);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(expected, c.remaining);
        const QByteArray data = Hex(c.data);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(buffer), data.size()), data);
        EXPECT_EQ(LastExit(), c.exitPoint);
        EXPECT_FALSE(session.busy.load());
    }
    EXPECT_TRUE(panel.Mismatches().isEmpty());
}

TEST_F(Framing, StopAndClosedPortEndAWaitingRequest)
{
    commands->SetReplyLog(true);
    ASSERT_TRUE(OpenUsb());
    const QByteArray request = Hex("AA59");
    for (int closeIt = 0; closeIt < 2; ++closeIt) {
        panel.ClearLog();
        panel.Expect(request, QByteArray()); // silence
        // The clock stands still until this thread has stepped in: it jumps
        // whenever the waiting request is idle, and a busy machine can keep
        // this thread away for longer than that.
        const uint64_t hold = clock.AddEvent(clock.NowMs());
        cmd_result_t r = go_success;
        std::thread worker([&] { r = commands->Send(request, 60000); });
        while (panel.Frames().isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (closeIt)
            comm->Close();
        else
            commands->CancelTransfer();
        worker.join();
        clock.RemoveEvent(hold);
        if (closeIt) {
            EXPECT_EQ(r, go_sys_err);
            EXPECT_EQ(LastExit(), 6);
        } else {
            EXPECT_EQ(r, go_stop_send);
            EXPECT_EQ(LastExit(), 10);
            EXPECT_TRUE(commands->StopRequested());
        }
    }
}

namespace {

// A simulated firmware behind the simulator channel whose start-up step ends
// when the link clock reaches `startedAt`: what comes before is dropped,
// each frame after it is acknowledged.
class StartingFirmware final : public ISimulatorChannelHost {
public:
    explicit StartingFirmware(int64_t startedAt) : startedAt_(startedAt) {}
    bool SendToChannel(int, const uint8_t *data, int n, int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        writtenAt_.push_back(LinkNowMs());
        if (!FirmwareStarting() && data != nullptr && n > 0) {
            static const uint8_t ack = 0x06;
            TComm::Primary()->AppendBytes(&ack, 1);
        }
        return true;
    }
    void AbortChannel(int) override {}
    bool FirmwareStarting() const override { return LinkNowMs() < startedAt_; }
    std::vector<int64_t> WrittenAt()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writtenAt_;
    }

private:
    const int64_t startedAt_;
    std::mutex mutex_;
    std::vector<int64_t> writtenAt_;
};

} // namespace

// A request to a simulated firmware that is still starting waits for its
// start-up step, a bounded while; a cancel ends the wait with nothing sent.
TEST_F(Framing, ARequestWaitsForTheSimulatedFirmwareToStart)
{
    const QByteArray nop = Hex("AA27");
    const struct {
        const char *name;
        int64_t startsAfterMs;
        bool cancel;
        cmd_result_t result;
        int64_t earliestWrite; // ms after the request
        int64_t latestWrite;   // -1: nothing written
    } cases[] = {
        {"started", 0, false, go_ack, 0, 10},
        {"starts soon", 300, false, go_ack, 300, 4999},
        {"never starts: asked after the bound", 3600000, false, go_timeout, 5000, 3599999},
        {"cancelled", 3600000, true, go_stop_send, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t asked = clock.NowMs();
        StartingFirmware firmware(asked + c.startsAfterMs);
        ISimulatorChannelHost *previous = SetSimulatorChannelHost(&firmware);
        ASSERT_TRUE(comm->OpenSimulator());
        cmd_result_t r = go_success;
        if (c.cancel) {
            // The clock stands still, the request waiting, until the cancel.
            const uint64_t hold = clock.AddEvent(clock.NowMs());
            std::thread worker([&] { r = commands->Send(nop, 250); });
            // Bounded, so that a request that never starts fails the case
            // instead of holding the run until its time-out.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!session.busy.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(session.busy.load()) << "the request never started";
            commands->CancelTransfer();
            clock.RemoveEvent(hold);
            worker.join();
        } else {
            r = commands->Send(nop, 250);
        }
        EXPECT_EQ(r, c.result);
        EXPECT_FALSE(session.busy.load());
        const std::vector<int64_t> written = firmware.WrittenAt();
        if (c.latestWrite < 0) {
            EXPECT_TRUE(written.empty());
        } else {
            ASSERT_EQ(written.size(), 1u);
            EXPECT_GE(written[0] - asked, c.earliestWrite);
            EXPECT_LE(written[0] - asked, c.latestWrite);
        }
        comm->Close();
        SetSimulatorChannelHost(previous);
    }
}

TEST_F(Framing, TimeOutFollowsTheByteTimeAndRestartsWithEachByte)
{
    session.baud = 9600;
    ASSERT_TRUE(OpenUsb());
    // 7-byte request, 256 bytes expected, base 1000 ms: 1000 + 15 x 263.
    const QByteArray request = Hex("AA7C52000000FF");
    ASSERT_EQ(request.size(), 7);
    uint8_t buffer[256];
    auto onWorker = [](const std::function<void()> &fn) { std::thread(fn).join(); };
    panel.Expect(request, QByteArray());
    int64_t start = clock.NowMs();
    uint16_t expected = 256;
    onWorker([&] {
        EXPECT_EQ(commands->Transfer(reinterpret_cast<const uint8_t *>(request.constData()), 7, 1000, buffer,
                                     expected),
                  go_timeout);
    });
    EXPECT_EQ(clock.NowMs() - start, 4945);

    // An ACK after 3000 ms starts the time-out again.
    panel.Expect(request, Hex("06"), 3000);
    start = clock.NowMs();
    expected = 256;
    onWorker([&] {
        EXPECT_EQ(commands->Transfer(reinterpret_cast<const uint8_t *>(request.constData()), 7, 1000, buffer,
                                     expected),
                  go_timeout);
    });
    EXPECT_EQ(clock.NowMs() - start, 3000 + 4945);

    // The time-out counts the request as built, not as doubled on the wire.
    const QByteArray doubled = Hex("AA41AA42");
    panel.Expect(doubled, QByteArray());
    start = clock.NowMs();
    onWorker([&] { EXPECT_EQ(commands->Send(doubled, 100), go_timeout); });
    EXPECT_EQ(clock.NowMs() - start, 100 + 15 * 4);

    // A stored rate no line can run at does not divide by zero.
    for (int rate : {0, 5, -1}) {
        session.baud = rate;
        panel.Expect(request, QByteArray());
        start = clock.NowMs();
        expected = 256;
        onWorker([&] {
            EXPECT_EQ(commands->Transfer(reinterpret_cast<const uint8_t *>(request.constData()), 7, 1000, buffer,
                                         expected),
                      go_timeout);
        });
        EXPECT_EQ(clock.NowMs() - start, 1000 + 263) << rate;
    }
}

TEST_F(Framing, RetriesOnlyTimeOutsWithSomeData)
{
    ASSERT_TRUE(OpenUsb());
    const QByteArray request = Hex("AA3F55");
    uint8_t buffer[20];
    for (int i = 0; i < 3; ++i)
        panel.Expect(request, Hex("0601")); // some data, then nothing
    uint16_t expected = 20;
    EXPECT_FALSE(commands->TransferRetry(reinterpret_cast<const uint8_t *>(request.constData()), 3, 200, buffer,
                                         expected));
    EXPECT_EQ(panel.Frames().size(), 3); // a fourth would be a mismatch
    EXPECT_TRUE(panel.Mismatches().isEmpty());
    EXPECT_EQ(expected, 19);

    panel.ClearLog();
    panel.Expect(request, QByteArray()); // nothing at all: no retry
    panel.Expect(request, Hex("15"));
    expected = 20;
    EXPECT_FALSE(commands->TransferRetry(reinterpret_cast<const uint8_t *>(request.constData()), 3, 200, buffer,
                                         expected));
    EXPECT_EQ(panel.Frames().size(), 1);

    EXPECT_FALSE(panel.ScriptDone()); // the NACK was never asked for
    panel.Expect(request, Hex("0601")); // first NACK consumed next; then data, then a full reply
    panel.Expect(request, Hex("06") + QByteArray(20, 'z') + Hex("06"));
    panel.ClearLog();
    expected = 20;
    EXPECT_FALSE(commands->TransferRetry(reinterpret_cast<const uint8_t *>(request.constData()), 3, 200, buffer,
                                         expected)); // NACK: no retry
    EXPECT_EQ(panel.Frames().size(), 1);
    panel.ClearLog();
    expected = 20;
    EXPECT_TRUE(commands->TransferRetry(reinterpret_cast<const uint8_t *>(request.constData()), 3, 200, buffer,
                                        expected));
    EXPECT_EQ(panel.Frames().size(), 2);
    EXPECT_EQ(expected, 0);
    EXPECT_EQ(buffer[19], 'z');
}

TEST_F(Framing, DebugSwitchesLogRequestAndReply)
{
    commands->SetRequestLog(true);
    commands->SetReplyLog(true);
    ASSERT_TRUE(OpenUsb());
    panel.Expect(Hex("AA41AA42"), Hex("06"));
    EXPECT_EQ(commands->Send(Hex("AA41AA42"), 200), go_ack);
    const QStringList lines = Log();
    EXPECT_TRUE(lines.contains("Cmd-TX: Start sending 5 bytes: [AA]A[AA][AA]B")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("Cmd-RX: go_ack (8)"));
    EXPECT_TRUE(lines.contains("Cmd-RX: Got [06] "));
}

TEST_F(Framing, SerialKindWithoutPortAsksForOneByThePage)
{
    commands->SetReplyLog(true);
    AnsweringUserInteraction ui;
    session.kind = pk_serial;
    session.hasPort = false;
    EXPECT_EQ(GetActiveRibbonPage(), -1);
    static int page = 6;
    RegisterRibbonPageQuery([](void *) { return page; }, nullptr);
    EXPECT_EQ(commands->SendNop(), go_sys_err);
    EXPECT_EQ(LastExit(), 1);
    page = 2;
    EXPECT_EQ(commands->SendNop(), go_sys_err);
    // The query is safe from a worker too.
    int fromWorker = 0;
    std::thread([&] { fromWorker = GetActiveRibbonPage(); }).join();
    EXPECT_EQ(fromWorker, 2);
    RegisterRibbonPageQuery(nullptr, nullptr);
    ASSERT_EQ(ui.texts.size(), 2);
    EXPECT_EQ(ui.texts[0], "No COM port specified\fPlease select a serial port first.");
    EXPECT_TRUE(ui.texts[1].startsWith("No COM port specified\fPlease select a serial port on the <A "
                                       "href=\"GoRibbon:DeviceAP\">"));
    EXPECT_EQ(ui.lastFlags, unsigned(MB_ICONHAND));
    EXPECT_TRUE(panel.Frames().isEmpty());

    // With a port the request opens it on demand.
    session.hasPort = true;
    EXPECT_EQ(commands->SendNop(), go_ack);
    EXPECT_EQ(comm->PortKind(), pk_serial);
}

TEST_F(Framing, PendingRateSwitchesTheSerialPortAtTheFirstReplyByte)
{
    session.kind = pk_serial;
    session.baud = 9600;
    commands->SetController(2, 20);
    EXPECT_TRUE(commands->SetBaudRate(115200));
    EXPECT_EQ(panel.Frames().value(0), Hex("AA494200" "0001C200"));
    EXPECT_EQ(panel.serialRateChanges, QList<int>{115200});
    EXPECT_EQ(commands->PendingBaudRate(), 0);
}

TEST_F(Framing, AttentionAndTerminalMode)
{
    ASSERT_TRUE(OpenUsb());
    bool terminal = true;
    session.simulator = true;
    EXPECT_EQ(commands->GetAttention(terminal, true), go_ack);
    EXPECT_FALSE(terminal);
    EXPECT_TRUE(panel.Frames().isEmpty());

    session.simulator = false;
    panel.terminalMode = true;
    EXPECT_EQ(commands->GetAttention(terminal, true), go_ack);
    EXPECT_TRUE(terminal);
    EXPECT_TRUE(commands->EndTerminalMode());
    EXPECT_EQ(panel.Writes().last(), Hex("1B7B21654E64"));

    panel.ClearLog();
    EXPECT_EQ(commands->GetAttention(terminal, true), go_ack);
    EXPECT_FALSE(terminal);
    EXPECT_EQ(Join(panel.Frames()), "1B 7B 21 61 | AA 27");

    // A NOP that times out is sent once more.
    panel.ClearLog();
    panel.InjectFault(Fault::Silence);
    EXPECT_EQ(commands->GetAttention(terminal, false), go_ack);
    EXPECT_EQ(Join(panel.Frames()), "AA 27 | AA 27");
}

TEST(ScriptedControllerStandalone, FedBytesAreAnsweredThroughTheSink)
{
    std::mutex m;
    std::condition_variable cv;
    QByteArray replies;
    ScriptedController panel; // goes first: its thread uses the above
    panel.wire = [&](const QByteArray &b) {
        std::lock_guard<std::mutex> lock(m);
        replies += b;
        cv.notify_all();
    };
    panel.Feed(Hex("AA27"));
    panel.Feed(Hex("AA433F44"));
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return replies.size() >= 7; });
    EXPECT_EQ(replies, Hex("06" "0601E0011006"));
}
// Reboot over Ethernet finds the restarted panel by its name: the 24-byte
// field ends at its first zero byte.
TEST(ProjectWrite, DeviceNameFieldEndsAtTheFirstZero)
{
    struct Case {
        QByteArray field;
        const char *name;
    } cases[] = {
        {QByteArray("Panel A\0garbage after it", 24), "Panel A"},
        {QByteArray("Exactly twenty-four char"), "Exactly twenty-four char"},
        {QByteArray("Longer than the field of 24"), "Longer than the field of"},
        {QByteArray(24, '\0'), ""},
        {QByteArray("short"), "short"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCommands::DeviceNameText(c.field).toStdString(), c.name);
}

// Two NOPs, the second only while the port has not failed.
TEST_F(Framing, SendNopTwice)
{
    ASSERT_TRUE(OpenUsb());
    panel.Expect(Hex("AA27"), Hex("06"));
    panel.Expect(Hex("AA27"), Hex("06"));
    commands->SendNopTwice();
    EXPECT_EQ(panel.Frames(), (QList<QByteArray>{Hex("AA27"), Hex("AA27")}));
    EXPECT_TRUE(panel.ScriptDone());

    // A port that cannot be opened: one try, no second.
    comm->Close();
    panel.ClearLog();
    panel.usbOpenError = EACCES;
    session.openTries = 0;
    commands->SendNopTwice();
    EXPECT_TRUE(commands->PortFailed());
    EXPECT_EQ(session.openTries.load(), 1);
    EXPECT_TRUE(panel.Frames().isEmpty());
    EXPECT_TRUE(panel.Writes().isEmpty());
}

namespace {

// The real clock, except that one thread, once woken with its data already
// waiting, finds the clock moved on by a minute: a machine so loaded that
// the reader ran long after the reply had come.
class LaggingClock : public ILinkTimeSource {
public:
    LaggingClock() { previous_ = SetLinkTimeSource(this); }
    ~LaggingClock() override { SetLinkTimeSource(previous_); }
    int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + offset_.load();
    }
    bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadlineMs,
                   const std::function<bool()> &wake) override
    {
        while (!wake()) {
            const int64_t left = deadlineMs - NowMs();
            if (left <= 0)
                return wake();
            cv.wait_for(lock, std::chrono::milliseconds(left));
        }
        if (std::this_thread::get_id() == lagging_ && !lagged_.exchange(true))
            offset_ += 60000;
        return true;
    }
    void CallAt(int64_t dueMs, std::function<void()> fn) override
    {
        const int64_t delay = std::clamp<int64_t>(dueMs - NowMs(), 0, 0x7fffffff);
        PostMainThreadCall(TPostTarget::Application, [delay, fn = std::move(fn)]() mutable {
            QTimer::singleShot(int(delay), QCoreApplication::instance(), std::move(fn));
        });
    }
    // The next wake of the calling thread with its data there comes late.
    void LagNextWake()
    {
        lagging_ = std::this_thread::get_id();
        lagged_ = false;
    }
    bool Lagged() const { return lagged_.load(); }

private:
    ILinkTimeSource *previous_ = nullptr;
    std::atomic<int64_t> offset_{0};
    std::atomic<std::thread::id> lagging_{};
    std::atomic<bool> lagged_{true};
};

} // namespace

TEST(TransferUnderLoad, AReplyThatCameIsReadHoweverLateItsReaderWakes)
{
    LaggingClock clock;
    ScriptedController panel;
    panel.Install();
    TComm comm(0);
    FakeSession session;
    session.comm = &comm;
    TCommands commands(comm, &session);
    panel.replyDelayMs = 50;
    ASSERT_TRUE(comm.EnumerateUsb() > 0 && comm.OpenUsb(0, false));
    // A flash read: the reply (data and checksum) comes in 50 ms; its reader
    // wakes a minute later. The link made progress: the reply counts.
    std::vector<uint8_t> block(64);
    cmd_result_t result = go_success;
    std::thread([&] {
        clock.LagNextWake();
        result = commands.ReadFlashBlock(block.data(), int(block.size()), 0x100);
    }).join();
    EXPECT_TRUE(clock.Lagged());
    EXPECT_EQ(result, go_ack);
    // Nothing at all from the panel still ends in the time-out.
    const QByteArray request = Hex("AA41");
    panel.Expect(request, QByteArray());
    std::thread([&] { result = commands.Send(request, 100); }).join();
    EXPECT_EQ(result, go_timeout);
    comm.Close();
}
