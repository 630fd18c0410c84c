// Compiling a project of about 64 MiB (85 16-bit graphics of 800 x 480, a
// 2000-character Unicode font and 200 macros) into the device form for a
// QKT6390 and into the file form. The peers do the unavoidable work of each
// form on a buffer of the same size: the device form digests and copies,
// the file form copies and sums. The first device-form build also reports
// how far it raised the process's peak memory. A project with a 400 KB Java
// binary is timed beside the same project without Java, in the same run,
// against two MD5 passes over the binary's bytes.
#include "bench/support/LargeProject.h"
#include "bench/support/PairedTiming.h"
#include "image_compiler/ImageCompiler.h"
#include "java/model/JavaIDECore.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/Digest.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vyla_bench;

void AddMacros(TEEProm &project)
{
    for (int m = 0; m < 200; ++m) {
        message_qkt52xx_t macro;
        macro.set_name(QByteArray("macro") + QByteArray::number(m));
        macro.text = QString(120, QChar('a' + m % 26));
        macro.data.assign(150, uint8_t(m));
        project.macros.push_back(std::move(macro));
    }
}

struct Project {
    TDevice device;
    TEEProm project{device};
    Project()
    {
        device.SetProjectModel(39);
        AddLargeGraphicsAndFont(project);
        AddMacros(project);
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

// The macros of the large project without its graphics: the Java part is
// then a visible share of the build.
struct SmallProject {
    TDevice device;
    TEEProm project{device};
    SmallProject()
    {
        device.SetProjectModel(39);
        AddMacros(project);
    }
};

void BM_CompileWithJavaBinary(benchmark::State &state)
{
    constexpr size_t kBytecode = 400 * 1024;
    std::vector<uint8_t> code(kBytecode);
    uint32_t seed = 1;
    for (uint8_t &byte : code) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    QTemporaryDir dir;
    const QString bin = dir.path() + "/App.bin";
    {
        QFile file(bin);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char *>(code.data()), qsizetype(code.size()));
    }
    TJavaIDECore java;
    bool enabled = true;
    java.SetJavaAvailableQuery([&enabled] { return enabled; });
    if (!java.Binaries().At(0).LoadBytecodeFile(bin, false)) {
        state.SkipWithError("the bytecode file did not load");
        return;
    }
    IJavaAppProvider *const previous = SetJavaAppProvider(&java);
    SmallProject p;
    TCompileContext context = TCompileContext::For(p.project);
    auto compile = [&](bool withJava) {
        enabled = withJava;
        benchmark::DoNotOptimize(Compile(p.project, context, false, false, false));
    };
    compile(true);
    const uint64_t withBytes = p.project.compiled_size;
    compile(false);
    const uint64_t withoutBytes = p.project.compiled_size;
    TPairedMedians build;
    for (auto _ : state)
        build = PairedMedians(15, [&] { compile(true); }, [&] { compile(false); });
    uint8_t digest[16];
    const double twoMd5 = MedianOf([&] {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i)
            times.push_back(CpuMs([&] {
                CalcMD5(code.data(), int64_t(code.size()), digest);
                CalcMD5(code.data(), int64_t(code.size()), digest);
                benchmark::DoNotOptimize(digest);
            }));
        return times;
    }());
    SetJavaAppProvider(previous);
    Report(state, build, "with_java");
    state.counters["java_ms"] = build.Path - build.Reference;
    state.counters["two_md5_ms"] = twoMd5;
    state.counters["java_over_two_md5"] = twoMd5 > 0 ? (build.Path - build.Reference) / twoMd5 : 0;
    state.counters["java_section_KiB"] = double(withBytes - withoutBytes) / 1024;
}

} // namespace

BENCHMARK(BM_CompileDeviceForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerDigestAndCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompileFileForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerCopyAndSum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompileWithJavaBinary)->Unit(benchmark::kMillisecond)->Iterations(1);
