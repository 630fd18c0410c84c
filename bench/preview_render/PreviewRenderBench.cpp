// Composing the preview's work image (the card, the picture scaled into it,
// the border) against a plain QPainter::drawImage of the same scaled size,
// for an 800 x 480 display at every zoom of the graphic preview and for
// 1280 x 800 at 500 %. The counter "work_bytes" is the size of the work
// image, the peak the frame holds besides the composition it replaces.
// Run: build/bench/bench_preview_render
#include "graphics/preview/core/PreviewRender.h"
#include "graphics/preview/core/PreviewZoom.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace {

QImage Picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256));
    return image;
}

void Compose(benchmark::State &state, int w, int h, int zoom)
{
    const QImage picture = Picture(w, h);
    TPreviewRenderInput in;
    in.source = &picture;
    in.empty = false;
    in.previewWidth = w;
    in.previewHeight = h;
    in.zoom = zoom;
    in.showPictureBorder = true;
    TPreviewLayout layout;
    int64_t bytes = 0;
    for (auto _ : state) {
        const QImage work = RenderPreviewImage(in, layout);
        bytes = work.sizeInBytes();
        benchmark::DoNotOptimize(work.constBits());
    }
    state.counters["work_bytes"] = double(bytes);
}

void PlainDraw(benchmark::State &state, int w, int h, int zoom)
{
    const QImage picture = Picture(w, h);
    const QSize scaled(w * zoom / 100, h * zoom / 100);
    const bool smooth = PreviewScalesSmoothly(0, zoom, false);
    for (auto _ : state) {
        QImage target(scaled, QImage::Format_RGB32);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(QRect(QPoint(0, 0), scaled), picture);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

const int kRegistered = [] {
    for (int zoom : PreviewZoomTable(0)) {
        benchmark::RegisterBenchmark(("Compose/800x480/" + std::to_string(zoom)).c_str(), Compose, 800, 480, zoom)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PlainDraw/800x480/" + std::to_string(zoom)).c_str(), PlainDraw, 800, 480, zoom)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Compose/1280x800/500", Compose, 1280, 800, 500)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlainDraw/1280x800/500", PlainDraw, 1280, 800, 500)->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
