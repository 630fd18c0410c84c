// Loading the simulator: memories, dlopen, panel configuration with the
// flash cleared, firmware start, up to the first acknowledged "'".
// Aims: under 100 ms; resident memory growth under 16 MiB.
// Run: build/bench/bench_simulator_load
#include "bench/support/SimulatorRig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <unistd.h>

namespace {

using namespace vyla_bench;

int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void LoadToFirstAcknowledge(benchmark::State &state)
{
    TBenchCatalogue catalogue;
    TComm comm;
    comm.OpenSimulator();
    int64_t growth = 0;
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        TSimulator simulator(PluginFolder(), &catalogue);
        simulator.StartFirmware();
        if (!FirstAcknowledge(comm))
            state.SkipWithError("no acknowledge");
        growth = std::max(growth, ResidentBytes() - before);
        state.PauseTiming();
        simulator.Unload();
        comm.Purge();
        state.ResumeTiming();
    }
    state.counters["rss_growth_MiB"] = double(growth) / (1024.0 * 1024.0);
}
BENCHMARK(LoadToFirstAcknowledge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

namespace {
const vyla_bench::BenchSetup kSettings(vyla_bench::SimulatorSettings);
} // namespace
