// Round trips over a pseudo-terminal. (1) 2000 NOP requests through the
// request layer and the serial port to the scripted controller on the far
// side, against (2) the same exchange done with bare write/poll/read on a
// second pair. Median and 99th percentile in microseconds; our stack should
// add at most 1 ms to the bare median. (3) The process CPU time of an idle
// open port over 2 s, which should stay below 1 % of one core.
#include "bench/support/BenchSession.h"
#include "device/link/Commands.h"
#include "device/serial/Serial.h"
#include "tests/device/ScriptedController.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Every round-trip benchmark here runs exactly this many timed iterations (via Iterations), so the
// sample vectors reserved to this size never reallocate inside the timed loop.
constexpr int kRoundTrips = 2000;

// A pseudo-terminal pair: the code under test opens the slave by path, and the benchmark plays the
// far side on the master descriptor.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty()
    {
        char name[256] = {};
        // On failure both descriptors stay -1 and path stays empty, so OpenSerial in the
        // benchmarks gets an empty path and the benchmark is skipped.
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

// Writes all n bytes, resuming after partial writes; returns false only on an error other than
// EINTR or EAGAIN.
bool WriteAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            // For a retryable error, waits up to 10 ms for the descriptor to become writable
            // before trying again, so a full buffer does not turn into a busy spin.
            if (errno == EINTR || errno == EAGAIN) {
                pollfd f{fd, POLLOUT, 0};
                ::poll(&f, 1, 10);
                continue;
            }
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Reads the far side and hands each chunk to fn until stopped.
class Pump {
public:
    // The thread starts in the initializer list, which is safe here because stop_ is declared
    // before thread_ and so already exists when the lambda first reads it.
    Pump(int fd, std::function<void(const char *, int)> fn)
        : thread_([this, fd, fn] {
              char buffer[4096];
              while (!stop_.load()) {
                  pollfd f{fd, POLLIN, 0};
                  // The 20 ms poll timeout bounds how long the destructor waits for the loop to
                  // notice stop_.
                  if (::poll(&f, 1, 20) <= 0 || !(f.revents & POLLIN))
                      continue;
                  const ssize_t n = ::read(fd, buffer, sizeof buffer);
                  // fn gets whatever one read returned, so a single call may carry part of a frame
                  // or several frames.
                  if (n > 0)
                      fn(buffer, int(n));
              }
          })
    {
    }
    ~Pump()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sorts the samples in place. With 2000 samples the median is us[1000] and p99 is us[min(1999,
// 1980)] = us[1980]; with one sample both are us[0]. Nothing is reported for an empty vector.
void Report(benchmark::State &state, std::vector<double> &us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_NopThroughTheStack(benchmark::State &state)
{
    Pty pty;
    vylatest::ScriptedController panel;
    // The scripted controller's replies go back into the master, so the stack reads them from the
    // slave as if a device answered.
    panel.wire = [&](const QByteArray &b) { WriteAll(pty.master, b.constData(), size_t(b.size())); };
    // Returns the factory that was installed before, which is put back at the end so later
    // benchmarks see the original transport.
    const SerialBackendFactory previous = InstallSerialTransport();
    {
        TComm comm(0);
        vyla_bench::TBenchSession session(pk_serial);
        session.comm = &comm;
        session.port = pty.path;
        TCommands commands(comm, &session);
        // Declared after comm, so it is destroyed first and its thread is joined before the comm
        // it feeds is destroyed.
        Pump pump(pty.master, [&](const char *data, int n) {
            panel.Receive(comm, reinterpret_cast<const uint8_t *>(data), n);
        });
        if (!comm.OpenSerial(pty.path, 115200)) {
            state.SkipWithError("the pseudo-terminal did not open");
            return;
        }
        std::vector<double> us;
        us.reserve(kRoundTrips);
        int failed = 0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            // A reply other than go_ack is only counted; its time still goes into the samples.
            if (commands.SendNop() != go_ack)
                ++failed;
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        state.counters["failed"] = failed;
        Report(state, us);
        comm.Close();
    }
    SetSerialBackendFactory(previous);
}
BENCHMARK(BM_NopThroughTheStack)->Iterations(kRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NopBare(benchmark::State &state)
{
    Pty pty;
    termios t{};
    ::tcgetattr(pty.slave, &t);
    // Raw mode turns off line buffering and echo on the slave, so single bytes pass both ways
    // unchanged and nothing echoes back as a false reply.
    cfmakeraw(&t);
    ::tcsetattr(pty.slave, TCSANOW, &t);
    // Answers each chunk read from the master with one ack byte; this works because each iteration
    // waits for its reply before sending the next frame.
    Pump pump(pty.master, [&](const char *, int) {
        const char ack = 0x06;
        WriteAll(pty.master, &ack, 1);
    });
    std::vector<double> us;
    us.reserve(kRoundTrips);
    const char nop[2] = {char(0xAA), 0x27};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        WriteAll(pty.slave, nop, 2);
        pollfd f{pty.slave, POLLIN, 0};
        char reply = 0;
        // After a 1 s timeout nothing is read, but the elapsed time is still recorded.
        if (::poll(&f, 1, 1000) > 0)
            (void)::read(pty.slave, &reply, 1);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, us);
}
BENCHMARK(BM_NopBare)->Iterations(kRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

double ProcessCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds to milliseconds; for example 1 s and 500000 ns give 1000.5.
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void BM_IdleOpenPortCpu(benchmark::State &state)
{
    Pty pty;
    const SerialBackendFactory previous = InstallSerialTransport();
    {
        TComm comm(0);
        if (!comm.OpenSerial(pty.path, 115200)) {
            state.SkipWithError("the pseudo-terminal did not open");
            return;
        }
        double cpu = 0;
        for (auto _ : state) {
            // The process CPU clock sums all threads, so any polling threads the open port starts
            // are included.
            const double before = ProcessCpuMs();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            cpu = ProcessCpuMs() - before;
        }
        // CPU milliseconds over the 2000 ms window as a percentage of one core: for example, 10 ms
        // of CPU gives 0.5. With one iteration, cpu holds that single window.
        state.counters["cpu_percent_of_core"] = cpu / 2000.0 * 100.0;
        comm.Close();
    }
    SetSerialBackendFactory(previous);
}
BENCHMARK(BM_IdleOpenPortCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
