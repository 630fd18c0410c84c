// Adding a 100-frame animated GIF the size of the display (480 x 272, every
// frame with its own colour table) to a project in colour modes 0, 1 and 2,
// against giflib decoding the same file alone (DGifSlurp), in the same run.
// Aim: at most five times the plain decode.
// Run: build/bench/bench_gif_import
#include "bench/support/PairedTiming.h"
#include "graphics/draw/Draw.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/table/MyGraphics.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int GifWidth = 480;
constexpr int GifHeight = 272;
constexpr int GifFrames = 100;

class TIdleTimer final : public TAnimationTimer {
public:
    void Start(unsigned) override {}
    void ClearInterval() override {}
    void Stop() override {}
};

// Every frame covers the whole screen with a local table of 256 colours
// that shifts from frame to frame, so that no two frames share a palette,
// and a pattern that moves with the frame (runs the encoder does not
// simply repeat).
bool WriteAnimation(const QString &path)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (gif == nullptr)
        return false;
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, GifWidth, GifHeight, 8, 0, nullptr) == GIF_OK;
    const GifByteType loop[3] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifByteType> line(GifWidth);
    for (int f = 0; f < GifFrames && ok; ++f) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = 4;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = GifColorType{GifByteType((i + f * 3) & 0xFF), GifByteType((i * 5 + f) & 0xFF),
                                      GifByteType((255 - i + f * 7) & 0xFF)};
        ColorMapObject *local = GifMakeMapObject(256, colours);
        ok = ok && EGifPutImageDesc(gif, 0, 0, GifWidth, GifHeight, false, local) == GIF_OK;
        GifFreeMapObject(local);
        for (int y = 0; y < GifHeight && ok; ++y) {
            for (int x = 0; x < GifWidth; ++x)
                line[size_t(x)] = GifByteType(((x + f * 4) / 6 + (y / 5) * 3 + ((x ^ y) & 3)) & 0xFF);
            ok = EGifPutLine(gif, line.data(), GifWidth) == GIF_OK;
        }
    }
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok;
}

struct TAnimationFile {
    QTemporaryDir dir;
    QString path;
    TAnimationFile()
    {
        path = dir.filePath(QStringLiteral("animation.gif"));
        if (!WriteAnimation(path)) {
            std::fprintf(stderr, "giflib could not write the benchmark GIF\n");
            std::abort();
        }
    }
};

TAnimationFile &Animation()
{
    static TAnimationFile file;
    return file;
}

void SlurpGif(const QString &path)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.toLocal8Bit().constData(), &error);
    if (gif == nullptr)
        std::abort();
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount != GifFrames)
        std::abort();
    benchmark::DoNotOptimize(gif->SavedImages[GifFrames - 1].RasterBits);
    DGifCloseFile(gif, &error);
}

void AddGifAgainstSlurp(benchmark::State &state)
{
    const int mode = int(state.range(0));
    TDevice device;
    device.target_family = 3;
    TEEProm eeprom{device};
    TDraw draw;
    TMyGraphics graphics(eeprom, draw, std::make_unique<TIdleTimer>());
    graphics.DisplayWidth = GifWidth;
    graphics.DisplayHeight = GifHeight;
    TGraphicImport import(graphics, eeprom);
    import.Options = [mode] {
        TImportOptions o;
        o.Color8Bit = mode;
        return o;
    };
    const QString path = Animation().path;
    bool loaded = true;
    vyla_bench::TPairedMedians m;
    for (auto _ : state) {
        m = vyla_bench::PairedMedians(
            3,
            [&] {
                int32_t colourMode = -1;
                // Every frame must arrive, or the import was cut short.
                loaded = import.LoadImage(-1, path, {}, colourMode, 0, true) && colourMode == mode &&
                         eeprom.graphics.size() == 1 && eeprom.graphics[0].frames.size() == GifFrames && loaded;
                eeprom.graphics.clear();
                eeprom.graphic_file_infos.clear();
                eeprom.GraphicCount = 0;
            },
            [&] { SlurpGif(path); });
    }
    if (!loaded)
        state.SkipWithError("the import refused the GIF");
    vyla_bench::Report(state, m, "import");
}
BENCHMARK(AddGifAgainstSlurp)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
