// The Ethernet transport against a scripted controller on 127.0.0.1: the
// discovery goes straight to the panel's port, everything else as in the
// field. Real sockets, real time.
#include "foundation/CommandLine.h"
#include "foundation/Dump.h"
#include "tests/device/ethernet/EthernetFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

using namespace vylatest;

namespace {

// Turns a hex string into raw bytes; the rows below use it for the exact frames the panel must
// receive.
QByteArray H(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Each test gets one panel listening on loopback, with the channel aimed straight at its port, so
// enumeration finds exactly that panel.
class EthernetLink : public EthernetFixture {
protected:
    void SetUp() override
    {
        // The panel sets its ok flag only once its sockets, wake pipe and thread all exist;
        // without this check a broken panel would show up later as timeouts instead of a plain
        // failure.
        ASSERT_TRUE(panel.ok());
        MakeChannel(QHostAddress(QHostAddress::LocalHost), panel.Port());
    }
    bool EnumerateAndOpen()
    {
        // The && keeps Open from running when enumeration found anything but the single panel.
        return comm->EnumerateEthernet() == 1 && Open();
    }
    EthernetPanel panel;
};

TEST_F(EthernetLink, LogsInWithEachMethodSendingTheExpectedAnswer)
{
    // One login case: the method the panel announces and greets with, the password the user gives,
    // and the bytes the panel must receive as the answer.
    struct Row {
        const char *name;
        uint8_t method;
        const char *password;
        QByteArray wire; // empty: nothing is sent
        // When set, the panel sends its greeting in two pieces 50 ms apart, so the client has to
        // join them before it can answer.
        bool split = false;
    };
    // Each non-empty wire has the layout the panel's own ExpectedAnswerLocked builds: two header
    // bytes, the method byte, then the answer with every 0xAA byte sent twice, as the "with AA"
    // rows show.
    const std::vector<Row> rows = {
        {"no password", 0, "", QByteArray()},
        {"plain", 1, "abcd1234", H("AA240161626364313233340" "0")},
        {"crc32", 2, "abcd1234", H("AA24022FD16032")},
        {"crc32 with AA", 2, "pw0013", H("AA240211AAAA0AC0")},
        {"md5", 3, "abcd1234", H("AA2403C419EDB028B7BB20701C2EEDA5F28E30")},
        {"md5 with AA", 3, "qwerty12", H("AA240363BC6717AFA66D40A95E2D12AEAAAAF449")},
        {"md5, greeting split 5 + 13", 3, "abcd1234", H("AA2403C419EDB028B7BB20701C2EEDA5F28E30"), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RemakeChannel();
        panel.SetMethod(row.method);
        // A non-empty expected answer makes the panel compare against the row's bytes instead of
        // computing its own; the empty one of the first row leaves the computed answer in use.
        panel.SetExpectedAnswer(row.wire);
        panel.SetSplitGreeting(row.split);
        user.password = QString::fromLatin1(row.password);
        // Counts are taken before the row because the user and the panel outlive the loop; the
        // checks below then see only this row's prompts and answers.
        const int promptsBefore = user.Prompts();
        const int answersBefore = int(panel.LoginAnswers().size());
        ASSERT_EQ(comm->EnumerateEthernet(), 1);
        ASSERT_TRUE(Open()) << comm->ErrorMessage().toStdString();
        EXPECT_TRUE(ethernet->IsLoggedIn());
        EXPECT_TRUE(comm->IsOpen());
        EXPECT_EQ(comm->EthernetDeviceIndex(), 0);
        EXPECT_TRUE(comm->GetEthernetDevice(0)->usable);
        // Method 0 logs in without a password, so only the other methods prompt, once each.
        EXPECT_EQ(user.Prompts() - promptsBefore, row.method == 0 ? 0 : 1);
        const QList<QByteArray> answers = panel.LoginAnswers();
        if (row.wire.isEmpty()) {
            EXPECT_EQ(answers.size(), answersBefore);
        } else {
            ASSERT_EQ(answers.size(), answersBefore + 1);
            EXPECT_EQ(answers.last().toHex(), row.wire.toHex());
            // The key is the serial number as the discovery reply carries it: 24 bytes,
            // zero-padded, so "A-0001" followed by 18 zero bytes.
            EXPECT_EQ(ethernet->RememberedCount("A-0001" + QByteArray(18, '\0')), 1);
        }
        ASSERT_TRUE(comm->Close());
        // Closing brings the login state back to 0, so the next row logs in from the start.
        EXPECT_EQ(ethernet->LoginState(), 0);
    }
}

TEST_F(EthernetLink, RefusedPasswordIsForgottenAndAskedForAgain)
{
    panel.SetMethod(2);
    panel.SetPassword("right123");
    user.password = "right123";
    ASSERT_TRUE(EnumerateAndOpen());
    // The first Open has no remembered password and so prompts once.
    ASSERT_EQ(user.Prompts(), 1);
    ASSERT_TRUE(comm->Close());
    // The remembered password logs in again without a prompt.
    ASSERT_TRUE(Open());
    EXPECT_EQ(user.Prompts(), 1);
    ASSERT_TRUE(comm->Close());

    // The panel's password changed: the answer is refused.
    panel.SetPassword("other456");
    // The panel now works out the CRC answer from the new password, so the remembered answer no
    // longer matches and the panel refuses it.
    EXPECT_FALSE(Open());
    EXPECT_EQ(comm->ErrorCode(), 32u);
    EXPECT_EQ(comm->ErrorMessage(), "Invalid password.");
    EXPECT_FALSE(comm->IsOpen());
    EXPECT_FALSE(comm->GetEthernetDevice(0)->usable);
    // The refused password is no longer remembered, which is why the next Open prompts.
    EXPECT_EQ(ethernet->RememberedCount("A-0001" + QByteArray(18, '\0')), 0);
    EXPECT_EQ(ethernet->LoginState(), 0);

    // The next Open asks again, and the new password works.
    user.password = "other456";
    ASSERT_TRUE(Open()) << comm->ErrorMessage().toStdString();
    EXPECT_EQ(user.Prompts(), 2);
    EXPECT_TRUE(comm->GetEthernetDevice(0)->usable);
}

TEST_F(EthernetLink, GreetingWithAnotherMethodGetsNothing)
{
    struct Row {
        uint8_t announced;
        int greeting;
    };
    // Each pair is the method the discovery reply announces and the one the greeting names: 7 is
    // outside the methods the panel handles, and {0, 2} greets with a challenge although no login
    // was announced.
    for (Row row : {Row{3, 1}, Row{3, 7}, Row{0, 2}}) {
        SCOPED_TRACE(testing::Message() << int(row.announced) << " " << row.greeting);
        RemakeChannel();
        panel.SetMethod(row.announced);
        panel.SetGreetingMethod(row.greeting);
        user.password = "secret12";
        const int connections = panel.Connections();
        ASSERT_EQ(comm->EnumerateEthernet(), 1);
        EXPECT_FALSE(Open());
        EXPECT_EQ(comm->ErrorCode(), 36u);
        EXPECT_EQ(comm->ErrorMessage(), "Device asked for an unexpected login method.");
        // Exactly one connection per row: the client connects, reads the greeting and gives up
        // without answering.
        EXPECT_EQ(panel.Connections(), connections + 1);
        EXPECT_FALSE(comm->GetEthernetDevice(0)->usable);
        EXPECT_FALSE(ethernet->IsEntryUsable(0));
        EXPECT_FALSE(comm->IsOpen());
    }
    // Nothing at all came after any of the connects.
    EXPECT_TRUE(panel.LoginAnswers().isEmpty());
    // The panel records session bytes only after a login succeeds, so an empty record also shows
    // that no row got that far.
    EXPECT_TRUE(panel.SessionBytes().isEmpty());
}

TEST_F(EthernetLink, AccessChecksStopBeforeAnyConnection)
{
    // No password given.
    panel.SetMethod(1);
    user.password.clear();
    ASSERT_EQ(comm->EnumerateEthernet(), 1);
    EXPECT_FALSE(Open());
    // Code 31 comes before any connection: the announced method needs a password and the user gave
    // none.
    EXPECT_EQ(comm->ErrorCode(), 31u);
    EXPECT_EQ(comm->ErrorMessage(), "No password entered.");
    EXPECT_FALSE(comm->GetEthernetDevice(0)->usable);

    // Another client address is the only one permitted.
    panel.SetMethod(0);
    // The discovery reply now names a permitted address other than the client's, so the client
    // stops itself with code 34.
    panel.SetAddresses(0xC0000207, 0);
    EXPECT_FALSE(Open());
    EXPECT_EQ(comm->ErrorCode(), 34u);
    EXPECT_EQ(comm->ErrorMessage(), "\nAccess to Vyla is restricted to <b>192.0.2.7</b>.");
    EXPECT_FALSE(comm->GetEthernetDevice(0)->usable);

    // Neither refusal reached the panel's TCP listener.
    EXPECT_EQ(panel.Connections(), 0);
    // The machine's own address is permitted.
    panel.SetAddresses(0x7F000001, 0);
    EXPECT_TRUE(Open()) << comm->ErrorMessage().toStdString();
}

TEST_F(EthernetLink, TakingOverAnotherComputersConnectionIsAsked)
{
    // A non-zero connected address in the discovery reply means another computer holds the panel,
    // which makes Open ask the user before connecting.
    panel.SetAddresses(0, 0xC0000209);
    ASSERT_EQ(comm->EnumerateEthernet(), 1);
    // The scripted user answers no, so Open fails, marks the device refused and never connects.
    user.answers = {IDNO};
    bool asked = false;
    EXPECT_FALSE(Open(0, &asked));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(comm->GetEthernetDevice(0)->refused);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0],
              "Device is connected to a different computer\fThe Vyla is connected to a different computer with IP "
              "number <b>192.0.2.9</b> currently.\n\nDo you want to terminate this connection and to connect to the "
              "device now?");
    EXPECT_EQ(user.lastFlags, 308u);
    EXPECT_EQ(panel.Connections(), 0);

    // Answering yes lets Open go on; the question is asked again, hence two texts in all.
    user.answers = {IDYES};
    ASSERT_TRUE(Open(0, &asked)) << comm->ErrorMessage().toStdString();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(comm->GetEthernetDevice(0)->refused);
    EXPECT_EQ(user.texts.size(), 2);
}

TEST_F(EthernetLink, FailuresAndLimitsGiveTheirCodes)
{
    // Nothing open yet.
    EXPECT_FALSE(ethernet->Close());
    // Both Close and Write report 30 while no session is open.
    EXPECT_EQ(comm->ErrorCode(), 30u);
    const uint8_t nop = 0x27;
    EXPECT_FALSE(ethernet->Write(&nop, 1));
    EXPECT_EQ(comm->ErrorCode(), 30u);

    comm->SetTimeout(500);
    // The reply timeout does not go below 1000 ms: a timeout of 500 gives 1000, while 3000 is kept
    // as it is.
    EXPECT_EQ(ethernet->ReplyTimeout(), 1000);
    comm->SetTimeout(3000);
    EXPECT_EQ(ethernet->ReplyTimeout(), 3000);

    ASSERT_EQ(comm->EnumerateEthernet(), 1);
    // Only index 0 exists after this enumeration, so asking for index 5 fails with 27.
    EXPECT_FALSE(Open(5));
    EXPECT_EQ(comm->ErrorCode(), 27u);

    // The state query goes unanswered.
    panel.SetSilent(true);
    EXPECT_FALSE(Open());
    // The unanswered state query ends the Open with 35; it comes before the TCP connect, so the
    // panel counts no connection.
    EXPECT_EQ(comm->ErrorCode(), 35u);
    EXPECT_EQ(comm->ErrorMessage(), "Device doesn't respond.");
    EXPECT_EQ(panel.Connections(), 0);
}

TEST_F(EthernetLink, RefusedConnectionEndsTheOpenAtOnce)
{
    // A state query answered by a controller whose TCP port is closed: the
    // discovery and state query go to a UDP-only stand-in on another port.
    EthernetPanel udpOnly;
    ASSERT_TRUE(udpOnly.ok());
    const uint16_t port = udpOnly.Port();
    // The fixture's commands and channel are dropped so that the channel made below is built by
    // the factory aimed at udpOnly.
    commands.reset();
    comm.reset();
    // Besides building the backend, the factory keeps a pointer to it in ethernet so the test can
    // still reach it.
    SetEthernetBackendFactory([this, port](TComm &c) {
        auto e = std::make_unique<TEthernet>(c, QHostAddress(QHostAddress::LocalHost), port);
        ethernet = e.get();
        return e;
    });
    // Returns once the panel thread has closed its TCP listener (or after 5 s); UDP answers go on,
    // so only the connect is refused.
    udpOnly.StopListening();
    comm = std::make_unique<TComm>(0);
    ASSERT_EQ(comm->EnumerateEthernet(), 1);
    EXPECT_FALSE(Open());
    EXPECT_EQ(comm->ErrorCode(), 35u);
    // The refused connect shows as error 35 with the system's ECONNREFUSED kept as the system
    // code.
    EXPECT_EQ(comm->SystemCode(), ECONNREFUSED);
}

TEST_F(EthernetLink, RequestsTravelByteExactFromEveryThread)
{
    // After a method-0 acceptance the panel sends these bytes in the same queued piece as its
    // greeting.
    panel.SetAfterAcceptance("XY");
    ASSERT_TRUE(EnumerateAndOpen());
    // Bytes in the same segment as the acceptance are queued.
    ASSERT_TRUE(RunEventsUntil([&] { return comm->RxCount() >= 2; }));
    uint8_t first[2] = {};
    ASSERT_EQ(comm->ReadTimeout(first, 2, 100), 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(first), 2), "XY");

    // From the GUI thread.
    EXPECT_EQ(commands->SendNop(), go_ack);
    const uint8_t data[2] = {0x01, 0x02};
    EXPECT_EQ(commands->WriteFlashBlock(data, 2, 0x0100), go_ack);
    // From a worker, while the GUI thread keeps its events running.
    std::atomic<bool> done{false};
    cmd_result_t nop = go_timeout, block = go_timeout;
    // The worker repeats the two requests; join comes only after the GUI thread has kept its
    // events running until done is set.
    std::thread worker([&] {
        nop = commands->SendNop();
        block = commands->WriteFlashBlock(data, 2, 0x0100);
        done = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(nop, go_ack);
    EXPECT_EQ(block, go_ack);
    // One request pair as the panel records it: the no-operation frame, then the two-byte block at
    // 0x0100. Both threads sent it, so the record must hold it twice, in order.
    const QByteArray expected = H("AA27") + H("AA7C57010000020102F9");
    EXPECT_EQ(panel.SessionBytes().toHex(), (expected + expected).toHex());
}

// A worker's run of requests as a transfer sends them: short and full
// blocks, data with 0xAA (doubled on the wire) and a no-operation between,
// each frame on the wire exactly as built and each answered.
TEST_F(EthernetLink, AWorkersRequestsReachTheControllerInOrderAndWhole)
{
    ASSERT_TRUE(EnumerateAndOpen());
    struct Block {
        int size;
        uint8_t fill;
        uint16_t offset;
    };
    // Sizes 1, 2, 512, 512 and 300, fills that include 0xAA, at offsets that follow each other: 4
    // + 512 = 516 and 516 + 512 = 1028.
    const Block blocks[] = {{1, 0x00, 0}, {2, 0xAA, 2}, {512, 0x11, 4}, {512, 0xAA, 516}, {300, 0x5A, 1028}};
    std::vector<cmd_result_t> results;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < 20; ++round)
            for (const Block &b : blocks) {
                const std::vector<uint8_t> data(size_t(b.size), b.fill);
                results.push_back(commands->WriteFlashBlock(data.data(), b.size, b.offset));
                results.push_back(commands->SendNop());
            }
        done = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }, 60000));
    worker.join();
    // 20 rounds of 5 blocks, each a write and a no-operation, give 200 results, and every one must
    // be an acknowledgement.
    EXPECT_EQ(std::count(results.begin(), results.end(), go_ack), qsizetype(results.size()));
    EXPECT_EQ(results.size(), size_t(200));
    // The digest covers every byte the panel received after login, in order, so a byte lost,
    // added, reordered or left undoubled changes it.
    EXPECT_EQ(QCryptographicHash::hash(panel.SessionBytes(), QCryptographicHash::Md5).toHex().toStdString(),
              "3b3c76eaf807ab3ae0d72196be9472bb");
}

// Once logged in, the thread that waits for a reply reads it off the
// session itself: replies of every length, with 0xAA among their bytes,
// arrive whole and in order, on a worker and on the GUI thread.
TEST_F(EthernetLink, RepliesReachTheWaitingThreadWholeAndInOrder)
{
    ASSERT_TRUE(EnumerateAndOpen());
    // Requests start only once replies are read off the GUI thread.
    ASSERT_TRUE(RunEventsUntil([&] { return ethernet->ReadsOffGuiThread(); }));
    struct Read {
        int count;
        uint16_t offset;
    };
    // The check below expects byte i to be (offset + i) & 0xFF, so 2 bytes at 0x00A9 are A9 AA and
    // 256 bytes at 0x20AA start with AA: several reads carry 0xAA in their replies.
    const Read reads[] = {{1, 0x0000}, {2, 0x00A9}, {255, 0x1000}, {256, 0x20AA}, {512, 0x3001}, {1024, 0x0000}};
    // Faults are gathered as text rather than asserted, so the worker thread never fails the test
    // itself; each list is reported after its run ends.
    const auto readAll = [&](QStringList &faults) {
        for (int round = 0; round < 5; ++round)
            for (const Read &r : reads) {
                std::vector<uint8_t> got(size_t(r.count), 0);
                const cmd_result_t result = commands->ReadFlashBlock(got.data(), r.count, r.offset);
                bool same = result == go_ack;
                for (int i = 0; same && i < r.count; ++i)
                    same = got[size_t(i)] == uint8_t((r.offset + i) & 0xFF);
                if (!same)
                    faults << QStringLiteral("%1 bytes at %2: %3").arg(r.count).arg(r.offset).arg(int(result));
                if (commands->SendNop() != go_ack)
                    faults << QStringLiteral("no-operation after %1 bytes").arg(r.count);
            }
    };
    QStringList workerFaults, guiFaults;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        readAll(workerFaults);
        done = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_TRUE(workerFaults.isEmpty()) << workerFaults.join('\n').toStdString();
    // The same reads then run on the GUI thread, after the worker's are done.
    readAll(guiFaults);
    EXPECT_TRUE(guiFaults.isEmpty()) << guiFaults.join('\n').toStdString();
    // Nothing is left queued once every request had its reply.
    EXPECT_EQ(comm->RxCount(), 0);
}

// Bytes the controller sends while no request waits are queued in the
// order they came.
TEST_F(EthernetLink, BytesNobodyWaitsForAreQueuedInOrder)
{
    ASSERT_TRUE(EnumerateAndOpen());
    ASSERT_TRUE(RunEventsUntil([&] { return ethernet->ReadsOffGuiThread(); }));
    QByteArray sent;
    // The pieces "0;" to "49;" make 140 bytes: ten of two bytes and forty of three.
    for (int i = 0; i < 50; ++i) {
        const QByteArray piece = QByteArray::number(i) + ';';
        sent += piece;
        // Called from the test thread, wire queues the piece and wakes the panel through its pipe.
        panel.controller.wire(piece);
    }
    ASSERT_TRUE(RunEventsUntil([&] { return comm->RxCount() >= sent.size(); }));
    QByteArray got(sent.size(), '\0');
    ASSERT_EQ(comm->ReadTimeout(reinterpret_cast<uint8_t *>(got.data()), int(got.size()), 100), int(got.size()));
    EXPECT_EQ(got, sent);
    // A request after them has its reply.
    EXPECT_EQ(commands->SendNop(), go_ack);
}

// A worker waiting for a late reply hears of a cancel at once, and of the
// controller ending the session.
TEST_F(EthernetLink, AWorkerWaitingForAReplyHearsOfCancelAndOfTheSessionsEnd)
{
    ASSERT_TRUE(EnumerateAndOpen());
    ASSERT_TRUE(RunEventsUntil([&] { return ethernet->ReadsOffGuiThread(); }));
    // Replies now wait 20 s, longer than the time checked below.
    panel.controller.replyDelayMs = 20000;
    const auto waitingWorker = [&](const std::function<void()> &interrupt) {
        // The frame count taken first lets the wait below see that the worker's request has
        // reached the panel before the interrupt is sent.
        const int before = int(panel.controller.Frames().size());
        std::atomic<bool> done{false};
        cmd_result_t result = go_ack;
        QElapsedTimer waited;
        std::thread worker([&] {
            result = commands->SendNop();
            done = true;
        });
        EXPECT_TRUE(RunEventsUntil([&] { return int(panel.controller.Frames().size()) > before; }));
        waited.start();
        interrupt();
        EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
        worker.join();
        // Far below the reply's delay, however loaded the machine.
        EXPECT_LT(waited.elapsed(), 10000);
        return result;
    };
    // A cancel ends the wait with go_stop_send and leaves the channel open.
    EXPECT_EQ(waitingWorker([&] { commands->CancelTransfer(); }), go_stop_send);
    EXPECT_TRUE(comm->IsOpen());
    // The panel dropping the session ends the wait without an acknowledgement and then closes the
    // channel.
    EXPECT_NE(waitingWorker([&] { panel.CloseSession(); }), go_ack);
    ASSERT_TRUE(RunEventsUntil([&] { return !comm->IsOpen(); }));
    EXPECT_EQ(ethernet->LoginState(), 0);
    // With the delay cleared, the next request reconnects and logs in again.
    panel.controller.replyDelayMs = 0;
    EXPECT_EQ(commands->SendNop(), go_ack);
    EXPECT_TRUE(ethernet->IsLoggedIn());
}

TEST_F(EthernetLink, ControllerEndingTheSessionClosesTheChannelUntilTheNextRequest)
{
    ASSERT_TRUE(EnumerateAndOpen());
    panel.CloseSession();
    ASSERT_TRUE(RunEventsUntil([&] { return !comm->IsOpen(); }));
    EXPECT_EQ(ethernet->LoginState(), 0);
    // A closed channel reports -1 as its device index.
    EXPECT_EQ(comm->EthernetDeviceIndex(), -1);
    // The next request opens and logs in again.
    EXPECT_EQ(commands->SendNop(), go_ack);
    EXPECT_EQ(session.opens, 1);
    // Two connections: the first login and the one the no-operation made.
    EXPECT_EQ(panel.Connections(), 2);
    EXPECT_TRUE(ethernet->IsLoggedIn());
}

TEST_F(EthernetLink, StateRepliesAreTakenOnlyFromTheController)
{
    panel.SetMethod(1);
    panel.SetPassword("secret12");
    user.password = "secret12";
    ASSERT_TRUE(EnumerateAndOpen());
    ASSERT_EQ(user.Prompts(), 1);

    // Another local host answers the state socket: nothing changes, and
    // its reply does not count as the controller's.
    panel.SetSilent(true);
    // The forged reply goes to the port the client last sent a state query from.
    const uint16_t statePort = panel.LastQueryPort();
    ASSERT_NE(statePort, 0);
    ASSERT_TRUE(EthernetPanel::SendDatagramFrom("127.0.0.5", statePort,
                                                EthernetPanel::Reply("EVIL", 0, 0xC0000207, 0xC0000209)));
    EXPECT_FALSE(ethernet->Ping());
    ASSERT_TRUE(ethernet->CurrentEntry().has_value());
    EXPECT_EQ(ethernet->CurrentEntry()->SerialText(), "A-0001");
    EXPECT_EQ(ethernet->CurrentEntry()->method, 1u);
    EXPECT_TRUE(IsZeroAddress(ethernet->CurrentEntry()->permitted));
    EXPECT_TRUE(ethernet->CurrentEntry()->HasPassword());

    // The controller at the address now reports another serial number: the
    // password was the other controller's.
    panel.SetSilent(false);
    ASSERT_TRUE(comm->Close());
    panel.SetSerial("A-0002");
    ASSERT_TRUE(Open()) << comm->ErrorMessage().toStdString();
    // The changed serial number makes the client prompt again, naming the new serial.
    EXPECT_EQ(user.Prompts(), 2);
    EXPECT_EQ(user.promptSerials.last(), "A-0002");
}

TEST_F(EthernetLink, DebugLogShowsTheExchangeButNoSecret)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The log goes to a file inside the temporary directory, removed with it.
    TDump dump(dir.filePath("Debug_eth.log"));
    SetDebugDump(&dump);
    const unsigned areas = GetDebugAreas();
    // Only the Ethernet area is logged; the previous areas are put back before the log is read.
    SetDebugAreas(dbg_eth);
    RemakeChannel(); // reads the switch
    panel.SetMethod(3);
    panel.SetPassword("abcd1234");
    user.password = "abcd1234";
    ASSERT_TRUE(EnumerateAndOpen());
    EXPECT_EQ(commands->SendNop(), go_ack);
    // The second login uses method 1, whose answer is the plain password followed by a zero byte.
    RemakeChannel();
    panel.SetMethod(1);
    panel.SetPassword("qwerty12");
    user.password = "qwerty12";
    ASSERT_TRUE(EnumerateAndOpen());
    SetDebugAreas(areas);
    // The dump is detached before its file is read.
    SetDebugDump(nullptr);

    QFile file(dump.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_TRUE(log.contains("Got 1 bytes")) << log.constData();
    EXPECT_TRUE(log.contains("------------"));
    // The method-3 answer is logged with its 16 bytes masked, the method-1 answer with its 9 bytes
    // (8 password bytes and the zero) masked.
    EXPECT_TRUE(log.contains("AA 24 03 ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **")) << log.constData();
    EXPECT_TRUE(log.contains("AA 24 01 ** ** ** ** ** ** ** ** **")) << log.constData();
    EXPECT_TRUE(log.contains("06 23 06"));
    // Each secret is looked for as raw bytes, as spaced hex and as unspaced hex, upper-cased to
    // match either case in the log.
    for (const QByteArray &secret : {QByteArray("abcd1234"), QByteArray("qwerty12"), H("C419EDB028B7BB20701C2EEDA5F28E30"),
                                    H("6162636431323334"), H("717765727479313200")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toHex().constData();
        EXPECT_FALSE(log.toUpper().contains(secret.toHex(' ').toUpper())) << secret.toHex().constData();
        EXPECT_FALSE(log.toUpper().contains(secret.toHex().toUpper())) << secret.toHex().constData();
    }
}

TEST_F(EthernetLink, RebootReconnectsWhenTheControllerIsBack)
{
    ASSERT_TRUE(EnumerateAndOpen());
    // The panel drops the session 50 ms after the reboot frame and turns away queries and
    // connections for 1500 ms.
    panel.controller.rebootMs = 1500;
    std::atomic<bool> done{false};
    cmd_result_t result = go_timeout;
    std::thread worker([&] {
        // Reboot runs on a worker so the GUI thread can keep its events running while the panel
        // restarts.
        result = commands->Reboot(0, QString(), false);
        done = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }, 20000));
    worker.join();
    EXPECT_EQ(result, go_ack);
    EXPECT_TRUE(comm->IsOpen());
    EXPECT_TRUE(ethernet->IsLoggedIn());
    // The second connection is the one made after the restart.
    EXPECT_EQ(panel.Connections(), 2);
    EXPECT_EQ(commands->SendNop(), go_ack);
}

// A caller that names the panel finds it again after the restart by the
// name field of its discovery reply, which ends at its first zero byte.
TEST_F(EthernetLink, RebootFindsTheNamedControllerAgain)
{
    ASSERT_TRUE(EnumerateAndOpen());
    panel.controller.rebootMs = 1500;
    std::atomic<bool> done{false};
    cmd_result_t result = go_timeout;
    std::thread worker([&] {
        // The name given is the serial number the panel reports.
        result = commands->Reboot(0, QStringLiteral("A-0001"), false);
        done = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_EQ(result, go_ack);
    EXPECT_TRUE(comm->IsOpen());
    EXPECT_EQ(commands->SendNop(), go_ack);
}

} // namespace
