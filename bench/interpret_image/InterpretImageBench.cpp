// Reading a project image of about 64 MiB (85 16-bit graphics of 800 x 480,
// a 2000-character Unicode font and a few macros) back into a project, in
// the device form of a QKT6390 and in the file form. The peer does the
// unavoidable work on the same bytes: one copy and one byte-sum pass. The
// first reading of each form also reports how far it raised the process's
// peak memory (0 when building the images peaked higher) and how much the
// project holds afterwards, image and records together.
#include "bench/support/LargeProject.h"
#include "image_compiler/ImageCompiler.h"
#include "image_compiler/ImageReader.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include "command_editor/codec/InterpretCommand.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vyla_bench;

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
        AddLargeGraphicsAndFont(project);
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

void BM_PeerCopyAndSum(benchmark::State &state) { PeerCopyAndSum(state, TheImages().dev); }

} // namespace

BENCHMARK(BM_InterpretDeviceForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InterpretFileForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerCopyAndSum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
