#include "device/usb/UsbReadThread.h"

#include "foundation/Dump.h"

#include <chrono>
#include <system_error>

bool TUsbReadThread::Context::Guarded(const std::function<void()> &fn)
{
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    if (state_->abandoned || state_->stop.load())
        return false;
    fn();
    return true;
}

TUsbReadThread::~TUsbReadThread()
{
    Stop();
}

bool TUsbReadThread::Start(std::function<void(Context &)> body)
{
    Stop();
    auto state = std::make_shared<TUsbReadThreadState>();
    try {
        thread_ = std::thread([state, body = std::move(body)] {
            Context context(state);
            body(context);
            std::lock_guard<std::mutex> lock(state->doneMutex);
            state->done = true;
            state->doneCv.notify_all();
        });
    } catch (const std::system_error &) {
        return false;
    }
    state_ = state;
    return true;
}

bool TUsbReadThread::Stop(const std::function<void()> &wake)
{
    if (!thread_.joinable())
        return true;
    std::shared_ptr<TUsbReadThreadState> state = std::move(state_);
    state->stop = true;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Closed from the thread's own callback: it ends when the callback
        // returns; nobody waits for it.
        std::lock_guard<std::recursive_mutex> lock(state->mutex);
        state->abandoned = true;
        thread_.detach();
        return true;
    }
    if (wake)
        wake();
    bool ended;
    {
        // A safety bound in real time, not a protocol time-out: the link
        // clock of a test may jump while this thread still runs.
        std::unique_lock<std::mutex> lock(state->doneMutex);
        ended = state->doneCv.wait_for(lock, std::chrono::milliseconds(2000), [&] { return state->done; });
    }
    if (ended) {
        thread_.join();
        return true;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(state->mutex);
        state->abandoned = true;
    }
    thread_.detach();
    DebugLog(QStringLiteral("USB: the reading thread did not end within 2000 ms; left to end by itself"));
    return false;
}
