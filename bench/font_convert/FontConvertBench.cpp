// Conversion of every BMP character DejaVu Sans maps into a 4-bit Unicode
// font, anti-aliased (hinted), at 16, 32 and 64 pixels (12, 24 and 48 points
// at 96 dpi). Each size is timed in turn with a bare FreeType loop written
// here that loads and renders the same glyphs at the same size to 8-bit
// grey, in the same run (medians of 5), and reports the ratio.
// Run: build/bench/bench_font_convert  (aim: ratio <= 1.5 at every size,
// not growing with the size)
#include <cstddef> // first: the record headers use size_t
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/Draw.h"
#include "project/char_filters/CharFilterFields.h"
#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

using namespace vyla_bench;

const char *const FaceFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int Repetitions = 5;

TFontSpec Spec(int points)
{
    TFontSpec spec;
    spec.Name = QStringLiteral("DejaVu Sans");
    spec.Size = points;
    return spec;
}

TVCharFilterList AllCodes()
{
    TCharFilter f;
    SetCharFilterEnabled(f, true);
    SetCharFilterInclude(f, true);
    f.Ranges = {{0, 0xFFFF}};
    SetCharFilterRangeCount(f, 1);
    return {f};
}

// Loads and renders every BMP glyph the face maps; false when the face is
// missing.
class TFreeTypeLoop {
public:
    explicit TFreeTypeLoop(int points)
    {
        FT_Init_FreeType(&Library);
        if (FT_New_Face(Library, FaceFile, 0, &Face) != 0)
            Face = nullptr;
        else
            FT_Set_Char_Size(Face, 0, points * 64, 96, 96);
    }
    ~TFreeTypeLoop()
    {
        if (Face)
            FT_Done_Face(Face);
        FT_Done_FreeType(Library);
    }
    bool Usable() const { return Face != nullptr; }
    int Run()
    {
        FT_UInt index = 0;
        int64_t ink = 0;
        int chars = 0;
        for (FT_ULong code = FT_Get_First_Char(Face, &index); index != 0 && code <= 0xFFFF;
             code = FT_Get_Next_Char(Face, code, &index)) {
            ++chars;
            if (FT_Load_Glyph(Face, index, FT_LOAD_TARGET_NORMAL) == 0 &&
                FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                ink += Face->glyph->bitmap.rows;
        }
        benchmark::DoNotOptimize(ink);
        return chars;
    }

private:
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
};

void BM_Convert(benchmark::State &state)
{
    const int pixels = int(state.range(0));
    const int points = pixels * 72 / 96;
    const TVCharFilterList filters = AllCodes();
    // The font configuration is read once per program, as the loop opens its
    // face before it runs.
    IsFaceInstalled(Spec(points).Name);
    TFreeTypeLoop loop(points);
    if (!loop.Usable()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    size_t converted = 0;
    int mapped = 0;
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions,
            [&] {
                std::vector<unifont_t> fonts(1), backup;
                TDraw draw;
                TFontConvert fc(fonts, backup, draw);
                int32_t mode = AA_MODE_HINTED;
                uint16_t top = 0;
                fc.ConvertWindowsFont(0, Spec(points), 65001, 0, 0xFFFF, filters, top, 4, nullptr, mode);
                converted = fonts[0].chars.size();
            },
            [&] { mapped = loop.Run(); });
        Report(state, m, "convert");
    }
    state.counters["chars"] = double(converted);
    state.counters["mapped"] = double(mapped);
}

// The cell measurement alone, which a conversion runs first.
void BM_MeasureFontCell(benchmark::State &state)
{
    const TVCharFilterList filters = AllCodes();
    std::vector<unifont_t> fonts(1), backup;
    TDraw draw;
    TFontConvert fc(fonts, backup, draw);
    for (auto _ : state) {
        int32_t mode = AA_MODE_HINTED;
        uint16_t first = 0, last = 0xFFFF;
        benchmark::DoNotOptimize(fc.MeasureFontCell(Spec(12), 65001, first, last, filters, 4, mode));
    }
}

} // namespace

BENCHMARK(BM_Convert)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MeasureFontCell)->Unit(benchmark::kMillisecond);
