// From the VM's DREQ_PCPOS to the execution point on the source tab: the
// debug session's whole stop (acknowledgement, class lookup, line, threads,
// call stack) against the simulator's VM with 3 threads and 8 frames,
// stopped by a breakpoint in a loop again and again. Goal: median at most
// 150 ms; with 10 watches re-read at each stop, at most 250 ms to the
// shown values.
#include "bench/java_link/JavaFixtureApp.h"
#include "bench/java_link/VmChannelBridge.h"
#include "bench/support/PairedTiming.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/JavaDebugger.h"
#include "java/debugger/SessionSymbols.h"
#include "java/linker/Linker.h"
#include "protocol/java_debug/DebugPackets.h"
#include "tests/java/debugger/RecordingHost.h"

#include <QCoreApplication>

#include <zip.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Line 5 is the loop body the breakpoint sits on, 7 frames of depth below main.
const char *kApp = "public class Main {\n"
                   "    static int depth(int n, int acc) {\n"
                   "        if (n == 0) {\n"
                   "            for (int i = 0; i < 1000000; i++) {\n"
                   "                acc = acc + i;\n"
                   "            }\n"
                   "            return acc;\n"
                   "        }\n"
                   "        return depth(n - 1, acc + 1);\n"
                   "    }\n"
                   "    public static void main(String[] args) {\n"
                   "        new Worker().start();\n"
                   "        new Worker().start();\n"
                   "        depth(6, 0);\n"
                   "    }\n"
                   "    static int counter = 5;\n"
                   "    static int[] table = {1, 2, 3, 4, 5, 6, 7, 8};\n"
                   "    static String name = \"bench\";\n"
                   "}\n"
                   "class Worker extends Thread {\n"
                   "    public void run() {\n"
                   "        int x = 0;\n"
                   "        while (true) {\n"
                   "            x = x + 1;\n"
                   "        }\n"
                   "    }\n"
                   "}\n";

// The IDE: notes when the execution point reaches the tab.
class Host : public dbgtest::RecordingHost {
public:
    // Only a line of 0 or more is timed and counted; a negative one still reaches the recording
    // base.
    void SetExecutionPoint(TDebugTab tab, int line) override
    {
        RecordingHost::SetExecutionPoint(tab, line);
        if (line >= 0) {
            shownAt = Clock::now();
            ++shown;
        }
    }
    Clock::time_point shownAt;
    int shown = 0;
};

// The debugger's windows with a watch list re-read at every stop.
class Windows : public TPlainDebuggerWindows {
public:
    // The time is taken after the inspector's re-read, so with watches a stop is measured to the
    // moment the values are read. Without an inspector, the time still marks the call.
    void RefreshWatches() override
    {
        if (inspector)
            inspector->RefreshWatches();
        refreshedAt = Clock::now();
    }
    std::unique_ptr<TSessionInspector> inspector;
    Clock::time_point refreshedAt;
};

// Ten watches: the locals n, acc and i of depth, the statics counter, table and name, and four
// elements of table.
const char *const kWatches[] = {"n", "acc", "i", "counter", "table", "table[0]", "table[3]", "table[7]", "table[1]", "name"};

// The App linked into an image, its debug archive and source beside it.
struct BuiltApp {
    std::vector<uint8_t> image;
    QString archive, source;
};

// Writes the source to src, compiles it into bin and links it. Each class's debug text is stored
// in Main.debug as a zip entry named after the class, and Main.ini's SourcePath points at src.
// Returns false when the archive cannot be written or the link throws.
bool BuildApp(const QString &folder, BuiltApp &app)
{
    QDir(folder).mkpath("bin");
    QDir(folder).mkpath("src");
    app.source = folder + "/src/Main.java";
    QFile source(app.source);
    source.open(QIODevice::WriteOnly);
    source.write(kApp);
    source.close();
    javabench::RunJavac(javabench::JavacArguments(folder + "/bin", {app.source}, false));
    vylalink::LinkOptions options;
    options.classPath = {folder.toStdString() + "/bin/", javabench::LibFolder().toStdString() + "java.jar"};
    options.mainClass = "Main";
    options.ownBinFolder = folder.toStdString() + "/bin/";
    options.nativeListFile = javabench::LibFolder().toStdString() + "NativeList.txt";
    options.quiet = true;
    try {
        vylalink::LinkResult r = vylalink::Link(options);
        app.image = r.image;
        app.archive = folder + "/Main.debug";
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(app.archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip)
            return false;
        // zip_source_buffer with 0 does not take the text, so r must live until zip_close, which
        // it does inside this try block.
        for (const vylalink::DebugEntry &e : r.debug) {
            zip_source_t *s = zip_source_buffer(zip, e.text.data(), e.text.size(), 0);
            zip_file_add(zip, e.className.c_str(), s, ZIP_FL_ENC_UTF_8);
        }
        if (zip_close(zip) != 0)
            return false;
        QFile ini(folder + "/Main.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[Main]\nSourcePath=" + QFile::encodeName(folder + "/src") + "\n");
        return true;
    } catch (const std::exception &e) {
        std::cerr << "link failed: " << e.what() << "\n";
        return false;
    }
}

// Pumps Qt events about once a millisecond until done holds or limitMs pass. done is tested once
// more at the end, so a condition met just at the deadline still counts.
bool PumpUntil(const std::function<bool()> &done, int limitMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && Clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

void RunStops(benchmark::State &state, bool withWatches)
{
    QTemporaryDir dir;
    BuiltApp app;
    if (!BuildApp(dir.path(), app)) {
        state.SkipWithError("the benchmark App did not build");
        return;
    }
    javabench::VmChannelBridge bridge;
    // When the VM writes a stop event.
    std::mutex eventMutex;
    Clock::time_point eventAt;
    // The moment the VM writes a DREQ_PCPOS packet starts each measured stop. The packet type is
    // read little-endian from bytes 2 and 3, so 0x34, 0x12 reads as 0x1234. eventMutex guards the
    // stored time against the measuring loop.
    bridge.onVmWrite = [&](const uint8_t *data, uint32_t count) {
        if (count >= 4 && (data[2] | data[3] << 8) == jdbg::DREQ_PCPOS) {
            std::lock_guard<std::mutex> lock(eventMutex);
            eventAt = Clock::now();
        }
    };
    ISimulatorChannelHost *previousHost = SetSimulatorChannelHost(&bridge);
    TComm primary;
    primary.OpenSimulator();
    simvm::Vm vm(bridge);
    vm.ctx.debugRequested = true;
    const uint32_t imageAddress = simvm::kJavaWindow + 256;
    simvm::BinaryInfo info;
    info.heapStart = imageAddress + uint32_t(app.image.size()) + 4;
    info.heapSize = 0x40000;
    // The VM runs the image on its own thread, which is joined only after bridge.Stop().
    std::thread runner([&] { vm.RunImage(app.image.data(), uint32_t(app.image.size()), imageAddress, info); });
    bridge.StartTicks();

    Host host;
    host.exceptionOption = 0;
    Windows windows;
    {
        TJavaDebugger session(host, &windows);
        // Loaded into the VM when the debug project opens.
        session.AddBreakpoint(app.source, 4);
        session.StartDebugging(app.archive);
        const bool started = session.IsDebugging();
        // The first stop, with the whole session start, gets up to 60 s and is not measured.
        if (!started || !PumpUntil([&] { return session.IsStopped() && host.shown > 0; }, 60000)) {
            state.SkipWithError("the VM did not stop at its breakpoint");
        } else {
            if (withWatches) {
                // The inspector is created only after the first stop, so the watches are added to
                // a stopped session.
                windows.inspector = std::make_unique<TSessionInspector>(session);
                for (const char *symbol : kWatches)
                    windows.inspector->AddWatch(QString::fromLatin1(symbol));
            }
            for (auto _ : state) {
                std::vector<double> stops;
                for (int i = 0; i < 30; ++i) {
                    const int before = host.shown;
                    // Each round calls StartDebugging on the stopped session and waits up to 30 s
                    // for a new execution point. A timeout ends the rounds early, so fewer than 30
                    // stops may feed the median.
                    session.StartDebugging(app.archive);
                    if (!PumpUntil([&] { return session.IsStopped() && host.shown > before; }, 30000))
                        break;
                    // Taking eventMutex keeps eventAt from changing during the read. Each sample
                    // runs from the VM's write to the watches' refresh or to the execution point,
                    // e.g. 120 ms when the point is shown 120 ms after the event.
                    std::lock_guard<std::mutex> lock(eventMutex);
                    const Clock::time_point shown = withWatches ? windows.refreshedAt : host.shownAt;
                    stops.push_back(std::chrono::duration<double, std::milli>(shown - eventAt).count());
                }
                state.counters["stop_ms"] = vyla_bench::MedianOf(stops);
                if (withWatches) {
                    int values = 0;
                    // A watch counts as a value only when its image is wi_active, its text does
                    // not begin with '(' and it is not TWatches::kNotAvailable.
                    for (const TWatchEntry &e : windows.inspector->WatchList().entries)
                        values += e.image == wi_active && !e.value.startsWith('(') && e.value != TWatches::kNotAvailable;
                    state.counters["watches"] = double(windows.inspector->WatchList().entries.size());
                    state.counters["values"] = double(values);
                }
                // Threads and frames come from the host's lists as recorded at the last stop.
                state.counters["threads"] = double(host.threads.size());
                state.counters["frames"] = double(host.callStack.size());
            }
        }
        // The session stops debugging, and the inspector, which refers to it, is reset before the
        // session leaves its scope. Only then are the bridge and the VM thread ended.
        session.StopDebugging(false);
        windows.inspector.reset();
    }
    bridge.Stop();
    runner.join();
    SetSimulatorChannelHost(previousHost);
}

// Both benchmarks share RunStops; only the end point of each sample and the watch counters differ.
void BM_StopToExecutionPoint(benchmark::State &state) { RunStops(state, false); }
void BM_StopToTenWatchValues(benchmark::State &state) { RunStops(state, true); }

} // namespace

BENCHMARK(BM_StopToTenWatchValues)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopToExecutionPoint)->Iterations(1)->Unit(benchmark::kMillisecond);
