// Opening the colour dialog (construction, show, first paint) and reopening
// it, against the toolkit's own colour dialog shown the same way. Compare the
// medians of each pair; the paired reopen takes the two in turn and reports
// their ratio.
#include "bench/support/PairedTiming.h"
#include "ui/dialogs/ColorPickerForm.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// repaint() paints at once instead of queuing, and processEvents then delivers what show posted,
// so the first paint falls inside the timed part.
template <typename Dialog> void ShowAndPaint(Dialog &dialog)
{
    dialog.show();
    dialog.repaint();
    QCoreApplication::processEvents();
}

void BM_ColourPickerFirstOpen(benchmark::State &state)
{
    for (auto _ : state) {
        TColorPickerForm form;
        ShowAndPaint(form);
        // Hidden before the form is destroyed at the end of the iteration, so each iteration
        // starts from a new dialog.
        form.hide();
    }
}
// Five repetitions reported as aggregates only, which gives the median the comparison uses.
BENCHMARK(BM_ColourPickerFirstOpen)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_PeerColourDialogFirstOpen(benchmark::State &state)
{
    for (auto _ : state) {
        QColorDialog dialog;
        // The toolkit's widget dialog, not the platform's native one, so it is shown and painted
        // in this process like the form.
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        ShowAndPaint(dialog);
        dialog.hide();
    }
}
BENCHMARK(BM_PeerColourDialogFirstOpen)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_ColourPickerReopen(benchmark::State &state)
{
    // Opened once before timing, so each iteration times only a hide and a new show and paint.
    TColorPickerForm form;
    ShowAndPaint(form);
    for (auto _ : state) {
        form.hide();
        ShowAndPaint(form);
    }
}
BENCHMARK(BM_ColourPickerReopen)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_PeerColourDialogReopen(benchmark::State &state)
{
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    ShowAndPaint(dialog);
    for (auto _ : state) {
        dialog.hide();
        ShowAndPaint(dialog);
    }
}
BENCHMARK(BM_PeerColourDialogReopen)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_ColourPickerReopenPaired(benchmark::State &state)
{
    TColorPickerForm form;
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Both are opened once before the rounds, so neither first open enters the reopen medians.
    ShowAndPaint(form);
    ShowAndPaint(dialog);
    for (auto _ : state) {
        // Fifteen rounds, each reopening the form and then the dialog.
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            15,
            [&] {
                form.hide();
                ShowAndPaint(form);
            },
            [&] {
                dialog.hide();
                ShowAndPaint(dialog);
            });
        vyla_bench::Report(state, m, "reopen");
    }
}
BENCHMARK(BM_ColourPickerReopenPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
