// Graphics on the panel's SD card, against the same card requests sent
// straight through the request layer:
//  (1) the up-to-date check of 200 unchanged graphics (five requests per
//      file: SO R, SXR of the header, SS, SXR of the trailer, SC); aim: the
//      job adds at most 20 %;
//  (2) writing 4 MiB of card files (SO W, SXW of header, name, data blocks
//      and trailer, SC); aim: the job adds at most 10 %.
// (3) times the 4 MiB write and its requests alone in turn in the same run,
// five times each after an untimed round, and reports the medians of the
// wall time and their ratio.
// The job ends in the flash write it chains, which has no image here and
// refuses at once, so what is timed is the card's part.
// Run: build/bench/bench_sd_graphics
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"

#include "device/jobs/FlashIO.h"
#include "device/session/DeviceComm.h"
#include "foundation/MyRegistry.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/ScriptedSdCard.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {

constexpr uint8_t kHandle = 1;
constexpr int kHeaderBytes = 112;

struct TSdRig {
    vylatest::ScriptedController panel; // on the real clock, answering at once
    vylatest::AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    std::shared_ptr<vylatest::ScriptedSdCard> card = std::make_shared<vylatest::ScriptedSdCard>();
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    int jobsDone = 0;
    QEventLoop *waiting = nullptr;

    // `count` graphics of `width` x `height` RGB565 pixels.
    TSdRig(int count, int width, int height)
    {
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        panel.controllerId = "QKT6380";
        panel.firmwareVersion = "2.10";
        panel.EnableFlash(0x200000);
        panel.sdCard = card;
        panel.Install();
        card->PutFolder("gfx");
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
        jobs->OnJobDone = [this](int, bool) {
            ++jobsDone;
            if (waiting)
                waiting->quit();
        };
        session->EnumerateDevices(true);
        device.SetProjectModel(38);
        for (int i = 0; i < count; ++i)
            project.graphics.push_back(
                imagetest::MakeGraphic(QByteArray("g") + QByteArray::number(i), 2, width, height, 1, 1, uint8_t(i)));
        project.GraphicCount = count;
        project.ResizeGraphicFileInfos(uint16_t(count));
        project.setup.set_sd_card_graphics(1);
        project.setup.set_sd_card_path("gfx");
    }
    ~TSdRig()
    {
        jobs.reset();
        session.reset();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    static QByteArray Path(int i) { return QString::asprintf("gfx/IMG%05d.VYI", i).toLatin1(); }
    bool Connect() { return session->Connect(0, true); }
    // The card job as the program runs it: the GUI thread's event loop turns
    // until the job has ended.
    bool RunJob()
    {
        const int before = jobsDone;
        if (!jobs->WriteSdGraphics(0, QStringLiteral("gfx")))
            return false;
        QEventLoop loop;
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        waiting = &loop;
        if (jobsDone == before)
            loop.exec();
        waiting = nullptr;
        return jobsDone > before;
    }
    bool CardHoldsEveryFile() const
    {
        for (int i = 0; i < project.GraphicCount; ++i)
            if (!card->HasFile(Path(i)))
                return false;
        return true;
    }
};

// ------------------------------------------------------------ up to date

void BM_SdUpToDateJob(benchmark::State &state)
{
    TSdRig rig(200, 8, 8);
    if (!rig.Connect() || !rig.RunJob() || !rig.CardHoldsEveryFile()) {
        state.SkipWithError("the first write failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        rig.card->ClearLog();
        rig.jobs->PrepareSdGraphics();
        state.ResumeTiming();
        if (!rig.RunJob()) {
            state.SkipWithError("the check failed");
            break;
        }
    }
    if (rig.card->Log().contains("SO W " + TSdRig::Path(0)))
        state.SkipWithError("an unchanged file was written again");
}
BENCHMARK(BM_SdUpToDateJob)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SdUpToDateCommandsOnly(benchmark::State &state)
{
    TSdRig rig(200, 8, 8);
    if (!rig.Connect() || !rig.RunJob() || !rig.CardHoldsEveryFile()) {
        state.SkipWithError("the first write failed");
        return;
    }
    TCommands &c = rig.session->Commands();
    std::vector<uint32_t> trailers;
    for (int i = 0; i < 200; ++i)
        trailers.push_back(uint32_t(rig.card->File(TSdRig::Path(i)).size() - 4));
    for (auto _ : state) {
        bool ok = true;
        std::thread worker([&] {
            uint8_t header[kHeaderBytes];
            uint8_t trailer[4];
            for (int i = 0; ok && i < 200; ++i)
                ok = c.SdOpenFile(kHandle, 'R', TSdRig::Path(i)) && c.SdReadBlock(kHandle, header, kHeaderBytes) &&
                     c.SdSeek(kHandle, trailers[size_t(i)]) && c.SdReadBlock(kHandle, trailer, 4) &&
                     c.SdCloseFile(kHandle);
        });
        worker.join();
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
}
BENCHMARK(BM_SdUpToDateCommandsOnly)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ------------------------------------------------------------- 4 MiB write

// 16 graphics of 256 x 512 RGB565 pixels: 4 MiB of picture data.
constexpr int kWriteCount = 16, kWriteWidth = 256, kWriteHeight = 512;

void RemoveCardFiles(TSdRig &rig)
{
    for (int i = 0; i < rig.project.GraphicCount; ++i)
        rig.card->Remove(TSdRig::Path(i));
}

void BM_SdWriteJob(benchmark::State &state)
{
    TSdRig rig(kWriteCount, kWriteWidth, kWriteHeight);
    if (!rig.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCardFiles(rig);
        // The program prepares the list on the session's worker while it
        // asks the user; the job starts with it ready.
        rig.jobs->PrepareSdGraphics();
        state.ResumeTiming();
        if (!rig.RunJob() || !rig.CardHoldsEveryFile()) {
            state.SkipWithError("the write failed");
            break;
        }
        state.PauseTiming();
        bytes = 0;
        for (int i = 0; i < kWriteCount; ++i)
            bytes += rig.card->File(TSdRig::Path(i)).size();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["block_bytes"] = rig.jobs->BlockSize();
}
BENCHMARK(BM_SdWriteJob)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files the job left, sent again in the job's pieces and block size
// from a worker.
bool SendFilesAlone(TSdRig &rig, const std::vector<QByteArray> &files, int block)
{
    TCommands &c = rig.session->Commands();
    bool ok = true;
    std::thread worker([&] {
        for (int i = 0; ok && i < int(files.size()); ++i) {
            const auto *d = reinterpret_cast<const uint8_t *>(files[size_t(i)].constData());
            const int size = int(files[size_t(i)].size());
            const int nameBytes = 13; // IMGnnnnn.VYI and its zero
            const int dataEnd = size - 4;
            ok = c.SdOpenFile(kHandle, 'W', TSdRig::Path(i)) && c.SdWriteBlock(kHandle, d, kHeaderBytes) &&
                 c.SdWriteBlock(kHandle, d + kHeaderBytes, nameBytes);
            for (int at = kHeaderBytes + nameBytes; ok && at < dataEnd; at += block)
                ok = c.SdWriteBlock(kHandle, d + at, std::min(block, dataEnd - at));
            ok = ok && c.SdWriteBlock(kHandle, d + dataEnd, 4) && c.SdCloseFile(kHandle);
        }
    });
    worker.join();
    return ok;
}

std::vector<QByteArray> CardFiles(TSdRig &rig)
{
    std::vector<QByteArray> files;
    for (int i = 0; i < kWriteCount; ++i)
        files.push_back(rig.card->File(TSdRig::Path(i)));
    return files;
}

// A rig whose first job left the card files, with their block size.
struct TWrittenCard {
    TSdRig rig{kWriteCount, kWriteWidth, kWriteHeight};
    bool ok = rig.Connect() && rig.RunJob() && rig.CardHoldsEveryFile();
    int block = ok ? std::max(1, int(rig.jobs->BlockSize())) : 1;
    std::vector<QByteArray> files = ok ? CardFiles(rig) : std::vector<QByteArray>();
};

// The peer: the same requests without the job.
void BM_SdWriteCommandsOnly(benchmark::State &state)
{
    TWrittenCard written;
    if (!written.ok) {
        state.SkipWithError("the first write failed");
        return;
    }
    TSdRig &rig = written.rig;
    const int block = written.block;
    const std::vector<QByteArray> &files = written.files;
    int64_t bytes = 0;
    for (const QByteArray &f : files)
        bytes += f.size();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCardFiles(rig);
        state.ResumeTiming();
        const bool ok = SendFilesAlone(rig, files, block);
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    if (!rig.CardHoldsEveryFile() || rig.card->File(TSdRig::Path(0)) != files[0])
        state.SkipWithError("the card does not hold the files");
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["block_bytes"] = block;
}
BENCHMARK(BM_SdWriteCommandsOnly)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SdWriteJobAgainstCommandsOnly(benchmark::State &state)
{
    TWrittenCard written;
    if (!written.ok) {
        state.SkipWithError("the first write failed");
        return;
    }
    TSdRig &rig = written.rig;
    const int block = written.block;
    const std::vector<QByteArray> &files = written.files;
    bool ok = true;
    // Each side starts from a card without the files; only the writing is timed.
    const auto job = [&] {
        RemoveCardFiles(rig);
        rig.jobs->PrepareSdGraphics();
        return vyla_bench::ElapsedMs([&] { ok = rig.RunJob() && ok; });
    };
    const auto alone = [&] {
        RemoveCardFiles(rig);
        return vyla_bench::ElapsedMs([&] { ok = SendFilesAlone(rig, files, block) && ok; });
    };
    for (auto _ : state) {
        job();
        alone();
        std::vector<double> path, reference;
        for (int i = 0; i < 5; ++i) {
            path.push_back(job());
            reference.push_back(alone());
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(path), vyla_bench::MedianOf(reference)}, "job");
    }
    if (!ok || !rig.CardHoldsEveryFile() || rig.card->File(TSdRig::Path(0)) != files[0])
        state.SkipWithError("the card does not hold the files");
}
BENCHMARK(BM_SdWriteJobAgainstCommandsOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Settings in a folder of the run's own, so that the user's stay as they are.
void OwnSettings()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
}
const vyla_bench::BenchSetup kSettings(OwnSettings);

} // namespace
