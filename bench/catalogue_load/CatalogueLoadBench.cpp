// Reading the panel and controller catalogue at start-up: 200 panels and 60
// controllers. Peer: reading the same file and splitting it into lines.
#include "bench/support/PairedTiming.h"
#include "project/PanelsAndControllers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Writes a catalogue with a General section, 200 panel sections with IDs 1001 to 1200 and 60
// controller sections with IDs 2001 to 2060, and returns its path.
QString MakeCatalogue(const QString &folder)
{
    QByteArray text = "[General]\nPanelSectionPrefix=Panel_\nControllerSectionPrefix=Controller_\n"
                      "HTMLFileMissing=NoDescription.html\nImageNameMissing=NoPicture.png\n\n";
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("[Panel_%1]\nID=%1\nVisible=1\nHTMLFile=p%1.html\nDescription=Panel %1\nName=Panel %1 (T)\n"
                               "Width=800\nHeight=480\nSize=70\nSimFeatures=64\nSimBgImage=\nTouch=1\nIsCurrent=1\n"
                               "URL=\nImageName=p%1.png\nSizeDescription=\nChipID=55\n\n")
                    .arg(1001 + i)
                    .toUtf8();
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("[Controller_%1]\nID=%1\nVisible=1\nName=Controller %1\nChipID=%2\n\n")
                    .arg(2001 + i)
                    .arg(1 + i % 55)
                    .toUtf8();
    const QString path = folder + QStringLiteral("/PanelsAndControllers.vylp-cinfo");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

// One temporary folder for the whole program, made on the first call and removed when it is
// destroyed at exit; each benchmark writes the same file into it again.
QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_CatalogueLoad(benchmark::State &state)
{
    const QString path = MakeCatalogue(Folder().path());
    for (auto _ : state) {
        TPanelsAndControllers catalogue(path);
        // Reading a member after construction keeps the load from being optimised away.
        benchmark::DoNotOptimize(catalogue.PanelCount);
    }
}
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);

void BM_ReadAndSplit(benchmark::State &state)
{
    const QString path = MakeCatalogue(Folder().path());
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // The peer reads the whole file and splits it into lines, the least any reader of it must
        // do.
        const QList<QByteArray> lines = f.readAll().split('\n');
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond);

// The load and the read-and-split taken in turn in one run, each timed by
// its thread's CPU time (aim: <= 3x).
void LoadAgainstReadAndSplit(benchmark::State &state)
{
    const QString path = MakeCatalogue(Folder().path());
    for (auto _ : state) {
        // Fifteen rounds that take the load and the read in turn, so both see the same machine
        // state; the medians are reported under the name load.
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            15,
            [&] {
                TPanelsAndControllers catalogue(path);
                benchmark::DoNotOptimize(catalogue.PanelCount);
            },
            [&] {
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                const QList<QByteArray> lines = f.readAll().split('\n');
                benchmark::DoNotOptimize(lines.size());
            });
        vyla_bench::Report(state, m, "load");
    }
}
// One iteration, as PairedMedians repeats both sides itself.
BENCHMARK(LoadAgainstReadAndSplit)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
