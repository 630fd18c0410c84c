// Redrawing the preview of full-screen graphics in each colour mode, against
// Qt converting and painting the same pixels; and the thumbnail pass the
// graphic list runs when it is rebuilt.
// Run: build/bench/bench_graphic_render
#include "bench/support/QtFramePeer.h"
#include "graphics/draw/Draw.h"
#include "graphics/table/MyGraphics.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace {

// The same 800 x 480 screen as the frame benchmarks.
const int kWidth = 800;
const int kHeight = 480;

struct IdleTimer final : TAnimationTimer {
    void Start(unsigned) override {}
    void ClearInterval() override {}
    void Stop() override {}
};

byte_v_t Noise(size_t size, uint32_t seed)
{
    byte_v_t bytes(size);
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

// Mono takes w bytes for every group of 8 rows, rounded up: 800 x 480 gives 800 * 60 = 48000, and
// 320 x 240 gives 9600. Mode 2 takes two bytes a pixel and any other mode one.
size_t BitmapSize(int mode, int w, int h)
{
    return mode == COLOUR_MODE_MONO ? size_t(w) * size_t((h + 7) / 8) : size_t(w) * size_t(h) * (mode == 2 ? 2 : 1);
}

// Pixels come from seed and, in 8-bit mode, the palette from seed + 1, so the two never share
// bytes.
graphic_qkt52xx_t Graphic(int mode, int w, int h, uint32_t seed)
{
    graphic_qkt52xx_t g;
    g.entry.set_colour_mode(mode);
    g.entry.set_width(uint16_t(w));
    g.entry.set_height(uint16_t(h));
    frame_qkt52xx_t f;
    f.set_colour_mode(mode);
    f.set_width(uint16_t(w));
    f.set_height(uint16_t(h));
    g.frames.push_back(f);
    g.bitmaps.push_back(Noise(BitmapSize(mode, w, h), seed));
    if (mode == COLOUR_MODE_8BIT) {
        palette_16bit_t p;
        const byte_v_t bytes = Noise(palette_16bit_t::Size, seed + 1);
        std::copy(bytes.begin(), bytes.end(), p.bytes.begin());
        g.palettes.push_back(p);
    }
    return g;
}

struct Rig {
    TDevice device;
    TEEProm eeprom{device};
    TDraw draw;
    TMyGraphics table{eeprom, draw, std::make_unique<IdleTimer>()};
    // The graphics are moved in, then GraphicCount and the file infos are sized to match, so
    // indexes 0 to n - 1 are usable.
    explicit Rig(std::vector<graphic_qkt52xx_t> graphics)
    {
        eeprom.graphics = std::move(graphics);
        eeprom.GraphicCount = int32_t(eeprom.graphics.size());
        eeprom.ResizeGraphicFileInfos(eeprom.graphics.size());
    }
};

void Redraw(benchmark::State &state, int mode)
{
    Rig rig({Graphic(mode, kWidth, kHeight, 3)});
    // Selected once before timing, so each Redraw draws graphic 0.
    rig.table.SelectGraphic(0);
    for (auto _ : state) {
        rig.table.Redraw(true);
        benchmark::DoNotOptimize(rig.table.Image.constBits());
    }
}

void QtRedraw(benchmark::State &state, int mode)
{
    const graphic_qkt52xx_t g = Graphic(mode, kWidth, kHeight, 3);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        // The Qt side clears to white each round before converting and painting.
        target.fill(Qt::white);
        vyla_bench::QtConvertAndPaint(target, g, mode, kWidth, kHeight);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_Redraw16(benchmark::State &s) { Redraw(s, COLOUR_MODE_RGB565); }
void BM_QtRedraw16(benchmark::State &s) { QtRedraw(s, COLOUR_MODE_RGB565); }
void BM_Redraw8(benchmark::State &s) { Redraw(s, COLOUR_MODE_8BIT); }
void BM_QtRedraw8(benchmark::State &s) { QtRedraw(s, COLOUR_MODE_8BIT); }
// Mono has no Qt counterpart here.
void BM_RedrawMono(benchmark::State &s) { Redraw(s, COLOUR_MODE_MONO); }

// The list rebuild: frame 0 of 200 graphics of 320 x 240 in mixed modes.
void BM_Thumbnails200(benchmark::State &state)
{
    // i % 3 cycles the modes 0, 1, 2, giving 67, 67 and 66 graphics; each graphic gets its own
    // seed i.
    std::vector<graphic_qkt52xx_t> graphics;
    for (int i = 0; i < 200; ++i)
        graphics.push_back(Graphic(i % 3, 320, 240, uint32_t(i)));
    Rig rig(std::move(graphics));
    for (auto _ : state)
        for (uint16_t i = 0; i < 200; ++i) {
            // Draws frame 0 of graphic i into the table's Image.
            rig.table.DrawGraphicPlain(i, 0, false);
            // A copy of Image is taken for each graphic, so the copy is timed along with the draw.
            benchmark::DoNotOptimize(rig.table.Image.copy());
        }
}

BENCHMARK(BM_Redraw16)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QtRedraw16)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Redraw8)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QtRedraw8)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RedrawMono)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
// Three repetitions, reported in milliseconds.
BENCHMARK(BM_Thumbnails200)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
