// 100 luminance changes of the hue-saturation field, each repainted into an
// image, against painting a prepared image of the same size 100 times.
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

} // namespace
