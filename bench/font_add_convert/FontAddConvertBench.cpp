// Adding a font by conversion end to end on an offscreen font page with
// the program's throttled keep-alive installed: the limit check with its
// measuring, the conversion, the source block, the list entry with its
// picture, the backup copy and the preview pages of the shown font. DejaVu
// Sans 16 px (12 pt) as a Unicode font over every BMP glyph at 4 bits per
// pixel, in mode AA2 and in mode AA1, each timed beside a bare FreeType loop
// that loads and renders the same glyphs at the same size (four times the
// size for AA1, which draws at four times the size), medians of 5 runs.
// Run: build/bench/bench_font_add_convert  (aim: ratio <= 2)
#include <cstddef> // first: the record headers use size_t
#include "bench/support/PairedTiming.h"
#include "fonts/engine/FontConvert.h"
#include "bench/support/FontFrames.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/SetupRecord.h"
#include "project/char_filters/CharFilterFields.h"
#include "ui/ThreadSave.h"
#include "ui/kit/ItemListMenu.h"

#include <benchmark/benchmark.h>

#include <QDockWidget>
#include <QVBoxLayout>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

using namespace vyla_bench;

const char *const FaceFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int Points = 12; // 16 px at 96 dpi

class TFreeTypeLoop {
public:
    explicit TFreeTypeLoop(int points)
    {
        FT_Init_FreeType(&library_);
        if (FT_New_Face(library_, FaceFile, 0, &face_) != 0)
            face_ = nullptr;
        else
            FT_Set_Char_Size(face_, 0, points * 64, 96, 96);
    }
    ~TFreeTypeLoop()
    {
        if (face_)
            FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    bool Usable() const { return face_ != nullptr; }
    void Run()
    {
        FT_UInt index = 0;
        int64_t rows = 0;
        for (FT_ULong code = FT_Get_First_Char(face_, &index); index != 0 && code <= 0xFFFF;
             code = FT_Get_Next_Char(face_, code, &index))
            if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_NORMAL) == 0 &&
                FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) == 0)
                rows += face_->glyph->bitmap.rows;
        benchmark::DoNotOptimize(rows);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

void BM_AddFontByConvert(benchmark::State &state)
{
    const int32_t mode = int32_t(state.range(0));
    TCharFilter all;
    SetCharFilterEnabled(all, true);
    SetCharFilterInclude(all, true);
    all.Ranges = {{0, 0xFFFF}};
    SetCharFilterRangeCount(all, 1);
    TFontSpec spec;
    spec.Name = QStringLiteral("DejaVu Sans");
    spec.Size = Points;
    IsFaceInstalled(spec.Name);
    TFreeTypeLoop loop(mode == AA_MODE_MONO ? Points * 4 : Points);
    if (!loop.Usable()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    vyla_bench::TFontPageRig rig(800, 600);
    TFontItems &items = rig.Items();
    TEEProm &eeprom = rig.EEProm();
    TThreadSave keepAlive;
    IUserInteraction *before = SetUserInteraction(&keepAlive);
    size_t chars = 0;
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            5,
            [&] {
                items.Clear();
                eeprom.fonts.clear();
                SetStartupFontIndex(eeprom.setup, NO_FONT_ROLE);
                SetSystemFontIndex(eeprom.setup, NO_FONT_ROLE);
                items.Reload();
                items.AddFontByConvert(spec, 65001, 0, 0xFFFF, {all}, 4, mode);
                chars = eeprom.fonts.empty() ? 0 : eeprom.fonts[0].chars.size();
            },
            [&] { loop.Run(); });
        Report(state, m, "add");
    }
    SetUserInteraction(before);
    state.counters["chars"] = double(chars);
}

} // namespace

BENCHMARK(BM_AddFontByConvert)->Arg(AA_MODE_HINTED)->Arg(AA_MODE_MONO)->Unit(benchmark::kMillisecond)->Iterations(1);
