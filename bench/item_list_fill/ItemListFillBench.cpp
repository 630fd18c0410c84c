// 3,000 graphic items with 100 x 50 pictures added to the graphics item list
// in one batch and cleared, against a QListWidget given the same 48 x 48
// icons. Run offscreen. The paired benchmark takes the two in turn and
// reports the ratios of the fills and of the clears.
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "ui/kit/ItemListMenu.h"

#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

namespace {
constexpr int kItems = 3000;

// One solid colour at 100 x 50; the fill benchmarks give the same QImage to every item added.
QImage Picture()
{
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x80, 0xC0));
    return image;
}

void ItemListFill(benchmark::State &state)
{
    const QImage picture = Picture();
    QWidget panel;
    panel.resize(400, 600);
    // The layout is parented to the panel, which owns and deletes it.
    new QVBoxLayout(&panel);
    TCommonAdvPolyMenu menu(&panel, nullptr, 0);
    for (auto _ : state) {
        // SetUpdating(true) and SetUpdating(false) bracket the 3,000 adds as one batch; the cost
        // of closing the batch falls inside the timing.
        menu.SetUpdating(true);
        for (int i = 0; i < kItems; ++i)
            menu.AddItem(&picture, QStringLiteral("Graphic %1").arg(i), QStringLiteral("100 x 50"), i);
        menu.SetUpdating(false);
        // The clear runs with the timer paused, so only the fill counts and each iteration starts
        // from an empty list.
        state.PauseTiming();
        menu.Clear(false);
        state.ResumeTiming();
    }
}
BENCHMARK(ItemListFill)->Unit(benchmark::kMillisecond);

void ItemListClear(benchmark::State &state)
{
    const QImage picture = Picture();
    QWidget panel;
    panel.resize(400, 600);
    new QVBoxLayout(&panel);
    TCommonAdvPolyMenu menu(&panel, nullptr, 0);
    for (auto _ : state) {
        // Here it is the other way round: the fill is paused and only Clear is timed.
        state.PauseTiming();
        menu.SetUpdating(true);
        for (int i = 0; i < kItems; ++i)
            menu.AddItem(&picture, QStringLiteral("Graphic %1").arg(i), QStringLiteral("100 x 50"), i);
        menu.SetUpdating(false);
        state.ResumeTiming();
        menu.Clear(false);
    }
}
BENCHMARK(ItemListClear)->Unit(benchmark::kMillisecond);

void QListWidgetFill(benchmark::State &state)
{
    // QImage::scaled with the default aspect mode stretches the 100 x 50 picture to 48 x 48; one
    // icon is shared by every row.
    const QIcon icon(QPixmap::fromImage(Picture().scaled(48, 48)));
    QListWidget list;
    list.resize(400, 600);
    for (auto _ : state) {
        // Updates stay off for the whole fill, to match the menu's batch.
        list.setUpdatesEnabled(false);
        for (int i = 0; i < kItems; ++i)
            new QListWidgetItem(icon, QStringLiteral("Graphic %1").arg(i), &list);
        list.setUpdatesEnabled(true);
        state.PauseTiming();
        // QListWidget::clear deletes every item it holds, so nothing leaks between iterations.
        list.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(QListWidgetFill)->Unit(benchmark::kMillisecond);

void QListWidgetClear(benchmark::State &state)
{
    const QIcon icon(QPixmap::fromImage(Picture().scaled(48, 48)));
    QListWidget list;
    list.resize(400, 600);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kItems; ++i)
            new QListWidgetItem(icon, QStringLiteral("Graphic %1").arg(i), &list);
        state.ResumeTiming();
        list.clear();
    }
}
BENCHMARK(QListWidgetClear)->Unit(benchmark::kMillisecond);
// Both widgets live in one process and are measured in alternation, so slowdowns during the run
// hit both sides alike.
void ItemListPaired(benchmark::State &state)
{
    const QImage picture = Picture();
    const QIcon icon(QPixmap::fromImage(Picture().scaled(48, 48)));
    QWidget panel;
    panel.resize(400, 600);
    new QVBoxLayout(&panel);
    TCommonAdvPolyMenu menu(&panel, nullptr, 0);
    QListWidget list;
    list.resize(400, 600);
    auto fillMenu = [&] {
        menu.SetUpdating(true);
        for (int i = 0; i < kItems; ++i)
            menu.AddItem(&picture, QStringLiteral("Graphic %1").arg(i), QStringLiteral("100 x 50"), i);
        menu.SetUpdating(false);
    };
    auto fillList = [&] {
        list.setUpdatesEnabled(false);
        for (int i = 0; i < kItems; ++i)
            new QListWidgetItem(icon, QStringLiteral("Graphic %1").arg(i), &list);
        list.setUpdatesEnabled(true);
    };
    for (auto _ : state) {
        std::vector<double> fills, refFills, clears, refClears;
        // Eight rounds with the first dropped leave 7 samples per measure, so each median is the
        // 4th value.
        for (int round = 0; round < 8; ++round) {
            // The first round is not counted (first touches, caches).
            const double fill = vyla_bench::CpuMs(fillMenu);
            // Each fill is cleared right away, so the next round starts from empty lists on both
            // sides.
            const double clear = vyla_bench::CpuMs([&] { menu.Clear(false); });
            const double refFill = vyla_bench::CpuMs(fillList);
            const double refClear = vyla_bench::CpuMs([&] { list.clear(); });
            if (round == 0)
                continue;
            fills.push_back(fill);
            clears.push_back(clear);
            refFills.push_back(refFill);
            refClears.push_back(refClear);
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(fills), vyla_bench::MedianOf(refFills)}, "fill");
        // The clear medians are set as three counters by hand; Report is used only for the fill
        // pair.
        const vyla_bench::TPairedMedians c{vyla_bench::MedianOf(clears), vyla_bench::MedianOf(refClears)};
        state.counters["clear_ms"] = c.Path;
        state.counters["ref_clear_ms"] = c.Reference;
        state.counters["clear_ratio"] = c.Ratio();
    }
}
// One iteration, since the rounds inside already give the repetition.
BENCHMARK(ItemListPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
