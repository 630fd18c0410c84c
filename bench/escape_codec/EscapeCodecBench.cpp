// The escape-notation codec on 1 MB of mixed notation (about 20,000
// commands, smart white space): parsing with position records, as the
// editor does after every pause in typing, and formatting the bytes back, as
// reading an image does; against one whole-buffer iconv conversion of the
// same text to code page 1252 in the same run.
// Run: build/bench/bench_escape_codec  (aim: parse within 10 times the peer,
// format within 20 times)
#include "command_editor/codec/InterpretCommand.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <vector>

namespace {

const QString &Text()
{
    static const QString text = [] {
        static const char16_t *commands[] = {
            u"\\iDTHello World, this is line %1\\0 ",
            u"\\iDL ",
            u"\\iGD\\D%1\\D200\\x10\\d7 ",
            u"\\iAF\\mArial\\0 {the font}\r\n",
            u"\\iDU\u00C4\u30AA\u4E00 %1\\0 ",
            u"\\iFC\\#FF8000\\L-2 ",
            u"\\iOE\\mMacro%1\\0\r\n",
            u"\\iTc\\x01\\x02\u00AA\\s ",
        };
        QString t;
        int i = 0;
        while (t.size() < 1000000) {
            t += QString::fromStdU16String(commands[i % 8]).arg(i);
            ++i;
        }
        return t;
    }();
    return text;
}

void ParseWithRecords(benchmark::State &state)
{
    const TInterpretCommand codec;
    std::size_t records = 0;
    for (auto _ : state) {
        TParseResult result = codec.ParseString(Text(), 0, 1, 1252);
        records = result.PosInfo.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["bytes"] = double(records);
    state.SetBytesProcessed(state.iterations() * Text().size() * 2);
}
BENCHMARK(ParseWithRecords)->Unit(benchmark::kMillisecond);

void FormatMacroBytes(benchmark::State &state)
{
    const TInterpretCommand codec;
    const QByteArray bytes = codec.Parse(Text(), 1, 1252).Bytes;
    for (auto _ : state) {
        QString text = codec.FormatBytes(bytes, bytes.size(), 0, 1252);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(FormatMacroBytes)->Unit(benchmark::kMillisecond);

// The peer: the same text converted to code page 1252 in one iconv call.
void IconvWholeBuffer(benchmark::State &state)
{
    const QString &text = Text();
    std::vector<char> out(std::size_t(text.size()) * 2 + 16);
    for (auto _ : state) {
        iconv_t cd = iconv_open("CP1252//TRANSLIT", "UTF-16LE");
        char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
        std::size_t inLeft = std::size_t(text.size()) * 2;
        char *outPtr = out.data();
        std::size_t outLeft = out.size();
        while (inLeft > 0 && iconv(cd, &in, &inLeft, &outPtr, &outLeft) == std::size_t(-1)) {
            // Skip what the page cannot hold, as the codec sends "?".
            in += 2;
            inLeft -= 2;
        }
        iconv_close(cd);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(IconvWholeBuffer)->Unit(benchmark::kMillisecond);

} // namespace
