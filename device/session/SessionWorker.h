#pragma once
// The session's one worker thread: it sleeps until Run wakes it, runs one
// job (on itself, or on the GUI thread when synchronized) and then reports
// completion on the GUI thread. After Stop it ends by itself and reports
// nothing more; its owner forgets it.
#include <functional>
#include <memory>

class TSessionWorker {
public:
    TSessionWorker();
    ~TSessionWorker(); // stops the thread (it frees itself when done)
    TSessionWorker(const TSessionWorker &) = delete;
    TSessionWorker &operator=(const TSessionWorker &) = delete;

    // Runs job on the worker (on the GUI thread when synchronized, the
    // worker waiting), then done on the GUI thread.
    void Run(std::function<void()> job, std::function<void()> done, bool synchronized);
    void Stop();
    // Stops the worker and, when a job runs on its thread, calls interrupt
    // and waits until the job has returned: what the job uses may go away
    // right after. A job that runs on the GUI thread cannot be running
    // while its caller sits on that thread, so it is never waited for.
    void StopAndWait(const std::function<void()> &interrupt);
    bool IsBusy() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
