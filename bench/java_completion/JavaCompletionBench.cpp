// One completion pass for a three-letter word over a 20,000-line class
// list (filter, mark-up, widths measured in the list's font) beside a plain
// split of the same lines with a startsWith test, in the same run; the
// medians of five and their ratio are the counters (aim: within 3 times).
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "java/editor/text/JavaCompletion.h"

#include <QFont>
#include <QFontMetrics>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 20000;

// Names spread over packages and classes; one in fifty starts with the
// word, so the list shown has a few hundred entries.
QString ClassListText()
{
    QString text;
    for (int i = 0; i < kLines; ++i) {
        const QString cls = QStringLiteral("vyla.pkg%1.Class%2").arg(i % 40).arg(i % 500);
        const QString member = i % 50 == 0 ? QStringLiteral("getValue%1").arg(i) : QStringLiteral("member%1").arg(i);
        text += cls + u'.' + member + QStringLiteral("(int x, int y);method;") + cls + u'.' + member +
                QStringLiteral(";int;static;final\r\n");
    }
    return text;
}

void BM_CompletionPassBesideSplit(benchmark::State &state)
{
    const QString text = ClassListText();
    const QStringList lines = ParseClassList(text);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    auto measure = [&](const QString &s) { return metrics.horizontalAdvance(s); };
    const QString word = QStringLiteral("vyla.pkg7.Class7.get");
    int shown = 0, plain = 0;
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            5,
            [&] {
                const TCompletionList list =
                    FormatCompletionList(FilterClassList(lines, word, 0), CompletionQualifier(word), measure);
                shown = int(list.entries.size());
                benchmark::DoNotOptimize(list.width);
            },
            [&] {
                plain = 0;
                for (const QString &line : lines)
                    if (line.section(u';', 0, 0).startsWith(word, Qt::CaseInsensitive))
                        ++plain;
            });
        vyla_bench::Report(state, m, "completion");
        state.counters["entries"] = shown;
        state.counters["plain_matches"] = plain;
    }
}
BENCHMARK(BM_CompletionPassBesideSplit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
