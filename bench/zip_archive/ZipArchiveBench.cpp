// Opening a .debug-like archive of 5,000 members and reading one member in
// the middle, each beside the bare library calls that do the same work:
// a walk of zip_get_num_entries + zip_stat_index, and zip_fopen_index +
// zip_fread. The debugger waits for these when a session starts.
// Run: build/bench/bench_zip_archive
#include "bench/support/PairedTiming.h"
#include "foundation/zip/Zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zip.h>

namespace {

using namespace vyla_bench;

const int kMembers = 5000;
// Index 2500 in the archive's own entry order, read by both sides of BM_ReadMiddleMember.
const int kMiddle = kMembers / 2;

// The archive, made once with the zip tool.
const QString &Archive()
{
    // Function-local statics: the files and archive are built on the first call only, and the
    // directory lasts until the program exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString source = dir.path() + "/src/com/acme";
        QDir().mkpath(source);
        for (int i = 0; i < kMembers; ++i) {
            QFile file(source + QString("/Class%1.ini").arg(i));
            file.open(QIODevice::WriteOnly);
            for (int line = 0; line < 20; ++line)
                file.write(QByteArray("Line") + QByteArray::number(line) + "=" + QByteArray::number(i * 31 + line) + "\n");
        }
        const QString archive = dir.path() + "/App.debug";
        QProcess zipTool;
        zipTool.setWorkingDirectory(dir.path() + "/src");
        // -D leaves out directory entries, so the archive holds just the 5,000 files.
        zipTool.start("zip", {"-q", "-r", "-D", archive, "com"});
        zipTool.waitForFinished(-1);
        return archive;
    }();
    return path;
}

void BareWalk()
{
    int error = 0;
    // ZIP_CHECKCONS has libzip check the archive's consistency while opening, on top of the full
    // entry walk below.
    zip_t *archive = zip_open(QFile::encodeName(Archive()).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    int64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat);
        // Sizes and name lengths go into total, which DoNotOptimize keeps alive.
        total += int64_t(stat.size) + QByteArray(stat.name).size();
    }
    benchmark::DoNotOptimize(total);
    // Read-only, so the archive is closed without writing anything.
    zip_discard(archive);
}

void BM_OpenArchive(benchmark::State &state)
{
    // Builds the archive before timing, so running the zip tool is not counted in the first round.
    Archive();
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            9,
            [] {
                TZip zip(Archive());
                zip.Open(true);
                benchmark::DoNotOptimize(zip.EntriesCount());
            },
            BareWalk);
        Report(state, m, "open");
    }
}
BENCHMARK(BM_OpenArchive)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadMiddleMember(benchmark::State &state)
{
    TZip zip(Archive());
    zip.Open(true);
    int error = 0;
    // Opened once outside the timing, matching TZip, which is opened above; each round then reads
    // only the entry.
    zip_t *bare = zip_open(QFile::encodeName(Archive()).constData(), ZIP_RDONLY, &error);
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            2001,
            [&] { benchmark::DoNotOptimize(zip.ReadEntry(kMiddle).size()); },
            [&] {
                zip_file_t *file = zip_fopen_index(bare, kMiddle, 0);
                char buffer[64 * 1024];
                QByteArray bytes;
                // Reads 64 KiB chunks until zip_fread returns 0 at the end or -1 on an error.
                for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
                    bytes.append(buffer, qsizetype(got));
                zip_fclose(file);
                benchmark::DoNotOptimize(bytes.size());
            });
        Report(state, m, "read");
    }
    zip_discard(bare);
}
BENCHMARK(BM_ReadMiddleMember)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
