// A sample text file into a filter's ranges: read, decode, mark and range
// 10 MB of UTF-8 (with its mark) and of cp1252 bytes. The peer reads the
// same file and decodes it with Qt's decoder or the code-page table alone.
#include "fonts/convert_model/CharFlagTable.h"
#include "fonts/convert_model/FilterTextFile.h"
#include "foundation/Characters.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

constexpr int FileBytes = 10 * 1000 * 1000;

struct TFiles {
    QTemporaryDir dir;
    QString utf8, cp1252;
    TFiles()
    {
        // Mixed scripts, so that the table gets many runs.
        const QString sample = QStringLiteral("Grüße, καλημέρα, привет, こんにちは, 你好! 0123456789\r\n");
        // The UTF-8 file starts with its byte order mark, and whole pieces are added until it
        // reaches at least FileBytes, so it can run slightly past 10,000,000 bytes.
        QByteArray u8("\xEF\xBB\xBF");
        const QByteArray piece = sample.toUtf8();
        while (u8.size() < FileBytes)
            u8 += piece;
        QByteArray ansi;
        // One byte is added per step, so this file is exactly FileBytes long, with bytes cycling
        // from 0x20 to 0xFF; for example, i = 224 wraps back to 0x20.
        for (int i = 0; ansi.size() < FileBytes; ++i)
            ansi += char(0x20 + i % 0xE0);
        utf8 = Write(QStringLiteral("utf8.txt"), u8);
        cp1252 = Write(QStringLiteral("cp1252.txt"), ansi);
    }
    // The path lies inside dir, so the files last as long as this TFiles.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TFiles &Files()
{
    // Built once, on first use, and shared by all four benchmarks.
    static TFiles files;
    return files;
}

void Filter(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        // A fresh table and filter are made on each pass, so each iteration starts empty and
        // includes their construction.
        TCharFlagTable table;
        ReadSampleTextFlags(path, table);
        TCharFilterObject filter;
        SetRangesFromFlags(filter, table);
        // Using the count keeps the optimizer from dropping the filter work.
        benchmark::DoNotOptimize(filter.CharCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileBytes);
}

// Reading happens inside each peer's timed loop, just as ReadSampleTextFlags reads the file on
// each filter pass.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Files() is called before the timed loop starts, so making the files is not timed here.
void BM_Utf8FileFilter(benchmark::State &state) { Filter(state, Files().utf8); }
void BM_Cp1252FileFilter(benchmark::State &state) { Filter(state, Files().cp1252); }

void BM_Utf8PlainDecode(benchmark::State &state)
{
    for (auto _ : state) {
        const QByteArray bytes = ReadAll(Files().utf8);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileBytes);
}

void BM_Cp1252PlainDecode(benchmark::State &state)
{
    for (auto _ : state) {
        // Uses only the code-page 1252 table, with no marking or ranges, as the floor for the
        // cp1252 filter.
        const QString text = CodePageToUnicode(ReadAll(Files().cp1252), 1252);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileBytes);
}

} // namespace

// Each filter is registered next to its plain-decode peer, so the two appear side by side in the
// report.
BENCHMARK(BM_Utf8FileFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8PlainDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1252FileFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1252PlainDecode)->Unit(benchmark::kMillisecond);
