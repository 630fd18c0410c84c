// The class table of ten filters that together cover the whole BMP; the
// peer is ten memsets of the table.
#include <cstddef> // first: the record headers use size_t
#include "fonts/filters/CharFilterTables.h"
#include "project/char_filters/CharFilterFields.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

TVCharFilterList TenFilters()
{
    TVCharFilterList list;
    for (int i = 0; i < 10; ++i) {
        TCharFilter f;
        SetCharFilterEnabled(f, true);
        SetCharFilterInclude(f, i % 3 != 2);
        SetCharFilterShown(f, i % 4 == 0);
        f.Ranges = {{0, 0xFFFF}};
        list.push_back(f);
    }
    return list;
}

void BM_BuildCharFilterTable(benchmark::State &state)
{
    const TVCharFilterList list = TenFilters();
    std::vector<uint8_t> table(CharTableSize);
    for (auto _ : state) {
        BuildCharFilterTable(list, table.data());
        benchmark::DoNotOptimize(table.data());
    }
}

void BM_TenMemsets(benchmark::State &state)
{
    std::vector<uint8_t> table(CharTableSize);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            std::memset(table.data(), i, table.size());
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(table.data());
    }
}

} // namespace

BENCHMARK(BM_BuildCharFilterTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TenMemsets)->Unit(benchmark::kMicrosecond);
