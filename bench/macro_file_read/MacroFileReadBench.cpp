// A 2 MB UTF-16LE block file of 1000 macros through the command files' line
// reader and the block reader, against the same file's lines read with
// QTextStream::readLine in the same run.
// Run: build/bench/bench_macro_file_read  (aim: reader within 2x peer)
#include "command_editor/files/CommandTextFiles.h"
#include "command_reference/items/MsgItemsCore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Builds the test file on the first call only; later calls return the same path. It writes up to
// 1000 blocks and stops early once the text reaches 1,000,000 characters.
const QString &FileName()
{
    // The static temporary folder keeps the file on disk until the process exits, so both
    // benchmarks read the very same file.
    static QTemporaryDir dir;
    static const QString name = [] {
        QString text;
        for (int n = 0; text.size() < 1000000 && n < 1000; ++n) {
            text += QStringLiteral("#macro_start(%1, \"m%1\", 1252)\r\n").arg(n);
            // Pads each block with body lines until the text reaches about (n + 1) × 1000
            // characters, so every block adds roughly 1000 characters whatever the length of its
            // header.
            while (text.size() < (n + 1) * 1000 - 14)
                text += QStringLiteral("\\iDTSome text of the macro\\0 \\iDL\r\n");
            text += QStringLiteral("#macro_end\r\n");
        }
        const QString path = dir.filePath(QStringLiteral("macros.txt"));
        QFile f(path);
        // If the open fails, the path is still returned; the readers then fail and report their
        // own error.
        if (f.open(QIODevice::WriteOnly))
            f.write(EncodeUnicodeText(text));
        return path;
    }();
    return name;
}

void BlockReader(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh reader each iteration, so the Items count checked below covers only this one
        // read.
        TBlockFileReader reader(0);
        reader.Reset();
        int encoding = 0;
        int64_t characters = 0;
        const bool ok = ReadTextFileLines(
            FileName(), &encoding, &characters,
            [&](const QString &line, int index) { return reader.ReadLine(line, index); }, true);
        // The generator wrote 1000 start/end pairs, so any other item count marks the run as
        // failed, not only a false return.
        if (!ok || reader.Items.size() != 1000)
            state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(reader.Items.data());
    }
}
BENCHMARK(BlockReader)->Unit(benchmark::kMillisecond);

void ReadLinePeer(benchmark::State &state)
{
    for (auto _ : state) {
        QFile f(FileName());
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("no file");
        QTextStream in(&f);
        // The peer fixes the encoding rather than detecting it, and does no block parsing, so it
        // gives the bare line-reading cost.
        in.setEncoding(QStringConverter::Utf16LE);
        int lines = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(ReadLinePeer)->Unit(benchmark::kMillisecond);

} // namespace
