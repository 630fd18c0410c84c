// The panel properties dialog's reading against the real QKM7550 plug-in:
// the job on its worker with the GUI thread waiting in an event loop for its
// end, beside the same requests sent through the request layer alone on the
// calling thread, in the same run (wall-clock medians of 15 readings each).
// Aim: ratio <= 1.1 (a wait in fixed sleeps would add up to 100 ms a
// reading; the event loop must add next to nothing).
// Run: build/bench/bench_panel_properties
#include "bench/support/BenchSession.h"
#include "bench/support/PairedTiming.h"
#include "bench/support/SimulatorRig.h"
#include "settings/device_properties/PanelInformation.h"
#include "ui/ProcessThread.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>

namespace {

using namespace vyla_bench;

constexpr int Repetitions = 15;

// The dialog's way: its worker reads, the GUI thread waits for its end.
bool ReadOnWorker(TProcessThread *worker, TCommands &commands)
{
    bool ok = false;
    QEventLoop wait;
    worker->OnJob = [&] {
        TPanelInformation info;
        QString error;
        ok = ReadPanelInformation(commands, {}, info, error);
    };
    bool done = false;
    worker->OnDone = [&](TProcessThread *) {
        done = true;
        wait.quit();
    };
    worker->Run();
    if (!done)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    return ok;
}

bool ReadHere(TCommands &commands)
{
    TPanelInformation info;
    QString error;
    return ReadPanelInformation(commands, {}, info, error);
}

void BM_PanelReading(benchmark::State &state)
{
    SimulatorSettings();
    TBenchCatalogue catalogue;
    TComm comm;
    comm.OpenSimulator();
    TSimulator simulator(PluginFolder(), &catalogue);
    simulator.StartFirmware();
    if (!FirstAcknowledge(comm)) {
        state.SkipWithError("the simulator does not answer");
        return;
    }
    TBenchSession session(pk_simulator);
    session.comm = &comm;
    TCommands commands(comm, &session);
    auto *worker = new TProcessThread();
    bool failed = false;
    for (auto _ : state) {
        std::vector<double> job, alone;
        ReadOnWorker(worker, commands);
        ReadHere(commands);
        for (int i = 0; i < Repetitions && !failed; ++i) {
            job.push_back(ElapsedMs([&] { failed = !ReadOnWorker(worker, commands); }));
            alone.push_back(ElapsedMs([&] { failed = failed || !ReadHere(commands); }));
        }
        if (failed) {
            state.SkipWithError("a reading failed");
            break;
        }
        const double j = MedianOf(job), a = MedianOf(alone);
        state.counters["job_ms"] = j;
        state.counters["requests_ms"] = a;
        state.counters["ratio"] = a > 0 ? j / a : 0;
    }
    worker->Stop();
}
BENCHMARK(BM_PanelReading)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
