// What each new simulator screen costs the preview: the display part of the
// work image scaled again from an 800 x 480 RGB16 screen at 100 % and 150 %,
// against the same scaling done by QImage::scaled alone.
// Run: build/bench/bench_simulator_invalidate
#include "graphics/preview/core/PreviewRender.h"

#include <benchmark/benchmark.h>

namespace {

QImage Screen()
{
    QImage image(800, 480, QImage::Format_RGB16);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

void Invalidate(benchmark::State &state)
{
    const int zoom = int(state.range(0));
    const QImage screen = Screen();
    TPreviewRenderInput in;
    in.mode = 3;
    in.source = &screen;
    in.empty = false;
    in.centered = false;
    in.previewWidth = 800;
    in.previewHeight = 480;
    in.zoom = zoom;
    TPreviewLayout layout;
    QImage work = RenderPreviewImage(in, layout);
    const bool smooth = PreviewScalesSmoothly(3, zoom, false);
    for (auto _ : state) {
        ScalePreviewImage(work, screen, layout.sourceRect, layout.destRect, smooth);
        benchmark::DoNotOptimize(work.constBits());
    }
}

void ScaledAlone(benchmark::State &state)
{
    const int zoom = int(state.range(0));
    const QImage screen = Screen();
    const Qt::TransformationMode mode = zoom % 100 ? Qt::SmoothTransformation : Qt::FastTransformation;
    for (auto _ : state) {
        const QImage scaled = screen.scaled(800 * zoom / 100, 480 * zoom / 100, Qt::IgnoreAspectRatio, mode);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}

BENCHMARK(Invalidate)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(ScaledAlone)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

} // namespace
