// Writing a 10 MiB image into the loaded simulator: the firmware stopped,
// the image copied into its flash, the firmware restarted, up to the first
// acknowledged "'" of the restarted firmware. Aim: under 300 ms.
// Run: build/bench/bench_simulator_write
#include "bench/support/SimulatorRig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <vector>

namespace {

using namespace vyla_bench;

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

const vyla_bench::BenchSetup kSettings(vyla_bench::SimulatorSettings);

} // namespace
