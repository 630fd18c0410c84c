// The first full styling of a 10,000-line macro text by the scheme lexer,
// against QScintilla's C++ lexer on a C++ text of the same size in the same
// run; and the restyling after a one-character edit in the middle.
// Run: build/bench/bench_command_lexer  (aims: scheme <= 5x C++; the edit
// under 1/100 of the full styling)
#include "bench/support/PairedTiming.h"
#include "command_editor/memo/SchemeLexer.h"
#include "ui/memo/SyntaxMemo.h"

#include <Qsci/qscilexercpp.h>

#include <benchmark/benchmark.h>

namespace {

QString MacroText()
{
    QString t;
    int line = 0;
    for (int block = 0; line < 10000; ++block) {
        t += QStringLiteral("#macro_start(%1, \"m%1\", 1252)\r\n").arg(block);
        for (int i = 0; i < 8; ++i, ++line)
            t += QStringLiteral("\\iDTline %1\\0 \\iGD\\D%1\\D20 {note}\r\n").arg(line);
        t += QStringLiteral("#macro_end\r\n");
        line += 2;
    }
    return t;
}

QString CppText(int size)
{
    QString t;
    int i = 0;
    while (t.size() < size)
        t += QStringLiteral("int value%1 = call(\"text %1\", 0x%1); // note\r\n").arg(i++);
    return t;
}

void Colourise(TSyntaxMemo &memo, int from = 0)
{
    memo.SendScintilla(QsciScintillaBase::SCI_COLOURISE, (unsigned long)memo.ByteOfPos(from), -1L);
}

void SchemeLexerFull(benchmark::State &state)
{
    const QString text = MacroText();
    for (auto _ : state) {
        TSyntaxMemo memo;
        auto *lexer = new TSchemeLexer(*FindSyntaxScheme(QStringLiteral("Vyla Commands (Macro)")), QFont(), &memo);
        memo.setLexer(lexer);
        memo.SetText(text);
        Colourise(memo);
    }
}
BENCHMARK(SchemeLexerFull)->Unit(benchmark::kMillisecond);

void CppLexerFull(benchmark::State &state)
{
    const QString text = CppText(int(MacroText().size()));
    for (auto _ : state) {
        TSyntaxMemo memo;
        auto *lexer = new QsciLexerCPP(&memo);
        memo.setLexer(lexer);
        memo.SetText(text);
        Colourise(memo);
    }
}
BENCHMARK(CppLexerFull)->Unit(benchmark::kMillisecond);

// The two full stylings taken in turn in one run, each timed by its
// thread's CPU time (aim: scheme <= 5x C++).
void SchemeAgainstCppLexer(benchmark::State &state)
{
    const QString macro = MacroText();
    const QString cpp = CppText(int(macro.size()));
    const auto styleOnce = [](const QString &text, bool scheme) {
        TSyntaxMemo memo;
        if (scheme)
            memo.setLexer(
                new TSchemeLexer(*FindSyntaxScheme(QStringLiteral("Vyla Commands (Macro)")), QFont(), &memo));
        else
            memo.setLexer(new QsciLexerCPP(&memo));
        memo.SetText(text);
        Colourise(memo);
    };
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            5, [&] { styleOnce(macro, true); }, [&] { styleOnce(cpp, false); });
        vyla_bench::Report(state, m, "scheme");
    }
}
BENCHMARK(SchemeAgainstCppLexer)->Unit(benchmark::kMillisecond)->Iterations(1);

void SchemeLexerOneEdit(benchmark::State &state)
{
    TSyntaxMemo memo;
    auto *lexer = new TSchemeLexer(*FindSyntaxScheme(QStringLiteral("Vyla Commands (Macro)")), QFont(), &memo);
    memo.setLexer(lexer);
    memo.SetText(MacroText());
    Colourise(memo);
    const int middle = memo.LineStartPos(memo.LineTotal() / 2) + 3;
    for (auto _ : state) {
        memo.InsertText(middle, QStringLiteral("x"));
        Colourise(memo, middle);
        memo.DeleteText(middle, 1);
        Colourise(memo, middle);
    }
    state.counters["lines"] = lexer->LastRestyledLines();
}
BENCHMARK(SchemeLexerOneEdit)->Unit(benchmark::kMicrosecond);

} // namespace
