#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TFileLock::TFileLock(const QString &lockPath, Mode mode, bool create)
{
    const QByteArray path = lockPath.toLocal8Bit();
    int flags = O_CLOEXEC | (create ? (O_RDWR | O_CREAT) : O_RDONLY);
    int fd = ::open(path.constData(), flags, 0600);
    if (fd < 0) {
        error_ = (errno == ENOENT && !create) ? 0 : errno;
        return;
    }
    int op = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
    while (::flock(fd, op) != 0) {
        if (errno == EINTR)
            continue;
        error_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

TFileLock::~TFileLock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}
