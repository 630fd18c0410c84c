#pragma once
// A manual clock for the device link: time stands still until every thread
// that waits on it has waited a moment of real time without being woken;
// then it jumps to the nearest deadline, scheduled event or timer. Seconds
// of time-outs cost milliseconds.
#include "device/link/LinkTime.h"

#include <list>
#include <map>
#include <set>

namespace vylatest {

class ManualLinkTime : public ILinkTimeSource {
public:
    ManualLinkTime();  // installs itself
    ~ManualLinkTime() override;

    int64_t NowMs() override;
    bool WaitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, int64_t deadlineMs,
                   const std::function<bool()> &wake) override;
    void CallAt(int64_t dueMs, std::function<void()> fn) override;

    // Moves the clock forward by ms (timers due meanwhile are posted to the
    // GUI thread in order).
    void Advance(int64_t ms);
    // Keeps the clock from jumping past t until the mark is removed: a
    // scripted event due at t.
    uint64_t AddEvent(int64_t t);
    void RemoveEvent(uint64_t id);

private:
    // epoch: the event count the caller saw before it went idle; the clock
    // stays put when events came or went since (-1: move regardless).
    void AdvanceTo(int64_t limit, bool toLimit, int64_t epoch = -1);

    std::mutex mutex_;
    int64_t now_ = 1000000;
    struct Waiter {
        int64_t deadline;
        std::condition_variable *cv;
    };
    std::list<Waiter> waiters_;
    std::multimap<int64_t, std::function<void()>> calls_;
    std::map<uint64_t, int64_t> events_;
    uint64_t nextEvent_ = 1;
    // Counts events added and removed. A scripted reply is handed over
    // before its event goes; a waiter whose grace ran out just before that
    // must not jump the clock past the reply it has not read yet.
    int64_t epoch_ = 0;
    ILinkTimeSource *previous_ = nullptr;
};

// Runs the GUI thread's events until pred() is true or the manual clock has
// moved maxMs; returns pred().
bool PumpUntil(ManualLinkTime &clock, const std::function<bool()> &pred, int64_t maxMs = 60000);
// Runs the GUI thread's events while the clock moves ms forward in steps.
void PumpFor(ManualLinkTime &clock, int64_t ms);

} // namespace vylatest
