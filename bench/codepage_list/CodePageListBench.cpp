// Filling a code-page selector (the first fill builds the list, later fills
// reuse it), against filling a plain QComboBox with the same texts.
#include "bench/support/BenchMain.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/OfficeSelector.h"

#include <QComboBox>
#include <benchmark/benchmark.h>

namespace {
void CodePageFirstFill(benchmark::State &state)
{
    for (auto _ : state) {
        // The list is built once per run; only the first iteration pays it.
        TOfficeSelector selector;
        FillCodePageList(&selector);
        benchmark::DoNotOptimize(selector.Count());
    }
}
BENCHMARK(CodePageFirstFill)->Iterations(1)->Unit(benchmark::kMicrosecond);

void CodePageLaterFill(benchmark::State &state)
{
    TOfficeSelector selector;
    FillCodePageList(&selector);
    for (auto _ : state) {
        FillCodePageList(&selector);
        benchmark::DoNotOptimize(selector.Count());
    }
}
BENCHMARK(CodePageLaterFill)->Unit(benchmark::kMicrosecond);

void QComboBoxFill(benchmark::State &state)
{
    QStringList names;
    for (const TCodePage &page : CodePageList())
        names << page.Name;
    QComboBox box;
    for (auto _ : state) {
        box.clear();
        box.addItems(names);
        benchmark::DoNotOptimize(box.count());
    }
}
BENCHMARK(QComboBoxFill)->Unit(benchmark::kMicrosecond);
} // namespace
