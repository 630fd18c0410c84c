/*
 * Runs a one-shot timer loop on a thread of its own. Start and Cancel store the interval and the
 * sync flag under mutex_ and wake run. run sleeps for the interval, clears it, and hands one tick
 * to Deliver, either through RunOnGuiThread or on the timer thread itself. Stop sets terminated_
 * under the same lock so run leaves its wait, and the finished signal then schedules the object's
 * deletion. The object counts as a live worker thread from construction to destruction.
 */
#include "ui/ThreadedTimer.h"

#include "foundation/GuiThread.h"
#include "ui/WorkerThreads.h"

TThreadedTimer::TThreadedTimer()
{
    vylaui_detail::WorkerThreadCreated();
    // The thread frees itself: deleteLater runs once run has returned, and the destructor's wait
    // covers the rest of the thread's end.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start(QThread::TimeCriticalPriority);
}

TThreadedTimer::~TThreadedTimer()
{
    wait();
    vylaui_detail::WorkerThreadDestroyed();
}

void TThreadedTimer::Start(unsigned intervalMs, bool syncTick)
{
    QMutexLocker lock(&mutex_);
    interval_ = intervalMs;
    syncTick_ = syncTick;
    woken_ = true;
    wakeup_.wakeAll();
}

void TThreadedTimer::Cancel()
{
    QMutexLocker lock(&mutex_);
    interval_ = 0;
    syncTick_ = false;
    woken_ = true;
    wakeup_.wakeAll();
}

void TThreadedTimer::ClearInterval() { interval_ = 0; }

void TThreadedTimer::Stop()
{
    if (terminated_.load())
        return;
    Cancel();
    QMutexLocker lock(&mutex_);
    terminated_ = true;
    woken_ = true;
    wakeup_.wakeAll();
}

void TThreadedTimer::Deliver()
{
    if (terminated_.load() || !OnTimer)
        return;
    // Copied so the callback in use stays alive even if the tick handler reassigns OnTimer.
    auto tick = OnTimer;
    tick(this);
}

void TThreadedTimer::run()
{
    while (!terminated_.load()) {
        unsigned interval = 0;
        {
            QMutexLocker lock(&mutex_);
            // Stop sets the flag under this lock: tested here, a Stop made
            // just before cannot leave the thread waiting for good.
            if (terminated_.load())
                break;
            woken_ = false;
            interval = interval_.load();
            if (interval == 0) {
                while (!woken_ && !terminated_.load())
                    wakeup_.wait(&mutex_);
                continue;
            }
        }
        QThread::msleep(interval);
        bool sync;
        {
            QMutexLocker lock(&mutex_);
            // Cleared after the sleep, so one Start gives one tick. A Start made during the sleep
            // is overwritten here and gives no tick of its own.
            interval_ = 0;
            sync = syncTick_.load();
        }
        try {
            if (sync)
                RunOnGuiThread([this] { Deliver(); });
            else
                Deliver();
        } catch (...) {
            vylaui_detail::ReportJobException("TThreadedTimer::Execute()", std::current_exception());
        }
    }
}
