// Encoding and decoding a 200-frame 800 x 480 monochrome animation, beside
// a plain copy of the same bytes as the peer.
#include "project/BitmapCodec.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

namespace {

constexpr int Width = 800;
constexpr int Height = 480;
constexpr int Frames = 200;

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

int64_t BitmapBytes(const graphic_qkt52xx_t &g)
{
    int64_t n = 0;
    for (const byte_v_t &b : g.bitmaps)
        n += int64_t(b.size());
    return n;
}

void BM_EncodeGraphic(benchmark::State &state)
{
    const graphic_qkt52xx_t &g = Animation();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeGraphic(g));
    state.SetBytesProcessed(state.iterations() * BitmapBytes(g));
}

void BM_DecodeGraphic(benchmark::State &state)
{
    const graphic_qkt52xx_t &g = Encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeGraphic(g));
    state.SetBytesProcessed(state.iterations() * BitmapBytes(g));
}

// The peer: copying every frame bitmap into new vectors.
void BM_PlainCopy(benchmark::State &state)
{
    const graphic_qkt52xx_t &g = Animation();
    for (auto _ : state) {
        std::vector<byte_v_t> copy;
        copy.reserve(g.bitmaps.size());
        for (const byte_v_t &b : g.bitmaps) {
            byte_v_t c(b.size());
            std::memcpy(c.data(), b.data(), b.size());
            copy.push_back(std::move(c));
        }
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(state.iterations() * BitmapBytes(g));
}

} // namespace

BENCHMARK(BM_EncodeGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
