// A touch on the simulated panel until the host holds its report: the
// press handed to TSimulator::SendTouch, through the firmware thread's
// touch queue, the field's hit test and the key event ring, to the 'K'
// record read at TComm; beside it the "'" round trip on the same link.
// Aim: the press within 2x of the round trip.
// Run: build/bench/bench_simulator_touch
#include "bench/support/SimulatorRig.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vyla_bench;

struct TRunning {
    TBenchCatalogue catalogue;
    TComm comm;
    std::unique_ptr<TSimulator> simulator;
    bool ready = false;

    TRunning()
    {
        comm.OpenSimulator();
        simulator = std::make_unique<TSimulator>(PluginFolder(), &catalogue);
        simulator->StartFirmware();
        ready = FirstAcknowledge(comm);
        // The acknowledges of the other tries may still be on their way.
        uint8_t stale;
        while (ready && comm.ReadTimeout(&stale, 1, 150) == 1) {
        }
        ready = ready && Ask({0xAA, 'T', 'A', 0x00, 0x41}, 1);
    }
    ~TRunning() { comm.Close(); }

    bool Ask(std::initializer_list<uint8_t> request, int replyLength)
    {
        const std::vector<uint8_t> bytes(request);
        comm.Write(bytes.data(), int(bytes.size()));
        return Take(replyLength);
    }
    bool Take(int length)
    {
        uint8_t reply[8];
        return comm.ReadTimeout(reply, length, 2000) == length;
    }
};

void BM_TouchPressToReport(benchmark::State &state)
{
    TRunning run;
    if (!run.ready) {
        state.SkipWithError("simulator not ready");
        return;
    }
    for (auto _ : state) {
        run.simulator->SendTouch(0, 5, 5);
        if (!run.Take(3)) {
            state.SkipWithError("no press report");
            break;
        }
        state.PauseTiming();
        run.simulator->SendTouch(2, 5, 5);
        run.Take(3);
        state.ResumeTiming();
    }
}

void BM_NopRoundTrip(benchmark::State &state)
{
    TRunning run;
    if (!run.ready) {
        state.SkipWithError("simulator not ready");
        return;
    }
    for (auto _ : state) {
        if (!run.Ask({0xAA, 0x27}, 1)) {
            state.SkipWithError("no acknowledge");
            break;
        }
    }
}

BENCHMARK(BM_TouchPressToReport)->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NopRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

namespace {
const vyla_bench::BenchSetup kSettings(vyla_bench::SimulatorSettings);
} // namespace
