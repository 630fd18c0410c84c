// The device page's response view fed as the link feeds it: every 1 KB that
// arrives hands the frame all bytes received so far. 1 MB against 256 KB in
// the same run; a ratio near 4 means the cost grows linearly, near 16 that
// every chunk redoes the whole response.
// Run: build/bench/bench_response_append  (aim: ratio near 4; while every
// append redoes the whole response the run takes minutes)
#include "bench/support/PairedTiming.h"
#include "command_editor/frame/EditFrame.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

using namespace vyla_bench;

constexpr int Chunk = 1024;

// Mostly printable text, with a control byte now and then (shown as
// "[ACK]" and the like) and line ends, as a panel's replies look.
QByteArray Received(int size)
{
    QByteArray b(size, 'A');
    for (int i = 0; i < size; ++i)
        b[i] = char(0x20 + i % 95);
    for (int i = 0; i < size; i += 61)
        b[i] = char(i % 2 ? 0x06 : 0x0D);
    return b;
}

// Wall time: the frame's work stays on this thread, and the hex view's job
// that every append restarts is part of what the user waits for.
double FeedMs(int size)
{
    const QByteArray all = Received(size);
    TEditFrame frame;
    frame.Setup(em_commands);
    frame.SetHexBytesPerLine(16, 16);
    return ElapsedMs([&] {
        for (int n = Chunk; n <= size; n += Chunk)
            frame.AppendResponse(all.first(n)); // a copy, as the link hands over
        benchmark::DoNotOptimize(frame.ResponseBytes().size());
    });
}

void AppendOneMegabyte(benchmark::State &state)
{
    for (auto _ : state) {
        const double quarter = FeedMs(256 * 1024);
        const double whole = FeedMs(1024 * 1024);
        state.counters["256KB_ms"] = quarter;
        state.counters["1MB_ms"] = whole;
        state.counters["ratio"] = quarter > 0 ? whole / quarter : 0;
    }
}
BENCHMARK(AppendOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
