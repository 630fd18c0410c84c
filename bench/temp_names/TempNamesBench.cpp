// Storing a picture under the next free temporary name in a temporary
// graphics folder that already holds 10,000 temporary files, against a plain
// QDir listing of the same folder, in the same run. The name has to be
// picked from the folder's listing, so the listing is the floor.
// Aim: at most twice the listing.
// Run: build/bench/bench_temp_names
#include "bench/support/PairedTiming.h"
#include "graphics/import/TempFileNames.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int TempFiles = 10000;

struct TTempFolder {
    QTemporaryDir dir;
    QString folder;
    TTempFolder()
    {
        folder = dir.path();
        for (int i = 0; i < TempFiles; ++i) {
            QFile file(TempFileName(folder, i));
            if (!file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot create the benchmark's temporary files\n");
                std::abort();
            }
        }
    }
};

void CreateTempFileAgainstListing(benchmark::State &state)
{
    TTempFolder temp;
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(Qt::white);
    bool created = true;
    vyla_bench::TPairedMedians m;
    for (auto _ : state) {
        m = vyla_bench::PairedMedians(
            9,
            [&] {
                QString error;
                const QString name = CreateTempFile(temp.folder, picture, error);
                created = created && !name.isEmpty();
                // The folder keeps its 10,000 files for the next round.
                QFile::remove(name);
            },
            [&] { benchmark::DoNotOptimize(QDir(temp.folder).entryList()); });
    }
    if (!created)
        state.SkipWithError("no temporary file was created");
    vyla_bench::Report(state, m, "create");
}
BENCHMARK(CreateTempFileAgainstListing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
