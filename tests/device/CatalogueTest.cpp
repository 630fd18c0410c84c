// Every request builder: the frame on the wire, the reply, and what the
// caller gets. One golden table, answered by the scripted controller.
#include "tests/device/LinkFixture.h"

#include <QDate>

#include <functional>

using namespace vylatest;

namespace {

// Renders n bytes as upper-case hex with no separators, so a buffer holding 0xAB and 0xCD reads
// "ABCD", the form the golden expectations are written in.
QString Bytes(const uint8_t *b, int n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(b), n).toHex().toUpper());
}

// Turns a command result into its name through CmdResultName, so a row can expect "go_ack" or
// "go_checksum_err" as text and join it with other fields.
QString Res(cmd_result_t r)
{
    return QString::fromLatin1(CmdResultName(r));
}

// Gives "true" or "false" so a boolean outcome can be joined with out-parameters into the single
// string a row compares.
QString Bool(bool b)
{
    return b ? "true" : "false";
}

// One row of the golden table: the controller family and model to set before the call, the frames
// it must send in order with the scripted reply to each, the call itself, and the text the call
// must return. An empty exchange means the call must send nothing at all.
struct Case {
    const char *name;
    int family;
    int model;
    // Frames (hex, un-doubled) and the scripted reply to each.
    std::vector<std::pair<QByteArray, QByteArray>> exchange;
    // Runs the builder and formats its result together with any out-parameters, so one string
    // comparison checks them all.
    std::function<QString(TCommands &)> call;
    QString expected;
};

// Shorthand for Hex so frame literals stay short; adjacent literals such as "AA4944190302" "00"
// are joined by the compiler before the call, so the split only groups fields for the reader.
QByteArray H(const char *hex)
{
    return Hex(hex);
}

// Appends zero bytes up to size, so "VY1" padded to 24 is three letters and 21 zero bytes. The
// GetSerialNumber row expects plain "VY1", so the padding must not reach the caller. It is only
// used here with sizes larger than the text.
QByteArray Padded(const QByteArray &text, int size)
{
    QByteArray b = text;
    b.append(QByteArray(size - b.size(), '\0'));
    return b;
}

} // namespace

using Catalogue = LinkFixture;

// Each row is checked against the same open link; between rows the log is cleared and the family
// and model are reset, so no row depends on the one before.
TEST_F(Catalogue, GoldenTable)
{
    // Cut with left() to the lengths at which each SD path builder must refuse: 260 for
    // SdGetFileInfo and SdMakeDir, 258 for SdOpenFile. Those rows have empty exchanges, so
    // refusing means nothing reaches the wire.
    const QByteArray longName(300, 'a');
    // Some worked numbers: SetBaudRate(115200) sends 0001C200; SdSeek(3, 100000) sends 000186A0;
    // SendTSN(9) is clamped to 05; a display reply of 01E0 0110 reads as 480x272. A max block size
    // of 0, or no reply, yields 128.
    const std::vector<Case> cases = {
        {"WriteFlashBlock", 3, 38, {{H("AA7C57010000020102F9"), H("06")}},
         [](TCommands &c) { const uint8_t d[] = {1, 2}; return Res(c.WriteFlashBlock(d, 2, 0x0100)); }, "go_ack"},
        {"WriteFlashBlock checksum refused", 3, 38, {{H("AA7C57010000020102F9"), H("17")}},
         [](TCommands &c) { const uint8_t d[] = {1, 2}; return Res(c.WriteFlashBlock(d, 2, 0x0100)); },
         "go_checksum_err"},
        {"ReadFlashBlock good", 3, 38, {{H("AA7C5200100002"), H("06ABCD7506")}},
         [](TCommands &c) { uint8_t b[2] = {}; auto r = c.ReadFlashBlock(b, 2, 0x10); return Res(r) + " " + Bytes(b, 2); },
         "go_ack ABCD"},
        {"ReadFlashBlock wrong checksum still copies", 3, 38, {{H("AA7C5200100002"), H("06ABCD0006")}},
         [](TCommands &c) { uint8_t b[2] = {}; auto r = c.ReadFlashBlock(b, 2, 0x10); return Res(r) + " " + Bytes(b, 2); },
         "go_checksum_err ABCD"},
        {"SetDate Sunday 2 March 2025", 3, 38, {{H("AA4944190302" "00"), H("06")}},
         [](TCommands &c) { return Bool(c.SetDate(QDate(2025, 3, 2))); }, "true"},
        {"SetDateTime from the wall clock", 3, 38, {{H("AA4944190302" "00"), H("06")}, {H("AA49540A141E"), H("06")}},
         [](TCommands &c) {
             // Injects a fixed clock so SetDateTime's frames are predictable: the date frame
             // equals the SetDate row, and the time frame carries 0A 14 1E for 10:20:30.
             c.SetWallClock([] { return QDateTime(QDate(2025, 3, 2), QTime(10, 20, 30)); });
             const bool ok = c.SetDateTime();
             // Clears the injected clock before the row returns, so no later row sees the fixed
             // time.
             c.SetWallClock(nullptr);
             return Bool(ok);
         },
         "true"},
        {"SetTime", 3, 38, {{H("AA49540D2A05"), H("06")}},
         [](TCommands &c) { return Bool(c.SetTime(13, 42, 5)); }, "true"},
        {"SetBaudRate family 2", 2, 20, {{H("AA494200" "0001C200"), H("06")}},
         [](TCommands &c) { return Bool(c.SetBaudRate(115200)); }, "true"},
        {"SendTSN clamps", 3, 38, {{H("AA54534E05"), H("06")}},
         [](TCommands &c) { return Bool(c.SendTSN(9)); }, "true"},
        {"SendCVS 8 sends nothing", 3, 38, {}, [](TCommands &c) { return Bool(c.SendCVS(8)); }, "false"},
        {"SendCVS 7", 3, 38, {{H("AA43565307"), H("06")}}, [](TCommands &c) { return Bool(c.SendCVS(7)); }, "true"},
        {"QueryLowerC family 1 sends nothing", 1, 5, {},
         [](TCommands &c) { QByteArray b; return Bool(c.QueryLowerC(b)); }, "false"},
        {"QueryLowerC", 3, 38, {{H("AA3F63"), H("06") + QByteArray(232, '\x01') + H("06")}},
         [](TCommands &c) { QByteArray b; bool ok = c.QueryLowerC(b); return Bool(ok) + " " + QString::number(b.size()); },
         "true 232"},
        {"ReadSetup family 1", 1, 5, {{H("AA3F73"), H("06") + QByteArray(382, '\0') + H("06")}},
         [](TCommands &c) { QByteArray b; bool ok = c.ReadSetup(b); return Bool(ok) + " " + QString::number(b.size()); },
         "true 382"},
        {"QueryText of exactly 2 bytes is empty", 3, 38, {{H("AA3F43"), H("06414206")}},
         [](TCommands &c) { return "[" + c.GetControllerId() + "]"; }, "[]"},
        {"QueryText", 3, 38, {{H("AA3F56"), H("06342E373006")}},
         [](TCommands &c) { return "[" + c.GetFirmwareVersion() + "]"; }, "[4.70]"},
        {"QueryText refused", 3, 38, {{H("AA3F48"), H("15")}},
         [](TCommands &c) { return "[" + c.GetHardwareRelease() + "]"; }, "[]"},
        {"GetSerialNumber", 3, 38, {{H("AA3F53"), H("06") + Padded("VY1", 24) + H("06")}},
         [](TCommands &c) { return c.GetSerialNumber(); }, "VY1"},
        {"IdentifyController", 1, 5, {{H("AA3F43"), H("06") + QByteArray("QKT6380 rev B") + H("06")}},
         [](TCommands &c) { int m = 0; int f = c.IdentifyController(m);
             // The reply names a family 3, model 38 controller while the row set family 1, model
             // 5. The expected "3/38 3/38" shows IdentifyController both returns the new pair and
             // stores it in Family() and Model().
             return QString("%1/%2 %3/%4").arg(f).arg(m).arg(c.Family()).arg(c.Model()); }, "3/38 3/38"},
        {"IdentifyController unknown keeps the old one", 3, 38, {{H("AA3F43"), H("06") + QByteArray("XYZ") + H("06")}},
         [](TCommands &c) { int m = 0; int f = c.IdentifyController(m);
             // An unrecognised reply makes IdentifyController return 0/0, yet Family() and Model()
             // keep the 3/38 the row set.
             return QString("%1/%2 %3/%4").arg(f).arg(m).arg(c.Family()).arg(c.Model()); }, "0/0 3/38"},
        {"QueryIC", 3, 38, {{H("AA493F43"), H("060306")}}, [](TCommands &c) { return QString::number(c.QueryIC()); }, "2"},
        {"QueryIC refused", 3, 38, {{H("AA493F43"), H("15")}}, [](TCommands &c) { return QString::number(c.QueryIC()); }, "255"},
        {"GetDisplaySize", 3, 38, {{H("AA433F44"), H("0601E0011006")}},
         [](TCommands &c) { uint16_t a, b; bool ok = c.GetDisplaySize(a, b); return QString("%1 %2x%3").arg(Bool(ok)).arg(a).arg(b); },
         "true 480x272"},
        {"GetMaxBlockSize", 3, 38, {{H("AA3F51"), H("06020006")}},
         [](TCommands &c) { return QString::number(c.GetMaxBlockSize()); }, "512"},
        {"GetMaxBlockSize of 0 counts as no answer", 3, 38, {{H("AA3F51"), H("06000006")}},
         [](TCommands &c) { return QString::number(c.GetMaxBlockSize()); }, "128"},
        {"GetMaxBlockSize unanswered over USB", 3, 38, {{H("AA3F51"), QByteArray()}},
         [](TCommands &c) { return QString::number(c.GetMaxBlockSize()); }, "128"},
        {"GetFlashWriteSize", 3, 38, {{H("AA7C3F57"), H("06010006")}},
         [](TCommands &c) { return QString::number(c.GetFlashWriteSize()); }, "256"},
        {"GetFlashWriteSize in the boot loader", 3, 38, {{H("AA7C3F57"), QByteArray()}, {H("AA27"), H("04")}},
         [](TCommands &c) { return QString::number(c.GetFlashWriteSize()); }, "16"},
        {"GetFlashWriteSize of 0 below model 38", 3, 37, {{H("AA7C3F57"), H("06000006")}, {H("AA27"), H("06")}},
         [](TCommands &c) { return QString::number(c.GetFlashWriteSize()); }, "256"},
        {"GetFlashWriteSize unanswered from model 38", 3, 38, {{H("AA7C3F57"), QByteArray()}, {H("AA27"), H("06")}},
         [](TCommands &c) { return QString::number(c.GetFlashWriteSize()); }, "512"},
        {"QueryTMValue unanswered", 3, 38, {{H("AA3F544D"), QByteArray()}},
         [](TCommands &c) { int v = 0; bool ok = c.QueryTMValue(v); return Bool(ok) + " " + QString::number(v); }, "false 1"},
        {"QueryMV", 3, 38, {{H("AA4D3F56"), H("06090102030405060706")}},
         [](TCommands &c) { return QString::number(c.QueryMV()); }, "9"},
        {"QueryE", 3, 38, {{H("AA3F45"), H("06123406")}},
         [](TCommands &c) { uint16_t v = 0; bool ok = c.QueryE(v); return Bool(ok) + " " + QString::number(v, 16); }, "true 1234"},
        {"ReadEepromByte", 3, 38, {{H("AA45520102"), H("067F06")}},
         [](TCommands &c) { uint8_t v = 0; bool ok = c.ReadEepromByte(0x0102, v); return Bool(ok) + " " + QString::number(v); },
         "true 127"},
        {"WriteEepromByte", 3, 38, {{H("AA455701020A"), H("06")}},
         [](TCommands &c) { return Bool(c.WriteEepromByte(0x0102, 10)); }, "true"},
        {"EraseFlashPage", 3, 38, {{H("AA7C700003"), H("06")}, {H("AA7C450000"), H("04")}},
         [](TCommands &c) { return Bool(c.EraseFlashPage(3)); }, "true"},
        {"EraseBlockInBytePage alternative", 3, 38, {{H("AA7C5002"), H("06")}, {H("AA7C650007"), H("06")}},
         [](TCommands &c) { return Bool(c.EraseBlockInBytePage(2, 7, true)); }, "true"},
        {"SwitchFlashArea wants BLACK", 3, 38, {{H("AA7C544D"), H("04")}},
         [](TCommands &c) { return Bool(c.SwitchFlashArea(true)); }, "true"},
        {"VerifyFlash", 3, 38, {{H("AA7C56"), H("15")}}, [](TCommands &c) { return Res(c.VerifyFlash()); }, "go_nack"},
        {"CheckJavaBinary", 3, 38, {{H("AA7C4A7601020304"), H("060106")}},
         [](TCommands &c) { cmd_result_t r; bool ok = c.CheckJavaBinary(0x01020304, r); return Bool(ok) + " " + Res(r); },
         "true go_ack"},
        {"JavaStartOVS", 3, 38, {{H("AA4F5653"), H("06")}}, [](TCommands &c) { return Res(c.JavaStartOVS()); }, "go_ack"},
        {"SendCP", 3, 38, {{H("AA435005"), H("06")}}, [](TCommands &c) { return Bool(c.SendCP(5)); }, "true"},
        {"SendCK", 3, 38, {{H("AA434B00010002"), H("06")}}, [](TCommands &c) { return Bool(c.SendCK(1, 2)); }, "true"},
        {"SendDE on family 3", 3, 38, {{H("AA414342563412"), H("06")}, {H("AA4445"), H("06")}},
         [](TCommands &c) { return Bool(c.SendDE(0x123456)); }, "true"},
        {"SendDE on family 2", 2, 20, {{H("AA4445"), H("06")}}, [](TCommands &c) { return Bool(c.SendDEDefault()); }, "true"},
        {"SendDE without its colour", 4, 55, {{H("AA414342FFFFFF"), H("15")}},
         [](TCommands &c) { return Bool(c.SendDEDefault()); }, "false"},
        {"SendDNW", 3, 38, {{H("AA444E5700010102"), H("06")}},
         [](TCommands &c) { const uint8_t p[] = {1, 2}; return Bool(c.SendDNW(p, 1)); }, "true"},
        {"SendDNw", 3, 38, {{H("AA444E77FF00020001" "09"), H("06")}},
         [](TCommands &c) { const uint8_t p[] = {9}; return Bool(c.SendDNw(p, 1, true, 2)); }, "true"},
        {"ReadDNr", 3, 38, {{H("AA444E72FF0002"), H("0600030102030" "6")}},
         [](TCommands &c) { uint8_t b[6] = {}; int n = c.ReadDNr(b, 2, true); return QString::number(n) + " " + Bytes(b, 3); },
         "3 010203"},
        {"ReadDNr too long", 3, 38, {{H("AA444E72000001"), H("06000506")}},
         [](TCommands &c) { uint8_t b[4] = {}; return QString::number(c.ReadDNr(b, 1, false)); }, "-1"},
        {"SendIKEAndIKR", 3, 38, {{H("AA27"), H("06")}, {H("AA494B4501"), H("06")}, {H("AA494B5202"), H("06")}},
         [](TCommands &c) { return Bool(c.SendIKEAndIKR(1, 2)); }, "true"},
        {"GetSdCardSize", 3, 38, {{H("AA533F"), H("06000100FF06")}},
         [](TCommands &c) { uint16_t a, b; bool ok = c.GetSdCardSize(a, b); return QString("%1 %2 %3").arg(Bool(ok)).arg(a).arg(b); },
         "true 1 255"},
        {"SdGetFileInfo", 3, 38, {{H("AA5347412E4200"), H("06000010001" "0") + QByteArray(18, '\0') + H("06")}},
         [](TCommands &c) { uint32_t s; uint8_t a; bool ok = c.SdGetFileInfo("A.B", s, a);
             // After the ack the reply holds 00001000, then 10, then 18 zero bytes. So the size
             // reads as 4096 and the attribute as 16.
             return QString("%1 %2 %3").arg(Bool(ok)).arg(s).arg(a); }, "true 4096 16"},
        {"SdGetFileInfo refuses a path too long", 3, 38, {},
         [longName](TCommands &c) { uint32_t s; uint8_t a; return Bool(c.SdGetFileInfo(longName.left(260), s, a)); }, "false"},
        {"SdOpenFile", 3, 38, {{H("AA534F0152462E54585400"), H("06")}},
         [](TCommands &c) { return Bool(c.SdOpenFile(1, 'R', "F.TXT")); }, "true"},
        {"SdOpenFile refuses a path too long", 3, 38, {},
         [longName](TCommands &c) { return Bool(c.SdOpenFile(1, 'W', longName.left(258))); }, "false"},
        {"SdMakeDir refuses a path too long", 3, 38, {},
         [longName](TCommands &c) { return Bool(c.SdMakeDir(longName.left(260))); }, "false"},
        {"SdSeek", 3, 38, {{H("AA535303000186A0"), H("06")}},
         [](TCommands &c) { return Bool(c.SdSeek(3, 100000)); }, "true"},
        {"SdWriteBlock", 3, 38, {{H("AA5358570200" "02AA0152"), H("06")}},
         [](TCommands &c) { const uint8_t d[] = {0xAA, 0x01}; return Bool(c.SdWriteBlock(2, d, 2)); }, "true"},
        {"SdReadBlock", 3, 38, {{H("AA5358520400" "02"), H("060102FA06")}},
         [](TCommands &c) { uint8_t b[2]; bool ok = c.SdReadBlock(4, b, 2); return Bool(ok) + " " + Bytes(b, 2); },
         "true 0102"},
        {"SdReadBlock wrong checksum", 3, 38, {{H("AA5358520400" "02"), H("060102FB06")}},
         [](TCommands &c) { uint8_t b[2]; return Bool(c.SdReadBlock(4, b, 2)); }, "false"},
    };

    // The scripted USB link is opened once, and every row reuses it.
    ASSERT_TRUE(OpenUsb());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the frame log so Frames() below holds only this row's frames.
        panel.ClearLog();
        // Set per row because several builders choose their frame, or refuse, by family or model.
        // QueryLowerC sends nothing on family 1, and GetFlashWriteSize falls back differently for
        // models 37 and 38.
        commands->SetController(c.family, c.model);
        QList<QByteArray> expectedFrames;
        for (const auto &[frame, reply] : c.exchange) {
            // Queues each frame with its reply in script order; an empty reply stands for a frame
            // the controller leaves unanswered.
            panel.Expect(frame, reply);
            expectedFrames.append(frame);
        }
        // Checks, in turn, the returned text, the exact frames sent in order, that every scripted
        // exchange was consumed, and that no frame differed from its script.
        EXPECT_EQ(c.call(*commands), c.expected);
        EXPECT_EQ(panel.Frames(), expectedFrames);
        EXPECT_TRUE(panel.ScriptDone());
        EXPECT_TRUE(panel.Mismatches().isEmpty()) << panel.Mismatches().join("\n").toStdString();
    }
}

// Frames() records frames before doubling, while Writes() records the raw bytes sent to the port.
TEST_F(Catalogue, FramesOnTheWireAreDoubledAndSdMakeDirIsAlways263Bytes)
{
    ASSERT_TRUE(OpenUsb());
    panel.Expect(H("AA5358570200" "02AA0152"), H("06"));
    const uint8_t d[] = {0xAA, 0x01};
    EXPECT_TRUE(commands->SdWriteBlock(2, d, 2));
    // On the wire the data byte 0xAA is sent twice while the leading AA is not, so the written
    // bytes differ from the logged frame by exactly one AA.
    EXPECT_EQ(panel.Writes().last(), H("AA5358570200" "02AAAA0152"));

    // Lengths 0, 1 and 259 cover the empty, shortest and longest accepted paths (260 is refused in
    // the golden table). The path is zero-filled to 260 bytes, and with the three leading bytes
    // each frame is 263 long.
    for (int length : {0, 1, 259}) {
        const QByteArray path(length, 'd');
        QByteArray frame = H("AA534D") + path + QByteArray(260 - length, '\0');
        panel.Expect(frame, H("06"));
        EXPECT_TRUE(commands->SdMakeDir(path)) << length;
        EXPECT_EQ(panel.Frames().last().size(), 263);
    }
    EXPECT_TRUE(panel.Mismatches().isEmpty());
}

TEST_F(Catalogue, UnansweredSizesFollowThePortAndTarget)
{
    // Over Ethernet: an Ethernet link that never answers.
    struct SilentEthernet : IEthernetBackend {
        // Reports one device so EnumerateEthernet returns 1 and index 0 can be opened.
        int Enumerate(std::vector<TEthernetDeviceInfo> &list) override
        {
            list.resize(1);
            list[0].name = QByteArray(24, 'E');
            return 1;
        }
        bool Open(int, bool &asked) override { asked = false; return true; }
        bool Close() override { return true; }
        // Every write claims success but no reply ever arrives, so each query runs into its
        // time-out and the builders fall back to their defaults.
        bool Write(const uint8_t *, int) override { return true; }
        int OpenIndex() const override { return 0; }
        // Records the last time-out handed to the transport so the test can check it after TComm
        // has taken the backend.
        void SetReplyTimeout(int ms) override { timeout = ms; }
        bool Ping() override { return true; }
        bool IsQuerying() const override { return false; }
        void ReportConnectionLost() override {}
        int timeout = 0;
    };
    SilentEthernet *ethernet = nullptr;
    // The factory keeps a raw pointer to the backend it hands over, so the test can read timeout
    // afterwards. The factory it replaces is kept in previous.
    auto previous = SetEthernetBackendFactory([&](TComm &) {
        auto e = std::make_unique<SilentEthernet>();
        ethernet = e.get();
        return e;
    });
    {
        TComm channel(0);
        FakeSession s;
        s.comm = &channel;
        // Marks the session's port as Ethernet, which selects the Ethernet fallbacks below.
        s.kind = pk_ethernet;
        TCommands c(channel, &s);
        bool asked = false;
        ASSERT_EQ(channel.EnumerateEthernet(), 1);
        ASSERT_TRUE(channel.OpenEthernet(0, asked));
        // An unanswered block-size query over Ethernet yields 1024, where the same silence over
        // USB yields 128 in the golden table.
        EXPECT_EQ(c.GetMaxBlockSize(), 1024);
        EXPECT_EQ(ethernet->timeout, 500); // the base time-out reaches the transport

        // With the session marked as a simulator, the unanswered flash-write size becomes 512.
        s.simulator = true;
        EXPECT_EQ(c.GetFlashWriteSize(), 512);
    }
    // Restored after the inner scope has destroyed the channel and its backend, so later tests
    // build the earlier backend.
    SetEthernetBackendFactory(previous);
}

using Restart = LinkFixture;

TEST_F(Restart, RebootFindsTheSameSerialNumberAtAnotherIndex)
{
    int consoleReopened = 0;
    TJavaLinkHooks hooks;
    // Counts how often the restart reopens the console.
    hooks.reopenConsole = [&] { ++consoleReopened; };
    SetJavaLinkHooks(hooks);
    // Two devices on the bus; after the reboot the same serial number is found at index 1, so
    // Reboot must follow the serial number rather than the old index.
    panel.usbBus = {"VY-000123", "OTHER-1"};
    ASSERT_TRUE(OpenUsb());
    ASSERT_EQ(comm->CurrentUsbDevice()->serialNumber, "VY-000123");

    // A successful restart leaves the link open at the new index, reopens the console, clears the
    // rebooting flag, reports the port opened to the session, sets the watchdog, and starts with
    // the frame AA23.
    EXPECT_EQ(commands->Reboot(0, QString(), false), go_ack);
    EXPECT_TRUE(comm->IsOpen());
    EXPECT_EQ(comm->UsbDeviceIndex(), 1);
    EXPECT_EQ(comm->CurrentUsbDevice()->serialNumber, "VY-000123");
    EXPECT_GE(consoleReopened, 1);
    EXPECT_FALSE(commands->IsRebooting());
    EXPECT_GE(session.portOpened.load(), 1);
    EXPECT_TRUE(session.watchdog.load());
    EXPECT_EQ(panel.Frames().first(), H("AA23"));

    // One that never comes back.
    panel.neverReturns = true;
    consoleReopened = 0;
    // A device that never reappears gives go_sys_err, leaves the link closed, clears the rebooting
    // flag and does not reopen the console.
    EXPECT_EQ(commands->Reboot(0, QString(), false), go_sys_err);
    EXPECT_FALSE(comm->IsOpen());
    EXPECT_FALSE(commands->IsRebooting());
    EXPECT_EQ(consoleReopened, 0);
    // Clears the hooks before consoleReopened, which they capture by reference, goes out of scope.
    SetJavaLinkHooks({});
}

TEST_F(Restart, RebootWithAttentionCheckRestartsOnceMore)
{
    ASSERT_TRUE(OpenUsb());
    // The third argument turns on the attention check, whose extra frames appear between the two
    // restarts below.
    EXPECT_EQ(commands->Reboot(0, QString(), true), go_ack);
    QByteArrayList sent;
    for (const auto &f : panel.Frames())
        sent.append(f.toHex().toUpper());
    // "#", then the probe and NOP find the firmware, so the restart runs again.
    EXPECT_EQ(sent.join(" "), "AA23 1B7B2161 AA27 AA23");
    EXPECT_TRUE(comm->IsOpen());
}

TEST_F(Restart, EnterBootLoader)
{
    ASSERT_TRUE(OpenUsb());
    panel.bootLoader = true;
    // Already in the boot loader, so the only frame sent is the NOP that confirms it.
    EXPECT_TRUE(commands->EnterBootLoader());
    EXPECT_EQ(panel.Frames().size(), 1); // BLACK to the NOP: already there

    panel.bootLoader = false;
    panel.ClearLog();
    // From the firmware, a NOP, then AA7C23 to restart into the loader, then a NOP that finds the
    // loader; afterwards the scripted panel reports it is in the boot loader.
    EXPECT_TRUE(commands->EnterBootLoader());
    QByteArrayList sent;
    for (const auto &f : panel.Frames())
        sent.append(f.toHex().toUpper());
    EXPECT_EQ(sent.join(" "), "AA27 AA7C23 AA27");
    EXPECT_TRUE(panel.bootLoader);
    EXPECT_EQ(commands->PendingBaudRate(), 115200); // no serial reply switched it
}
