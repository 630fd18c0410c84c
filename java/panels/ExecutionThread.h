#pragma once
// A worker thread that runs one job, then an optional completion with the
// job's result, both on the worker, and frees itself when it ends. Neither
// closure may touch a widget: work for the GUI goes there as a posted call.
#include <QThread>
#include <functional>

class TExecutionThread : public QThread {
public:
    TExecutionThread();

    std::function<int()> job;
    std::function<void(int)> completion;

    // The job's result (0 without a job); the completion runs when both are set.
    int Execute();

protected:
    void run() override { Execute(); }
};
