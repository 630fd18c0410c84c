#pragma once
// An advisory lock (flock) on a lock file, shared between the processes of
// one user. Several programs of the system share one settings file; every
// change of it runs under the exclusive lock, readers take the shared one.
// The last holder removes the lock file as it leaves.
#include <QByteArray>
#include <QString>

class TFileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Takes the lock, waiting as long as another holder keeps it. With
    // create false a missing lock file means nobody ever locked: the object
    // then holds nothing (Held() is false) and that is not an error.
    TFileLock(const QString &lockPath, Mode mode, bool create);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    bool Held() const { return fd_ >= 0; }
    // errno of a failed open or lock (0 when held or the file was absent).
    int Error() const { return error_; }

private:
    QByteArray path_;
    int fd_ = -1;
    int error_ = 0;
};
