/*
 * Reads a zipped .debug archive whose entries each describe one class. OpenDebugArchive builds the
 * class list from every entry's Main section and locates each class's source file through the
 * project or the SourcePath setting in the .ini beside the archive. LoadClassData then reads a
 * class's Fields, Methods, local variable and line number sections on demand and keeps the result
 * in loaded_ until ClearLoadedClasses or RemoveLoadedClass. Each method's line table maps code
 * addresses to source lines and back. OpenClassSource ties loaded classes to editor tabs through
 * tabs_, marks their code lines and loads the super class chain.
 */
#include "java/debugger/DebugInfo.h"

#include "foundation/TextFields.h"
#include "foundation/zip/Zip.h"
#include "java/debugger/DebugLookups.h"
#include "java/model/JavaProject.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QSet>

// ---- Line tables -----------------------------------------------------------

namespace {

// Addresses from the archive wrap in 32 bits as the VM's do, instead of
// overflowing.
int32_t Add32(int64_t a, int64_t b) { return int32_t(uint32_t(uint64_t(a + b))); }

} // namespace

bool TMethodsData::HoldsPC(int32_t address) const
{
    // The range is half-open and its end is computed in 64 bits so it cannot wrap: CodeStart 100
    // with CodeLength 10 holds 100 to 109.
    return address >= CodeStart && int64_t(address) < int64_t(CodeStart) + CodeLength;
}

void TMethodsData::AddLineNo(int32_t offset, int32_t line)
{
    // 0 stands for no line yet in both LowLine and HighLine.
    if (LowLine == 0 || LowLine > line)
        LowLine = line;
    if (HighLine == 0 || HighLine < line)
        HighLine = line;
    // After every entry of the same offset, so that the last added wins.
    const auto at = std::upper_bound(LineNos.begin(), LineNos.end(), offset,
                                     [](int32_t o, const TLineNoData &e) { return o < e.Offset; });
    // LineNos stays sorted by offset, and entries with equal offsets keep the order they were
    // added in.
    LineNos.insert(at, TLineNoData{offset, line});
}

int32_t TMethodsData::LineToPC(int32_t line) const
{
    // A line outside LowLine..HighLine is rejected without a scan; 0 means no address.
    if (line < LowLine || line > HighLine)
        return 0;
    for (const TLineNoData &e : LineNos)
        if (e.Line == line)
            return Add32(CodeStart, e.Offset);
    return 0;
}

int32_t TMethodsData::NextLinePC(int32_t address) const
{
    if (!HoldsPC(address))
        return 0;
    const int32_t d = address - CodeStart;
    // The entry whose span [offset, next offset) holds the address gives the start of the next
    // one. With offsets 0, 5 and 9 at CodeStart 100, address 106 has d 6 and gives 109. An address
    // in the last span, or before the first offset, gives 0.
    for (size_t j = 0; j + 1 < LineNos.size(); ++j)
        if (LineNos[j].Offset <= d && d < LineNos[j + 1].Offset)
            return Add32(CodeStart, LineNos[j + 1].Offset);
    return 0;
}

// One past the method's last byte, or 0 for an address outside the method.
int32_t TMethodsData::EndPC(int32_t address) const { return HoldsPC(address) ? Add32(CodeStart, CodeLength) : 0; }

bool TMethodsData::StartsLine(int32_t address) const
{
    if (!HoldsPC(address))
        return false;
    const int32_t d = address - CodeStart;
    return std::any_of(LineNos.begin(), LineNos.end(), [d](const TLineNoData &e) { return e.Offset == d; });
}

int32_t TMethodsData::PCToLine(int32_t address) const
{
    if (!HoldsPC(address))
        return 0;
    const int32_t d = address - CodeStart;
    int32_t line = 0;
    // Every entry is checked and the last match wins, so among entries of equal offset the one
    // added last gives the line. With 0→10, 5→11 and 5→12, d 5 matches 11 by equality and then 12.
    // The last entry covers everything from its offset to the method's end, and an address before
    // the first offset gives 0.
    for (size_t j = 0; j < LineNos.size(); ++j) {
        const bool last = j + 1 == LineNos.size();
        if (d == LineNos[j].Offset || (d >= LineNos[j].Offset && (last || d < LineNos[j + 1].Offset)))
            line = LineNos[j].Line;
    }
    return line;
}

TMethodsData &TClassData::AddMethod(std::unique_ptr<TMethodsData> method)
{
    // LowPC and HighPC use 0 for unset. HighPC is the method's last byte: start 200 with length 16
    // gives 215.
    if (LowPC == 0 || method->CodeStart < LowPC)
        LowPC = method->CodeStart;
    const int32_t last = Add32(method->CodeStart, int64_t(method->CodeLength) - 1);
    if (HighPC == 0 || last > HighPC)
        HighPC = last;
    Methods.push_back(std::move(method));
    // The reference stays valid while the method is in Methods, since the vector holds
    // unique_ptrs.
    return *Methods.back();
}

// ---- Class entries ---------------------------------------------------------

void PackLastModified(const QString &value, uint16_t &time, uint16_t &date)
{
    // Both stay 0 for an empty value or one with fewer than six ':' fields.
    time = date = 0;
    if (value.isEmpty() || CountWStrFields(value, u':', false) < 6)
        return;
    int32_t f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = StrToInt(GetWStrField(value, i, u':', false));
    // Each value is masked to its field width through uint64_t, so a negative or too large value
    // cannot spill into the neighbouring fields.
    const auto bits = [](int64_t v, int width) { return uint16_t(uint64_t(v) & ((1u << width) - 1)); };
    // The fields are day, zero-based month, year, hour, minute and second, packed in the DOS date
    // and time layout. "15:2:2020:13:45:30" gives time 15 | 45<<5 | 13<<11 = 28079 and date 15 |
    // 3<<5 | 40<<9 = 20591.
    time = uint16_t(bits(f[5] / 2, 5) | bits(f[4], 6) << 5 | bits(f[3], 5) << 11);
    date = uint16_t(bits(f[0], 5) | bits(int64_t(f[1]) + 1, 4) << 5 | bits(int64_t(f[2]) - 1980, 7) << 9);
}

namespace {

// This gives one spelling for each source path; MarkCodeLinesOfFile compares these paths as text.
QString Absolute(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The package folders of "a/b/C" ("a/b"); "" for a class without package or
// with a part that could leave the folder it is looked for in.
bool PackageFolders(const QString &className, QString &folders)
{
    QStringList parts = className.split(u'/');
    // The last part is the class name itself. A name without '/' leaves no parts, so folders
    // becomes "" and the call succeeds.
    parts.removeLast();
    for (const QString &part : parts)
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u'\\'))
            return false;
    folders = parts.join(u'/');
    return true;
}

} // namespace

QString FindClassSourcePath(const TJavaProject *app, const QString &className, const QString &sourceFile,
                            const QString &sourcePath, QHash<QString, bool> *folderExists)
{
    // sourceFile must be a bare file name; any other value finds nothing.
    if (sourceFile.isEmpty() || sourceFile.contains(u'/') || sourceFile == u"." || sourceFile == u"..")
        return {};
    // A project file of that name takes precedence over the source folders.
    if (app && app->IsProjectFile(sourceFile)) {
        try {
            const QString full = app->GetFullFileName(sourceFile);
            if (!full.isEmpty())
                return Absolute(full);
        } catch (const EVylaError &) {
            // Two project files of that name: the source folders decide.
        }
    }
    QString folders;
    if (!PackageFolders(className, folders))
        return {};
    // The entries are ';'-separated and trimmed, with blank ones skipped; the first folder that
    // holds package-folders/sourceFile wins.
    for (const QString &entry : sourcePath.split(u';', Qt::SkipEmptyParts)) {
        const QString folder = entry.trimmed();
        if (folder.isEmpty())
            continue;
        const QString dir = folders.isEmpty() ? folder : folder + u'/' + folders;
        // The cache maps each directory to whether it exists. LoadClassList passes one cache for
        // all entries, so each directory is probed once.
        if (folderExists) {
            const auto known = folderExists->constFind(dir);
            const bool exists = known != folderExists->constEnd() ? *known : *folderExists->insert(dir, QFileInfo(dir).isDir());
            if (!exists)
                continue;
        }
        const QFileInfo candidate(dir + u'/' + sourceFile);
        if (candidate.isFile())
            return Absolute(candidate.filePath());
    }
    return {};
}

EJavaError DebugArchiveError(const QString &path, const QString &reason)
{
    return EJavaError(5, QStringLiteral("Unable to process .debug file: \"%1\".\n%2.").arg(path, reason),
                      QStringLiteral("TJavaDebugger::OpenDebugProject()"), true);
}

// ---- The archive -----------------------------------------------------------

TDebugInfo::TDebugInfo() = default;
TDebugInfo::~TDebugInfo() = default;

void TDebugInfo::OpenDebugArchive(const QString &path)
{
    // An empty path leaves the current archive open.
    if (path.isEmpty())
        return;
    CloseDebugArchive();
    try {
        TZipLimits limits;
        limits.maxEntryBytes = limits_.maxEntryBytes;
        limits.maxEntries = limits_.maxEntries;
        // Every entry is read twice at most (its Main section, then the class).
        limits.maxTotalBytes = std::max<int64_t>(limits.maxTotalBytes, 2 * limits_.maxEntryBytes);
        zip_ = std::make_unique<TZip>(path, limits);
        zip_->Open(true);
        const QFileInfo info(path);
        // basePath_ is the path without its last suffix: "proj/app.debug" gives "proj/app", where
        // ReadSourcePathSetting looks for "proj/app.ini".
        basePath_ = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
        LoadClassList();
    } catch (...) {
        // On any failure the archive, base path and class list are reset before the exception goes
        // on, so no half-open archive is left.
        CloseDebugArchive();
        throw;
    }
}

void TDebugInfo::CloseDebugArchive()
{
    basePath_.clear();
    // Classes already loaded stay in loaded_; only ClearLoadedClasses drops them.
    zip_.reset();
    classList_.clear();
}

void TDebugInfo::ClearLoadedClasses() { loaded_.clear(); }

QString TDebugInfo::ReadSourcePathSetting() const
{
    const QString file = basePath_ + QStringLiteral(".ini");
    // There is no setting without an open archive or without the .ini file.
    if (basePath_.isEmpty() || !QFileInfo(file).isFile())
        return {};
    return TIniProfile(file).ReadString(QStringLiteral("Main"), QStringLiteral("SourcePath"), QString());
}

void TDebugInfo::LoadClassList()
{
    classList_.clear();
    if (!zip_)
        return;
    const QString sourcePath = ReadSourcePathSetting();
    QHash<QString, bool> folderExists;
    const QString main = QStringLiteral("Main");
    for (int i = 0; i < zip_->EntriesCount(); ++i) {
        TIni ini;
        // Only the Main section of each entry is parsed here; the rest waits for LoadClassData.
        ini.Load(zip_->ReadEntry(i), main);
        QHash<QString, QString> keys;
        for (auto &[key, value] : ini.ReadSection(main))
            if (!keys.contains(key)) // the first entry of a key counts
                keys.insert(key, value);
        const auto value = [&keys](const char *key) { return keys.value(QLatin1String(key)); };
        auto entry = std::make_unique<TClassListData>();
        entry->EntryIndex = i;
        // The class name is the zip entry's name, taken as UTF-8.
        entry->ClassName = QString::fromUtf8(zip_->GetZipEntry(i)->GetName());
        entry->SourceFile = value("Source");
        entry->StartOffs = StrToInt(value("StartOffs"));
        entry->ClassLen = StrToInt(value("ClassLen"));
        entry->MinPC = StrToInt(value("MinPC"));
        entry->MaxPC = StrToInt(value("MaxPC"));
        entry->HasDebugInfo = StrToInt(value("HasDebugInfo")) != 0;
        entry->SuperClassName = value("Super");
        // Only "LSB", in any case, means least significant byte first; any other value, or none,
        // means the other order.
        entry->LsbFirst = value("TargetByteOrder").compare(u"LSB", Qt::CaseInsensitive) == 0;
        PackLastModified(value("LastModified"), entry->ModTime, entry->ModDate);
        entry->SourcePath = FindClassSourcePath(app_, entry->ClassName, entry->SourceFile, sourcePath, &folderExists);
        classList_.push_back(std::move(entry));
        // The sink sees each record as it is added, with 0 for a class with debug info and 1
        // without.
        if (sink_)
            sink_(*classList_.back(), classList_.back()->HasDebugInfo ? 0 : 1);
    }
}

int TDebugInfo::GetTargetByteOrder() const
{
    // 1, least significant byte first, when no archive or no classes are loaded; otherwise the
    // first class decides for all.
    if (basePath_.isEmpty() || classList_.empty())
        return 1;
    return classList_.front()->LsbFirst ? 1 : 0;
}

// ---- Classes ---------------------------------------------------------------

namespace {

// Keys have the form name.signature; the first '.' field is the name and the second is the
// signature.
QString KeyName(const QString &key) { return GetWStrField(key, 0, u'.', false); }
QString KeySignature(const QString &key) { return GetWStrField(key, 1, u'.', false); }
// The n-th space-separated field of a value, as an integer.
int32_t Number(const QString &value, int n) { return StrToInt(GetWStrField(value, n, u' ', false)); }

} // namespace

void TDebugInfo::ReadClassSections(TClassData &cls, const TIni &ini)
{
    for (const auto &[key, value] : ini.ReadSection(QStringLiteral("Fields"))) {
        auto field = std::make_unique<TFieldData>();
        field->Name = KeyName(key);
        field->Signature = KeySignature(key);
        field->Index = Number(value, 0);
        field->AccessFlags = Number(value, 1);
        cls.Fields.push_back(std::move(field));
    }
    for (const auto &[key, value] : ini.ReadSection(QStringLiteral("Methods"))) {
        auto m = std::make_unique<TMethodsData>();
        m->Name = KeyName(key);
        m->Signature = KeySignature(key);
        m->Static = Number(value, 0);
        m->CodeStart = Number(value, 1);
        m->CodeLength = Number(value, 2);
        for (int i = 0; i < 3; ++i)
            m->Extra[i] = Number(value, 3 + i);
        m->ExtentStart = Number(value, 6);
        m->ExtentSize = Number(value, 7);
        // AddMethod can only widen the class's LowPC and HighPC, which LoadClassData seeds from
        // the list entry's MinPC and MaxPC.
        TMethodsData &method = cls.AddMethod(std::move(m));
        // A method's local variable and line number sections are named after its full Methods key.
        for (const auto &[varKey, varValue] : ini.ReadSection(key + QStringLiteral("_LocalVar"))) {
            auto var = std::make_unique<TLocalVarData>();
            var->Name = KeyName(varKey);
            var->Signature = KeySignature(varKey);
            var->Slot = Number(varValue, 0);
            var->ScopeStart = Number(varValue, 1);
            var->ScopeLength = Number(varValue, 2);
            method.LocalVars.push_back(std::move(var));
        }
        for (const auto &[offset, line] : ini.ReadSection(key + QStringLiteral("_LineNo")))
            method.AddLineNo(StrToInt(offset), StrToInt(line));
    }
}

TClassData *TDebugInfo::LoadClassData(const QString &className)
{
    // Only classes named in the archive's class list can be loaded.
    const TClassListData *entry = FindClassEntry(classList_, className);
    if (!entry)
        return nullptr;
    // A class already loaded is returned as it is, without a second read.
    if (TClassData *loaded = FindLoadedClass(loaded_, className))
        return loaded;
    if (!zip_)
        return nullptr;
    QByteArray text;
    try {
        // Only a zip read failure turns into nullptr here.
        text = zip_->ReadEntry(entry->EntryIndex);
    } catch (const TZipException &) {
        return nullptr;
    }
    auto cls = std::make_unique<TClassData>();
    cls->ClassName = className;
    cls->SuperClassName = entry->SuperClassName;
    cls->LowPC = entry->MinPC;
    cls->HighPC = entry->MaxPC;
    // Read completely before it joins the loaded classes: a class whose text
    // is damaged must not stay behind half-read.
    ReadClassSections(*cls, TIni(text));
    loaded_.push_back(std::move(cls));
    // The pointer stays valid until RemoveLoadedClass or ClearLoadedClasses destroys the record.
    return loaded_.back().get();
}

void TDebugInfo::RemoveLoadedClass(const TClassData *cls)
{
    // A pointer that is not in loaded_ changes nothing; after removal, pointers to the class are
    // left dangling.
    const auto it = std::find_if(loaded_.begin(), loaded_.end(), [cls](const auto &c) { return c.get() == cls; });
    if (it != loaded_.end())
        loaded_.erase(it);
}

TClassData *TDebugInfo::OpenClassSource(const QString &className, bool openTab, bool raiseErrors, bool force)
{
    TClassData *cls = LoadClassData(className);
    if (cls && openTab && tabs_) {
        // A tab is opened when the class has none, or again when force is set.
        if (!cls->SourceTab || force) {
            const TClassListData *entry = FindClassEntry(classList_, className);
            if (entry->SourcePath.isEmpty()) {
                // Without a source path the class is dropped from loaded_, so cls must not be used
                // after this and the call fails.
                RemoveLoadedClass(cls);
                if (raiseErrors)
                    throw EJavaError(10, QStringLiteral("Debugging Error\fUnable to locate source file\n"), entry->SourcePath);
                return nullptr;
            }
            QObject *tab = tabs_->OpenSourceTab(entry->SourcePath);
            cls->SourceTab = tab;
            if (tab) {
                // When force is set, the lines are marked again without bringing the panel to the
                // front.
                if (!force)
                    tabs_->SelectDockPanel(tab);
                for (const auto &method : cls->Methods)
                    for (const TLineNoData &line : method->LineNos)
                        tabs_->MarkCodeLine(tab, line.Line - 1);
                tabs_->RepaintTab(tab);
            }
        } else {
            tabs_->SelectDockPanel(cls->SourceTab);
        }
    }
    // The super class chain, walked rather than recursed: a damaged archive
    // may name a class as its own ancestor.
    if (cls) {
        QSet<QString> seen{className};
        QString super = cls->SuperClassName;
        while (!super.isEmpty() && !seen.contains(super)) {
            seen.insert(super);
            TClassData *superClass = LoadClassData(super);
            // A missing ancestor fails the whole call, though the class itself stays loaded.
            if (!superClass) {
                if (raiseErrors)
                    throw EJavaError(10, QStringLiteral("Debugging Error\fUnable to locate class info for\n"), super);
                return nullptr;
            }
            super = superClass->SuperClassName;
        }
    }
    if (!cls && raiseErrors)
        throw EJavaError(10, QStringLiteral("Debugging Error\fUnable to locate class info for\n"), className);
    return cls;
}

TClassData *TDebugInfo::LoadClass(const QString &className, bool openTab, bool raiseErrors)
{
    if (className.isEmpty())
        return nullptr;
    TClassData *cls = OpenClassSource(className, openTab, raiseErrors, false);
    if (cls && openTab) {
        const TClassListData *entry = FindClassEntry(classList_, className);
        // Other classes with the same SourceFile name are opened too, without raising errors, so
        // their code lines are marked as well.
        for (const auto &other : classList_)
            if (other->ClassName != className && other->SourceFile == entry->SourceFile)
                OpenClassSource(other->ClassName, true, false, false);
    }
    return cls;
}

void TDebugInfo::MarkCodeLinesOfFile(const QString &path, bool openTab, bool raiseErrors)
{
    // The path must match the stored absolute, cleaned source path exactly.
    for (const auto &entry : classList_)
        if (entry->SourcePath == path)
            OpenClassSource(entry->ClassName, openTab, raiseErrors, false);
}

void TDebugInfo::ReleaseEditorReferences(QObject *tab)
{
    // Once its tab is gone, a class has no SourceTab, and the next OpenClassSource opens a new
    // tab.
    for (const auto &cls : loaded_)
        if (cls->SourceTab == tab)
            cls->SourceTab = nullptr;
}
