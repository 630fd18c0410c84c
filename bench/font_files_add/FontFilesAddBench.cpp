// Adding font files to a project: 100 font files of 200 characters each
// through TFontItems::AddFontFiles (limit checks, list entries with their
// pictures, backup copies, source blocks), timed beside a bare LoadFontFile
// loop over the same files in the same run. Aim: within 3 times the bare
// loop (medians of 5 runs each).
// Run: build/bench/bench_font_files_add
#include <cstddef> // first: the record headers use size_t
#include "bench/support/PairedTiming.h"
#include "fonts/engine/FontConvert.h"
#include "fonts/file/FontFile.h"
#include "bench/support/FontFrames.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "graphics/draw/Draw.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/SetupRecord.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include "ui/kit/ItemListMenu.h"

namespace {

using namespace vyla_bench;

// 200 characters of 12 x 16 at 4 bits per pixel with some ink.
unifont_t FileFont(int n)
{
    unifont_t f;
    f.header.set_font_name(QStringLiteral("Font %1").arg(n).toLatin1());
    f.header.set_first_char(0x20);
    f.header.set_last_char(0x20 + 199);
    f.header.set_width(12);
    f.header.set_height(16);
    f.header.set_horz_spacing(1);
    f.header.set_vert_spacing(1);
    f.header.set_properties(0x31 | (1252u << 16));
    for (int i = 0; i < 200; ++i) {
        unichar_data_t ch;
        ch.code = uint16_t(0x20 + i);
        ch.width = 12;
        ch.data.assign(16 * 6, 0);
        for (size_t b = size_t(i % 7); b < ch.data.size(); b += 7)
            ch.data[b] = uint8_t(0x5A + i);
        f.chars.push_back(std::move(ch));
    }
    f.header.set_no_of_chars(200);
    return f;
}

void BM_AddFontFiles(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList files;
    {
        std::vector<unifont_t> fonts(1), backup;
        TDraw draw;
        TFontConvert fc(fonts, backup, draw);
        for (int n = 0; n < 100; ++n) {
            fonts[0] = FileFont(n);
            const QString path = dir.filePath(QStringLiteral("f%1.vylp-font").arg(n));
            QString error;
            if (!SaveFontFile(fc, 0, path, false, error)) {
                state.SkipWithError("cannot write the font files");
                return;
            }
            files << path;
        }
    }
    vyla_bench::TFontPageRig rig(640, 480);
    TFontItems &items = rig.Items();
    TEEProm &eeprom = rig.EEProm();
    // The many-files question is answered once and remembered.
    const auto add = [&] {
        items.Clear();
        eeprom.fonts.clear();
        SetStartupFontIndex(eeprom.setup, NO_FONT_ROLE);
        SetSystemFontIndex(eeprom.setup, NO_FONT_ROLE);
        items.Reload();
        items.AddFontFiles(files);
    };
    const auto bare = [&] {
        for (const QString &path : files) {
            unifont_t font;
            QString error;
            LoadFontFile(path, font, error);
            benchmark::DoNotOptimize(font);
        }
    };
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(5, add, bare);
        Report(state, m, "add");
    }
    state.counters["fonts"] = double(eeprom.fonts.size());
}

} // namespace

BENCHMARK(BM_AddFontFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
