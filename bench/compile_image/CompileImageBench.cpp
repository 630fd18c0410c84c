// Compiling a project of about 64 MiB (85 16-bit graphics of 800 x 480, a
// 2000-character Unicode font and 200 macros) into the device form for a
// QKT6390 and into the file form. The peers do the unavoidable work of each
// form on a buffer of the same size: the device form digests and copies,
// the file form copies and sums. The first device-form build also reports
// how far it raised the process's peak memory.
#include "bench/support/LargeProject.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/Digest.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vyla_bench;

struct Project {
    TDevice device;
    TEEProm project{device};
    Project()
    {
        device.SetProjectModel(39);
        AddLargeGraphicsAndFont(project);
        for (int m = 0; m < 200; ++m) {
            message_qkt52xx_t macro;
            macro.set_name(QByteArray("macro") + QByteArray::number(m));
            macro.text = QString(120, QChar('a' + m % 26));
            macro.data.assign(150, uint8_t(m));
            project.macros.push_back(std::move(macro));
        }
    }
    uint64_t ImageBytes() const { return project.buffer_size; }
};

Project &TheProject()
{
    static Project p;
    return p;
}

void BM_CompileDeviceForm(benchmark::State &state)
{
    Project &p = TheProject();
    TCompileContext context = TCompileContext::For(p.project);
    // Measured once, around the very first build.
    static const double peakRise = [&] {
        const long before = MaxRssKiB();
        Compile(p.project, context, false, false, false);
        return double(MaxRssKiB() - before) / 1024;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(Compile(p.project, context, false, false, false));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.ImageBytes()));
    state.counters["image_MiB"] = double(p.ImageBytes()) / (1 << 20);
    state.counters["peak_rise_MiB"] = peakRise;
    state.counters["largest_graphic_MiB"] = double(kGraphicWidth * kGraphicHeight * 2) / (1 << 20);
}

void BM_CompileFileForm(benchmark::State &state)
{
    Project &p = TheProject();
    TCompileContext context = TCompileContext::For(p.project);
    for (auto _ : state)
        benchmark::DoNotOptimize(Compile(p.project, context, true, false, true));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.ImageBytes()));
}

// Peers on a buffer of the image's size.
std::vector<uint8_t> &Source()
{
    static std::vector<uint8_t> bytes = [] {
        Project &p = TheProject();
        TCompileContext context = TCompileContext::For(p.project);
        Compile(p.project, context, false, false, false);
        return std::vector<uint8_t>(p.project.flash_buffer.get(), p.project.flash_buffer.get() + p.ImageBytes());
    }();
    return bytes;
}

void BM_PeerDigestAndCopy(benchmark::State &state)
{
    const std::vector<uint8_t> &source = Source();
    std::unique_ptr<uint8_t[]> target(new uint8_t[source.size()]);
    uint8_t digest[16];
    for (auto _ : state) {
        std::memcpy(target.get(), source.data(), source.size());
        CalcMD5(target.get(), int64_t(source.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_PeerCopyAndSum(benchmark::State &state) { PeerCopyAndSum(state, Source()); }

} // namespace

BENCHMARK(BM_CompileDeviceForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerDigestAndCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompileFileForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerCopyAndSum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
