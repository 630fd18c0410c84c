// Measuring the program's longest message at 450 pixels with our mini-HTML
// layout, against QTextDocument on equivalent rich text.
#include "bench/support/BenchMain.h"
#include "ui/html/HtmlLayout.h"

#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {
// Nested FONT tags and BR breaks, with a second colour change partway through.
const QString kMessage = QStringLiteral(
    "Moving graphic item<FONT size=\"8\" color=\"#000000\" face=\"Tahoma\"><BR><BR>You are about to move a graphic item "
    "causing items' indices to be renumbered.<BR>Be aware that this can lead to unwanted effects when addressing the "
    "item by index.<BR><BR><FONT color=\"#D20000\">Checking the box below will disable this warning for all graphic, "
    "font, macro and message items.<FONT color=\"#0\"><BR><BR>Move the item anyway?<BR><BR>After moving, macro "
    "commands addressing renumbered items by index will access different items as intended. Commands adressing items "
    "by name will not be affected.</FONT>");

// The same 15 px font is given to both measurers.
QFont Heading()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    return f;
}

void MiniHtmlMeasure(benchmark::State &state)
{
    const QFont font = Heading();
    // Measures the message wrapped to 450 pixels, with the colour passed along.
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureHtml(kMessage, font, QColor(0x00, 0x33, 0xBC), 450));
}
BENCHMARK(MiniHtmlMeasure)->Unit(benchmark::kMicrosecond);

void QTextDocumentMeasure(benchmark::State &state)
{
    QString rich = kMessage;
    // Turns the size="8" attribute into a CSS 8 pt size that QTextDocument reads; nothing else in
    // the text is changed.
    rich.replace(QStringLiteral("size=\"8\""), QStringLiteral("style=\"font-size:8pt\""));
    const QFont font = Heading();
    for (auto _ : state) {
        // A new document every round, so both parsing and layout are timed, like each MeasureHtml
        // call.
        QTextDocument doc;
        doc.setDefaultFont(font);
        // A zero margin keeps the document margin out of the measured size.
        doc.setDocumentMargin(0);
        doc.setHtml(rich);
        doc.setTextWidth(450);
        benchmark::DoNotOptimize(doc.size());
    }
}
BENCHMARK(QTextDocumentMeasure)->Unit(benchmark::kMicrosecond);
} // namespace

namespace {
// The fonts' substitutions need the application object.
const vyla_bench::BenchSetup kFonts(InstallHtmlFontSubstitutions);
} // namespace
