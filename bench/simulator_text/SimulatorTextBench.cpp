// Text through the real QKM7550 plug-in: 64 KiB of DT text sent with
// SendCommandData up to the closing 0x06, in the built-in font and in a
// 4-bit DejaVu Sans font of a compiled image, beside OutputCharacter on the
// same text in a core without threads (the ceiling).
// Aim: each plug-in case within 3x of its ceiling.
// Run: build/bench/bench_simulator_text
#include <cstddef> // first: the record headers use size_t
#include "fonts/engine/FontConvert.h"
#include "graphics/draw/Draw.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/char_filters/CharFilterFields.h"
#include "simulator_plugin/display/Text.h"
#include "tests/simulator_plugin/FirmwareFixture.h"
#include "tests/simulator_plugin/SimHostSupport.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using simtest::Bytes;

// 64 KiB of printable text, a line break after every 60 characters, so the
// text runs down the screen, wraps and starts again at the top.
const Bytes &TextBytes()
{
    static const Bytes text = [] {
        Bytes out;
        const std::string words = "The quick brown fox jumps over the lazy dog 0123456789. ";
        while (out.size() < 65536) {
            for (int i = 0; i < 60 && out.size() < 65534; ++i)
                out.push_back(uint8_t(words[out.size() % words.size()]));
            out.push_back('\r');
            out.push_back('\n');
        }
        out.resize(65536);
        return out;
    }();
    return text;
}

// A compiled QKM7550 image whose font 0 is DejaVu Sans 16 pt at 4 bits per
// pixel (0x20..0x7E); empty when the face is not installed.
const std::vector<uint8_t> &DejaVuImage()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> out;
        TFontSpec spec;
        spec.Name = QStringLiteral("DejaVu Sans");
        spec.Size = 16;
        TCharFilter filter;
        SetCharFilterEnabled(filter, true);
        SetCharFilterInclude(filter, true);
        filter.Ranges = {{0x20, 0x7E}};
        SetCharFilterRangeCount(filter, 1);
        std::vector<unifont_t> fonts(1), backup;
        TDraw draw;
        TFontConvert convert(fonts, backup, draw);
        int32_t mode = AA_MODE_HINTED;
        uint16_t top = 0;
        if (!convert.ConvertWindowsFont(0, spec, 65001, 0x20, 0x7E, {filter}, top, 4, nullptr, mode))
            return out;
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        project.fonts = fonts;
        project.FontCount = 1;
        if (!Compile(project, TCompileContext::For(project), false, false, true))
            return out;
        out.assign(project.flash_buffer.get(), project.flash_buffer.get() + project.compiled_size);
        return out;
    }();
    return image;
}

// Wrap and scroll on in both fonts (the image's setup may have them off),
// so every character of the text is drawn; font 0 for DejaVu.
Bytes Setup(bool dejaVu)
{
    const Bytes wrapScroll{0xAA, 'C', 'W', 1, 1};
    return dejaVu ? simtest::Cat(simtest::B({0xAA, 'A', 'F', 0, 0}), wrapScroll) : wrapScroll;
}
uint64_t SetupAcks(bool dejaVu) { return dejaVu ? 2 : 1; }

// The plug-in module with its own threads, its flash holding `image`.
struct TRunningPlugin {
    explicit TRunningPlugin(const std::vector<uint8_t> &image)
    {
        simtest::NameSimMemories(names, "/vyla-bench-text-" + std::to_string(getpid()) + "-");
        ok = simtest::TStressMemories::Make(names.flash, kSimFlashSize)
             && simtest::TStressMemories::Make(names.sdram, kSimSdramSize)
             && simtest::TStressMemories::Make(names.eeprom, kSimEepromSize) && Fill(image);
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        std::string path(self, n > 0 ? size_t(n) : 0);
        path = path.substr(0, path.rfind('/')) + "/../bin/SimDLLs/QKM7550.so";
        module = ok ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (module == nullptr) {
            simtest::UnlinkSimMemories(names);
            return;
        }
        auto get = reinterpret_cast<TGetClassInstanceFn>(dlsym(module, "GetClassInstance"));
        plugin = get(&names);
        simtest::UnlinkSimMemories(names);
        plugin->SetAppInterface(&app);
        plugin->SetPanelConfig(143, 0xFEBF, 800, 480);
        plugin->ResetEeprom();
        plugin->Start();
        for (int i = 0; i < 1000 && !Send(simtest::B({0xAA, 0x27}), 1, 5); ++i) {
        }
    }
    ~TRunningPlugin()
    {
        if (plugin)
            plugin->Stop();
        if (module)
            dlclose(module);
    }
    bool Fill(const std::vector<uint8_t> &image)
    {
        if (image.empty())
            return true;
        const int fd = shm_open(names.flash, O_RDWR, 0600);
        if (fd < 0)
            return false;
        void *map = mmap(nullptr, image.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED)
            return false;
        std::memcpy(map, image.data(), image.size());
        munmap(map, image.size());
        return true;
    }
    bool Send(const Bytes &bytes, uint64_t acks, int ms = 20000)
    {
        app.Reset();
        plugin->SendCommandData(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()), 20000);
        return app.WaitFor(acks, ms);
    }
    TSimMemoryNames names{};
    bool ok = false;
    void *module = nullptr;
    TToDLLInterface *plugin = nullptr;
    simtest::TAckCountingApp app;
};

void ThroughTheLoadedPlugin(benchmark::State &state, bool dejaVu)
{
    if (dejaVu && DejaVuImage().empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    TRunningPlugin running(dejaVu ? DejaVuImage() : std::vector<uint8_t>{});
    if (running.plugin == nullptr) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    if (!running.Send(Setup(dejaVu), SetupAcks(dejaVu))) {
        state.SkipWithError("setup refused");
        return;
    }
    const Bytes command = simtest::Cat(simtest::Cat(simtest::B({0xAA, 'D', 'T'}), TextBytes()), simtest::B({0}));
    for (auto _ : state) {
        if (!running.Send(command, 1))
            state.SkipWithError("no acknowledge of DT");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextBytes().size()));
}

// The ceiling: the characters straight into the text engine of a core
// without threads, with the same font.
void IntoOutputCharacter(benchmark::State &state, bool dejaVu)
{
    if (dejaVu && DejaVuImage().empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    auto rig = std::make_unique<simtest::TFirmwareRig>();
    if (dejaVu)
        std::memcpy(rig->flash.data(), DejaVuImage().data(), std::min(rig->flash.size(), DejaVuImage().size()));
    rig->Boot(143, 0xFEBF, 800, 480);
    if (rig->Send(Setup(dejaVu)) != Bytes(SetupAcks(dejaVu), 0x06)) {
        state.SkipWithError("setup refused");
        return;
    }
    simfw::TText &text = rig->firmware.Text();
    const Bytes &bytes = TextBytes();
    for (auto _ : state) {
        text.BeginOutput();
        for (uint8_t b : bytes)
            text.OutputCharacter(b);
        text.EndOutput();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_BuiltinFontThroughSendCommandData(benchmark::State &state) { ThroughTheLoadedPlugin(state, false); }
void BM_BuiltinFontIntoOutputCharacter(benchmark::State &state) { IntoOutputCharacter(state, false); }
void BM_DejaVu4BitThroughSendCommandData(benchmark::State &state) { ThroughTheLoadedPlugin(state, true); }
void BM_DejaVu4BitIntoOutputCharacter(benchmark::State &state) { IntoOutputCharacter(state, true); }

BENCHMARK(BM_BuiltinFontThroughSendCommandData)
    ->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BuiltinFontIntoOutputCharacter)
    ->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DejaVu4BitThroughSendCommandData)
    ->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DejaVu4BitIntoOutputCharacter)
    ->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
