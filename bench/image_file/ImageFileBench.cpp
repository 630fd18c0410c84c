// Export and import of a large animation as an image file, against the
// plain cost of the same bytes: their MD5 and a QFile write and read.
// Run: build/bench/bench_image_file
#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImageFileWriter.h"

#include "foundation/Digest.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Ten frames of 800 x 480 at 2 bytes a pixel make 768,000 bitmap bytes a frame, 7,680,000 for the
// whole animation.
const int kFrames = 10;
const int kWidth = 800;
const int kHeight = 480;

graphic_qkt52xx_t Animation()
{
    graphic_qkt52xx_t g;
    g.entry.set_graphic_name("bench");
    g.entry.set_animated(true);
    g.entry.set_colour_mode(COLOUR_MODE_RGB565);
    g.entry.set_width(kWidth);
    g.entry.set_height(kHeight);
    g.animation.set_frame_count(kFrames);
    // The seed is fixed at 1, so every run and every process builds the same bitmap bytes.
    uint32_t state = 1;
    for (int i = 0; i < kFrames; ++i) {
        frame_qkt52xx_t f;
        f.set_colour_mode(COLOUR_MODE_RGB565);
        f.set_width(kWidth);
        f.set_height(kHeight);
        f.set_delay(10);
        g.frames.push_back(f);
        byte_v_t bitmap(size_t(kWidth) * kHeight * 2);
        for (uint8_t &b : bitmap) {
            // A 32-bit linear congruential step that wraps modulo 2^32; only its top 8 bits become
            // the byte.
            state = state * 1664525u + 1013904223u;
            b = uint8_t(state >> 24);
        }
        g.bitmaps.push_back(std::move(bitmap));
    }
    return g;
}

struct Project {
    TDevice device;
    TEEProm eeprom{device};
    QTemporaryDir dir;
    QString path;
    Project()
    {
        eeprom.graphics.push_back(Animation());
        eeprom.GraphicCount = 1;
        // Every export writes this same path, overwriting the previous file.
        path = dir.path() + "/bench.vyi";
    }
};

// The function-local static is built on the first call, before any timed loop, so the animation
// and the temporary directory are made once and shared by all three benchmarks.
Project &Shared()
{
    static Project project;
    return project;
}

void ExportGraphicOfAnimation(benchmark::State &state)
{
    Project &p = Shared();
    image_file_header_t header;
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportGraphic(p.eeprom, 0, p.path, header));
    // The header is the one the last export filled in, so its data size is read only after the
    // loop.
    state.SetBytesProcessed(state.iterations() * int64_t(header.data_size()));
}
// Timed by the wall clock, so time spent waiting on the file system counts too.
BENCHMARK(ExportGraphicOfAnimation)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadImageFileOfAnimation(benchmark::State &state)
{
    Project &p = Shared();
    image_file_header_t header;
    // One untimed export first, so the file exists to be loaded and the header carries its data
    // size.
    ExportGraphic(p.eeprom, 0, p.path, header);
    for (auto _ : state) {
        // A fresh record each pass, so no load starts from what the previous one read.
        graphic_qkt52xx_t record;
        benchmark::DoNotOptimize(LoadImageFile(p.eeprom, p.path, record));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(header.data_size()));
}
BENCHMARK(LoadImageFileOfAnimation)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: MD5 of the same bytes, then a plain write and read of them.
void PeerDigestWriteRead(benchmark::State &state)
{
    Project &p = Shared();
    image_file_header_t header;
    // The encoded bytes are made once, outside the loop, so the peer pays only for the digest, the
    // write and the read.
    const QByteArray bytes = EncodeImageFile(p.eeprom, 0, "bench.vyi", header);
    const QString path = p.dir.path() + "/peer.bin";
    uint8_t digest[16];
    for (auto _ : state) {
        CalcMD5(bytes.constData(), bytes.size(), digest);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.close();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(in.readAll());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(PeerDigestWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
