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
    static const char16_t *commands[] = {
        u"\\iDTHello World, this is line %1\\0 ", u"\\iDL ",        u"\\iGD\\D%1\\D200\\x10\\d7 ",
        u"\\iAF\\mArial\\0 {the font}\r\n",      u"\\iFC\\#FF8000\\L-2 ", u"\\iOE\\mMacro%1\\0\r\n",
    };
    QString t;
    for (int i = 0; i < CommandCount; ++i)
        t += QString::fromStdU16String(commands[i % 6]).arg(i);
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
            5,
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
    }
}
BENCHMARK(CheckAgainstCompile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
