// Whole-font edits of the font store on a large font: 20,000 characters,
// 4 bits per pixel, 24 rows. The floor is one plain copy of all the font's
// pixel bytes.
#include <cstddef> // first: the record headers use size_t
#include "bench/support/PairedTiming.h"
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/Draw.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int CharCount = 20000;
constexpr int Height = 24;
constexpr int Width = 16;
constexpr int Bpp = 4;

unifont_t MakeLargeFont(bool proportional)
{
    unifont_t f;
    f.header.set_first_char(0x100);
    f.header.set_last_char(0x100 + CharCount - 1);
    f.header.set_width(Width);
    f.header.set_height(Height);
    f.header.set_properties(uint32_t((Bpp - 1) << 4) | (proportional ? 1u : 0u));
    std::mt19937 rng(7);
    const int rowBytes = (Width * Bpp + 7) / 8;
    for (int i = 0; i < CharCount; ++i) {
        unichar_data_t ch;
        ch.code = uint16_t(0x100 + i);
        ch.width = Width;
        ch.data.assign(size_t(Height * rowBytes), 0);
        // Ink in the middle columns, as rendered characters have it.
        for (int y = 4; y < 20; ++y)
            for (int b = 1; b < rowBytes - 2; ++b)
                ch.data[size_t(y * rowBytes + b)] = uint8_t(rng() & 0xFF);
        f.chars.push_back(std::move(ch));
    }
    f.header.set_no_of_chars(uint16_t(CharCount));
    return f;
}

struct Fixture {
    explicit Fixture(bool proportional) : fonts{MakeLargeFont(proportional)} {}
    std::vector<unifont_t> fonts;
    std::vector<unifont_t> backup;
    TDraw draw;
    TFontConvert fc{fonts, backup, draw};
};

void BM_CopyAllPixelBytes(benchmark::State &state)
{
    const unifont_t font = MakeLargeFont(false);
    for (auto _ : state) {
        std::vector<unichar_data_t> copy = font.chars;
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_SetHeight(benchmark::State &state)
{
    Fixture f(false);
    int height = Height;
    for (auto _ : state) {
        height = height == Height ? Height - 4 : Height;
        f.fc.SetHeight(0, height);
    }
}

void BM_SetWidthMonospaced(benchmark::State &state)
{
    // Through proportional and back: fit to the ink, widen, centre.
    Fixture f(false);
    int width = Width;
    for (auto _ : state) {
        width = width == Width ? Width + 4 : Width;
        f.fc.SetWidth(0, width);
    }
}

void BM_SetProportional(benchmark::State &state)
{
    Fixture f(false);
    bool proportional = false;
    for (auto _ : state) {
        proportional = !proportional;
        f.fc.SetProportional(0, proportional);
    }
}

void BM_CenterAllChars(benchmark::State &state)
{
    Fixture f(false);
    for (auto _ : state)
        f.fc.CenterAllChars();
}

// The monospaced width change and the copy of all pixel bytes taken in
// turn, each timed by its thread's CPU time (aim: <= 5x). The copy goes
// into characters kept from the untimed round: a list built anew each time
// costs 20,000 allocations, and on a heap the edits have churned those
// alone took 10-30 times the bytes' copy and set the ratio.
void WidthChangeAgainstCopy(benchmark::State &state)
{
    Fixture f(false);
    int width = Width;
    std::vector<unichar_data_t> copy;
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            9,
            [&] {
                width = width == Width ? Width + 4 : Width;
                f.fc.SetWidth(0, width);
            },
            [&] {
                copy = f.fonts[0].chars;
                benchmark::DoNotOptimize(copy.data());
            });
        vyla_bench::Report(state, m, "width");
    }
}

} // namespace

BENCHMARK(WidthChangeAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CopyAllPixelBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHeight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetWidthMonospaced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetProportional)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CenterAllChars)->Unit(benchmark::kMillisecond);
