// 1000 short lines a second into the Console panel for 5 s, through its
// chunk filter (the debugger's counter-line rule with a session open),
// beside the same lines appended to a plain editor component. The longest
// stall of the GUI thread (the largest gap between two timer rounds of one
// millisecond) is the counter to watch (aim: below 100 ms).
#include "bench/support/BenchMain.h"
#include "java/ide/JavaEditorViews.h"
#include "ui/memo/SyntaxMemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSeconds = 5;
constexpr int kLinesPerSecond = 1000;

// Appends the lines due so far every millisecond for the whole time; the
// longest gap between two rounds, in ms.
double Feed(const std::function<void(const QString &)> &append)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double worst = 0;
    int sent = 0;
    while (clock.elapsed() < kSeconds * 1000) {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, double(now - last));
        last = now;
        const int due = int(now * kLinesPerSecond / 1000);
        QString chunk;
        for (; sent < due; ++sent)
            chunk += sent % 10 == 0 ? QStringLiteral("Method: 0x%1   PC: 0x0040\r\n").arg(0x1000 + sent % 64, 8, 16, QChar('0'))
                                    : QStringLiteral("value %1 ok\r\n").arg(sent);
        if (!chunk.isEmpty())
            append(chunk);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return worst;
}

void BM_ConsoleAtAThousandLinesASecond(benchmark::State &state)
{
    TJavaConsoleView console;
    console.resize(800, 300);
    console.show();
    console.Filter = [](const QString &chunk) {
        return ApplyJavaConsoleRule(chunk, true, [](quint32 pc) {
            return QStringLiteral("Class: Main                           Method: run                  Line: %1").arg(pc % 97);
        });
    };
    TSyntaxMemo plain;
    plain.resize(800, 300);
    plain.show();
    for (auto _ : state) {
        console.Clear();
        plain.SetText(QString());
        const double consoleStall = Feed([&](const QString &chunk) { console.Append(chunk); });
        const double plainStall = Feed([&](const QString &chunk) {
            plain.InsertText(plain.TextLength(), chunk);
            plain.SetCaretPos(plain.TextLength());
            plain.ensureLineVisible(plain.LineTotal() - 1);
        });
        state.counters["console_stall_ms"] = consoleStall;
        state.counters["plain_stall_ms"] = plainStall;
        state.counters["console_lines"] = console.Memo()->LineTotal();
    }
}
BENCHMARK(BM_ConsoleAtAThousandLinesASecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
