// The device page's response view fed as the link feeds it: every 1 KB that
// arrives hands the frame all bytes received so far. 1 MB against 256 KB in
// the same run; a ratio near 4 means the cost grows linearly, near 16 that
// every chunk redoes the whole response.
// The peer: the same texts appended, chunk by chunk, to a plain editor
// component. Medians of five runs of each.
// Run: build/bench/bench_response_append  (aims: ratio <= 4.5, and the
// 1 MB feed <= 2x the peer; while every append redoes the whole response
// the run takes minutes)
// AppendShown feeds a shown, word-wrapped view that gets its events after
// every chunk, as the window does between two deliveries: the line breaks
// are worked out and the view drawn each time. 256 KB against 64 KB. The
// breaks cost each chunk only its own text; the editor component lays the
// whole wrapped reply line out again whenever it changes, which makes the
// ratio near 16 (a reply is one line: its bytes show as "[ACK]" and the like).
#include "bench/support/PairedTiming.h"
#include "command_editor/frame/EditFrame.h"

#include <QByteArray>
#include <QCoreApplication>
#include <Qsci/qsciscintilla.h>

#include <benchmark/benchmark.h>

#include <vector>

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

// The texts the frame shows for each chunk, appended to a plain component.
double PlainMs(int size)
{
    const QByteArray all = Received(size);
    std::vector<QString> pieces;
    for (int at = 0; at < size; at += Chunk) {
        QString text;
        for (char c : all.mid(at, Chunk))
            text += DefaultReplyByteText(uint8_t(c));
        pieces.push_back(text);
    }
    QsciScintilla plain;
    return ElapsedMs([&] {
        for (const QString &text : pieces)
            plain.append(text);
        benchmark::DoNotOptimize(plain.length());
    });
}

void AppendOneMegabyte(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> quarter, whole, plain;
        for (int i = 0; i < 5; ++i) {
            quarter.push_back(FeedMs(256 * 1024));
            whole.push_back(FeedMs(1024 * 1024));
            plain.push_back(PlainMs(1024 * 1024));
        }
        const double q = MedianOf(quarter), w = MedianOf(whole), p = MedianOf(plain);
        state.counters["256KB_ms"] = q;
        state.counters["1MB_ms"] = w;
        state.counters["ratio"] = q > 0 ? w / q : 0;
        state.counters["plain_1MB_ms"] = p;
        state.counters["vs_plain"] = p > 0 ? w / p : 0;
    }
}
BENCHMARK(AppendOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

double ShownFeedMs(int size)
{
    const QByteArray all = Received(size);
    TEditFrame frame;
    frame.Setup(em_commands);
    frame.SetHexBytesPerLine(16, 16);
    frame.resize(900, 600);
    frame.show();
    QCoreApplication::processEvents();
    return ElapsedMs([&] {
        for (int n = Chunk; n <= size; n += Chunk) {
            frame.AppendResponse(all.first(n));
            QCoreApplication::processEvents();
        }
        benchmark::DoNotOptimize(frame.ResponseBytes().size());
    });
}

void AppendShown(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> small, large;
        for (int i = 0; i < 3; ++i) {
            small.push_back(ShownFeedMs(64 * 1024));
            large.push_back(ShownFeedMs(256 * 1024));
        }
        const double s = MedianOf(small), l = MedianOf(large);
        state.counters["64KB_ms"] = s;
        state.counters["256KB_ms"] = l;
        state.counters["ratio"] = s > 0 ? l / s : 0;
    }
}
BENCHMARK(AppendShown)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
