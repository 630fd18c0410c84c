// The frame copy into the display image beside its references in the same
// run: CopyFrame at 800 x 480 and 1280 x 800, orientations 0..3, with and
// without the brightness table; memcpy of the same bytes; and
// QImage::transformed turning the same frame. Aims: a turned 800 x 480
// frame with the table within 4x memcpy, and not slower than
// QImage::transformed. TurnedAgainstMemcpy and TurnedAgainstTransformed
// time the turned copy with the table and a reference in turn and report
// the ratio (medians of 7 rounds of 20).
// Run: build/bench/bench_simulator_refresh
#include "bench/support/PairedTiming.h"
#include "device/sim/windows/FrameCopy.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTransform>

#include <cstring>
#include <vector>

namespace {

struct Frame {
    int width, height;
    // The source always has the unturned size, w × h.
    std::vector<uint16_t> source;
    QImage image;
    Frame(int w, int h, int orientation) : width(w), height(h), source(size_t(w) * size_t(h))
    {
        // Each pixel gets a value that varies with its index, so the frame is not uniform.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint16_t(i * 2654435761u >> 16);
        const bool turned = orientation & 1;
        // Odd orientations swap the image sides: for example, 800 × 480 turned becomes a 480 × 800
        // image.
        image = QImage(turned ? h : w, turned ? w : h, QImage::Format_RGB16);
    }
};

void BM_CopyFrame(benchmark::State &state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), orientation = int(state.range(2));
    // The fourth argument chooses between brightness -60 and 0, giving the copy with and without
    // the table.
    const bool withTable = state.range(3) != 0;
    Frame frame(w, h, orientation);
    TBrightnessTable table;
    table.SetBrightness(withTable ? -60 : 0);
    // The geometry takes the destination image size, which is already swapped for odd
    // orientations.
    const TFrameGeometry geometry{frame.image.width(), frame.image.height(), orientation};
    for (auto _ : state) {
        CopyFrameWithBrightness(frame.source.data(), reinterpret_cast<uint16_t *>(frame.image.bits()),
                                int(frame.image.bytesPerLine()), geometry, table);
        benchmark::DoNotOptimize(frame.image.constBits());
    }
}
// Two sizes × four orientations × two table settings give 16 cases.
BENCHMARK(BM_CopyFrame)
    ->ArgsProduct({{800}, {480}, {0, 1, 2, 3}, {0, 1}})
    ->ArgsProduct({{1280}, {800}, {0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_MemcpyReference(benchmark::State &state)
{
    // Two bytes per pixel: 800 × 480 gives 768000 bytes.
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 2;
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyReference)->Args({800, 480})->Args({1280, 800})->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QImageTransformedReference(benchmark::State &state)
{
    Frame frame(int(state.range(0)), int(state.range(1)), 0);
    // A flat copy of the whole source works because 800- and 1280-pixel RGB16 rows (1600 and 2560
    // bytes) already fall on the 4-byte alignment QImage uses, so there is no row padding.
    std::memcpy(frame.image.bits(), frame.source.data(), frame.source.size() * 2);
    QTransform turn;
    turn.rotate(90);
    for (auto _ : state) {
        // Each iteration makes a new image, so allocation is part of the reference cost.
        QImage turned = frame.image.transformed(turn);
        benchmark::DoNotOptimize(turned.constBits());
    }
}
BENCHMARK(BM_QImageTransformedReference)->Args({800, 480})->Args({1280, 800})->Unit(benchmark::kMicrosecond)->UseRealTime();

template <class Reference>
void TurnedAgainst(benchmark::State &state, Reference &&reference)
{
    // Orientation 1 with the table at -60 is the turned 800 × 480 copy the aims in the header
    // refer to.
    Frame frame(800, 480, 1);
    TBrightnessTable table;
    table.SetBrightness(-60);
    const TFrameGeometry geometry{frame.image.width(), frame.image.height(), 1};
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            7,
            [&] {
                for (int i = 0; i < 20; ++i) {
                    CopyFrameWithBrightness(frame.source.data(), reinterpret_cast<uint16_t *>(frame.image.bits()),
                                            int(frame.image.bytesPerLine()), geometry, table);
                    benchmark::DoNotOptimize(frame.image.constBits());
                }
            },
            [&] {
                for (int i = 0; i < 20; ++i)
                    reference();
            });
        // The "turned" label names the first lambda, the turned copy, in the reported pair.
        vyla_bench::Report(state, m, "turned");
    }
}

void BM_TurnedAgainstMemcpy(benchmark::State &state)
{
    // These are the same 768000 bytes the turned copy writes.
    std::vector<uint8_t> from(800 * 480 * 2, 0x5A), to(800 * 480 * 2);
    TurnedAgainst(state, [&] {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
    });
}
BENCHMARK(BM_TurnedAgainstMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TurnedAgainstTransformed(benchmark::State &state)
{
    // Orientation 0 leaves the image at 800 × 480, so the reference turns the same frame the copy
    // turns.
    Frame frame(800, 480, 0);
    std::memcpy(frame.image.bits(), frame.source.data(), frame.source.size() * 2);
    QTransform turn;
    turn.rotate(90);
    TurnedAgainst(state, [&] {
        QImage turned = frame.image.transformed(turn);
        benchmark::DoNotOptimize(turned.constBits());
    });
}
BENCHMARK(BM_TurnedAgainstTransformed)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
