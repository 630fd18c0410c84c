// Commands through the real QKM7550 plug-in: the round trip of "'", and
// 64 KiB of pipelined "'" frames through SendCommandData beside the same
// bytes fed straight into the parser (the ceiling).
// Aims: median round trip under 1 ms; at least 200 kB/s pipelined.
// Run: build/bench/bench_simulator_commands
#include "platform/sim_interface/SimulatorInterface.h"
#include "simulator_plugin/firmware/Firmware.h"
#include "tests/simulator_plugin/SimHostSupport.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct TRunningPlugin {
    TRunningPlugin()
    {
        // The pid in the prefix keeps shared-memory names separate between benchmark processes
        // running at the same time.
        simtest::NameSimMemories(names, "/vyla-bench-" + std::to_string(getpid()) + "-");
        Make(names.flash, kSimFlashSize);
        Make(names.sdram, kSimSdramSize);
        Make(names.eeprom, kSimEepromSize);
        char self[4096] = {};
        // readlink does not add a terminator, so only the n bytes it returned are used to build
        // the folder string.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        std::string folder(self, n > 0 ? size_t(n) : 0);
        folder = folder.substr(0, folder.rfind('/')) + "/../bin/SimDLLs/QKM7550.so";
        // RTLD_NOW resolves every symbol while loading, so a plug-in that cannot be used fails
        // here and not in the middle of a timed loop.
        module = dlopen(folder.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return;
        auto get = reinterpret_cast<TGetClassInstanceFn>(dlsym(module, "GetClassInstance"));
        plugin = get(&names);
        // The names are unlinked right after GetClassInstance; under POSIX an object already
        // opened stays in use until its last descriptor or mapping is closed.
        simtest::UnlinkSimMemories(names);
        plugin->SetAppInterface(&app);
        plugin->SetPanelConfig(143, 0xFEBF, 800, 480);
        plugin->ResetEeprom();
        plugin->Start();
        // Past the start-up step.
        for (int i = 0; i < 1000 && !Acked(5); ++i) {
        }
    }
    ~TRunningPlugin()
    {
        // The plug-in is stopped before dlclose, because its code lives in the module being
        // unloaded.
        if (plugin)
            plugin->Stop();
        if (module)
            dlclose(module);
    }
    bool Acked(int ms = 10000)
    {
        // Clears the acknowledge count first, so WaitFor(1) only counts the reply to this frame.
        app.Reset();
        plugin->SendCommandData("\xAA\x27", 2, 10);
        return app.WaitFor(1, ms);
    }
    static void Make(const char *name, off_t size)
    {
        // Removes a name left by an earlier run with the same pid before the exclusive create; if
        // creation still fails, the object is simply not made.
        shm_unlink(name);
        const int fd = shm_open(name, O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd >= 0) {
            (void)!ftruncate(fd, size);
            close(fd);
        }
    }
    TSimMemoryNames names{};
    void *module = nullptr;
    TToDLLInterface *plugin = nullptr;
    simtest::TAckCountingApp app;
};

void NopRoundTrip(benchmark::State &state)
{
    TRunningPlugin running;
    if (running.plugin == nullptr) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    for (auto _ : state) {
        if (!running.Acked())
            state.SkipWithError("no acknowledge");
    }
}
BENCHMARK(NopRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

const std::vector<uint8_t> &PipelinedNops()
{
    // 32768 copies of the two-byte frame give 65536 bytes (64 KiB). It is built once and shared by
    // both pipelined benchmarks.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        for (int i = 0; i < 32768; ++i) {
            out.push_back(0xAA);
            out.push_back(0x27);
        }
        return out;
    }();
    return bytes;
}

void PipelinedThroughSendCommandData(benchmark::State &state)
{
    TRunningPlugin running;
    if (running.plugin == nullptr) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    const std::vector<uint8_t> &bytes = PipelinedNops();
    for (auto _ : state) {
        running.app.Reset();
        running.plugin->SendCommandData(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()), 10000);
        // One acknowledge is expected per two-byte frame, so this waits for 32768.
        if (!running.app.WaitFor(bytes.size() / 2))
            state.SkipWithError("acknowledges missing");
    }
    // With 65536 bytes per iteration, the reported rate is bytes per second of the command stream.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(PipelinedThroughSendCommandData)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling: the same bytes straight into the parser and pump of a core
// without threads.
void PipelinedIntoTheParser(benchmark::State &state)
{
    simtest::TAckCountingApp app;
    std::vector<uint8_t> eeprom(kSimEepromSize);
    simfw::TFirmware firmware(simfw::kModelQKM7550);
    // Only an EEPROM window is mapped; the core runs on the benchmark thread with no plug-in and
    // no shared memory.
    firmware.Memory().SetWindow(simfw::TAddressMap::Eeprom, kSimEepromBase, kSimEepromSize, eeprom.data(), true);
    firmware.SetApp(&app);
    firmware.Startup();
    // Five tick and loop passes take the core past start-up, as the warm-up retries do for the
    // plug-in.
    for (int i = 0; i < 5; ++i) {
        firmware.Tick();
        firmware.LoopOnce();
    }
    const std::vector<uint8_t> &bytes = PipelinedNops();
    for (auto _ : state) {
        for (uint8_t byte : bytes) {
            firmware.ParseCommandByte(byte);
            // Runs every pending step after each byte, so a frame is handled as soon as its last
            // byte arrives, as in the threaded path.
            while (firmware.LoopOnce()) {
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(PipelinedIntoTheParser)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
