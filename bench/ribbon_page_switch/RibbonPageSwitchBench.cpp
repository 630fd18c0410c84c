// Switching among 7 ribbon pages of 6 tool bars each, with the compact
// decision, against a QTabWidget holding the same widgets. Run offscreen.
#include "bench/support/BenchMain.h"
#include "ui/kit/Ribbon.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <benchmark/benchmark.h>

namespace {
// Seven pages of six bars each make 42 tool bars per benchmark, and with four buttons per bar, 168
// buttons that both sides lay out alike.
constexpr int kPages = 7;
constexpr int kBars = 6;

// Each bar gets one button added with true and three added with false, so every bar holds four
// controls. The pager or the tab page that receives the bar takes it over.
TRibbonToolBar *Bar(int page, int bar)
{
    auto *toolBar = new TRibbonToolBar(QStringLiteral("Bar %1.%2").arg(page).arg(bar));
    toolBar->AddControl(new TGlowButton(QStringLiteral("Large")), true);
    for (int i = 0; i < 3; ++i)
        toolBar->AddControl(new TGlowButton(QStringLiteral("Small %1").arg(i)), false);
    return toolBar;
}

// The pager is filled, sized and shown before the loop, so only SetActivePageIndex is timed. The
// index steps 1, 2, …, 6, 0, so no switch ever asks for the page already shown.
void RibbonPageSwitch(benchmark::State &state)
{
    TRibbonPager pager;
    pager.resize(900, 160);
    for (int p = 0; p < kPages; ++p) {
        auto *page = new TRibbonPage(QStringLiteral("Page %1").arg(p));
        for (int b = 0; b < kBars; ++b)
            page->AddToolBar(Bar(p, b));
        pager.AddPage(page);
    }
    pager.show();
    int next = 0;
    for (auto _ : state) {
        next = (next + 1) % kPages;
        pager.SetActivePageIndex(next);
    }
}
BENCHMARK(RibbonPageSwitch)->Unit(benchmark::kMicrosecond);

// The peer puts the same bars side by side in a plain horizontal layout per page. It uses the same
// size and the same index cycle as the ribbon side, so the two differ only in the switching
// widget.
void QTabWidgetSwitch(benchmark::State &state)
{
    QTabWidget tabs;
    tabs.resize(900, 160);
    for (int p = 0; p < kPages; ++p) {
        auto *page = new QWidget;
        auto *layout = new QHBoxLayout(page);
        for (int b = 0; b < kBars; ++b)
            layout->addWidget(Bar(p, b));
        tabs.addTab(page, QStringLiteral("Page %1").arg(p));
    }
    tabs.show();
    int next = 0;
    for (auto _ : state) {
        next = (next + 1) % kPages;
        tabs.setCurrentIndex(next);
    }
}
BENCHMARK(QTabWidgetSwitch)->Unit(benchmark::kMicrosecond);
} // namespace
