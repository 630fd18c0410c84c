// The start-up registration of the project file type when nothing changed
// (it runs on the GUI thread at every start), against reading the package
// and the launcher it compares. Aim: within 2 times the peer, under 5 ms.
// Run: build/bench/bench_desktop_registration
#include "mainwindow/filepage/DesktopIntegration.h"
#include "platform/FileRegistrationHelper.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct TDataHome {
    QTemporaryDir dir;
    TDataHome()
    {
        // Never the user's own folders; no desktop tool is started.
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        TFileRegistrationHelper::Runner() = nullptr;
    }
};

TDataHome &Home()
{
    static TDataHome home;
    return home;
}

void StartupRegistrationUnchanged(benchmark::State &state)
{
    Home();
    TDesktopIntegration desktop("/opt/panelsmith/VylaLoader");
    desktop.RegisterProjectFileType();
    for (auto _ : state)
        desktop.RegisterProjectFileType();
}
BENCHMARK(StartupRegistrationUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PeerReadPackageAndLauncher(benchmark::State &state)
{
    Home();
    TDesktopIntegration desktop("/opt/panelsmith/VylaLoader");
    desktop.RegisterProjectFileType();
    const QString files[] = {desktop.Registration().PackagePath(), desktop.Registration().LauncherPath()};
    for (auto _ : state) {
        for (const QString &name : files) {
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll());
        }
    }
}
BENCHMARK(PeerReadPackageAndLauncher)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
