#pragma once
// The simulator VM's debug channel carried over channel 1 of the device
// link, as the simulator host does, for the benchmarks that run the VM on
// a thread of their own.
#include "device/link/Comm.h"
#include "device/link/CommBackends.h"
#include "simulator_plugin/java_vm/VmContext.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace javabench {

class VmChannelBridge : public simvm::VmPort, public ISimulatorChannelHost {
public:
    ~VmChannelBridge() override { Stop(); }
    void ConsoleOut(const uint8_t *, uint32_t) override {}
    uint32_t DebugRead(uint8_t *data, uint32_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        uint32_t n = 0;
        while (n < count && !toVm.empty()) {
            data[n++] = toVm.front();
            toVm.pop_front();
        }
        return n;
    }
    void DebugWrite(const uint8_t *data, uint32_t count) override
    {
        if (onVmWrite)
            onVmWrite(data, count);
        TComm::DebugChannel()->AppendBytes(data, count);
    }
    void IdleWork() override {}
    bool StopRequested() override { return stop.load(); }
    void WaitWake(int ms) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !toVm.empty() || stop.load(); });
    }
    const std::atomic<uint32_t> &Attention() override { return attention; }
    void SetJavaState(bool) override {}
    uint32_t TakeTicks() override { return ticks.exchange(0); }

    // The firmware's tick, for Apps with threads: without it the VM never
    // switches away from a thread that does not wait.
    void StartTicks(int periodMs = 1)
    {
        ticker = std::thread([this, periodMs] {
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
                ticks.fetch_add(1);
                attention.fetch_add(1);
            }
        });
    }

    bool SendToChannel(int channel, const uint8_t *data, int n, int) override
    {
        if (channel == 1) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                toVm.insert(toVm.end(), data, data + n);
            }
            attention.fetch_add(1);
            cv.notify_all();
        }
        return true;
    }
    void AbortChannel(int) override {}

    // Ends the VM's run.
    void Stop()
    {
        stop.store(true);
        attention.fetch_add(1);
        cv.notify_all();
        if (ticker.joinable())
            ticker.join();
    }

    // Sees every write of the VM before the link does (the VM's thread).
    std::function<void(const uint8_t *data, uint32_t count)> onVmWrite;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<uint8_t> toVm;
    std::atomic<uint32_t> attention{0};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> ticks{0};
    std::thread ticker;
};

} // namespace javabench
