// The touch test screen as the user opens it with TV: ShowTouchTest and
// five finger markers on 800 x 480, beside a full-screen DE on the same
// panel. Aim: within 3x of the erase. TestScreenAgainstErase times the two
// in turn and reports their ratio (medians of 7 rounds of 20).
// Run: build/bench/bench_touch_screens
#include "bench/support/PairedTiming.h"
#include "simulator_plugin/display/TouchScreens.h"
#include "tests/simulator_plugin/FirmwareFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<simtest::TFirmwareRig> MakeRig()
{
    auto rig = std::make_unique<simtest::TFirmwareRig>();
    rig->Boot(143, 0xFFBF, 800, 480);
    return rig;
}

void BM_TestScreenWithFiveMarkers(benchmark::State &state)
{
    auto rig = MakeRig();
    simfw::TTouchScreens &screens = rig->firmware.TouchScreens();
    for (auto _ : state) {
        screens.ShowTouchTest(true, 5);
        for (uint8_t finger = 0; finger < 5; ++finger)
            screens.ShowFingerMarker('K', finger, uint16_t(100 + 140 * finger), uint16_t(120 + 50 * finger));
    }
}

void BM_FullScreenErase(benchmark::State &state)
{
    auto rig = MakeRig();
    const simtest::Bytes erase{0xAA, 'D', 'E'};
    for (auto _ : state)
        rig->Send(erase);
}

void BM_TestScreenAgainstErase(benchmark::State &state)
{
    auto rig = MakeRig();
    simfw::TTouchScreens &screens = rig->firmware.TouchScreens();
    const simtest::Bytes erase{0xAA, 'D', 'E'};
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            7,
            [&] {
                for (int i = 0; i < 20; ++i) {
                    screens.ShowTouchTest(true, 5);
                    for (uint8_t finger = 0; finger < 5; ++finger)
                        screens.ShowFingerMarker('K', finger, uint16_t(100 + 140 * finger), uint16_t(120 + 50 * finger));
                }
            },
            [&] {
                for (int i = 0; i < 20; ++i)
                    rig->Send(erase);
            });
        vyla_bench::Report(state, m, "screen");
    }
}

BENCHMARK(BM_TestScreenWithFiveMarkers)->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FullScreenErase)->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TestScreenAgainstErase)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
