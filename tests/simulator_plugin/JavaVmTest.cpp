// The Java VM inside the firmware: the Java commands, the pump's start, the
// console channel, and a host stop during a program.
#include "FirmwareFixture.h"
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

constexpr uint32_t kWindow = 0xA0700000u;

// A binary in its slot form: 256-byte header slot, the linked image, the
// trailing signature; the header's checksum makes the byte sum 0xFF.
Bytes BinaryOf(const std::vector<uint8_t> &image, uint32_t heapStart = 0, uint32_t heapSize = 0)
{
    Bytes b(256, 0);
    std::memcpy(b.data(), "lpvy", 4);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(4, 101);
    put32(8, 2);
    put32(12, uint32_t(image.size()));
    put32(20, kWindow);
    put32(24, heapStart);
    put32(28, heapSize);
    b.insert(b.end(), image.begin(), image.end());
    for (char c : std::string("lpvy"))
        b.push_back(uint8_t(c));
    uint32_t sum = 0;
    for (size_t i = 0; i < 101; ++i)
        sum += b[i];
    for (size_t i = 256; i < b.size(); ++i)
        sum += b[i];
    b[74] = uint8_t(0xFF - sum);
    return b;
}

std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// A byte answer between its two acknowledgements.
Bytes Answer(uint8_t value) { return B({0x06, value, 0x06}); }

Bytes Command(const std::string &letters, std::initializer_list<uint32_t> longs = {})
{
    Bytes out = {0xAA};
    out.insert(out.end(), letters.begin(), letters.end());
    for (uint32_t v : longs)
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

class JavaVm : public ::testing::Test {
protected:
    void SetUp() override
    {
        vm = std::make_unique<simvm::TFirmwareVm>(rig.firmware);
        rig.Boot();
    }
    void WriteBinary(const Bytes &binary, uint32_t at = kWindow)
    {
        std::memcpy(rig.sdram.data() + (at - kSimSdramBase), binary.data(), binary.size());
    }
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

const char *kStartText = "Notify - Initialising VM\r\nNotify - Starting Java app\r\n";

} // namespace

TEST(JavaVmModels, QueryJavaAnswersByModel)
{
    struct Case {
        const simfw::TModelConstants *model;
        uint8_t answer;
    };
    for (const Case &c : {Case{&simfw::kModelQKM7550, 1}, Case{&simfw::kModelQKT6390, 1}, Case{&simfw::kModelQKT6380, 0},
                          Case{&simfw::kModelQKT6350, 0}}) {
        TFirmwareRig rig(*c.model);
        rig.Boot();
        EXPECT_EQ(rig.Send(B({0xAA, '?', 'J'})), Answer(c.answer)) << c.model->modelName;
    }
}

TEST_F(JavaVm, StartWithoutABinaryIsRefused)
{
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1400);
    EXPECT_EQ(rig.Send(Command("|Jv", {0})), Answer(0));
    EXPECT_EQ(rig.Send(Command("|Ji", {0})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1400);
}

TEST_F(JavaVm, BinaryQueriesAndSelection)
{
    const Bytes binary = BinaryOf(Program("Probe.put(1);"));
    WriteBinary(binary);
    struct Case {
        uint32_t address;
        uint8_t valid;
    };
    for (const Case &c : {Case{0, 1}, Case{kWindow, 1}, Case{0xFFFFFFFF, 0}, Case{0xA0000000, 0}, Case{0x60100000, 0},
                          Case{kWindow + 4, 0}})
        EXPECT_EQ(rig.Send(Command("|Jv", {c.address})), Answer(c.valid)) << std::hex << c.address;
    // The record is the header as checked: marked and with its heap region.
    const Bytes record = rig.Send(Command("|Ji", {0}));
    ASSERT_EQ(record.size(), 103u);
    EXPECT_EQ(Text(Bytes(record.begin(), record.begin() + 5)), "\x06lpvy");
    EXPECT_EQ(record[1 + 75], 0x55);
    EXPECT_EQ(record.back(), 0x06);
    EXPECT_EQ(rig.Send(Command("|JA", {0})), B({0x06}));
    EXPECT_EQ(rig.Send(Command("|JA", {0x60100000})), B({0x15}));
    EXPECT_EQ(rig.LastErrorViaQuery(), 1401);
    EXPECT_EQ(rig.firmware.CurrentJavaBinary(), kWindow);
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
    WriteBinary(BinaryOf(Program("Probe.put(1);")));
    // No program runs yet: the debug channel says so.
    const Bytes sync = B({4, 0, 16, 0});
    rig.app.Clear();
    EXPECT_TRUE(rig.firmware.DebugFromHost(sync.data(), uint32_t(sync.size())));
    rig.Pump();
    EXPECT_EQ(rig.app.Channel(1), B({4, 0, 0xFF, 0}));

    std::thread firmwareThread([this] { rig.Send(B({0xAA, '|', 'J', 'S'})); });
    const auto begin = std::chrono::steady_clock::now();
    while (!rig.firmware.JavaRunning() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
        std::this_thread::yield();
    // Synchronise, then terminate: the program never reaches main.
    const Bytes script = B({4, 0, 16, 0, 4, 0, 88, 0});
    EXPECT_TRUE(rig.firmware.DebugFromHost(script.data(), uint32_t(script.size())));
    firmwareThread.join();
    const Bytes debug = rig.app.Channel(1);
    ASSERT_EQ(debug.size(), 62u);
    EXPECT_EQ(Bytes(debug.begin(), debug.begin() + 4), B({0x3A, 0x00, 0x11, 0x00}));
    EXPECT_EQ(Bytes(debug.begin() + 50, debug.begin() + 58), B({'K', 'O', 'V', 'A', 0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(Bytes(debug.begin() + 58, debug.end()), B({4, 0, 89, 0}));
    const std::string console = Text(rig.app.Channel(2));
    EXPECT_NE(console.find("Notify - DBG active, waiting for host\r\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Notify - Program aborted by host\r\n"), std::string::npos) << console;
    EXPECT_EQ(Text(rig.app.Channel(0)), "\x06\x06");
}

TEST_F(JavaVm, StartAnswersTwiceAndRunsTheProgramOnTheConsole)
{
    WriteBinary(BinaryOf(Program("System.out.println(\"Hello\"); System.out.print(\"x\");")));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x06, 0x06}));
    const std::string console = Text(rig.app.Channel(2));
    EXPECT_EQ(console, std::string(kStartText) + "Hello\r\nx\r\nProgram has ended\r\n");
    for (const Bytes &packet : rig.app.packets[2])
        EXPECT_LE(packet.size(), 64u);
    // The firmware answers again, and the program runs once more.
    EXPECT_EQ(rig.Send(B({0xAA, '?', 'J'})), Answer(1));
    EXPECT_EQ(rig.Send(B({0xAA, 'O', 'V', 'S'})), B({0x06, 0x06}));
    EXPECT_EQ(Text(rig.app.Channel(2)), console);
}

TEST_F(JavaVm, ArgumentsComeFromOva)
{
    WriteBinary(BinaryOf(Program("Probe.put(args.length); for (int i = 0; i < args.length; i++) "
                                 "{ System.out.print(args[i]); System.out.print(\"|\"); }")));
    Bytes ova = {0xAA, 'O', 'V', 'A'};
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
    const std::vector<Case> cases = {
        {"bad XOR", [](Bytes &b) { b[256 + 16] ^= 0xFF; }, "Notify - Initialising VM\r\nNotify:03 - Application verify fail\r\n"},
        {"heap too small", [](Bytes &b) { std::memset(&b[28], 0, 4), b[28] = 0x10; }, "Notify - Insuf. heap\r\n"},
        {"heap start outside", [](Bytes &b) { b[24] = 1; }, "Program has ended"},
    };
    for (const Case &c : cases) {
        Bytes binary = BinaryOf(image);
        c.patch(binary);
        // Keep the sum: the patched bytes' change goes into the checksum.
        uint32_t sum = 0;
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
    Bytes binary = BinaryOf(image);
    binary[300] ^= 1;
    WriteBinary(binary);
    EXPECT_EQ(rig.Send(Command("|Jv", {0})), Answer(0));
}

std::atomic<bool> gInLoop{false};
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
        WriteBinary(BinaryOf(Program("int i = 0; Probe.put(0); while (true) { i++; }")));
        vm->Machine().ctx.hostNatives = kMarkInLoop;
        vm->Machine().ctx.hostNativeCount = 1;
        gInLoop.store(false);
        std::thread firmwareThread([this] { rig.Send(B({0xAA, 'O', 'V', 'S'})); });
        const auto begin = std::chrono::steady_clock::now();
        while (!gInLoop.load() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
            std::this_thread::yield();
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
    EXPECT_EQ(rig.app.Channel(1), B({8, 0, 149, 0, 1, 0, 0, 0, 4, 0, 254, 0, 4, 0, 89, 0}));
    EXPECT_EQ(Text(rig.app.Channel(2)),
              std::string(kStartText) + "Notify - Program aborted by host\r\n\r\nProgram has ended\r\n");
    EXPECT_EQ(Text(rig.app.Channel(0)), "\x06\x06");
}

TEST_F(JavaVm, BridgesDrawAndAnswerAsTheHostsCommandsDo)
{
    // The same drawing and queries, once from Java, once from the host on a
    // freshly started firmware.
    WriteBinary(BinaryOf(Program(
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
    rig.Send(B({0xAA, 'O', 'V', 'S'}));
    const std::string console = Text(rig.app.Channel(2));

    simtest::TFirmwareRig host;
    host.Boot();
    // A bridge's status is its result; the host's last error stays its own.
    const Bytes lastError = host.Send(B({0xAA, '?', 'E'}));
    host.Send(B({0xAA, 'D', 'd', 0, 10, 0, 20, 0xFF, 0x80, 0x00}));
    host.Send(B({0xAA, 'D', 'd', 0, 11, 0, 20, 0x00, 0x01, 0xFF}));
    const Bytes refused = host.Send(B({0xAA, 'D', 'd', 0x23, 0x28, 0, 20, 0x12, 0x34, 0x56}));
    EXPECT_EQ(refused, B({0x15}));
    const Bytes hostError = host.Send(B({0xAA, '?', 'E'}));
    ASSERT_EQ(hostError.size(), 4u);
    const Bytes banner = host.Send(B({0xAA, '?', 'I'}));
    ASSERT_EQ(lastError.size(), 4u);
    ASSERT_GE(banner.size(), 2u);
    // The reply arrives without the 0x06 that frame it for the host.
    std::string bannerText(banner.begin() + (banner.front() == 6 ? 1 : 0), banner.end() - (banner.back() == 6 ? 1 : 0));
    const int hostStatus = hostError[1] * 256 + hostError[2];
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

// A program on a firmware thread of its own with the firmware ticking, for
// programs that wait: `Started` returns once Probe.put ran.
class JavaVmWaiting : public JavaVm {
protected:
    void Start(const char *body, const char *more = "")
    {
        const std::string guarded = std::string("try { ") + body + " } catch (Exception e) { }";
        WriteBinary(BinaryOf(Program(guarded.c_str(), more)));
        vm->Machine().ctx.hostNatives = kMarkInLoop;
        vm->Machine().ctx.hostNativeCount = 1;
        gInLoop.store(false);
        done.store(false);
        firmwareThread = std::thread([this] {
            rig.Send(B({0xAA, 'O', 'V', 'S'}));
            done.store(true);
        });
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
        while (!gInLoop.load() && !done.load() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
            std::this_thread::yield();
        return gInLoop.load();
    }
    // Joins the firmware thread; the time it took after `from`.
    std::chrono::steady_clock::duration Finish(std::chrono::steady_clock::time_point from)
    {
        firmwareThread.join();
        const auto took = std::chrono::steady_clock::now() - from;
        ticker.join();
        return took;
    }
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
    Start("System.out.print(\"\"); Probe.put(1); int c = System.in.read(); System.out.print(\"got \" + c);"
          " Probe.put(System.in.available());");
    ASSERT_TRUE(Started());
    const Bytes input = B({0x00, 0x41});
    ASSERT_TRUE(rig.firmware.ConsoleFromHost(input.data(), 2));
    Finish(std::chrono::steady_clock::now());
    EXPECT_EQ(Text(rig.app.Channel(2)), std::string(kStartText) + "got 65\r\nProgram has ended\r\n");
}

TEST_F(JavaVmWaiting, TerminateDuringAConsoleReadEndsTheProgram)
{
    Start("Probe.put(1); int c = System.in.read(); System.out.print(\"read \" + c);");
    ASSERT_TRUE(Started());
    const Bytes terminate = B({4, 0, 88, 0});
    EXPECT_TRUE(rig.firmware.DebugFromHost(terminate.data(), 4));
    Finish(std::chrono::steady_clock::now());
    EXPECT_EQ(Text(rig.app.Channel(2)),
              std::string(kStartText) + "Notify - Program aborted by host\r\n\r\nProgram has ended\r\n");
}

TEST_F(JavaVmWaiting, HostStopEndsProgramsThatSleepDeadlockOrRead)
{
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
    const size_t trailer = (code + image.size() + 4 + 3) & ~size_t(3);
    put32(12, uint32_t(base + trailer));
    std::memcpy(&f[trailer], "lpvy", 4);
    put32(135 + 8 * 5, uint32_t(base + slot));
    put16(135 + 8 * 5 + 4, 256);
    put16(135 + 8 * 5 + 6, 1);
    // The slot: a binary header whose image lies behind it in flash.
    Bytes binary = BinaryOf(image);
    std::memcpy(&f[slot], binary.data(), 256);
    put32(slot + 16, uint32_t(base + code));
    std::memcpy(&f[code], binary.data() + 256, image.size() + 4);
    if (spoilSum)
        f[slot + 74] ^= 0x5A;
    // The image's own sum over its range is 0.
    uint8_t sum = 0;
    for (size_t i = 0; i < trailer + 4; ++i)
        sum = uint8_t(sum + f[i]);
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
    EXPECT_EQ(rig.sdram[0x700000 + 75], 0x55);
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
        WriteImageWithJava(static_cast<uint8_t *>(view), 0x10000, l.image, false);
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
    ASSERT_TRUE(simtest::WaitFor([&] { return app.Console().find("looping") != std::string::npos; })) << app.Console();
    const auto begin = std::chrono::steady_clock::now();
    plugin.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    EXPECT_TRUE(plugin.ThreadEnded());
    EXPECT_FALSE(plugin.IsRunning());
}
