// Opening a .debug archive of 300 generated classes and building the class
// list (every entry's Main section read and its source looked for), beside
// libzip reading the same entries raw, without parsing; and the first
// LoadClass of a class (its fields, methods, locals and line tables). The
// goals: open at most 150 ms and within 2 times the raw read, first
// LoadClass at most 10 ms.
#include "bench/support/PairedTiming.h"
#include "java/debugger/DebugInfo.h"
#include "tests/java/debuginfo/DebugArchiveFixture.h"

#include <QTemporaryDir>

namespace {

constexpr int kClasses = 300;
constexpr int kMethods = 12;
constexpr int kLines = 15;

struct Archive {
    QTemporaryDir dir;
    QString path;
    Archive()
    {
        std::vector<debuginfotest::ArchiveEntry> entries;
        for (int i = 0; i < kClasses; ++i) {
            const QByteArray super = i == 0 ? QByteArray() : "gen/C" + QByteArray::number(i / 2);
            entries.push_back({"gen/C" + QByteArray::number(i), debuginfotest::GeneratedClass(i * 4096, kMethods, kLines, super)});
        }
        path = dir.filePath("Main.debug");
        if (!debuginfotest::WriteZip(path, entries))
            path.clear();
        // The source folders are searched for every class.
        QFile ini(dir.filePath("Main.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Main]\nSourcePath=" + dir.filePath("src").toUtf8() + ";" + dir.filePath("lib").toUtf8() + "\n");
    }
};

// Every entry's bytes through libzip, nothing parsed.
size_t ReadRaw(const QString &path)
{
    size_t total = 0;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<char> buffer;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            continue;
        buffer.resize(size_t(st.size));
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            continue;
        total += size_t(zip_fread(file, buffer.data(), buffer.size()));
        zip_fclose(file);
    }
    zip_close(archive);
    return total;
}

void BM_OpenArchive(benchmark::State &state)
{
    Archive archive;
    if (archive.path.isEmpty()) {
        state.SkipWithError("archive not written");
        return;
    }
    for (auto _ : state) {
        size_t classes = 0, bytes = 0;
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            15,
            [&] {
                TDebugInfo info;
                info.OpenDebugArchive(archive.path);
                classes = info.ClassList().size();
            },
            [&] { bytes = ReadRaw(archive.path); });
        if (classes != size_t(kClasses) || bytes == 0)
            state.SkipWithError("archive not read");
        vyla_bench::Report(state, m, "open");
    }
}

void BM_FirstLoadClass(benchmark::State &state)
{
    Archive archive;
    if (archive.path.isEmpty()) {
        state.SkipWithError("archive not written");
        return;
    }
    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            TDebugInfo info;
            info.OpenDebugArchive(archive.path);
            // A class near the end of the list whose super class chain is
            // not loaded yet.
            times.push_back(vyla_bench::CpuMs([&] { info.LoadClass("gen/C" + QString::number(kClasses - 1 - i), false, true); }));
        }
        state.counters["load_ms"] = vyla_bench::MedianOf(times);
    }
}

} // namespace

BENCHMARK(BM_OpenArchive)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoadClass)->Iterations(1)->Unit(benchmark::kMillisecond);
