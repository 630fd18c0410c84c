#include "java/model/JavaProject.h"

#include "foundation/Digest.h"
#include "foundation/Error.h"
#include "foundation/HtmlEscape.h"
#include "foundation/FileVersion.h"
#include "foundation/FolderUtils.h"
#include "foundation/UserInteraction.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaBuilder.h"
#include "java/model/JavaBuildTimes.h"
#include "platform/IniProfile.h"
#include "platform/SharedMailslot.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_buildFolderParent;

// The view of a program without windows: no project open.
class TNoView : public IJavaAppView {
public:
    bool IsProjectOpen() const override { return false; }
    QString ProjectFileName() const override { return {}; }
    bool IsProjectModified() const override { return false; }
    void SetProjectModified(bool) override {}
};

QString Expand(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString FolderOf(const QString &path)
{
    const QString full = Expand(path);
    return full.left(full.lastIndexOf('/') + 1);
}

bool IsFile(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Modification time in days since 30 December 1899, full resolution; 0
// for a missing file.
double ModificationDays(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return 0;
    return DateTimeToDays(info.lastModified());
}

} // namespace

TJavaProject::TJavaProject(TJavaBinariesVector &binaries, int binaryIndex) : binaries_(binaries), FBinaryIndex(binaryIndex) {}

TJavaProject::~TJavaProject()
{
    // Only a folder this process made (or reclaimed) is ever removed.
    if (created_temp_folder_ && !FTempFolder.isEmpty())
        QDir(FTempFolder).removeRecursively();
    if (folderLock_ >= 0)
        ::close(folderLock_);
}

IJavaAppView &TJavaProject::View() const
{
    static TNoView none;
    return view_ ? *view_ : none;
}

bool TJavaProject::CreateJavaApp(const QString &name, bool projectKnown)
{
    ClearJavaApp();
    if (!projectKnown && !View().IsProjectOpen()) {
        View().ShowJavaPageAfterNewProject();
        if (!View().AskAutoCreateProject(QStringLiteral("Creating a Java App needs to create a new Vyla project first."))) {
            FAppCreated = false;
            return false;
        }
    }
    SetAppName(name.isEmpty() ? QStringLiteral("New Java App") : name);
    FAppCreated = true;
    return true;
}

void TJavaProject::ClearJavaApp()
{
    View().CloseAllTabs();
    RemoveFiles(nullptr);
    FAppCreated = false;
    FSessionIni.reset();
    FMainClassName.clear();
    FAppName.clear();
    FMainClassFile.clear();
    FMainClassFolder.clear();
    View().ClearBuildOutput();
    View().ResetTree();
}

bool TJavaProject::ActivateJavaApp()
{
    if (!View().HasTree())
        return false;
    View().ShowTree();
    return true;
}

void TJavaProject::SetAppName(const QString &name)
{
    if (name == FAppName)
        return;
    FAppName = name;
    View().SetAppCaption(name);
    SetModified(true);
}

void TJavaProject::SetModified(bool modified)
{
    if (modified != View().IsProjectModified())
        View().SetProjectModified(modified);
}

QString TJavaProject::GetFileKind(const QString &path)
{
    const int dot = path.lastIndexOf('.');
    if (dot < 0 || path.lastIndexOf('/') > dot)
        return {};
    const QString ext = path.mid(dot).toLower();
    static const QStringList kinds = {".java", ".jproj", ".jar", ".class", ".vylp-flash"};
    return IsFile(path) && kinds.contains(ext) ? ext : QString();
}

TJavaFile *TJavaProject::AddFile(const QString &rawPath, bool inProject)
{
    if (rawPath.isEmpty())
        return nullptr;
    const QString path = Expand(rawPath);
    for (const auto &file : FFiles) {
        // On this system two names that differ in case are two files.
        if (file->FFullName == path) {
            ShowMsgBox(QStringLiteral("Java App Error\fA file with the name \"") + EscapeHtml(QFileInfo(path).fileName())
                           + QStringLiteral("\" is already part of the Java App.\nNote that there can only be one file with this name in the Java App."),
                       MB_ICONHAND | MB_OK);
            return nullptr;
        }
    }
    const int slash = path.lastIndexOf('/');
    FFiles.push_back(std::make_unique<TJavaFile>(path.mid(slash + 1), path.left(slash + 1), inProject));
    TJavaFile *added = FFiles.back().get();
    if (inProject)
        View().AddFileNode(*added);
    SetModified(true);
    return added;
}

bool TJavaProject::AddJavaSourceFile(const QString &path)
{
    if (!FAppCreated)
        throw EVylaError(QStringLiteral("TJavaProject::AddJavaSourceFile() - No Java App created yet"));
    return AddFile(path, true) != nullptr;
}

void TJavaProject::RemoveFile(const QString &path)
{
    const QString full = Expand(path);
    for (auto it = FFiles.begin(); it != FFiles.end(); ++it) {
        if (Expand((*it)->FFullName) == full) {
            std::unique_ptr<TJavaFile> file = std::move(*it);
            FFiles.erase(it);
            View().RemoveFileNode(*file);
            SetModified(true);
            return;
        }
    }
}

void TJavaProject::RemoveFiles(const QStringList *paths)
{
    if (paths) {
        for (const QString &path : *paths)
            RemoveFile(path);
        return;
    }
    FFiles.clear();
    View().ClearFileNodes();
    SetModified(true);
}

void TJavaProject::RemoveSelectedFiles()
{
    const QStringList selected = View().SelectedFiles();
    RemoveFiles(&selected);
}

bool TJavaProject::ReplaceFile(const QString &oldPath, const QString &newPath)
{
    // Names compare exactly: Main.java and main.java are two files here.
    if (Expand(oldPath) == Expand(newPath) || !HasFile(oldPath))
        return true;
    const bool wasMain = !FMainClassFile.isEmpty() && Expand(FMainClassFile) == Expand(oldPath);
    RemoveFile(oldPath);
    if (!HasFile(newPath) && !AddJavaSourceFile(newPath))
        return false;
    if (wasMain) {
        FMainClassFile.clear();
        SetMainClass(Expand(newPath));
    }
    return true;
}

bool TJavaProject::CanAcceptFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        if (GetFileKind(path) == QLatin1String(".java"))
            return true;
    if (paths.size() != 1)
        return false;
    const QString kind = GetFileKind(paths.first());
    return kind == QLatin1String(".jproj") || kind == QLatin1String(".vylp-flash");
}

bool TJavaProject::RenameJavaFile(TJavaFile *file, const QString &newName)
{
    if (!file || newName.isEmpty())
        return false;
    if (!IsFile(file->FFullName)) {
        ShowMsgBox("File error\fFile " + EscapeHtml(file->FFullName) + " doesn't exist.", MB_ICONHAND | MB_OK);
        return false;
    }
    const QString folder = FolderOf(file->FFullName);
    const QString newFull = folder + newName;
    bool handled = false;
    bool renamed = View().RenameTabFile(file->FFullName, newFull, handled);
    QString reason;
    if (!handled) {
        QFile disk(file->FFullName);
        renamed = !QFileInfo::exists(newFull) && disk.rename(newFull);
        reason = QFileInfo::exists(newFull) && !renamed ? QStringLiteral("A file of that name exists already.") : disk.errorString();
    }
    if (!renamed) {
        ShowMsgBox("File error\fThe file:\n\"" + EscapeHtml(file->FFullName) + "\"\ncould not be renamed.\n\nError: "
                       + EscapeHtml(reason),
                   MB_ICONHAND | MB_OK);
        return false;
    }
    if (file->FFullName == FMainClassFile)
        FMainClassFile = newFull;
    file->FPath = folder;
    file->FName = newName;
    file->FFullName = newFull;
    SetModified(true);
    return true;
}

TJavaFile *TJavaProject::FindJavaFile(const QString &path) const
{
    const QString full = Expand(path);
    for (const auto &file : FFiles)
        if (Expand(file->FFullName) == full || Expand(file->FName) == full)
            return file.get();
    return nullptr;
}

bool TJavaProject::IsProjectFile(const QString &path) const
{
    const TJavaFile *file = FindJavaFile(path);
    return file && file->FInProject;
}

QString TJavaProject::GetFullFileName(const QString &name) const
{
    const QString wanted = Expand(name);
    const TJavaFile *found = nullptr;
    int count = 0;
    for (const auto &file : FFiles) {
        if (Expand(file->FName) == wanted) {
            found = file.get();
            ++count;
        }
    }
    if (count > 1)
        throw EVylaError(QStringLiteral("TJavaProject::GetFullFileName() - More than one source file found"));
    return found ? found->FFullName : QString();
}

void TJavaProject::AddFileNamesTo(QStringList *list) const
{
    if (!list)
        return;
    for (const auto &file : FFiles)
        list->append(file->FFullName);
}

QString TJavaProject::GetFileNameList() const
{
    QStringList names;
    AddFileNamesTo(&names);
    return names.join(';');
}

bool TJavaProject::IsFileOpenInTab(const QString &path) const
{
    return !path.isEmpty() && View().IsFileOpenInTab(path);
}

bool TJavaProject::SaveAllOpenFiles() { return View().SaveAllOpenFiles(); }

void TJavaProject::SetMainClass(const QString &path)
{
    if (!IsFile(path)) {
        FMainClassFolder.clear();
        return;
    }
    try {
        FMainClassFile = Expand(path);
        const QString name = QFileInfo(path).fileName();
        const int dot = name.lastIndexOf('.');
        FMainClassName = dot < 0 ? name : name.left(dot);
        FMainClassFolder = GetTempFolder() + FMainClassName + "/";
        if (View().SetMainClassNode(FMainClassFile))
            SetModified(true);
    } catch (const std::exception &) {
        // The main class is set; only its build folder is not known yet.
    }
}

QString TJavaProject::ClassSourceFile(const QString &className) const
{
    // A nested class lives in its outer class's file.
    const QString simple = className.section(u'.', -1).section(u'$', 0, 0);
    if (simple.isEmpty() || !FAppCreated)
        return {};
    if (!FMainClassFile.isEmpty() && simple == FMainClassName)
        return FMainClassFile;
    for (const auto &file : FFiles)
        if (file->FName == simple + QStringLiteral(".java"))
            return Expand(file->FFullName);
    return {};
}

void TJavaProject::SetSelectedAsMainClass()
{
    const QStringList selected = View().SelectedFiles();
    if (selected.size() != 1)
        throw EVylaError(QStringLiteral("TJavaProject::SetSelectedAsMainClass() - More than one file selected"));
    SetMainClass(selected.first());
}

void TJavaProject::SetBuildFolderParent(const QString &folder) { g_buildFolderParent = folder; }

QString TJavaProject::GetTempFolder()
{
    if (!FTempFolder.isEmpty())
        return FTempFolder;
    QString parent = g_buildFolderParent;
    if (parent.isEmpty()) {
        QString error;
        parent = TSharedMailslot::SocketDirectory(&error);
        if (parent.isEmpty())
            throw EVylaError("TJavaProject::GetTempFolder() - " + error);
    }
    // A candidate is taken by creating it, or by reclaiming a folder that an
    // earlier run made and left behind when it was killed: its owner held a
    // lock on the file inside for its whole life, so a lock we can take
    // tells a dead owner from a live one. A folder without the lock file is
    // reclaimed only when no live run can own it; anything else of that
    // name (a link, another user's folder) belongs to someone else.
    QString name = parent + QStringLiteral("/JavaProject");
    for (int underscores = 0; underscores <= 10; ++underscores, name += '_') {
        const QByteArray native = QFile::encodeName(name);
        if (::mkdir(native.constData(), 0700) == 0) {
            folderLock_ = LockBuildFolder(name, true);
            // Without its lock no later run could tell the folder free again.
            if (folderLock_ < 0) {
                ::rmdir(native.constData());
                continue;
            }
            created_temp_folder_ = true;
            FTempFolder = name + "/";
            return FTempFolder;
        }
        if (errno != EEXIST)
            break;
        int lock = LockBuildFolder(name, false);
        if (lock < 0 && IsUnownedWithoutLock(name))
            lock = LockBuildFolder(name, true);
        if (lock < 0)
            continue;
        // The dead run's files go; the lock file stays ours.
        QDir folder(name);
        for (const QFileInfo &entry :
             folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.fileName() == QLatin1String(kBuildFolderLock))
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        folderLock_ = lock;
        created_temp_folder_ = true;
        FTempFolder = name + "/";
        return FTempFolder;
    }
    throw EVylaError(QStringLiteral("TJavaProject::GetTempFolder() - no free build folder"));
}

int TJavaProject::LockBuildFolder(const QString &folder, bool create)
{
    const QByteArray dir = QFile::encodeName(folder);
    struct stat info;
    if (::lstat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return -1;
    const QByteArray file = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kBuildFolderLock));
    if (!create) {
        const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // The lock file appears under its name only once it is locked: another
    // run that found the new folder between its making and its lock would
    // otherwise take the free lock for a dead owner's and share the folder.
    // The name is given by a link, which never replaces a lock file that
    // another run gave the same folder first.
    const QByteArray fresh = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kBuildFolderLock) +
                                               QLatin1String(kLockInMaking) + QString::number(::getpid()));
    const int fd = ::open(fresh.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return -1;
    const bool named = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::link(fresh.constData(), file.constData()) == 0;
    ::unlink(fresh.constData());
    if (!named) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool TJavaProject::IsUnownedWithoutLock(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    struct stat info;
    if (::lstat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // A lock file, or anything of its name, is its owner's to judge.
    const QByteArray lockFile = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kBuildFolderLock));
    if (::lstat(lockFile.constData(), &info) == 0 || errno != ENOENT)
        return false;
    // A run that dies while it makes its lock leaves the file it was making,
    // named after its process: once every such maker is gone, nobody can own
    // the folder. A maker that still lives may be about to lock it.
    const QString making = QLatin1String(kBuildFolderLock) + QLatin1String(kLockInMaking);
    bool traces = false;
    for (const QString &entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!entry.startsWith(making))
            continue;
        bool number = false;
        const qlonglong pid = QStringView(entry).mid(making.size()).toLongLong(&number);
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue; // not a maker's
        traces = true;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            return false;
        // A maker in another process space is known by its lock alone.
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + entry);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        ::close(fd);
        if (held)
            return false;
    }
    if (traces)
        return true;
    // No trace of a lock at all: the folder of a run from before the lock
    // files, or of one killed right after making it; a run making it now
    // changed it a moment ago. Nothing a live run uses stays unchanged since
    // before the machine started, nor, in practice, for a whole day.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    return NewestChangeBelow(folder) < std::max(now - kUnownedFolderAge, BootTime());
}

int64_t TJavaProject::NewestChangeBelow(const QString &folder)
{
    const int64_t recent = std::numeric_limits<int64_t>::max();
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return recent;
    int64_t newest = int64_t(info.st_mtime);
    // Links are not followed: what they point at is not the folder's.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    for (int seen = 0; it.hasNext(); ++seen) {
        // A tree too large to look through is taken as in use.
        if (seen >= kUnownedFolderEntries)
            return recent;
        if (::lstat(QFile::encodeName(it.next()).constData(), &info) != 0)
            return recent;
        newest = std::max(newest, int64_t(info.st_mtime));
    }
    return newest;
}

int64_t TJavaProject::BootTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : stat.readAll().split('\n'))
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

QString TJavaProject::GetBinaryFileName()
{
    return FMainClassName.isEmpty() ? QString() : GetTempFolder() + FMainClassName + ".bin";
}

QString TJavaProject::GetDebugFileName()
{
    if (FMainClassName.isEmpty())
        return {};
    const QString folder = GetTempFolder();
    return folder.isEmpty() ? QString() : folder + FMainClassName + ".debug";
}

QString TJavaProject::GetProjectFileName() const { return View().ProjectFileName(); }

QString TJavaProject::GetProjectFolder() const
{
    const QString file = GetProjectFileName();
    return file.isEmpty() ? QString() : FolderOf(file);
}

QString TJavaProject::GetSessionIniFileName() const
{
    const QString file = GetProjectFileName();
    if (file.isEmpty())
        return {};
    return GetProjectFolder() + ExtractFileNameNoExt(file) + ".ini";
}

TIniProfile *TJavaProject::GetSessionIniFile()
{
    if (FMainClassName.isEmpty())
        return nullptr;
    FSessionIni.reset();
    const QString file = GetProjectFileName();
    if (GetProjectFolder().isEmpty() || file.isEmpty() || !IsFile(file))
        return nullptr;
    FSessionIni = std::make_unique<TIniProfile>(GetSessionIniFileName());
    return FSessionIni.get();
}

std::vector<uint8_t> &TJavaProject::GetJavaBytecode()
{
    if (binaries_.IsEmpty() || FBinaryIndex < 0 || FBinaryIndex >= binaries_.Count())
        throw EVylaError(QStringLiteral("TJavaProject::GetJavaBytecode() - Couldn't get bytecode"));
    return binaries_.At(FBinaryIndex).Bytecode();
}

bool TJavaProject::HasBytecode()
{
    try {
        return !GetJavaBytecode().empty();
    } catch (const EVylaError &) {
        return false;
    }
}

bool TJavaProject::AreSourcesUnchangedSince(double time) const
{
    return SourcesUnchanged([time](double d) { return d > time; });
}

bool TJavaProject::SourcesUnchanged(const std::function<bool(double days)> &isLater) const
{
    for (const auto &file : FFiles) {
        const double d = ModificationDays(file->FFullName);
        if (isLater(d))
            return false;
        if (file->FBuildTime > 0 && d > file->FBuildTime)
            return false;
        if (IsFileOpenInTab(file->FFullName) && View().IsTabModified(file->FFullName))
            return false;
    }
    return true;
}

bool TJavaProject::IsBinaryUpToDate()
{
    if (!HasBytecode())
        return false;
    TJavaBinary &binary = binaries_.At(FBinaryIndex);
    RecallBuildTime(binary);
    return SourcesUnchanged([&binary](double d) { return binary.IsOlderThan(d); });
}

void TJavaProject::RecallBuildTime(TJavaBinary &binary) const
{
    int64_t built = 0;
    if (binary.BuildTime() != 0 || !javabuilds::Recall(FMainClassFile, binary.BytecodeDigest(), built))
        return;
    // A record older than the binary's own date tells of an earlier build
    // of the same bytes; the binary came from a later one elsewhere.
    if (DaysToDosDateTime(MSecsToDays(built)) >= DaysToDosDateTime(binary.FileDate()))
        binary.SetBuildTime(built);
}

bool TJavaProject::TakeBuiltBinary(TJavaBinary &built)
{
    if (built.BuildTime() != 0)
        javabuilds::Remember(FMainClassFile, built.BytecodeDigest(), built.BuildTime());
    const std::optional<TJavaBinariesVector::TStoredBinary> &stored = binaries_.Stored();
    if (!built.HasBytecode() || !stored || stored->digest != built.BytecodeDigest() || stored->debugInfo != built.DebugInfo())
        return true;
    // The project file holds these very bytes: with its date the binary's
    // header, and so the image a panel may hold already, stay as they are.
    built.SetFileDate(stored->fileDate, stored->dosDate);
    return false;
}

bool TJavaProject::IsBuildFileUpToDate(const QString &fileName) const
{
    return IsFile(fileName) && AreSourcesUnchangedSince(ModificationDays(fileName));
}

bool TJavaProject::GetBytecodeDigest(std::array<uint8_t, 16> &out)
{
    if (!HasBytecode())
        return false;
    const std::vector<uint8_t> &code = GetJavaBytecode();
    CalcMD5(code.data(), int64_t(code.size()), out.data());
    return true;
}

bool TJavaProject::GetBinaryFileDigest(std::array<uint8_t, 16> &out)
{
    const QString name = GetBinaryFileName();
    if (!IsFile(name))
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return false;
    CalcMD5(bytes.constData(), bytes.size(), out.data());
    return true;
}

bool TJavaProject::IsBinaryFileCurrent()
{
    std::array<uint8_t, 16> a{}, b{};
    return GetBytecodeDigest(a) && GetBinaryFileDigest(b) && a == b;
}

bool TJavaProject::IsBuildRequired(bool checkBuildFiles)
{
    if (!FAppCreated)
        return false;
    if (!IsBinaryUpToDate())
        return true;
    if (!checkBuildFiles)
        return false;
    if (!IsBuildFileUpToDate(GetDebugFileName()))
        return true;
    if (!binaries_.At(FBinaryIndex).DebugInfo())
        return true;
    if (!IsBuildFileUpToDate(GetBinaryFileName()))
        return true;
    return !IsBinaryFileCurrent();
}

void TJavaProject::StoreFileTimestamps()
{
    for (const auto &file : FFiles)
        file->FBuildTime = ModificationDays(file->FFullName);
}

bool TJavaProject::IsReadyForDebugging()
{
    if (!HasBytecode()) {
        ShowMsgBox(QStringLiteral("No Java Binary created\fPlease compile the Java App."), MB_ICONHAND | MB_OK);
        return false;
    }
    QString binary;
    try {
        binary = GetBinaryFileName();
    } catch (const EVylaError &) {
    }
    if (FMainClassName.isEmpty() || !IsFile(binary)) {
        ShowMsgBox(QStringLiteral("Unable to load bytecode file\fPlease compile the Java App."), MB_ICONHAND | MB_OK);
        return false;
    }
    return true;
}

bool TJavaProject::IsBuilding() const { return builder_ && builder_->IsBuilding(); }
bool TJavaProject::LastBuildSucceeded() const { return builder_ && builder_->LastBuildSucceeded(); }

void TJavaProject::Build(bool withDebugInfo, bool notify, std::function<void(bool)> finished)
{
    if (!builder_)
        throw EVylaError(QStringLiteral("TJavaProject::Build() - no Java compiler"));
    GetJavaBytecode().clear();
    // Until a good build loads the new binary the App has none, also when
    // this build fails.
    View().BinaryEmptied();
    builder_->BuildProject(withDebugInfo, notify, std::move(finished));
}

void TJavaProject::SetBuildWithDebugInfo(bool on)
{
    if (on == build_with_debug_info_)
        return;
    build_with_debug_info_ = on;
    SetModified(true);
}
