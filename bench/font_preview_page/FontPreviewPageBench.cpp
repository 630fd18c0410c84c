// The font preview's costs:
// - one full page (1200 x 800) of about 1,000 characters of DejaVu Sans
//   12 pt at 4 bits per pixel drawn by RenderPreviewPage, timed beside a bare
//   CharOut loop over the same characters in the same run (aim: median below
//   16 ms, ratio within 1.5);
// - one pixel edit in the character editor (SetEditPixel, which redraws the
//   editor and leaves the page to its delayed refresh): median below 5 ms;
// - dividing a 60,000-character font into pages with the program's
//   throttled keep-alive installed, beside the same call with no hook (aim:
//   ratio within 1.2).
// Run: build/bench/bench_font_preview_page
#include <cstddef> // first: the record headers use size_t
#include "bench/support/PairedTiming.h"
#include "fonts/engine/FontConvert.h"
#include "bench/support/FontFrames.h"
#include "fonts/font_page/FontItems.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "fonts/font_page/core/PreviewPage.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/SetupRecord.h"
#include "platform/fonts/FontFace.h"
#include "project/char_filters/CharFilterFields.h"
#include "ui/ThreadSave.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QImage>
#include <QVBoxLayout>
#include "ui/kit/ItemListMenu.h"

namespace {

using namespace vyla_bench;

constexpr int Repetitions = 15;
constexpr TColor Background = 0x00FFFFFF;
constexpr TColor Ink = 0x00000000;

// DejaVu Sans 12 pt, 4 bits per pixel, Latin, Greek and Cyrillic (about
// 1,000 characters); empty when the face is missing.
unifont_t DejaVuFont()
{
    TFontSpec spec;
    spec.Name = QStringLiteral("DejaVu Sans");
    spec.Size = 12;
    TCharFilter filter;
    SetCharFilterEnabled(filter, true);
    SetCharFilterInclude(filter, true);
    filter.Ranges = {{0x20, 0x4FF}};
    SetCharFilterRangeCount(filter, 1);
    std::vector<unifont_t> fonts(1), backup;
    TDraw draw;
    TFontConvert fc(fonts, backup, draw);
    int32_t mode = AA_MODE_HINTED;
    uint16_t top = 0;
    if (!IsFaceInstalled(spec.Name))
        return {};
    fc.ConvertWindowsFont(0, spec, 65001, 0x20, 0x4FF, {filter}, top, 4, nullptr, mode);
    return fonts[0];
}

void BM_PreviewPage(benchmark::State &state)
{
    const unifont_t font = DejaVuFont();
    if (font.chars.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    QImage image(1200, 800, QImage::Format_RGB32);
    TDraw draw;
    TPreviewPage page;
    const uint16_t first = font.chars.front().code;
    const auto render = [&] {
        page = RenderPreviewPage(draw, font, image, first, 0, first, Background, Ink);
    };
    render();
    const std::vector<TCharRect> rects = page.rects;
    // The peer: the same characters at the same places, nothing else.
    QImage peerImage(1200, 800, QImage::Format_RGB32);
    TDraw peer;
    peer.Image = &peerImage;
    peer.ClipRight = uint16_t(peerImage.width());
    peer.ClipBottom = uint16_t(peerImage.height());
    peer.SetBitsPerPixel(font.header.BitsPerPixel());
    peer.SetBackgroundColor(Background);
    peer.SetForegroundColor(Ink);
    peer.Font = &font;
    const auto bare = [&] {
        peer.Clear();
        for (const TCharRect &r : rects) {
            peer.SetColumn(uint16_t(r.left));
            peer.SetRow(uint16_t(r.top));
            peer.CharOut(r.code, true);
        }
    };
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(Repetitions, render, bare);
        Report(state, m, "page");
    }
    state.counters["chars"] = double(rects.size());
}

void BM_PixelEdit(benchmark::State &state)
{
    unifont_t font = DejaVuFont();
    if (font.chars.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    // The page's controller over shown panels, as the main window has it.
    vyla_bench::TFontFrames frames;
    QWidget window;
    auto *editDock = new QDockWidget(&window), *previewDock = new QDockWidget(&window),
         *listDock = new QDockWidget(&window);
    auto *listContent = new QWidget(listDock);
    new QVBoxLayout(listContent);
    listDock->setWidget(listContent);
    TCommonAdvPolyMenu list(listContent, nullptr, 3);
    frames.Make(&window);
    TPreviewFrame *editView = frames.edit, *previewView = frames.preview;
    TDevice device;
    TEEProm eeprom(device);
    TDraw draw;
    SetStartupFontIndex(eeprom.setup, NO_FONT_ROLE);
    SetSystemFontIndex(eeprom.setup, NO_FONT_ROLE);
    TFontItems items(editDock, previewDock, listDock, editView, previewView, &list, nullptr, eeprom, draw);
    frames.Load(1200, 800);
    window.show();
    eeprom.fonts = {std::move(font)};
    items.Reload();
    QCoreApplication::processEvents();
    int level = 0;
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            level = level ? 0 : 15; // every edit changes the pixel
            times.push_back(CpuMs([&] { items.SetEditPixel(3, 5, level); }));
        }
    }
    state.counters["edit_ms"] = MedianOf(times);
    state.counters["edited"] = eeprom.modified ? 1 : 0;
}

unifont_t LargeFont()
{
    constexpr int Count = 60000;
    unifont_t f;
    f.header.set_first_char(0x100);
    f.header.set_last_char(0x100 + Count - 1);
    f.header.set_width(16);
    f.header.set_height(24);
    f.header.set_horz_spacing(1);
    f.header.set_vert_spacing(1);
    f.header.set_properties(0x30 | 0x01 | 0x0C | (65001u << 16));
    for (int i = 0; i < Count; ++i) {
        unichar_data_t ch;
        ch.code = uint16_t(0x100 + i);
        ch.width = uint16_t(6 + i % 11);
        ch.data.resize(size_t(24 * ((ch.width * 4 + 7) / 8)));
        f.chars.push_back(std::move(ch));
    }
    f.header.set_no_of_chars(uint16_t(Count));
    return f;
}

void BM_CharRangesKeepAlive(benchmark::State &state)
{
    std::vector<unifont_t> fonts{LargeFont()}, backup;
    TDraw draw;
    TFontConvert fc(fonts, backup, draw);
    size_t pages = 0;
    const auto call = [&] { pages = fc.GetCharRanges(0, 1200, 800).size(); };
    // The program's hook, made once (its first call pumps at once) and
    // switched in for the path only.
    TThreadSave hook;
    IUserInteraction *before = SetUserInteraction(nullptr);
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions,
            [&] {
                SetUserInteraction(&hook);
                call();
                SetUserInteraction(nullptr);
            },
            call);
        Report(state, m, "hooked");
    }
    SetUserInteraction(before);
    state.counters["pages"] = double(pages);
}

} // namespace

BENCHMARK(BM_PreviewPage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PixelEdit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CharRangesKeepAlive)->Unit(benchmark::kMillisecond)->Iterations(1);
