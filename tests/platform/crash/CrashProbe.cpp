// A program that crashes on purpose, the way the first argument asks, with
// the crash handler installed as the system's programs install it. The
// tests read the markers at the ends of lines below to know where each
// crash happens; keep one marker per line.
#include "foundation/MyRegistry.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/CrashLog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

int *volatile g_null = nullptr;
volatile int g_zero = 0;
volatile int g_seven = 7;
volatile int g_sink = 0;
std::atomic<int> g_ready{0};
std::atomic<bool> g_go{false};

void Name(const char *name) { pthread_setname_np(pthread_self(), name); }

__attribute__((noinline)) void FaultNullWrite()
{
    *g_null = 1; // FAULT:null-write
}

__attribute__((noinline)) void FaultNullRead()
{
    g_sink = *g_null; // FAULT:null-read
}

__attribute__((noinline)) void FaultDivide()
{
    g_sink = g_seven / g_zero; // FAULT:divide
}

__attribute__((noinline)) void FaultAbort()
{
    std::abort(); // FAULT:abort
}

__attribute__((noinline)) void FaultUncaught()
{
    throw std::runtime_error("probe"); // FAULT:uncaught
}

__attribute__((noinline)) int FaultOverflow(int depth) // BEGIN:overflow
{
    volatile char frame[512];
    if (depth < 0)
        return 0;
    frame[0] = char(depth);
    frame[511] = frame[0];
    return FaultOverflow(depth + 1) + frame[511];
} // END:overflow

__attribute__((noinline)) void FaultInWorker()
{
    *g_null = 2; // FAULT:thread-fault
}

__attribute__((noinline)) void FaultTogether()
{
    ++g_ready;
    while (g_ready < 2) {
    }
    *g_null = 3; // FAULT:two-threads
}

__attribute__((noinline)) void FaultWhileAllocating()
{
    *g_null = 4; // FAULT:alloc-fault
}

// A thread that only waits, so that every report lists two names.
void StartHelper()
{
    static std::atomic<bool> named{false};
    std::thread([] {
        Name("probe-helper");
        named = true;
        for (;;)
            ::pause();
    }).detach();
    while (!named) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    InstallCrashHandler(QStringLiteral("probe"), TMyRegistry::SettingsFolder());
    Name("probe-main");
    const std::string mode = argc > 1 ? argv[1] : "";
    CrashLog(QStringLiteral("probe last line ") + QString::fromStdString(mode));

    if (mode == "none")
        return 0;
    if (mode == "thread-fault") {
        std::thread worker([] {
            Name("probe-worker");
            FaultInWorker();
        });
        worker.join();
        return 0;
    }
    StartHelper();
    if (mode == "null-write")
        FaultNullWrite();
    else if (mode == "null-read")
        FaultNullRead();
    else if (mode == "divide")
        FaultDivide();
    else if (mode == "abort")
        FaultAbort();
    else if (mode == "uncaught")
        FaultUncaught();
    else if (mode == "overflow")
        g_sink = FaultOverflow(0);
    else if (mode == "two-threads") {
        std::thread other([] {
            Name("probe-other");
            FaultTogether();
        });
        FaultTogether();
        other.join();
    } else if (mode == "alloc-fault") {
        std::thread allocator([] {
            Name("probe-alloc");
            for (;;) {
                auto block = std::make_unique<std::vector<char>>(size_t(64 + g_ready % 4096));
                g_sink = (*block)[0];
                ++g_ready;
            }
        });
        while (g_ready < 1000) {
        }
        FaultWhileAllocating();
        allocator.join();
    }
    return 3;
}
