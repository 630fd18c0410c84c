#pragma once
// Runs the GUI thread's events until a condition holds or the time is up;
// answers the condition. Tests wait for what they expect, never for a time.
// The time a test allows is what the work takes on an idle machine with
// room to spare; on a loaded machine the same work takes longer, so every
// limit here grows with the load the machine carries.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

namespace vylatest {

// How much slower than on an idle machine work runs now: one plus the
// runnable processes per core over the last minute, capped.
inline double LoadFactor()
{
    double load = 0;
    if (::getloadavg(&load, 1) != 1)
        return 1;
    const int cores = std::max(1, QThread::idealThreadCount());
    return std::clamp(1.0 + load / cores, 1.0, 20.0);
}

// A limit of `ms` on an idle machine, grown with the machine's load now.
inline int Scaled(int ms) { return int(std::min<double>(double(ms) * LoadFactor(), INT_MAX)); }

// The answer is the check that ended the wait: a condition seen to hold is
// not asked again, since a second look sees a later moment (a program that
// started meanwhile) and a check that acts (kills, reads, takes) acts twice.
inline bool WaitUntil(const std::function<bool()> &pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    int limit = Scaled(ms);
    for (;;) {
        if (pred())
            return true;
        if (t.elapsed() >= limit) {
            // The load may have grown meanwhile: the limit follows it.
            limit = std::max(limit, Scaled(ms));
            if (t.elapsed() >= limit)
                return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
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
