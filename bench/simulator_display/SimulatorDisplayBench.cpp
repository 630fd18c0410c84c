// The display model against the plain memory operations it stands for, in
// the same run: DE and DSU 1 on 1280 x 800 (orientations 0 and 1) beside
// memset and memmove, MSS + MSC beside two memcpy, DA with hue on 800 x 480
// beside DI of the same area. Aims: erase and scroll in orientation 0 and
// the screen copies within 2x of their references, DA within 8x of DI.
// AdjustHueAgainstInvert times DA and DI in turn and reports their ratio
// (medians of 7 rounds of 20 commands) on the screen as it boots, with the
// same hue throughout (0), a new hue for every DA (1, so none of its
// results is known yet) and a new hue on a screen that holds every one of
// the 65536 pixel values (2, the worst case).
// Run: build/bench/bench_simulator_display
#include "bench/support/PairedTiming.h"
#include "tests/simulator_plugin/FirmwareFixture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using simtest::Bytes;

std::unique_ptr<simtest::TFirmwareRig> MakeRig(int width, int height, int orientation)
{
    auto rig = std::make_unique<simtest::TFirmwareRig>();
    rig->Boot(143, 0xFEBF, uint16_t(width), uint16_t(height));
    rig->Send(Bytes{0xAA, 'C', 'O', uint8_t(orientation)});
    return rig;
}

void Run(benchmark::State &state, simtest::TFirmwareRig &rig, const Bytes &command)
{
    for (auto _ : state) {
        for (uint8_t b : command)
            rig.firmware.ParseCommandByte(b);
        rig.Pump();
    }
}

void BM_Erase(benchmark::State &state)
{
    auto rig = MakeRig(1280, 800, int(state.range(0)));
    Run(state, *rig, Bytes{0xAA, 'D', 'E'});
}
BENCHMARK(BM_Erase)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EraseReference(benchmark::State &state)
{
    std::vector<uint16_t> frame(1280 * 800);
    for (auto _ : state) {
        std::fill(frame.begin(), frame.end(), uint16_t(0xFFFF));
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_EraseReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScrollUp(benchmark::State &state)
{
    auto rig = MakeRig(1280, 800, int(state.range(0)));
    Run(state, *rig, Bytes{0xAA, 'D', 'S', 'U', 0x00, 0x01});
}
BENCHMARK(BM_ScrollUp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScrollReference(benchmark::State &state)
{
    std::vector<uint16_t> frame(1280 * 800);
    for (auto _ : state) {
        std::memmove(frame.data(), frame.data() + 1280, (frame.size() - 1280) * 2);
        std::fill_n(frame.data() + frame.size() - 1280, 1280, uint16_t(0xFFFF));
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_ScrollReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SaveAndCopyScreen(benchmark::State &state)
{
    auto rig = MakeRig(1280, 800, 0);
    Run(state, *rig, Bytes{0xAA, 'M', 'S', 'S', 0x00, 0xAA, 'M', 'S', 'C', 0x00});
}
BENCHMARK(BM_SaveAndCopyScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SaveAndCopyReference(benchmark::State &state)
{
    std::vector<uint16_t> a(1280 * 800), b(1280 * 800);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 2);
        std::memcpy(a.data(), b.data(), a.size() * 2);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_SaveAndCopyReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AdjustHue(benchmark::State &state)
{
    auto rig = MakeRig(800, 480, 0);
    rig->Send(Bytes{0xAA, 'A', 'A', 'H', 0x00, 0x10});
    Run(state, *rig, Bytes{0xAA, 'D', 'A', 0x04});
}
BENCHMARK(BM_AdjustHue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_InvertReference(benchmark::State &state)
{
    auto rig = MakeRig(800, 480, 0);
    Run(state, *rig, Bytes{0xAA, 'D', 'I'});
}
BENCHMARK(BM_InvertReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AdjustHueAgainstInvert(benchmark::State &state)
{
    const bool newHue = state.range(0) != 0;
    auto rig = MakeRig(800, 480, 0);
    if (state.range(0) == 2)
        for (size_t i = 0; i < 800 * 480; ++i) {
            const uint16_t v = uint16_t(i * 40503u);
            rig->sdram[2 * i] = uint8_t(v);
            rig->sdram[2 * i + 1] = uint8_t(v >> 8);
        }
    rig->Send(Bytes{0xAA, 'A', 'A', 'H', 0x00, 0x10});
    const Bytes adjust{0xAA, 'D', 'A', 0x04}, invert{0xAA, 'D', 'I'};
    uint8_t hue = 0x10;
    const auto send = [&](const Bytes &command) {
        for (int i = 0; i < 20; ++i) {
            if (newHue && command == adjust)
                rig->Send(Bytes{0xAA, 'A', 'A', 'H', 0x00, hue = uint8_t(hue % 200 + 1)});
            for (uint8_t b : command)
                rig->firmware.ParseCommandByte(b);
            rig->Pump();
        }
    };
    for (auto _ : state)
        vyla_bench::Report(state, vyla_bench::PairedMedians(7, [&] { send(adjust); }, [&] { send(invert); }), "adjust");
}
BENCHMARK(BM_AdjustHueAgainstInvert)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
