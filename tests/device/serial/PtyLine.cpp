/*
 * Opens a pseudo-terminal pair at construction and drives its master side for the tests. WriteFar
 * and ReadFar move bytes through the non-blocking master with poll-based waits and deadlines.
 * StartPump instead runs a background thread that reads the master and hands each chunk to a
 * callback. The pump thread reads master_ without a lock, so HangUp and the destructor both call
 * StopPump to join it before the master is closed.
 */
#include "tests/device/serial/PtyLine.h"

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace vylatest {

PtyLine::PtyLine()
{
    char name[256] = {};
    // On failure both descriptors become -1, so ok() reports false, WriteFar returns false and
    // ReadFar returns an empty array.
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyLine::~PtyLine()
{
    // Joining first keeps the pump thread from polling or reading a descriptor while it is being
    // closed.
    StopPump();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool PtyLine::WriteFar(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (left > 0) {
        if (master_ < 0)
            return false;
        const ssize_t n = ::write(master_, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            // A slow reader is no stalled line: the limit counts from the
            // last progress.
            giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            continue;
        }
        // EAGAIN (the non-blocking master has no room) and EINTR fall through to the wait; any
        // other error ends the write with false.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        // The result of poll is not checked; the loop relies on the deadline above to end a line
        // that never drains.
        pollfd f{master_, POLLOUT, 0};
        ::poll(&f, 1, 20);
    }
    return true;
}

QByteArray PtyLine::ReadFar(int ms)
{
    QByteArray out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (master_ >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            break;
        pollfd f{master_, POLLIN, 0};
        // The extra millisecond keeps a remainder that truncates to 0 ms, such as 0.4 ms, from
        // becoming a zero-timeout poll that spins.
        const int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
        // Timeouts and interrupted polls go back to the deadline check at the top of the loop.
        if (::poll(&f, 1, wait) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

void PtyLine::StartPump(std::function<void(const QByteArray &)> fn)
{
    // Joining any earlier pump keeps a single thread reading the master.
    StopPump();
    stop_ = false;
    pump_ = std::thread([this, fn] {
        while (!stop_.load()) {
            pollfd f{master_, POLLIN, 0};
            if (::poll(&f, 1, 20) <= 0)
                continue;
            if (f.revents & (POLLHUP | POLLERR)) {
                // No slave open: nothing to read; do not spin on it.
                ::usleep(5000);
                // When POLLIN is also set, data still waiting is read after the pause.
                if (!(f.revents & POLLIN))
                    continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            // fn runs on the pump thread, not on the caller's thread.
            if (n > 0)
                fn(QByteArray(buffer, int(n)));
        }
    });
}

void PtyLine::StopPump()
{
    // The flag is checked on every loop, so join waits at most about one 20 ms poll plus any time
    // fn takes.
    stop_ = true;
    if (pump_.joinable())
        pump_.join();
}

void PtyLine::HangUp()
{
    StopPump();
    if (master_ >= 0)
        ::close(master_);
    // The slave stays open; only the far side goes away.
    master_ = -1;
}

} // namespace vylatest
