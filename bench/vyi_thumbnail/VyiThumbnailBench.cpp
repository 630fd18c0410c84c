// A thumbnail as the file manager makes it, process start included: the
// thumbnail program on a 1024 x 600 RGB565 image file into a 256 PNG,
// against the desktop's own PNG thumbnailer on the same picture as a PNG,
// in turn in the same run. Wall time: the user waits for whole processes.
// Aim: a median within 1.5 times the peer's.
// Run: build/bench/bench_vyi_thumbnail
#include "graphics/files/ImageFileWriter.h"

#include "bench/support/PairedTiming.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const int kWidth = 1024;
const int kHeight = 600;

uint16_t ColourAt(int x, int y) { return uint16_t((x * 7 + y * 13) ^ (x * y)); }

graphic_qkt52xx_t Picture()
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name("bench");
    g.entry.set_colour_mode(COLOUR_MODE_RGB565);
    g.entry.set_width(kWidth);
    g.entry.set_height(kHeight);
    frame_qkt52xx_t f;
    f.set_flags(g.entry.flags());
    f.set_width(kWidth);
    f.set_height(kHeight);
    g.frames.push_back(f);
    byte_v_t bitmap(size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint16_t v = ColourAt(x, y);
            bitmap[2 * (size_t(y) * kWidth + x)] = uint8_t(v);
            bitmap[2 * (size_t(y) * kWidth + x) + 1] = uint8_t(v >> 8);
        }
    g.bitmaps.push_back(std::move(bitmap));
    return g;
}

// The same picture as the PNG the peer reads.
QImage PeerPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint16_t v = ColourAt(x, y);
            image.setPixel(x, y, qRgb((v >> 11) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31));
        }
    return image;
}

bool Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void ThumbnailOfImageFile(benchmark::State &state)
{
    const QString peer = QStandardPaths::findExecutable("gdk-pixbuf-thumbnailer");
    if (peer.isEmpty()) {
        state.SkipWithError("gdk-pixbuf-thumbnailer (libgdk-pixbuf2.0-bin) is not installed");
        return;
    }
    QTemporaryDir dir;
    TDevice device;
    TEEProm eeprom{device};
    eeprom.graphics.push_back(Picture());
    eeprom.GraphicCount = 1;
    const QString image = dir.path() + "/bench.vyi", png = dir.path() + "/bench.png";
    image_file_header_t header;
    if (!ExportGraphic(eeprom, 0, image, header) || !PeerPicture().save(png, "png")) {
        state.SkipWithError("the fixtures could not be written");
        return;
    }
    const QString program = QStringLiteral(VYLA_BIN_DIR "/VyiPreview");
    const QString ours = dir.path() + "/ours.png", theirs = dir.path() + "/theirs.png";
    bool failed = false;
    for (auto _ : state) {
        std::vector<double> path, reference;
        for (int i = 0; i < 15; ++i) {
            path.push_back(vyla_bench::ElapsedMs([&] { failed |= !Run(program, {"-s", "256", image, ours}); }));
            reference.push_back(vyla_bench::ElapsedMs([&] { failed |= !Run(peer, {"-s", "256", png, theirs}); }));
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(path), vyla_bench::MedianOf(reference)}, "vyi");
    }
    if (failed)
        state.SkipWithError("a thumbnail run failed");
}
BENCHMARK(ThumbnailOfImageFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
