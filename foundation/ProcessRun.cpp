/*
 * Runs a prepared QProcess inside a local event loop that ends when the process finishes, fails to
 * start, or a single-shot timer expires. A process still running after that is killed.
 */
#include "foundation/ProcessRun.h"

#include <QEventLoop>
#include <QTimer>

bool RunProcessWithin(QProcess &process, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start();
    limit.start(limitMs);
    // A start that fails at once leaves the process NotRunning, so the loop is skipped.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    // Reached only when the process is no longer running. A start failure still counts as false.
    return process.error() != QProcess::FailedToStart;
}
