// MD5 of the largest flash image, against md5sum on the same bytes.
// Run: build/bench/bench_md5
#include "foundation/Digest.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

namespace {

// 0x7FA0000 is 133,824,512 bytes, about 127.6 MiB, hashed in one call.
const int64_t kImageSize = 0x7FA0000;

const std::vector<uint8_t> &Image()
{
    // A linear congruential generator with fixed seed 1, so the bytes are identical in every run.
    // Only the top byte of each state is kept, because the low bits of such a generator repeat
    // with short periods.
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(kImageSize);
        uint32_t state = 1;
        for (uint8_t &byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        return bytes;
    }();
    return image;
}

void CalcMD5OfLargestImage(benchmark::State &state)
{
    const std::vector<uint8_t> &image = Image();
    uint8_t digest[16];
    for (auto _ : state) {
        CalcMD5(image.data(), int64_t(image.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    // Declaring the bytes lets the output show a throughput that can be compared directly with the
    // md5sum peer.
    state.SetBytesProcessed(state.iterations() * kImageSize);
}
BENCHMARK(CalcMD5OfLargestImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes from a file in the page cache, through the system's md5sum.
void Md5sumOfLargestImage(benchmark::State &state)
{
    // The file is written once, before the loop, so each md5sum run reads from the page cache. The
    // folder and file go away when the function returns.
    QTemporaryDir dir;
    const QString path = dir.path() + "/image.bin";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char *>(Image().data()), kImageSize);
    file.close();
    for (auto _ : state) {
        QProcess md5sum;
        md5sum.start("md5sum", {path});
        // A timeout of -1 waits without limit; the process start-up is counted in each iteration.
        md5sum.waitForFinished(-1);
        benchmark::DoNotOptimize(md5sum.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}
BENCHMARK(Md5sumOfLargestImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
