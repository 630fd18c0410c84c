// Decoding a full-screen frame into the preview and drawing a full screen
// of font text, against Qt doing the same on the same bytes.
// Run: build/bench/bench_frame_decode
#include "bench/support/QtFramePeer.h"
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/Draw.h"
#include "project/EEProm.h"
#include "project/Records.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QPainter>

namespace {

// The frame is 800 x 480 pixels, so an RGB565 bitmap is 800 * 480 * 2 = 768000 bytes and an 8-bit
// one is 384000.
const int kWidth = 800;
const int kHeight = 480;

// Makes repeatable pseudo-random bytes: each step multiplies and adds on a 32-bit seed and keeps
// only its top byte, because the low bits of this kind of generator repeat quickly. The same seed
// gives the same bytes on both sides of a comparison.
byte_v_t Noise(size_t size, uint32_t seed)
{
    byte_v_t bytes(size);
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

// Builds one graphic holding one frame. The entry and the frame are given the same mode and size,
// and frame 0's bitmap is filled with noise from seed 7.
graphic_qkt52xx_t Frame(int mode)
{
    graphic_qkt52xx_t g;
    g.entry.set_colour_mode(mode);
    g.entry.set_width(kWidth);
    g.entry.set_height(kHeight);
    frame_qkt52xx_t f;
    f.set_colour_mode(mode);
    f.set_width(kWidth);
    f.set_height(kHeight);
    g.frames.push_back(f);
    // Two bytes a pixel for RGB565 and one for any other mode.
    g.bitmaps.push_back(Noise(size_t(kWidth) * kHeight * (mode == COLOUR_MODE_RGB565 ? 2 : 1), 7));
    // Only 8-bit mode gets a palette, filled from seed 9 so that it differs from the pixel bytes.
    if (mode == COLOUR_MODE_8BIT) {
        palette_16bit_t p;
        const byte_v_t bytes = Noise(palette_16bit_t::Size, 9);
        std::copy(bytes.begin(), bytes.end(), p.bytes.begin());
        g.palettes.push_back(p);
    }
    return g;
}

// The graphic and the target image are built once, outside the loop, so only the draw into the
// full 800 x 480 area is timed.
void WriteColorImage(benchmark::State &state, int mode)
{
    const graphic_qkt52xx_t g = Frame(mode);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    TDraw draw;
    draw.Image = &target;
    for (auto _ : state) {
        draw.WriteColorImage(g, 0, 0, 0, kWidth, kHeight);
        // Keeps the writes into target from being treated as unused and dropped.
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Qt on the same bytes: a QImage over them, converted and painted.
void QtConvertAndDraw(benchmark::State &state, int mode)
{
    // Uses the same Frame(mode) bytes as WriteColorImage, so both sides convert identical data.
    const graphic_qkt52xx_t g = Frame(mode);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        vyla_bench::QtConvertAndPaint(target, g, mode, kWidth, kHeight);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// These wrappers fix the mode, because BENCHMARK registers functions that take only the State.
void BM_WriteColorImage16(benchmark::State &s) { WriteColorImage(s, COLOUR_MODE_RGB565); }
void BM_QtDrawImage16(benchmark::State &s) { QtConvertAndDraw(s, COLOUR_MODE_RGB565); }
void BM_WriteColorImage8(benchmark::State &s) { WriteColorImage(s, COLOUR_MODE_8BIT); }
void BM_QtDrawImage8(benchmark::State &s) { QtConvertAndDraw(s, COLOUR_MODE_8BIT); }

// A screen of text: lines of printable characters.
QStringList ScreenLines(int count)
{
    QStringList lines;
    // The sample is 55 characters. Line i starts at offset i % 7 and has the whole sample
    // appended; even at offset 6 that gives 49 + 55 = 104 characters, so every line is cut to
    // exactly 80.
    const QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 ");
    for (int i = 0; i < count; ++i)
        lines << (sample.mid(i % 7) + sample).left(80);
    return lines;
}

// DejaVu Sans at 12 pt (16 px at 96 dpi), four bits a pixel.
struct ConvertedFont {
    // One slot, because index 0 is the font number passed to ConvertWindowsFont below.
    std::vector<unifont_t> fonts{1};
    std::vector<unifont_t> backup;
    TDraw scratch;
    // Declared after fonts, backup and scratch so that those members are constructed before fc is
    // given them.
    TFontConvert fc{fonts, backup, scratch};
    ConvertedFont()
    {
        TFontSpec spec;
        spec.Name = QStringLiteral("DejaVu Sans");
        spec.Size = 12;
        uint16_t top = 0;
        int32_t mode = 0;
        // Converts characters 0x20 to 0x7E with code page 1252 at four bits a pixel. top and mode
        // are passed as lvalues and not read afterwards.
        fc.ConvertWindowsFont(0, spec, 1252, 0x20, 0x7E, {}, top, 4, nullptr, mode);
    }
};

void BM_TextOut(benchmark::State &state)
{
    ConvertedFont font;
    const unifont_t &f = font.fonts[0];
    // Glyph height plus the low four bits of vert_spacing. For example, height 16 with spacing
    // 0x23 gives 19, and 480 / 19 gives 25 lines. std::max keeps a zero height from dividing by
    // zero.
    const int lineHeight = f.header.height() + (f.header.vert_spacing() & 0x0F);
    const QStringList lines = ScreenLines(kHeight / std::max(lineHeight, 1));
    std::u16string text;
    // Joins all lines, each ending in CR LF, into one string so that a single TextOut call draws
    // the whole screen.
    for (const QString &line : lines) {
        text += line.toStdU16String();
        text += u"\r\n";
    }
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    TDraw draw;
    draw.Image = &target;
    draw.Font = &f;
    // Four bits a pixel, matching the depth the font was converted at.
    draw.SetBitsPerPixel(4);
    draw.ClipRight = kWidth;
    draw.ClipBottom = kHeight;
    for (auto _ : state) {
        // Page and column go back to 0 before each round, so every round starts from the same
        // position.
        draw.SetPage(0);
        draw.SetColumn(0);
        draw.TextOut(text, false);
        benchmark::DoNotOptimize(target.constBits());
    }
    // Counts every UTF-16 unit of the joined text, CR LF pairs included.
    state.counters["chars_per_screen"] = double(text.size());
}

void BM_QtDrawText(benchmark::State &state)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // 16 px matches the converted font's 12 pt at 96 dpi.
    font.setPixelSize(16);
    // The Qt side takes its line count from Qt's own metrics, so the two sides' line counts can
    // differ.
    const int lineHeight = QFontMetrics(font).height();
    const QStringList lines = ScreenLines(kHeight / std::max(lineHeight, 1));
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    {
        QPainter warm(&target); // fills the glyph cache
        warm.setFont(font);
        for (const QString &line : lines)
            warm.drawText(0, lineHeight, line);
    }
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setFont(font);
        // y is increased before each drawText, so the first line sits at y = lineHeight, because
        // drawText places text by its baseline.
        int y = 0;
        for (const QString &line : lines)
            painter.drawText(0, y += lineHeight, line);
        // Ends painting before the result is handed to DoNotOptimize.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Each benchmark runs 7 times and reports only the aggregates across those runs.
BENCHMARK(BM_WriteColorImage16)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QtDrawImage16)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteColorImage8)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QtDrawImage8)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_TextOut)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_QtDrawText)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace
