// The commands pop-up's list filled as the command lookup fills it
// (BeginList, ClearList, AddRow per row, EndList; every row measured in the
// list's font), for the command overview and for "D", the filter that
// matches the most commands, against laying the same rows out with the
// mini-HTML layout alone in the same run. Aim: within 1.5 times.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_command_list_fill
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/HtmlListBox.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vyla_bench;

constexpr int Repetitions = 30;

// Keeps the rows the lookup writes, as it writes them.
class TRowRecorder : public ICommandListSink {
public:
    void BeginList() override {}
    void ClearList() override { Rows.clear(); }
    void AddRow(const QString &markup) override { Rows.append(markup); }
    void EndList() override {}
    QStringList Rows;
};

QStringList LookupRows(const QString &filter)
{
    TParamLookup lookup;
    TRowRecorder recorder;
    lookup.ListSink = &recorder;
    int matched = 0;
    lookup.FillCommandList(filter, false, matched);
    return recorder.Rows;
}

void CommandListFill(benchmark::State &state)
{
    const QString filter = state.range(0) ? QStringLiteral("D") : QString();
    const QStringList rows = LookupRows(filter);
    THTMLPopup popup(nullptr);
    const TParamLookup lookup; // the marker the lookup writes between the columns
    popup.SetRowMarker(lookup.IndentMark, lookup.IndentPlaceholder);
    const QFont font = popup.ListBox()->font();
    int width = 0;
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions,
            [&] {
                popup.BeginList();
                popup.ClearList();
                for (const QString &row : rows)
                    popup.AddRow(row);
                popup.EndList();
                width = popup.PendingList().Width;
            },
            [&] {
                int widest = 0;
                for (const QString &row : rows)
                    widest = std::max(widest, THtmlLayout(row, font, Qt::black, 1000).PixelSize().width());
                benchmark::DoNotOptimize(widest);
            });
        Report(state, m, "popup");
    }
    state.counters["rows"] = double(rows.size());
    state.counters["list_width"] = double(width);
    if (rows.isEmpty())
        state.SkipWithError("the lookup wrote no rows");
}
BENCHMARK(CommandListFill)->Arg(0)->Arg(1)->ArgName("filterD")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
