// The escape-notation codec on 1 M characters of mixed notation (about
// 20,000 commands, smart white space): parsing with position records, as the
// editor does after every pause in typing, and formatting the bytes back, as
// reading an image does. Each is timed in turn with one whole-buffer iconv
// conversion of the same text to code page 1252 in the same run (medians of
// 7) and reports the ratio, and the parse its characters per second.
// Run: build/bench/bench_escape_codec  (aim: both ratios <= 3, parse >= 100 M
// characters per second)
#include "command_editor/codec/InterpretCommand.h"
#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <vector>

namespace {

using namespace vyla_bench;

constexpr int Repetitions = 7;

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
            const QString command = QString::fromStdU16String(commands[i % 8]);
            t += command.contains(u"%1") ? command.arg(i) : command;
            ++i;
        }
        return t;
    }();
    return text;
}

// The reference: the same text converted to code page 1252 in one iconv
// call.
void IconvWholeBuffer(const QString &text, std::vector<char> &out)
{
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

void ParseWithRecords(benchmark::State &state)
{
    const TInterpretCommand codec;
    const QString &text = Text();
    std::vector<char> out(std::size_t(text.size()) * 2 + 16);
    std::size_t records = 0;
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions,
            [&] {
                TParseResult result = codec.ParseString(text, 0, 1, 1252);
                records = result.PosInfo.size();
                benchmark::DoNotOptimize(result);
            },
            [&] { IconvWholeBuffer(text, out); });
        Report(state, m, "parse");
        state.counters["M_chars_per_s"] = double(text.size()) / m.Path / 1000.0;
    }
    state.counters["records"] = double(records);
}
BENCHMARK(ParseWithRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

void FormatMacroBytes(benchmark::State &state)
{
    const TInterpretCommand codec;
    const QString &text = Text();
    const QByteArray bytes = codec.Parse(text, 1, 1252).Bytes;
    std::vector<char> out(std::size_t(text.size()) * 2 + 16);
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions,
            [&] {
                QString formatted = codec.FormatBytes(bytes, bytes.size(), 0, 1252);
                benchmark::DoNotOptimize(formatted);
            },
            [&] { IconvWholeBuffer(text, out); });
        Report(state, m, "format");
        state.counters["MB_per_s"] = double(bytes.size()) / m.Path / 1000.0;
    }
}
BENCHMARK(FormatMacroBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
