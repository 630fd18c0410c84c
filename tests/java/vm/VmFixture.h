#pragma once
// Java Apps compiled by the test with javac against the built class library,
// linked in-process, and run on the VM with a port that records the console.
// Programs report values through Probe's natives, which the fixture routes
// to the VM's host-native table.
#include "simulator_plugin/java_vm/VmContext.h"
#include "tests/java/linker/LinkerFixture.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>

namespace vmtest {

// The probe class every test program may use.
inline const char *kProbeSource = R"(
public class Probe {
    public static native void put(int v);
    public static native void putF(float v);
    public static native int get(int v);
    public static native void parks(Object o);
    public static native float parse(char[] text);
    public static native int format(float f, char[] text);
    public static native void absent();
    public static native void signal(int source, int count);
}
)";

class TestPort : public simvm::VmPort {
public:
    void ConsoleOut(const uint8_t *data, uint32_t count) override
    {
        largestPiece = std::max(largestPiece, count);
        console.append(reinterpret_cast<const char *>(data), count);
    }
    uint32_t DebugRead(uint8_t *, uint32_t) override { return 0; }
    void DebugWrite(const uint8_t *, uint32_t) override {}
    void IdleWork() override { ++idleCalls; }
    uint32_t TakeTicks() override { return std::exchange(ticks, 0u); }
    bool StopRequested() override { return stop.load(); }
    void WaitWake(int) override {}
    const std::atomic<uint32_t> &Attention() override { return attention; }
    void SetJavaState(bool running) override
    {
        javaRunning = running;
        if (running)
            sawRunning = true;
    }
    void ConsoleOpen() override { consoleOpen = true; }
    void ConsoleClose() override { consoleOpen = false; }

    std::string console;
    uint32_t largestPiece = 0;
    std::atomic<uint32_t> attention{0};
    std::atomic<bool> stop{false};
    uint64_t idleCalls = 0;
    uint32_t ticks = 0;
    // The firmware's input queues as the event sources see them.
    uint32_t touchQueue = 0;
    std::string keyRing;
    bool keyListener = false;
    uint32_t TouchQueueCount(bool clear) override
    {
        if (clear)
            touchQueue = 0;
        return touchQueue;
    }
    uint32_t KeyRingCount() override { return uint32_t(keyRing.size()); }
    void SetKeyListener(bool listening) override { keyListener = listening; }
    uint32_t KeyRingRead(uint8_t *data, uint32_t count) override
    {
        const uint32_t n = std::min<uint32_t>(count, uint32_t(keyRing.size()));
        std::memcpy(data, keyRing.data(), n);
        keyRing.erase(0, n);
        return n;
    }
    void KeyRingClear() override { keyRing.clear(); }
    uint16_t DigitalInputs() override { return 0x8001; }
    void KeyStates(uint8_t columns[16]) override
    {
        for (int i = 0; i < 16; ++i)
            columns[i] = uint8_t(0xF0 + i);
    }
    uint8_t TouchArea() override { return 7; }
    bool javaRunning = false, consoleOpen = false, sawRunning = false;
};

// What the probe natives saw during one run.
struct Recorder {
    std::vector<int32_t> values;
    // Runs inside Probe.parks(o), on the VM's thread, with o's reference.
    std::function<void(simvm::Vm &, int32_t)> park;
    static Recorder *current;
};
inline Recorder *Recorder::current = nullptr;

inline uint16_t ProbePut(simvm::Vm &, int32_t *param, int32_t *)
{
    Recorder::current->values.push_back(param[0]);
    return 0;
}
inline uint16_t ProbeGet(simvm::Vm &, int32_t *param, int32_t *retval)
{
    *retval = param[0];
    return 0;
}
inline uint16_t ProbeNothing(simvm::Vm &, int32_t *, int32_t *) { return 0; }
inline uint16_t ProbeParks(simvm::Vm &vm, int32_t *param, int32_t *)
{
    if (Recorder::current && Recorder::current->park)
        Recorder::current->park(vm, param[0]);
    return 0;
}
// Probe.signal(source, count): what the firmware's inputs would do to an
// event source. Source 1 is the touch queue, 2 the key ring (a negative
// count empties it), others their counters.
inline uint16_t ProbeSignal(simvm::Vm &vm, int32_t *param, int32_t *)
{
    auto &port = static_cast<TestPort &>(vm.Port());
    if (param[0] == 1)
        port.touchQueue = uint32_t(int32_t(port.touchQueue) + param[1]);
    else if (param[0] == 2)
        port.keyRing = param[1] < 0 ? std::string() : port.keyRing + std::string(size_t(param[1]), 'K');
    else if (param[0] >= 0 && param[0] < 9)
        vm.ctx.eventCounters[param[0]] = uint16_t(vm.ctx.eventCounters[param[0]] + param[1]);
    return 0;
}

inline const simvm::NativeFunction kProbeNatives[] = {ProbePut, ProbePut, ProbeGet, ProbeParks, ProbeSignal};

struct Linked {
    std::vector<uint8_t> image;
    std::string map;
    std::string error;
    std::vector<vylalink::DebugEntry> debug;
};

// Method record offset of "Class.name(desc)" in a map.
inline uint32_t MethodOffset(const std::string &map, const std::string &name)
{
    std::istringstream in(map);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Method 0x", 0) == 0 && line.substr(18) == name)
            return uint32_t(std::stoul(line.substr(7, 10), nullptr, 16));
    }
    return 0;
}

// The byte XOR of the checked region, as the linker writes it.
inline void Reseal(std::vector<uint8_t> &image)
{
    uint8_t x = 0;
    for (size_t i = 20; i < image.size(); ++i)
        x ^= image[i];
    image[16] = x;
}

class VmApp {
public:
    // Compiles and links `sources` (Probe added); empty error on success.
    Linked Build(const std::map<QString, QString> &sources, const std::string &mainClass)
    {
        Linked out;
        std::map<QString, QString> all = sources;
        all[QStringLiteral("Probe.java")] = QString::fromUtf8(kProbeSource);
        if (!app.Compile(all)) {
            out.error = app.javacOutput.toStdString();
            return out;
        }
        // The probe's natives take reserved rows; the fixture moves them to
        // host numbers 0.. in the image.
        std::ifstream in(linktest::LibFolder().toStdString() + "NativeList.txt");
        std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const char *rows[][2] = {{"398 reserved", "398 Probe.put(I)V"},
                                 {"399 reserved", "399 Probe.putF(F)V"},
                                 {"400 reserved", "400 Probe.get(I)I"},
                                 {"401 reserved", "401 Probe.parks(Ljava/lang/Object;)V"},
                                 {"402 reserved", "402 Probe.parse([C)F"},
                                 {"403 reserved", "403 Probe.format(F[C)I"},
                                 {"404 reserved", "404 Probe.signal(II)V"},
                                 {"80 reserved", "80 Probe.absent()V"}};
        for (auto &r : rows)
            list.replace(list.find(r[0]), std::strlen(r[0]), r[1]);
        app.WriteText("Natives.txt", list);
        vylalink::LinkOptions options;
        const std::string lib = linktest::LibFolder().toStdString();
        options.classPath = {app.Folder().toStdString() + "bin/", lib + "vyla.jar", lib + "java.jar"};
        options.mainClass = mainClass;
        options.appId = appId;
        options.ownBinFolder = ownBinFolder;
        options.nativeListFile = app.Folder().toStdString() + "Natives.txt";
        options.quiet = true;
        try {
            vylalink::LinkResult r = vylalink::Link(options);
            out.image = std::move(r.image);
            out.map = std::move(r.map);
            out.debug = std::move(r.debug);
        } catch (const std::exception &e) {
            out.error = e.what();
            return out;
        }
        const char *probes[] = {"Probe.put(I)V", "Probe.putF(F)V", "Probe.get(I)I", "Probe.parks(Ljava/lang/Object;)V",
                                "Probe.signal(II)V"};
        for (uint16_t i = 0; i < 5; ++i)
            if (const uint32_t m = MethodOffset(out.map, probes[i])) {
                out.image[m + 12] = uint8_t(i);
                out.image[m + 13] = 0;
            }
        // The float text rows, reachable from a test without String's natives.
        for (const auto &[probe, row] : {std::pair<const char *, uint16_t>{"Probe.parse([C)F", 28}, {"Probe.format(F[C)I", 29}})
            if (const uint32_t m = MethodOffset(out.map, probe)) {
                out.image[m + 12] = uint8_t(row);
                out.image[m + 13] = 0xF0;
            }
        Reseal(out.image);
        return out;
    }

    linktest::JavaApp app;
    std::string appId = "VmTest";
    // Classes below it may be stepped into by the debugger.
    std::string ownBinFolder;
};

struct RunResult {
    std::string console;
    std::vector<int32_t> values;
    uint16_t end = 0;
    uint32_t collections = 0;
};

struct RunOptions {
    uint32_t heapSize = 0x40000;
    uint16_t handles = 0;
    uint16_t intern = 0;
    std::vector<std::string> args;
    std::function<void(simvm::Vm &, int32_t)> park;
    // Stop the run after this many step-hook calls (0: no cap).
    uint64_t stepCap = 0;
    // A firmware tick every this many step-hook calls (0: no ticks). The
    // hook runs before every instruction and on every idle round, so the
    // schedule is the same on every run.
    uint32_t tickEvery = 0;
};

inline RunResult RunVm(const std::vector<uint8_t> &image, const RunOptions &options = {})
{
    TestPort port;
    simvm::Vm vm(port);
    Recorder recorder;
    recorder.park = options.park;
    Recorder::current = &recorder;
    vm.ctx.hostNatives = kProbeNatives;
    vm.ctx.hostNativeCount = 5;
    vm.ctx.args = options.args;
    uint64_t steps = 0;
    if (options.stepCap || options.tickEvery)
        vm.ctx.stepHook = [&] {
            ++steps;
            if (options.stepCap && steps >= options.stepCap)
                port.stop.store(true);
            if (options.tickEvery && steps % options.tickEvery == 0)
                ++port.ticks;
        };
    simvm::BinaryInfo info;
    const uint32_t imageAddress = simvm::kJavaWindow + 256;
    info.heapStart = imageAddress + uint32_t(image.size()) + 4;
    info.heapSize = options.heapSize;
    info.handleCount = options.handles ? options.handles : 6040;
    info.internSize = options.intern ? options.intern : 3011;
    vm.RunImage(image.data(), uint32_t(image.size()), imageAddress, info);
    RunResult r;
    r.console = port.console;
    r.values = recorder.values;
    r.end = vm.LastEnd();
    r.collections = vm.Collections();
    Recorder::current = nullptr;
    return r;
}

inline float AsFloat(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace vmtest
