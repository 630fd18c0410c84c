/*
 * Keeps one process-wide atomic count of self-freeing threads, raised and lowered by their
 * constructors and destructors. Shut-down can wait for the count to reach zero while events are
 * pumped. Exceptions that escaped a job are turned into a log line and an error message box.
 */
#include "ui/WorkerThreads.h"

#include "foundation/Dump.h"
#include "foundation/Error.h"
#include "foundation/UserInteraction.h"
#include "ui/html/HtmlLayout.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <exception>

namespace {
std::atomic<int> liveThreads{0};
}

int LiveWorkerThreadCount() { return liveThreads.load(); }

bool WaitForStoppedThreads(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (liveThreads.load() > 0 && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Deferred deletions are sent explicitly because a finished thread frees itself through
        // deleteLater, and only its destructor lowers the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (liveThreads.load() > 0)
            QThread::msleep(1);
    }
    if (liveThreads.load() > 0) {
        const QString text = QStringLiteral("Worker threads still running at shut-down: %1").arg(liveThreads.load());
        DebugLogWhenOn(text);
        qWarning().noquote() << text;
        return false;
    }
    return true;
}

namespace vylaui_detail {

void WorkerThreadCreated() { ++liveThreads; }
void WorkerThreadDestroyed() { --liveThreads; }

void ReportJobException(const char *origin, const std::exception_ptr &error)
{
    QString text;
    try {
        // Rethrown only to sort the error by type: program errors keep their own text, others are
        // prefixed with origin.
        std::rethrow_exception(error);
    } catch (const EVylaError &e) {
        text = e.Text();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(origin) + QStringLiteral(" - ") + QString::fromUtf8(e.what());
    } catch (...) {
        text = QString::fromUtf8(origin) + QStringLiteral(" - unknown error");
    }
    DebugLogWhenOn(text);
    qWarning().noquote() << text;
    ShowMsgBox(QStringLiteral("Error\f") + EscapeHtml(text), MB_ICONHAND);
}

} // namespace vylaui_detail
