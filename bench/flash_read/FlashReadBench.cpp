// Reading a 4 MiB image back from the scripted controller's flash model
// through the read-back job (header and trailer checks, worker thread,
// progress on the GUI thread), against the same request sequence sent
// straight through the request layer. Aim: the job adds at most 10 %.
// Run: build/bench/bench_flash_read
#include "bench/support/BenchMain.h"
#include "bench/support/FlashRig.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <thread>

namespace {

using vyla_bench::TFlashRig;

// The image is put into the flash model once, by the write job.
bool WriteImage(TFlashRig &rig, const std::vector<uint8_t> &image)
{
    if (!rig.Connect())
        return false;
    rig.jobs->PrepareImage(image.data(), uint32_t(image.size()));
    if (!rig.jobs->WriteProject(0, false) || !rig.WaitForJob())
        return false;
    rig.done.clear();
    return rig.session->Connect(0, true);
}

void BM_FlashReadJob(benchmark::State &state)
{
    TFlashRig rig;
    const std::vector<uint8_t> image = vyla_bench::FlashImage();
    if (!WriteImage(rig, image)) {
        state.SkipWithError("the image could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        rig.done.clear();
        rig.panel.ClearLog();
        state.ResumeTiming();
        // No read-back services: the job reads every block, then says it
        // cannot interpret the image; the blocks read are what is measured.
        if (!rig.jobs->ReadProject()) {
            state.SkipWithError("the read did not start");
            break;
        }
        rig.WaitForJob();
        if (rig.done.empty()) {
            state.SkipWithError("the read did not end");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
    state.counters["block_bytes"] = rig.jobs->BlockSize();
    state.counters["bytes_read"] = rig.jobs->LastBytesShown();
}
BENCHMARK(BM_FlashReadJob)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the job's requests (version and limits, the header, the
// trailer, then page or sub-page select at each mark and the blocks) on the
// same session's request layer, on a worker thread as the job's loop runs,
// with nothing around them.
void BM_FlashReadCommandsOnly(benchmark::State &state)
{
    TFlashRig rig;
    const std::vector<uint8_t> image = vyla_bench::FlashImage();
    if (!WriteImage(rig, image)) {
        state.SkipWithError("the image could not be written");
        return;
    }
    // One read job first: the map and block size it chooses are the peer's.
    if (!rig.jobs->ReadProject() || (rig.WaitForJob(), rig.done.empty())) {
        state.SkipWithError("the read job failed");
        return;
    }
    const TBlockMap map = rig.jobs->BlockMap();
    const bool indexed = rig.BlockIndexed();
    const int model = rig.Model();
    const int family = rig.Family();
    TCommands &c = rig.session->Commands();
    std::vector<uint8_t> data;
    uint32_t block = 0;
    // One block read at a job address, its page selected first.
    auto readAt = [&](uint32_t address, uint8_t *buffer, uint32_t n) {
        TMappedAddress m;
        if (!MapFlashAddress(address, family, model, fj_read_project, map, m))
            return false;
        bool selected;
        if (indexed) {
            selected = c.SetFlashPage(uint16_t(m.page));
            if (selected && model == 39)
                selected = c.SetFlashSubPage(uint16_t(m.sub_page));
        } else {
            selected = c.SetFlashPageByte(uint8_t(m.page & 0xFF));
        }
        return selected && c.ReadFlashBlock(buffer, int(n), uint16_t(m.offset)) == go_ack;
    };
    for (auto _ : state) {
        state.PauseTiming();
        rig.panel.ClearLog();
        state.ResumeTiming();
        bool ok = false;
        std::thread worker([&] {
            c.GetFirmwareVersion();
            c.GetHardwareRelease();
            c.GetMaxBlockSize();
            c.GetFlashWriteSize();
            block = rig.jobs->BlockSize();
            uint8_t header[20] = {}, trailer[4] = {};
            ok = readAt(0, header, 20);
            const uint32_t end =
                uint32_t(header[12] | header[13] << 8 | header[14] << 16) | uint32_t(header[15]) << 24;
            const uint32_t length = end - vyla_bench::kImageBase + 4;
            ok = ok && readAt(length - 4, trailer, 4);
            const uint32_t total = (length + block - 1) / block * block;
            data.assign(total, 0);
            for (uint32_t address = 0; ok && address < total; address += block) {
                TMappedAddress m;
                ok = MapFlashAddress(address, family, model, fj_read_project, map, m);
                if (ok && m.flags != 0) {
                    if (indexed)
                        ok = (m.flags & 1) ? c.SetFlashPage(uint16_t(m.page)) : c.SetFlashSubPage(uint16_t(m.sub_page));
                    else if (model == 55)
                        ok = c.SetFlashPage(uint16_t(m.page));
                    else
                        ok = c.SetFlashPageByte(uint8_t(m.page & 0xFF));
                }
                ok = ok && c.ReadFlashBlock(data.data() + address, int(block), uint16_t(m.offset)) == go_ack;
            }
        });
        worker.join();
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    if (!std::equal(image.begin(), image.end(), data.begin()))
        state.SkipWithError("the data read is not the image");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
    state.counters["block_bytes"] = block;
}
BENCHMARK(BM_FlashReadCommandsOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Settings in a folder of the run's own, so that the user's stay as they are.
void OwnSettings()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
}
const vyla_bench::BenchSetup kSettings(OwnSettings);

} // namespace
