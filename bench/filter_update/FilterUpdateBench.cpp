// FiltersChanged without "filtered only" over ten rows covering the BMP,
// against BuildCharFilterTable of the same list alone.
#include <cstddef>
#include "fonts/convert_model/FontFormModel.h"
#include "project/char_filters/CharFilterFields.h"

#include <benchmark/benchmark.h>

namespace {

// Each of the ten rows covers 1 to 0xFFFF. Rows 2, 5 and 8 are user excludes with include off, and
// rows 0, 4 and 8 are shown, so row 8 is both excluded and shown.
TVCharFilterList TenRows()
{
    TVCharFilterList list;
    for (int i = 0; i < 10; ++i) {
        TCharFilterObject o(QStringLiteral("Range %1").arg(i));
        o.SetKind(i % 3 == 2 ? FILTER_KIND_USER_EXCLUDE : FILTER_KIND_USER_INCLUDE);
        o.SetId(1000 + i);
        o.SetInclude(i % 3 != 2);
        o.SetShown(i % 4 == 0);
        o.Ranges() = {{1, 0xFFFF}};
        o.SetRangeCount(1);
        TCharFilter r;
        o.AssignTo(r);
        list.push_back(r);
    }
    return list;
}

void BM_FiltersChanged(benchmark::State &state)
{
    // The model, its default rows and the ten filters are set up once outside the loop, so each
    // iteration times FiltersChanged alone.
    TFontFormModel m;
    m.UnicodeMode = true;
    m.FillDefaultFilterRows();
    m.SetCharFilters(TenRows());
    for (auto _ : state) {
        m.FiltersChanged();
        benchmark::DoNotOptimize(m.IncludedWithGlyph);
    }
}
BENCHMARK(BM_FiltersChanged)->Unit(benchmark::kMicrosecond);

void BM_BuildCharFilterTablePeer(benchmark::State &state)
{
    const TVCharFilterList list = TenRows();
    // The table is allocated once and rebuilt in place, so the peer times only
    // BuildCharFilterTable.
    std::vector<uint8_t> table(CharTableSize);
    for (auto _ : state) {
        BuildCharFilterTable(list, table.data());
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_BuildCharFilterTablePeer)->Unit(benchmark::kMicrosecond);

} // namespace
