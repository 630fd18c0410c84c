#pragma once
// The one Java App a project may hold: its name, files, main class and the
// names the build derives from them; whether it must be built again; its
// data block in the project file and the .jproj file that holds the block
// alone. Paths are kept in full, native form ("/"); they are stored
// relative to the file the block goes into.
//
// The App keeps no modified state of its own: every change marks the
// project modified through the view.
#include "java/model/JavaAppView.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class IJavaBuilder;
class IJavaDeviceSession;
class TJavaBinariesVector;
class TJavaBinary;
class TIniProfile;

class TJavaFile {
public:
    TJavaFile(const QString &name, const QString &folder, bool inProject)
        : FName(name), FFullName(folder + name), FPath(folder), FInProject(inProject)
    {
    }
    QString FName;     // file name with extension
    QString FFullName; // FPath + FName
    QString FPath;     // folder, ending with "/"
    double FBuildTime = 0; // modification time at the last good build (days)
    bool FInProject = true;
};

namespace javablock {
constexpr uint32_t RecordSize = 10000;
constexpr uint32_t Magic = 0xDADA;
constexpr uint32_t FormatVersion = 1;
constexpr int NameUnits = 256;
constexpr int PathUnits = 260;
} // namespace javablock

class TJavaProject {
public:
    TJavaProject(TJavaBinariesVector &binaries, int binaryIndex);
    ~TJavaProject();
    TJavaProject(const TJavaProject &) = delete;
    TJavaProject &operator=(const TJavaProject &) = delete;

    // The windows around the App (null: the defaults of IJavaAppView with
    // no project open).
    void SetView(IJavaAppView *view) { view_ = view; }
    IJavaAppView &View() const;
    void SetBuilder(IJavaBuilder *builder) { builder_ = builder; }
    // The panel or simulator the device check asks (null: none connected).
    void SetDeviceSession(IJavaDeviceSession *session) { device_ = session; }

    // Life of the App.
    bool HasJavaApp() const { return FAppCreated; }
    bool CreateJavaApp(const QString &name, bool projectKnown);
    void ClearJavaApp();
    bool ActivateJavaApp();
    void SetAppName(const QString &name);
    void SetModified(bool modified);

    // Files.
    TJavaFile *AddFile(const QString &path, bool inProject);
    bool AddJavaSourceFile(const QString &path);
    void RemoveFile(const QString &path);
    // With null, all files.
    void RemoveFiles(const QStringList *paths);
    void RemoveSelectedFiles();
    bool RenameJavaFile(TJavaFile *file, const QString &newName);
    TJavaFile *FindJavaFile(const QString &path) const;
    bool HasFile(const QString &path) const { return FindJavaFile(path) != nullptr; }
    bool IsProjectFile(const QString &path) const;
    QString GetFullFileName(const QString &name) const;
    static QString GetFileKind(const QString &path);
    void AddFileNamesTo(QStringList *list) const;
    QString GetFileNameList() const;
    bool IsFileOpenInTab(const QString &path) const;
    // A file saved under another name: the App holds the new name instead,
    // and the main class follows. False when the new name cannot be added.
    bool ReplaceFile(const QString &oldPath, const QString &newPath);
    // Whether a drop of these files can do something: a Java source among
    // them, or one App file or project file alone.
    static bool CanAcceptFiles(const QStringList &paths);
    bool SaveAllOpenFiles();
    const std::vector<std::unique_ptr<TJavaFile>> &Files() const { return FFiles; }

    // Main class.
    void SetMainClass(const QString &path);
    void SetSelectedAsMainClass();
    const QString &MainClassName() const { return FMainClassName; }

    // Test window: the tests look inside through these; the program does not call them.
    IJavaBuilder *Builder() const { return builder_; }
    const QString &AppName() const { return FAppName; }
    const QString &MainClassFile() const { return FMainClassFile; }

    // The App's file of a class the build names ("demo.Counter"): the main
    // class's file for the main class, else the App's file named after the
    // class; "" when the App holds none.
    QString ClassSourceFile(const QString &className) const;

    // Names and folders. The build folder lies in the user's private runtime
    // folder and is made by this process (never an existing one); it raises
    // "TJavaProject::GetTempFolder() - no free build folder".
    QString GetTempFolder();
    QString GetBinaryFileName();
    QString GetDebugFileName();
    QString GetProjectFileName() const;
    QString GetProjectFolder() const;
    QString GetSessionIniFileName() const;
    TIniProfile *GetSessionIniFile();
    // The parent of the build folders (tests point it elsewhere).
    static void SetBuildFolderParent(const QString &folder);

    // Build state.
    std::vector<uint8_t> &GetJavaBytecode();
    bool HasBytecode();
    bool AreSourcesUnchangedSince(double time) const;
    // The sources against the main binary's build: to the millisecond for
    // a binary built here, and for one from the project file whose build
    // the settings store recorded; else at the 2-second steps of the date
    // the file holds.
    bool IsBinaryUpToDate();
    // A binary the build just loaded: records its build time and answers
    // whether it changes the project. The binary the project file holds
    // already changes nothing and keeps that binary's date.
    bool TakeBuiltBinary(TJavaBinary &built);
    bool IsBuildFileUpToDate(const QString &fileName) const;
    bool GetBytecodeDigest(std::array<uint8_t, 16> &out);
    bool GetBinaryFileDigest(std::array<uint8_t, 16> &out);
    bool IsBinaryFileCurrent();
    bool IsBuildRequired(bool checkBuildFiles);
    void StoreFileTimestamps();
    bool IsReadyForDebugging();
    // Whether the connected panel holds the main binary's bytecode (its
    // digest): false when it holds another or none, or cannot be asked.
    // Raises EJavaError (download error) while there is no bytecode.
    bool IsBytecodeOnDisplayUpToDate();
    bool IsBuilding() const;
    bool LastBuildSucceeded() const;
    // Starts a build; raises "TJavaProject::Build() - no Java compiler"
    // without one. `finished` runs when it ends.
    void Build(bool withDebugInfo, bool notify, std::function<void(bool)> finished = {});

    int BinaryIndex() const { return FBinaryIndex; }
    bool BuildWithDebugInfo() const { return build_with_debug_info_; }
    void SetBuildWithDebugInfo(bool on);

    // The data block (project file and .jproj).
    uint32_t GetProjectFileDataSize() const;
    // Writes the block for the file `savedPath`; false without an App.
    // Raises when an open file cannot be saved or a path is too long.
    bool CreateProjectFileData(std::span<uint8_t> destination, const QString &savedPath);
    bool LoadProjectFileData(std::span<const uint8_t> data, const QString &fileName, bool projectKnown);
    QString ResolveStoredPath(const QString &relativePath, const QString &fileName, const QString &savedPath) const;

    // The .jproj file.
    void ExportJavaApp(const QString &fileName);
    bool WriteJavaAppFile(const QString &fileName);
    bool ImportJavaApp(const QString &fileName);
    bool ReadJavaAppFile(const QString &fileName);

private:
    // Gives a binary from the project file the exact time of its build when
    // the settings store kept it.
    void RecallBuildTime(TJavaBinary &binary) const;
    // Whether no App file is newer than the binary by `isLater`, none is
    // newer than its remembered build time, and none is modified in a tab.
    bool SourcesUnchanged(const std::function<bool(double days)> &isLater) const;
    bool ReportMissingFiles(std::span<const uint8_t> records, uint32_t count, const QString &fileName,
                            const QString &savedPath) const;

    TJavaBinariesVector &binaries_;
    IJavaAppView *view_ = nullptr;
    IJavaBuilder *builder_ = nullptr;
    IJavaDeviceSession *device_ = nullptr;
    QString FTempFolder;
    bool created_temp_folder_ = false;
    // Held locked while this process owns its build folder; -1 without.
    int folderLock_ = -1;
    static constexpr const char *kBuildFolderLock = ".owner.lock";
    // The lock file's name while its maker makes it, followed by its process id.
    static constexpr const char *kLockInMaking = ".new";
    // A folder without any trace of a lock, unchanged for this long (s), is nobody's.
    static constexpr int64_t kUnownedFolderAge = 24 * 60 * 60;
    static constexpr int kUnownedFolderEntries = 10000;
    // The lock on a build folder's lock file (made with `create`), or -1
    // when the folder is not ours to take or its owner still lives.
    static int LockBuildFolder(const QString &folder, bool create);
    // A folder without a lock file that no live run can own: made by runs
    // that are gone, or unchanged since the machine started or for a day.
    static bool IsUnownedWithoutLock(const QString &folder);
    // The newest modification time (s) of the folder and all beneath it.
    static int64_t NewestChangeBelow(const QString &folder);
    // When the machine started (s since the epoch), 0 when unknown.
    static int64_t BootTime();
    int FBinaryIndex;
    std::vector<std::unique_ptr<TJavaFile>> FFiles;
    QString FAppName;
    QString FMainClassName;
    QString FMainClassFile;
    std::unique_ptr<TIniProfile> FSessionIni;
    bool FAppCreated = false;
    QString FMainClassFolder;
    bool build_with_debug_info_ = true;
};
