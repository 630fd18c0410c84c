// Adding a large photo to a project (read, fitted onto the display,
// converted to the controller's pixels) against reading the same JPEG alone
// with QImageReader, in the same run. Aim: at most twice the plain read.
// Run: build/bench/bench_image_import
#include "bench/support/PairedTiming.h"
#include "graphics/draw/Draw.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/table/MyGraphics.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

namespace {

// All three calls do nothing, so the graphics table gets a timer that never fires during the
// import.
class TIdleTimer final : public TAnimationTimer {
public:
    void Start(unsigned) override {}
    void ClearInterval() override {}
    void Stop() override {}
};

struct TPhoto {
    QTemporaryDir dir;
    QString path;
    TPhoto()
    {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 7 + y) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
        }
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QImageWriter(path).write(image);
    }
};

TPhoto &Photo()
{
    // Built on the first call, so the 4000 x 3000 JPEG is written once per process.
    static TPhoto photo;
    return photo;
}

void AddPhotoAgainstPlainRead(benchmark::State &state)
{
    // The benchmark argument, 1 or 2, goes straight into the import option Color16Bit.
    const int mode = int(state.range(0));
    TDevice device;
    device.target_family = 3;
    TEEProm eeprom{device};
    TDraw draw;
    TMyGraphics graphics(eeprom, draw, std::make_unique<TIdleTimer>());
    graphics.DisplayWidth = 800;
    graphics.DisplayHeight = 480;
    TGraphicImport import(graphics, eeprom);
    import.Options = [mode] {
        TImportOptions o;
        o.Color16Bit = mode;
        return o;
    };
    // The limit is process-wide and given in MiB.
    QImageReader::setAllocationLimit(256);
    const QString path = Photo().path;
    vyla_bench::TPairedMedians m;
    for (auto _ : state) {
        m = vyla_bench::PairedMedians(
            3,
            [&] {
                int32_t colourMode = -1;
                import.LoadImage(-1, path, {}, colourMode, 0, true);
                // The project is emptied after each import, so every repetition adds the photo to
                // an empty project instead of piling up graphics.
                eeprom.graphics.clear();
                eeprom.graphic_file_infos.clear();
                eeprom.GraphicCount = 0;
            },
            [&] {
                QImageReader reader(path);
                benchmark::DoNotOptimize(reader.read());
            });
    }
    vyla_bench::Report(state, m, "import");
}
// One benchmark iteration only; the repetition happens inside PairedMedians, with 3 as its count.
BENCHMARK(AddPhotoAgainstPlainRead)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
