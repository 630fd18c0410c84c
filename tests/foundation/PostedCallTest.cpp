/*
 * Tests PostMainThreadCall and the main-form message helpers under a running Qt event loop. Calls
 * posted from worker threads or from the GUI thread must run later on the GUI thread and keep each
 * poster's order. They must be dropped and freed while MainFormMessages is closing, and one call
 * that throws must not stop the queue. ProcessUntil and ProcessPending pump the loop.
 * PostedCall::LiveCount tracks the call records still held, so a test can check that none are left
 * over.
 */
#include "foundation/PostedCall.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Dispatches events until the condition holds or 10 s have passed.
template <class Condition>
bool ProcessUntil(Condition done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checks the condition once more after the loop, so a condition that became true during the
    // last pump still counts when the 10 s have run out.
    return done();
}

// Runs five rounds of dispatch without waiting, so events posted while earlier ones were handled
// are delivered too. It is used where a test must show that something did not happen.
void ProcessPending()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Counts every CountCall run in any test, while the context int counts only the runs for one
// caller.
std::atomic<int> g_counted{0};
void CountCall(void *context)
{
    ++g_counted;
    ++*static_cast<int *>(context);
}

} // namespace

// 4 threads post 500 calls each and are all joined before any event is processed, so 2000 calls
// wait in the queue. Each call records its index under the mutex, and every thread's list must
// come out as 0..499.
TEST(PostedCall, CallsFromWorkersRunOnTheGuiThreadInEachThreadsOrder)
{
    const int threads = 4, perThread = 500;
    std::mutex lock;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> ran{0}, offThread{0};
    QThread *gui = QThread::currentThread();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                PostMainThreadCall([&, t, i] {
                    if (QThread::currentThread() != gui)
                        ++offThread;
                    std::lock_guard<std::mutex> guard(lock);
                    seen[t].push_back(i);
                    ++ran;
                });
        });
    for (std::thread &w : workers)
        w.join();
    ASSERT_TRUE(ProcessUntil([&] { return ran == threads * perThread; }));
    EXPECT_EQ(offThread, 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(perThread));
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
    // Every record is released once its call has run.
    EXPECT_EQ(PostedCall::LiveCount(), 0);
}

TEST(PostedCall, CallPostedFromTheGuiThreadRunsAfterThePosterReturns)
{
    std::vector<QString> order;
    // The outer call posts the inner one while it runs. The inner one must wait until the outer
    // one has returned, giving "outer done" before "inner".
    PostMainThreadCall([&] {
        PostMainThreadCall([&] { order.push_back("inner"); });
        order.push_back("outer done");
    });
    // Posting from the GUI thread only queues the call, even outside the event loop.
    EXPECT_TRUE(order.empty()) << "ran inside the post";
    ASSERT_TRUE(ProcessUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<QString>{"outer done", "inner"}));

    int count = 0;
    // Function-pointer form: the void pointer is handed to CountCall as it is.
    PostMainThreadCall(&CountCall, &count);
    PostMainThreadCall(&CountCall, &count);
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(ProcessUntil([&] { return count == 2; }));
}

TEST(PostedCall, CallsPostedWhileTheMainFormClosesNeverRunAndAreFreed)
{
    const int before = PostedCall::LiveCount();
    g_counted = 0;
    int count = 0;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            PostMainThreadCall(&CountCall, &count);
    });
    worker.join();
    // A closure holding a shared_ptr, so its release can be seen in use_count.
    auto shared = std::make_shared<int>(0);
    PostMainThreadCall([shared] { ++*shared; });
    // 50 function-pointer posts plus this one closure make 51 live records.
    EXPECT_EQ(PostedCall::LiveCount(), before + 51);
    // Calls dispatched while closing are discarded rather than run. The pump after clearing the
    // flag shows they were not merely held back.
    MainFormMessages::SetClosing(true);
    ProcessPending();
    MainFormMessages::SetClosing(false);
    ProcessPending();
    EXPECT_EQ(g_counted, 0);
    EXPECT_EQ(*shared, 0);
    // The closure's captures were released with its record.
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(PostedCall::LiveCount(), before);
}

TEST(PostedCall, MainFormMessagesReachTheirHandlers)
{
    std::vector<std::pair<int, intptr_t>> got;
    // Each handler records its message and the l argument. It captures the local got, so the
    // handlers are removed again before got goes away.
    for (int message : {int(WM_DEVICE_DATA), int(WM_RIBBON_HINT_WIDTH), int(WM_HIDE_RIBBON_HINT),
                        int(WM_MOUSE_WHEEL_REDIRECT)})
        MainFormMessages::SetHandler(message, [&got, message](intptr_t, intptr_t l) { got.push_back({message, l}); });

    EXPECT_TRUE(MainFormMessages::MouseWheelRedirect());
    PostMainFormMessage(WM_DEVICE_DATA, 0, 17);
    // The width reaches the handler as l unchanged (-3). HideRibbonHint sends l = 0, and
    // SetMouseWheelRedirect(false) sends 0 and also turns MainFormMessages::MouseWheelRedirect
    // off.
    SetRibbonHintWidth(-3);
    HideRibbonHint();
    SetMouseWheelRedirect(false);
    PostMainFormMessage(WM_POSTED_CALL, 0, 0); // not a message that can be posted this way
    // The extra pump after the four arrivals shows that the WM_POSTED_CALL post delivers nothing
    // further.
    ASSERT_TRUE(ProcessUntil([&] { return got.size() == 4; }));
    ProcessPending();
    EXPECT_EQ(got, (std::vector<std::pair<int, intptr_t>>{
                       {WM_DEVICE_DATA, 17}, {WM_RIBBON_HINT_WIDTH, -3}, {WM_HIDE_RIBBON_HINT, 0},
                       {WM_MOUSE_WHEEL_REDIRECT, 0}}));
    EXPECT_FALSE(MainFormMessages::MouseWheelRedirect());
    SetMouseWheelRedirect(true);
    ASSERT_TRUE(ProcessUntil([&] { return MainFormMessages::MouseWheelRedirect(); }));

    for (int message : {int(WM_DEVICE_DATA), int(WM_RIBBON_HINT_WIDTH), int(WM_HIDE_RIBBON_HINT),
                        int(WM_MOUSE_WHEEL_REDIRECT)})
        MainFormMessages::SetHandler(message, nullptr);

    // DecodeRibbonHintWidth gives 200 for -1, 0 for -2 and the passed full width (1920 here) for
    // -3, and it returns a non-negative width as it is.
    EXPECT_EQ(DecodeRibbonHintWidth(-1, 1920), 200);
    EXPECT_EQ(DecodeRibbonHintWidth(-2, 1920), 0);
    EXPECT_EQ(DecodeRibbonHintWidth(-3, 1920), 1920);
    EXPECT_EQ(DecodeRibbonHintWidth(350, 1920), 350);
}

TEST(PostedCall, AnErrorOfACallIsShownAndTheQueueGoesOn)
{
    // AnsweringUserInteraction collects the texts shown to the user in texts.
    vylatest::AnsweringUserInteraction user;
    bool after = false;
    PostMainThreadCall([] { throw std::runtime_error("TJavaIDEFrame::Build() - no compiler"); });
    PostMainThreadCall([&] { after = true; });
    // The second call still runs after the first one threw, and the exception's what() text is
    // shown exactly once.
    ASSERT_TRUE(ProcessUntil([&] { return after; }));
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_EQ(user.texts[0], "TJavaIDEFrame::Build() - no compiler");
}
