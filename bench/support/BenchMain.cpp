/*
 * Keeps a process-wide list of setup functions that BenchSetup objects add to while statics are
 * built. Main builds the application object, runs each registered setup in the order it was added,
 * then hands argc and argv to Google Benchmark and runs the selected benchmarks.
 */
#include "bench/support/BenchMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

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
    // A function-local static exists before any BenchSetup in another file pushes into it during
    // static initialization.
    static std::vector<void (*)()> setups;
    return setups;
}
} // namespace

BenchSetup::BenchSetup(void (*setup)())
{
    Setups().push_back(setup);
}

void UsePrivateUserFolders(const char *scope)
{
    // Both folders are never destroyed, so they stay for the rest of the process.
    auto *config = new QTemporaryDir;
    auto *runtime = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    // For example, scope "main" in process 4321 gives "main4321".
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray(scope) + QByteArray::number(::getpid()));
}

} // namespace vyla_bench

int main(int argc, char **argv)
{
#ifdef VYLA_BENCH_GUI
    // Set before the application object is built, because the platform is chosen there; a platform
    // the caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    BenchApplication app(argc, argv);
    // Setups run once the application exists and before the benchmark flags are parsed.
    for (auto setup : vyla_bench::Setups())
        setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
