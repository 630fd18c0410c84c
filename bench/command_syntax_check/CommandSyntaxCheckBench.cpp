// The device page's syntax check of a 10,000-command entry (every command
// located and looked up, the error marks renewed) against the compile of the
// same entry through the frame, in the same run. The check compiles first,
// so the ratio can never fall below 1.
// Run: build/bench/bench_command_syntax_check  (aim: check <= 3x compile)
#include "bench/support/PairedTiming.h"
#include "command_editor/frame/EditFrame.h"
#include "ui/memo/SyntaxMemo.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vyla_bench;

constexpr int CommandCount = 10000;

QString Text()
{
    // Correct commands only: an entry the user is working on has few
    // errors, and marking errors is not what is measured here.
    static const char16_t *commands[] = {
        u"\\iDTHello World, this is line %1\\0 ", u"\\iDE ",
        u"\\iAF\\mArial\\0 {the font}\r\n",        u"\\iSW\\1\\D0 ",
        u"\\iDT\\#FF0000text %1\\0 ",              u"\\iOE\\mMacro%1\\0\r\n",
    };
    QString t;
    for (int i = 0; i < CommandCount; ++i) {
        const QString command = QString::fromStdU16String(commands[i % 6]);
        t += command.contains(QLatin1String("%1")) ? command.arg(i) : command;
    }
    return t;
}

void CheckAgainstCompile(benchmark::State &state)
{
    TEditFrame frame;
    frame.Setup(em_commands);
    frame.SetWhiteSpaceMode(1);
    frame.EntryAM()->SetText(Text());
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            7,
            [&] {
                frame.CheckSyntax(-1, false, true);
                benchmark::DoNotOptimize(frame.SyntaxErrorCount());
            },
            [&] {
                frame.UpdateHexEntry(false);
                benchmark::DoNotOptimize(frame.EntryBytes().data());
            });
        Report(state, m, "check");
        state.counters["errors"] = frame.SyntaxErrorCount();
        // One compile per check: the check reuses the entry's records.
        const int before = frame.CompileCount();
        frame.CheckSyntax(-1, false, true);
        state.counters["compiles_per_check"] = frame.CompileCount() - before;
        state.counters["bytes"] = double(frame.EntryBytes().size());
    }
}
BENCHMARK(CheckAgainstCompile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
