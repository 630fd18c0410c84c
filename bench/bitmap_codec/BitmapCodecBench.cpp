// Encoding and decoding a 200-frame 800 x 480 monochrome animation, beside
// memcpy of the same bytes. Each benchmark times the codec and the copy in
// turn in the same run (medians of 7) and reports the ratio; the copy goes
// into a buffer allocated once, outside the timed loop, so that the
// allocator's page faults do not swing the reference.
// The Portable pair runs the inner loops a processor without 256-bit
// vector registers uses.
// Run: build/bench/bench_bitmap_codec  (aim: ratio <= 3 both ways, also for
// the graphic-wide conversions)
#include "project/BitmapCodec.h"
#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace vyla_bench;

constexpr int Width = 800;
constexpr int Height = 480;
constexpr int Frames = 200;
constexpr int Repetitions = 7;

graphic_qkt52xx_t MakeAnimation()
{
    graphic_qkt52xx_t g;
    g.entry.set_animated(true);
    g.entry.set_width(Width);
    g.entry.set_height(Height);
    g.animation.set_frame_count(Frames);
    std::mt19937 rng(1);
    for (int i = 0; i < Frames; ++i) {
        frame_qkt52xx_t f;
        f.set_width(Width);
        f.set_height(Height);
        g.frames.push_back(f);
        byte_v_t bitmap(size_t((Height + 7) / 8 * Width));
        for (uint8_t &b : bitmap)
            b = uint8_t(rng());
        g.bitmaps.push_back(std::move(bitmap));
    }
    return g;
}

const graphic_qkt52xx_t &Animation()
{
    static const graphic_qkt52xx_t g = MakeAnimation();
    return g;
}

const graphic_qkt52xx_t &Encoded()
{
    static const graphic_qkt52xx_t g = EncodeGraphic(Animation());
    return g;
}

// The reference: every frame's bytes copied into one buffer allocated once.
void CopyAll(const graphic_qkt52xx_t &g, byte_v_t &copy)
{
    uint8_t *to = copy.data();
    for (const byte_v_t &b : g.bitmaps) {
        std::memcpy(to, b.data(), b.size());
        to += b.size();
    }
    benchmark::DoNotOptimize(copy.data());
}

// Every frame converted into one reused buffer, against every frame copied
// into one buffer allocated once.
void Frames200(benchmark::State &state, const graphic_qkt52xx_t &g,
               void (*convert)(const byte_v_t &, int32_t, int, int, byte_v_t &))
{
    byte_v_t out;
    byte_v_t copy(g.bitmaps[0].size() * g.bitmaps.size());
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions,
            [&] {
                for (const byte_v_t &b : g.bitmaps) {
                    convert(b, 0, Width, Height, out);
                    benchmark::DoNotOptimize(out.data());
                }
            },
            [&] { CopyAll(g, copy); });
        Report(state, m, "codec");
    }
}

void BM_PagesToRows200Frames(benchmark::State &state) { Frames200(state, Animation(), &PagesToRows); }
void BM_RowsToPages200Frames(benchmark::State &state) { Frames200(state, Encoded(), &RowsToPages); }

// The same through the portable inner loops, which a processor without
// wider vector registers runs (on such a processor these equal the above).
template <bool ToRows>
void PortableInto(const byte_v_t &source, int32_t, int width, int height, byte_v_t &result)
{
    const bitmap_codec_detail::TPackers &portable = bitmap_codec_detail::AvailablePackers().back();
    result.resize(ToRows ? size_t(height * ((width + 7) / 8)) : size_t((height + 7) / 8 * width));
    (ToRows ? portable.PagesToRows : portable.RowsToPages)(source.data(), result.data(), width, height);
}

void BM_PagesToRows200FramesPortable(benchmark::State &state) { Frames200(state, Animation(), &PortableInto<true>); }
void BM_RowsToPages200FramesPortable(benchmark::State &state) { Frames200(state, Encoded(), &PortableInto<false>); }

// The graphic-wide conversions, which hand back a new bitmap per frame, for
// a look at what the allocations add.
void BM_EncodeGraphic(benchmark::State &state)
{
    const graphic_qkt52xx_t &g = Animation();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeGraphic(g));
}

void BM_DecodeGraphic(benchmark::State &state)
{
    const graphic_qkt52xx_t &g = Encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeGraphic(g));
}

// The graphic-wide conversions as the compiler, the reader and the image
// files call them, beside the copy of the same bytes (medians of 7, CPU
// time of this thread, the ratio as the aim counts it).
void GraphicAgainstCopy(benchmark::State &state, const graphic_qkt52xx_t &g,
                        graphic_qkt52xx_t (*convert)(const graphic_qkt52xx_t &))
{
    byte_v_t copy(g.bitmaps[0].size() * g.bitmaps.size());
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions, [&] { benchmark::DoNotOptimize(convert(g)); },
            [&] { CopyAll(g, copy); });
        Report(state, m, "codec");
        // A result in new memory pays for its pages the first time they are
        // touched (a lot on a virtual machine): a copy of the whole graphic
        // pays the same, and shows what is left beside it.
        std::vector<double> copies;
        for (int i = 0; i < Repetitions; ++i)
            copies.push_back(CpuMs([&] {
                const graphic_qkt52xx_t c = g;
                benchmark::DoNotOptimize(c.bitmaps.data());
            }));
        const double graphicCopy = MedianOf(copies);
        state.counters["graphic_copy_ms"] = graphicCopy;
        state.counters["vs_graphic_copy"] = graphicCopy > 0 ? m.Path / graphicCopy : 0;
    }
}

void BM_EncodeGraphicAgainstCopy(benchmark::State &state) { GraphicAgainstCopy(state, Animation(), &EncodeGraphic); }
void BM_DecodeGraphicAgainstCopy(benchmark::State &state) { GraphicAgainstCopy(state, Encoded(), &DecodeGraphic); }

} // namespace

BENCHMARK(BM_PagesToRows200Frames)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RowsToPages200Frames)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PagesToRows200FramesPortable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RowsToPages200FramesPortable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EncodeGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGraphicAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeGraphicAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(1);
