// The request layer's own cost. (1) Flash-block writes of 512 bytes that the
// controller acknowledges at once, against building and checksumming the
// same frames alone. (2) The CPU time a waiting requester burns while a reply
// takes 20 ms, against a reader that polls the queue without sleeping.
#include "bench/support/BenchSession.h"
#include "device/link/Commands.h"
#include "tests/device/ScriptedController.h"

#include <benchmark/benchmark.h>


#include <ctime>
#include <thread>
#include <vector>

namespace {

// The scripted controller, installed (with its reply delay) before the link
// is made.
struct TInstalledPanel : vylatest::ScriptedController {
    explicit TInstalledPanel(int replyDelayMs)
    {
        this->replyDelayMs = replyDelayMs;
        Install();
    }
};

// A scripted controller on an open USB link with the request layer on it.
struct TOpenLink {
    explicit TOpenLink(int replyDelayMs = 0) : panel(replyDelayMs)
    {
        session.comm = &comm;
        comm.EnumerateUsb();
        comm.OpenUsb(0, false);
    }
    TInstalledPanel panel;
    TComm comm{0};
    vyla_bench::TBenchSession session{pk_usb};
    TCommands commands{comm, &session};
};

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

std::vector<uint8_t> Block()
{
    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    return data;
}

void BM_WriteFlashBlock(benchmark::State &state)
{
    TOpenLink link;
    TCommands &commands = link.commands;
    const std::vector<uint8_t> data = Block();
    uint16_t offset = 0;
    for (auto _ : state) {
        if (commands.WriteFlashBlock(data.data(), int(data.size()), offset) != go_ack)
            state.SkipWithError("not acknowledged");
        offset = uint16_t(offset + 512);
        if (offset == 0)
            link.panel.ClearLog();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFlashBlock)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// The peer: the same frames built, doubled and checksummed, nothing sent.
void BM_WriteFlashBlockFramesOnly(benchmark::State &state)
{
    const std::vector<uint8_t> data = Block();
    uint16_t offset = 0;
    for (auto _ : state) {
        QByteArray frame("\xAA|W", 3);
        frame.append(char(offset >> 8)).append(char(offset & 0xFF)).append(char(2)).append(char(0));
        frame.append(reinterpret_cast<const char *>(data.data()), int(data.size()));
        frame.append(char(TCommands::BlockChecksum(reinterpret_cast<const uint8_t *>(frame.constData()) + 3,
                                                   size_t(frame.size() - 3))));
        QByteArray out;
        out.reserve(frame.size() * 2);
        for (int i = 0; i < frame.size(); ++i) {
            out.append(frame[i]);
            if (i > 0 && uint8_t(frame[i]) == 0xAA)
                out.append(frame[i]);
        }
        benchmark::DoNotOptimize(out);
        offset = uint16_t(offset + 512);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFlashBlockFramesOnly)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// 100 requests, each answered after 20 ms of real time.
void BM_SlowRepliesWaitingCpu(benchmark::State &state)
{
    TOpenLink link(20);
    TCommands &commands = link.commands;
    double cpu = 0;
    for (auto _ : state) {
        std::thread worker([&] {
            const double start = ThreadCpuMs();
            for (int i = 0; i < 100; ++i)
                commands.SendNop();
            cpu = ThreadCpuMs() - start;
        });
        worker.join();
    }
    state.counters["waiting_cpu_ms"] = cpu;
}
BENCHMARK(BM_SlowRepliesWaitingCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same requests, read by polling the queue without sleeping.
void BM_SlowRepliesSpinningPoll(benchmark::State &state)
{
    TOpenLink link(20);
    TComm &comm = link.comm;
    double cpu = 0;
    for (auto _ : state) {
        std::thread worker([&] {
            const double start = ThreadCpuMs();
            const uint8_t nop[2] = {0xAA, 0x27};
            for (int i = 0; i < 100; ++i) {
                comm.Purge();
                comm.Write(nop, 2);
                const int64_t end = LinkNowMs() + 1000;
                while (comm.RxCount() == 0 && LinkNowMs() < end) {
                }
                comm.Purge();
            }
            cpu = ThreadCpuMs() - start;
        });
        worker.join();
    }
    state.counters["waiting_cpu_ms"] = cpu;
}
BENCHMARK(BM_SlowRepliesSpinningPoll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
