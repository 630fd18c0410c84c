// The Java VM inside the firmware: the Java commands, the pump's start, the
// console channel, and a host stop during a program.
#include "FirmwareFixture.h"
#include "JavaBinary.h"
#include "simulator_plugin/host/PluginObject.h"
#include "simulator_plugin/java_vm/FirmwareVm.h"
#include "tests/java/vm/VmFixture.h"

#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <thread>

using namespace simtest;

namespace {

// The address JavaBinaryOf puts into a binary's header and where WriteBinary places it by default;
// |Jv accepts it as a valid address when a binary is written there.
constexpr uint32_t kWindow = kJavaWindow;

// Keeps every byte as it is, zeros included, so console and command-channel bytes can be compared
// with plain string literals.
std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// A byte answer between its two acknowledgements.
Bytes Answer(uint8_t value) { return B({0x06, value, 0x06}); }

// Builds a command frame: 0xAA, the letters, then each long as four bytes with the high byte
// first. For example, Command("|Jv", {0x12345678}) gives AA '|' 'J' 'v' 12 34 56 78.
Bytes Command(const std::string &letters, std::initializer_list<uint32_t> longs = {})
{
    Bytes out;
    out.reserve(1 + letters.size());
    out.push_back(0xAA);
    out.insert(out.end(), letters.begin(), letters.end());
    for (uint32_t v : longs)
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Fixture with a booted rig whose firmware has a Java VM attached; each test writes its own binary
// into the Java window.
class JavaVm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The VM is created on the rig's firmware before Boot runs, the same order the flash-image
        // test below keeps.
        vm = std::make_unique<simvm::TFirmwareVm>(rig.firmware);
        rig.Boot();
    }
    void WriteBinary(const Bytes &binary, uint32_t at = kWindow) { WriteJavaBinary(rig, binary, at); }
    // Wraps body in main of a class App; more goes in at class level, beside main, for fields or
    // methods. A build error fails the test through the EXPECT, but the image is still returned.
    static std::vector<uint8_t> Program(const char *body, const char *more = "")
    {
        vmtest::VmApp app;
        const QString source =
            QStringLiteral("public class App { %2 public static void main(String[] args) { %1 } }").arg(body, more);
        vmtest::Linked l = app.Build({{QStringLiteral("App.java"), source}}, "App");
        EXPECT_EQ(l.error, "");
        return l.image;
    }

    TFirmwareRig rig;
    std::unique_ptr<simvm::TFirmwareVm> vm;
};

// The two lines the console shows before a program's own output; every expected console text below
// starts with them.
const char *kStartText = "Notify - Initialising VM\r\nNotify - Starting Java app\r\n";

} // namespace

TEST(JavaVmModels, QueryJavaAnswersByModel)
{
    struct Case {
        const simfw::TModelConstants *model;
        uint8_t answer;
    };
    // Each case boots a rig of its own model: ?J answers 1 for two of the models and 0 for the
    // other two, framed like every byte answer.
    for (const Case &c : {Case{&simfw::kModelQKM7550, 1}, Case{&simfw::kModelQKT6390, 1}, Case{&simfw::kModelQKT6380, 0},
                          Case{&simfw::kModelQKT6350, 0}}) {
        TFirmwareRig rig(*c.model);
        rig.Boot();
        EXPECT_EQ(rig.Send(B({0xAA, '?', 'J'})), Answer(c.answer)) << c.model->modelName;
    }
}

TEST_F(JavaVm, StartWithoutABinaryIsRefused)
{
    // With nothing in the Java window, OVS is refused with 0x15 and leaves error 1400. |Jv for
    // address 0 answers 0, and |Ji is refused with the same error.
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1400);
    EXPECT_EQ(rig.Send(Command("|Jv", {0})), Answer(0));
    EXPECT_EQ(rig.Send(Command("|Ji", {0})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1400);
}

TEST_F(JavaVm, BinaryQueriesAndSelection)
{
    const Bytes binary = JavaBinaryOf(Program("Probe.put(1);"));
    WriteBinary(binary);
    struct Case {
        uint32_t address;
        uint8_t valid;
    };
    // Address 0 counts as valid, just as the window's own address does. 0xFFFFFFFF, other
    // addresses and kWindow + 4, where no header begins, all answer 0.
    for (const Case &c : {Case{0, 1}, Case{kWindow, 1}, Case{0xFFFFFFFF, 0}, Case{0xA0000000, 0}, Case{0x60100000, 0},
                          Case{kWindow + 4, 0}})
        EXPECT_EQ(rig.Send(Command("|Jv", {c.address})), Answer(c.valid)) << std::hex << c.address;
    // The record is the header as checked: marked and with its heap region.
    const Bytes record = rig.Send(Command("|Ji", {0}));
    // 103 bytes: one 0x06, the 101 header bytes that the byte sum covers, and a closing 0x06.
    ASSERT_EQ(record.size(), 103u);
    EXPECT_EQ(Text(Bytes(record.begin(), record.begin() + 5)), "\x06lpvy");
    // Header byte 75 is written as zero by JavaBinaryOf, yet reads 0x55 in the record once the
    // binary has passed the check.
    EXPECT_EQ(record[1 + 75], 0x55);
    EXPECT_EQ(record.back(), 0x06);
    EXPECT_EQ(rig.Send(Command("|JA", {0})), B({0x06}));
    // A selection at an address outside the accepted range is refused with 1401 and leaves the
    // current binary where it was.
    EXPECT_EQ(rig.Send(Command("|JA", {0x60100000})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1401);
    EXPECT_EQ(rig.firmware.CurrentJavaBinary(), kWindow);
    // Selecting an empty address is accepted. From then on address 0 means that selection: |Jv 0
    // answers 0, and OVS and |JS are refused with 1400 until |JA 0 is sent again.
    EXPECT_EQ(rig.Send(Command("|JA", {kWindow + 0x1000})), B({0x06}));
    EXPECT_EQ(rig.Send(Command("|Jv", {0})), Answer(0));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x15}));
    EXPECT_EQ(rig.Send(B({0xAA, '|', 'J', 'S'})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1400);
    EXPECT_EQ(rig.Send(Command("|JA", {0})), B({0x06}));
}

// |JS starts the program for the debugger: it reports that it waits, and
// the debug channel's requests are the debugger's from then on.
TEST_F(JavaVm, DebugStartWaitsForTheDebugger)
{
    WriteBinary(JavaBinaryOf(Program("Probe.put(1);")));
    // No program runs yet: the debug channel says so.
    const Bytes sync = B({4, 0, 16, 0});
    // Cleared so that Channel(1) holds only the reply to this sync request.
    rig.app.Clear();
    EXPECT_TRUE(rig.firmware.DebugFromHost(sync.data(), uint32_t(sync.size())));
    rig.Pump();
    EXPECT_EQ(rig.app.Channel(1), B({4, 0, 0xFF, 0}));

    // |JS blocks until the debug session ends, so it runs on a thread of its own. This thread
    // polls JavaRunning for up to 60 s before it sends the script.
    std::thread firmwareThread([this] { rig.Send(B({0xAA, '|', 'J', 'S'})); });
    const auto begin = std::chrono::steady_clock::now();
    while (!rig.firmware.JavaRunning() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
        std::this_thread::yield();
    // Synchronise, then terminate: the program never reaches main.
    const Bytes script = B({4, 0, 16, 0, 4, 0, 88, 0});
    EXPECT_TRUE(rig.firmware.DebugFromHost(script.data(), uint32_t(script.size())));
    // The join returns only after the terminate request in the script has ended the session.
    firmwareThread.join();
    const Bytes debug = rig.app.Channel(1);
    // 62 bytes: the reply to the synchronise request, 58 bytes long, then the four-byte reply to
    // terminate.
    ASSERT_EQ(debug.size(), 62u);
    EXPECT_EQ(Bytes(debug.begin(), debug.begin() + 4), B({0x3A, 0x00, 0x11, 0x00}));
    EXPECT_EQ(Bytes(debug.begin() + 50, debug.begin() + 58), B({'K', 'O', 'V', 'A', 0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(Bytes(debug.begin() + 58, debug.end()), B({4, 0, 89, 0}));
    const std::string console = Text(rig.app.Channel(2));
    EXPECT_NE(console.find("Notify - DBG active, waiting for host\r\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Notify - Program aborted by host\r\n"), std::string::npos) << console;
    // The command's own acknowledgement, and nothing when the session ends.
    EXPECT_EQ(Text(rig.app.Channel(0)), "\x06");
}

TEST_F(JavaVm, StartAnswersTwiceAndRunsTheProgramOnTheConsole)
{
    WriteBinary(JavaBinaryOf(Program("System.out.println(\"Hello\"); System.out.print(\"x\");")));
    // OVS acknowledges twice: 0x06 twice on the command channel, around the program's run.
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x06, 0x06}));
    const std::string console = Text(rig.app.Channel(2));
    // The console ends with "\r\nProgram has ended\r\n" in every test. After print("x") the output
    // therefore closes with "x\r\n", even without println.
    EXPECT_EQ(console, std::string(kStartText) + "Hello\r\nx\r\nProgram has ended\r\n");
    // Console output reaches the host in packets of at most 64 bytes each.
    for (const Bytes &packet : rig.app.packets[2])
        EXPECT_LE(packet.size(), 64u);
    // The firmware answers again, and the program runs once more.
    EXPECT_EQ(rig.Send(B({0xAA, '?', 'J'})), Answer(1));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x06, 0x06}));
    EXPECT_EQ(Text(rig.app.Channel(2)), console);
}

TEST_F(JavaVm, ArgumentsComeFromOva)
{
    WriteBinary(JavaBinaryOf(Program("Probe.put(args.length); for (int i = 0; i < args.length; i++) "
                                 "{ System.out.print(args[i]); System.out.print(\"|\"); }")));
    Bytes ova = {0xAA, 'O', 'V', 'A'};
    // "a bb  c" with two spaces before c gives three arguments, a, bb and c, so a run of spaces
    // yields no empty argument. The trailing 0 ends the OVA text.
    for (char c : std::string("a bb  c"))
        ova.push_back(uint8_t(c));
    ova.push_back(0);
    EXPECT_EQ(rig.Send(ova), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x06, 0x06}));
    EXPECT_EQ(Text(rig.app.Channel(2)), std::string(kStartText) + "a|bb|c|\r\nProgram has ended\r\n");
}

TEST_F(JavaVm, EndTextsOfTheBinaryChecks)
{
    struct Case {
        const char *name;
        std::function<void(Bytes &)> patch;
        const char *text;
    };
    const std::vector<uint8_t> image = Program("Probe.put(1);");
    // Each patch breaks one check while the byte sum is kept: a flipped image byte fails
    // verification, a heap size of 0x10 is too small, and a heap start with low byte 1 lies
    // outside. In every case OVS still answers twice and the console carries the case's end text.
    const std::vector<Case> cases = {
        {"bad XOR", [](Bytes &b) { b[256 + 16] ^= 0xFF; }, "Notify - Initialising VM\r\nNotify:03 - Application verify fail\r\n"},
        {"heap too small", [](Bytes &b) { std::memset(&b[28], 0, 4), b[28] = 0x10; }, "Notify - Insuf. heap\r\n"},
        {"heap start outside", [](Bytes &b) { b[24] = 1; }, "Program has ended"},
    };
    for (const Case &c : cases) {
        Bytes binary = JavaBinaryOf(image);
        c.patch(binary);
        // Keep the sum: the patched bytes' change goes into the checksum.
        uint32_t sum = 0;
        // Byte 74 counts as 0 so that the recomputed checksum replaces the old one. Header bytes
        // 0..100 plus all bytes from 256 on again sum to 0xFF modulo 256.
        for (size_t i = 0; i < 101; ++i)
            sum += i == 74 ? 0 : binary[i];
        for (size_t i = 256; i < binary.size(); ++i)
            sum += binary[i];
        binary[74] = uint8_t(0xFF - sum);
        WriteBinary(binary);
        EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x06, 0x06})) << c.name;
        EXPECT_NE(Text(rig.app.Channel(2)).find(c.text), std::string::npos) << c.name << "\n" << Text(rig.app.Channel(2));
    }
    // A bad byte sum is no binary.
    Bytes binary = JavaBinaryOf(image);
    // Flipping an image bit without fixing the checksum breaks the 0xFF sum, so |Jv no longer sees
    // a binary.
    binary[300] ^= 1;
    WriteBinary(binary);
    EXPECT_EQ(rig.Send(Command("|Jv", {0})), Answer(0));
}

// Set on the program's thread and polled by the test's, hence atomic. Each start clears it before
// OVS is sent.
std::atomic<bool> gInLoop{false};
// The only host native the loop and waiting fixtures install. Reaching it, through the programs'
// Probe.put, tells the test that the program has passed that point. It returns 0.
uint16_t MarkInLoop(simvm::Vm &, int32_t *, int32_t *)
{
    gInLoop.store(true);
    return 0;
}
const simvm::NativeFunction kMarkInLoop[] = {MarkInLoop};

class JavaVmLoop : public JavaVm {
protected:
    // OVS on a firmware thread of its own, for a program that loops for
    // ever; returns once the program has reached its loop.
    std::thread StartLoopingProgram()
    {
        WriteBinary(JavaBinaryOf(Program("int i = 0; Probe.put(0); while (true) { i++; }")));
        // Installed after the binary is written but before OVS, so the program already finds the
        // native when it starts.
        vm->Machine().ctx.hostNatives = kMarkInLoop;
        vm->Machine().ctx.hostNativeCount = 1;
        gInLoop.store(false);
        std::thread firmwareThread([this] { rig.Send(B({0xAA, 'O', 'V', 'S'})); });
        const auto begin = std::chrono::steady_clock::now();
        while (!gInLoop.load() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
            std::this_thread::yield();
        // If the loop is not reached within 60 s, a stop is requested so that the returned thread
        // can still be joined.
        if (!gInLoop.load())
            rig.firmware.RequestStop();
        return firmwareThread;
    }
};

TEST_F(JavaVmLoop, HostStopEndsAnEndlessProgram)
{
    std::thread firmwareThread = StartLoopingProgram();
    if (!gInLoop.load()) {
        firmwareThread.join();
        FAIL() << "the program did not start";
    }
    rig.firmware.RequestStop();
    const auto stopAt = std::chrono::steady_clock::now();
    firmwareThread.join();
    // The stop must end the endless loop and the thread within 3 s of the request.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(3));
    EXPECT_FALSE(rig.firmware.JavaRunning());
    EXPECT_EQ(Text(rig.app.Channel(2)), kStartText); // nothing more once the stop is requested
}

TEST_F(JavaVmLoop, DebugRequestsWithoutADebugger)
{
    std::thread firmwareThread = StartLoopingProgram();
    if (!gInLoop.load()) {
        firmwareThread.join();
        FAIL() << "the program did not start";
    }
    // Running query, an unknown request, then terminate (split in two).
    const Bytes requests = B({4, 0, 148, 0, 6, 0, 100, 0, 1, 2, 4, 0});
    EXPECT_TRUE(rig.firmware.DebugFromHost(requests.data(), uint32_t(requests.size())));
    const Bytes terminate = B({88, 0});
    EXPECT_TRUE(rig.firmware.DebugFromHost(terminate.data(), uint32_t(terminate.size())));
    firmwareThread.join();
    // Two replies precede the terminate reply: an eight-byte answer to the running query and a
    // four-byte answer to the unknown request. This is what the debug channel gives while no
    // debugger is attached.
    EXPECT_EQ(rig.app.Channel(1), B({8, 0, 149, 0, 1, 0, 0, 0, 4, 0, 254, 0, 4, 0, 89, 0}));
    EXPECT_EQ(Text(rig.app.Channel(2)),
              std::string(kStartText) + "Notify - Program aborted by host\r\n\r\nProgram has ended\r\n");
    // Only the two acknowledgements of OVS reach the command channel.
    EXPECT_EQ(Text(rig.app.Channel(0)), "\x06\x06");
}

TEST_F(JavaVm, BridgesDrawAndAnswerAsTheHostsCommandsDo)
{
    // The same drawing and queries, once from Java, once from the host on a
    // freshly started firmware.
    WriteBinary(JavaBinaryOf(Program(
        "byte[] e = new byte[8]; vyla.device.Controller.queryLastError(e);"
        " int a = vyla.device.Draw.displayDotColourAt(10, 20, 0x00FF8000);"
        " int b = vyla.device.Draw.displayDotColourAt(11, 20, 0x1FF);"
        " int c = vyla.device.Draw.displayDotColourAt(9000, 20, 0x123456);"
        " byte[] banner = new byte[200]; vyla.device.Controller.queryBanner(banner);"
        " byte[] small = new byte[1]; vyla.device.Controller.queryLastError(small);"
        " byte[] none = new byte[0]; vyla.device.Controller.queryBanner(none);"
        " int n = 0; while (banner[n] != 0) n++;"
        " System.out.print(a + \",\" + b + \",\" + c + \",\" + e[0] + \",\" + e[1] + \",\" + e[2] + \",\" + small[0] + \",\" + n + \",\");"
        " System.out.print(new String(banner, 0, n));"
        " try { vyla.device.Controller.queryBanner(null); } catch (NullPointerException x) { System.out.print(\",null\"); }"
        " System.out.print(\",\" + vyla.device.Controller.unprovided(e) + \",\" + vyla.device.Controller.unprovidedFile(1, \"f\"));")));
    // The program runs to its end within this Send, so its whole console is ready right after.
    rig.Send(B({0xAA, 'O', 'V', 'S'}));
    const std::string console = Text(rig.app.Channel(2));

    // A fresh rig that receives the same drawing and queries as host commands. Its results build
    // the console text the Java side must print.
    simtest::TFirmwareRig host;
    host.Boot();
    // A bridge's status is its result; the host's last error stays its own.
    const Bytes lastError = host.Send(B({0xAA, '?', 'E'}));
    host.Send(B({0xAA, 'D', 'd', 0, 10, 0, 20, 0xFF, 0x80, 0x00}));
    host.Send(B({0xAA, 'D', 'd', 0, 11, 0, 20, 0x00, 0x01, 0xFF}));
    // The x word 0x23, 0x28 is 9000, the Java side's refused x. The host gets 0x15, while the Java
    // bridge returns this error as its result c.
    const Bytes refused = host.Send(B({0xAA, 'D', 'd', 0x23, 0x28, 0, 20, 0x12, 0x34, 0x56}));
    EXPECT_EQ(refused, B({0x15}));
    const Bytes hostError = host.Send(B({0xAA, '?', 'E'}));
    ASSERT_EQ(hostError.size(), 4u);
    const Bytes banner = host.Send(B({0xAA, '?', 'I'}));
    ASSERT_EQ(lastError.size(), 4u);
    ASSERT_GE(banner.size(), 2u);
    // The reply arrives without the 0x06 that frame it for the host.
    std::string bannerText(banner.begin() + (banner.front() == 6 ? 1 : 0), banner.end() - (banner.back() == 6 ? 1 : 0));
    // The host's error code, high byte first, from the two bytes after the leading 0x06.
    const int hostStatus = hostError[1] * 256 + hostError[2];
    // In order: a and b are 0, c is the host's error, e[0..2] are the first error bytes and 0,
    // then small[0] and the banner's length and text, the caught null, and 1300 from both
    // unprovided calls.
    const std::string want = "0,0," + std::to_string(hostStatus) + "," + std::to_string(lastError[1]) + "," +
                             std::to_string(lastError[2]) + ",0," + std::to_string(lastError[1]) + "," +
                             std::to_string(bannerText.size()) + "," + bannerText + ",null,1300,1300";
    EXPECT_EQ(console, std::string(kStartText) + want + "\r\nProgram has ended\r\n");
    EXPECT_NE(hostStatus, 0);
    // Same pixels: everything below the Java window is the same.
    EXPECT_EQ(std::memcmp(rig.sdram.data(), host.sdram.data(), kWindow - kSimSdramBase), 0);
    // The host saw nothing of the Java side's commands.
    EXPECT_EQ(Text(rig.app.Channel(0)), "\x06\x06");
}

namespace {

// A word argument as the host sends it, high byte first.
void PutWord(Bytes &b, uint32_t v)
{
    // For example, 300 goes out as 0x01, 0x2C.
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

} // namespace

TEST_F(JavaVm, DataAndSpecialBridgesMatchTheHostsCommands)
{
    // Scan lines written and read from arrays, text measured and written,
    // an EEPROM byte, touch answers; once from Java, once from the host.
    WriteBinary(JavaBinaryOf(Program(
        "short[] px = new short[10]; for (int i = 0; i < 10; i++) px[i] = (short) (0x1234 + 0x0101 * i);"
        " StringBuffer out = new StringBuffer();"
        " vyla.device.Display.cursorXY(5, 7); out.append(vyla.device.Draw.scanLineWrite(10, px)).append(',');"
        " vyla.device.Display.cursorXY(5, 8); out.append(vyla.device.Draw.scanLineWriteAdvance(10, px)).append(',');"
        " byte[] cursor = new byte[8]; vyla.device.Display.displayQueryCursor(cursor);"
        " out.append(cursor[0] * 256 + cursor[1]).append(',').append(cursor[2] * 256 + cursor[3]).append(',');"
        " vyla.device.Display.cursorXY(5, 7); short[] back = new short[10];"
        " out.append(vyla.device.Draw.scanLineRead(10, back)).append(',');"
        " boolean same = true; for (int i = 0; i < 10; i++) same &= back[i] == px[i]; out.append(same).append(',');"
        " short[] nine = new short[9]; out.append(vyla.device.Draw.scanLineRead(10, nine)).append(',').append(nine[0]).append(',');"
        " vyla.device.Display.cursorXY(5, 20); out.append(vyla.device.Draw.scanLineWrite(10, nine)).append(',');"
        " vyla.device.Display.cursorXY(5, 7); byte[] coded = new byte[40];"
        " out.append(vyla.device.Draw.scanLineReadCoded(0, 10, coded)).append(',');"
        " int length = (coded[0] & 255) * 256 + (coded[1] & 255); byte[] run = new byte[length];"
        " System.arraycopy(coded, 2, run, 0, length);"
        " vyla.device.Display.cursorXY(5, 12); out.append(vyla.device.Draw.scanLineWriteCoded(0, 10, length, run)).append(',');"
        " out.append(vyla.device.Draw.scanLineReadCoded(0, 10, new byte[2])).append(',');"
        " out.append(vyla.device.Draw.scanLineRead(9000, back)).append(',');"
        " byte[] extent = new byte[4]; out.append(vyla.device.Text.textExtent(\"Hello\", extent)).append(',');"
        " for (int i = 0; i < 4; i++) out.append(extent[i] & 255).append(' ');"
        " out.append(vyla.device.Text.textExtentUnicode(\"H\\u00e9\\u20ac\", extent)).append(',');"
        " for (int i = 0; i < 4; i++) out.append(extent[i] & 255).append(' ');"
        " vyla.device.Display.cursorXY(100, 100); out.append(vyla.device.Text.write(\"H\\u00e9\\u20ac\")).append(',');"
        " vyla.device.Display.cursorXY(100, 150); out.append(vyla.device.Text.writeBytes(\"H\\u00e9\")).append(',');"
        " out.append(vyla.device.Controller.eepromWrite(4016, 0x1AB)).append(',');"
        " out.append(vyla.device.Controller.eepromWrite(4015, 0x1AB)).append(',');"
        " byte[] touch = new byte[8]; touch[7] = 7;"
        " out.append(vyla.device.Touch.touchPresent(touch)).append(',').append(touch[1]).append(touch[7]).append(',');"
        " out.append(vyla.device.Touch.lastTouchEvent(touch)).append(',');"
        " for (int i = 0; i < 8; i++) out.append(touch[i] & 255).append(' ');"
        " byte[] three = new byte[3]; out.append(vyla.device.Touch.nextTouchEvent(three)).append(',');"
        " for (int i = 0; i < 3; i++) out.append(three[i] & 255).append(' ');"
        " out.append(vyla.device.Touch.touchSetupDefaults()).append(',');"
        " try { vyla.device.Draw.scanLineRead(1, null); } catch (NullPointerException x) { out.append(\"null\"); }"
        " System.out.print(out.toString());")));
    rig.Send(B({0xAA, 'O', 'V', 'S'}));
    const std::string console = Text(rig.app.Channel(2));
    // The host saw nothing of the Java side's commands.
    EXPECT_EQ(Text(rig.app.Channel(0)), "\x06\x06");
    // The EEPROM byte is there for the host to read.
    EXPECT_EQ(rig.Send(B({0xAA, 'E', 'R', 0x0F, 0xAF})), Answer(0xAB));

    // A second rig repeats the Java side's writes as host commands, so SDRAM can be compared
    // afterwards.
    simtest::TFirmwareRig host;
    host.Boot();
    // CK moves the cursor to x, y, sent as two words.
    auto cursor = [&](uint32_t x, uint32_t y) {
        Bytes b = {0xAA, 'C', 'K'};
        PutWord(b, x);
        PutWord(b, y);
        return host.Send(b);
    };
    Bytes pixels;
    for (int i = 0; i < 10; ++i) {
        // Pixels go low byte first, unlike PutWord's words, matching the Java short values 0x1234
        // + 0x0101 * i.
        const uint16_t v = uint16_t(0x1234 + 0x0101 * i);
        pixels.push_back(uint8_t(v));
        pixels.push_back(uint8_t(v >> 8));
    }
    // DNW at row 7 and DNA at row 8, the same rows as the Java side's scanLineWrite and
    // scanLineWriteAdvance.
    for (const char form : {'W', 'A'}) {
        cursor(5, form == 'W' ? 7 : 8);
        Bytes b = {0xAA, 'D', 'N', uint8_t(form)};
        PutWord(b, 10);
        b.insert(b.end(), pixels.begin(), pixels.end());
        EXPECT_EQ(host.Send(b), B({0x06}));
    }
    cursor(5, 7);
    // The coded read answers 0x06, a two-byte length with the high byte first, then that many run
    // bytes.
    const Bytes coded = host.Send(B({0xAA, 'D', 'N', 'r', 0, 0, 10}));
    ASSERT_GE(coded.size(), 4u);
    const uint32_t length = coded[1] * 256u + coded[2];
    cursor(5, 12);
    Bytes write = {0xAA, 'D', 'N', 'w', 0};
    PutWord(write, 10);
    PutWord(write, length);
    // The run starts after the 0x06 and the two length bytes, at offset 3.
    write.insert(write.end(), coded.begin() + 3, coded.begin() + 3 + length);
    EXPECT_EQ(host.Send(write), B({0x06}));
    // Drops the first and last byte of a reply, the framing acknowledgements, and lists the rest
    // as numbers, the way the Java program appends extent bytes.
    auto words = [](const Bytes &reply) {
        std::string s;
        for (size_t i = 1; i + 1 < reply.size(); ++i)
            s += std::to_string(reply[i]) + " ";
        return s;
    };
    const std::string extent = words(host.Send(B({0xAA, 'C', '?', 'T', 'H', 'e', 'l', 'l', 'o', 0})));
    const std::string unicode = words(host.Send(B({0xAA, 'C', '?', 'U', 0, 'H', 0, 0xE9, 0x20, 0xAC, 0, 0})));
    cursor(100, 100);
    host.Send(B({0xAA, 'D', 'U', 0, 'H', 0, 0xE9, 0x20, 0xAC, 0, 0}));
    cursor(100, 150);
    host.Send(B({0xAA, 'D', 'T', 'H', 0xC3, 0xA9, 0}));
    // T?'s acknowledgement, then the record with its closing 0x06.
    const Bytes lastTouch = host.Send(B({0xAA, 'T', '?'}));
    ASSERT_EQ(lastTouch.size(), 8u);
    EXPECT_EQ(lastTouch.back(), 0x06);
    std::string touch, three;
    // Record bytes 1..6 are what lastTouchEvent puts into the Java array. Its elements 6 and 7
    // keep 0 and the 7 set beforehand.
    for (size_t i = 1; i < 7; ++i)
        touch += std::to_string(lastTouch[i]) + " ";
    for (size_t i = 1; i < 4; ++i)
        three += std::to_string(lastTouch[i]) + " ";
    // Row 1 of a DNA write ends one row further down; a short array moves
    // nothing and is never filled.
    const std::string want = "0,0,5,9,0,true,1402,0,1402,0,0,1402,1002,0," + extent + "0," + unicode + "0,0,1050,0,0,07,0," +
                             touch + "0 7 0," + three + "0,null";
    EXPECT_EQ(console, std::string(kStartText) + want + "\r\nProgram has ended\r\n");
    EXPECT_EQ(std::memcmp(rig.sdram.data(), host.sdram.data(), kWindow - kSimSdramBase), 0);
}

// A program on a firmware thread of its own with the firmware ticking, for
// programs that wait: `Started` returns once Probe.put ran.
class JavaVmWaiting : public JavaVm {
protected:
    void Start(const char *body, const char *more = "")
    {
        // main declares no exceptions, so the try lets bodies call Thread.sleep or System.in.read,
        // which throw checked exceptions.
        const std::string guarded = std::string("try { ") + body + " } catch (Exception e) { }";
        WriteBinary(JavaBinaryOf(Program(guarded.c_str(), more)));
        vm->Machine().ctx.hostNatives = kMarkInLoop;
        vm->Machine().ctx.hostNativeCount = 1;
        gInLoop.store(false);
        done.store(false);
        firmwareThread = std::thread([this] {
            rig.Send(B({0xAA, 'O', 'V', 'S'}));
            done.store(true);
        });
        // Ticks the firmware every 2 ms until OVS has returned, for programs that sleep or wait on
        // time.
        ticker = std::thread([this] {
            while (!done.load()) {
                rig.firmware.Tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    bool Started()
    {
        const auto begin = std::chrono::steady_clock::now();
        // Also stops waiting when the program has already ended without reaching Probe.put. The
        // false result then fails the test.
        while (!gInLoop.load() && !done.load() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
            std::this_thread::yield();
        return gInLoop.load();
    }
    // Joins the firmware thread; the time it took after `from`.
    std::chrono::steady_clock::duration Finish(std::chrono::steady_clock::time_point from)
    {
        firmwareThread.join();
        // The time is taken before the ticker is joined, so it counts only the firmware thread's
        // end.
        const auto took = std::chrono::steady_clock::now() - from;
        ticker.join();
        return took;
    }
    // A test that fails early leaves the threads running. The stop and the joins keep the
    // std::thread destructors from calling std::terminate.
    void TearDown() override
    {
        if (firmwareThread.joinable()) {
            rig.firmware.RequestStop();
            Finish(std::chrono::steady_clock::now());
        }
    }
    std::thread firmwareThread, ticker;
    std::atomic<bool> done{false};
};

TEST_F(JavaVmWaiting, ConsoleReadSkipsZeroAndWritesNothingForEmptyText)
{
    // The empty print adds nothing to the console. available() then goes to Probe.put, where
    // nothing reads it.
    Start("System.out.print(\"\"); Probe.put(1); int c = System.in.read(); System.out.print(\"got \" + c);"
          " Probe.put(System.in.available());");
    ASSERT_TRUE(Started());
    // The 0x00 is skipped and read() returns 0x41, 65.
    const Bytes input = B({0x00, 0x41});
    ASSERT_TRUE(rig.firmware.ConsoleFromHost(input.data(), 2));
    Finish(std::chrono::steady_clock::now());
    EXPECT_EQ(Text(rig.app.Channel(2)), std::string(kStartText) + "got 65\r\nProgram has ended\r\n");
}

TEST_F(JavaVmWaiting, TerminateDuringAConsoleReadEndsTheProgram)
{
    Start("Probe.put(1); int c = System.in.read(); System.out.print(\"read \" + c);");
    ASSERT_TRUE(Started());
    // A four-byte terminate request ends the program while it blocks in read(), before anything is
    // printed.
    const Bytes terminate = B({4, 0, 88, 0});
    EXPECT_TRUE(rig.firmware.DebugFromHost(terminate.data(), 4));
    Finish(std::chrono::steady_clock::now());
    EXPECT_EQ(Text(rig.app.Channel(2)),
              std::string(kStartText) + "Notify - Program aborted by host\r\n\r\nProgram has ended\r\n");
}

TEST_F(JavaVmWaiting, HostStopEndsProgramsThatSleepDeadlockOrRead)
{
    // Three ways to block: two threads asleep, two locks taken in opposite order, and a console
    // read with no input.
    const char *bodies[] = {
        "Thread t = new Thread() { public void run() { try { Thread.sleep(100000); } catch (InterruptedException e) { } } };"
        " t.start(); Probe.put(1); Thread.sleep(100000);",
        "final Object a = new Object(), b = new Object();"
        " Thread t = new Thread() { public void run() { synchronized (b) { try { Thread.sleep(20); } catch (InterruptedException e) { }"
        " synchronized (a) { } } } };"
        " synchronized (a) { t.start(); Thread.sleep(40); Probe.put(1); synchronized (b) { } }",
        "Probe.put(1); System.in.read();",
    };
    for (const char *body : bodies) {
        // The previous body's RequestStop would otherwise still be set when the next program
        // starts.
        rig.firmware.ClearStop();
        Start(body);
        ASSERT_TRUE(Started()) << body;
        rig.firmware.RequestStop();
        EXPECT_LT(Finish(std::chrono::steady_clock::now()), std::chrono::seconds(3)) << body;
        EXPECT_FALSE(rig.firmware.JavaRunning());
    }
}

TEST_F(JavaVmWaiting, ThousandLinesArriveCompleteAndInOrder)
{
    Start("for (int i = 0; i < 1000; i++) System.out.println(\"line \" + i);");
    Finish(std::chrono::steady_clock::now());
    std::string want = kStartText;
    for (int i = 0; i < 1000; ++i)
        want += "line " + std::to_string(i) + "\r\n";
    // After the last println, the closing "\r\nProgram has ended\r\n" adds a blank line.
    EXPECT_EQ(Text(rig.app.Channel(2)), want + "\r\nProgram has ended\r\n");
}

namespace {

// A project image in the rig's flash that holds only a Java section of one
// slot, laid out by hand: header, directory, the slot, the linked image.
void WriteImageWithJava(uint8_t *flash, size_t flashSize, const std::vector<uint8_t> &image, bool spoilSum)
{
    const uint32_t base = simfw::kModelQKM7550.flashBase;
    uint8_t *f = flash;
    std::fill(f, f + flashSize, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    std::memcpy(f, "lpvy", 4);
    f[6] = 4;
    put32(8, base);
    const size_t slot = 0x200, code = 0x300;
    // Image plus its four trailing signature bytes, rounded up to 4. For a 100-byte image: (0x300
    // + 100 + 4 + 3) & ~3 = 0x368.
    const size_t trailer = (code + image.size() + 4 + 3) & ~size_t(3);
    put32(12, uint32_t(base + trailer));
    std::memcpy(&f[trailer], "lpvy", 4);
    // The directory entry at 135 + 8 * 5 = 175 holds the slot's flash address, then 256 and 1 as
    // 16-bit values.
    put32(135 + 8 * 5, uint32_t(base + slot));
    put16(135 + 8 * 5 + 4, 256);
    put16(135 + 8 * 5 + 6, 1);
    // The slot: a binary header whose image lies behind it in flash.
    Bytes binary = JavaBinaryOf(image);
    std::memcpy(&f[slot], binary.data(), 256);
    // The header's field at 16 is pointed at the copy of the image in flash, at base + code,
    // instead of holding a copy after the header.
    put32(slot + 16, uint32_t(base + code));
    std::memcpy(&f[code], binary.data() + 256, image.size() + 4);
    // Spoils only the slot header's byte sum. The image sum below is taken afterwards, so the
    // image itself still sums to 0.
    if (spoilSum)
        f[slot + 74] ^= 0x5A;
    // The image's own sum over its range is 0.
    uint8_t sum = 0;
    for (size_t i = 0; i < trailer + 4; ++i)
        sum = uint8_t(sum + f[i]);
    // The sum runs over bytes 0 up to the trailer's signature. Byte 16 is still zero at this
    // point, so storing -sum there makes the total 0 modulo 256.
    f[16] = uint8_t(-sum);
}

} // namespace

TEST(JavaVmImage, StartUpPreparesTheFirstSlot)
{
    TFirmwareRig rig;
    simvm::TFirmwareVm vm(rig.firmware);
    // Loading from flash sums nothing: a spoilt checksum in the slot stays
    // unnoticed, the copy is marked as checked.
    WriteImageWithJava(rig.flash.data(), rig.flash.size(), [] {
        vmtest::VmApp app;
        return app.Build({{QStringLiteral("App.java"),
                           QStringLiteral("public class App { public static void main(String[] a) { System.out.print(\"slot\"); } }")}},
                         "App")
            .image;
    }(), true);
    rig.Boot();
    EXPECT_EQ(rig.Send(Command("|Jv", {0})), Answer(1));
    // Boot has copied the slot into SDRAM and marked byte 75 with 0x55 without checking the spoilt
    // sum.
    EXPECT_EQ(rig.sdram[0x700000 + 75], 0x55);
    // The word-argument forms take a slot number: slot 0 exists, while slot 1 does not and is
    // refused. |JL 1 leaves error 1400.
    EXPECT_EQ(rig.Send(B({0xAA, '|', 'J', 'V', 0, 0})), Answer(1));
    EXPECT_EQ(rig.Send(B({0xAA, '|', 'J', 'V', 0, 1})), Answer(0));
    const Bytes record = rig.Send(B({0xAA, '|', 'J', 'I', 0, 0}));
    ASSERT_EQ(record.size(), 103u);
    EXPECT_EQ(rig.Send(B({0xAA, '|', 'J', 'I', 0, 1})), B({0x15}));
    EXPECT_EQ(rig.Send(B({0xAA, '|', 'J', 'L', 0, 1})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1400);
    EXPECT_EQ(rig.Send(B({0xAA, '|', 'J', 'L', 0, 0})), B({0x06}));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x06, 0x06}));
    EXPECT_EQ(Text(rig.app.Channel(2)), std::string(kStartText) + "slot\r\nProgram has ended\r\n");
}

namespace {

// The host's side of the plug-in: the console channel as it arrives.
class TConsoleApp final : public TQuietApp {
public:
    // The plug-in calls back on its own thread while the test reads, so every access takes the
    // mutex.
    void CommandDataToHost(const char *data, unsigned count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        replies.append(data, count);
    }
    void ConsoleDataToHost(const char *data, unsigned count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        console.append(data, count);
    }
    std::string Console()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return console;
    }
    // Counts command reply bytes only, for WaitForFirstAnswer. Take clears them.
    size_t Received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return replies.size();
    }
    void Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        replies.clear();
    }
    std::mutex mutex;
    std::string replies, console;
};

} // namespace

TEST(JavaVmPlugin, HostStopEndsARunningProgramAndTheThread)
{
    simtest::TStressMemories memories("java");
    ASSERT_TRUE(memories.ok);
    {
        const int fd = shm_open(memories.names.flash, O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        // The mapping stays valid after close; the image is written straight into the shared
        // flash.
        void *view = mmap(nullptr, kSimFlashSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(view, MAP_FAILED);
        vmtest::VmApp app;
        const vmtest::Linked l = app.Build(
            {{QStringLiteral("App.java"),
              QStringLiteral("public class App { public static void main(String[] a) { System.out.println(\"looping\"); "
                             "int i = 0; while (true) { i++; } } }")}},
            "App");
        ASSERT_EQ(l.error, "");
        // Only the first 0x10000 bytes are cleared and laid out, which is enough for the header,
        // the directory and this image.
        WriteImageWithJava(static_cast<uint8_t *>(view), 0x10000, l.image, false);
        // Unmapped before the plug-in object is created; the plug-in opens the same flash by name.
        munmap(view, kSimFlashSize);
    }
    TConsoleApp app;
    simfw::TPluginObject plugin(simfw::kModelQKM7550, &memories.names);
    ASSERT_TRUE(plugin.IsMapped());
    plugin.SetAppInterface(&app);
    plugin.SetPanelConfig(143, 0xFEBF, 800, 480);
    ASSERT_TRUE(plugin.Start());
    ASSERT_TRUE(simtest::WaitForFirstAnswer(plugin, [&] { app.Take(); }, [&] { return app.Received(); }));
    const char start[4] = {char(0xAA), 'O', 'V', 'S'};
    ASSERT_TRUE(plugin.SendCommandData(start, 4, 1000));
    // "looping" on the console shows that the program has entered its endless loop.
    ASSERT_TRUE(simtest::WaitFor([&] { return app.Console().find("looping") != std::string::npos; })) << app.Console();
    const auto begin = std::chrono::steady_clock::now();
    plugin.Stop();
    // Stop has to end the running program and the firmware thread within 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    EXPECT_TRUE(plugin.ThreadEnded());
    EXPECT_FALSE(plugin.IsRunning());
}
