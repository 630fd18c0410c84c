#include "tests/device/ManualLinkTime.h"

#include "foundation/GuiThread.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace vylatest {

namespace {
// Real time a waiter gives the other threads to make progress before it
// lets the clock jump.
constexpr auto kGrace = std::chrono::milliseconds(3);
} // namespace

ManualLinkTime::ManualLinkTime()
{
    previous_ = SetLinkTimeSource(this);
}

ManualLinkTime::~ManualLinkTime()
{
    SetLinkTimeSource(previous_);
}

int64_t ManualLinkTime::NowMs()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

bool ManualLinkTime::WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                               int64_t deadlineMs, const std::function<bool()> &wake)
{
    while (!wake()) {
        if (NowMs() >= deadlineMs)
            return wake();
        std::list<Waiter>::iterator me;
        int64_t epoch;
        {
            std::lock_guard<std::mutex> l(mutex_);
            me = waiters_.insert(waiters_.end(), Waiter{deadlineMs, &cv});
            epoch = epoch_;
        }
        bool woken = cv.wait_for(lock, kGrace, [&] { return wake() || NowMs() >= deadlineMs; });
        {
            std::lock_guard<std::mutex> l(mutex_);
            waiters_.erase(me);
        }
        if (!woken) {
            // Let go of the caller's lock while the clock moves, so that
            // nobody waits on it in the other order.
            lock.unlock();
            AdvanceTo(deadlineMs, false, epoch);
            lock.lock();
        }
    }
    return true;
}

void ManualLinkTime::CallAt(int64_t dueMs, std::function<void()> fn)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (dueMs <= now_) {
        lock.unlock();
        PostMainThreadCall(TPostTarget::Application, std::move(fn));
        return;
    }
    calls_.emplace(dueMs, std::move(fn));
}

void ManualLinkTime::Advance(int64_t ms)
{
    int64_t target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = now_ + ms;
    }
    AdvanceTo(target, true);
}

uint64_t ManualLinkTime::AddEvent(int64_t t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t id = nextEvent_++;
    events_[id] = t;
    ++epoch_;
    return id;
}

void ManualLinkTime::RemoveEvent(uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.erase(id))
        ++epoch_;
}

void ManualLinkTime::AdvanceTo(int64_t limit, bool toLimit, int64_t epoch)
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (epoch >= 0 && epoch != epoch_)
            return;
        int64_t target = limit;
        if (!toLimit) {
            for (const auto &w : waiters_)
                target = std::min(target, w.deadline);
            for (const auto &e : events_)
                target = std::min(target, e.second);
            if (!calls_.empty())
                target = std::min(target, calls_.begin()->first);
        }
        if (target > now_)
            now_ = target;
        while (!calls_.empty() && calls_.begin()->first <= now_) {
            due.push_back(std::move(calls_.begin()->second));
            calls_.erase(calls_.begin());
        }
        // Woken under the clock's lock: a waiter takes itself off the list
        // under it before it returns, and its condition variable often lives
        // on its stack. Notified after the lock, a waiter that had already
        // returned had a stack frame of its next call scribbled over.
        for (const auto &w : waiters_)
            w.cv->notify_all();
    }
    for (auto &fn : due)
        PostMainThreadCall(TPostTarget::Application, std::move(fn));
}

bool PumpUntil(ManualLinkTime &clock, const std::function<bool()> &pred, int64_t maxMs)
{
    const int64_t end = clock.NowMs() + maxMs;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        if (pred())
            return true;
        if (clock.NowMs() >= end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pred())
            return true;
        clock.Advance(10);
    }
}

void PumpFor(ManualLinkTime &clock, int64_t ms)
{
    const int64_t end = clock.NowMs() + ms;
    while (clock.NowMs() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        clock.Advance(std::min<int64_t>(10, end - clock.NowMs()));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vylatest
