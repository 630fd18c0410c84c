// The logged-in Ethernet session to the scripted controller on 127.0.0.1,
// driven from a worker thread as the transfer jobs do (every write is handed
// to the GUI thread, which keeps its events running):
//   (1) 2000 NOP round trips: median and 99th percentile in microseconds;
//   (2) 2 MiB written as 512-byte flash-block requests.
// The peer of each is the same exchange over a bare blocking TCP socket
// pair. Aims: at most 0.5 ms added to the median round trip, and the 2 MiB
// write within 1.5 times the peer's time. (3) times the write and its peer
// in turn in the same run, five times each after an untimed round, and
// reports the medians of the wall time and their ratio; beside them the
// same request frames sent by a bare socket logged in to a second scripted
// panel ("panel_ms"), which shows what the scripted panel itself costs.
// The scripted panels keep no record of what they receive, as a real panel.
#include "bench/support/BenchSession.h"
#include "bench/support/FlashBlockFrame.h"
#include "bench/support/PairedTiming.h"
#include "device/ethernet/Ethernet.h"
#include "device/link/Commands.h"
#include "tests/device/ethernet/EthernetPanel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kBlock = 512;
constexpr int kTotal = 2 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

void Report(benchmark::State &state, std::vector<double> &us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Runs job on a worker while the GUI thread waits in its event loop, as
// the program's does during a transfer (a thread that polls its events in
// a loop would compete with the link for the processor).
void OnWorker(const std::function<void()> &job)
{
    QEventLoop loop;
    std::thread worker([&] {
        job();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

// A flash block without 0xAA, so its frame has the same size on both sides.
std::vector<uint8_t> BlockData()
{
    std::vector<uint8_t> data(kBlock);
    for (int i = 0; i < kBlock; ++i)
        data[size_t(i)] = uint8_t(i % 0xA0);
    return data;
}

// Channel 0 logged in to the scripted controller.
struct Link {
    vylatest::EthernetPanel panel;
    EthernetBackendFactory previous;
    std::unique_ptr<TComm> comm;
    vyla_bench::TBenchSession session{pk_ethernet};
    std::unique_ptr<TCommands> commands;

    bool Open()
    {
        if (!panel.ok())
            return false;
        const uint16_t port = panel.Port();
        previous = SetEthernetBackendFactory([port](TComm &c) {
            return std::make_unique<TEthernet>(c, QHostAddress(QHostAddress::LocalHost), port);
        });
        panel.controller.keepRecord = false;
        comm = std::make_unique<TComm>(0);
        session.comm = comm.get();
        commands = std::make_unique<TCommands>(*comm, &session);
        bool asked = false;
        return comm->EnumerateEthernet() == 1 && comm->OpenEthernet(0, asked);
    }
    ~Link()
    {
        commands.reset();
        comm.reset();
        SetEthernetBackendFactory(previous);
    }
};

// A bare loopback TCP connection whose far side answers every `frame`
// bytes with one acknowledge.
struct BarePair {
    int client = -1;
    int server = -1;
    std::thread echo;

    explicit BarePair(int frame)
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
            close(listener);
            return;
        }
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(listener);
            return;
        }
        server = accept(listener, nullptr, nullptr);
        close(listener);
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        echo = std::thread([this, frame] {
            std::vector<char> buffer(static_cast<size_t>(frame), 0);
            for (;;) {
                int got = 0;
                while (got < frame) {
                    const ssize_t n = recv(server, buffer.data() + got, size_t(frame - got), 0);
                    if (n <= 0)
                        return;
                    got += int(n);
                }
                const char ack = 0x06;
                if (send(server, &ack, 1, MSG_NOSIGNAL) != 1)
                    return;
            }
        });
    }
    ~BarePair()
    {
        if (client >= 0)
            shutdown(client, SHUT_RDWR);
        if (echo.joinable())
            echo.join();
        for (int fd : {client, server})
            if (fd >= 0)
                close(fd);
    }
    bool RoundTrip(const char *data, size_t n)
    {
        if (send(client, data, n, MSG_NOSIGNAL) != ssize_t(n))
            return false;
        char ack = 0;
        return recv(client, &ack, 1, 0) == 1 && ack == 0x06;
    }
};

// A bare blocking socket logged in to a scripted panel without a password.
struct BarePanelClient {
    vylatest::EthernetPanel panel;
    int fd = -1;

    BarePanelClient()
    {
        panel.controller.keepRecord = false;
        if (!panel.ok())
            return;
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(panel.Port());
        char greeting[2] = {};
        const int on = 1;
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
            recv(fd, greeting, 2, MSG_WAITALL) != 2 || greeting[0] != '#' || greeting[1] != 0x06) {
            close(fd);
            fd = -1;
        }
    }
    ~BarePanelClient()
    {
        if (fd >= 0)
            close(fd);
    }
    bool RoundTrip(const std::vector<char> &frame)
    {
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size()))
            return false;
        char ack = 0;
        return recv(fd, &ack, 1, 0) == 1 && ack == 0x06;
    }
};

void BM_EthernetNopRoundTrip(benchmark::State &state)
{
    Link link;
    if (!link.Open()) {
        state.SkipWithError("the scripted controller did not log in");
        return;
    }
    std::vector<double> us;
    us.reserve(kRoundTrips);
    int failed = 0;
    for (auto _ : state) {
        OnWorker([&] {
            for (int i = 0; i < kRoundTrips; ++i) {
                const auto t0 = Clock::now();
                if (link.commands->SendNop() != go_ack)
                    ++failed;
                us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
        });
    }
    state.counters["failed"] = failed;
    Report(state, us);
}
BENCHMARK(BM_EthernetNopRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareTcpNopRoundTrip(benchmark::State &state)
{
    BarePair pair(2);
    if (pair.client < 0 || pair.server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<double> us;
    us.reserve(kRoundTrips);
    const char nop[2] = {char(0xAA), 0x27};
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; ++i) {
            const auto t0 = Clock::now();
            pair.RoundTrip(nop, 2);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    Report(state, us);
}
BENCHMARK(BM_BareTcpNopRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EthernetWrite2MiB(benchmark::State &state)
{
    Link link;
    if (!link.Open()) {
        state.SkipWithError("the scripted controller did not log in");
        return;
    }
    const std::vector<uint8_t> data = BlockData();
    int failed = 0;
    for (auto _ : state) {
        OnWorker([&] {
            for (int offset = 0; offset < kTotal; offset += kBlock)
                if (link.commands->WriteFlashBlock(data.data(), kBlock, uint16_t(offset)) != go_ack)
                    ++failed;
        });
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_EthernetWrite2MiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareTcpWrite2MiB(benchmark::State &state)
{
    // The same request size: 0xAA, "|W", offset, count, the data, checksum.
    const int frame = 7 + kBlock + 1;
    BarePair pair(frame);
    if (pair.client < 0 || pair.server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<char> request(size_t(frame), '\x11');
    for (auto _ : state)
        for (int offset = 0; offset < kTotal; offset += kBlock)
            pair.RoundTrip(request.data(), request.size());
}
BENCHMARK(BM_BareTcpWrite2MiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EthernetWrite2MiBAgainstBareTcp(benchmark::State &state)
{
    Link link;
    if (!link.Open()) {
        state.SkipWithError("the scripted controller did not log in");
        return;
    }
    const int frame = 7 + kBlock + 1;
    BarePair pair(frame);
    if (pair.client < 0 || pair.server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    BarePanelClient scripted;
    if (scripted.fd < 0) {
        state.SkipWithError("no bare session to the scripted panel");
        return;
    }
    const std::vector<uint8_t> data = BlockData();
    const std::vector<char> request(size_t(frame), '\x11');
    std::vector<std::vector<char>> frames;
    for (int offset = 0; offset < kTotal; offset += kBlock)
        frames.push_back(vyla_bench::FlashBlockFrame(uint16_t(offset), data));
    int failed = 0;
    const auto ours = [&] {
        OnWorker([&] {
            for (int offset = 0; offset < kTotal; offset += kBlock)
                if (link.commands->WriteFlashBlock(data.data(), kBlock, uint16_t(offset)) != go_ack)
                    ++failed;
        });
    };
    const auto bare = [&] {
        for (int offset = 0; offset < kTotal; offset += kBlock)
            pair.RoundTrip(request.data(), request.size());
    };
    const auto toPanel = [&] {
        for (const std::vector<char> &f : frames)
            if (!scripted.RoundTrip(f))
                ++failed;
    };
    for (auto _ : state) {
        ours();
        bare();
        toPanel();
        std::vector<double> path, reference, panel;
        for (int i = 0; i < 5; ++i) {
            path.push_back(vyla_bench::ElapsedMs(ours));
            reference.push_back(vyla_bench::ElapsedMs(bare));
            panel.push_back(vyla_bench::ElapsedMs(toPanel));
        }
        vyla_bench::Report(state, {vyla_bench::MedianOf(path), vyla_bench::MedianOf(reference)}, "write");
        state.counters["panel_ms"] = vyla_bench::MedianOf(panel);
    }
    state.counters["failed"] = failed;
}
BENCHMARK(BM_EthernetWrite2MiBAgainstBareTcp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
