/*
 * Carries fixed-size records between processes of one user through Unix datagram sockets in a
 * private runtime folder. A listener binds one socket under the slot name, or joins a group: one
 * socket per thread, listed by thread id in a shared-memory member table guarded by a flock lock
 * file. A sender tries the single socket first and otherwise sends to every live member of the
 * group. Records travel little-endian and are accepted only when the kernel reports the same user.
 * Dead members are reclaimed whenever the table is touched under the lock, and the last member to
 * leave removes the table and the lock file.
 */
#include "platform/SharedMailslot.h"

#include <QDir>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// Requires a non-empty path shorter than sun_path, so the zeroed buffer keeps a terminating zero.
bool MakeAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray bytes = Native(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || bytes.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// Whether a datagram socket listens at path: a socket file whose owner has
// gone refuses the connection.
bool SocketAlive(const QString &path)
{
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Without a socket to probe with, the path counts as alive so nothing gets removed; only a
    // refused connection or a missing file mean dead, and any other error counts as alive.
    if (fd < 0)
        return true;
    int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    int err = errno;
    ::close(fd);
    if (rc == 0)
        return true;
    return !(err == ECONNREFUSED || err == ENOENT);
}

uint32_t GetU32(const uint8_t *table, int offset)
{
    uint32_t v;
    std::memcpy(&v, table + offset, 4);
    return qFromLittleEndian(v);
}

void PutU32(uint8_t *table, int offset, uint32_t value)
{
    value = qToLittleEndian(value);
    std::memcpy(table + offset, &value, 4);
}

// Slot k's thread id sits at byte 4 + 4k, e.g. slot 1 at byte 8; byte 0 holds the owner's slot
// number, 0 for none.
uint32_t SlotTid(const uint8_t *table, int k) { return GetU32(table, 4 + 4 * k); }
void SetSlotTid(uint8_t *table, int k, uint32_t tid) { PutU32(table, 4 + 4 * k, tid); }

// Passes the owner field on to the lowest slot still taken when its slot
// became free.
void FixOwner(uint8_t *table)
{
    uint32_t owner = GetU32(table, 0);
    // The owner stays while it is a valid slot number whose slot is taken; otherwise the lowest
    // taken slot becomes owner, e.g. owner 2 freed with slots 3 and 5 taken gives 3, and 0 when
    // every slot is empty.
    if (owner >= 1 && owner <= static_cast<uint32_t>(kGroupSlots) && SlotTid(table, static_cast<int>(owner)) != 0)
        return;
    uint32_t next = 0;
    for (int k = 1; k <= kGroupSlots; ++k) {
        if (SlotTid(table, k) != 0) {
            next = static_cast<uint32_t>(k);
            break;
        }
    }
    PutU32(table, 0, next);
}

// The group lock: flock on the lock file, waiting at most kGroupLockWaitMs.
// The kernel releases the lock of a holder that dies.
class TGroupLock {
public:
    // Retries a non-blocking flock every 2 ms until the lock is held or the wait runs out; Held()
    // reports the outcome.
    explicit TGroupLock(const QString &path) : path_(Native(path))
    {
        const uint32_t start = TSharedMailslot::MonotonicTick();
        while (!held_) {
            if (fd_ < 0) {
                // O_NOFOLLOW refuses a symlink at the lock path.
                fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
                if (fd_ < 0)
                    return;
            }
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                // The last member removes the lock file under the lock: a
                // lock had on a removed file guards nothing, so take the
                // file that is there now.
                if (StillNamed()) {
                    held_ = true;
                    break;
                }
                ::close(fd_);
                fd_ = -1;
                continue;
            }
            // Other errors end the wait at once, leaving the lock not held.
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            // Unsigned subtraction keeps the elapsed time right across the tick's wraparound.
            if (TSharedMailslot::MonotonicTick() - start >= static_cast<uint32_t>(kGroupLockWaitMs))
                break;
            ::usleep(2000);
        }
        if (!held_ && fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Unlocks and closes only when a descriptor is left; a constructor that failed has already
    // closed its own.
    ~TGroupLock()
    {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    bool Held() const { return held_; }
    // Removes the lock file while the lock is held (the group is empty).
    void RemoveFile()
    {
        if (held_)
            ::unlink(path_.constData());
    }

private:
    // The same device and inode under the path as on the open descriptor means the lock is held on
    // the file currently named.
    bool StillNamed() const
    {
        struct stat named, held;
        return ::lstat(path_.constData(), &named) == 0 && ::fstat(fd_, &held) == 0 && named.st_dev == held.st_dev
               && named.st_ino == held.st_ino;
    }

    QByteArray path_;
    int fd_ = -1;
    bool held_ = false;
};

// Maps a group's member table; with create the object is made when
// missing. Refused unless it belongs to this user with mode 0600.
uint8_t *MapTable(const QString &group, bool create, QString *error)
{
    const QByteArray name = Native(TSharedMailslot::GroupTableName(group));
    // The object's name carries the user id; readers and senders pass create as false, so they
    // never make a table.
    int fd = ::shm_open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("the member table cannot be opened: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    struct stat st;
    // The owner must be this user and the mode exactly 0600; anything else is refused before
    // mapping.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 0777) != 0600) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("the member table does not belong to this user alone");
        return nullptr;
    }
    // A new object has size 0 and is grown here; a larger one is left as it is.
    if (st.st_size < kGroupTableSize && ::ftruncate(fd, kGroupTableSize) != 0) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("the member table cannot be sized");
        return nullptr;
    }
    // The descriptor is closed right after; the mapping stays valid until munmap.
    void *p = ::mmap(nullptr, kGroupTableSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        if (error)
            *error = QStringLiteral("the member table cannot be mapped");
        return nullptr;
    }
    return static_cast<uint8_t *>(p);
}

// Clears the entries whose socket is gone (and the own thread's leftover
// entry), removing their socket files. Call under the group lock.
void ReclaimStale(uint8_t *table, const QString &dir, const QString &group, uint32_t ownTid, int ownSlot)
{
    for (int k = 1; k <= kGroupSlots; ++k) {
        const uint32_t tid = SlotTid(table, k);
        // ownSlot is skipped; an entry with the own thread id in another slot is cleared without
        // unlinking, since that socket path is the one this thread now holds.
        if (tid == 0 || k == ownSlot)
            continue;
        const QString path = dir + QLatin1Char('/') + TSharedMailslot::MemberName(group, tid);
        if (tid == ownTid || !SocketAlive(path)) {
            SetSlotTid(table, k, 0);
            if (tid != ownTid)
                ::unlink(Native(path).constData());
        }
    }
    FixOwner(table);
}

enum class SendResult { Sent, Gone, Failed };

// A socket to send from: the receiver learns the sender's credentials from
// the kernel; a full receiver makes a send give up after a second.
int MakeSendSocket()
{
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // A full receiver blocks a send for at most one second before it fails.
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

SendResult SendTo(int fd, const QString &path, const slot_message_t &record)
{
    sockaddr_un address;
    if (fd < 0 || !MakeAddress(path, address))
        return SendResult::Failed;
    ssize_t n;
    do {
        n = ::sendto(fd, &record, sizeof record, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } while (n < 0 && errno == EINTR);
    // A short send counts as Failed; ECONNREFUSED or ENOENT mean no listener at path.
    if (n == static_cast<ssize_t>(sizeof record))
        return SendResult::Sent;
    if (errno == ECONNREFUSED || errno == ENOENT)
        return SendResult::Gone;
    return SendResult::Failed;
}

slot_message_t ToWire(slot_message_t record)
{
    record.type = qToLittleEndian(record.type);
    record.sender = qToLittleEndian(record.sender);
    record.target = qToLittleEndian(record.target);
    record.value = qToLittleEndian(record.value);
    for (char16_t &c : record.text)
        c = qToLittleEndian(c);
    return record;
}

void FromWire(slot_message_t &record)
{
    record.type = qFromLittleEndian(record.type);
    record.sender = qFromLittleEndian(record.sender);
    record.target = qFromLittleEndian(record.target);
    record.value = qFromLittleEndian(record.value);
    for (char16_t &c : record.text)
        c = qFromLittleEndian(c);
    // Forces a zero after the last usable character, whatever the sender put there.
    record.text[kSlotTextMax] = 0;
}

enum class ReadResult { Got, Dropped, Empty, Error };

} // namespace

QString slot_message_t::Text() const
{
    int n = 0;
    // Stops at the first zero or after kSlotTextMax characters.
    while (n < kSlotTextMax && text[n] != 0)
        ++n;
    return QString::fromUtf16(text, n);
}

TSharedMailslot::TSharedMailslot() : startTick_(MonotonicTick()) {}

TSharedMailslot::~TSharedMailslot() { Close(); }

uint32_t TSharedMailslot::MonotonicTick()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds from an arbitrary start, cut to 32 bits so it wraps; callers compare by
    // unsigned difference, e.g. start 0xFFFFFFF0 and now 0x10 differ by 32.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms & 0xFFFFFFFFu);
}

uint32_t TSharedMailslot::CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

QString TSharedMailslot::MemberName(const QString &group, uint32_t tid)
{
    // The thread id in hex, e.g. group g and tid 4660 give g.1234.
    return group + QLatin1Char('.') + QString::number(tid, 16);
}

QString TSharedMailslot::GroupTableName(const QString &group)
{
    // A scope keeps separate sets of programs (test runs) apart.
    const QByteArray scope = qgetenv("VYLA_MAILSLOT_SCOPE");
    // A per-user name; a non-empty scope is appended after a dash, e.g. uid 1000, group g and
    // scope t end in -1000-g-t.
    QString name = QStringLiteral("/vyla-%1-%2").arg(::getuid()).arg(group);
    if (!scope.isEmpty())
        name += QLatin1Char('-') + QString::fromLatin1(scope);
    return name;
}

void TSharedMailslot::RemoveGroupTable(const QString &group)
{
    ::shm_unlink(Native(GroupTableName(group)).constData());
}

namespace {

QString DefaultRuntimeDirectory()
{
    const passwd *user = ::getpwuid(::getuid());
    const QString name = user && user->pw_name ? QFile::decodeName(user->pw_name) : QString::number(::getuid());
    // Under the temp folder, named after the user, or after the numeric uid when there is no
    // account entry.
    return QDir::tempPath() + QStringLiteral("/runtime-") + name;
}

bool IsPrivateFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & 0777) == 0700;
}

} // namespace

void TSharedMailslot::PrepareRuntimeDirectory()
{
    // The variable is set only when it was unset and the folder turned out to be this user's with
    // mode 0700.
    if (!qgetenv("XDG_RUNTIME_DIR").isEmpty())
        return;
    const QByteArray dir = Native(DefaultRuntimeDirectory());
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return;
    if (IsPrivateFolder(dir))
        qputenv("XDG_RUNTIME_DIR", dir);
}

QString TSharedMailslot::SocketDirectory(QString *error)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString dir;
    if (!runtime.isEmpty())
        dir = QFile::decodeName(runtime) + QStringLiteral("/vyla");
    else
        dir = DefaultRuntimeDirectory() + QStringLiteral("/vyla");
    // Without the variable, the fallback parent must exist as a private folder of this user before
    // the socket folder is made in it.
    if (runtime.isEmpty()) {
        // The parent is made as Qt would make it; it must be this user's.
        const QByteArray parent = Native(DefaultRuntimeDirectory());
        if ((::mkdir(parent.constData(), 0700) != 0 && errno != EEXIST) || !IsPrivateFolder(parent)) {
            if (error)
                *error = QStringLiteral("the runtime folder %1 is no private folder of this user")
                             .arg(DefaultRuntimeDirectory());
            return QString();
        }
    }
    const QByteArray native = Native(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("the socket folder %1 cannot be made").arg(dir);
        return QString();
    }
    struct stat st;
    // lstat is used so that a symlink in place of the folder is refused.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 0777) != 0700) {
        if (error)
            *error = QStringLiteral("the socket folder %1 is no private folder of this user").arg(dir);
        return QString();
    }
    return dir;
}

QByteArray TSharedMailslot::ReadGroupTable(const QString &group)
{
    uint8_t *table = MapTable(group, false, nullptr);
    if (!table)
        return QByteArray();
    // A snapshot copy; an empty array means that no table exists.
    QByteArray copy(reinterpret_cast<const char *>(table), kGroupTableSize);
    ::munmap(table, kGroupTableSize);
    return copy;
}

bool TSharedMailslot::Open(bool listen, const QString &name, const QString &machine, bool group)
{
    error_.clear();
    if (IsOpen())
        Close();
    // Only the machine name "." is accepted.
    if (machine != QLatin1String(".") || name.isEmpty()) {
        error_ = QStringLiteral("only the local machine can be reached");
        return false;
    }
    if (!listen) {
        // A sender opens its target for each record.
        senderName_ = name;
        return true;
    }
    const QString dir = SocketDirectory(&error_);
    if (dir.isEmpty())
        return false;
    return group ? OpenGroup(dir, name) : OpenSingle(dir, name);
}

bool TSharedMailslot::BindSocket(const QString &path)
{
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        error_ = QStringLiteral("the socket path is too long: %1").arg(path);
        return false;
    }
    // Non-blocking so reads never stall; SO_PASSCRED makes each received datagram carry the
    // sender's credentials.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // Only a socket file that nobody listens on is unlinked; a live one makes the bind fail.
    if (rc != 0 && errno == EADDRINUSE && !SocketAlive(path)) {
        // Left behind by a process that ended without closing.
        ::unlink(address.sun_path);
        rc = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (rc != 0) {
        error_ = QStringLiteral("%1 cannot be bound: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    socketPath_ = path;
    listener_ = true;
    return true;
}

bool TSharedMailslot::OpenSingle(const QString &dir, const QString &name)
{
    return BindSocket(dir + QLatin1Char('/') + name);
}

bool TSharedMailslot::OpenGroup(const QString &dir, const QString &name)
{
    const uint32_t tid = CurrentThreadId();
    // The socket exists before the slot is taken, so a listed member already has a socket to
    // receive on.
    if (!BindSocket(dir + QLatin1Char('/') + MemberName(name, tid)))
        return false;
    const QString lockPath = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    int slot = 0;
    uint8_t *table = nullptr;
    {
        // The table is mapped under the lock: the last member to leave
        // removes it under the same lock, so a new member never joins a
        // table that is already gone.
        TGroupLock lock(lockPath);
        if (!lock.Held()) {
            error_ = QStringLiteral("the group lock was not had within 30 s");
        } else if ((table = MapTable(name, true, &error_)) != nullptr) {
            // The own tid is passed with ownSlot 0 so that a leftover entry of this thread from an
            // earlier open is cleared too.
            ReclaimStale(table, dir, name, tid, 0);
            for (int k = 1; k <= kGroupSlots; ++k) {
                if (SlotTid(table, k) == 0) {
                    slot = k;
                    SetSlotTid(table, k, tid);
                    // The first member of an empty group becomes the owner.
                    if (GetU32(table, 0) == 0)
                        PutU32(table, 0, static_cast<uint32_t>(k));
                    break;
                }
            }
            if (slot == 0)
                error_ = QStringLiteral("the group %1 is full").arg(name);
        }
    }
    // Any failure undoes the bind and the mapping, leaving this object closed.
    if (slot == 0) {
        CloseSocket();
        if (table)
            ::munmap(table, kGroupTableSize);
        return false;
    }
    table_ = table;
    ownSlot_ = slot;
    ownTid_ = tid;
    group_ = name;
    lockPath_ = lockPath;
    return true;
}

bool TSharedMailslot::Close()
{
    if (table_) {
        TGroupLock lock(lockPath_);
        // Without the lock nothing is released: the table stays mapped, the socket stays open and
        // false is returned.
        if (!lock.Held())
            return false;
        if (SlotTid(table_, ownSlot_) == ownTid_)
            SetSlotTid(table_, ownSlot_, 0);
        // Members that died without leaving count as gone.
        const QString dir = lockPath_.left(lockPath_.lastIndexOf(QLatin1Char('/')));
        ReclaimStale(table_, dir, group_, ownTid_, ownSlot_);
        bool empty = true;
        for (int k = 1; k <= kGroupSlots; ++k)
            empty = empty && SlotTid(table_, k) == 0;
        // The last one out leaves nothing behind.
        if (empty) {
            RemoveGroupTable(group_);
            lock.RemoveFile();
        }
        ::munmap(table_, kGroupTableSize);
        table_ = nullptr;
        ownSlot_ = 0;
        ownTid_ = 0;
        group_.clear();
    }
    CloseSocket();
    senderName_.clear();
    if (sendFd_ >= 0) {
        ::close(sendFd_);
        sendFd_ = -1;
    }
    sendDir_.clear();
    return true;
}

void TSharedMailslot::CloseSocket()
{
    notifier_.reset();
    // The socket file is unlinked only when this object had bound it; the notifier was destroyed
    // just before its descriptor is closed.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(Native(socketPath_).constData());
    }
    socketPath_.clear();
    listener_ = false;
}

bool TSharedMailslot::IsOpen() const { return fd_ >= 0 || !senderName_.isEmpty(); }

bool TSharedMailslot::IsGroupOwner() const
{
    // True only for a group member whose slot number is in the table's owner field.
    return table_ && GetU32(table_, 0) == static_cast<uint32_t>(ownSlot_);
}

bool TSharedMailslot::SendSlotMessage(int32_t type, uint32_t target, uint32_t value, const QString &text,
                                      const QString &name, const QString &machine)
{
    // Text longer than kSlotTextMax is refused, not cut; the zeroed record pads the rest with
    // zeros.
    if (text.size() > kSlotTextMax)
        return false;
    slot_message_t record{};
    record.type = type;
    // The receiver replaces this with the pid the kernel reports.
    record.sender = static_cast<uint32_t>(::getpid());
    record.target = target;
    record.value = value;
    std::memcpy(record.text, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
    return SendRecord(record, name, machine);
}

bool TSharedMailslot::SendRecord(const slot_message_t &record, const QString &name, const QString &machine)
{
    // An empty name falls back to the target given to Open for sending.
    const QString target = name.isEmpty() ? senderName_ : name;
    if (machine != QLatin1String(".") || target.isEmpty())
        return false;
    // The folder and the send socket are made on the first send and kept until Close.
    if (sendDir_.isEmpty())
        sendDir_ = SocketDirectory(&error_);
    if (sendDir_.isEmpty())
        return false;
    if (sendFd_ < 0)
        sendFd_ = MakeSendSocket();
    const slot_message_t wire = ToWire(record);
    // A single listener's socket carries the name itself; a group has none.
    const SendResult single = SendTo(sendFd_, sendDir_ + QLatin1Char('/') + target, wire);
    // Any other result, a missing socket included, falls through to the group.
    if (single == SendResult::Sent)
        return true;
    bool isGroup = false;
    return SendToGroup(sendDir_, target, wire, isGroup);
}

bool TSharedMailslot::SendToGroup(const QString &dir, const QString &group, const slot_message_t &record, bool &isGroup)
{
    isGroup = false;
    // A listener in the same group reuses its own mapping; otherwise the table is mapped here and
    // unmapped at the end.
    uint8_t *table = (table_ && group == group_) ? table_ : nullptr;
    const bool mapped = table == nullptr;
    if (mapped) {
        const QByteArray shmName = Native(GroupTableName(group));
        // A read-only probe comes first so that a name which is no group returns false without
        // setting error_.
        int probe = ::shm_open(shmName.constData(), O_RDONLY | O_CLOEXEC, 0);
        if (probe < 0)
            return false;
        ::close(probe);
        table = MapTable(group, false, &error_);
        if (!table)
            return false;
    }
    isGroup = true;
    int sent = 0;
    {
        TGroupLock lock(dir + QLatin1Char('/') + group + QStringLiteral(".lock"));
        if (lock.Held()) {
            for (int k = 1; k <= kGroupSlots; ++k) {
                const uint32_t tid = SlotTid(table, k);
                if (tid == 0)
                    continue;
                const QString path = dir + QLatin1Char('/') + MemberName(group, tid);
                // Each send may wait up to the send timeout, all while the group lock is held.
                const SendResult r = SendTo(sendFd_, path, record);
                if (r == SendResult::Sent) {
                    ++sent;
                } else if (r == SendResult::Gone) {
                    // A member whose socket is gone is dropped from the table and its socket file
                    // removed.
                    SetSlotTid(table, k, 0);
                    ::unlink(Native(path).constData());
                }
            }
            FixOwner(table);
        } else {
            error_ = QStringLiteral("the group lock was not had within 30 s");
        }
    }
    if (mapped)
        ::munmap(table, kGroupTableSize);
    // True when at least one member received the record.
    return sent > 0;
}

namespace {

ReadResult ReadOne(int fd, slot_message_t &buffer)
{
    slot_message_t incoming;
    iovec iov{&incoming, sizeof incoming};
    // The control buffer has room for exactly one credentials message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // MSG_TRUNC makes recvmsg return the real datagram length, so an oversized datagram is
        // detected and dropped.
        n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadResult::Empty : ReadResult::Error;
    // Only datagrams of exactly one record's size are accepted.
    if (n != kSlotMessageSize || (msg.msg_flags & MSG_TRUNC))
        return ReadResult::Dropped;
    const ucred *cred = nullptr;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
            cred = reinterpret_cast<const ucred *>(CMSG_DATA(c));
    }
    // Records without credentials, or from another user, are dropped.
    if (!cred || cred->uid != ::getuid())
        return ReadResult::Dropped;
    FromWire(incoming);
    // The sender field becomes the kernel-reported pid, not what the record claimed.
    incoming.sender = static_cast<uint32_t>(cred->pid);
    buffer = incoming;
    return ReadResult::Got;
}

bool HasWaiting(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // With a zero timeout, this only tells whether another datagram is already queued.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

// Returns true with message null when a datagram was dropped or none was waiting; remaining is 1
// if more is queued, else 0. message points into buffer_ and is overwritten by the next read.
bool TSharedMailslot::ReadSlotMessage(const slot_message_t *&message, int &remaining)
{
    message = nullptr;
    remaining = 0;
    if (fd_ < 0 || !listener_)
        return false;
    const ReadResult r = ReadOne(fd_, buffer_);
    if (r == ReadResult::Error)
        return false;
    if (r == ReadResult::Got)
        message = &buffer_;
    remaining = HasWaiting(fd_) ? 1 : 0;
    return true;
}

void TSharedMailslot::SetOnMessage(std::function<void(const slot_message_t &)> handler)
{
    onMessage_ = std::move(handler);
    // An empty handler stops watching the socket.
    if (!onMessage_) {
        notifier_.reset();
        return;
    }
    // A notifier needs an open socket, and only one is made.
    if (fd_ < 0 || notifier_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    // The notifier is the connection's context, so the connection ends when the notifier is
    // destroyed.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { DrainNotifier(); });
}

void TSharedMailslot::DrainNotifier()
{
    // Always drain: whatever waits is read, dropped records included, so a
    // flood or an odd datagram never makes the socket unreadable.
    std::weak_ptr<int> alive = alive_;
    for (;;) {
        const slot_message_t *message = nullptr;
        int remaining = 0;
        if (!ReadSlotMessage(message, remaining))
            return;
        if (message && onMessage_) {
            // The record and the handler are copied, so a handler that reads again or replaces
            // onMessage_ does not change them mid-call.
            const slot_message_t copy = *message;
            auto handler = onMessage_;
            handler(copy);
            // Stops when the handler closed the socket or alive_ has expired.
            if (alive.expired() || fd_ < 0)
                return;
        }
        // Only a read that found nothing, with nothing queued, ends the loop; dropped datagrams
        // keep it going.
        if (!message && remaining == 0)
            return;
    }
}
