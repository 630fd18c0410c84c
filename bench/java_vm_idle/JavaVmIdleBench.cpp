// The firmware thread's CPU time while the only Java thread sleeps 2 s, the
// 10 ms tick coming from a thread of its own as in the plug-in: the VM waits
// on the firmware's wake condition instead of spinning.
// Aim: below 5 % of the wall time (counter "cpu_share").
// Run: build/bench/bench_java_vm_idle
#include "bench/support/PairedTiming.h"
#include "bench/support/SimJavaApp.h"

#include <atomic>
#include <thread>

namespace {

const char *kApp = R"(
public class Sleeper {
    public static void main(String[] args) throws InterruptedException {
        Thread.sleep(2000);
    }
}
)";

void BM_JavaVmIdle(benchmark::State &state)
{
    const std::vector<uint8_t> image = vyla_bench::LinkDeviceAppOrSkip(state, kApp, QStringLiteral("Sleeper"));
    if (image.empty())
        return;
    std::vector<double> cpu, wall;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            vyla_bench::TJavaRig java(image);
            std::atomic<bool> done{false};
            std::thread ticker([&] {
                while (!done.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    java.rig.firmware.Tick();
                }
            });
            double cpuMs = 0;
            const double wallMs = vyla_bench::ElapsedMs([&] { cpuMs = vyla_bench::CpuMs([&] { java.Run(); }); });
            done.store(true);
            ticker.join();
            cpu.push_back(cpuMs);
            wall.push_back(wallMs);
        }
    }
    const double c = vyla_bench::MedianOf(cpu), w = vyla_bench::MedianOf(wall);
    state.counters["cpu_ms"] = c;
    state.counters["wall_ms"] = w;
    state.counters["cpu_share"] = w > 0 ? c / w : 0;
}
BENCHMARK(BM_JavaVmIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
