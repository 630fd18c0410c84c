// Colour reduction of a photo-like picture (what the user waits for at every
// import and refresh), against ImageMagick's convert on identical pixels and
// the same palette, with the quality of both remaps as PSNR.
//
// Every case is taken once a round, in turn, after one untimed round; the
// figures are the medians of the rounds' wall times (the peer is another
// process, so the time of this thread would not see it). The peer's fixed
// cost (process start, PPM read and write) is the plain copy; its net figure
// for a case is that case minus the copy.
// Run: build/bench/bench_colour_reduction
#include "bench/support/PairedTiming.h"
#include "foundation/Error.h"
#include "graphics/convert/ColourReduction.h"
#include "graphics/convert/ErrorDiffusion.h"
#include "graphics/convert/Octree.h"
#include "graphics/convert/Rgb565Conversion.h"
#include "graphics/convert/SourcePicture.h"
#include "graphics/draw/Draw.h"
#include "project/Records.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const int kRounds = 11;
const char *const kNoConvert = "ImageMagick convert not found";

// The photo lies beside this file; the build passes absolute source paths.
QString PhotoPath()
{
    return QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("photo.jpg"));
}

// PSNR of `picture` against `reference` over the three channels, both RGB888.
double Psnr(const QImage &reference, const QImage &picture)
{
    if (picture.size() != reference.size())
        return 0;
    double sum = 0;
    for (int y = 0; y < reference.height(); ++y) {
        const uchar *a = reference.constScanLine(y);
        const uchar *b = picture.constScanLine(y);
        for (int i = 0; i < reference.width() * 3; ++i) {
            const double d = double(a[i]) - double(b[i]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(reference.width()) * reference.height() * 3);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

QImage ReadRgb888(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + reader.errorString().toStdString());
    return image.convertToFormat(QImage::Format_RGB888);
}

// Everything the cases share, measured once for all of them.
struct TRun {
    std::string error;       // set when the run could not be made
    bool haveConvert = false;
    std::map<std::string, double> medians; // ms, by case name
    double psnrOurs = 0;
    double psnrPeer = 0;
    double psnrOursReduce = 0;
    double psnrPeerColors = 0;
    int paletteSize = 0;
};

class TColourReduction {
public:
    TColourReduction()
    {
        QImageReader reader(PhotoPath());
        Photo = reader.read();
        if (Photo.isNull())
            throw std::runtime_error("cannot read " + PhotoPath().toStdString() + ": " +
                                     reader.errorString().toStdString());
        Work = Photo.convertToFormat(QImage::Format_RGB888);
        if (!Dir.isValid())
            throw std::runtime_error("no temporary folder");
        // Both sides work on these very pixels.
        if (!Work.save(Path("photo.ppm"), "PPM"))
            throw std::runtime_error("cannot write photo.ppm");

        // The palette as the mode-1 reduction stores and then maps onto:
        // the octree's colours through RGB565 and back.
        const QList<QRgb> octree = BuildOctreePalette(Work, 255);
        PaletteSize = int(octree.size());
        QImage holder(1, 1, QImage::Format_Indexed8);
        holder.setColorTable(octree);
        palette_16bit_t palette;
        Create16bitPalette(holder, palette, 0, false);
        Stored = PaletteColorTable(palette).mid(0, 255);
        QImage strip(int(Stored.size()), 1, QImage::Format_RGB888);
        for (int i = 0; i < Stored.size(); ++i)
            strip.setPixel(i, 0, Stored[i]);
        if (!strip.save(Path("palette.ppm"), "PPM"))
            throw std::runtime_error("cannot write palette.ppm");

        Source.image = Photo;
        // The photo with a transparent disc in an alpha channel.
        QImage alpha = Photo.convertToFormat(QImage::Format_ARGB32);
        const int cx = alpha.width() / 2, cy = alpha.height() / 2, r = alpha.height() / 3;
        for (int y = 0; y < alpha.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(alpha.scanLine(y));
            for (int x = 0; x < alpha.width(); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 0);
        }
        AlphaSource.image = alpha;
        Convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    }

    QString Path(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }

    void Peer(const QStringList &arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(Dir.path());
        process.start(Convert, arguments);
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw std::runtime_error("convert " + arguments.join(' ').toStdString() + " failed: " +
                                     QString::fromLocal8Bit(process.readAllStandardError()).trimmed().toStdString());
    }

    TRun Measure()
    {
        TRun run;
        run.haveConvert = !Convert.isEmpty();
        run.paletteSize = PaletteSize;
        QImage ours, reduced;
        std::vector<std::pair<std::string, std::function<void()>>> cases = {
            {"RemapFloydSteinberg", [&] { ours = MapToPalette(Work, Stored, 1); }},
            {"ReduceColorsMode1", [&] { ReduceColors(Source, reduced, Work.width(), Work.height(), 1, 1); }},
            {"ReduceColorsMode0FloydSteinberg",
             [&] {
                 QImage target;
                 ReduceColors(Source, target, Work.width(), Work.height(), 0, 1);
                 benchmark::DoNotOptimize(target.constBits());
             }},
            {"ConvertTo16BitAlphaDisc",
             [&] {
                 TSourcePicture picture = AlphaSource;
                 uint16_t value = 0;
                 ConvertTo16Bit(picture, value);
                 benchmark::DoNotOptimize(picture.image.constBits());
             }},
        };
        if (run.haveConvert) {
            cases.push_back({"ImageMagickRemapFloydSteinberg", [&] {
                                 Peer({"photo.ppm", "-dither", "FloydSteinberg", "-remap", "palette.ppm",
                                       "remap.ppm"});
                             }});
            cases.push_back({"ImageMagickCopy", [&] { Peer({"photo.ppm", "copy.ppm"}); }});
            cases.push_back({"ImageMagickColors255FloydSteinberg", [&] {
                                 Peer({"photo.ppm", "-dither", "FloydSteinberg", "-colors", "255", "colors.ppm"});
                             }});
        }
        for (auto &c : cases)
            c.second();
        std::map<std::string, std::vector<double>> times;
        for (int round = 0; round < kRounds; ++round)
            for (auto &c : cases)
                times[c.first].push_back(vyla_bench::ElapsedMs(c.second));
        for (auto &[name, values] : times)
            run.medians[name] = vyla_bench::MedianOf(values);

        QImage oursRgb = ours.convertToFormat(QImage::Format_RGB888);
        run.psnrOurs = Psnr(Work, oursRgb);
        run.psnrOursReduce = Psnr(Work, reduced.convertToFormat(QImage::Format_RGB888));
        if (run.haveConvert) {
            run.psnrPeer = Psnr(Work, ReadRgb888(Path("remap.ppm")));
            run.psnrPeerColors = Psnr(Work, ReadRgb888(Path("colors.ppm")));
        }
        return run;
    }

private:
    QTemporaryDir Dir;
    QImage Photo;
    QImage Work;
    QList<QRgb> Stored;
    int PaletteSize = 0;
    TSourcePicture Source;
    TSourcePicture AlphaSource;
    QString Convert;
};

const TRun &Run()
{
    static const TRun run = [] {
        try {
            TColourReduction bench;
            return bench.Measure();
        } catch (const EVylaError &e) {
            TRun failed;
            failed.error = e.Text().toStdString();
            return failed;
        } catch (const std::exception &e) {
            TRun failed;
            failed.error = e.what();
            return failed;
        }
    }();
    return run;
}

// Reports one case's median as its time; false when it cannot.
bool ReportCase(benchmark::State &state, const char *name, bool peer)
{
    const TRun &run = Run();
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return false;
    }
    if (peer && !run.haveConvert) {
        state.SkipWithError(kNoConvert);
        return false;
    }
    const double ms = run.medians.at(name);
    for (auto _ : state)
        state.SetIterationTime(ms / 1000);
    state.counters["median_ms"] = ms;
    return true;
}

void RemapFloydSteinberg(benchmark::State &state)
{
    if (!ReportCase(state, "RemapFloydSteinberg", false))
        return;
    state.counters["psnr_db"] = Run().psnrOurs;
    state.counters["palette_size"] = Run().paletteSize;
}

void ImageMagickRemapFloydSteinberg(benchmark::State &state)
{
    if (ReportCase(state, "ImageMagickRemapFloydSteinberg", true))
        state.counters["psnr_db"] = Run().psnrPeer;
}

void ImageMagickCopy(benchmark::State &state) { ReportCase(state, "ImageMagickCopy", true); }

void ReduceColorsMode1(benchmark::State &state)
{
    if (!ReportCase(state, "ReduceColorsMode1", false))
        return;
    state.counters["psnr_db"] = Run().psnrOursReduce;
    state.counters["palette_size"] = Run().paletteSize;
}

void ImageMagickColors255FloydSteinberg(benchmark::State &state)
{
    if (ReportCase(state, "ImageMagickColors255FloydSteinberg", true))
        state.counters["psnr_db"] = Run().psnrPeerColors;
}

void ReduceColorsMode0FloydSteinberg(benchmark::State &state)
{
    ReportCase(state, "ReduceColorsMode0FloydSteinberg", false);
}

void ConvertTo16BitAlphaDisc(benchmark::State &state) { ReportCase(state, "ConvertTo16BitAlphaDisc", false); }

// The aims: our remap against the peer's net remap, our whole reduction
// against the peer's net reduction (ratio below 1: ours is faster), and
// our PSNR against the peer's on the same palette (aim: at least -0.5 dB).
void Aims(benchmark::State &state)
{
    const TRun &run = Run();
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    if (!run.haveConvert) {
        state.SkipWithError(kNoConvert);
        return;
    }
    const auto &m = run.medians;
    const double copy = m.at("ImageMagickCopy");
    const double remapNet = m.at("ImageMagickRemapFloydSteinberg") - copy;
    const double colorsNet = m.at("ImageMagickColors255FloydSteinberg") - copy;
    for (auto _ : state)
        state.SetIterationTime(0);
    state.counters["remap_ms"] = m.at("RemapFloydSteinberg");
    state.counters["peer_remap_net_ms"] = remapNet;
    state.counters["remap_ratio"] = remapNet > 0 ? m.at("RemapFloydSteinberg") / remapNet : 0;
    state.counters["reduce_ms"] = m.at("ReduceColorsMode1");
    state.counters["peer_colors_net_ms"] = colorsNet;
    state.counters["reduce_ratio"] = colorsNet > 0 ? m.at("ReduceColorsMode1") / colorsNet : 0;
    state.counters["psnr_diff_db"] = run.psnrOurs - run.psnrPeer;
}

#define COLOUR_CASE(fn) BENCHMARK(fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
COLOUR_CASE(RemapFloydSteinberg);
COLOUR_CASE(ImageMagickRemapFloydSteinberg);
COLOUR_CASE(ImageMagickCopy);
COLOUR_CASE(ReduceColorsMode1);
COLOUR_CASE(ImageMagickColors255FloydSteinberg);
COLOUR_CASE(ReduceColorsMode0FloydSteinberg);
COLOUR_CASE(ConvertTo16BitAlphaDisc);
COLOUR_CASE(Aims);

} // namespace
