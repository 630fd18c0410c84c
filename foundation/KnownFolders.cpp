/*
 * Gathers the home folder and the existing XDG user folders with their desktop names into the
 * vector itself, and shortens paths with them. Enumerate rebuilds the list and sorts it longest
 * path first, because GetDisplayPath takes the first match: with "/home/u" and "/home/u/Documents"
 * listed, "/home/u/Documents/a" becomes "Documents/a".
 */
#include "foundation/KnownFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

TKnownFolders *KnownFolders = nullptr;

namespace {
QString WithoutTrailingSlash(QString path)
{
    // Keeps a lone "/" so the root never becomes empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}
} // namespace

TKnownFolders::TKnownFolders() { Enumerate(); }

void TKnownFolders::Enumerate()
{
    clear();
    const QString home = WithoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    if (!home.isEmpty() && QFileInfo(home).isDir())
        AddFolder(home, QStandardPaths::displayName(QStandardPaths::HomeLocation));
    const QStandardPaths::StandardLocation userFolders[] = {
        QStandardPaths::DesktopLocation,  QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation,    QStandardPaths::PicturesLocation,  QStandardPaths::MoviesLocation,
        QStandardPaths::TemplatesLocation, QStandardPaths::PublicShareLocation,
    };
    for (QStandardPaths::StandardLocation location : userFolders) {
        const QString path = WithoutTrailingSlash(QStandardPaths::writableLocation(location));
        // A folder equal to home is skipped, so home is listed once.
        if (path.isEmpty() || path == home || !QFileInfo(path).isDir())
            continue;
        AddFolder(path, QStandardPaths::displayName(location));
    }
    // Stable, so folders of equal path length keep the order they were added in.
    std::stable_sort(begin(), end(), [](const TKnownFoldersStruct &a, const TKnownFoldersStruct &b) {
        return a.Path.size() > b.Path.size();
    });
}

void TKnownFolders::AddFolder(const QString &path, const QString &displayName)
{
    push_back(TKnownFoldersStruct{path, displayName});
}

QString TKnownFolders::GetDisplayPath(const QString &path) const
{
    for (const TKnownFoldersStruct &folder : *this) {
        if (folder.Path.isEmpty() || !path.startsWith(folder.Path))
            continue;
        // "/home/u1" is no match for "/home/u10/x".
        if (path.size() > folder.Path.size() && path[folder.Path.size()] != u'/')
            continue;
        // The display name plus the rest of the path, which keeps its leading "/".
        return folder.DisplayName + path.mid(folder.Path.size());
    }
    return path;
}
