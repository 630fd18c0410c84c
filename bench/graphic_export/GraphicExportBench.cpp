// A bulk export of 200 graphics into one folder through the export run's
// per-graphic step (name, folder and replace checks, format choice) against
// the image-file writer alone for the same graphics.
// Run: build/bench/bench_graphic_export
#include "graphics/draw/Draw.h"
#include "graphics/import/GraphicExport.h"
#include "graphics/files/ImageFileWriter.h"
#include "graphics/table/MyGraphics.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

const int kGraphics = 200;

// Its timer methods do nothing, so no animation timer runs while exporting.
struct IdleTimer final : TAnimationTimer {
    void Start(unsigned) override {}
    void ClearInterval() override {}
    void Stop() override {}
};

// Member order matters: eeprom is built from device, and table from eeprom and draw, so those
// members are declared first.
struct TRig {
    TDevice device;
    TEEProm eeprom{device};
    TDraw draw;
    TMyGraphics table{eeprom, draw, std::make_unique<IdleTimer>()};
    QTemporaryDir dir;

    TRig()
    {
        // Sets the family and the default setup before any graphic is added.
        device.SetFamily(3);
        eeprom.setup = TDevice::DefaultSetup();
        uint32_t seed = 1;
        for (int i = 0; i < kGraphics; ++i) {
            graphic_qkt52xx_t g;
            g.entry.set_colour_mode(COLOUR_MODE_RGB565);
            g.entry.set_width(64);
            g.entry.set_height(48);
            // Names g0 to g199 are the names ExportGraphics is given below.
            g.entry.set_graphic_name(QByteArray("g") + QByteArray::number(i));
            frame_qkt52xx_t f;
            f.set_colour_mode(COLOUR_MODE_RGB565);
            f.set_width(64);
            f.set_height(48);
            g.frames.push_back(f);
            // 64 * 48 pixels at two bytes each gives 6144 bytes, filled by the same multiply-add
            // generator with a seed carried across all graphics.
            byte_v_t bytes(64 * 48 * 2);
            for (uint8_t &b : bytes) {
                seed = seed * 1664525u + 1013904223u;
                b = uint8_t(seed >> 24);
            }
            g.bitmaps.push_back(std::move(bytes));
            eeprom.graphics.push_back(std::move(g));
            // One file info for each graphic keeps graphic_file_infos the same length as graphics;
            // GraphicCount is set to match after the loop.
            eeprom.graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
        }
        eeprom.GraphicCount = kGraphics;
    }
};

void BM_BulkExportRun(benchmark::State &state)
{
    TRig rig;
    TGraphicExport exporter(rig.table);
    // answer is declared inside the loop, so every round starts from 14.
    for (auto _ : state) {
        int answer = 14; // replace without asking, as after "Yes, for all items"
        for (int i = 0; i < kGraphics; ++i)
            benchmark::DoNotOptimize(exporter.ExportGraphics(QStringLiteral("g%1").arg(i), i, 0, answer, true, 1, 1,
                                                             rig.dir.path()));
    }
}
BENCHMARK(BM_BulkExportRun)->Unit(benchmark::kMillisecond);

void BM_ImageFileWriterAlone(benchmark::State &state)
{
    TRig rig;
    for (auto _ : state) {
        // Writes the same 200 graphics to g<i>.vyi in the same folder, without the export run's
        // checks.
        for (int i = 0; i < kGraphics; ++i) {
            image_file_header_t header;
            benchmark::DoNotOptimize(ExportGraphic(rig.eeprom, i, rig.dir.filePath(QStringLiteral("g%1.vyi").arg(i)), header));
        }
    }
}
BENCHMARK(BM_ImageFileWriterAlone)->Unit(benchmark::kMillisecond);

} // namespace
