#pragma once
// The debug information of a built Java App: the .debug archive that the
// class linker writes beside the binary (one ini text per class, named
// after the class with "/" between package parts), read into a light class
// list when it opens and into full class records on first use.
//
// Addresses are class-relative: the VM's code address minus its code base.
// The archive is read into memory entry by entry; nothing is ever written
// to or deleted from any folder while it is read.
#include "java/debugger/Ini.h"
#include "java/model/JavaError.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TJavaProject;
class TZip;

struct TLineNoData {
    int32_t Offset = 0; // from the method's code start
    int32_t Line = 0;   // 1-based source line
};

struct TLocalVarData {
    QString Name;
    QString Signature;
    int32_t Slot = 0;
    int32_t ScopeStart = 0; // offset from the method's code start
    int32_t ScopeLength = 0;
};

struct TFieldData {
    QString Name;
    QString Signature;
    int32_t Index = 0;
    int32_t AccessFlags = 0; // 0x0008 static
};

constexpr int32_t kAccStatic = 0x0008;

struct TMethodsData {
    QString Name;
    QString Signature;
    int32_t Static = 0;
    int32_t Extra[3] = {}; // kept as the archive states them, unused
    int32_t CodeStart = 0;
    int32_t CodeLength = 0;
    int32_t ExtentStart = 0;
    int32_t ExtentSize = 0;
    // Sorted by offset; entries of one offset stay in the order added.
    std::vector<TLineNoData> LineNos;
    int32_t LowLine = 0; // 0 while the table is empty
    int32_t HighLine = 0;
    std::vector<std::unique_ptr<TLocalVarData>> LocalVars;

    // code start <= address < code start + code length
    bool HoldsPC(int32_t address) const;

    void AddLineNo(int32_t offset, int32_t line);
    // The address of the line's first entry; 0 for none.
    int32_t LineToPC(int32_t line) const;
    // The address of the entry after the one holding `address`; 0 outside
    // the code range and at or after the last entry.
    int32_t NextLinePC(int32_t address) const;
    // The end of the code when `address` lies in it, else 0.
    int32_t EndPC(int32_t address) const;
    // Whether a line's first instruction lies at `address`.
    bool StartsLine(int32_t address) const;
    // The line holding `address` (of entries with one offset the last
    // added); 0 outside the code range or before the first entry.
    int32_t PCToLine(int32_t address) const;
};

// One entry of the archive, as its Main section describes it.
struct TClassListData {
    int EntryIndex = 0;
    QString SourceFile; // "Source": file name, no folder
    QString SourcePath; // full path of the found source file; "" when not found
    QString ClassName;  // entry name, "a/b/C"
    QString SuperClassName;
    int32_t StartOffs = 0;
    int32_t ClassLen = 0;
    int32_t MinPC = 0;
    int32_t MaxPC = 0;
    bool HasDebugInfo = false;
    bool LsbFirst = false; // TargetByteOrder "LSB", any case
    uint16_t ModTime = 0;  // DOS time word
    uint16_t ModDate = 0;  // DOS date word

    // Test window: the tests look inside through these; the program does not call them.
    // The DOS time word followed by the date word (time in the low half).
    uint32_t LastModified() const { return uint32_t(ModTime) | uint32_t(ModDate) << 16; }
};

struct TClassData {
    QString ClassName;
    QString SuperClassName;
    std::vector<std::unique_ptr<TMethodsData>> Methods;
    std::vector<std::unique_ptr<TFieldData>> Fields;
    QObject *SourceTab = nullptr; // the editor tab of its source, not owned
    int32_t LowPC = 0;            // widen with each method
    int32_t HighPC = 0;

    // Appends the method and widens the code range to it.
    TMethodsData &AddMethod(std::unique_ptr<TMethodsData> method);
};

using TProjClassList = std::vector<std::unique_ptr<TClassListData>>;
using TLoadedClasses = std::vector<std::unique_ptr<TClassData>>;

// "day:month-from-0:year:hour:minute:second" packed as DOS time and date
// words; fewer than six fields or an empty text give 0 and 0. Raises
// EConvertError for a field that is not a number.
void PackLastModified(const QString &value, uint16_t &time, uint16_t &date);

// The source path of a class entry: the App's file when the App lists the
// source name as a project file, else the first existing file among
// folder + "/" + package folders + "/" + source name for the folders of
// `sourcePath` (";"-separated). Absolute and clean; "" when not found.
// `folderExists`, when given, remembers which package folders exist, for
// the many classes of one archive that share them.
QString FindClassSourcePath(const TJavaProject *app, const QString &className, const QString &sourceFile,
                            const QString &sourcePath, QHash<QString, bool> *folderExists = nullptr);

// What the debug information asks of the editor when a class's source is
// opened with its tab. Lines are 0-based.
class IDebugSourceTabs {
public:
    virtual ~IDebugSourceTabs() = default;
    // Opens or finds the editor tab of a file.
    virtual QObject *OpenSourceTab(const QString &path) = 0;
    virtual void SelectDockPanel(QObject *tab) = 0;
    virtual void MarkCodeLine(QObject *tab, int line) = 0;
    virtual void RepaintTab(QObject *tab) = 0;
};

// Gets each class entry as the class list is built (the class tree): image
// 0 for a class with debug information, else 1.
using TClassSink = std::function<void(const TClassListData &entry, int image)>;

// Caps on what one archive may hold; beyond them it is refused.
struct TDebugArchiveLimits {
    int64_t maxEntryBytes = 16 * 1024 * 1024;
    int64_t maxEntries = 65535;
};

class TDebugInfo {
public:
    TDebugInfo();
    ~TDebugInfo();
    TDebugInfo(const TDebugInfo &) = delete;
    TDebugInfo &operator=(const TDebugInfo &) = delete;

    // The App whose project files hold sources (may be null).
    void SetProject(const TJavaProject *app) { app_ = app; }
    // Where classes opened with their tab go (null: no tabs are opened).
    void SetSourceTabs(IDebugSourceTabs *tabs) { tabs_ = tabs; }
    // Called per class entry while the class list is built.
    void SetClassSink(TClassSink sink) { sink_ = std::move(sink); }

    // Nothing for an empty path. Otherwise closes the open archive, opens
    // this one and builds the class list. Raises EVylaError (TZipException,
    // EConvertError among them) for an archive that cannot be read; the
    // archive is then closed and the class list empty.
    void OpenDebugArchive(const QString &path);
    // Frees the archive, the class list and the base path. The loaded
    // classes stay until ClearLoadedClasses.
    void CloseDebugArchive();
    void ClearLoadedClasses();
    bool IsArchiveOpen() const { return zip_ != nullptr; }
    // The archive's path without its extension; "" while none is open.
    const QString &ArchiveBasePath() const { return basePath_; }

    // Rebuilds the class list from the open archive, reading only the Main
    // section of every entry.
    void LoadClassList();

    // The class's full information, loaded on first use with its super
    // class chain; with openTab its source tab is opened and every other
    // class of the same source file marks its lines there too. None when
    // it cannot be found; with raiseErrors EJavaError code 10 instead
    // ("Debugging Error\fUnable to locate class info for\n" or
    // "...source file\n"). A class text with a number that is none raises
    // EConvertError, and the class is not kept.
    TClassData *LoadClass(const QString &className, bool openTab, bool raiseErrors);
    TClassData *OpenClassSource(const QString &className, bool openTab, bool raiseErrors, bool force);
    // OpenClassSource (no force) for every entry whose source path is `path`.
    void MarkCodeLinesOfFile(const QString &path, bool openTab, bool raiseErrors);
    // Every loaded class whose source tab is `tab` forgets it.
    void ReleaseEditorReferences(QObject *tab);

    // 1 with no archive or no class, else the first class's LSB flag.
    int GetTargetByteOrder() const;

    const TProjClassList &ClassList() const { return classList_; }
    const TLoadedClasses &LoadedClasses() const { return loaded_; }
    // The first entry: the main class of the session; null when none.
    TClassListData *MainClassEntry() const { return classList_.empty() ? nullptr : classList_.front().get(); }

private:
    TClassData *LoadClassData(const QString &className);
    void ReadClassSections(TClassData &cls, const TIni &ini);
    void RemoveLoadedClass(const TClassData *cls);
    QString ReadSourcePathSetting() const;

    const TJavaProject *app_ = nullptr;
    IDebugSourceTabs *tabs_ = nullptr;
    TClassSink sink_;
    TDebugArchiveLimits limits_;
    std::unique_ptr<TZip> zip_;
    QString basePath_;
    TProjClassList classList_;
    TLoadedClasses loaded_;
};

// The session's error for an archive that cannot be read when the debug
// project opens: code 5, "Unable to process .debug file: \"<path>\".\n<reason>.".
EJavaError DebugArchiveError(const QString &path, const QString &reason);
