// The firmware's image check over 32 MiB: the full byte sum against a plain
// byte sum of the same memory (target: within 2x), and the quick check the
// directory layer runs (full = 0), which must not depend on the image size.
#include "simulator_plugin/firmware/FlashImage.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBase = 0x90000000u;

struct Image {
    std::vector<uint8_t> memory;
    simfw::TAddressMap map;
    explicit Image(uint32_t length) : memory(length + 4096, 0xFF)
    {
        for (uint32_t i = 20; i < length - 4; ++i)
            memory[i] = uint8_t(i * 31);
        std::memcpy(memory.data(), "lpvy", 4);
        memory[6] = 4;
        const uint32_t start = kBase, end = kBase + length - 4;
        std::memcpy(memory.data() + 8, &start, 4);
        std::memcpy(memory.data() + 12, &end, 4);
        std::memcpy(memory.data() + length - 4, "lpvy", 4);
        memory[7] = 0;
        uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i)
            sum = uint8_t(sum + memory[i]);
        memory[7] = uint8_t(256 - sum);
        map.SetWindow(simfw::TAddressMap::Flash, kBase, uint32_t(memory.size()), memory.data(), false);
    }
};

void BM_FullCheck(benchmark::State &state)
{
    Image image(32u << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(simfw::CheckFlashImage(image.map, kBase, true));
    state.SetBytesProcessed(int64_t(state.iterations()) * (32 << 20));
}

void BM_PlainByteSum(benchmark::State &state)
{
    Image image(32u << 20);
    for (auto _ : state) {
        uint8_t sum = 0;
        for (uint32_t i = 0; i < (32u << 20); ++i)
            sum = uint8_t(sum + image.memory[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (32 << 20));
}

void BM_QuickCheck(benchmark::State &state)
{
    Image image(uint32_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(simfw::CheckFlashImage(image.map, kBase, false));
}

} // namespace

BENCHMARK(BM_FullCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainByteSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickCheck)->Arg(1 << 16)->Arg(32 << 20);
