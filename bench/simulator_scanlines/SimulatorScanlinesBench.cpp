// An 800 x 480 screenshot through the real QKM7550 plug-in over TComm, row
// by row with each reply awaited: "CK" and a coded "DNr" per row beside the
// same rows read raw with "DNR" (the peer); and the picture written back
// with coded "DNw" rows beside raw "DNW" rows.
// Aims: coded reads at most 1.2x the raw ones, coded writes at most 1.2x.
// Run: build/bench/bench_simulator_scanlines
#include "bench/support/SimulatorRig.h"
#include "protocol/screen_line/ScreenLineCodec.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vyla_bench;
// Both sizes go out as two big-endian bytes, high byte first: 800 becomes 0x03, 0x20. Neither byte
// is 0xAA, so the fixed request heads below are never escaped.
constexpr int kWidth = 800, kHeight = 480;

// All four benchmarks share one link and one running firmware. The constructor opens the simulator
// port, loads the plug-in and starts its firmware. It then waits for the first acknowledge before
// any row is asked for.
struct TLink {
    TBenchCatalogue catalogue;
    TComm comm;
    std::unique_ptr<TSimulator> simulator;
    bool ready = false;
    TLink()
    {
        comm.OpenSimulator();
        simulator = std::make_unique<TSimulator>(PluginFolder(), &catalogue);
        simulator->StartFirmware();
        ready = FirstAcknowledge(comm);
        // Answers to the further waiting frames are dropped.
        uint8_t stale;
        // Reading goes on until 100 ms pass with no byte, and the purge then clears what is left.
        // This way a late reply cannot be taken as the answer to the first timed request.
        while (comm.ReadTimeout(&stale, 1, 100) == 1) {
        }
        comm.Purge();
    }
    // The reply comes in packets: reads until all of it is there.
    bool ReadAll(uint8_t *reply, int length)
    {
        // Bytes may come in several pieces, so `got` adds them up until it reaches `length`. A
        // read that returns 0 or less within 3000 ms gives false. The bytes already read stay in
        // `reply`.
        for (int got = 0; got < length;) {
            const int n = comm.ReadTimeout(reply + got, length - got, 3000);
            if (n <= 0)
                return false;
            got += n;
        }
        return true;
    }
    // Exactly `length` bytes are taken. Any further bytes stay in the stream and are read with the
    // next request.
    bool Ask(const std::vector<uint8_t> &request, uint8_t *reply, int length)
    {
        comm.Write(request.data(), int(request.size()));
        return ReadAll(reply, length);
    }
    // The row goes in the last two bytes, high byte first. Only the low byte is tested, because
    // the high byte is 0 or 1 below 480. Row 170 (0x00AA) and row 426 (0x01AA) both get an extra
    // 0xAA. Only a reply of 0x06 counts as success.
    bool Cursor(int y)
    {
        uint8_t ack = 0;
        // A low byte of 0xAA (row 170) goes doubled.
        std::vector<uint8_t> request{0xAA, 'C', 'K', 0, 0, uint8_t(y >> 8), uint8_t(y)};
        if (uint8_t(y) == 0xAA)
            request.push_back(0xAA);
        return Ask(request, &ack, 1) && ack == 0x06;
    }
};

TLink &Link()
{
    // The link is built on the first call from whichever benchmark runs first, and it is kept for
    // the rest of the run.
    static TLink link;
    return link;
}

// Every 0xAA is doubled and other bytes pass unchanged, so {0x12, 0xAA} becomes {0x12, 0xAA,
// 0xAA}.
std::vector<uint8_t> Escaped(std::vector<uint8_t> bytes)
{
    std::vector<uint8_t> out;
    for (uint8_t b : bytes) {
        out.push_back(b);
        if (b == 0xAA)
            out.push_back(0xAA);
    }
    return out;
}

void BM_ReadRaw(benchmark::State &state)
{
    TLink &l = Link();
    if (!l.ready) {
        state.SkipWithError("the simulator does not answer");
        return;
    }
    // The buffer holds 1602 bytes for 800 pixels: two bytes per pixel and two more.
    std::vector<uint8_t> reply(2 * kWidth + 2);
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y)
            if (!l.Cursor(y) || !l.Ask({0xAA, 'D', 'N', 'R', kWidth >> 8, kWidth & 0xFF}, reply.data(),
                                       int(reply.size()))) {
                state.SkipWithError("no answer");
                return;
            }
}

void BM_ReadCoded(benchmark::State &state)
{
    TLink &l = Link();
    std::vector<uint8_t> reply(size_t(MaxCodedLineBytes(kWidth)) + 4);
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y) {
            uint8_t head[3];
            // The first three bytes tell how long the coded row is. head[1] and head[2] hold that
            // length, high byte first.
            if (!l.Cursor(y) || !l.Ask({0xAA, 'D', 'N', 'r', 0xFF, kWidth >> 8, kWidth & 0xFF}, head, 3)) {
                state.SkipWithError("no answer");
                return;
            }
            const int length = head[1] << 8 | head[2];
            // One more byte than the stated length is read. For a head of {x, 0x01, 0x2C} the
            // length is 300, so 301 bytes are taken.
            if (!l.ReadAll(reply.data(), length + 1)) {
                state.SkipWithError("short reply");
                return;
            }
        }
}

std::vector<uint16_t> Row(int y)
{
    std::vector<uint16_t> row(kWidth);
    for (int x = 0; x < kWidth; ++x)
        row[size_t(x)] = uint16_t((x / 16) * 0x0841 + (y / 8) * 0x1000 + ((x * y) % 13 == 0 ? 0x55 : 0));
    return row;
}

void BM_WriteRaw(benchmark::State &state)
{
    TLink &l = Link();
    // All 480 requests are built before timing, so the loop measures only the link and the
    // firmware.
    std::vector<std::vector<uint8_t>> requests;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<uint8_t> data;
        // Each pixel goes low byte first. Only the data is escaped, since the head holds no 0xAA.
        for (uint16_t v : Row(y)) {
            data.push_back(uint8_t(v));
            data.push_back(uint8_t(v >> 8));
        }
        std::vector<uint8_t> r{0xAA, 'D', 'N', 'W', kWidth >> 8, kWidth & 0xFF};
        const std::vector<uint8_t> e = Escaped(data);
        r.insert(r.end(), e.begin(), e.end());
        requests.push_back(r);
    }
    uint8_t ack = 0;
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y)
            if (!l.Cursor(y) || !l.Ask(requests[size_t(y)], &ack, 1)) {
                state.SkipWithError("no answer");
                return;
            }
}

void BM_WriteCoded(benchmark::State &state)
{
    TLink &l = Link();
    std::vector<std::vector<uint8_t>> requests;
    // Each row is coded against the row above it. Row 0 has none, so it is coded with nullptr and
    // its flag byte is 0, while the other rows send 0xFF.
    std::vector<uint16_t> above;
    for (int y = 0; y < kHeight; ++y) {
        const std::vector<uint16_t> row = Row(y);
        std::vector<uint8_t> coded(size_t(MaxCodedLineBytes(kWidth)));
        // The buffer starts at the largest possible coded size and is then cut to the length the
        // encoder returns.
        const int length = EncodeScreenLine(coded, row.data(), y > 0 ? above.data() : nullptr, kWidth);
        coded.resize(size_t(length));
        std::vector<uint8_t> r{0xAA, 'D', 'N', 'w'};
        // The head is escaped as well, because the length bytes can be 0xAA.
        const std::vector<uint8_t> head = Escaped({uint8_t(y > 0 ? 0xFF : 0), kWidth >> 8, kWidth & 0xFF,
                                                   uint8_t(length >> 8), uint8_t(length)});
        r.insert(r.end(), head.begin(), head.end());
        const std::vector<uint8_t> e = Escaped(coded);
        r.insert(r.end(), e.begin(), e.end());
        requests.push_back(r);
        above = row;
    }
    uint8_t ack = 0;
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y)
            if (!l.Cursor(y) || !l.Ask(requests[size_t(y)], &ack, 1)) {
                state.SkipWithError("no answer");
                return;
            }
}

// Each case runs five times on wall-clock time, and only the aggregates are reported.
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadCoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteCoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// This is built at namespace scope, so it exists before any benchmark body runs.
const vyla_bench::BenchSetup kSettings(vyla_bench::SimulatorSettings);

} // namespace
