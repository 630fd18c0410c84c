// Worker threads and the threaded timer, with real threads and the real
// event loop. Only lower bounds and generous waits on time.
#include "UiTestHelpers.h"

#include "foundation/Error.h"
#include "foundation/GuiThread.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/ProcessThread.h"
#include "ui/ThreadedTimer.h"
#include "ui/WorkerThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using uitest::PumpFor;
using uitest::PumpUntil;

QThread *GuiThread() { return QCoreApplication::instance()->thread(); }

class ThreadsEnd : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(WaitForStoppedThreads(5000)); }
};

} // namespace

using ProcessThread = ThreadsEnd;
using ThreadedTimer = ThreadsEnd;

TEST_F(ProcessThread, JobRunsOffOrOnTheGuiThreadAndCompletesOnIt)
{
    auto *thread = new TProcessThread;
    QThread *jobThread = nullptr;
    QThread *doneThread = nullptr;
    int done = 0;
    thread->OnJob = [&] { jobThread = QThread::currentThread(); };
    thread->OnDone = [&](TProcessThread *sender) {
        EXPECT_EQ(sender, thread);
        doneThread = QThread::currentThread();
        ++done;
    };
    thread->Run(false);
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_NE(jobThread, GuiThread());
    EXPECT_EQ(doneThread, GuiThread());
    EXPECT_TRUE(thread->IsBusy());

    thread->Run(true); // SyncJob: the job itself on the GUI thread
    ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
    EXPECT_EQ(jobThread, GuiThread());

    // Without a job the completion still arrives.
    thread->OnJob = nullptr;
    thread->Run(false);
    ASSERT_TRUE(PumpUntil([&] { return done == 3; }));
    thread->Stop();
}

TEST_F(ProcessThread, RunDuringAPassIsAbsorbed)
{
    auto *thread = new TProcessThread;
    std::atomic<bool> release{false};
    std::atomic<int> jobs{0};
    int done = 0;
    thread->OnJob = [&] {
        ++jobs;
        while (!release.load())
            QThread::msleep(1);
    };
    thread->OnDone = [&](TProcessThread *) { ++done; };
    thread->Run();
    ASSERT_TRUE(PumpUntil([&] { return jobs.load() == 1; }));
    thread->Run(); // absorbed: the pass clears the request when it ends
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    PumpFor(200);
    EXPECT_EQ(jobs.load(), 1);
    EXPECT_EQ(done, 1);
    thread->Stop();
}

TEST_F(ProcessThread, NothingArrivesAfterStop)
{
    // A job that is still running when the owner stops the thread: its
    // completion must not reach the (forgotten) owner.
    auto *thread = new TProcessThread;
    std::atomic<bool> started{false}, release{false};
    int done = 0;
    thread->OnJob = [&] {
        started = true;
        while (!release.load())
            QThread::msleep(1);
    };
    thread->OnDone = [&](TProcessThread *) { ++done; };
    thread->Run();
    ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    thread->Stop();
    thread->Stop(); // a second Stop on a terminated thread does nothing
    release = true;
    EXPECT_TRUE(WaitForStoppedThreads(5000));
    EXPECT_EQ(done, 0);

    // Stop right after Run: the woken thread runs no completion either.
    for (int i = 0; i < 20; ++i) {
        auto *t = new TProcessThread;
        t->OnDone = [&](TProcessThread *) { ++done; };
        t->Run();
        t->Stop();
    }
    EXPECT_TRUE(WaitForStoppedThreads(5000));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(LiveWorkerThreadCount(), 0);
}

TEST_F(ProcessThread, StopInsideOnDoneEndsTheThread)
{
    auto *thread = new TProcessThread;
    int done = 0;
    thread->OnJob = [] {};
    thread->OnDone = [&](TProcessThread *sender) {
        ++done;
        sender->Stop();
    };
    thread->Run();
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_TRUE(PumpUntil([] { return LiveWorkerThreadCount() == 0; }));
    EXPECT_EQ(done, 1);
}

TEST_F(ProcessThread, ProgressFromTheJobRunsOnTheGuiThread)
{
    auto *thread = new TProcessThread;
    std::vector<int> seen;
    int done = 0;
    thread->OnJob = [&] {
        for (int p = 0; p <= 100; p += 25)
            RunOnGuiThread([&, p] {
                EXPECT_EQ(QThread::currentThread(), GuiThread());
                seen.push_back(p);
            });
    };
    thread->OnDone = [&](TProcessThread *) { ++done; };
    thread->Run();
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_EQ(seen, (std::vector<int>{0, 25, 50, 75, 100}));
    thread->Stop();
}

TEST_F(ProcessThread, AJobThatThrowsIsReportedAndTheThreadCarriesOn)
{
    vylatest::AnsweringUserInteraction user;
    auto *thread = new TProcessThread;
    int done = 0;
    thread->OnJob = [] { throw EVylaError(QStringLiteral("TFlashIO::Write()"), QStringLiteral("device gone")); };
    thread->OnDone = [&](TProcessThread *) { ++done; };
    thread->Run();
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].contains(QStringLiteral("TFlashIO::Write() - device gone")));
    EXPECT_EQ(user.lastFlags, unsigned(MB_ICONHAND));
    thread->OnJob = [] {};
    thread->Run();
    ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
    thread->Stop();
}

TEST(GuiThreadHandOver, ExceptionsComeBackToTheCaller)
{
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            RunOnGuiThread([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error &e) {
            caught = std::string(e.what()) == "boom";
        }
    });
    PumpUntil([&] { return caught.load(); });
    worker.join();
    EXPECT_TRUE(caught.load());
}

TEST_F(ThreadedTimer, OneTickOnTheGuiThreadNoEarlierThanTheInterval)
{
    auto *timer = new TThreadedTimer;
    int ticks = 0;
    QThread *tickThread = nullptr;
    QElapsedTimer clock;
    qint64 at = 0;
    timer->OnTimer = [&](TThreadedTimer *) {
        ++ticks;
        tickThread = QThread::currentThread();
        at = clock.elapsed();
    };
    clock.start();
    timer->Start(100, true);
    ASSERT_TRUE(PumpUntil([&] { return ticks == 1; }));
    EXPECT_GE(at, 100);
    EXPECT_EQ(tickThread, GuiThread());
    PumpFor(250);
    EXPECT_EQ(ticks, 1); // one-shot
    timer->Stop();
}

TEST_F(ThreadedTimer, StopDuringTheSleepGivesNoTick)
{
    auto *timer = new TThreadedTimer;
    int ticks = 0;
    timer->OnTimer = [&](TThreadedTimer *) { ++ticks; };
    timer->Start(100, true);
    PumpFor(20);
    timer->Stop();
    EXPECT_TRUE(WaitForStoppedThreads(5000));
    PumpFor(50);
    EXPECT_EQ(ticks, 0);
}

TEST_F(ThreadedTimer, StartDuringTheSleepIsAbsorbedAndReArmingFromTheTickWorks)
{
    auto *timer = new TThreadedTimer;
    int ticks = 0;
    timer->OnTimer = [&](TThreadedTimer *) { ++ticks; };
    timer->Start(150, true);
    PumpFor(30);
    timer->Start(150, true); // absorbed by the running sleep
    ASSERT_TRUE(PumpUntil([&] { return ticks == 1; }));
    PumpFor(400);
    EXPECT_EQ(ticks, 1);

    // Re-arming from inside the tick, three times.
    int chained = 0;
    timer->OnTimer = [&](TThreadedTimer *sender) {
        if (++chained < 3)
            sender->Start(20, true);
    };
    timer->Start(20, true);
    ASSERT_TRUE(PumpUntil([&] { return chained == 3; }));
    timer->Stop();
}

TEST_F(ThreadedTimer, StopRightAfterATickAlwaysEndsTheThread)
{
    // Stop lands while the timer thread goes back to wait: it must still end.
    for (int i = 0; i < 200; ++i) {
        auto *timer = new TThreadedTimer;
        bool ticked = false;
        const bool inside = i % 2 == 0;
        timer->OnTimer = [&, inside](TThreadedTimer *sender) {
            ticked = true;
            if (inside)
                sender->Stop();
        };
        timer->Start(1, true);
        ASSERT_TRUE(PumpUntil([&] { return ticked; }));
        if (!inside)
            timer->Stop();
    }
    EXPECT_TRUE(WaitForStoppedThreads(5000));
    for (int i = 0; i < 200; ++i) {
        auto *thread = new TProcessThread;
        bool done = false;
        thread->OnDone = [&](TProcessThread *) { done = true; };
        thread->Run();
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        thread->Stop();
    }
    EXPECT_TRUE(WaitForStoppedThreads(5000));
    EXPECT_EQ(LiveWorkerThreadCount(), 0);
}

