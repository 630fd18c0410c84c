#pragma once
// A reusable worker thread: it sleeps until Run wakes it, runs one job
// (on itself, or on the GUI thread with SyncJob) and then reports completion
// on the GUI thread. It is created running and frees itself after Stop.
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>

class TProcessThread final : public QThread {
public:
    TProcessThread();
    ~TProcessThread() override;

    // Set by the owner on the GUI thread before each Run.
    std::function<void()> OnJob;
    std::function<void(TProcessThread *sender)> OnDone;

    // Requests one pass. A Run made while a pass is in progress is absorbed
    // by that pass.
    void Run(bool syncJob = false);
    // Ends the thread; no completion reaches the owner after it. The owner
    // forgets the thread afterwards: it frees itself.
    void Stop();

    bool IsBusy() const { return busy_.load(); }
    bool IsRunning() const { return running_.load(); }

protected:
    void run() override;

private:
    QMutex mutex_;
    QWaitCondition wakeup_;
    bool woken_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> pending_{false};
    std::atomic<bool> syncJob_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> running_{false};
};
