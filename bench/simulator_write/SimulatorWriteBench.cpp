// Writing a whole image into the loaded simulator, as a project write does:
// the firmware stopped, the image copied into its flash, the firmware
// restarted, up to the first acknowledged "'" of the restarted firmware.
// 10 and 64 MiB; the three steps are timed apiece (medians of 7), beside
// memcpy of the same bytes into a buffer allocated once, in the same run.
// The restarted firmware serves the link only after its start-up step, five
// 10 ms ticks after its main loop starts, as a controller does; that wait is
// part of "start_ms" and is kept on purpose. "ready_ms" is what the restart
// costs beyond it, and "rest_ms" the whole hand-over without it (stop, copy
// and ready), set against its aim "rest_aim_ms" (2 x memcpy + 10 ms).
// Run: build/bench/bench_simulator_write  (aim: copy_ratio <= 1.1 and
// rest_ms <= rest_aim_ms)
#include "bench/support/PairedTiming.h"
#include "bench/support/SimulatorRig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace {

using namespace vyla_bench;

constexpr int Repetitions = 7;
// The firmware's deliberate wait before it serves the link: its start-up
// step comes five ticks of 10 ms after its main loop starts.
constexpr double StartupWaitMs = 5 * 10.0;

void PutLe32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// A whole image at the plug-in's flash address: signatures, the start and
// end fields, an empty directory, and bytes that sum to 0 so that the
// firmware's full check passes too.
std::vector<uint8_t> Image(uint32_t flashBase, size_t size)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 31 + 5);
    const uint8_t sig[4] = {'l', 'p', 'v', 'y'};
    std::copy(sig, sig + 4, image.begin());
    std::copy(sig, sig + 4, image.end() - 4);
    image[6] = 4;
    PutLe32(image.data() + 8, flashBase);
    PutLe32(image.data() + 12, flashBase + uint32_t(image.size()) - 4);
    // An empty directory (every pointer 0): the restarted firmware then
    // finds no setup, graphics or macros to act on, as after writing an
    // empty project, instead of following pattern bytes that point into the
    // larger images only.
    std::fill(image.begin() + 135, image.begin() + 135 + 8 * 8, uint8_t(0));
    image[16] = 0;
    uint8_t sum = 0;
    for (uint8_t b : image)
        sum = uint8_t(sum + b);
    image[16] = uint8_t(-sum);
    return image;
}

void BM_WriteToFirstAcknowledge(benchmark::State &state)
{
    const size_t size = size_t(state.range(0)) << 20;
    TBenchCatalogue catalogue;
    TComm comm;
    comm.OpenSimulator();
    TSimulator simulator(PluginFolder(), &catalogue);
    simulator.StartFirmware();
    if (!FirstAcknowledge(comm)) {
        state.SkipWithError("the simulator does not answer");
        return;
    }
    const std::vector<uint8_t> image = Image(simulator.PluginFlashBase(), size);
    std::vector<uint8_t> copy(size);
    std::memcpy(copy.data(), image.data(), size); // faulted in before timing
    bool failed = false;
    for (auto _ : state) {
        std::vector<double> stop, write, start, whole, reference;
        for (int i = 0; i < Repetitions + 1 && !failed; ++i) {
            comm.Purge();
            const double s = ElapsedMs([&] { simulator.StopFirmware(); });
            const double w = ElapsedMs([&] { failed = !simulator.WriteFlash(image.data(), image.size()); });
            const double a = ElapsedMs([&] {
                simulator.StartFirmware();
                failed = failed || !FirstAcknowledge(comm);
            });
            const double r = ElapsedMs([&] {
                std::memcpy(copy.data(), image.data(), size);
                benchmark::DoNotOptimize(copy.data());
            });
            if (i == 0)
                continue; // the first round faults the shared flash in
            stop.push_back(s);
            write.push_back(w);
            start.push_back(a);
            whole.push_back(s + w + a);
            reference.push_back(r);
        }
        if (failed) {
            state.SkipWithError("the image was refused or the restarted firmware does not answer");
            break;
        }
        const double ref = MedianOf(reference);
        std::vector<double> rest;
        for (size_t i = 0; i < whole.size(); ++i)
            rest.push_back(whole[i] - StartupWaitMs);
        state.counters["stop_ms"] = MedianOf(stop);
        state.counters["copy_ms"] = MedianOf(write);
        state.counters["start_ms"] = MedianOf(start);
        state.counters["ready_ms"] = MedianOf(start) - StartupWaitMs;
        state.counters["whole_ms"] = MedianOf(whole);
        state.counters["rest_ms"] = MedianOf(rest);
        state.counters["rest_aim_ms"] = 2 * ref + 10;
        state.counters["ref_ms"] = ref;
        state.counters["copy_ratio"] = ref > 0 ? MedianOf(write) / ref : 0;
        state.counters["whole_ratio"] = ref > 0 ? MedianOf(whole) / ref : 0;
    }
    std::vector<uint8_t> back(image.size());
    if (!simulator.ReadFlash(0, back.data(), back.size()) || back != image)
        state.SkipWithError("the flash does not hold the image");
}
BENCHMARK(BM_WriteToFirstAcknowledge)->Arg(10)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

const vyla_bench::BenchSetup kSettings(vyla_bench::SimulatorSettings);

} // namespace
