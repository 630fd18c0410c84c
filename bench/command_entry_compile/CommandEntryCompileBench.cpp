// The device page's entry compile: a 1 MB entry of about 20,000 mixed
// commands compiled through the frame (UpdateHexEntry without the hex view,
// which adds the copies of bytes and records) against the bare codec parse
// of the same text in the same run; and 10,000 CommandIndexAt lookups over
// that entry, which binary search keeps far below one compile.
// Run: build/bench/bench_command_entry_compile  (aim: frame <= 1.2x codec)
#include "command_editor/codec/InterpretCommand.h"
#include "command_editor/frame/EditFrame.h"
#include "ui/memo/SyntaxMemo.h"

#include <benchmark/benchmark.h>

namespace {

const QString &Text()
{
    static const QString text = [] {
        static const char16_t *commands[] = {
            u"\\iDTHello World, this is line %1\\0 ", u"\\iDL ",        u"\\iGD\\D%1\\D200\\x10\\d7 ",
            u"\\iAF\\mArial\\0 {the font}\r\n",      u"\\iFC\\#FF8000\\L-2 ", u"\\iOE\\mMacro%1\\0\r\n",
        };
        QString t;
        int i = 0;
        while (t.size() < 1000000) {
            t += QString::fromStdU16String(commands[i % 6]).arg(i);
            ++i;
        }
        return t;
    }();
    return text;
}

TEditFrame &Frame()
{
    static TEditFrame *frame = [] {
        auto *f = new TEditFrame;
        f->Setup(em_messages); // no start-up file
        f->SetWhiteSpaceMode(1);
        f->EntryAM()->SetText(Text());
        return f;
    }();
    return *frame;
}

void CodecParse(benchmark::State &state)
{
    const TInterpretCommand codec;
    for (auto _ : state) {
        TParseResult r = codec.ParseString(Text(), 0, 1, 1252);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(CodecParse)->Unit(benchmark::kMillisecond);

void FrameCompile(benchmark::State &state)
{
    TEditFrame &f = Frame();
    for (auto _ : state) {
        f.UpdateHexEntry(false);
        benchmark::DoNotOptimize(f.EntryBytes().data());
    }
}
BENCHMARK(FrameCompile)->Unit(benchmark::kMillisecond);

void CommandIndexAt10000(benchmark::State &state)
{
    TEditFrame &f = Frame();
    f.UpdateHexEntry(false);
    const int length = int(Text().size());
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < 10000; ++i)
            sum += f.CommandIndexAt(int((int64_t(i) * 7919) % length));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(CommandIndexAt10000)->Unit(benchmark::kMillisecond);

} // namespace
