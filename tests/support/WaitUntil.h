#pragma once
// Runs the GUI thread's events until a condition holds or the time is up;
// answers the condition. Tests wait for what they expect, never for a time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace vylatest {

inline bool WaitUntil(const std::function<bool()> &pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return pred();
}

// Delivers what other threads posted to this one, for the few rounds a
// queued chain of hand-overs needs; for tests with no condition to wait on.
inline void Drain()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace vylatest
