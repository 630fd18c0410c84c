// 100 luminance changes of the hue-saturation field, each repainted into an
// image, against painting a prepared image of the same size 100 times; the
// paired benchmark takes the two in turn and reports their ratio.
#include "bench/support/PairedTiming.h"
#include "ui/dialogs/HslColorPicker.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSteps = 100;

void BM_HslFieldLuminanceDrag(benchmark::State &state)
{
    THslColorPicker picker;
    picker.resize(260, 200);
    QImage target(picker.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            picker.SetHsl({100, 200, (i * 7) % 241});
            picker.render(&target);
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_HslFieldLuminanceDrag)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_PeerPreparedImagePaint(benchmark::State &state)
{
    QImage prepared(260, 200, QImage::Format_RGB32);
    prepared.fill(Qt::darkCyan);
    QImage target(prepared.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            QPainter painter(&target);
            painter.drawImage(target.rect(), prepared);
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PeerPreparedImagePaint)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_HslFieldDragPaired(benchmark::State &state)
{
    THslColorPicker picker;
    picker.resize(260, 200);
    QImage target(picker.size(), QImage::Format_RGB32), prepared(picker.size(), QImage::Format_RGB32);
    prepared.fill(Qt::darkCyan);
    int round = 0;
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            9,
            [&] {
                // A new set of luminances each round, as a drag goes on.
                ++round;
                for (int i = 0; i < kSteps; ++i) {
                    picker.SetHsl({100, 200, (i * 7 + round) % 241});
                    picker.render(&target);
                }
            },
            [&] {
                for (int i = 0; i < kSteps; ++i) {
                    QPainter painter(&target);
                    painter.drawImage(target.rect(), prepared);
                }
            });
        vyla_bench::Report(state, m, "drag");
    }
}
BENCHMARK(BM_HslFieldDragPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
