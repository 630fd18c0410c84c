// Stored graphics drawn by the firmware core: an 800 x 480 RGB565 graphic at
// zoom 1 beside a memcpy of the same bytes into the frame buffer (the peer),
// and an 8-bit graphic with transparency; one round of eight animation
// slots of 320 x 240 frames with screen backgrounds beside a G of one frame.
// Aims: RGB565 within 3x the memcpy, 8-bit with transparency within 6x, the
// worst AnimationTick within 3x a G of one frame. IndexedAgainstMemcpy
// times the 8-bit draw and the memcpy in turn and reports their ratio
// (medians of 7 rounds of 20).
// Run: build/bench/bench_simulator_graphics
#include "bench/support/PairedTiming.h"
#include "image_compiler/ImageCompiler.h"
#include "platform/sim_interface/SimulatorInterface.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "simulator_plugin/firmware/Firmware.h"
#include "tests/simulator_plugin/SimHostSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

graphic_qkt52xx_t Graphic(const char *name, int mode, int w, int h, int frames, bool transparent)
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name(name);
    g.entry.set_colour_mode(mode);
    g.entry.set_width(uint16_t(w));
    g.entry.set_height(uint16_t(h));
    g.entry.set_transparent(transparent);
    g.entry.set_transparent_color(7);
    g.entry.set_palette_pointer(mode == 1 ? 1 : 0);
    g.entry.set_animated(frames > 1);
    g.animation.set_frame_count(uint16_t(frames));
    for (int j = 0; j < frames; ++j) {
        frame_qkt52xx_t f;
        f.set_colour_mode(mode);
        f.set_width(uint16_t(w));
        f.set_height(uint16_t(h));
        f.set_delay(0);
        g.frames.push_back(f);
        byte_v_t bits(size_t(w) * size_t(h) * (mode == 2 ? 2 : 1));
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = uint8_t(i * 7 + j);
        g.bitmaps.push_back(bits);
    }
    if (mode == 1) {
        palette_16bit_t p;
        for (int c = 0; c < 256; ++c)
            p.set_colour(c, uint16_t(c * 257));
        g.palettes.push_back(p);
    }
    return g;
}

// A firmware core with heap memories and a compiled QKM7550 image.
struct TRig {
    std::vector<uint8_t> flash, sdram, eeprom;
    simtest::TQuietApp app;
    simfw::TFirmware firmware{simfw::kModelQKM7550};

    explicit TRig(const std::vector<graphic_qkt52xx_t> &graphics)
        : sdram(kSimSdramSize, 0), eeprom(kSimEepromSize, 0)
    {
        TDevice device;
        TEEProm project(device, true);
        device.SetProjectModel(55);
        project.graphics = graphics;
        project.GraphicCount = int(graphics.size());
        Compile(project, TCompileContext::For(project), false, false, true);
        flash.assign(project.compiled_size + 16, 0xFF);
        std::memcpy(flash.data(), project.flash_buffer.get(), project.compiled_size);
        simfw::TAddressMap &map = firmware.Memory();
        map.SetWindow(simfw::TAddressMap::Flash, simfw::kModelQKM7550.flashBase, uint32_t(flash.size()),
                      flash.data(), false);
        map.SetWindow(simfw::TAddressMap::Sdram, kSimSdramBase, uint32_t(sdram.size()), sdram.data(), true);
        map.SetWindow(simfw::TAddressMap::Eeprom, kSimEepromBase, kSimEepromSize, eeprom.data(), true);
        firmware.SetApp(&app);
        firmware.SetPanelConfig(143, 0xFEBF, 800, 480);
        firmware.ResetEeprom();
        firmware.Startup();
        for (int i = 0; i < 5; ++i) {
            firmware.Tick();
            firmware.LoopOnce();
        }
    }
};

void BM_MemcpyFrame(benchmark::State &state)
{
    std::vector<uint8_t> source(800 * 480 * 2, 0x5A), target(800 * 480 * 2);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}

void BM_DrawRgb565(benchmark::State &state)
{
    static TRig rig({Graphic("rgb", 2, 800, 480, 1, false)});
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.firmware.Graphics().DrawGraphicAtCursor(0, 0, false));
}

void BM_DrawIndexedTransparent(benchmark::State &state)
{
    static TRig rig({Graphic("indexed", 1, 800, 480, 1, true)});
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.firmware.Graphics().DrawGraphicAtCursor(0, 0, false));
}

void BM_IndexedAgainstMemcpy(benchmark::State &state)
{
    static TRig rig({Graphic("indexed", 1, 800, 480, 1, true)});
    std::vector<uint8_t> source(800 * 480 * 2, 0x5A), target(800 * 480 * 2);
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            7,
            [&] {
                for (int i = 0; i < 20; ++i)
                    benchmark::DoNotOptimize(rig.firmware.Graphics().DrawGraphicAtCursor(0, 0, false));
            },
            [&] {
                for (int i = 0; i < 20; ++i) {
                    std::memcpy(target.data(), source.data(), source.size());
                    benchmark::ClobberMemory();
                }
            });
        vyla_bench::Report(state, m, "draw");
    }
}

// Eight slots of a 320 x 240 animated graphic with screen backgrounds: the
// scheduler draws one slot per call, so eight calls make the round.
TRig &AnimationRig()
{
    static TRig rig({Graphic("anim", 2, 320, 240, 2, false)});
    static bool loaded = [] {
        simfw::TGraphics &g = rig.firmware.Graphics();
        simfw::TDisplayModel &d = rig.firmware.Display();
        d.SaveScreen(0);
        const uint32_t screen[3] = {0, 0, 0};
        for (uint32_t s = 0; s < 8; ++s) {
            d.SetCursor(80 * s, 30 * s);
            g.LoadSlot(s, 0);
            g.SlotCommand('S', s, screen, nullptr);
            g.SlotCommand('T', s, screen, nullptr);
        }
        return true;
    }();
    (void)loaded;
    return rig;
}

void BM_DrawOneFrame(benchmark::State &state)
{
    TRig &rig = AnimationRig();
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.firmware.Graphics().DrawGraphicAtCursor(0, 0, false));
}

void BM_AnimationTick(benchmark::State &state)
{
    TRig &rig = AnimationRig();
    simfw::TGraphics &g = rig.firmware.Graphics();
    for (auto _ : state) {
        g.CountTick();
        g.AnimationTick();
    }
}

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawRgb565)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawIndexedTransparent)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IndexedAgainstMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DrawOneFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AnimationTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
