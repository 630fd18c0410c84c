// 40 visible completion-list rows painted into an image, against the same
// 40 texts painted by the mini-HTML layout alone.
#include "bench/support/BenchMain.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/HtmlListBox.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {
// 40 rows with bold, coloured and italic parts, numbered value0 to value39.
QStringList Rows()
{
    QStringList rows;
    for (int i = 0; i < 40; ++i)
        rows << QStringLiteral("<b>int</b> <font color=\"#1757FF\">value%1</font>(<i>byte</i> index)").arg(i);
    return rows;
}

void HtmlListBoxPaint(benchmark::State &state)
{
    TMyHTMListBox box;
    box.SetRowHeight(18);
    // Four pixels taller than the 40 rows of 18 px; the image painted into is exactly 40 * 18 =
    // 720.
    box.resize(300, 40 * 18 + 4);
    box.SetItems(Rows());
    // Row 3 is selected, so painting a selected row is part of the timing.
    box.SetSelectedRow(3);
    QImage image(300, 40 * 18, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        box.PaintRows(painter, image.rect());
    }
}
BENCHMARK(HtmlListBoxPaint)->Unit(benchmark::kMillisecond);

void HtmlLayoutPaint(benchmark::State &state)
{
    const QStringList rows = Rows();
    const QFont font;
    QImage image(300, 40 * 18, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int i = 0; i < rows.size(); ++i) {
            // 296 px leaves 2 px on each side of the 300 px image, matching the x offset of 2. A
            // new layout is built for each row every round, so parsing is timed as well as
            // painting.
            THtmlLayout layout(rows[i], font, Qt::black, 296);
            layout.paint(painter, QPointF(2, i * 18));
        }
    }
}
BENCHMARK(HtmlLayoutPaint)->Unit(benchmark::kMillisecond);
} // namespace
