#include "ui/ProcessThread.h"

#include "foundation/GuiThread.h"
#include "ui/WorkerThreads.h"

TProcessThread::TProcessThread()
{
    vylaui_detail::WorkerThreadCreated();
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

TProcessThread::~TProcessThread()
{
    wait();
    vylaui_detail::WorkerThreadDestroyed();
}

void TProcessThread::Run(bool syncJob)
{
    QMutexLocker lock(&mutex_);
    pending_ = true;
    busy_ = true;
    syncJob_ = syncJob;
    woken_ = true;
    wakeup_.wakeAll();
}

void TProcessThread::Stop()
{
    if (terminated_.load())
        return;
    QMutexLocker lock(&mutex_);
    // Cleared before the wake-up, so that no completion reaches an owner
    // that forgets or frees itself right after Stop.
    OnDone = nullptr;
    OnJob = nullptr;
    syncJob_ = false;
    pending_ = true;
    terminated_ = true;
    woken_ = true;
    wakeup_.wakeAll();
}

void TProcessThread::run()
{
    while (!terminated_.load()) {
        std::function<void()> job;
        bool sync = false;
        {
            QMutexLocker lock(&mutex_);
            // Stop sets the flag under this lock, so it is never missed here.
            if (terminated_.load())
                break;
            woken_ = false;
            if (!pending_.load()) {
                while (!woken_ && !terminated_.load())
                    wakeup_.wait(&mutex_);
                continue;
            }
            job = OnJob;
            sync = syncJob_.load();
        }
        if (job) {
            running_ = true;
            try {
                if (sync)
                    RunOnGuiThread([&] {
                        if (!terminated_.load())
                            job();
                    });
                else
                    job();
            } catch (...) {
                vylaui_detail::ReportJobException("TProcessThread::Execute()", std::current_exception());
            }
        }
        pending_ = false;
        try {
            // The tests run on the GUI thread, so a Stop made there wins over
            // this completion.
            RunOnGuiThread([this] {
                if (terminated_.load() || !OnDone)
                    return;
                auto done = OnDone; // OnDone may call Stop, which clears the handler
                done(this);
            });
        } catch (...) {
            vylaui_detail::ReportJobException("TProcessThread::OnDone()", std::current_exception());
        }
        running_ = false;
    }
    pending_ = false;
    busy_ = false;
    running_ = false;
}
