#pragma once
// The large project the image benchmarks share: 85 16-bit graphics of
// 800 x 480 and a 2000-character Unicode font, about 64 MiB of image. And
// what both measure beside it: the peak memory, and the peer that copies and
// sums the image's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

class TEEProm;

namespace vyla_bench {

constexpr int kGraphicWidth = 800;
constexpr int kGraphicHeight = 480;
constexpr int kGraphicCount = 85;

// Adds the graphics and the font to an empty project.
void AddLargeGraphicsAndFont(TEEProm &project);

// The process's peak resident memory so far.
long MaxRssKiB();

// One copy and one byte-sum pass over `source` per iteration.
void PeerCopyAndSum(benchmark::State &state, const std::vector<uint8_t> &source);

} // namespace vyla_bench
