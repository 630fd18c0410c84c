// 2000 recorded lines of a verbose javac run into an offscreen Output panel,
// beside javac -verbose producing them (the goal: no longer than javac).
// CPU times: the panel's thread, javac's process.
// Run: build/bench/bench_java_output
#include "bench/java_link/JavaFixtureApp.h"

#include "bench/support/PairedTiming.h"
#include "java/panels/OutputPanel.h"

namespace {

void OutputPanelBesideJavac(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    const QStringList sources = javabench::WriteApp(dir.path());
    const QStringList args = javabench::JavacArguments(dir.path() + "/bin", sources, true);
    // A verbose javac run is recorded once, with empty lines dropped.
    const QStringList recorded = QString::fromUtf8(javabench::RunJavac(args)).split('\n', Qt::SkipEmptyParts);
    QStringList lines;
    // Cycles through the recorded lines up to 2000; for example, 700 recorded lines give 700, 700,
    // then the first 600 again. Nothing is added if javac wrote nothing, which the check at the
    // end reports.
    while (!recorded.isEmpty() && lines.size() < 2000)
        lines << recorded[lines.size() % recorded.size()];
    TOutputPanel panel;
    panel.resize(800, 400);
    panel.show();
    for (auto _ : state) {
        std::vector<double> shown, javac;
        for (int i = 0; i < 5; ++i) {
            // Each timed run starts from an empty panel, and processEvents is inside the timing so
            // that the panel's deferred work counts too.
            shown.push_back(vyla_bench::CpuMs([&] {
                panel.ClearOutput();
                for (const QString &line : lines)
                    panel.AddToolLine(line, false);
                QCoreApplication::processEvents();
            }));
            // javac is run again each round, so both medians come from the same rounds.
            javac.push_back(javabench::ChildCpuMs([&] { javabench::RunJavac(args); }));
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(shown), vyla_bench::MedianOf(javac)}, "panel");
    }
    state.counters["lines"] = double(lines.size());
    state.counters["recorded"] = double(recorded.size());
    // This is the panel's own count after the last run, set beside the 2000 lines fed in.
    state.counters["shown"] = double(panel.LineCount());
    if (lines.isEmpty())
        state.SkipWithError("javac wrote nothing");
}
BENCHMARK(OutputPanelBesideJavac)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
