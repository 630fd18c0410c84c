#pragma once
// The desktop's recently used files for the program: one bookmark per file
// in the shared store "$XDG_DATA_HOME/recently-used.xbel" that file
// managers and file dialogs read. The store belongs to every program of the
// session: everything in it that is not the program's own bookmark passes
// through unchanged, and it is replaced as a whole.
#include <QDateTime>
#include <QString>
#include <functional>

class TJumpList {
public:
    // The desktop identity the bookmarks are kept under; the process keeps
    // the identity it started with.
    void SetApplicationId(const QString &id) { applicationId_ = id; }

    // The name and start command written into the bookmark ("%u" is the file).
    QString ApplicationName = QStringLiteral("Panelsmith");
    QString ApplicationExec = QStringLiteral("VylaLoader -- %u");
    // Diagnostics of skipped updates (may be empty).
    std::function<void(const QString &)> Log;

    // Adds or refreshes the bookmark of an existing file that has an
    // extension; true when the store was written.
    bool AddToRecentCategory(const QString &itemPath);
    bool AddToRecentCategory(const QString &itemPath, const QDateTime &nowUtc);

    static QString StorePath();
    // A larger store is somebody else's problem: it is left alone.
    static constexpr qint64 kMaxStoreSize = 4 * 1024 * 1024;

private:
    QString applicationId_;
};
