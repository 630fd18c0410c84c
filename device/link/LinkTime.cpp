/*
 * Supplies the real steady clock and lets a test swap in another ILinkTimeSource through an atomic
 * pointer. LinkTime() returns the installed clock or the real one. LinkWaitMs waits on that clock
 * with a condition nobody signals, so it returns only by deadline, and on the GUI thread it runs
 * events between slices. TLinkTimer keeps its state in a shared object; every scheduled tick holds
 * a weak reference plus a generation number. Stop, Start and destruction bump the generation,
 * turning pending ticks into no-ops, and each live tick schedules the next.
 */
#include "device/link/LinkTime.h"

#include "foundation/GuiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace {

class RealLinkTime : public ILinkTimeSource {
public:
    int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadlineMs,
                   const std::function<bool()> &wake) override
    {
        // Loops because a notify or a spurious wake can end wait_for early; once the deadline
        // passes, wake() is still checked once more.
        while (!wake()) {
            int64_t left = deadlineMs - NowMs();
            if (left <= 0)
                return wake();
            cv.wait_for(lock, std::chrono::milliseconds(left));
        }
        return true;
    }

    void CallAt(int64_t dueMs, std::function<void()> fn) override
    {
        // QTimer::singleShot takes an int, so the delay is clamped to 0 through INT_MAX; a due
        // time 5000 ms in the past fires on the next event loop pass.
        int64_t delay = dueMs - NowMs();
        if (delay < 0)
            delay = 0;
        if (delay > 0x7fffffff)
            delay = 0x7fffffff;
        // The timer is created on the application thread, where an event loop runs, whichever
        // thread called CallAt.
        PostMainThreadCall(TPostTarget::Application, [delay, fn = std::move(fn)]() mutable {
            QTimer::singleShot(int(delay), QCoreApplication::instance(), std::move(fn));
        });
    }
};

RealLinkTime &RealTime()
{
    static RealLinkTime real;
    return real;
}

// Holds the test clock without owning it; the installer keeps it alive until it restores null.
std::atomic<ILinkTimeSource *> installed{nullptr};

} // namespace

ILinkTimeSource &LinkTime()
{
    ILinkTimeSource *s = installed.load();
    return s ? *s : RealTime();
}

bool LinkTimeIsReal()
{
    return installed.load() == nullptr;
}

ILinkTimeSource *SetLinkTimeSource(ILinkTimeSource *source)
{
    return installed.exchange(source);
}

bool LinkOnGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // False before a QCoreApplication exists.
    return app && QThread::currentThread() == app->thread();
}

void LinkDispatchEvents()
{
    if (LinkOnGuiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void LinkWaitMs(int64_t ms)
{
    // Nobody notifies this pair, so each WaitUntil below runs to its deadline.
    std::mutex m;
    std::condition_variable cv;
    ILinkTimeSource &clock = LinkTime();
    const int64_t end = clock.NowMs() + (ms > 0 ? ms : 0);
    const bool gui = LinkOnGuiThread();
    for (;;) {
        int64_t now = clock.NowMs();
        if (now >= end)
            break;
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::unique_lock<std::mutex> lock(m);
        // In slices: with now 100 and end 135 on the GUI thread, the waits end at 110, 120, 130
        // and 135, with events run before each.
        int64_t until = gui ? std::min(end, now + 10) : end;
        clock.WaitUntil(lock, cv, until, [] { return false; });
    }
}

struct TLinkTimer::State {
    std::mutex mutex;
    std::function<void()> handler;
    int interval = 1000;
    bool enabled = false;
    // Raised by every Start, Stop and destruction; a scheduled tick carrying an older value does
    // nothing.
    uint64_t generation = 0;
    std::atomic<bool> alive{true};
};

TLinkTimer::TLinkTimer(std::function<void()> handler) : state_(std::make_shared<State>())
{
    state_->handler = std::move(handler);
}

// A tick that already locked the state sees alive false and skips rescheduling.
TLinkTimer::~TLinkTimer()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->alive = false;
    state_->enabled = false;
    ++state_->generation;
}

void TLinkTimer::SetHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->handler = std::move(handler);
}

void TLinkTimer::SetInterval(int ms)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Zero or negative intervals become 1000, so the timer can never spin.
    state_->interval = ms > 0 ? ms : 1000;
}

int TLinkTimer::Interval() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->interval;
}

void TLinkTimer::Start()
{
    uint64_t generation;
    int64_t due;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->enabled = true;
        generation = ++state_->generation;
        due = LinkNowMs() + state_->interval;
    }
    // Scheduled outside the lock; the generation taken above ties the tick to this start.
    Schedule(state_, generation, due);
}

void TLinkTimer::Start(int ms)
{
    SetInterval(ms);
    Start();
}

void TLinkTimer::Stop()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->enabled = false;
    ++state_->generation;
}

bool TLinkTimer::IsEnabled() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->enabled;
}

void TLinkTimer::Schedule(const std::shared_ptr<State> &state, uint64_t generation, int64_t due)
{
    // Weak, so pending ticks do not keep a destroyed timer's state alive.
    std::weak_ptr<State> weak = state;
    LinkTime().CallAt(due, [weak, generation, due] {
        std::shared_ptr<State> s = weak.lock();
        if (!s || !s->alive)
            return;
        std::function<void()> handler;
        int64_t next;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (!s->enabled || s->generation != generation)
                return;
            // Copied and run outside the lock so the handler may Stop, Start or reconfigure this
            // timer.
            handler = s->handler;
            // Keeps ticks on a fixed grid unless they fall behind: due 1000, interval 100, now
            // 1350 gives max(1100, 1351) = 1351.
            next = std::max(due + s->interval, LinkNowMs() + 1);
        }
        // A window timer keeps ticking until its handler stops it; the
        // handler may restart it, which makes this generation stale.
        if (handler)
            handler();
        {
            // Checks again because the handler may have stopped, restarted or destroyed the timer.
            std::lock_guard<std::mutex> lock(s->mutex);
            if (!s->alive || !s->enabled || s->generation != generation)
                return;
        }
        Schedule(s, generation, next);
    });
}
