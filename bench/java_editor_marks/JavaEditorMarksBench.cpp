// 1000 line inserts and joins at random lines of a 10,000-line Java file in
// the Java editor, with 16 breakpoints and every line a code line, against
// the same edits on a bare editor component with the Java lexer. Both are
// timed in turn in the same run; the medians of five and their ratio are
// the counters (aim: within 1.5 times).
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "java/debug_session/JavaDebugSession.h"
#include "java/editor/JavaSourceFrame.h"
#include "ui/memo/SyntaxMemo.h"

#include <Qsci/qscilexerjava.h>
#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kLines = 10000;
constexpr int kEdits = 1000;

QString SourceText()
{
    QString text;
    text.reserve(kLines * 32);
    text += QStringLiteral("class Big {\r\n");
    for (int i = 1; i < kLines - 1; ++i)
        text += QStringLiteral("\tint value%1 = compute(%1);\r\n").arg(i);
    text += QStringLiteral("}\r\n");
    return text;
}

// One edit: a line break into the middle of a line, or the line break at
// the end of a line taken away; lines counted from 0.
struct TEdit {
    bool insert;
    int line;
};

std::vector<TEdit> Edits()
{
    std::mt19937 random(4711);
    std::vector<TEdit> edits;
    for (int i = 0; i < kEdits; ++i)
        edits.push_back({i % 2 == 0, int(random() % (kLines - 100)) + 10});
    return edits;
}

// The byte offsets of both editors: the text is ASCII, so UTF-16 offsets and
// UTF-8 bytes agree.
void ApplyToMemo(TSyntaxMemo *memo, const TEdit &e)
{
    if (e.insert) {
        memo->InsertText(memo->LineStartPos(e.line) + 3, QStringLiteral("\r\n"));
    } else {
        const int end = memo->LineEndPos(e.line);
        memo->DeleteText(end, 2);
    }
}

void ApplyToBare(QsciScintilla &bare, const TEdit &e)
{
    const long start = long(bare.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)e.line));
    if (e.insert) {
        bare.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, (unsigned long)(start + 3), "\r\n");
    } else {
        const long end = long(bare.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, (unsigned long)e.line));
        bare.SendScintilla(QsciScintillaBase::SCI_DELETERANGE, (unsigned long)end, 2L);
    }
}

void BM_EditorMarksBesideBareEditor(benchmark::State &state)
{
    const QString text = SourceText();
    const std::vector<TEdit> edits = Edits();

    TNoDebugSession session;
    TJavaSourceFrame frame(session);
    frame.SetFileName(QStringLiteral("/bench/Big.java"));
    frame.resize(900, 700);
    frame.show();
    QsciScintilla bare;
    auto *lexer = new QsciLexerJava(&bare);
    bare.setLexer(lexer);
    bare.setEolMode(QsciScintilla::EolWindows);
    bare.resize(900, 700);
    bare.show();
    QCoreApplication::processEvents();

    auto load = [&] {
        frame.LoadText(text);
        for (int line = 0; line < frame.Memo()->LineTotal(); ++line)
            frame.MarkCodeLine(line);
        for (int i = 0; i < 16; ++i)
            frame.ToggleBreakpoint(300 + i * 600);
        frame.RefreshMarks();
        bare.setText(text);
    };
    for (auto _ : state) {
        load();
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            5,
            [&] {
                for (const TEdit &e : edits)
                    ApplyToMemo(frame.Memo(), e);
                QCoreApplication::processEvents();
            },
            [&] {
                for (const TEdit &e : edits)
                    ApplyToBare(bare, e);
                QCoreApplication::processEvents();
            });
        vyla_bench::Report(state, m, "java_editor");
        state.counters["breakpoints"] = double(session.Breakpoints().size());
    }
}
BENCHMARK(BM_EditorMarksBesideBareEditor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
