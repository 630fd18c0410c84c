/*
 * Turns byte counts into text, measures regular files with POSIX open and fstat, splits and joins
 * paths, finds the user's documents folder, picks the start folder of file dialogs, and swaps
 * separators between stored and native paths. The start folder is tried in order: an absolute,
 * existing preferred folder, the folder of the open project file, the documents folder, then home.
 * The open project file comes from a query that SetOpenProjectFileQuery stores in one
 * function-local static and OpenProjectFile reads; until it is set, no project folder is tried.
 */
#include "foundation/FileNames.h"

#include "foundation/DialogFolders.h"

#include "foundation/Error.h"
#include "foundation/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size of the file, or -1 with errno telling why.
int64_t RegularFileSize(const QString &path)
{
    // An empty path fails at once with ENOENT, so a caller that reads errno still gets a reason.
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking: opening a FIFO for reading would otherwise wait for a
    // writer (forever, if none comes); it is no regular file anyway.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat status {};
    int64_t size = -1;
    if (::fstat(fd, &status) != 0) {
        // errno is set
    } else if (!S_ISREG(status.st_mode)) {
        // A folder reports EISDIR; any other non-regular file, such as a device, FIFO or socket,
        // reports EINVAL.
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    } else {
        size = static_cast<int64_t>(status.st_size);
    }
    // close may change errno, so the reason set by open, fstat or the mode check is saved and put
    // back for the caller.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return size;
}

} // namespace

QString FormatByteSize(uint32_t bytes, bool roundUp, bool shortUnits, const QLocale &locale)
{
    return FormatByteSize64(bytes, roundUp, shortUnits, locale);
}

QString FormatByteSize64(uint64_t bytes, bool roundUp, bool shortUnits, const QLocale &locale)
{
    const char *byteUnit = shortUnits ? "B" : "Byte";
    const char *kiloUnit = shortUnits ? "kB" : "kByte";
    const char *megaUnit = shortUnits ? "MB" : "MByte";
    QString text;
    // Example: 1000 bytes gives 1000 / 1024 = 0.9765625, so "0.98 kByte", or with roundUp (1000 +
    // 1023) / 1024 = 1, so "1 kByte".
    if (bytes < 1000) {
        text = QString::asprintf("%llu %s", static_cast<unsigned long long>(bytes), byteUnit);
    } else if (bytes < 1024000) {
        if (roundUp)
            text = QString::asprintf("%llu %s", static_cast<unsigned long long>((bytes + 1023) / 1024), kiloUnit);
        else
            text = QString::asprintf("%.2f %s", double(float(bytes) / 1024.0f), kiloUnit);
    } else {
        // Megabytes have no rounded-up form; 8589934592 bytes gives "8192.00 MByte".
        text = QString::asprintf("%.2f %s", double(float(bytes) / 1024.0f / 1024.0f), megaUnit);
    }
    // asprintf always writes "." as the decimal point, and no unit contains one, so the first "."
    // found is the number's and takes the locale's point.
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0)
        text.replace(point, 1, locale.decimalPoint());
    return text;
}

int64_t GetSizeOfFile(const QString &path) { return RegularFileSize(path); }

int64_t GetFileSizeChecked(const QString &path)
{
    const int64_t size = RegularFileSize(path);
    if (size < 0)
        throw EVylaError(GetLastErrorText());
    return size;
}

QString GetFileTitle(const QString &path) { return QFileInfo(path).completeBaseName(); }

namespace {
template <typename Text>
void SplitAtLastSeparator(const Text &path, Text &folder, Text &name)
{
    // Both separators count, so "a/b\c.txt" splits into folder "a/b" and name "c.txt", and "/x"
    // into an empty folder and "x".
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype backslash = path.lastIndexOf('\\');
    const qsizetype at = std::max(slash, backslash);
    if (at < 0) {
        folder = Text();
        name = path;
        return;
    }
    Text whole = path; // path may be the same object as folder or name
    folder = whole.left(at);
    name = whole.mid(at + 1);
}
} // namespace

void SplitFilePath(const QString &path, QString &folder, QString &name) { SplitAtLastSeparator(path, folder, name); }

void SplitFilePathA(const QByteArray &path, QByteArray &folder, QByteArray &name)
{
    SplitAtLastSeparator(path, folder, name);
}

// Exactly one "/" is added whatever the parts end or start with, so "a/" and "b" give "a//b".
QByteArray JoinSlashPathA(const QByteArray &first, const QByteArray &second) { return first + '/' + second; }

QString GetMyDocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Trailing slashes go, but a lone "/" is kept because the loop stops at one character.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

QString GetUserDocumentsFolder() { return GetMyDocumentsFolder() + "/Panelsmith/"; }

namespace {

bool IsFolder(const QString &folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

// The query lives in this one static; it stays empty until SetOpenProjectFileQuery sets it.
std::function<QString()> &ProjectFileQuery()
{
    static std::function<QString()> query;
    return query;
}

} // namespace

QString FallbackStartFolder(const QString &projectFile, const QString &documents,
                            const std::function<bool(const QString &)> &folderExists)
{
    // An empty folderExists falls back to IsFolder, so callers can pass their own check.
    const auto exists = folderExists ? folderExists : std::function<bool(const QString &)>(IsFolder);
    // Only an absolute project path counts, and only when its folder exists: "/p/x.vyl" gives
    // "/p".
    if (!projectFile.isEmpty() && QFileInfo(projectFile).isAbsolute() && exists(QFileInfo(projectFile).path()))
        return QFileInfo(projectFile).path();
    // The home folder is the last resort and is not checked.
    return exists(documents) ? documents : QDir::homePath();
}

void SetOpenProjectFileQuery(std::function<QString()> query) { ProjectFileQuery() = std::move(query); }

QString OpenProjectFile() { return ProjectFileQuery() ? ProjectFileQuery()() : QString(); }

QString DialogStartFolder(const QStringList &preferred)
{
    // Entries are tried in their order; relative ones are skipped, and the first existing folder
    // wins, cleaned of "." and ".." parts and doubled slashes.
    for (const QString &folder : preferred)
        if (QFileInfo(folder).isAbsolute() && IsFolder(folder))
            return QDir::cleanPath(folder);
    return QDir::cleanPath(FallbackStartFolder(OpenProjectFile(), GetMyDocumentsFolder()));
}

QString StoredPathToNative(const QString &stored)
{
    QString native = stored;
    native.replace(u'\\', u'/');
    return native;
}

QString NativePathToStored(const QString &native)
{
    QString stored = native;
    stored.replace(u'/', u'\\');
    return stored;
}
