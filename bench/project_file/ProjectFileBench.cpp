// Saving (project file form) and opening a synthetic project of about
// 64 MiB: 85 16-bit graphics of 800 x 480. Peers in the same run: the bare
// compile and interpret, and a plain 64 MiB QSaveFile write and QFile read.
// Aim: Save <= compile + 1.5 x write, Open <= interpret + 1.5 x read.
#include "foundation/UserInteraction.h"
#include "image_compiler/ImageCompiler.h"
#include "image_compiler/ImageReader.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "document/Project.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Each graphic holds 800 × 480 × 2 = 768,000 bytes, so 85 of them make 65,280,000 bytes, about 62
// MiB before headers.
constexpr int Graphics = 85;

void Fill(TEEProm &project)
{
    for (int i = 0; i < Graphics; ++i) {
        graphic_qkt52xx_t g;
        g.entry.set_graphic_name(QByteArray("g") + QByteArray::number(i));
        g.entry.set_colour_mode(COLOUR_MODE_RGB565);
        g.entry.set_width(800);
        g.entry.set_height(480);
        frame_qkt52xx_t f;
        f.set_colour_mode(COLOUR_MODE_RGB565);
        f.set_width(800);
        f.set_height(480);
        g.frames.push_back(f);
        // Each bitmap is filled with its own index, so no two graphics hold the same bytes.
        g.bitmaps.push_back(byte_v_t(size_t(800) * 480 * 2, uint8_t(i)));
        project.graphics.push_back(std::move(g));
    }
    project.GraphicCount = Graphics;
    // The file infos are sized to match the graphic count set just above.
    project.ResizeGraphicFileInfos(Graphics);
}

// The static folder outlives each benchmark, so the file written by the save is still there for
// the open and the plain read; it is removed at exit.
QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_SaveProjectFile(benchmark::State &state)
{
    TDevice device;
    device.SetProjectModel(55);
    TEEProm eeprom(device, true);
    Fill(eeprom);
    TProject project(eeprom);
    // Marked open by hand, since the project was filled in memory and not opened.
    project.is_open = true;
    const QString path = Folder().path() + QStringLiteral("/bench.vylp-flash");
    for (auto _ : state)
        if (!project.SaveToFile(path, TProject::SAVE_PROJECT))
            state.SkipWithError("save failed");
    // Uses buffer_size as it stands after the last save's compile.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(eeprom.buffer_size));
}
BENCHMARK(BM_SaveProjectFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenProjectFile(benchmark::State &state)
{
    const QString path = Folder().path() + QStringLiteral("/bench.vylp-flash");
    TDevice device;
    TEEProm eeprom(device, true);
    TProject project(eeprom);
    // Needs the file written by BM_SaveProjectFile earlier in the same process; when it is
    // missing, every iteration reports the error.
    for (auto _ : state)
        if (!project.Open(path, TProject::KIND_FILE))
            state.SkipWithError("open failed (run the save first)");
}
BENCHMARK(BM_OpenProjectFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareCompile(benchmark::State &state)
{
    TDevice device;
    device.SetProjectModel(55);
    TEEProm eeprom(device, true);
    Fill(eeprom);
    for (auto _ : state)
        benchmark::DoNotOptimize(Compile(eeprom, TCompileContext::For(eeprom), true, false, true));
}
BENCHMARK(BM_BareCompile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareInterpret(benchmark::State &state)
{
    TDevice device;
    device.SetProjectModel(55);
    TEEProm eeprom(device, true);
    Fill(eeprom);
    Compile(eeprom, TCompileContext::For(eeprom), true, false, true);
    // A copy of the compiled image, so each iteration can start the interpret from the same bytes.
    const std::vector<uint8_t> image(eeprom.flash_buffer.get(), eeprom.flash_buffer.get() + eeprom.buffer_size);
    for (auto _ : state) {
        // The buffer reallocation and copy are left out of the timing, so only the interpret is
        // measured.
        state.PauseTiming();
        eeprom.AllocateBuffer(uint32_t(image.size()));
        std::copy(image.begin(), image.end(), eeprom.flash_buffer.get());
        eeprom.quiet_reports = true;
        state.ResumeTiming();
        benchmark::DoNotOptimize(InterpretFlashImage(eeprom, TInterpretContext::For(eeprom), true, 34, false));
    }
}
BENCHMARK(BM_BareInterpret)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainWrite(benchmark::State &state)
{
    // 64 MiB of a single value, about the size of the synthetic project's image.
    const QByteArray data(64 << 20, '\x5A');
    const QString path = Folder().path() + QStringLiteral("/plain.bin");
    for (auto _ : state) {
        QSaveFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        // QSaveFile writes to a temporary file and replaces the target only on commit, as a safe
        // save does; that step is part of each iteration.
        f.commit();
    }
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainRead(benchmark::State &state)
{
    // Reads the file left by BM_PlainWrite, so that benchmark must run first in the same process.
    const QString path = Folder().path() + QStringLiteral("/plain.bin");
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll().size());
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
