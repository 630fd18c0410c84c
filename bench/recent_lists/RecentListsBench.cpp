// The recent lists at start and at close: load and arrange, and store,
// 2 x 200 entries. Peers: a plain read of the same settings file and an
// atomic rewrite of it.
#include "bench/support/PairedTiming.h"
#include "foundation/LocalClock.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/filepage/RecentList.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

TMyRegistry &Registry()
{
    static TMyRegistry registry(Folder().path() + QStringLiteral("/Config.ini"), true);
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (int list : {TRecentList::Projects, TRecentList::Places}) {
            TRecentList entries(list);
            for (int i = 0; i < 200; ++i) {
                TRecentFileObject *e = entries.Add(0, QStringLiteral("/home/user/Projects/folder%1/Project %1.vylp-flash").arg(i));
                e->SetTimeStamp(e->TimeStamp().addSecs(-i));
                e->Stuck = i % 17 == 0;
            }
            entries.Store(registry);
        }
    }
    return registry;
}

// What the file page does at start: both lists loaded and arranged.
void LoadAndArrange(const TMyRegistry &registry)
{
    TRecentList projects(TRecentList::Projects), places(TRecentList::Places);
    TLocalOffsets offsets;
    projects.Load(registry, &offsets);
    places.Load(registry, &offsets);
    projects.Arrange(20);
    places.Arrange(20);
    benchmark::DoNotOptimize(projects.ShownCount() + places.ShownCount());
}

// The store's own share of the load: one reading of both sections.
void ReadSections(const TMyRegistry &registry)
{
    const auto projects = registry.ReadSectionValues(QStringLiteral("FilePath\\Projects"));
    const auto places = registry.ReadSectionValues(QStringLiteral("FilePath\\Places"));
    benchmark::DoNotOptimize(projects.size() + places.size());
}

void BM_LoadAndArrange(benchmark::State &state)
{
    TMyRegistry &registry = Registry();
    for (auto _ : state)
        LoadAndArrange(registry);
}
BENCHMARK(BM_LoadAndArrange)->Unit(benchmark::kMillisecond);

// Load and arrange against the store's reading of both sections, taken in
// turn in one run, each timed by its thread's CPU time (aim: <= 1.5x).
void LoadAgainstReadSections(benchmark::State &state)
{
    TMyRegistry &registry = Registry();
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            15, [&] { LoadAndArrange(registry); }, [&] { ReadSections(registry); });
        vyla_bench::Report(state, m, "load");
    }
}
BENCHMARK(LoadAgainstReadSections)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlainRead(benchmark::State &state)
{
    const QString path = Registry().FilePath();
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll().size());
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_ReadSections(benchmark::State &state)
{
    TMyRegistry &registry = Registry();
    for (auto _ : state)
        ReadSections(registry);
}
BENCHMARK(BM_ReadSections)->Unit(benchmark::kMillisecond);

void BM_Store(benchmark::State &state)
{
    TMyRegistry &registry = Registry();
    TRecentList projects(TRecentList::Projects), places(TRecentList::Places);
    projects.Load(registry);
    places.Load(registry);
    for (auto _ : state) {
        projects.Store(registry);
        places.Store(registry);
    }
}
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond);

void BM_AtomicRewrite(benchmark::State &state)
{
    const QString path = Registry().FilePath();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    for (auto _ : state) {
        // The same two writes the store does: one per list.
        for (int i = 0; i < 2; ++i) {
            QSaveFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(data);
            out.commit();
        }
    }
}
BENCHMARK(BM_AtomicRewrite)->Unit(benchmark::kMillisecond);

} // namespace
