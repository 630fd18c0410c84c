// Conversion of every BMP glyph of DejaVu Sans at 16 pt into a 4-bit
// Unicode font, in the hinted anti-aliased mode and in the monochrome mode
// with own anti-aliasing, and the cell measurement alone. The peer is a
// bare FreeType loop that loads and renders the same glyphs at the same
// size (four times it for the monochrome mode); aim for at most three
// times its time.
#include <cstddef> // first: the record headers use size_t
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/Draw.h"
#include "project/char_filters/CharFilterFields.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

const char *const FaceFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int PointSize = 16;

TFontSpec Spec()
{
    TFontSpec spec;
    spec.Name = QStringLiteral("DejaVu Sans");
    spec.Size = PointSize;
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

void Convert(benchmark::State &state, int32_t wantedMode)
{
    const TVCharFilterList filters = AllCodes();
    // The font configuration is read once per program, as the peer opens
    // its face before it measures.
    IsFaceInstalled(Spec().Name);
    for (auto _ : state) {
        std::vector<unifont_t> fonts(1), backup;
        TDraw draw;
        TFontConvert fc(fonts, backup, draw);
        int32_t mode = wantedMode;
        uint16_t top = 0;
        fc.ConvertWindowsFont(0, Spec(), 65001, 0, 0xFFFF, filters, top, 4, nullptr, mode);
        state.counters["chars"] = double(fonts[0].chars.size());
    }
}

void BM_ConvertHinted(benchmark::State &state) { Convert(state, AA_MODE_HINTED); }
void BM_ConvertMono(benchmark::State &state) { Convert(state, AA_MODE_MONO); }

void BM_MeasureFontCell(benchmark::State &state)
{
    const TVCharFilterList filters = AllCodes();
    std::vector<unifont_t> fonts(1), backup;
    TDraw draw;
    TFontConvert fc(fonts, backup, draw);
    for (auto _ : state) {
        int32_t mode = AA_MODE_HINTED;
        uint16_t first = 0, last = 0xFFFF;
        benchmark::DoNotOptimize(fc.MeasureFontCell(Spec(), 65001, first, last, filters, 4, mode));
    }
}

// Loads and renders every BMP glyph of the face at `scale` times the size.
void FreeTypePeer(benchmark::State &state, int scale, FT_Int32 loadFlags, FT_Render_Mode render)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, FaceFile, 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans is not installed");
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Char_Size(face, 0, PointSize * scale * 64, 96, 96);
    for (auto _ : state) {
        FT_UInt index = 0;
        int64_t ink = 0;
        for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0 && code <= 0xFFFF;
             code = FT_Get_Next_Char(face, code, &index)) {
            if (FT_Load_Glyph(face, index, loadFlags) == 0 && FT_Render_Glyph(face->glyph, render) == 0)
                ink += face->glyph->bitmap.rows;
        }
        benchmark::DoNotOptimize(ink);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_FreeTypePeerHinted(benchmark::State &state) { FreeTypePeer(state, 1, FT_LOAD_TARGET_NORMAL, FT_RENDER_MODE_NORMAL); }
void BM_FreeTypePeerMono(benchmark::State &state) { FreeTypePeer(state, 4, FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO); }

} // namespace

BENCHMARK(BM_ConvertHinted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FreeTypePeerHinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMono)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FreeTypePeerMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureFontCell)->Unit(benchmark::kMillisecond);
