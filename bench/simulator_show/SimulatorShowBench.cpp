// Showing the simulator: the plug-in's load, SetActive(true) on a simulator
// with its window, the firmware's start and the first copied frame, beside
// the plug-in load alone. Aim: within 2x the load. Stopping the firmware
// and unloading the plug-in come after the show and are not timed.
// ShowAgainstLoad takes the two in turn (wall time: the firmware and the
// window's painting run on other threads and in the event loop) and reports
// their medians' ratio.
// Run: build/bench/bench_simulator_show
#include "bench/support/PairedTiming.h"
#include "bench/support/SimulatorRig.h"
#include "device/sim/windows/SimForm.h"
#include "project/PanelsAndControllers.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <memory>
#include <vector>

namespace {

// The window's catalogue: the rig's panel.
std::unique_ptr<TPanelsAndControllers> MakeCatalogue()
{
    static QTemporaryDir dir;
    const QString file = dir.path() + "/PanelsAndControllers.vylp-cinfo";
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write("[General]\nPanelItemCount=1\nControllerItemCount=0\n[PanelItem_1]\nID=1143\nName=Bench\n"
                  "Width=800\nHeight=480\nSize=70\nSimFeatures=64\nTouch=3\nIsCurrent=1\nChipID=55\n");
    out.close();
    return std::make_unique<TPanelsAndControllers>(file);
}

// The settings, the window and its catalogue that every round shares.
struct TShowRig {
    const bool settings = (vyla_bench::SimulatorSettings(), true);
    vyla_bench::TBenchCatalogue catalogue;
    const std::unique_ptr<TPanelsAndControllers> panels = MakeCatalogue();
    TSimForm form{nullptr, false};
    TShowRig() { form.SetCatalogue(panels.get()); }
    std::unique_ptr<TSimulator> Load() { return std::make_unique<TSimulator>(vyla_bench::PluginFolder(), &catalogue); }
};

// From a loaded simulator to its first frame in the window.
void ShowToFirstFrame(TSimulator &simulator, TSimForm &form)
{
    simulator.SetWindows(&form);
    const int copies = form.Refresh().CopyCount();
    simulator.SetActive(true);
    simulator.StartFirmware();
    while (form.Refresh().CopyCount() == copies)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_PluginLoad(benchmark::State &state)
{
    vyla_bench::SimulatorSettings();
    vyla_bench::TBenchCatalogue catalogue;
    for (auto _ : state) {
        TSimulator simulator(vyla_bench::PluginFolder(), &catalogue);
        benchmark::DoNotOptimize(simulator.Plugin());
    }
}
BENCHMARK(BM_PluginLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowToFirstFrame(benchmark::State &state)
{
    TShowRig rig;
    for (auto _ : state) {
        std::unique_ptr<TSimulator> simulator = rig.Load();
        ShowToFirstFrame(*simulator, rig.form);
        state.PauseTiming();
        simulator->SetActive(false);
        simulator.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowAgainstLoad(benchmark::State &state)
{
    TShowRig rig;
    for (auto _ : state) {
        std::vector<double> shows, loads;
        // One untimed round of each first.
        for (int round = 0; round < 8; ++round) {
            std::unique_ptr<TSimulator> simulator;
            const double show = vyla_bench::ElapsedMs([&] {
                simulator = rig.Load();
                ShowToFirstFrame(*simulator, rig.form);
            });
            simulator->SetActive(false);
            simulator.reset();
            const double load = vyla_bench::ElapsedMs([&] {
                simulator = rig.Load();
                benchmark::DoNotOptimize(simulator->Plugin());
            });
            simulator.reset();
            if (round > 0) {
                shows.push_back(show);
                loads.push_back(load);
            }
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(shows), vyla_bench::MedianOf(loads)}, "show");
    }
}
BENCHMARK(BM_ShowAgainstLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
