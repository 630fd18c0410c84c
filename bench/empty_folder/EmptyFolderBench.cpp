// Emptying a Java build folder of 5,000 files in 50 folders, against
// "rm -rf" and "mkdir". Run: build/bench/bench_empty_folder
#include "foundation/FolderUtils.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Fills the root with 50 folders of 100 four-byte files each, 5,000 files in all; mkpath creates
// the root too if it is missing.
void Fill(const QString &root)
{
    for (int folder = 0; folder < 50; ++folder) {
        const QString path = root + QString("/package%1").arg(folder);
        QDir().mkpath(path);
        for (int file = 0; file < 100; ++file) {
            QFile out(path + QString("/Class%1.class").arg(file));
            out.open(QIODevice::WriteOnly);
            out.write("\xCA\xFE\xBA\xBE");
        }
    }
}

// Times `empty` on a folder filled afresh (untimed) before each iteration.
void EmptyFilledFolder(benchmark::State &state, void (*empty)(const QString &folder))
{
    QTemporaryDir dir;
    const QString build = dir.path() + "/build";
    for (auto _ : state) {
        // Refilling runs with the clock paused, so each iteration times only `empty`; mkpath
        // remakes the folder if the previous `empty` removed it.
        state.PauseTiming();
        QDir().mkpath(build);
        Fill(build);
        state.ResumeTiming();
        empty(build);
    }
}

void CreateOrEmptyDirectoryOf5000Files(benchmark::State &state)
{
    EmptyFilledFolder(state, [](const QString &build) { CreateOrEmptyDirectory(build); });
}
// Wall time, so the child processes of the rm peer count and both benchmarks are timed alike.
BENCHMARK(CreateOrEmptyDirectoryOf5000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void RmAndMkdirOf5000Files(benchmark::State &state)
{
    EmptyFilledFolder(state, [](const QString &build) {
        // QProcess::execute waits for each command to finish, so removal and re-creation both fall
        // inside the timed span.
        QProcess::execute("rm", {"-rf", build});
        QProcess::execute("mkdir", {build});
    });
}
BENCHMARK(RmAndMkdirOf5000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
