// The memory-usage update on a large project: 2,000 graphics (every tenth
// animated with 50 frames), 30 fonts of 5,000 characters, 1,000 macros and
// 1,000 messages. Target: under 5 ms. The peer sums the font sizes the way
// that asks whether the project uses Unicode once per font.
// Run: build/bench/bench_memory_usage
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>


namespace {

// The device is declared before the eeprom, so it is built first and exists when the eeprom is
// initialised with it.
struct LargeProject {
    TDevice device;
    TEEProm eeprom{device};

    explicit LargeProject(bool firstFontUnicode)
    {
        device.SetProjectModel(38);
        for (int i = 0; i < 2000; ++i) {
            graphic_qkt52xx_t g;
            g.entry.set_width(uint16_t(32 + i % 200));
            g.entry.set_height(uint16_t(16 + i % 100));
            // Every tenth graphic (i = 0, 10, …) gets 50 frames: 200 animated graphics hold 10,000
            // frames and the other 1,800 hold one each, 11,800 frames in total.
            const int frames = i % 10 == 0 ? 50 : 1;
            if (frames > 1) {
                g.entry.set_animated(true);
                g.animation.set_frame_count(uint16_t(frames));
            }
            // Every third graphic is RGB565; the others keep the default colour mode, so both
            // paths of the size count are used.
            if (i % 3 == 0)
                g.entry.set_colour_mode(COLOUR_MODE_RGB565);
            // Each frame gets its own bitmap, so the frame and bitmap lists stay the same length.
            for (int f = 0; f < frames; ++f) {
                frame_qkt52xx_t frame;
                frame.set_width(g.entry.width());
                frame.set_height(g.entry.height());
                g.frames.push_back(frame);
                g.bitmaps.emplace_back(64, uint8_t(f));
            }
            eeprom.graphics.push_back(std::move(g));
        }
        // The count is set by hand to match the vector (2000), since pushing graphics does not
        // change it.
        eeprom.GraphicCount = int32_t(eeprom.graphics.size());

        for (int i = 0; i < 30; ++i) {
            unifont_t font;
            font.header.set_height(uint16_t(8 + i));
            // Bits 4–5 carry i % 4, and odd fonts are also proportional. Example: i = 5 gives 1 <<
            // 4 | FONT_PROPORTIONAL.
            uint32_t properties = uint32_t(i % 4) << 4 | (i % 2 ? uint32_t(FONT_PROPORTIONAL) : 0u);
            // With argument 1, only font 0 carries the Unicode filters, so the one Unicode
            // question gets a different answer in each of the two runs.
            if (firstFontUnicode && i == 0)
                properties |= FONT_UNICODE_FILTERS;
            font.header.set_properties(properties);
            font.chars.resize(5000);
            for (int c = 0; c < 5000; ++c) {
                // Codes run from 32 to 5031, with widths cycling from 4 to 23.
                font.chars[size_t(c)].code = uint16_t(32 + c);
                font.chars[size_t(c)].width = uint16_t(4 + c % 20);
            }
            eeprom.fonts.push_back(std::move(font));
        }

        for (int i = 0; i < 1000; ++i) {
            message_qkt52xx_t m;
            m.text = QStringLiteral("Item %1 with some text").arg(i);
            // Data lengths run from 20 to 69 bytes. The same record goes into both the macros and
            // the messages, giving 1000 of each.
            m.data.assign(size_t(20 + i % 50), 0x41);
            eeprom.macros.push_back(m);
            eeprom.messages.push_back(m);
        }
        eeprom.ImagePresent = true;
    }
};

void DataChangedOnALargeProject(benchmark::State &state)
{
    // The argument (0 or 1) chooses whether font 0 is a Unicode font.
    LargeProject project(state.range(0) != 0);
    for (auto _ : state) {
        project.eeprom.DataChanged();
        benchmark::DoNotOptimize(project.eeprom.UsedFlashSize);
    }
}
BENCHMARK(DataChangedOnALargeProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: every font asks the Unicode question again.
void FontsSizeAskingPerFont(benchmark::State &state)
{
    LargeProject project(state.range(0) != 0);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const unifont_t &font : project.eeprom.fonts)
            sum += project.eeprom.GetFontSize(font, false);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FontsSizeAskingPerFont)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void FontsSizeAskingOnce(benchmark::State &state)
{
    LargeProject project(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(project.eeprom.GetFontsSize(false));
}
BENCHMARK(FontsSizeAskingOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
