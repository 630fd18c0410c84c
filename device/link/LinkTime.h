#pragma once
// The one clock of the device link. Every wait, time-out and timer of the
// link and the device session reads it, so tests can install a manual clock
// that jumps to the next deadline instead of sleeping.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class ILinkTimeSource {
public:
    virtual ~ILinkTimeSource() = default;

    // Monotonic milliseconds.
    virtual int64_t NowMs() = 0;

    // Waits with `lock` held on entry and on return until `wake()` is true or
    // the clock has reached deadlineMs. Whoever changes what `wake` reads
    // notifies `cv`. Returns wake().
    virtual bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                           int64_t deadlineMs, const std::function<bool()> &wake) = 0;

    // Runs fn on the GUI thread once the clock has reached dueMs.
    virtual void CallAt(int64_t dueMs, std::function<void()> fn) = 0;
};

// The installed clock (a real monotonic one unless a test installed another).
ILinkTimeSource &LinkTime();
// Installs a clock (null restores the real one); returns the previous one.
ILinkTimeSource *SetLinkTimeSource(ILinkTimeSource *source);
inline int64_t LinkNowMs() { return LinkTime().NowMs(); }
// True while no other clock is installed: waits are real time.
bool LinkTimeIsReal();

// True on the thread that runs the GUI event loop.
bool LinkOnGuiThread();
// Lets the GUI thread run its pending events; does nothing on other threads.
void LinkDispatchEvents();
// Waits ms on the link clock. On the GUI thread the events keep running in
// slices of at most 10 ms; on other threads it is a plain wait.
void LinkWaitMs(int64_t ms);

// A window-style timer on the link clock: periodic until stopped, its handler
// runs on the GUI thread. It may be started and stopped from any thread.
// A start without an interval uses 1000 ms, never 0.
class TLinkTimer {
public:
    explicit TLinkTimer(std::function<void()> handler = {});
    ~TLinkTimer();
    TLinkTimer(const TLinkTimer &) = delete;
    TLinkTimer &operator=(const TLinkTimer &) = delete;

    void SetHandler(std::function<void()> handler);
    void SetInterval(int ms);
    // (Re)starts the timer: the first tick comes one interval from now.
    void Start();
    void Start(int ms);
    void Stop();
    bool IsEnabled() const;
    // Stop, set the interval, start: the window timer idiom.
    void Restart(int ms) { Start(ms); }

    // Test window: the tests look inside through these; the program does not call them.
    int Interval() const;

private:
    struct State;
    static void Schedule(const std::shared_ptr<State> &state, uint64_t generation, int64_t due);
    std::shared_ptr<State> state_;
};
