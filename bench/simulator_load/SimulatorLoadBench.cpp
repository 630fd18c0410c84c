// Loading the simulator: memories, dlopen, panel configuration with the
// flash cleared, firmware start, up to the first acknowledged "'".
// Aims: under 100 ms; resident memory growth under 16 MiB.
// Run: build/bench/bench_simulator_load
#include "bench/support/BenchMain.h"
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <unistd.h>

namespace {

class TBenchCatalogue final : public ISimPanelCatalogue {
public:
    std::optional<TSimPanelEntry> FindPanel(int id) const override
    {
        if (id != 1143)
            return std::nullopt;
        return TSimPanelEntry{55, 800, 480, 3, 0x0040};
    }
};

QString PluginFolder()
{
    return QCoreApplication::applicationDirPath() + "/../bin/SimDLLs";
}

int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

bool FirstAcknowledge(TComm &comm)
{
    const uint8_t nop[2] = {0xAA, 0x27};
    for (int i = 0; i < 1000; ++i) {
        comm.Write(nop, 2);
        uint8_t reply = 0;
        if (comm.ReadTimeout(&reply, 1, 2) == 1 && reply == 0x06)
            return true;
    }
    return false;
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
// The simulator's panel and touch settings, in a settings folder of the run's
// own so that the user's stay as they are.
void SimulatorSettings()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    TMyRegistry registry;
    registry.WriteInteger("Panel", 1143, "Simulator");
    registry.WriteInteger("Touch", 0, "Simulator");
}
const vyla_bench::BenchSetup kSettings(SimulatorSettings);
} // namespace
