// Building, laying out, showing and closing a message box with a 1 KB body,
// against QMessageBox on the same text. Run offscreen.
#include "bench/support/BenchMain.h"
#include "ui/MBWarnForm.h"
#include "ui/ThreadSave.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <benchmark/benchmark.h>

namespace {
// The form feed splits a short first part from the body. The sentence is added whole, so the text
// ends just past 1024 characters.
QString Body()
{
    QString body = QStringLiteral("Writing failed\f");
    while (body.size() < 1024)
        body += QStringLiteral("The controller did not answer in time; <b>check the cable</b> and try again. ");
    return body;
}

void MsgBoxShow(benchmark::State &state)
{
    const QString text = Body();
    for (auto _ : state) {
        TMBWarnForm box(nullptr, QStringLiteral("Panelsmith"), text, MB_ICONHAND, QString(), QString());
        box.show();
        // Processing events lets the show's layout and paint run before close, so they are part of
        // each measured iteration.
        QCoreApplication::processEvents();
        box.close();
    }
}
BENCHMARK(MsgBoxShow)->Unit(benchmark::kMillisecond);

void QMessageBoxShow(benchmark::State &state)
{
    QString text = Body();
    // The peer turns the form feed into two line breaks in rich text, so it shows the same split.
    text.replace(QLatin1Char('\f'), QStringLiteral("<br><br>"));
    for (auto _ : state) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Panelsmith"), text);
        box.setTextFormat(Qt::RichText);
        box.show();
        QCoreApplication::processEvents();
        box.close();
    }
}
BENCHMARK(QMessageBoxShow)->Unit(benchmark::kMillisecond);
} // namespace

namespace {
const vyla_bench::BenchSetup kUserInterface(InitUserInterface);
} // namespace
