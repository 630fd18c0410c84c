// The worker thread's Run -> OnDone round trip and a worker's message box
// with an instant stand-in, against QtConcurrent::run with a QFutureWatcher.
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "ui/ProcessThread.h"
#include "ui/WorkerThreads.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <functional>
#include <benchmark/benchmark.h>

namespace {

// Answers at once, on the GUI thread as the real interface would.
class InstantUser : public IUserInteraction {
public:
    int MsgBox(const QString &, unsigned, const QString &, const QString &, const QString &, const QString &,
               const QString &) override
    {
        int result = 0;
        RunOnGuiThread([&] { result = IDYES; });
        return result;
    }
    bool AskPassword(const QString &, QString &) override { return false; }
    void ShowBusy(const QString &) override {}
    void ShowBusyDelayed(const QString &, int) override {}
    void HideBusy() override {}
};

template <typename F> void PumpUntil(F done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One worker thread that runs `job` once per iteration, each time up to its
// OnDone on the GUI thread.
void RunJobToOnDone(benchmark::State &state, std::function<void()> job)
{
    auto *thread = new TProcessThread;
    bool done = false;
    thread->OnJob = std::move(job);
    thread->OnDone = [&](TProcessThread *) { done = true; };
    for (auto _ : state) {
        done = false;
        thread->Run();
        PumpUntil([&] { return done; });
    }
    thread->Stop();
    WaitForStoppedThreads();
}

void RunToOnDone(benchmark::State &state) { RunJobToOnDone(state, [] {}); }
BENCHMARK(RunToOnDone)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void WorkerMsgBox(benchmark::State &state)
{
    InstantUser user;
    IUserInteraction *previous = SetUserInteraction(&user);
    std::atomic<int> answer{0};
    RunJobToOnDone(state, [&] { answer = ShowMsgBox(QStringLiteral("Continue?"), MB_YESNO); });
    SetUserInteraction(previous);
}
BENCHMARK(WorkerMsgBox)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void ConcurrentRunWatcher(benchmark::State &state)
{
    for (auto _ : state) {
        bool done = false;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, [&] { done = true; });
        watcher.setFuture(QtConcurrent::run([] {}));
        PumpUntil([&] { return done; });
    }
}
BENCHMARK(ConcurrentRunWatcher)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
