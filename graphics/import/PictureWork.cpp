/*
 * Keeps one process-wide runner behind a mutex, runs picture steps through it or in place, and
 * maps progress of sub-parts into thousandths.
 */
#include "graphics/import/PictureWork.h"

#include <QMutex>

#include <algorithm>

namespace {

QMutex runnerLock;
TPictureWorkRunner &Runner()
{
    static TPictureWorkRunner runner;
    return runner;
}

} // namespace

void TPictureWork::SetPart(int from, int to)
{
    // Example: after SetPart(200, 600), Progress(50, 100) gives 200 + 50 × 400 / 100 = 400.
    partFrom_ = std::clamp(from, 0, 1000);
    partTo_ = std::clamp(to, partFrom_, 1000);
    permille_ = partFrom_;
}

void TPictureWork::Progress(int64_t done, int64_t total)
{
    if (total <= 0)
        return;
    const int64_t share = std::clamp<int64_t>(done, 0, total) * (partTo_ - partFrom_) / total;
    permille_ = partFrom_ + int(share);
}

TPictureWorkRunner SetPictureWorkRunner(TPictureWorkRunner runner)
{
    QMutexLocker lock(&runnerLock);
    std::swap(Runner(), runner);
    return runner;
}

bool HasPictureWorkRunner()
{
    QMutexLocker lock(&runnerLock);
    return bool(Runner());
}

bool RunPictureWork(const QString &text, const std::shared_ptr<TPictureWork> &work, std::function<void()> job)
{
    // The runner is copied under the lock and called outside it, so installing another never waits
    // for a long step.
    TPictureWorkRunner runner;
    {
        QMutexLocker lock(&runnerLock);
        runner = Runner();
    }
    // Whatever the step throws reaches the waiting caller, never the
    // worker's own exception report.
    std::function<void()> guarded = [work, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            work->Failure = std::current_exception();
        }
    };
    // Without a runner the step runs here, and only the cancel flag decides whether it finished.
    const bool finished = runner ? runner(text, work, guarded) : (guarded(), !work->Cancelled());
    if (!finished || work->Cancelled())
        return false;
    if (work->Failure)
        std::rethrow_exception(work->Failure);
    return true;
}
