#pragma once
// The VM event thread: reads the debug link into its packet queue, takes
// the VM's events (stopped at a position, program ended) off the head and
// runs their handling on the GUI thread; replies stay for the requests.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class IVMEventSink;
class TDbgPlugin;

class TVMThread {
public:
    // Starts at once, disabled.
    explicit TVMThread(IVMEventSink &session);
    // Ends the thread and waits for it; no message (the session ends it).
    ~TVMThread();
    TVMThread(const TVMThread &) = delete;
    TVMThread &operator=(const TVMThread &) = delete;

    void Enable();
    void Disable();
    bool IsEnabled() const { return enabled_.load(); }
    // Set before the session ends the thread itself: no termination message.
    void SetQuiet(bool quiet);
    // Asks the thread to end.
    void Terminate();
    bool Finished() const { return finished_.load(); }

    // One look at the queue head (the thread's own step; tests call it too).
    void HandleEvent();

    static constexpr int kPeriodMs = 10;

    // What posted handlers share with the thread object.
    struct Shared;

private:
    // The event handlers, run on the GUI thread.
    static void OnPCPos(IVMEventSink &session, uint32_t pc, uint16_t reason, uint32_t extra);
    static void OnProgEnd(IVMEventSink &session, uint16_t code);
    // The thread ended on its own: the user is told unless it was quiet.
    static void ThreadTerminated(const std::shared_ptr<Shared> &shared);
    void Execute();
    TDbgPlugin *Link();

    std::shared_ptr<Shared> shared_;
    std::atomic<bool> enabled_{false};
    std::atomic<bool> terminate_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
