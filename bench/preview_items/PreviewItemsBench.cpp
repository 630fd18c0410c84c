// The preview pane's items of 10,000 texts, against one setText of the
// joined text.
#include "fonts/convert_model/SampleText.h"
#include "ui/memo/SyntaxMemo.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// Ten thousand distinct one-line texts.
QStringList Texts()
{
    QStringList texts;
    for (int i = 0; i < 10000; ++i)
        texts << QStringLiteral("Message number %1 with some text").arg(i);
    return texts;
}

void BM_LoadPreviewItems(benchmark::State &state)
{
    const QStringList texts = Texts();
    TSyntaxMemo memo;
    for (auto _ : state) {
        int next = 0;
        // The enumerator starts over on restart and returns an empty string at the end. It reports
        // each text's position through index, so an empty text inside the list would end the
        // enumeration early.
        TTextEnumerator e = [&](bool restart, int &index) {
            if (restart)
                next = 0;
            if (next >= texts.size())
                return QString();
            index = next;
            return texts[next++];
        };
        QString text;
        std::vector<TPreviewItem> items;
        BuildPreviewItems(e, text, items);
        memo.SetText(text);
        // One margin label "#n" per item, placed on the item's first line in the joined text.
        for (const TPreviewItem &item : items)
            memo.setMarginText(item.FirstLine, QStringLiteral("#%1").arg(item.ItemIndex), 0);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_LoadPreviewItems)->Unit(benchmark::kMillisecond);

void BM_SetJoinedTextPeer(benchmark::State &state)
{
    // The peer hands the memo the same texts joined by newlines, with no items or margin labels.
    const QString joined = Texts().join('\n');
    TSyntaxMemo memo;
    for (auto _ : state)
        memo.SetText(joined);
}
BENCHMARK(BM_SetJoinedTextPeer)->Unit(benchmark::kMillisecond);

} // namespace
