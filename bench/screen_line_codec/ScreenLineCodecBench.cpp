// The screen-line codec on 1024-pixel lines of three kinds (noise, a
// photo-like gradient, unchanged), against memcpy of the same lines in the
// same run. Aim: encoding within 20x and decoding within 10x of memcpy.
// Run: build/bench/bench_screen_line_codec
#include "protocol/screen_line/ScreenLineCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A line is 1024 pixels of 16 bits, or 2048 bytes, and each iteration codes 64 lines.
constexpr int kPixels = 1024;
constexpr int kLines = 64;

struct Lines {
    std::vector<uint16_t> lines; // kLines + 1 lines; line k codes against line k - 1
};

// The three sets are built once, on the first call, and shared by every benchmark after that.
// Index 0 is noise, 1 the gradient and 2 the unchanged lines. Kind must be 0 to 2, because the
// index is not checked.
const Lines &Kind(int kind)
{
    static const Lines sets[3] = {[] {
                                      Lines l;
                                      uint32_t s = 1;
                                      for (int i = 0; i < (kLines + 1) * kPixels; ++i) {
                                          // A linear congruential step. The noise set keeps the
                                          // high 16 bits of each state.
                                          s = s * 1664525u + 1013904223u;
                                          l.lines.push_back(uint16_t(s >> 16));
                                      }
                                      return l;
                                  }(),
                                  [] {
                                      Lines l;
                                      uint32_t s = 7;
                                      for (int y = 0; y <= kLines; ++y)
                                          for (int x = 0; x < kPixels; ++x) {
                                              s = s * 1664525u + 1013904223u;
                                              // Smooth with a little sensor noise.
                                              const int v = (x / 9 + y / 3) + ((s >> 28) == 0 ? 1 : 0);
                                              // The low 5 bits of v go to bits 11–15 and 0–4, and
                                              // the low 6 bits of 2v go to bits 5–10. For v = 3
                                              // this gives 6144 + 192 + 3 = 6339.
                                              l.lines.push_back(uint16_t((v & 31) << 11 | ((v * 2) & 63) << 5 | (v & 31)));
                                          }
                                      return l;
                                  }(),
                                  [] {
                                      Lines l;
                                      // Every line repeats x × 31, at most 31,713, so each line
                                      // equals the one before it.
                                      for (int y = 0; y <= kLines; ++y)
                                          for (int x = 0; x < kPixels; ++x)
                                              l.lines.push_back(uint16_t(x * 31));
                                      return l;
                                  }()};
    return sets[kind];
}

const char *KindName(int kind)
{
    static const char *names[] = {"noise", "gradient", "unchanged"};
    return names[kind];
}

void Encode(benchmark::State &state)
{
    const Lines &l = Kind(int(state.range(0)));
    // One buffer of the largest possible coded size is reused for every line.
    std::vector<uint8_t> out(size_t(MaxCodedLineBytes(kPixels)));
    int64_t coded = 0;
    for (auto _ : state) {
        for (int k = 1; k <= kLines; ++k) {
            // Line k is coded against line k − 1, at offsets k × 1024 and (k − 1) × 1024. The
            // returned coded sizes add up for the counter below.
            coded += EncodeScreenLine(out, &l.lines[size_t(k * kPixels)], &l.lines[size_t((k - 1) * kPixels)], kPixels);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetLabel(KindName(int(state.range(0))));
    // Throughput counts the raw input, 64 × 2048 = 131,072 bytes per iteration, so it compares
    // directly with Memcpy.
    state.SetBytesProcessed(state.iterations() * kLines * kPixels * 2);
    // This is the average coded size of one line over all iterations.
    state.counters["coded_bytes_per_line"] = double(coded) / double(state.iterations() * kLines);
}
// DenseRange runs kinds 0, 1 and 2. Only the aggregates of five repetitions are reported.
BENCHMARK(Encode)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

void Decode(benchmark::State &state)
{
    const Lines &l = Kind(int(state.range(0)));
    std::vector<std::vector<uint8_t>> coded(kLines + 1);
    std::vector<uint8_t> out(size_t(MaxCodedLineBytes(kPixels)));
    for (int k = 1; k <= kLines; ++k) {
        const int n =
            EncodeScreenLine(out, &l.lines[size_t(k * kPixels)], &l.lines[size_t((k - 1) * kPixels)], kPixels);
        // Only the first n bytes, the size the encoder returned, are kept for each line.
        coded[size_t(k)].assign(out.begin(), out.begin() + n);
    }
    std::vector<uint16_t> line(kPixels);
    for (auto _ : state) {
        for (int k = 1; k <= kLines; ++k) {
            // Decoding uses the same previous original line that the encoder coded against.
            const bool ok = DecodeScreenLine(coded[size_t(k)].data(), int(coded[size_t(k)].size()), line,
                                             &l.lines[size_t((k - 1) * kPixels)], kPixels);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(line.data());
        }
    }
    state.SetLabel(KindName(int(state.range(0))));
    state.SetBytesProcessed(state.iterations() * kLines * kPixels * 2);
}
BENCHMARK(Decode)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

// The peer: copying the same lines.
void Memcpy(benchmark::State &state)
{
    // Only the noise set is copied, since memcpy's cost does not depend on the pixel values.
    const Lines &l = Kind(0);
    std::vector<uint16_t> line(kPixels);
    for (auto _ : state) {
        for (int k = 1; k <= kLines; ++k) {
            std::memcpy(line.data(), &l.lines[size_t(k * kPixels)], kPixels * 2);
            benchmark::DoNotOptimize(line.data());
            // ClobberMemory keeps the copies from being dropped as unused.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * kLines * kPixels * 2);
}
BENCHMARK(Memcpy)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
