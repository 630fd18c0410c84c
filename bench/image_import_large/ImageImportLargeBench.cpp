// A 9000 x 7000 PNG read and fitted onto an 800 x 480 display the way the
// import does it (the file reader, then the area-averaging fit), against
// QImageReader decoding the same file straight to the fitted size with
// setScaledSize, in the same run. Aim: at most 1.5 times the reference.
// The whole add (read, fit and conversion to 16-bit pixels) is reported
// beside it as "import_ms".
// Run: build/bench/bench_image_import_large
#include "bench/support/PairedTiming.h"
#include "graphics/convert/Fitting.h"
#include "graphics/draw/Draw.h"
#include "graphics/import/GraphicFileReader.h"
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

constexpr int PictureWidth = 9000, PictureHeight = 7000;
constexpr int DisplayWidth = 800, DisplayHeight = 480;

class TIdleTimer final : public TAnimationTimer {
public:
    void Start(unsigned) override {}
    void ClearInterval() override {}
    void Stop() override {}
};

// A photo-like picture: smooth gradients with some texture, so that the
// file is neither trivial to inflate nor incompressible.
struct TLargePng {
    QTemporaryDir dir;
    QString path;
    TLargePng()
    {
        QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x / 37 + y / 53) & 0xFF, ((x * y) >> 12) & 0xFF, (x / 29 ^ y / 31) & 0xFF);
        }
        path = dir.filePath(QStringLiteral("large.png"));
        QImageWriter writer(path, "png");
        writer.write(image);
    }
};

TLargePng &Picture()
{
    static TLargePng picture;
    return picture;
}

QSize FittedSize()
{
    const double s = std::max(double(PictureWidth) / DisplayWidth, double(PictureHeight) / DisplayHeight);
    return QSize(int(PictureWidth / s + 0.5), int(PictureHeight / s + 0.5));
}

void ReadAndFitAgainstScaledRead(benchmark::State &state)
{
    TDevice device;
    device.target_family = 3;
    TEEProm eeprom{device};
    TDraw draw;
    TMyGraphics graphics(eeprom, draw, std::make_unique<TIdleTimer>());
    graphics.DisplayWidth = DisplayWidth;
    graphics.DisplayHeight = DisplayHeight;
    TGraphicImport import(graphics, eeprom);
    import.Options = [] {
        TImportOptions o;
        o.Color16Bit = 2;
        return o;
    };
    QImageReader::setAllocationLimit(512);
    const QString path = Picture().path;
    const QSize fitted = FittedSize();
    TGraphicFileReader reader(eeprom);
    QSize made;
    const auto readAndFit = [&] {
        reader.LoadImageFile(path, true, false);
        TSourcePicture target;
        TSelectionRect selection;
        bool scaleDown = true;
        StretchToDisplay(reader.PreviewImage, &target, selection, scaleDown, false, 0, 0, DisplayWidth,
                         DisplayHeight);
        reader.PreviewImage = TSourcePicture();
        made = target.image.size();
    };
    const auto scaledRead = [&] {
        QImageReader plain(path);
        plain.setScaledSize(fitted);
        benchmark::DoNotOptimize(plain.read());
    };
    vyla_bench::TPairedMedians m, wall, whole;
    for (auto _ : state) {
        m = vyla_bench::PairedMedians(3, readAndFit, scaledRead);
        // The same pair by the clock on the wall (the reference's scaling
        // may use other threads, which the thread's CPU time leaves out).
        std::vector<double> p, r;
        for (int i = 0; i < 3; ++i) {
            p.push_back(vyla_bench::ElapsedMs(readAndFit));
            r.push_back(vyla_bench::ElapsedMs(scaledRead));
        }
        wall = {vyla_bench::MedianOf(p), vyla_bench::MedianOf(r)};
        whole = vyla_bench::PairedMedians(
            1,
            [&] {
                int32_t colourMode = -1;
                import.LoadImage(-1, path, {}, colourMode, 0, true);
                eeprom.graphics.clear();
                eeprom.graphic_file_infos.clear();
                eeprom.GraphicCount = 0;
            },
            [] {});
    }
    vyla_bench::Report(state, m, "read_fit");
    state.counters["wall_read_fit_ms"] = wall.Path;
    state.counters["wall_ref_ms"] = wall.Reference;
    state.counters["wall_ratio"] = wall.Ratio();
    state.counters["import_ms"] = whole.Path;
    if (made != fitted)
        state.SkipWithError("the fitted picture has another size than the reference's");
}
BENCHMARK(ReadAndFitAgainstScaledRead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
