// The hex views' dump of 1 MB at 16 bytes per line (hex digits, separators,
// the ASCII column, CR LF) against QByteArray::toHex of the same buffer, in
// the same run. The dump writes about 4.3 characters per byte to the peer's
// 2, so a ratio near 2 is the floor.
// Run: build/bench/bench_hex_dump  (aim: dump <= 10x toHex)
#include "bench/support/PairedTiming.h"
#include "command_editor/services/HexLayout.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

using namespace vyla_bench;

QByteArray Buffer()
{
    QByteArray b(1 << 20, '\0');
    uint32_t x = 12345;
    for (char &c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return b;
}

void DumpAgainstToHex(benchmark::State &state)
{
    const QByteArray buffer = Buffer();
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            11,
            [&] {
                QString text = FormatHexLines(reinterpret_cast<const uint8_t *>(buffer.constData()),
                                              size_t(buffer.size()), 16);
                benchmark::DoNotOptimize(text.constData());
            },
            [&] {
                QByteArray hex = buffer.toHex();
                benchmark::DoNotOptimize(hex.constData());
            });
        Report(state, m, "dump");
    }
}
BENCHMARK(DumpAgainstToHex)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
