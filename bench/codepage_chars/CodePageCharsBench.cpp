// What a font conversion does: every byte of a page to Unicode and every
// UTF-16 unit to the page, one character at a time; against a fresh iconv
// converter per character. Run: build/bench/bench_codepage_chars
#include "foundation/Characters.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

namespace {

void AllCharactersThroughTables(benchmark::State &state)
{
    for (auto _ : state) {
        unsigned sum = 0;
        for (int byte = 0; byte < 256; ++byte)
            sum += CodePageCharToUnicode(uint8_t(byte), 1252);
        for (int unit = 0; unit < 65536; ++unit)
            sum += UnicodeToCodePageChar(char16_t(unit), 1252);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (256 + 65536));
}
BENCHMARK(AllCharactersThroughTables)->Unit(benchmark::kMillisecond);

// The naive way: open, convert and close a converter for every character.
void AllCharactersThroughFreshIconv(benchmark::State &state)
{
    for (auto _ : state) {
        unsigned sum = 0;
        for (int byte = 0; byte < 256; ++byte) {
            iconv_t cd = iconv_open("UTF-16LE", "CP1252");
            char in = char(byte);
            char16_t out = 0;
            char *inPtr = &in, *outPtr = reinterpret_cast<char *>(&out);
            size_t inLeft = 1, outLeft = 2;
            iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            iconv_close(cd);
            sum += out;
        }
        for (int unit = 0; unit < 65536; ++unit) {
            iconv_t cd = iconv_open("CP1252", "UTF-16LE");
            char16_t in = char16_t(unit);
            char out[4] = {};
            char *inPtr = reinterpret_cast<char *>(&in), *outPtr = out;
            size_t inLeft = 2, outLeft = sizeof out;
            iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            iconv_close(cd);
            sum += uint8_t(out[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (256 + 65536));
}
BENCHMARK(AllCharactersThroughFreshIconv)->Unit(benchmark::kMillisecond);

} // namespace
