// The font preview's costs:
// - one full page (1200 x 800) of about 1,000 characters of DejaVu Sans
//   12 pt at 4 bits per pixel drawn by RenderPreviewPage, timed beside a bare
//   CharOut loop over the same characters in the same run (aim: median below
//   16 ms, ratio within 1.5);
// - dividing a 60,000-character font into pages with the program's
//   throttled keep-alive installed, beside the same call with no hook (aim:
//   ratio within 1.2).
// Run: build/bench/bench_font_preview_page
#include <cstddef> // first: the record headers use size_t
#include "bench/support/PairedTiming.h"
#include "fonts/engine/FontConvert.h"
#include "fonts/font_page/core/PreviewPage.h"
#include "foundation/UserInteraction.h"
#include "graphics/draw/Draw.h"
#include "platform/fonts/FontFace.h"
#include "project/char_filters/CharFilterFields.h"
#include "ui/ThreadSave.h"

#include <benchmark/benchmark.h>

#include <QImage>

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
BENCHMARK(BM_CharRangesKeepAlive)->Unit(benchmark::kMillisecond)->Iterations(1);
