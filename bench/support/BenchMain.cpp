#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <vector>

#ifdef VYLA_BENCH_GUI
#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QCoreApplication>
using BenchApplication = QCoreApplication;
#endif

namespace vyla_bench {
namespace {
std::vector<void (*)()> &Setups()
{
    static std::vector<void (*)()> setups;
    return setups;
}
} // namespace

BenchSetup::BenchSetup(void (*setup)())
{
    Setups().push_back(setup);
}

} // namespace vyla_bench

int main(int argc, char **argv)
{
#ifdef VYLA_BENCH_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    BenchApplication app(argc, argv);
    for (auto setup : vyla_bench::Setups())
        setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
