// The Select Image Area dialog's preview of a 4000 x 3000 picture in a
// 700 x 560 area (card border, area-averaged picture, outline state) against
// the import's scaler alone on the same sizes.
// Run: build/bench/bench_image_dialog_preview
#include "graphics/convert/Fitting.h"
#include "graphics/import/dialog/GraphicFileForm.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

namespace {

QImage Photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return image;
}

void UpdatePreview(benchmark::State &state)
{
    TDevice device;
    TEEProm project(device);
    TGraphicFileReader reader(project);
    reader.PreviewImage.image = Photo();
    reader.ImageWidth = 4000;
    reader.ImageHeight = 3000;
    TGraphicFileForm form(reader);
    form.DisplaySize = [] { return QSize(800, 480); };
    form.resize(700 + 26 + 20, 560 + 26 + 200);
    form.Bevel()->resize(700 + 26, 560 + 26);
    for (auto _ : state)
        form.UpdatePreview(-1, 0);
}

void ScalerAlone(benchmark::State &state)
{
    const QImage photo = Photo();
    for (auto _ : state) {
        const QImage small = AreaAverageScale(photo, photo.rect(), QSize(700, 525));
        benchmark::DoNotOptimize(small.constBits());
    }
}

BENCHMARK(UpdatePreview)->Unit(benchmark::kMillisecond);
BENCHMARK(ScalerAlone)->Unit(benchmark::kMillisecond);

} // namespace
