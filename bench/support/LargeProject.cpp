/*
 * Fills a project with the shared large graphics and font, reads the peak resident memory through
 * getrusage, and times a copy-and-sum peer over a byte buffer.
 */
#include "bench/support/LargeProject.h"

#include "image_compiler/FlashLayout.h"
#include "project/EEProm.h"

#include <sys/resource.h>

#include <cstring>
#include <memory>

namespace vyla_bench {

void AddLargeGraphicsAndFont(TEEProm &project)
{
    for (int i = 0; i < kGraphicCount; ++i) {
        graphic_qkt52xx_t g;
        g.entry.set_graphic_name(QByteArray("g") + QByteArray::number(i));
        g.entry.set_colour_mode(COLOUR_MODE_RGB565);
        g.entry.set_width(kGraphicWidth);
        g.entry.set_height(kGraphicHeight);
        g.frames.resize(1);
        // One RGB565 bitmap of 800 * 480 * 2 = 768,000 bytes, filled with the low byte of the
        // index; 85 of them make 65,280,000 bytes.
        g.bitmaps.emplace_back(size_t(kGraphicWidth) * kGraphicHeight * 2, uint8_t(i));
        project.graphics.push_back(std::move(g));
    }
    // The count is kept in step with the graphics just added.
    project.GraphicCount = kGraphicCount;
    unifont_t font;
    font.header.set_font_name("unicode");
    font.header.set_character_table(1);
    font.header.set_height(16);
    font.header.set_properties(FONT_UNICODE_FILTERS | (65001u << 16));
    for (int c = 0; c < 2000; ++c)
        font.chars.push_back({uint16_t(0x4E00 + c), 16, byte_v_t(32, uint8_t(c))});
    font.header.set_no_of_chars(2000);
    project.fonts.push_back(std::move(font));
}

long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is given in kibibytes.
    return usage.ru_maxrss;
}

void PeerCopyAndSum(benchmark::State &state, const std::vector<uint8_t> &source)
{
    // The target is allocated once, outside the loop, so the iterations time only the copy and the
    // sum.
    std::unique_ptr<uint8_t[]> target(new uint8_t[source.size()]);
    for (auto _ : state) {
        std::memcpy(target.get(), source.data(), source.size());
        benchmark::DoNotOptimize(flashlayout::ByteSum(target.get(), source.size()));
    }
    // Each iteration counts as one pass over the whole source.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

} // namespace vyla_bench
