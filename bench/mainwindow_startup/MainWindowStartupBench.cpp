// From starting VylaStudio (offscreen) to its window being up and started:
// the first query it answers "idle" marks the end of its deferred start.
// Beside it, the same start without the ribbon and dock site
// (VYLA_BENCH_NO_RIBBON) gives the ribbon's share as a ratio.
#include "bench/support/PairedTiming.h"
#include "platform/SharedMailslot.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <vector>
#include <unistd.h>

namespace {

QString ProgramFolder()
{
    const QByteArray dir = qgetenv("VYLA_PROGRAM_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : QString::fromLocal8Bit(dir);
}

// One start of the program until it answers "idle"; the time in ms, or a
// negative value when it did not report started.
double StartOnce(TSharedMailslot &listener, TSharedMailslot &sender, bool withRibbon)
{
    QElapsedTimer timer;
    timer.start();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The peer run: the same program with its ribbon and dock site left out.
    if (withRibbon)
        env.remove("VYLA_BENCH_NO_RIBBON");
    else
        env.insert("VYLA_BENCH_NO_RIBBON", "1");
    program.setProcessEnvironment(env);
    program.start(ProgramFolder() + "/VylaStudio", {});
    bool started = false;
    while (!started && timer.elapsed() < 20000) {
        sender.SendSlotMessage(sm_query, 0, 0, QString(), "VylaStudio");
        pollfd p{listener.SocketDescriptor(), POLLIN, 0};
        ::poll(&p, 1, 10);
        const slot_message_t *m = nullptr;
        int remaining = 0;
        while (listener.ReadSlotMessage(m, remaining) && (m || remaining)) {
            if (m && m->type == sm_idle)
                started = true;
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    program.kill();
    program.waitForFinished(5000);
    return started ? ms : -1;
}

struct TStartEnv {
    TStartEnv()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("benchstart") + QByteArray::number(::getpid()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        listener.Open(true, "VylaLoader");
    }
    ~TStartEnv() { TSharedMailslot::RemoveGroupTable("VylaStudio"); }
    QTemporaryDir runtime, config;
    TSharedMailslot listener;
    TSharedMailslot sender;
};

void StartToStarted(benchmark::State &state)
{
    TStartEnv env;
    for (auto _ : state) {
        const double ms = StartOnce(env.listener, env.sender, true);
        state.SetIterationTime(std::max(ms, 0.0) / 1000.0);
        if (ms < 0)
            state.SkipWithError("the main program did not report started");
    }
}
BENCHMARK(StartToStarted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The ribbon's share of the start: the program as it is against the same
// program without ribbon and dock site, started in turn; the medians and
// their ratio are the counters.
void RibbonShareOfStart(benchmark::State &state)
{
    TStartEnv env;
    for (auto _ : state) {
        std::vector<double> with, without;
        // One untimed start of each fills the file caches.
        StartOnce(env.listener, env.sender, true);
        StartOnce(env.listener, env.sender, false);
        for (int i = 0; i < 7; ++i) {
            with.push_back(StartOnce(env.listener, env.sender, true));
            without.push_back(StartOnce(env.listener, env.sender, false));
        }
        if (*std::min_element(with.begin(), with.end()) < 0 || *std::min_element(without.begin(), without.end()) < 0) {
            state.SkipWithError("the main program did not report started");
            break;
        }
        vyla_bench::TPairedMedians m{vyla_bench::MedianOf(with), vyla_bench::MedianOf(without)};
        vyla_bench::Report(state, m, "ribbon");
        std::printf("start with ribbon %.1f ms, without %.1f ms, ratio %.2f\n", m.Path, m.Reference, m.Ratio());
    }
}
BENCHMARK(RibbonShareOfStart)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
