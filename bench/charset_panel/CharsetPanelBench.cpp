// The Character Set panel's Unicode text without "filtered only" for DejaVu
// Sans: the model's walk with the panel font's widths, against the peer of
// measuring the same codes with QFontMetricsF and one setText of the text.
#include "fonts/convert_model/FontFormModel.h"
#include "ui/memo/SyntaxMemo.h"

#include <QFontMetricsF>
#include <benchmark/benchmark.h>

namespace {

TFontFormModel &Model()
{
    static TFontFormModel *model = [] {
        auto *m = new TFontFormModel;
        m->Font.Name = "DejaVu Sans";
        m->Font.Size = 10;
        m->UnicodeMode = true;
        m->UpdateGlyphTable();
        return m;
    }();
    return *model;
}

QFont PanelFont()
{
    QFont f("DejaVu Sans");
    f.setPointSize(14);
    return f;
}

void BM_CharsetPanelText(benchmark::State &state)
{
    TFontFormModel &m = Model();
    const QFontMetricsF metrics(PanelFont());
    TSyntaxMemo memo;
    for (auto _ : state) {
        const QString text = m.BuildCharsetText([&](const QString &s) { return metrics.horizontalAdvance(s); }, 600);
        memo.SetText(text);
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_CharsetPanelText)->Unit(benchmark::kMillisecond);

void BM_MeasureAndSetTextPeer(benchmark::State &state)
{
    TFontFormModel &m = Model();
    const QFontMetricsF metrics(PanelFont());
    const QString finished = m.BuildCharsetText([&](const QString &s) { return metrics.horizontalAdvance(s); }, 600);
    TSyntaxMemo memo;
    for (auto _ : state) {
        double sum = 0;
        for (int c = 1; c < 0x10000; ++c)
            if (m.HasGlyph(uint16_t(c)))
                sum += metrics.horizontalAdvance(QString(QChar(char16_t(c))));
        memo.SetText(finished);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MeasureAndSetTextPeer)->Unit(benchmark::kMillisecond);

} // namespace
