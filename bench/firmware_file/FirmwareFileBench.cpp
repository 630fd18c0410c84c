// Reading and checking a 1 MiB firmware file against reading the same file
// and hashing its bytes with QCryptographicHash alone. Aim: within 1.3x.
// Run: build/bench/bench_firmware_file
#include "bench/support/BenchMain.h"
#include "device/firmware/FirmwareFile.h"
#include "tests/device/FirmwareFiles.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString FirmwarePath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        vylatest::FirmwareSpec spec;
        spec.data = vylatest::PatternBytes(1 << 20);
        return vylatest::WriteFile(dir.path(), "app.vylp-bin", vylatest::BuildFirmwareFile(spec));
    }();
    return path;
}

void BM_ReadFirmwareFile(benchmark::State &state)
{
    const QString path = FirmwarePath();
    for (auto _ : state) {
        TFirmwareFile file;
        if (!ReadFirmwareFile(path, 3, true, file)) {
            state.SkipWithError("the file was refused");
            break;
        }
        benchmark::DoNotOptimize(file.data.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ReadFirmwareFile)->Unit(benchmark::kMillisecond);

// The peer: the file read whole and its bytes hashed, nothing checked.
void BM_ReadAndHashOnly(benchmark::State &state)
{
    const QString path = FirmwarePath();
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no file");
            break;
        }
        const QByteArray bytes = f.readAll();
        benchmark::DoNotOptimize(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ReadAndHashOnly)->Unit(benchmark::kMillisecond);

} // namespace
