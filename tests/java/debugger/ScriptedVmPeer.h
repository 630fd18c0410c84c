#pragma once
// The far side of the debug channel for the link's tests: installed as the
// simulator host, it records what the link writes on channel 1 and hands
// scripted bytes to the channel at once or at a time of the link clock.
#include "device/link/Comm.h"
#include "device/link/CommBackends.h"
#include "protocol/java_debug/DebugPackets.h"
#include "tests/device/ManualLinkTime.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace dbgtest {

class ScriptedVmPeer : public ISimulatorChannelHost {
public:
    struct Write {
        int64_t at;
        jdbg::Bytes bytes;
    };

    explicit ScriptedVmPeer(vylatest::ManualLinkTime *clock = nullptr) : clock_(clock)
    {
        previous_ = SetSimulatorChannelHost(this);
    }
    ~ScriptedVmPeer() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread &t : timers_)
            t.join();
        SetSimulatorChannelHost(previous_);
    }

    bool SendToChannel(int channel, const uint8_t *data, int n, int) override
    {
        if (channel != 1)
            return true;
        jdbg::Bytes bytes(data, data + n);
        std::function<void(const jdbg::Bytes &)> answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            writes_.push_back({LinkNowMs(), bytes});
            answer = onWrite;
        }
        if (answer)
            answer(bytes);
        return writable;
    }
    void AbortChannel(int) override {}

    // Bytes to the link now.
    static void Deliver(const jdbg::Bytes &bytes)
    {
        TComm::DebugChannel()->AppendBytes(bytes.data(), bytes.size());
    }
    // Bytes to the link when the link clock reaches `at`.
    void DeliverAt(int64_t at, jdbg::Bytes bytes)
    {
        const uint64_t mark = clock_ ? clock_->AddEvent(at) : 0;
        timers_.emplace_back([this, at, mark, bytes = std::move(bytes)] {
            std::unique_lock<std::mutex> lock(mutex_);
            LinkTime().WaitUntil(lock, cv_, at, [this] { return stop_; });
            const bool stopped = stop_;
            lock.unlock();
            if (!stopped)
                Deliver(bytes);
            if (clock_)
                clock_->RemoveEvent(mark);
        });
    }

    std::vector<Write> Writes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    void SetOnWrite(std::function<void(const jdbg::Bytes &)> fn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        onWrite = std::move(fn);
    }

    bool writable = true;

private:
    vylatest::ManualLinkTime *clock_;
    ISimulatorChannelHost *previous_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::vector<Write> writes_;
    std::function<void(const jdbg::Bytes &)> onWrite;
    std::list<std::thread> timers_;
};

} // namespace dbgtest
