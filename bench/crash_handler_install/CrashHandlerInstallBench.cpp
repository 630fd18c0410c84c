// What every GUI program pays at its start for its crash handler: the
// preparation of the report (paths, version, processors, system) and the
// handlers themselves; peer: reading /proc/cpuinfo and /etc/os-release once.
// Aim: within 2x of the peer and under 2 ms.
// Run: build/bench/bench_crash_handler_install
#include "foundation/MyRegistry.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/CrashReportWriter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

void BM_InstallCrashHandler(benchmark::State &state)
{
    // The run's own settings and runtime folders, never the user's.
    QTemporaryDir config;
    QTemporaryDir runtime;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    for (auto _ : state) {
        PrepareCrashReport(QStringLiteral("VylaStudio"), TMyRegistry::SettingsFolder());
        vylacrash::InstallHandlers();
    }
}
BENCHMARK(BM_InstallCrashHandler)->Unit(benchmark::kMicrosecond);

void BM_ReadSystemFiles(benchmark::State &state)
{
    for (auto _ : state) {
        for (const char *path : {"/proc/cpuinfo", "/etc/os-release"}) {
            QFile file(QString::fromLatin1(path));
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll());
        }
    }
}
BENCHMARK(BM_ReadSystemFiles)->Unit(benchmark::kMicrosecond);

} // namespace
