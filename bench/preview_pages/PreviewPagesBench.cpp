// Dividing a 60,000-character font into preview pages (under 100 ms).
#include <cstddef> // first: the record headers use size_t
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/Draw.h"

#include <benchmark/benchmark.h>

namespace {

// 60,000 fits in the uint16_t count set below.
constexpr int CharCount = 60000;

unifont_t MakeLargeFont()
{
    unifont_t f;
    f.header.set_first_char(0x100);
    // Codes run from 0x100 to 0xEB5F (256 + 59,999 = 60,255).
    f.header.set_last_char(0x100 + CharCount - 1);
    f.header.set_width(16);
    f.header.set_height(24);
    f.header.set_horz_spacing(1);
    f.header.set_vert_spacing(1);
    f.header.set_properties(0x30 | 0x01 | 0x0C | (65001u << 16));
    for (int i = 0; i < CharCount; ++i) {
        unichar_data_t ch;
        ch.code = uint16_t(0x100 + i);
        // Widths cycle from 6 to 16 over eleven characters.
        ch.width = uint16_t(6 + i % 11);
        // Holds 24 rows, each of width × 4 bits rounded up to whole bytes. Example: width 6 gives
        // (24 + 7) / 8 = 3 bytes a row, 72 bytes in all.
        ch.data.resize(size_t(24 * ((ch.width * 4 + 7) / 8)));
        f.chars.push_back(std::move(ch));
    }
    f.header.set_no_of_chars(uint16_t(CharCount));
    return f;
}

void BM_GetCharRanges(benchmark::State &state)
{
    std::vector<unifont_t> fonts{MakeLargeFont()}, backup;
    TDraw draw;
    TFontConvert fc(fonts, backup, draw);
    for (auto _ : state) {
        const std::vector<TCharsFromTo> pages = fc.GetCharRanges(0, 600, 300);
        // The page count is recorded as a counter, so a change in how the font is divided shows
        // beside the time.
        state.counters["pages"] = double(pages.size());
    }
}

} // namespace

BENCHMARK(BM_GetCharRanges)->Unit(benchmark::kMillisecond);
