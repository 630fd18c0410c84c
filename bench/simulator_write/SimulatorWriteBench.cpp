// Writing a 10 MiB image into the loaded simulator: the firmware stopped,
// the image copied into its flash, the firmware restarted, up to the first
// acknowledged "'" of the restarted firmware. Aim: under 300 ms.
// Run: build/bench/bench_simulator_write
#include "bench/support/BenchMain.h"
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <vector>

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

void PutLe32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// A whole image of 10 MiB at the plug-in's flash address: signatures, the
// start and end fields, and bytes that sum to 0 so that the firmware's full
// check passes too.
std::vector<uint8_t> Image(uint32_t flashBase)
{
    std::vector<uint8_t> image(10u << 20);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 31 + 5);
    const uint8_t sig[4] = {'l', 'p', 'v', 'y'};
    std::copy(sig, sig + 4, image.begin());
    std::copy(sig, sig + 4, image.end() - 4);
    image[6] = 4;
    PutLe32(image.data() + 8, flashBase);
    PutLe32(image.data() + 12, flashBase + uint32_t(image.size()) - 4);
    image[16] = 0;
    uint8_t sum = 0;
    for (uint8_t b : image)
        sum = uint8_t(sum + b);
    image[16] = uint8_t(-sum);
    return image;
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

void WriteToFirstAcknowledge(benchmark::State &state)
{
    TBenchCatalogue catalogue;
    TComm comm;
    comm.OpenSimulator();
    TSimulator simulator(PluginFolder(), &catalogue);
    simulator.StartFirmware();
    if (!FirstAcknowledge(comm)) {
        state.SkipWithError("the simulator does not answer");
        return;
    }
    const std::vector<uint8_t> image = Image(simulator.PluginFlashBase());
    for (auto _ : state) {
        state.PauseTiming();
        comm.Purge();
        state.ResumeTiming();
        simulator.StopFirmware();
        if (!simulator.WriteFlash(image.data(), image.size())) {
            state.SkipWithError("the image was refused");
            break;
        }
        simulator.StartFirmware();
        if (!FirstAcknowledge(comm)) {
            state.SkipWithError("no acknowledge after the restart");
            break;
        }
    }
    std::vector<uint8_t> back(image.size());
    if (!simulator.ReadFlash(0, back.data(), back.size()) || back != image)
        state.SkipWithError("the flash does not hold the image");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(WriteToFirstAcknowledge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
