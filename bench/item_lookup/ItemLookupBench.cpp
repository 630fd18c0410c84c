// 10 000 macro references by name over a directory of 1000 macros, through
// the ageing cache (target: under 100 ms for the batch).
#include "simulator_plugin/firmware/ItemAddressing.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

void BM_NameLookups(benchmark::State &state)
{
    // Each 34-byte entry holds the name's bytes from offset 0, zero-filled after them, and the
    // index as a little-endian 16-bit number in bytes 32 and 33. For example, entry 300 gets
    // "macro_300" and bytes 0x2C, 0x01.
    std::vector<std::array<uint8_t, 34>> entries(1000);
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back("macro_" + std::to_string(i));
        std::memcpy(entries[size_t(i)].data(), names.back().data(), names.back().size());
        entries[size_t(i)][32] = uint8_t(i);
        entries[size_t(i)][33] = uint8_t(i >> 8);
    }
    simfw::TItemAddressing addressing;
    // Both lambdas capture entries by reference, and addressing is declared after entries, so
    // addressing is destroyed first. Any kind but Macros, or a position past the end, sees no
    // entry and a count of 0.
    addressing.SetSource(
        [&](int kind, uint32_t position) -> const uint8_t * {
            return kind == simfw::TItemAddressing::Macros && position < entries.size() ? entries[position].data()
                                                                                       : nullptr;
        },
        [&](int kind) { return kind == simfw::TItemAddressing::Macros ? uint32_t(entries.size()) : 0u; });
    addressing.PreloadCaches();
    uint32_t seed = 1;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // Mostly a working set of 15 macros, now and then any other.
            seed = seed * 1103515245u + 12345u;
            // One draw in eight picks among all 1000 names, the rest among the first 15. From seed
            // 1 the next seed is 1103527590; (seed >> 16) % 8 is 6, so n = 269415 % 15 = 0, which
            // is "macro_0".
            const int n = (seed >> 16) % 8 == 0 ? int((seed >> 8) % 1000) : int((seed >> 12) % 15);
            benchmark::DoNotOptimize(addressing.ResolveItem(simfw::TItemAddressing::Macros, 0xFFFE,
                                                            names[size_t(n)].c_str(), false, true));
        }
    }
}

} // namespace

BENCHMARK(BM_NameLookups)->Unit(benchmark::kMillisecond);
