#pragma once
// The reporter log: the last lines of the program's log kept in memory, so
// that a crash report can carry them. The debug log (foundation/Dump.h)
// forwards every line it writes; CrashLog adds one line of its own.
//
// The text is UTF-8 and holds at most 65,536 bytes: a line that would pass
// that drops the older half of the text at once. Writers take a lock; the
// crash handler reads the text without one (see TCrashLog::Freeze).
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class TCrashLog {
public:
    // Option bits; every other bit is ignored.
    enum : uint32_t {
        Stamped = 1,    // each line begins with "yyyy-MM-dd HH:mm:ss: " (local time)
        Off = 4,        // writes do nothing
        NoSeconds = 32, // the stamp without seconds
    };
    static constexpr size_t kCapacity = 65536;

    TCrashLog();
    TCrashLog(const TCrashLog &) = delete;
    TCrashLog &operator=(const TCrashLog &) = delete;

    // The process's one log, which the crash handler reads.
    static TCrashLog &Instance();

    // Appends one line; a line without a line end gets "\n".
    void Write(const QString &line);

    // For the crash handler, which may run on any thread at any moment and
    // must neither lock nor allocate: stops every later write and gives the
    // text, or null while a write is under way (the faulting thread may be
    // that writer).
    const char *Freeze(size_t &length);

    // Test window: lets the tests look inside; the program does not call these.
    void SetOptions(uint32_t options);
    // A copy of the text.
    QByteArray Text() const;

private:
    enum State : int { Idle, Writing, Frozen };
    mutable std::mutex lock_;
    std::atomic<int> state_{Idle};
    std::atomic<uint32_t> options_{0};
    // Twice the capacity, so that appending never reallocates: a line is
    // cut to the capacity before it is added.
    char text_[2 * kCapacity];
    size_t length_ = 0;
};

// TCrashLog::Instance().Write(line).
void CrashLog(const QString &line);
