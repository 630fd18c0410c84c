// The simulator's Java VM beside `java -Xint` on the same class file: a
// plain loop, the loop with a static and a virtual call per iteration,
// many short arrays in a small heap and stores into reference arrays; then
// a full collection with compaction beside a memmove of the same bytes.
#include "bench/java_link/JavaFixtureApp.h"
#include "bench/support/PairedTiming.h"
#include "java/linker/Linker.h"
#include "protocol/java_debug/DebugPackets.h"
#include "simulator_plugin/java_vm/VmContext.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstring>
#include <fstream>
#include <iostream>

namespace {

// Bench holds every measured workload: run is arithmetic only, calls adds one static and one
// virtual call per iteration, arrays allocates a char[6] per iteration, collect keeps n int[8]
// arrays, drops every even one, then makes 20,000 garbage arrays, churn builds 9,000 live arrays
// and linked Bench objects before n short-lived allocations, and stores writes into arrays of four
// element types.
const char *kBench = R"(
public class Bench {
    int k = 1;
    int step(int v) { return v + k; }
    static int twice(int v) { return v << 1; }
    public static int run(int n) { int s = 0; for (int i = 0; i < n; i++) s += i ^ (i >> 3); return s; }
    public static int calls(int n) {
        Bench b = new Bench();
        int s = 0;
        for (int i = 0; i < n; i++) s += twice(i) ^ b.step(i);
        return s;
    }
    public static int arrays(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) { char[] c = new char[6]; c[0] = (char) i; s += c[0]; }
        return s;
    }
    public static int collect(int n) {
        Object[] keep = new Object[n];
        for (int i = 0; i < n; i++) { keep[i] = new int[8]; if ((i & 1) == 0) keep[i] = null; }
        for (int i = 0; i < 20000; i++) { int[] x = new int[8]; x[0] = i; }
        return keep.length;
    }
    Bench next;
    public static int churn(int n) {
        Object[] keep = new Object[9000];
        for (int i = 0; i < keep.length; i++) {
            if (i % 3 == 0) keep[i] = new int[4];
            else { Bench b = new Bench(); b.k = i; b.next = i % 3 == 2 ? (Bench) keep[i - 1] : null; keep[i] = b; }
        }
        int s = 0;
        for (int i = 0; i < n; i++) {
            if ((i & 1) == 0) { int[] x = new int[1 + (i & 7)]; x[0] = i; s += x[0]; }
            else { Bench b = new Bench(); b.k = i; s += b.k; }
        }
        return s + keep.length;
    }
    public static int stores(int n) {
        Object[] objects = new Object[64];
        String[] words = new String[64];
        Bench[] benches = new Bench[64];
        CharSequence[] texts = new CharSequence[64];
        String w = "w";
        Bench b = new Bench();
        for (int i = 0; i < n; i++) {
            int k = i & 63;
            objects[k] = w;
            words[k] = w;
            benches[k] = b;
            objects[k ^ 1] = null;
            texts[k] = w;
        }
        return objects.length + words.length + benches.length + texts.length;
    }
}
)";

// which selects the workload: 0 run, 1 calls, 2 arrays, 3 collect, 4 churn, and any other value
// stores; the last arg(r) hands the result to the host.
const char *kVmMain = R"(
public class VmMain {
    static native int arg(int which);
    public static void main(String[] args) {
        int which = arg(0), n = arg(1);
        int r = which == 0 ? Bench.run(n) : which == 1 ? Bench.calls(n) : which == 2 ? Bench.arrays(n)
              : which == 3 ? Bench.collect(n) : which == 4 ? Bench.churn(n) : Bench.stores(n);
        arg(r);
    }
}
)";

// Only 0, 1 and 2 have their own branch here, so 3 and 4 would also run stores; each run times two
// calls and prints only the second as "nanoseconds result", the first serving as a warm-up.
const char *kJdkMain = R"(
public class JdkMain {
    public static void main(String[] args) {
        int which = Integer.parseInt(args[0]), n = Integer.parseInt(args[1]);
        for (int warm = 0; warm < 2; warm++) {
            long t0 = System.nanoTime();
            int r = which == 0 ? Bench.run(n) : which == 1 ? Bench.calls(n) : which == 2 ? Bench.arrays(n)
                  : Bench.stores(n);
            long t1 = System.nanoTime();
            if (warm == 1) System.out.println((t1 - t0) + " " + r);
        }
    }
}
)";

// dir owns the temporary folder and must outlive every run; image is the linked program, ok is set
// only when linking succeeded, and haveJava only when a java executable is on the path.
struct Setup {
    QTemporaryDir dir;
    std::vector<uint8_t> image;
    bool haveJava = false;
    bool ok = false;
};

int32_t gArgs[2];
uint16_t Arg(simvm::Vm &, int32_t *param, int32_t *retval)
{
    *retval = uint32_t(param[0]) < 2 ? gArgs[param[0]] : 0;
    return 0;
}
// The single entry sits at index 0, matching the host native number patched into the image.
const simvm::NativeFunction kNatives[] = {Arg};

// Discards console output, offers no debug input, never asks to stop, and keeps Attention at 0.
class NullPort : public simvm::VmPort {
public:
    void ConsoleOut(const uint8_t *, uint32_t) override {}
    uint32_t DebugRead(uint8_t *, uint32_t) override { return 0; }
    void DebugWrite(const uint8_t *, uint32_t) override {}
    void IdleWork() override {}
    bool StopRequested() override { return false; }
    void WaitWake(int) override {}
    const std::atomic<uint32_t> &Attention() override { return attention; }
    void SetJavaState(bool) override {}
    std::atomic<uint32_t> attention{0};
};

// Builds everything on the first call only; done is set before the work, so a failed link is not
// retried and later calls return s with ok still false.
Setup &TheSetup()
{
    static Setup s;
    static bool done = false;
    if (done)
        return s;
    done = true;
    const QString folder = s.dir.path();
    // bin receives the classes for the VM link, jdk a copy for the JDK run.
    QDir(folder).mkpath("bin");
    QDir(folder).mkpath("jdk");
    auto write = [&](const QString &name, const char *text) {
        QFile f(folder + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return folder + "/" + name;
    };
    const QString bench = write("Bench.java", kBench), vmMain = write("VmMain.java", kVmMain);
    QStringList args = javabench::JavacArguments(folder + "/bin", {bench, vmMain}, false);
    javabench::RunJavac(args);
    // The native list with the entry for VmMain.arg.
    std::ifstream in(javabench::LibFolder().toStdString() + "NativeList.txt");
    std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 13 is the length of "\n398 reserved", so exactly that entry is overwritten with VmMain.arg's
    // signature.
    list.replace(list.find("\n398 reserved"), 13, "\n398 VmMain.arg(I)I");
    std::ofstream(folder.toStdString() + "/Natives.txt") << list;
    vylalink::LinkOptions options;
    options.classPath = {folder.toStdString() + "/bin/", javabench::LibFolder().toStdString() + "java.jar"};
    options.mainClass = "VmMain";
    options.nativeListFile = folder.toStdString() + "/Natives.txt";
    options.quiet = true;
    try {
        vylalink::LinkResult r = vylalink::Link(options);
        s.image = r.image;
        // VmMain.arg becomes host native 0.
        const std::string needle = " VmMain.arg(I)I";
        const size_t at = r.map.find(needle);
        // The ten map characters in front of the name are read as the method's hexadecimal address
        // in the image.
        const uint32_t method = uint32_t(std::stoul(r.map.substr(at - 10, 10), nullptr, 16));
        s.image[method + 12] = 0;
        s.image[method + 13] = 0;
        uint8_t x = 0;
        // The XOR of every byte from index 20 on is stored at index 16 after the patch, so the
        // stored value covers the changed bytes.
        for (size_t i = 20; i < s.image.size(); ++i)
            x ^= s.image[i];
        s.image[16] = x;
        s.ok = true;
    } catch (const std::exception &e) {
        std::cerr << "link failed: " << e.what() << "\n";
    }
    // The same Bench class file for the JDK.
    s.haveJava = !QStandardPaths::findExecutable("java").isEmpty();
    if (s.haveJava) {
        // Both sides run the identical Bench.class; JdkMain is compiled against the jdk folder so
        // it finds that copy.
        QFile::copy(folder + "/bin/Bench.class", folder + "/jdk/Bench.class");
        const QString jdkMain = write("JdkMain.java", kJdkMain);
        javabench::RunJavac({"-d", folder + "/jdk", "-classpath", folder + "/jdk", jdkMain});
    }
    return s;
}

// Collections counted in the most recent VmRunMs, read by BM_NearFullHeap right after each run.
uint32_t gCollections = 0;

// Runs one workload in a fresh VM and returns its CPU time in ms, VM start included; heap sets the
// heap size in bytes, handles the handle count.
double VmRunMs(int which, int n, uint32_t heap = 0xF0000, uint16_t handles = 6040)
{
    Setup &s = TheSetup();
    NullPort port;
    simvm::Vm vm(port);
    vm.ctx.hostNatives = kNatives;
    vm.ctx.hostNativeCount = 1;
    // gArgs is written just before the run because Arg reads it during RunImage.
    gArgs[0] = which;
    gArgs[1] = n;
    simvm::BinaryInfo info;
    // The heap begins 4 bytes past the image's end, the image being placed at kJavaWindow + 256,
    // the same address passed to RunImage.
    info.heapStart = simvm::kJavaWindow + 256 + uint32_t(s.image.size()) + 4;
    info.heapSize = heap;
    info.handleCount = handles;
    const double ms = vyla_bench::CpuMs([&] { vm.RunImage(s.image.data(), uint32_t(s.image.size()), simvm::kJavaWindow + 256, info); });
    gCollections = vm.Collections();
    return ms;
}

// A debugger that, at the start, sets 16 breakpoints the loop never
// reaches and lets the program run (run mode 1).
class AttachedPort : public NullPort {
public:
    // The script is 16 encoded breakpoint requests at 0x100, 0x104 and so on up to 0x13C, then one
    // run request, handed out in that order through DebugRead.
    AttachedPort()
    {
        for (uint32_t i = 0; i < 16; ++i) {
            const jdbg::Bytes b = jdbg::ReqSetBreak{0x100 + 4 * i, 0, 0, 1}.Encode(1);
            script.insert(script.end(), b.begin(), b.end());
        }
        const jdbg::Bytes run = jdbg::ReqRun{0, 0}.Encode(1);
        script.insert(script.end(), run.begin(), run.end());
    }
    uint32_t DebugRead(uint8_t *data, uint32_t count) override
    {
        // Hands out at most count bytes of the unread rest; once the script is used up every read
        // returns 0.
        const uint32_t n = uint32_t(std::min<size_t>(count, script.size() - at));
        std::memcpy(data, script.data() + at, n);
        at += n;
        return n;
    }
    std::vector<uint8_t> script;
    size_t at = 0;
};

// Like VmRunMs with the default heap, but with debugRequested set so the VM reads AttachedPort's
// script; handleCount stays at BinaryInfo's default and gCollections is not updated.
double VmRunAttachedMs(int which, int n)
{
    Setup &s = TheSetup();
    AttachedPort port;
    simvm::Vm vm(port);
    vm.ctx.hostNatives = kNatives;
    vm.ctx.hostNativeCount = 1;
    vm.ctx.debugRequested = true;
    gArgs[0] = which;
    gArgs[1] = n;
    simvm::BinaryInfo info;
    info.heapStart = simvm::kJavaWindow + 256 + uint32_t(s.image.size()) + 4;
    info.heapSize = 0xF0000;
    return vyla_bench::CpuMs([&] { vm.RunImage(s.image.data(), uint32_t(s.image.size()), simvm::kJavaWindow + 256, info); });
}

// The JDK's own time for run(n) after a warm-up call, in ms.
double JdkMs(int which, int n)
{
    Setup &s = TheSetup();
    QProcess java;
    // -Xint keeps the JDK in its interpreter, the same execution style as the simulator's VM.
    java.start(QStringLiteral("java"), {"-Xint", "-cp", s.dir.path() + "/jdk", "JdkMain", QString::number(which),
                                        QString::number(n)});
    java.waitForFinished(-1);
    // JdkMain prints "nanoseconds result", so "2500000 42" gives 2.5 ms; with no output the first
    // part converts to 0.
    const QList<QByteArray> parts = java.readAllStandardOutput().trimmed().split(' ');
    return parts.isEmpty() ? 0 : parts[0].toDouble() / 1e6;
}

// Skips unless both the link and java are available, then reports the medians of five paired
// rounds.
void Compare(benchmark::State &state, int which, int n)
{
    Setup &s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("the benchmark App did not build");
        return;
    }
    if (!s.haveJava) {
        state.SkipWithError("java is not installed: no reference");
        return;
    }
    for (auto _ : state) {
        std::vector<double> vm, jdk;
        for (int i = 0; i < 5; ++i) {
            // Subtracting a run with n = 0 removes VM start and setup, e.g. 40 ms for n and 6 ms
            // for 0 leave 34 ms of workload.
            vm.push_back(VmRunMs(which, n) - VmRunMs(which, 0));
            jdk.push_back(JdkMs(which, n));
        }
        vyla_bench::TPairedMedians m{vyla_bench::MedianOf(vm), vyla_bench::MedianOf(jdk)};
        vyla_bench::Report(state, m, "vm");
    }
}

// The counts set each workload's n; the JDK side receives the same n.
void BM_Loop(benchmark::State &state) { Compare(state, 0, 3000000); }
void BM_LoopWithCalls(benchmark::State &state) { Compare(state, 1, 1000000); }
void BM_ShortArrays(benchmark::State &state) { Compare(state, 2, 100000); }
// Per iteration: a String into Object[] and String[], an object into an
// array of its class, a null, and a String into an array of an interface
// it implements.
void BM_ReferenceArrayStores(benchmark::State &state) { Compare(state, 5, 1000000); }

// A collection that compacts a full 1 MiB heap, beside moving its bytes.
void BM_CollectionBesideMemmove(benchmark::State &state)
{
    if (!TheSetup().ok) {
        state.SkipWithError("the benchmark App did not build");
        return;
    }
    // Both buffers have 0xF0000 bytes, the default heap size of VmRunMs, so the memmove moves as
    // many bytes as the heap spans.
    std::vector<uint8_t> from(0xF0000, 1), to(0xF0000);
    for (auto _ : state) {
        // collect(8000) leaves 4,000 of its 8,000 arrays reachable while allocating 20,000 more.
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            5, [] { VmRunMs(3, 8000); }, [&] { std::memmove(to.data(), from.data(), from.size()); });
        vyla_bench::Report(state, m, "collecting_run");
    }
}

// 9,000 live objects and 200,000 short-lived ones, with the handle count
// raised so that they fit: in a heap with little room beside the same
// program with ample room (aim: at most 3 times its time).
void BM_NearFullHeap(benchmark::State &state)
{
    if (!TheSetup().ok) {
        state.SkipWithError("the benchmark App did not build");
        return;
    }
    for (auto _ : state) {
        uint32_t tight = 0, ample = 0;
        // The tight run gets a 0xC8000-byte heap with 60,000 handles, the ample one 0xF0000 bytes
        // with 12,000; each copies gCollections right after its run, so the counters show the last
        // round's counts.
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            3, [&] { VmRunMs(4, 200000, 0xC8000, 60000); tight = gCollections; },
            [&] { VmRunMs(4, 200000, 0xF0000, 12000); ample = gCollections; });
        vyla_bench::Report(state, m, "near_full");
        state.counters["collections_near_full"] = tight;
        state.counters["collections_ample"] = ample;
    }
}

// The loop with a debugger attached in run mode 1 and 16 breakpoints
// elsewhere, beside the same loop without a debugger.
void BM_LoopDebuggerAttached(benchmark::State &state)
{
    if (!TheSetup().ok) {
        state.SkipWithError("the benchmark App did not build");
        return;
    }
    for (auto _ : state) {
        std::vector<double> attached, plain;
        // Both sides start a VM, so no n = 0 run is subtracted; attached and plain runs alternate
        // within each round.
        for (int i = 0; i < 5; ++i) {
            attached.push_back(VmRunAttachedMs(0, 3000000));
            plain.push_back(VmRunMs(0, 3000000));
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(attached), vyla_bench::MedianOf(plain)}, "attached");
    }
}

} // namespace

// Iterations(1) runs each body once; the repeated rounds inside it supply the medians.
BENCHMARK(BM_LoopDebuggerAttached)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithCalls)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortArrays)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceArrayStores)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionBesideMemmove)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearFullHeap)->Iterations(1)->Unit(benchmark::kMillisecond);
