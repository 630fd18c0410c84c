// Asking the user from any thread, and the password dialog.
#include "UiTestHelpers.h"

#include "foundation/GuiThread.h"
#include "ui/PasswordForm.h"
#include "ui/ProcessThread.h"
#include "ui/ThreadSave.h"
#include "ui/WorkerThreads.h"
#include "ui/html/HtmlLabel.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace uitest;

namespace {
// This is the application object's thread, against which the thread of every box is compared.
QThread *GuiThread() { return QCoreApplication::instance()->thread(); }

// Answers every box by its text until stopped: "yes" texts with Yes, others with No.
class Answerer {
public:
    // The 5 ms timer fires only while the thread that created it processes events, as it does
    // inside PumpUntil.
    Answerer()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (TMBWarnForm *box : OpenMsgBoxes()) {
                if (!box->isVisible() || box->property("answered").toBool())
                    continue;
                // The answered property stops a box that is still visible during its own click
                // from being clicked twice; each tick handles only one box.
                box->setProperty("answered", true);
                boxThreads.push_back(box->thread());
                texts << box->Html();
                // Button 1 gives Yes and button 2 gives No, as the IDYES and IDNO results below
                // show.
                QTest::mouseClick(box->Button(box->Html().contains(QLatin1String("yes")) ? 1 : 2), Qt::LeftButton);
                return;
            }
        });
        timer_.start();
    }
    QTimer timer_;
    std::vector<QThread *> boxThreads;
    QStringList texts;
};
} // namespace

// Constructing TThreadSave installs it as the user interaction. Boxes asked from the GUI thread, a
// kit worker and a plain std::thread all return their answers, and every box lives on the GUI
// thread.
TEST(ThreadSave, BoxesFromEveryThreadShowOnTheGuiThread)
{
    Settings settings;
    TThreadSave save;
    EXPECT_EQ(GetUserInteraction(), &save);
    Answerer answerer;

    // The GUI thread itself.
    EXPECT_EQ(ShowMsgBox(QStringLiteral("say yes"), MB_YESNO), IDYES);

    // A worker thread of the kit.
    auto *worker = new TProcessThread;
    std::atomic<int> fromWorker{-1};
    // "say no" does not contain "yes", so the answerer picks No.
    worker->OnJob = [&] { fromWorker = ShowMsgBox(QStringLiteral("say no"), MB_YESNO); };
    worker->Run();
    // Any other thread, e.g. a transport's reader.
    std::atomic<int> fromPlain{-1};
    std::thread plain([&] { fromPlain = ShowMsgBox(QStringLiteral("say yes please"), MB_YESNO); });
    // The callers block until their boxes are answered, and that needs this thread to keep
    // pumping.
    ASSERT_TRUE(PumpUntil([&] { return fromWorker.load() >= 0 && fromPlain.load() >= 0; }));
    plain.join();
    EXPECT_EQ(fromWorker.load(), IDNO);
    EXPECT_EQ(fromPlain.load(), IDYES);
    for (QThread *t : answerer.boxThreads)
        EXPECT_EQ(t, GuiThread());
    worker->Stop();
    EXPECT_TRUE(WaitForStoppedThreads());
}

// Six threads ask at once, and each answer must match its own text, so queued requests can't
// receive swapped replies. Exactly six boxes appear.
TEST(ThreadSave, SimultaneousCallersEachGetTheirOwnAnswer)
{
    Settings settings;
    TThreadSave save;
    Answerer answerer;
    constexpr int kCallers = 6;
    std::atomic<int> results[kCallers];
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i) {
        results[i] = -1;
        threads.emplace_back([&, i] {
            const QString text = (i % 2 ? QStringLiteral("caller %1 no") : QStringLiteral("caller %1 yes")).arg(i);
            results[i] = ShowMsgBox(text, MB_YESNO);
        });
    }
    ASSERT_TRUE(PumpUntil([&] {
        for (auto &r : results)
            if (r.load() < 0)
                return false;
        return true;
    }));
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kCallers; ++i)
        EXPECT_EQ(results[i].load(), i % 2 ? IDNO : IDYES) << i;
    EXPECT_EQ(answerer.texts.size(), kCallers);
}

// Cancel and Escape return false, a valid password asked from a worker returns true, and each
// invalid password raises a box while the dialog stays open.
TEST(ThreadSave, AskPassword)
{
    Settings settings;
    TThreadSave save;
    auto typeAndOk = [](const QString &typed) {
        return [typed](TPasswordForm *form) {
            form->PasswordAE()->setText(typed);
            QTest::keyClick(form->PasswordAE(), Qt::Key_Return);
        };
    };

    // Cancel: false and empty.
    WhenDialogUp<TPasswordForm>([](TPasswordForm *form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Password Required"));
        EXPECT_EQ(form->PasswordAE()->echoMode(), QLineEdit::Password);
        form->PasswordAE()->setText(QStringLiteral("secret"));
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
    QString password = QStringLiteral("stale");
    EXPECT_FALSE(save.AskPassword(QStringLiteral("SN-1"), password));
    // Cancel also empties the out parameter, dropping both the typed "secret" and the earlier
    // "stale".
    EXPECT_TRUE(password.isEmpty());

    // Escape cancels too.
    WhenDialogUp<TPasswordForm>([](TPasswordForm *form) { QTest::keyClick(form->PasswordAE(), Qt::Key_Escape); });
    EXPECT_FALSE(save.AskPassword(QStringLiteral("SN-1"), password));

    // A good password, asked from a worker thread.
    QString hint;
    WhenDialogUp<TPasswordForm>([&](TPasswordForm *form) {
        hint = form->Hint()->html();
        typeAndOk(QStringLiteral("abcd"))(form);
    });
    std::atomic<bool> done{false};
    bool ok = false;
    QString fromWorker;
    std::thread worker([&] {
        ok = GetUserInteraction()->AskPassword(QStringLiteral("<b>SN</b>&7"), fromWorker);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(fromWorker, QStringLiteral("abcd"));
    // The serial number is text, never mark-up.
    EXPECT_EQ(hint, QStringLiteral("The Vyla device with the serial number <b>&lt;b&gt;SN&lt;/b&gt;&amp;7</b> requires a "
                                   "password (minimum 4 characters) to be connected via Ethernet."));

    // Too short, then invalid characters: a box each, the dialog stays open.
    struct Case {
        QString typed;
        QString message;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("Invalid password\fPassword must have a length of minimum 4 characters.")},
        {QStringLiteral("ab cd"), QStringLiteral("Invalid password\fFound invalid characters in password.")},
        {QStringLiteral("abc\u00e9"), QStringLiteral("Invalid password\fFound invalid characters in password.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString boxHtml;
        bool stillOpen = false;
        WhenDialogUp<TPasswordForm>([&](TPasswordForm *form) {
            // The box's OK click comes first. The check of the form is queued after that click, so
            // it sees the dialog once the box is gone, and the Cancel that follows ends
            // AskPassword.
            WhenBoxUp([&, form](TMBWarnForm *box) {
                boxHtml = box->Html();
                QTest::mouseClick(box->Button(1), Qt::LeftButton);
                QTimer::singleShot(0, form, [&, form] {
                    stillOpen = form->isVisible();
                    QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
                });
            });
            typeAndOk(c.typed)(form);
        });
        QString out;
        EXPECT_FALSE(save.AskPassword(QStringLiteral("SN"), out));
        EXPECT_TRUE(stillOpen);
        const QString body = QStringLiteral("<FONT size=\"8\" color=\"#000000\" face=\"Tahoma\"><BR><BR>");
        QString expected = c.message;
        // The form feed in each message is replaced by the opening font tag and two line breaks,
        // and a closing font tag ends the HTML.
        expected.replace(QLatin1Char('\f'), body);
        EXPECT_EQ(boxHtml, expected + QStringLiteral("</FONT>"));
    }
}

// With no TThreadSave, kit calls made straight from a worker still show their box on the GUI
// thread, and once it is answered IsMsgBoxOpen reports that no box is open.
TEST(ThreadSave, KitFunctionsCalledFromAWorkerAreHandedOver)
{
    Settings settings;
    Answerer answerer;
    std::atomic<int> result{-1};
    std::atomic<bool> open{true}, finished{false};
    std::thread worker([&] {
        result = ShowMsgBoxTitled(QStringLiteral("direct yes"), QStringLiteral("T"), MB_YESNO);
        open = IsMsgBoxOpen();
        finished = true;
    });
    // The GUI thread keeps dispatching until the worker is through with it.
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), IDYES);
    EXPECT_FALSE(open.load());
    ASSERT_EQ(answerer.boxThreads.size(), 1u);
    EXPECT_EQ(answerer.boxThreads[0], GuiThread());
}

// The posted call runs inside KeepUserInterfaceAlive, so the GUI queue is processed before that
// call returns.
TEST(ThreadSave, KeepAliveProcessesEventsOnTheGuiThread)
{
    TThreadSave save;
    bool ran = false;
    PostMainThreadCall([&] { ran = true; });
    KeepUserInterfaceAlive();
    EXPECT_TRUE(ran);
}

// Loops call the keep-alive per item: millions of cheap items, then items
// of a millisecond or two. Either way the queue is pumped while the loop
// runs, and never more than once per 15 ms.
TEST(ThreadSave, KeepAlivePumpsAtMostEvery15MsWhateverAnItemCosts)
{
    TThreadSave save;
    int pumps = 0;
    bool stop = false;
    // A call that posts itself again: each pump runs it once.
    std::function<void()> tick = [&] {
        ++pumps;
        if (!stop)
            PostMainThreadCall(tick);
    };
    PostMainThreadCall(tick);
    QElapsedTimer clock;
    clock.start();
    KeepUserInterfaceAlive();
    // The first keep-alive pumps at once, without waiting 15 ms.
    ASSERT_EQ(pumps, 1);
    while (pumps < 4 && clock.elapsed() < 60000)
        for (int i = 0; i < 100000; ++i)
            KeepUserInterfaceAlive();
    EXPECT_GE(pumps, 4);
    // The limit is one pump per 15 ms plus two spare; for example, 45 ms allows at most 5 pumps.
    EXPECT_LE(pumps, clock.elapsed() / 15 + 2);

    // Slow items right after the cheap ones: still pumped.
    const int before = pumps;
    clock.restart();
    while (pumps < before + 3 && clock.elapsed() < 60000) {
        QElapsedTimer item;
        item.start();
        // Each item busy-waits 1.5 ms, so a 15 ms interval spans ten such items.
        while (item.nsecsElapsed() < 1500000) {
        }
        KeepUserInterfaceAlive();
    }
    EXPECT_GE(pumps, before + 3);
    EXPECT_LE(pumps - before, clock.elapsed() / 15 + 2);
    // This stops the reposting and runs the last posted tick now, while the locals it captures
    // still exist.
    stop = true;
    QCoreApplication::processEvents();
}

// The hourglass of a long operation: on and off from the GUI thread at once,
// from a worker through the hand-over; a scope gives it back on every way out.
TEST(ThreadSave, WaitCursor)
{
    TThreadSave save;
    // Overrides stack, so any left over from earlier code are removed before the checks count
    // them.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    {
        TWaitCursor wait;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // This must not stack a second override: the single restore at the end of the scope leaves
        // none, as checked next.
        SetWaitCursor(true); // a second time: still one override
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // From a worker the change is handed over, so it shows only after the GUI thread processes
    // events.
    std::thread worker([] { SetWaitCursor(true); });
    worker.join();
    for (int i = 0; i < 100 && !QApplication::overrideCursor(); ++i)
        QCoreApplication::processEvents();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // Unwinding through the throw still ends the scope, and afterwards no override remains, not
    // even the one the worker set.
    try {
        TWaitCursor wait;
        throw std::runtime_error("failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ThreadSave, PasswordEditKeepsNineteenCharacters)
{
    // Whether typed or pasted, the edit keeps only the first 19 of the 25 characters.
    TPasswordForm form(nullptr, QByteArray("SN-1"));
    const QString typed = QStringLiteral("abcdefghijklmnopqrstuvwxy"); // 25
    QTest::keyClicks(form.PasswordAE(), typed);
    EXPECT_EQ(form.PasswordAE()->text(), typed.left(19));

    form.PasswordAE()->clear();
    QGuiApplication::clipboard()->setText(typed);
    form.PasswordAE()->paste();
    EXPECT_EQ(form.PasswordAE()->text(), typed.left(19));
}
