#include "graphics/import/dialog/PictureWorkRunner.h"

#include "foundation/GuiThread.h"
#include "ui/BatchInputGate.h"
#include "ui/ProcessThread.h"
#include "ui/ShowWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QSemaphore>
#include <QTimer>

#include <memory>

namespace {

// How long the GUI thread simply waits for a step before it turns events.
constexpr int QuickStepMs = 100;
constexpr int BalloonDelayMs = 300;

QString BalloonText(const QString &text, int permille)
{
    return QStringLiteral("%1... %2 %<br><FONT color=\"#6A6A6A\">Press Escape to cancel.</FONT>")
        .arg(text.toHtmlEscaped(), QString::number(permille / 10));
}

} // namespace

bool RunPictureWorkOnWorker(const QString &text, const std::shared_ptr<TPictureWork> &work,
                            const std::function<void()> &job)
{
    // Off the GUI thread, or without an application, nothing waits for events.
    if (!IsGuiThread() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        job();
        return !work->Cancelled();
    }
    auto *thread = new TProcessThread;
    auto ended = std::make_shared<QSemaphore>(0);
    thread->OnJob = [job, ended] {
        job();
        ended->release();
    };
    thread->Run();
    // Most pictures take a moment: the caller goes on without an event loop
    // turning under it (no input, timer or repaint runs in between).
    if (ended->tryAcquire(1, QuickStepMs)) {
        thread->Stop();
        return !work->Cancelled();
    }
    QEventLoop loop;
    bool finished = false;
    thread->OnDone = [&finished, &loop](TProcessThread *) {
        finished = true;
        loop.quit();
    };
    if (ended->available() > 0) // ended just now, before its report was asked for
        finished = true;

    std::unique_ptr<TShowWait> ownBalloon;
    TShowWait *balloon = TShowWait::Instance();
    bool balloonShown = false;
    QTimer progress;
    progress.setInterval(150);
    QObject::connect(&progress, &QTimer::timeout, &loop, [&] {
        if (!balloon) {
            ownBalloon = std::make_unique<TShowWait>(QApplication::activeWindow());
            balloon = ownBalloon.get();
        }
        balloon->Show(BalloonText(text, work->Permille()));
        balloonShown = true;
    });
    // A quick step shows no balloon at all.
    QTimer::singleShot(BalloonDelayMs - QuickStepMs, &loop, [&progress] { progress.start(); });
    progress.setSingleShot(false);

    // No window goes away under the waiting caller.
    TUserInputHold hold(
        [&] {
            work->Cancel();
            loop.quit();
        },
        true);
    while (!finished && !work->Cancelled())
        loop.exec();
    progress.stop();
    if (balloonShown && balloon)
        balloon->Hide();
    // A cancelled step runs on to its end unseen; the thread frees itself.
    thread->Stop();
    return finished && !work->Cancelled();
}

void InstallPictureWorkRunner()
{
    if (!HasPictureWorkRunner())
        SetPictureWorkRunner(&RunPictureWorkOnWorker);
}
