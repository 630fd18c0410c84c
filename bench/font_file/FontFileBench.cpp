// Writing and reading a version-5 font file of 20,000 characters (each under
// 100 ms); the peer writes and reads the same number of bytes with QFile.
#include <cstddef> // first: the record headers use size_t
#include "bench/support/PairedTiming.h"
#include "fonts/engine/FontConvert.h"
#include "fonts/file/FontFile.h"
#include "graphics/draw/Draw.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The count sets the font's code range at 0x100 to 0x100 + 19,999 and the number of index entries
// the character-list peer skips to reach the pixel bytes.
constexpr int CharCount = 20000;

// The character widths cycle through 8 to 16 and the pixel bytes come from a generator with a
// fixed seed, so every call builds the same font with the same file size.
unifont_t MakeLargeFont()
{
    unifont_t f;
    f.header.set_first_char(0x100);
    f.header.set_last_char(0x100 + CharCount - 1);
    f.header.set_width(16);
    f.header.set_height(24);
    f.header.set_properties(0x30 | 0x01 | 0x0C | (65001u << 16));
    std::mt19937 rng(3);
    for (int i = 0; i < CharCount; ++i) {
        unichar_data_t ch;
        ch.code = uint16_t(0x100 + i);
        ch.width = uint16_t(8 + i % 9);
        // Each row holds width times 4 bits rounded up to whole bytes, over 24 rows: width 8 gives
        // 24 * 4 = 96 bytes, and width 9 gives 24 * ((36 + 7) / 8) = 120.
        ch.data.resize(size_t(24 * ((ch.width * 4 + 7) / 8)));
        for (uint8_t &b : ch.data)
            b = uint8_t(rng());
        f.chars.push_back(std::move(ch));
    }
    f.header.set_no_of_chars(uint16_t(CharCount));
    return f;
}

// Each benchmark passes its own name, so their files in the temporary folder stay apart.
QString FilePath(const char *name) { return QDir::tempPath() + QStringLiteral("/vyla-bench-") + QString::fromLatin1(name); }

// The converter is declared last, so the font list, the backup list and the drawer it is built on
// are constructed before it.
struct Fixture {
    std::vector<unifont_t> fonts{MakeLargeFont()};
    std::vector<unifont_t> backup;
    TDraw draw;
    TFontConvert fc{fonts, backup, draw};
};

void BM_SaveFontFile(benchmark::State &state)
{
    Fixture f;
    QString error;
    for (auto _ : state)
        SaveFontFile(f.fc, 0, FilePath("save.vylp-font"), false, error);
    // The byte count is taken from the file as the last iteration left it and multiplied by the
    // number of writes.
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(FilePath("save.vylp-font")).size());
    QFile::remove(FilePath("save.vylp-font"));
}

void BM_LoadFontFile(benchmark::State &state)
{
    Fixture f;
    QString error;
    // The file is written once outside the loop, so only the load is timed.
    SaveFontFile(f.fc, 0, FilePath("load.vylp-font"), false, error);
    for (auto _ : state) {
        unifont_t font;
        if (!LoadFontFile(FilePath("load.vylp-font"), font, error))
            state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(font.chars.data());
    }
    QFile::remove(FilePath("load.vylp-font"));
}

void BM_QFilePeerWrite(benchmark::State &state)
{
    // The peer writes the image built from the same font, so it moves as many bytes as the saved
    // file holds.
    const QByteArray bytes = BuildFontFileImage(MakeLargeFont());
    for (auto _ : state) {
        QFile file(FilePath("peer.bin"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    QFile::remove(FilePath("peer.bin"));
}

void BM_QFilePeerRead(benchmark::State &state)
{
    const QByteArray bytes = BuildFontFileImage(MakeLargeFont());
    {
        QFile file(FilePath("peer-read.bin"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    for (auto _ : state) {
        QFile file(FilePath("peer-read.bin"));
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
    QFile::remove(FilePath("peer-read.bin"));
}

// The load and the plain read of the same file taken in turn, each timed by
// its thread's CPU time: the ratio the load is judged by (aim: <= 3x).
void LoadAgainstPlainRead(benchmark::State &state)
{
    Fixture f;
    QString error;
    const QString path = FilePath("paired.vylp-font");
    SaveFontFile(f.fc, 0, path, false, error);
    // With a single iteration, this one round of paired medians over 15 runs each gives the
    // reported ratio.
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            15,
            [&] {
                unifont_t font;
                if (!LoadFontFile(path, font, error))
                    state.SkipWithError("the file did not load");
                benchmark::DoNotOptimize(font.chars.data());
            },
            [&] {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                benchmark::DoNotOptimize(file.readAll());
            });
        vyla_bench::Report(state, m, "load");
    }
    QFile::remove(path);
}

// The load against what its record alone costs: the same characters, each
// with its own pixel vector, filled from bytes already in memory and freed
// again. The gap between this ratio and the one above is the file's share.
void LoadAgainstCharacterList(benchmark::State &state)
{
    Fixture f;
    QString error;
    const QString path = FilePath("list.vylp-font");
    SaveFontFile(f.fc, 0, path, false, error);
    // The image in memory supplies the pixel bytes the peer copies, at the places the file holds
    // them.
    const QByteArray image = BuildFontFileImage(f.fonts[0]);
    const auto *bytes = reinterpret_cast<const uint8_t *>(image.constData());
    for (auto _ : state) {
        const vyla_bench::TPairedMedians m = vyla_bench::PairedMedians(
            15,
            [&] {
                unifont_t font;
                LoadFontFile(path, font, error);
                benchmark::DoNotOptimize(font.chars.data());
            },
            [&] {
                std::vector<unichar_data_t> chars;
                // Reserving first keeps the list from growing during the timed loop, so the peer
                // pays for one pixel vector per character and no more.
                chars.reserve(f.fonts[0].chars.size());
                // The pixel bytes start after the file header, the font header and one entry per
                // character, and follow in list order: the first character's 96 bytes come first,
                // and the second's 120 start 96 bytes later.
                size_t offset = fontfile::HeaderSize + fontfile::FontHeaderSize + fontfile::EntrySize * CharCount;
                for (const unichar_data_t &source : f.fonts[0].chars) {
                    unichar_data_t &ch = chars.emplace_back();
                    ch.code = source.code;
                    ch.width = source.width;
                    ch.data.assign(bytes + offset, bytes + offset + source.data.size());
                    offset += source.data.size();
                }
                benchmark::DoNotOptimize(chars.data());
            });
        vyla_bench::Report(state, m, "load");
    }
    QFile::remove(path);
}

} // namespace

// The two paired comparisons run first, each once, and are followed by the plain save, write, load
// and read timings.
BENCHMARK(LoadAgainstCharacterList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LoadAgainstPlainRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveFontFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFilePeerWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFontFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFilePeerRead)->Unit(benchmark::kMillisecond);
