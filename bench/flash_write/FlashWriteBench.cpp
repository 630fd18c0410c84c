// Writing a 4 MiB image to the scripted controller's flash model through the
// transfer job (worker thread, progress on the GUI thread, erase, finish,
// verify, reboot), against the same request sequence sent straight through
// the request layer. Aim: the job adds at most 10 %.
// Run: build/bench/bench_flash_write
#include "bench/support/BenchMain.h"
#include "bench/support/FlashRig.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <thread>

namespace {

using vyla_bench::TFlashRig;

void BM_FlashWriteJob(benchmark::State &state)
{
    TFlashRig rig;
    if (!rig.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<uint8_t> image = vyla_bench::FlashImage();
    for (auto _ : state) {
        state.PauseTiming();
        rig.done.clear();
        rig.jobs->PrepareImage(image.data(), uint32_t(image.size()));
        rig.panel.ClearLog();
        state.ResumeTiming();
        if (!rig.jobs->WriteProject(0, false) || !rig.WaitForJob()) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    const std::vector<uint8_t> flash = rig.panel.FlashCopy();
    if (!std::equal(image.begin(), image.end(), flash.begin()))
        state.SkipWithError("the flash does not hold the image");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
    state.counters["block_bytes"] = rig.jobs->BlockSize();
}
BENCHMARK(BM_FlashWriteJob)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the job's requests (block-index erase, page erase or sub-page
// select at each mark, the blocks, finish, verify, reboot) on the same
// session's request layer, on a worker thread as the job's loop runs, with
// nothing around them.
void BM_FlashWriteCommandsOnly(benchmark::State &state)
{
    TFlashRig rig;
    if (!rig.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<uint8_t> image = vyla_bench::FlashImage();
    // Block size, map and padded image as the job chooses them.
    rig.jobs->PrepareImage(image.data(), uint32_t(image.size()));
    rig.jobs->ReadVersions();
    rig.jobs->SelectBlockMap();
    const uint32_t block = rig.jobs->BlockSize();
    const uint32_t total = rig.jobs->Total();
    const std::vector<uint8_t> data = rig.jobs->Data();
    const TBlockMap map = rig.jobs->BlockMap();
    const bool indexed = rig.BlockIndexed();
    const int model = rig.Model();
    TCommands &c = rig.session->Commands();
    for (auto _ : state) {
        state.PauseTiming();
        rig.panel.ClearLog();
        state.ResumeTiming();
        bool ok = true;
        std::thread worker([&] {
            c.GetFirmwareVersion();
            c.GetHardwareRelease();
            c.GetMaxBlockSize();
            c.GetFlashWriteSize();
            for (uint32_t address = 0; ok && address < total; address += block) {
                TMappedAddress m;
                if (!MapFlashAddress(address, rig.Family(), model, fj_project, map, m)) {
                    ok = false;
                    break;
                }
                if (m.flags != 0) {
                    if (indexed && (m.flags & 1) && (m.page == 256 || m.page == 8192))
                        ok = c.EraseBlockIndices();
                    if (indexed)
                        ok = ok && ((m.flags & 1) ? c.EraseFlashPage(uint16_t(m.page)) : c.SetFlashSubPage(uint16_t(m.sub_page)));
                    else if (model == 55)
                        ok = c.EraseBlockInPage(uint16_t(m.page), 0xF000, false);
                    else
                        ok = c.EraseBlockInBytePage(uint8_t(m.page & 0xFF), 0xF000, false);
                }
                ok = ok && c.WriteFlashBlock(data.data() + address, int(block), uint16_t(m.offset)) == go_ack;
            }
            ok = ok && c.FinishFlashWrite() && c.VerifyFlash() == go_ack && c.Reboot(0, QString(), false) == go_ack;
        });
        worker.join();
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    const std::vector<uint8_t> flash = rig.panel.FlashCopy();
    if (!std::equal(image.begin(), image.end(), flash.begin()))
        state.SkipWithError("the flash does not hold the image");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
    state.counters["block_bytes"] = block;
}
BENCHMARK(BM_FlashWriteCommandsOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Settings in a folder of the run's own, so that the user's stay as they are.
void OwnSettings()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
}
const vyla_bench::BenchSetup kSettings(OwnSettings);

} // namespace
