/*
 * Works on files and folders with POSIX calls and Qt, and hands files to the desktop.
 * CreateOrEmptyDirectory checks the path with lstat, creates it if missing, and otherwise opens it
 * without following a link and empties it through EmptyFolderAt. That emptying works relative to
 * open folder descriptors throughout. GetSubDirList walks all folder levels with QDirIterator.
 * ShellOpenFile starts an executable inside the program folder directly and hands everything else
 * to xdg-open. MinimizePathForWindow drops leading folders until the path fits a pixel width.
 */
#include "foundation/FolderUtils.h"

#include "foundation/Error.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// Removes everything inside the open folder. Entries are opened relative to
// their folder with O_NOFOLLOW, so a link, or a folder swapped for a link
// meanwhile, is removed itself and its target never touched. Entries that
// cannot be removed stay in place.
void EmptyFolderAt(int folder)
{
    // fdopendir takes over the descriptor it gets and closedir closes it, so a duplicate is listed
    // and the caller's descriptor stays open for the unlinkat and openat calls below.
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<std::string> subfolders;
    while (dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Where the file system gives no type, fstatat without following decides, so a link to a
        // folder counts as a plain entry and is unlinked.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isFolder = ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        }
        if (isFolder)
            subfolders.emplace_back(name);
        else
            ::unlinkat(folder, name, 0);
    }
    ::closedir(dir);
    // Subfolders are handled after the listing is closed, so nothing is removed from a folder
    // while it is read.
    for (const std::string &name : subfolders) {
        const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Opening fails with ELOOP when the entry is now a link and with ENOTDIR when it is a
        // file; either is then unlinked as a plain entry.
        if (child >= 0) {
            // The child is emptied first so that removing it can succeed; if something inside
            // stayed, the removal fails and is ignored.
            EmptyFolderAt(child);
            ::close(child);
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else if (errno == ENOTDIR || errno == ELOOP) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

// Opens an existing folder without following a link in its last part.
int OpenFolderNoFollow(const QString &path)
{
    return ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool StartDesktopOpener(const QString &target, const QString &workingFolder)
{
    // The result tells only whether xdg-open could be started, not whether the target opened.
    return QProcess::startDetached("xdg-open", {target}, workingFolder);
}

} // namespace

bool FileOrFolderExists(const QString &path)
{
    struct stat status {};
    // stat follows links, so a dangling link counts as missing.
    return !path.isEmpty() && ::stat(Native(path).constData(), &status) == 0;
}

void CreateOrEmptyDirectory(const QString &path)
{
    const QString failure = "CreateOrEmptyDirectory() - Couldn't create directory";
    if (path.isEmpty())
        throw EVylaError(failure);
    struct stat status {};
    // lstat does not follow a link at the path itself; only ENOENT leads to creating the folder,
    // and any other error throws.
    if (::lstat(Native(path).constData(), &status) != 0) {
        if (errno != ENOENT)
            throw EVylaError(failure);
        ::mkdir(Native(path).constData(), 0777); // a missing parent is not reported
        return;
    }
    // A link or a non-folder at the path fails to open here and throws.
    const int folder = OpenFolderNoFollow(path);
    if (folder < 0)
        throw EVylaError(failure);
    EmptyFolderAt(folder);
    ::close(folder);
}

QString GetSubDirList(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString();
    QStringList folders;
    // Hidden and system folders are included, links to folders are neither listed nor entered, and
    // every depth is walked.
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next() + "/");
    // Example: for "/p" with "a" and "a/b" inside, the result is "/p/a/;/p/a/b/".
    folders.sort();
    return folders.join(u';');
}

QString ExtractFileNameNoExt(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).completeBaseName();
}

void ExploreFolder(const QString &path) { StartDesktopOpener(path, QString()); }

int ShellOpenFile(const QString &path, bool show)
{
    Q_UNUSED(show);
    const int success = 42, missing = 2, failed = 31;
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString file = path;
    // Only relative paths get their backslashes turned to "/" and the program folder put in front.
    if (QDir::isRelativePath(file)) {
        file.replace(u'\\', u'/');
        file = programFolder + "/" + file;
    }
    const QFileInfo info(file);
    if (!info.exists())
        return missing;
    const QString workingFolder = info.absolutePath();
    const QString canonical = info.canonicalFilePath();
    const QString canonicalProgram = QFileInfo(programFolder).canonicalFilePath();
    // Comparing canonical paths with a trailing "/" keeps a sibling such as "/opt/app2" from
    // passing for "/opt/app".
    const bool insideProgram = !canonicalProgram.isEmpty() && canonical.startsWith(canonicalProgram + "/");
    if (info.isFile() && info.isExecutable() && insideProgram)
        return QProcess::startDetached(canonical, {}, workingFolder) ? success : failed;
    // Folders, non-executables and executables outside the program folder all go to the desktop
    // opener.
    return StartDesktopOpener(file, workingFolder) ? success : failed;
}

QString MinimizePathForWindow(const QString &path, const QFont *font, int width)
{
    if (path.isEmpty() || !font || width <= 0)
        return QString();
    const QFontMetrics metrics(*font);
    auto fits = [&](const QString &text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(path))
        return path;
    // Example: "/a/b/c/f.txt" tries "/.../b/c/f.txt", "/.../c/f.txt" and "/.../f.txt", then gives
    // ".../f.txt".
    QStringList parts = path.split(u'/');
    const QString name = parts.takeLast();
    // A bare name is returned even when it is too wide.
    if (parts.isEmpty())
        return name;
    // The root (the empty part before a leading "/") is kept while folders
    // go, then dropped too.
    QString root;
    if (!parts.isEmpty() && parts.first().isEmpty()) {
        parts.removeFirst();
        root = "/";
    }
    while (!parts.isEmpty()) {
        parts.removeFirst();
        QStringList shown = parts;
        shown.prepend("...");
        shown.append(name);
        const QString candidate = root + shown.join(u'/');
        if (fits(candidate))
            return candidate;
    }
    return ".../" + name;
}
