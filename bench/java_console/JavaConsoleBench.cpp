// The device console under 100 kB/s of program output for 10 s, delivered
// in 1 kB chunks on a thread of its own as the simulator's firmware does,
// into an offscreen memo. Goals: the GUI event loop answers a 10 ms timer
// with a median lateness under 50 ms, and the memo is updated at most 10
// times per second.
// Run: build/bench/bench_java_console
#include "bench/support/PairedTiming.h"
#include "device/link/Comm.h"
#include "java/debugger/Console.h"
#include "tests/support/PlainTextConsoleMemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

void ConsoleUnderSteadyOutput(benchmark::State &state)
{
    TComm primary;
    if (!primary.OpenSimulator()) {
        state.SkipWithError("the simulator channel did not open");
        return;
    }
    QPlainTextEdit edit;
    edit.resize(800, 400);
    edit.show();
    TPlainTextConsoleMemo memo(&edit);
    TConsole console(&memo, TComm::ConsoleChannel());
    console.Open();
    constexpr int kSeconds = 10;
    constexpr int kChunk = 1000;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        const int flushesBefore = console.FlushCount();
        std::thread firmware([&] {
            QByteArray chunk(kChunk, 'x');
            for (int i = 39; i < kChunk; i += 40)
                chunk[i] = '\n';
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < kSeconds * 100; ++n) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * n));
                TComm *channel = TComm::ConsoleChannel();
                channel->AppendBytes(reinterpret_cast<const uint8_t *>(chunk.constData()), size_t(chunk.size()));
                channel->CallReceivedCallback();
            }
            done = true;
        });
        std::vector<double> lateness;
        QElapsedTimer clock;
        clock.start();
        qint64 due = 10;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            lateness.push_back(double(std::max<qint64>(0, clock.elapsed() - due)));
            due = clock.elapsed() + 10;
        });
        tick.start();
        while (!done.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        firmware.join();
        tick.stop();
        const double seconds = clock.elapsed() / 1000.0;
        const int flushes = console.FlushCount() - flushesBefore;
        state.counters["latency_median_ms"] = vyla_bench::MedianOf(lateness);
        state.counters["memo_updates_per_s"] = flushes / seconds;
        state.counters["seconds"] = seconds;
    }
    TComm::ConsoleChannel()->Close();
}
BENCHMARK(ConsoleUnderSteadyOutput)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
