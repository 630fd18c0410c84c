#pragma once
// A one-shot timer on a thread of its own: each Start gives exactly one tick,
// on the GUI thread or on the timer thread. It frees itself after Stop.
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>

class TThreadedTimer final : public QThread {
public:
    TThreadedTimer();
    ~TThreadedTimer() override;

    // Set by the owner after construction, before the first Start.
    std::function<void(TThreadedTimer *sender)> OnTimer;

    // Arms one tick after intervalMs. A Start made during a running sleep is
    // absorbed by it.
    void Start(unsigned intervalMs, bool syncTick = true);
    // Prevents the next tick from being armed; a sleep in progress still ends in a tick.
    void Cancel();
    void ClearInterval();
    // Ends the thread; a terminated timer delivers nothing.
    void Stop();

protected:
    void run() override;

private:
    void Deliver();

    QMutex mutex_;
    QWaitCondition wakeup_;
    bool woken_ = false;
    std::atomic<unsigned> interval_{0};
    std::atomic<bool> syncTick_{false};
    std::atomic<bool> terminated_{false};
};
