// A 1 MiB application firmware file through the update procedure and its
// job (file check, boot-loader preparation, worker, progress, reboot) to the
// scripted controller's boot loader, against the same flash requests sent
// through the request layer alone. Aim: within 10 %.
// Run: build/bench/bench_firmware_update
#include "bench/support/BenchMain.h"
#include "bench/support/FlashRig.h"
#include "device/firmware/FirmwareFile.h"
#include "tests/device/FirmwareFiles.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <thread>

namespace {

constexpr uint32_t kStart = 0x60010000;
constexpr int kBytes = 1 << 20;

struct TFirmwareRig : vyla_bench::TFlashRig {
    QTemporaryDir dir;
    QString path;
    vylatest::FirmwareSpec spec;

    TFirmwareRig()
    {
        panel.controllerId = "QKM7550";
        panel.bootLoader = true; // waits for an update: no restart into it per run
        panel.bootLoaderFirmware = "0.0";
        panel.rebootStaysInBootLoader = true;
        panel.EnableFlash(2u << 20, 0xFF);
        panel.EnableBootLoaderFlash(vylatest::BootMap(4, 55, 0x10), 0x60000000);
        spec.family = 4;
        spec.chip = "QKM7550";
        spec.target = kStart;
        spec.data = vylatest::PatternBytes(kBytes);
        path = vylatest::WriteFile(dir.path(), "app.vylp-bin", vylatest::BuildFirmwareFile(spec));
    }
    bool FlashHoldsTheFile() const
    {
        const std::vector<uint8_t> flash = panel.FlashCopy();
        return QByteArray(reinterpret_cast<const char *>(flash.data()) + (kStart - 0x60000000), kBytes) == spec.data;
    }
};

void BM_FirmwareUpdateJob(benchmark::State &state)
{
    TFirmwareRig rig;
    if (!rig.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        rig.done.clear();
        rig.panel.ClearLog();
        state.ResumeTiming();
        if (!rig.session->UpdateFirmware(rig.path) || !rig.WaitForJob()) {
            state.SkipWithError("the update failed");
            break;
        }
    }
    if (!rig.FlashHoldsTheFile())
        state.SkipWithError("the flash does not hold the file");
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FirmwareUpdateJob)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the connection, the preparation and the job's requests (area and erase at each
// 4 KiB entry, the blocks, finish, reboot) on the same request layer, on a
// worker thread as the job's loop runs, with nothing around them.
void BM_FirmwareCommandsOnly(benchmark::State &state)
{
    TFirmwareRig rig;
    if (!rig.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    const QByteArray data = rig.spec.data;
    TCommands &c = rig.session->Commands();
    for (auto _ : state) {
        state.PauseTiming();
        rig.panel.ClearLog();
        state.ResumeTiming();
        // The procedure's own requests: the connection (with its terminal
        // probe), the identification and the release, then the preparation.
        bool ok = rig.session->Connect(2, true);
        int model = 0;
        ok = ok && c.IdentifyController(model) == 4;
        c.GetHardwareRelease();
        ok = ok && c.EnterBootLoader() && c.SwitchFlashArea(false) && c.SetupBootLoader() && c.InitBootLoader();
        std::thread worker([&] {
            c.GetFirmwareVersion();
            c.GetHardwareRelease();
            c.GetMaxBlockSize();
            c.GetFlashWriteSize();
            uint32_t pageOffset = 0;
            for (uint32_t at = 0; ok && at < uint32_t(kBytes); at += 1024) {
                const uint32_t address = kStart + at;
                if (address % 0x1000 == 0) {
                    const uint32_t n = (address - 0x60000000) / 0x1000;
                    ok = c.SwitchFlashArea(false) && c.EraseBlockInBytePage(uint8_t(n & 0xFF), 0, false);
                    pageOffset = 0;
                }
                ok = ok && c.WriteFlashBlock(reinterpret_cast<const uint8_t *>(data.constData()) + at, 1024,
                                             uint16_t(pageOffset)) == go_bl_ack;
                pageOffset += 1024;
            }
            ok = ok && c.FinishFlashWrite();
            c.Reboot(0, QString(), false);
        });
        worker.join();
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    if (!rig.FlashHoldsTheFile())
        state.SkipWithError("the flash does not hold the file");
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FirmwareCommandsOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void OwnSettings()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
}
const vyla_bench::BenchSetup kSettings(OwnSettings);

} // namespace
