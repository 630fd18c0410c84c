/*
 * Runs one job at a time on a detached thread that shares a reference-counted State with its
 * owner, so the thread can outlive the TSessionWorker. Run stores the job and its completion under
 * the mutex and wakes the thread. The thread runs the job itself, or through RunOnGuiThread when
 * synchronized, then posts the completion to the application's main-thread queue, where busy is
 * cleared. Stop and StopAndWait set stopped and drop the stored completion; StopAndWait also waits
 * for a job still running on the worker thread.
 */
#include "device/session/SessionWorker.h"

#include "device/link/LinkTime.h"
#include "foundation/GuiThread.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared by the owner and the thread, with every field guarded by mutex; pending means a job is
// stored but not yet taken.
struct TSessionWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    bool pending = false;
    bool busy = false;
    bool synchronized = false;
    bool executing = false; // a job runs on the worker thread right now
    std::condition_variable idle;
    std::function<void()> job;
    std::function<void()> done;
};

TSessionWorker::TSessionWorker() : state_(std::make_shared<State>())
{
    // The thread holds its own reference, so State stays alive until the thread returns, even
    // after the owner is gone.
    std::shared_ptr<State> s = state_;
    std::thread([s] {
        std::unique_lock<std::mutex> lock(s->mutex);
        for (;;) {
            // When both are set, stopped wins, so a job stored before Stop never runs.
            s->wake.wait(lock, [&] { return s->stopped || s->pending; });
            if (s->stopped)
                return;
            s->pending = false;
            // Moving the job out empties the slot; a second Run before this point replaces the
            // first job, which then never runs.
            std::function<void()> job = std::move(s->job);
            std::function<void()> done = std::move(s->done);
            const bool synchronized = s->synchronized;
            // Marked before the lock goes, so a stop that comes between
            // sees the job it has to wait for.
            s->executing = job && !synchronized;
            // The job runs without the lock, so Run, Stop and IsBusy do not block behind it.
            lock.unlock();
            // The job catches what it throws; a stray exception must not
            // end the process.
            try {
                if (job) {
                    if (synchronized)
                        RunOnGuiThread([&] {
                            // Checked again on the GUI thread, because Stop may have come while
                            // this call waited in the queue.
                            if (!s->stopped)
                                job();
                        });
                    else
                        job();
                }
            } catch (...) {
            }
            {
                std::lock_guard<std::mutex> l(s->mutex);
                s->executing = false;
            }
            // Wakes a StopAndWait that is waiting for executing to drop.
            s->idle.notify_all();
            // The posted call holds no reference; if State has been freed by the time it runs, it
            // does nothing.
            std::weak_ptr<State> weak = s;
            PostMainThreadCall(TPostTarget::Application, [weak, done] {
                auto state = weak.lock();
                if (!state)
                    return;
                {
                    std::lock_guard<std::mutex> l(state->mutex);
                    // The posted lambda keeps its own copy of done, so clearing state->done in
                    // Stop cannot cancel it; this check is what silences it.
                    if (state->stopped)
                        return;
                    // Cleared before done runs, so done sees IsBusy false and may call Run again.
                    state->busy = false;
                }
                if (done)
                    done();
            });
            lock.lock();
        }
    }).detach();
}

TSessionWorker::~TSessionWorker()
{
    Stop();
}

void TSessionWorker::Run(std::function<void()> job, std::function<void()> done, bool synchronized)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->job = std::move(job);
        state_->done = std::move(done);
        state_->synchronized = synchronized;
        state_->pending = true;
        // Stays true from here until the posted completion runs on the GUI thread.
        state_->busy = true;
    }
    state_->wake.notify_all();
}

void TSessionWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopped = true;
        // Dropping the stored completion releases whatever it captured; one already posted is
        // stopped by the stopped check.
        state_->done = nullptr;
    }
    state_->wake.notify_all();
}

void TSessionWorker::StopAndWait(const std::function<void()> &interrupt)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopped = true;
    state_->done = nullptr;
    state_->wake.notify_all();
    // Returns at once when the thread is idle or its job was handed to the GUI thread.
    if (!state_->executing)
        return;
    lock.unlock();
    // Called without the lock, so it may take its time or call back into this worker.
    if (interrupt)
        interrupt();
    lock.lock();
    // The job may be waiting for a call it handed to this (the GUI) thread;
    // those calls are served while we wait, or neither side would move.
    QCoreApplication *app = QCoreApplication::instance();
    const bool onGui = app && LinkOnGuiThread();
    // Waits in 10 ms slices and delivers queued meta-calls between them when on the GUI thread.
    while (!state_->idle.wait_for(lock, std::chrono::milliseconds(10), [&] { return !state_->executing; })) {
        if (onGui) {
            lock.unlock();
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
            lock.lock();
        }
    }
}

bool TSessionWorker::IsBusy() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->busy;
}
