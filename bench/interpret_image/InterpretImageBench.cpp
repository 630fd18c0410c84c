// Reading a project image of about 64 MiB (85 16-bit graphics of 800 x 480,
// a 2000-character Unicode font and a few macros) back into a project, in
// the device form of a QKT6390 and in the file form. The peer does the
// unavoidable work on the same bytes: one copy and one byte-sum pass. The
// first reading of each form also reports how far it raised the process's
// peak memory (0 when building the images peaked higher) and how much the
// project holds afterwards, image and records together.
#include "image_compiler/FlashLayout.h"
#include "image_compiler/ImageCompiler.h"
#include "image_compiler/ImageReader.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include "command_editor/codec/InterpretCommand.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Width = 800;
constexpr int Height = 480;
constexpr int Graphics = 85;

struct Images {
    TInterpretCommand codec;
    TDevice device;
    std::vector<uint8_t> file, dev;
    Images()
    {
        codec.InstallCommandTextCodec();
        device.SetProjectModel(39);
        device.SetConnectedModel(39);
        TEEProm project{device};
        for (int i = 0; i < Graphics; ++i) {
            graphic_qkt52xx_t g;
            g.entry.set_graphic_name(QByteArray("g") + QByteArray::number(i));
            g.entry.set_colour_mode(COLOUR_MODE_RGB565);
            g.entry.set_width(Width);
            g.entry.set_height(Height);
            g.frames.resize(1);
            g.bitmaps.emplace_back(size_t(Width) * Height * 2, uint8_t(i));
            project.graphics.push_back(std::move(g));
        }
        project.GraphicCount = Graphics;
        unifont_t font;
        font.header.set_font_name("unicode");
        font.header.set_character_table(1);
        font.header.set_height(16);
        font.header.set_properties(FONT_UNICODE_FILTERS | (65001u << 16));
        for (int c = 0; c < 2000; ++c)
            font.chars.push_back({uint16_t(0x4E00 + c), 16, byte_v_t(32, uint8_t(c))});
        font.header.set_no_of_chars(2000);
        project.fonts.push_back(std::move(font));
        for (int m = 0; m < 5; ++m) {
            message_qkt52xx_t macro;
            macro.set_name(QByteArray("macro") + QByteArray::number(m));
            macro.set_code_page(1252);
            macro.text = QStringLiteral("\\iDL Hello");
            device.CompileCommandString(macro, 0);
            project.macros.push_back(std::move(macro));
        }
        TCompileContext context = TCompileContext::For(project);
        Compile(project, context, true, false, true);
        file.assign(project.flash_buffer.get(), project.flash_buffer.get() + project.buffer_size);
        Compile(project, context, false, false, true);
        dev.assign(project.flash_buffer.get(), project.flash_buffer.get() + project.buffer_size);
    }
};

Images &TheImages()
{
    static Images images;
    return images;
}

long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Read(benchmark::State &state, bool fileForm)
{
    Images &images = TheImages();
    const std::vector<uint8_t> &bytes = fileForm ? images.file : images.dev;
    TEEProm reader{images.device};
    reader.quiet_reports = true;
    reader.AllocateBuffer(uint32_t(bytes.size()));
    std::memcpy(reader.flash_buffer.get(), bytes.data(), bytes.size());
    TInterpretContext context = TInterpretContext::For(reader);
    const long before = MaxRssKiB();
    if (!InterpretFlashImage(reader, context, fileForm, 34, false)) {
        state.SkipWithError("the image did not read");
        return;
    }
    const double peakRise = double(MaxRssKiB() - before) / 1024;
    // What the project holds afterwards: the image and the records read
    // from it.
    uint64_t held = reader.buffer_size;
    for (const graphic_qkt52xx_t &g : reader.graphics)
        for (const byte_v_t &b : g.bitmaps)
            held += b.size();
    for (const unifont_t &f : reader.fonts)
        for (const unichar_data_t &c : f.chars)
            held += c.data.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(InterpretFlashImage(reader, context, fileForm, 34, false));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["image_MiB"] = double(bytes.size()) / (1 << 20);
    state.counters["first_read_peak_rise_MiB"] = peakRise;
    state.counters["held_MiB"] = double(held) / (1 << 20);
}

void BM_InterpretDeviceForm(benchmark::State &state) { Read(state, false); }
void BM_InterpretFileForm(benchmark::State &state) { Read(state, true); }

void BM_PeerCopyAndSum(benchmark::State &state)
{
    const std::vector<uint8_t> &source = TheImages().dev;
    std::unique_ptr<uint8_t[]> target(new uint8_t[source.size()]);
    for (auto _ : state) {
        std::memcpy(target.get(), source.data(), source.size());
        benchmark::DoNotOptimize(flashlayout::ByteSum(target.get(), source.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

} // namespace

BENCHMARK(BM_InterpretDeviceForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InterpretFileForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerCopyAndSum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
