// The Java App's data block, in the project file and alone in a .jproj
// file: a 10000-byte header record, then one 10000-byte record per file.
// Texts are UTF-16LE, zero-filled to their field's end; paths are stored
// relative to the folder of the file the block goes into, with "\".
#include "java/model/JavaProject.h"

#include "foundation/Error.h"
#include "foundation/HtmlEscape.h"
#include "foundation/FileNames.h"
#include "foundation/LittleEndian.h"
#include "foundation/UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

namespace {

using namespace javablock;

// Header field byte offsets. Two text fields come first, then four 32-bit words, then the binary
// index and the debug-info flag byte.
constexpr int AppNameOffset = 0;
constexpr int SavedPathOffset = 512;
constexpr int MagicOffset = 1024;
constexpr int VersionOffset = 1028;
constexpr int RecordSizeOffset = 1032;
constexpr int FileCountOffset = 1036;
constexpr int BinaryIndexOffset = 1040;
constexpr int DebugInfoOffset = 1044;

// Record field byte offsets: the relative path text, followed by four one-byte flags.
constexpr int RelativePathOffset = 0;
constexpr int IsMainClassOffset = 1040;
constexpr int IsOpenOffset = 1041;
constexpr int InProjectOffset = 1042;
constexpr int IsValidOffset = 1043;

const QString kLoadError = QStringLiteral("Java App file data could not be loaded\f");
const QString kUnreadable = QStringLiteral("Java App information cannot be read.");

using vylabytes::GetU32;
using vylabytes::PutU32;

// Writes the text into a field of `units` code units; a longer text raises.
void PutText(uint8_t *field, int units, const QString &text, const char *origin)
{
    // The length is counted in UTF-16 code units, so a surrogate pair uses two units. The whole
    // field is zeroed first, so a shorter text is zero-filled to the field's end. Each unit is
    // written low byte first: 'A' (0x0041) becomes 41 00.
    if (text.size() > units)
        throw EVylaError(QString::fromLatin1(origin) + " - Path too long: " + text);
    std::memset(field, 0, size_t(units) * 2);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        field[2 * i] = uint8_t(unit);
        field[2 * i + 1] = uint8_t(unit >> 8);
    }
}

// A text field up to its zero unit or its end.
QString GetText(const uint8_t *field, int units)
{
    // A field filled to its very end has no zero unit, so all of its units are read.
    QString text;
    for (int i = 0; i < units; ++i) {
        const char16_t unit = char16_t(field[2 * i] | field[2 * i + 1] << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

bool IsRelativeStored(const QString &stored)
{
    // Absolute means a leading slash of either kind or a drive letter with a colon. "C:\x\A.java"
    // is absolute; "src\A.java" is relative.
    if (stored.startsWith('\\') || stored.startsWith('/'))
        return false;
    return !(stored.size() >= 2 && stored[1] == ':' && stored[0].isLetter());
}

QString StoredFileNamePart(const QString &stored)
{
    // Cuts after the last '\', '/' or ':'. When none is present, cut is -1 and the whole text is
    // kept. "C:\a\B.java" gives "B.java".
    const int cut = std::max(stored.lastIndexOf('\\'), std::max(stored.lastIndexOf('/'), stored.lastIndexOf(':')));
    return stored.mid(cut + 1);
}

QString Expand(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

uint32_t TJavaProject::GetProjectFileDataSize() const
{
    // A header plus one record per file, so three files give 4 × RecordSize. With no App it is 0.
    return FAppCreated ? RecordSize * uint32_t(1 + FFiles.size()) : 0;
}

bool TJavaProject::CreateProjectFileData(std::span<uint8_t> destination, const QString &savedPath)
{
    // Returns false when there is no App or the destination is too small. A failed save of open
    // files throws instead.
    if (!FAppCreated || destination.size() < GetProjectFileDataSize())
        return false;
    if (!SaveAllOpenFiles())
        throw EVylaError(QStringLiteral("TJavaProject::CreateProjectFileData() - Cannot save files"));
    const char *origin = "TJavaProject::CreateProjectFileData()";
    // The block is made whole before any byte goes to the destination, so a
    // path that does not fit leaves nothing half written.
    std::vector<uint8_t> block(GetProjectFileDataSize(), 0);
    uint8_t *header = block.data();
    PutText(header + AppNameOffset, NameUnits, FAppName, origin);
    // The saved-to path is stored so that a block loaded from a moved file can still find its
    // files beside the old location (see ResolveStoredPath).
    PutText(header + SavedPathOffset, NameUnits, NativePathToStored(savedPath), origin);
    PutU32(header + MagicOffset, Magic);
    PutU32(header + VersionOffset, FormatVersion);
    PutU32(header + RecordSizeOffset, RecordSize);
    PutU32(header + FileCountOffset, uint32_t(FFiles.size()));
    PutU32(header + BinaryIndexOffset, uint32_t(FBinaryIndex));
    header[DebugInfoOffset] = build_with_debug_info_ ? 1 : 0;

    const QDir base(QFileInfo(savedPath).absolutePath());
    for (size_t i = 0; i < FFiles.size(); ++i) {
        const TJavaFile &file = *FFiles[i];
        uint8_t *record = block.data() + RecordSize * (i + 1);
        // Paths are relative to savedPath's folder. A file that cannot be reached relatively stays
        // absolute, and at load only its file name is used.
        const QString relative = base.relativeFilePath(file.FFullName);
        PutText(record + RelativePathOffset, PathUnits, NativePathToStored(relative), origin);
        record[IsMainClassOffset] = file.FFullName == FMainClassFile ? 1 : 0;
        record[IsOpenOffset] = IsFileOpenInTab(file.FFullName) ? 1 : 0;
        record[InProjectOffset] = file.FInProject ? 1 : 0;
        // Every written record is marked valid. The loaders skip records whose flag is 0.
        record[IsValidOffset] = 1;
    }
    std::memcpy(destination.data(), block.data(), block.size());
    return true;
}

QString TJavaProject::ResolveStoredPath(const QString &relativePath, const QString &fileName, const QString &savedPath) const
{
    // Looks in the folder of the file being loaded first, then in the folder the block was saved
    // from. The first candidate that is an existing file wins, and an empty result means neither
    // was found.
    QString stored = relativePath;
    if (!IsRelativeStored(stored))
        stored = StoredFileNamePart(stored);
    if (stored.isEmpty())
        return {};
    const QString relative = StoredPathToNative(stored);
    const QString folder = QFileInfo(fileName).absolutePath() + "/";
    const QString here = QDir::cleanPath(folder + relative);
    if (QFileInfo(here).isFile())
        return here;
    const QString savedNative = StoredPathToNative(savedPath);
    // The second lookup is skipped when it would repeat the first location.
    if (!savedPath.isEmpty() && !fileName.isEmpty() && savedNative != fileName) {
        const QString there = QDir::cleanPath(QFileInfo(savedNative).absolutePath() + "/" + relative);
        if (QFileInfo(there).isFile())
            return there;
    }
    return {};
}

bool TJavaProject::ReportMissingFiles(std::span<const uint8_t> records, uint32_t count, const QString &fileName,
                                      const QString &savedPath) const
{
    QString lines;
    // Collects one HTML-escaped line per valid record that resolves to no file. A record with an
    // empty path gets its entry number padded to three places, as in "Entry   7". All problems go
    // into one message box, and the return value is true only when nothing is missing.
    for (uint32_t j = 0; j < count; ++j) {
        const uint8_t *record = records.data() + size_t(RecordSize) * j;
        if (record[IsValidOffset] == 0)
            continue;
        const QString relative = GetText(record + RelativePathOffset, PathUnits);
        if (!ResolveStoredPath(relative, fileName, savedPath).isEmpty())
            continue;
        if (!relative.isEmpty())
            lines += "- " + EscapeHtml(relative) + " - file not found\n";
        else
            lines += QString::asprintf("- Entry %3d: No correct file name found in the project file\n", int(j));
    }
    if (lines.isEmpty())
        return true;
    ShowMsgBox("Problem loading Java App data\fThere was a problem loading the following files:     \n" + lines,
               MB_ICONHAND | MB_OK);
    return false;
}

bool TJavaProject::LoadProjectFileData(std::span<const uint8_t> data, const QString &fileName, bool projectKnown)
{
    if (fileName.isEmpty() || data.empty())
        return false;
    // The current App is cleared before the data is checked, so a rejected block also leaves no
    // App.
    ClearJavaApp();

    QString error;
    uint32_t count = 0;
    if (data.size() < RecordSize) {
        error = kUnreadable;
    } else {
        const uint8_t *header = data.data();
        count = GetU32(header + FileCountOffset);
        if (GetU32(header + MagicOffset) != Magic || GetU32(header + RecordSizeOffset) != RecordSize)
            error = kUnreadable;
        else if (GetU32(header + VersionOffset) != FormatVersion)
            error = QStringLiteral("Java App information version wrong.\nVersion in Panelsmith: 1\nVersion found in project file: %1")
                        .arg(GetU32(header + VersionOffset));
        // The records the header announces must all be there.
        else if (uint64_t(RecordSize) * (uint64_t(count) + 1) > data.size())
            error = kUnreadable;
    }
    if (!error.isEmpty()) {
        ShowMsgBox(kLoadError + error, MB_ICONHAND | MB_OK);
        return false;
    }
    const uint8_t *header = data.data();
    // An App with no file records is refused without a message.
    if (count == 0)
        return false;
    if (!CreateJavaApp(GetText(header + AppNameOffset, NameUnits), projectKnown))
        return false;
    const QString savedPath = StoredPathToNative(GetText(header + SavedPathOffset, NameUnits));
    const std::span<const uint8_t> records = data.subspan(RecordSize, size_t(RecordSize) * count);
    // The missing files are reported, and the loop below still loads every record that resolves.
    // The result is not used.
    ReportMissingFiles(records, count, fileName, savedPath);
    for (uint32_t j = 0; j < count; ++j) {
        const uint8_t *record = records.data() + size_t(RecordSize) * j;
        if (record[IsValidOffset] == 0)
            continue;
        const QString resolved = ResolveStoredPath(GetText(record + RelativePathOffset, PathUnits), fileName, savedPath);
        if (resolved.isEmpty())
            continue;
        TJavaFile *file = AddFile(resolved, true);
        if (!file)
            continue;
        file->FInProject = record[InProjectOffset] != 0;
        if (record[IsOpenOffset] != 0)
            View().OpenTab(resolved);
        // If several records carry the main-class flag, the last one loaded wins.
        if (record[IsMainClassOffset] != 0)
            SetMainClass(resolved);
    }
    // Read back through int32_t, so a negative index that was saved survives the round trip.
    FBinaryIndex = int32_t(GetU32(header + BinaryIndexOffset));
    SetBuildWithDebugInfo(header[DebugInfoOffset] != 0);
    ActivateJavaApp();
    return true;
}

void TJavaProject::ExportJavaApp(const QString &fileName)
{
    if (!fileName.isEmpty()) {
        WriteJavaAppFile(fileName);
        return;
    }
    // With no name given, the user is asked, with AppName.jproj in the project folder offered.
    // Cancelling writes nothing.
    const QString chosen = View().AskExportFileName(GetProjectFolder(), FAppName + ".jproj",
                                                    QStringLiteral("Project files (*.jproj)|*.jproj|All Files (*.*)|*.*"));
    if (!chosen.isEmpty())
        WriteJavaAppFile(chosen);
}

bool TJavaProject::WriteJavaAppFile(const QString &fileName)
{
    if (!FAppCreated)
        return false;
    std::vector<uint8_t> block(GetProjectFileDataSize());
    // The absolute target path is passed, so stored paths are made relative to the folder the file
    // really goes into.
    if (!CreateProjectFileData(block, Expand(fileName)))
        return false;
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file as it
    // was.
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.write(reinterpret_cast<const char *>(block.data()), qint64(block.size())) == qint64(block.size())
                         && file.commit();
    if (!written) {
        ShowMsgBox("Java App file could not be written\f" + EscapeHtml(fileName) + "\n" + EscapeHtml(file.errorString()),
                   MB_ICONHAND | MB_OK);
        return false;
    }
    return true;
}

bool TJavaProject::ImportJavaApp(const QString &fileName)
{
    QString name = fileName;
    if (name.isEmpty()) {
        name = View().AskImportFileName(QStringLiteral("Project files (*.jproj)|*.jproj|All Files (*.*)|*.*"));
        if (name.isEmpty())
            return false;
    }
    if (!ReadJavaAppFile(name))
        return false;
    // The build output is cleared only after a successful import.
    View().ClearBuildOutput();
    return true;
}

bool TJavaProject::ReadJavaAppFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    // A .jproj holds one App's block: a header and its records. A file
    // shorter than a header is refused before the current App is touched.
    const qint64 limit = qint64(RecordSize) * 65536;
    if (file.size() < qint64(RecordSize) || file.size() > limit) {
        ShowMsgBox(kLoadError + kUnreadable, MB_ICONHAND | MB_OK);
        return false;
    }
    const QByteArray bytes = file.readAll();
    return LoadProjectFileData(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())),
                               Expand(fileName), false);
}
