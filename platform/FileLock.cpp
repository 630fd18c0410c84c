#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the path still names the file the descriptor has open: a holder
// that was the last one removes the lock file, and whoever waited on that
// file must lock the path's new one.
bool StillNamed(int fd, const QByteArray &path)
{
    struct stat open = {}, named = {};
    return ::fstat(fd, &open) == 0 && ::stat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

TFileLock::TFileLock(const QString &lockPath, Mode mode, bool create) : path_(lockPath.toLocal8Bit())
{
    const int flags = O_CLOEXEC | (create ? (O_RDWR | O_CREAT) : O_RDONLY);
    const int op = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
    for (;;) {
        const int fd = ::open(path_.constData(), flags, 0600);
        if (fd < 0) {
            error_ = (errno == ENOENT && !create) ? 0 : errno;
            return;
        }
        int locked = 0;
        while ((locked = ::flock(fd, op)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            error_ = errno;
            ::close(fd);
            return;
        }
        if (StillNamed(fd, path_)) {
            fd_ = fd;
            return;
        }
        ::close(fd); // removed meanwhile: lock the file the path names now
    }
}

TFileLock::~TFileLock()
{
    if (fd_ < 0)
        return;
    // The last holder removes the lock file, so that none stays behind in
    // the settings or project folder; with another holder it stays. Taking
    // the lock exclusively without waiting tells the two apart.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd_, path_))
        ::unlink(path_.constData());
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}
