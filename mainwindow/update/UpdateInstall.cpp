/*
 * Moves a checked download into the program folder and tidies up afterwards. TUpdateStaging makes
 * the private folder the files wait in. InstallStagedFiles first checks every target and plans the
 * missing folders, then makes those folders. It then renames each staged file over its target
 * while keeping a hard link to the old file, and undoes everything in reverse on the first
 * failure. DeleteObsoleteFiles removes the files named by a list in the program folder.
 * IsProgramFolderWritable tests beforehand whether a staging folder can be made at all.
 */
#include "mainwindow/update/UpdateInstall.h"

#include "mainwindow/update/UpdateIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxObsoleteListBytes = 10000;

// Must be called right after the failing system call, before anything else can change errno.
QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The canonical folder of a target, which must be the program folder or
// lie inside it (a symbolic link in a folder part could lead elsewhere).
bool InsideProgramFolder(const QString &canonicalProgram, const QString &path)
{
    // canonicalFilePath is empty for a folder that does not exist, so this test only passes once
    // the target's folders exist.
    const QString folder = QFileInfo(path).absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The added '/' keeps a sibling such as "<program>-old" from passing as inside "<program>".
    return !canonical.isEmpty() &&
           (canonical == canonicalProgram || canonical.startsWith(canonicalProgram + QLatin1Char('/')));
}

bool IsSymbolicLink(const QString &path)
{
    struct stat st {};
    // lstat does not follow the link, unlike stat, so a link to a plain file still reports as a
    // link.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folders a target needs that do not exist yet, outermost first, added
// to `missing` (once each). Checked before any is made: every existing part
// of the way, resolved through its links, must be a folder inside the
// program folder, or nothing of the update may leave a trace elsewhere.
bool PlanTargetFolders(const QString &canonicalProgram, const QString &relativePath, QStringList &missing)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString path = canonicalProgram;
    bool absent = false;
    // Only the folder parts are walked, since the last part is the file. For "a/b/c.so" the paths
    // are "<program>/a" and "<program>/a/b".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        if (!absent) {
            struct stat st {};
            // Once one part is absent, every later part is absent too, so no further lstat is done
            // and the rest go straight to missing.
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
                const QFileInfo resolved(QFileInfo(path).canonicalFilePath());
                const QString canonical = resolved.filePath();
                if (canonical.isEmpty() || !resolved.isDir() ||
                    (canonical != canonicalProgram && !canonical.startsWith(canonicalProgram + QLatin1Char('/'))))
                    return false;
                continue;
            }
            // Any failure other than non-existence, such as a permission error or a link loop,
            // refuses the target.
            if (errno != ENOENT)
                return false;
            absent = true;
        }
        // Several files in one new folder add it only once, and the list stays outermost first, as
        // mkdir needs.
        if (!missing.contains(path))
            missing << path;
    }
    return true;
}

// The delimited-text reading: entries end at blanks and control characters
// outside double quotes.
QStringList SplitObsoleteEntries(const QByteArray &bytes)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    for (const char byte : bytes) {
        // Bytes are read as Latin-1, one character each, and quotes are dropped. So `"My File.so"
        // b.so` gives My File.so and b.so.
        const QChar c = QChar::fromLatin1(byte);
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        // Outside quotes, a space or any control character ends the entry, and runs of them yield
        // no empty entries.
        if (!quoted && c.unicode() <= 0x20) {
            if (!current.isEmpty())
                entries << current;
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        entries << current;
    return entries;
}

} // namespace

TUpdateStaging::TUpdateStaging(const QString &programFolder)
{
    // mkdtemp fills in the XXXXXX, makes the folder with mode 0700, and writes the chosen name
    // back into pattern.
    QByteArray pattern = QFile::encodeName(QDir(programFolder).filePath(QStringLiteral(".update-XXXXXX")));
    if (::mkdtemp(pattern.data()))
        path_ = QFile::decodeName(pattern);
    else
        error_ = SystemError();
}

TUpdateStaging::~TUpdateStaging()
{
    // Removes whatever is left: staged files not yet moved and the second names of replaced files.
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

QString TUpdateStaging::FilePath(int number) const { return QDir(path_).filePath(QStringLiteral("file%1").arg(number)); }

bool InstallStagedFiles(const QString &programFolder, const QString &stagingFolder,
                        const QList<TStagedFile> &files, QString &error)
{
    // Every target is built on the resolved program folder, so the prefix tests compare like with
    // like.
    const QString canonicalProgram = QFileInfo(programFolder).canonicalFilePath();
    if (canonicalProgram.isEmpty()) {
        error = QStringLiteral("the program folder %1 is missing").arg(programFolder);
        return false;
    }
    QStringList targets;
    QStringList missingFolders;
    // This loop only checks and plans; nothing on disk changes until every file has passed.
    for (const TStagedFile &file : files) {
        if (!IsSafeRelativePath(file.relativePath)) {
            error = QStringLiteral("%1 is no path inside the program folder").arg(file.relativePath);
            return false;
        }
        const QString target = QDir(canonicalProgram).filePath(file.relativePath);
        if (!PlanTargetFolders(canonicalProgram, file.relativePath, missingFolders)) {
            error = QStringLiteral("%1 lies outside the program folder").arg(file.relativePath);
            return false;
        }
        // A link as the target itself is refused, since rename would put the new file in place of
        // the link.
        if (IsSymbolicLink(target)) {
            error = QStringLiteral("%1 is a symbolic link and is not replaced").arg(file.relativePath);
            return false;
        }
        targets << target;
    }

    // Only the folders this update made go again on the way back.
    QStringList madeFolders;
    // Reversed so inner folders go before their parents; rmdir leaves any folder that is not
    // empty.
    auto removeMadeFolders = [&] {
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
            ::rmdir(QFile::encodeName(*it).constData());
    };
    for (const QString &folder : std::as_const(missingFolders)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0) {
            error = QStringLiteral("%1 cannot be made: %2").arg(QDir(canonicalProgram).relativeFilePath(folder), SystemError());
            removeMadeFolders();
            return false;
        }
        madeFolders << folder;
    }
    // Checked again now that the new folders exist and can be resolved.
    for (const QString &target : std::as_const(targets)) {
        if (!InsideProgramFolder(canonicalProgram, target)) {
            error = QStringLiteral("%1 lies outside the program folder").arg(QDir(canonicalProgram).relativeFilePath(target));
            removeMadeFolders();
            return false;
        }
    }

    // Each replaced file keeps a second name in staging until the whole set
    // is in place: the way back needs no copy and the target never goes missing.
    struct TDone {
        QString target;
        QString backup; // empty: the target is new
    };
    QList<TDone> done;
    auto rollBack = [&] {
        for (auto it = done.crbegin(); it != done.crend(); ++it) {
            const QByteArray target = QFile::encodeName(it->target);
            if (it->backup.isEmpty())
                ::unlink(target.constData());
            else
                ::rename(QFile::encodeName(it->backup).constData(), target.constData());
        }
        removeMadeFolders();
    };
    // targets holds one entry per file in the same order, so index i pairs them.
    for (int i = 0; i < files.size(); ++i) {
        const TStagedFile &file = files.at(i);
        const QByteArray staged = QFile::encodeName(file.staged);
        const QByteArray target = QFile::encodeName(targets.at(i));
        // The mode is set on the staged copy before the rename, so the target never appears with
        // the wrong mode.
        if (::chmod(staged.constData(), file.executable ? 0755 : 0644) != 0) {
            error = QStringLiteral("%1: %2").arg(file.relativePath, SystemError());
            rollBack();
            return false;
        }
        struct stat st {};
        QString backup;
        if (::lstat(target.constData(), &st) == 0) {
            backup = QDir(stagingFolder).filePath(QStringLiteral("replaced%1").arg(i));
            // Only a plain file is replaced. The hard link gives the old content a second name in
            // staging, which requires staging and target to be on one file system.
            if (!S_ISREG(st.st_mode) || ::link(target.constData(), QFile::encodeName(backup).constData()) != 0) {
                error = QStringLiteral("%1 cannot be replaced: %2")
                            .arg(file.relativePath, S_ISREG(st.st_mode) ? SystemError() : QStringLiteral("no plain file"));
                rollBack();
                return false;
            }
        }
        // rename over an existing name swaps the target in one step, so the target never goes
        // missing.
        if (::rename(staged.constData(), target.constData()) != 0) {
            error = QStringLiteral("%1 cannot be replaced: %2").arg(file.relativePath, SystemError());
            // This target was not replaced, so its second name is simply dropped; rollBack handles
            // the earlier files.
            if (!backup.isEmpty())
                ::unlink(QFile::encodeName(backup).constData());
            rollBack();
            return false;
        }
        // Recorded only after the rename succeeded, so rollBack touches only what this call
        // changed.
        done.append({targets.at(i), backup});
    }
    return true;
}

void DeleteObsoleteFiles(const QString &programFolder, const std::function<void(const QString &)> &log)
{
    const QString listPath = QDir(programFolder).filePath(QStringLiteral("Config/Obsolete.lst"));
    QFile list(listPath);
    if (!list.exists())
        return;
    // A list of exactly 10000 bytes is already ignored, so the read below always gets the whole of
    // any list that passes.
    if (list.size() >= kMaxObsoleteListBytes) {
        log(QStringLiteral("Obsolete.lst ignored: %1 bytes").arg(list.size()));
        return;
    }
    if (!list.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = list.read(kMaxObsoleteListBytes);
    // A short read deletes nothing.
    if (bytes.size() != list.size())
        return;
    const QString canonicalProgram = QFileInfo(programFolder).canonicalFilePath();
    for (const QString &entry : SplitObsoleteEntries(bytes)) {
        if (!IsSafeRelativePath(entry, true)) {
            log(QStringLiteral("Obsolete.lst entry refused: %1").arg(entry));
            continue;
        }
        const QFileInfo pattern(QDir(canonicalProgram).filePath(entry));
        const QString folder = pattern.absolutePath();
        // The pattern's folder must resolve inside the program folder. A link as that folder is
        // refused even if it resolves inside.
        if (!InsideProgramFolder(canonicalProgram, pattern.filePath()) || IsSymbolicLink(folder)) {
            log(QStringLiteral("Obsolete.lst entry outside the program folder: %1").arg(entry));
            continue;
        }
        const QDir dir(folder);
        // The last part serves as the name filter, so wildcards match there. NoSymLinks and the
        // check below keep links from being removed.
        for (const QString &name : dir.entryList({pattern.fileName()}, QDir::Files | QDir::NoSymLinks)) {
            const QString path = dir.filePath(name);
            if (IsSymbolicLink(path))
                continue;
            // A failed removal is not logged.
            if (QFile::remove(path))
                log(QStringLiteral("obsolete file deleted: %1").arg(QDir(canonicalProgram).relativeFilePath(path)));
        }
    }
}

bool IsProgramFolderWritable(const QString &programFolder)
{
    // Making an entry inside a folder needs both write and search permission.
    if (::access(QFile::encodeName(programFolder).constData(), W_OK | X_OK) != 0)
        return false;
    // Root passes every access test; a read-only mount still says no here.
    TUpdateStaging probe(programFolder);
    // The probe folder is made here and removed again when probe leaves this scope.
    return probe.IsValid();
}
