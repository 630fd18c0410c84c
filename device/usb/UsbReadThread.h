#pragma once
// The reading thread of an open USB channel. The owner stops it and waits
// for its end, so nothing reaches the channel after a close; a thread that
// does not end within 2000 ms is left to finish on its own and may no longer
// touch the channel (its resources are shared with it, never freed under it).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What the owner and the thread share.
struct TUsbReadThreadState {
    std::recursive_mutex mutex; // held while the body touches the channel
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    bool abandoned = false;
    std::atomic<bool> stop{false};
};

class TUsbReadThread {
public:
    // Handed to the thread's body.
    class Context {
    public:
        bool Stopping() const { return state_->stop.load(); }
        // Runs fn while the owner still waits for this thread (not stopped,
        // not abandoned); the owner's stop waits for fn to return. Returns
        // whether fn ran.
        bool Guarded(const std::function<void()> &fn);

    private:
        friend class TUsbReadThread;
        explicit Context(std::shared_ptr<TUsbReadThreadState> s) : state_(std::move(s)) {}
        std::shared_ptr<TUsbReadThreadState> state_;
    };

    TUsbReadThread() = default;
    ~TUsbReadThread();
    TUsbReadThread(const TUsbReadThread &) = delete;
    TUsbReadThread &operator=(const TUsbReadThread &) = delete;

    // false when the thread could not be created.
    bool Start(std::function<void(Context &)> body);
    // Asks the body to stop, calls wake to end its wait, and waits at most
    // 2000 ms. Returns false when the thread had to be left running.
    bool Stop(const std::function<void()> &wake = {});

private:
    std::shared_ptr<TUsbReadThreadState> state_;
    std::thread thread_;
};
