// The command reference on the macro page: a macro of 10,000 mixed commands
// formatted back to text with the reference's rendering hook installed,
// against the same call without the hook in the same run (aim: the hook
// costs no more than 3 times the plain formatting); and the list filling
// and the hint, which run on every keystroke.
// Run: build/bench/bench_command_reference
#include "command_editor/codec/InterpretCommand.h"
#include "command_reference/vocabulary/ParamLookup.h"

#include <benchmark/benchmark.h>

namespace {

const QByteArray &Macro()
{
    static const QByteArray bytes = [] {
        const QByteArray commands[] = {
            QByteArray("\xAA" "AF\x00\x05", 5),
            QByteArray("\xAA" "AF\xFF\xFE" "Arial\x00", 11),
            QByteArray("\xAA" "IP\x01\x13\x88", 6),
            QByteArray("\xAA" "DE", 3),
            QByteArray("\xAA" "SW\x01\x00\x03" "a b", 8),
            QByteArray("\xAA" "DTHello world\x00", 15),
        };
        QByteArray out;
        for (int i = 0; i < 10000; ++i)
            out += commands[i % 6];
        return out;
    }();
    return bytes;
}

void FormatPlain(benchmark::State &state)
{
    TInterpretCommand codec;
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.FormatBytes(Macro(), Macro().size(), 0, 1252));
}
BENCHMARK(FormatPlain)->Unit(benchmark::kMillisecond);

void FormatWithHook(benchmark::State &state)
{
    TInterpretCommand codec;
    TParamLookup lookup;
    codec.OnFormatCommand = [&lookup](QString &text, const QByteArray &bytes, int codePage) {
        return lookup.FormatCommandHook(text, bytes, codePage);
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.FormatBytes(Macro(), Macro().size(), 0, 1252));
}
BENCHMARK(FormatWithHook)->Unit(benchmark::kMillisecond);

void FillList(benchmark::State &state)
{
    TParamLookup lookup;
    const QString text = state.range(0) ? QStringLiteral("D") : QString();
    int matched = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup.FillCommandList(text, false, matched));
}
BENCHMARK(FillList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Hint(benchmark::State &state)
{
    TParamLookup lookup;
    const std::vector<uint8_t> bytes = {0xAA, 'A', 'F', 0x00, 0x05};
    int width = 0;
    bool notACommand = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup.GetCommandHint(&bytes, width, notACommand, false));
}
BENCHMARK(Hint)->Unit(benchmark::kMicrosecond);

} // namespace
