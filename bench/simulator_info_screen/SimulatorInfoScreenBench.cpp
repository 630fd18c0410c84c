// The information screen the user waits for at every start without a
// project: ShowControllerInfo on 800 x 480 and 1280 x 800, beside the
// background gradient alone (APG kind 3 + DF) on the same area.
// Aim: within 3x of the gradient.
// Run: build/bench/bench_simulator_info_screen
#include "simulator_plugin/display/Text.h"
#include "tests/simulator_plugin/FirmwareFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using simtest::Bytes;

std::unique_ptr<simtest::TFirmwareRig> MakeRig(int width, int height)
{
    auto rig = std::make_unique<simtest::TFirmwareRig>();
    rig->Boot(143, 0xFEBF, uint16_t(width), uint16_t(height));
    return rig;
}

void BM_ShowControllerInfo(benchmark::State &state)
{
    auto rig = MakeRig(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        rig->firmware.Text().ShowControllerInfo(false);
}

// Black to cyan over the height, as the information screen paints it.
void BM_GradientAlone(benchmark::State &state)
{
    auto rig = MakeRig(int(state.range(0)), int(state.range(1)));
    const Bytes gradient{0xAA, 'A', 'P', 'G', 3, 0, 0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    if (rig->Send(gradient) != simtest::B({0x06})) {
        state.SkipWithError("gradient refused");
        return;
    }
    const Bytes fill{0xAA, 'D', 'F'};
    for (auto _ : state)
        rig->Send(fill);
}

BENCHMARK(BM_ShowControllerInfo)->Args({800, 480})->Args({1280, 800})
    ->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GradientAlone)->Args({800, 480})->Args({1280, 800})
    ->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
