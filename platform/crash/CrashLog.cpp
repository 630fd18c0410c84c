/*
 * Keeps the tail of the program's log in a fixed array, trimmed at UTF-8 character starts. Write
 * formats the line outside the lock, then appends under the mutex. The atomic state_ (Idle,
 * Writing, Frozen) lets Freeze take the text without locking, or learn that a write is under way.
 * Once Frozen, each later Write returns without appending.
 */
#include "platform/crash/CrashLog.h"

#include <QDateTime>

#include <cstring>

namespace {

// The first byte at or after pos that begins a UTF-8 character.
size_t CharacterStart(const char *text, size_t length, size_t pos)
{
    // Skips continuation bytes (10xxxxxx); from the second byte of a 3-byte character it moves 2
    // forward, or to length if only continuations remain.
    while (pos < length && (uint8_t(text[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

} // namespace

TCrashLog::TCrashLog() = default;

TCrashLog &TCrashLog::Instance()
{
    static TCrashLog log;
    return log;
}

void TCrashLog::SetOptions(uint32_t options) { options_ = options & (Stamped | Off | NoSeconds); }

void TCrashLog::Write(const QString &line)
{
    // Read once, so one line uses one consistent set of options.
    const uint32_t options = options_;
    if (options & Off)
        return;
    QByteArray bytes;
    if (options & Stamped) {
        const QString form = (options & NoSeconds) ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                   : QStringLiteral("yyyy-MM-dd HH:mm:ss");
        bytes = QDateTime::currentDateTime().toString(form).toUtf8() + ": ";
    }
    bytes += line.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    // A line longer than the whole log keeps its end.
    size_t size = size_t(bytes.size());
    const char *data = bytes.constData();
    // Keeps only the last kCapacity bytes, moved forward to a character start. Together with
    // length_ ≤ kCapacity, this makes the append fit into the 2×kCapacity array.
    if (size > kCapacity) {
        const size_t start = CharacterStart(data, size, size - kCapacity);
        data += start;
        size -= start;
    }

    std::lock_guard<std::mutex> guard(lock_);
    int expected = Idle;
    // A frozen log drops the line; the state also shows Freeze that this append is under way.
    if (!state_.compare_exchange_strong(expected, Writing))
        return; // frozen by a crash report
    std::memcpy(text_ + length_, data, size);
    length_ += size;
    // Drops the older half at a character start; for example, length 70000 cuts from offset 35000
    // (or the next character start), leaving 35000 bytes.
    if (length_ > kCapacity) {
        const size_t half = CharacterStart(text_, length_, length_ / 2);
        std::memmove(text_, text_ + half, length_ - half);
        length_ -= half;
    }
    state_ = Idle;
}

QByteArray TCrashLog::Text() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return QByteArray(text_, qsizetype(length_));
}

const char *TCrashLog::Freeze(size_t &length)
{
    int expected = Idle;
    // Succeeds from Idle or when already Frozen (a second read); it fails only while a write is
    // under way.
    if (!state_.compare_exchange_strong(expected, Frozen) && expected != Frozen) {
        length = 0;
        return nullptr;
    }
    length = length_;
    return text_;
}

void CrashLog(const QString &line) { TCrashLog::Instance().Write(line); }
