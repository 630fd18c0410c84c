// Showing the simulator: SetActive(true) on a simulator with its window,
// the firmware's start and the first copied frame, beside the plug-in load
// alone in the same run. Aim: within 2x the load.
// Run: build/bench/bench_simulator_show
#include "bench/support/SimulatorRig.h"
#include "device/sim/windows/SimForm.h"
#include "project/PanelsAndControllers.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <memory>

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
    vyla_bench::SimulatorSettings();
    vyla_bench::TBenchCatalogue catalogue;
    const std::unique_ptr<TPanelsAndControllers> panels = MakeCatalogue();
    TSimForm form(nullptr, false);
    form.SetCatalogue(panels.get());
    for (auto _ : state) {
        TSimulator simulator(vyla_bench::PluginFolder(), &catalogue);
        simulator.SetWindows(&form);
        const int copies = form.Refresh().CopyCount();
        simulator.SetActive(true);
        simulator.StartFirmware();
        while (form.Refresh().CopyCount() == copies)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        simulator.SetActive(false);
    }
}
BENCHMARK(BM_ShowToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
