/*
 * Tests PostMainThreadCall and the main form message helpers by posting closures from worker
 * threads and from the GUI thread, then dispatching the Qt event loop until the expected effects
 * appear. Posted calls must run on the thread that runs these tests, in each poster's order, and
 * only after the posting code returns. While MainFormMessages reports closing, calls for the main
 * form are dropped and freed, whereas calls for the application and ribbon hint messages still
 * run. PostedCall::LiveCount is compared before and after to show that every call record is
 * released.
 */
#include "foundation/GuiThread.h"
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
    // Each round processes for at most 20 ms so the 10 s limit is checked often.
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checked once more so a condition met during the last round still counts as success.
    return done();
}

void ProcessPending()
{
    // Several rounds because a handler may post further events that only a later round delivers.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Global so the free function CountCall can record runs; the closing test resets it and expects it
// to stay 0.
std::atomic<int> g_counted{0};
void CountCall(int *count)
{
    ++g_counted;
    ++*count;
}

} // namespace

TEST(PostedCall, CallsFromWorkersRunOnTheGuiThreadInEachThreadsOrder)
{
    const int threads = 4, perThread = 500;
    std::mutex lock;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> ran{0}, offThread{0};
    // processEvents is called on this thread, so every posted call must report it as current.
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
    // All workers finish before dispatching, so all 2000 calls are queued together and only their
    // per-thread order can be checked.
    for (std::thread &w : workers)
        w.join();
    // 4 threads times 500 calls gives 2000.
    ASSERT_TRUE(ProcessUntil([&] { return ran == threads * perThread; }));
    EXPECT_EQ(offThread, 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(perThread));
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
    // Every record is freed once its call has run.
    EXPECT_EQ(PostedCall::LiveCount(), 0);
}

TEST(PostedCall, CallPostedFromTheGuiThreadRunsAfterThePosterReturns)
{
    std::vector<QString> order;
    PostMainThreadCall([&] {
        PostMainThreadCall([&] { order.push_back("inner"); });
        order.push_back("outer done");
    });
    // Empty right after posting, so even a post from the GUI thread is queued rather than run
    // inline.
    EXPECT_TRUE(order.empty()) << "ran inside the post";
    ASSERT_TRUE(ProcessUntil([&] { return order.size() == 2; }));
    // The call posted from inside the outer one runs only after the outer call has finished.
    EXPECT_EQ(order, (std::vector<QString>{"outer done", "inner"}));

    int count = 0;
    PostMainThreadCall([&count] { CountCall(&count); });
    PostMainThreadCall([&count] { CountCall(&count); });
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(ProcessUntil([&] { return count == 2; }));
}

TEST(PostedCall, CallsPostedWhileTheMainFormClosesNeverRunAndAreFreed)
{
    // Taken as a baseline because records from other tests may still exist.
    const int before = PostedCall::LiveCount();
    g_counted = 0;
    int count = 0;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            PostMainThreadCall([&count] { CountCall(&count); });
    });
    worker.join();
    auto shared = std::make_shared<int>(0);
    // The shared_ptr capture lets the test see, through use_count, whether the closure was
    // destroyed.
    PostMainThreadCall([shared] { ++*shared; });
    // 50 from the worker plus 1 from here.
    EXPECT_EQ(PostedCall::LiveCount(), before + 51);
    // Events dispatched while closing is set must drop the pending main form calls.
    MainFormMessages::SetClosing(true);
    ProcessPending();
    // Clearing the flag and dispatching again shows the dropped calls do not come back.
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
    const std::vector<TMainFormMessage> messages{TMainFormMessage::RibbonHintWidth, TMainFormMessage::HideRibbonHint,
                                                 TMainFormMessage::MouseWheelRedirect};
    std::vector<std::pair<TMainFormMessage, int>> got;
    for (TMainFormMessage message : messages)
        MainFormMessages::SetHandler(message, [&got, message](int value) { got.push_back({message, value}); });

    // The redirect flag is expected to be true before any change.
    EXPECT_TRUE(MainFormMessages::MouseWheelRedirect());
    SetRibbonHintWidth(-3);
    HideRibbonHint();
    SetMouseWheelRedirect(false);
    ASSERT_TRUE(ProcessUntil([&] { return got.size() == 3; }));
    // Extra rounds so a duplicate delivery would show up in got.
    ProcessPending();
    // HideRibbonHint and SetMouseWheelRedirect(false) each deliver the value 0 to their handlers.
    EXPECT_EQ(got, (std::vector<std::pair<TMainFormMessage, int>>{{TMainFormMessage::RibbonHintWidth, -3},
                                                                   {TMainFormMessage::HideRibbonHint, 0},
                                                                   {TMainFormMessage::MouseWheelRedirect, 0}}));
    EXPECT_FALSE(MainFormMessages::MouseWheelRedirect());
    SetMouseWheelRedirect(true);
    // Sets the flag back to true for later tests.
    ASSERT_TRUE(ProcessUntil([&] { return MainFormMessages::MouseWheelRedirect(); }));

    // A removed handler hears nothing more; the flag still follows.
    for (TMainFormMessage message : messages)
        MainFormMessages::SetHandler(message, nullptr);
    got.clear();
    SetRibbonHintWidth(350);
    SetMouseWheelRedirect(false);
    ASSERT_TRUE(ProcessUntil([&] { return !MainFormMessages::MouseWheelRedirect(); }));
    // Handlers removed with nullptr hear nothing, yet the flag still changed.
    EXPECT_TRUE(got.empty());
    SetMouseWheelRedirect(true);
    ASSERT_TRUE(ProcessUntil([&] { return MainFormMessages::MouseWheelRedirect(); }));

    // -1 gives 200, -2 gives 0, -3 gives the second argument and a non-negative value passes
    // through unchanged.
    EXPECT_EQ(DecodeRibbonHintWidth(-1, 1920), 200);
    EXPECT_EQ(DecodeRibbonHintWidth(-2, 1920), 0);
    EXPECT_EQ(DecodeRibbonHintWidth(-3, 1920), 1920);
    EXPECT_EQ(DecodeRibbonHintWidth(350, 1920), 350);
}

// What the project model's events and the device link rely on: their calls
// outlive the main form's closing, and keep their order among the main
// form's calls.
TEST(PostedCall, CallsForTheApplicationRunWhileTheMainFormCloses)
{
    std::vector<int> hintCodes;
    MainFormMessages::SetHandler(TMainFormMessage::RibbonHintWidth, [&](int code) { hintCodes.push_back(code); });
    std::atomic<int> formRuns{0}, appRuns{0};
    // Closing is set before anything is posted from the worker or the GUI thread.
    MainFormMessages::SetClosing(true);
    std::thread worker([&] {
        PostMainThreadCall([&] { ++formRuns; });
        PostMainThreadCall(TPostTarget::Application, [&] { ++appRuns; });
    });
    worker.join();
    PostMainThreadCall([&] { ++formRuns; });
    PostMainThreadCall(TPostTarget::Application, [&] { ++appRuns; });
    // A ribbon hint sent during closing is still expected to reach its handler.
    SetRibbonHintWidth(-1);
    EXPECT_EQ(appRuns, 0) << "ran inside the post";
    // Two application calls, one from the worker and one from here, plus the single hint.
    ASSERT_TRUE(ProcessUntil([&] { return appRuns == 2 && hintCodes.size() == 1; }));
    ProcessPending();
    MainFormMessages::SetClosing(false);
    MainFormMessages::SetHandler(TMainFormMessage::RibbonHintWidth, nullptr);
    // The main form calls posted during closing never ran, even after the flag was cleared.
    EXPECT_EQ(formRuns, 0);
    EXPECT_EQ(hintCodes, std::vector<int>{-1});

    std::mutex lock;
    std::vector<int> order;
    auto note = [&](int i) {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(i);
    };
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i)
            PostMainThreadCall(i % 3 ? TPostTarget::MainForm : TPostTarget::Application, [&note, i] { note(i); });
    });
    poster.join();
    ASSERT_TRUE(ProcessUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return order.size() == 200;
    }));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(order[size_t(i)], i);
}

TEST(PostedCall, AnErrorOfACallIsShownAndTheQueueGoesOn)
{
    // Collects the texts shown to the user in user.texts.
    vylatest::AnsweringUserInteraction user;
    bool after = false;
    // One throwing call per target, followed by a normal call that must still run.
    PostMainThreadCall([] { throw std::runtime_error("TJavaIDEFrame::Build() - no compiler"); });
    PostMainThreadCall(TPostTarget::Application, [] { throw std::runtime_error("TEEProm::FireChange() - stale page"); });
    PostMainThreadCall([&] { after = true; });
    ASSERT_TRUE(ProcessUntil([&] { return after; }));
    // Each exception's text is shown once, in posting order.
    ASSERT_EQ(user.texts.size(), 2);
    EXPECT_EQ(user.texts[0], "TJavaIDEFrame::Build() - no compiler");
    EXPECT_EQ(user.texts[1], "TEEProm::FireChange() - stale page");
}
