// The graphics' source files: temporary files and removing graphics,
// finding source files again, and converting graphics again from them.
#include "graphics/import/GraphicImport.h"

#include "foundation/FileNames.h"
#include "foundation/UserInteraction.h"
#include "graphics/import/TempFileNames.h"
#include "graphics/table/MyGraphics.h"
#include "project/EEProm.h"
#include "project/ProjectFileNames.h"

#include <QFileInfo>
#include <QStringList>

namespace {

constexpr uint8_t MaxDitherValue = 5; // the menu offers 0-4, a change accepts one more
constexpr int32_t MaxColourMode = 2;  // 24-bit is never asked for

bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The source's place relative to the folder the project file was saved in,
// put behind the folder of the project file as it is now. Works on the text
// of both paths ("\" and "/" alike), so a project saved on another system
// finds its pictures beside it. Empty when the two have no common root.
QString MovedAlong(const QString &source, const QString &recorded, const QString &current)
{
    QString recordedFolder, currentFolder, name;
    SplitFilePath(StoredPathToNative(recorded), recordedFolder, name);
    SplitFilePath(StoredPathToNative(current), currentFolder, name);
    if (currentFolder.isEmpty())
        return QString();
    const QStringList from = recordedFolder.split(QLatin1Char('/'));
    const QStringList to = StoredPathToNative(source).split(QLatin1Char('/'));
    qsizetype common = 0;
    // Windows paths compare without letter case; the file name itself is
    // never part of the common folder.
    while (common < from.size() && common + 1 < to.size() &&
           from[common].compare(to[common], Qt::CaseInsensitive) == 0)
        ++common;
    if (common == 0)
        return QString(); // another drive: nothing relative to go by
    QStringList relative;
    for (qsizetype i = common; i < from.size(); ++i)
        relative << QStringLiteral("..");
    for (qsizetype i = common; i < to.size(); ++i)
        relative << to[i];
    return currentFolder + QLatin1Char('/') + relative.join(QLatin1Char('/'));
}

QString TempFolderFile(const QString &folder, const QString &path)
{
    QString dir, name;
    SplitFilePath(StoredPathToNative(path), dir, name);
    QString base = StoredPathToNative(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + name;
}

} // namespace

// ------------------------------------------------------------ temporary files

bool TGraphicImport::IsTemporaryFile(int32_t index) const
{
    if (!HasSourceFile(index))
        return false;
    const QString path = StoredPathToNative(Project.graphic_file_infos[size_t(index)].source_path());
    return IsTemporaryFileIn(path, CurrentOptions().TempGraphPath);
}

bool TGraphicImport::DeleteTemporaryFile(int32_t index)
{
    if (!IsTemporaryFile(index))
        return false;
    graphics_file_info_t &info = Project.graphic_file_infos[size_t(index)];
    if (!DeleteTemporaryFileIn(StoredPathToNative(info.source_path()), CurrentOptions().TempGraphPath))
        return false;
    info.set_has_source_file(0);
    return true;
}

int TGraphicImport::AskRemoveTemporaryFiles()
{
    const int32_t count = Graphics.GetGraphicCount();
    int temporary = 0;
    for (int32_t i = 0; i < count; ++i)
        if (IsTemporaryFile(i))
            ++temporary;
    if (temporary == 0)
        return TEMP_FILES_KEPT;

    auto byOption = [](int option, int asked) {
        return option == 1 ? TEMP_FILES_DELETED : option == 2 ? TEMP_FILES_KEPT : asked;
    };
    int result = byOption(CurrentOptions().TempGraphFiles, 0);
    if (result == 0) {
        const QString text =
            temporary == 1
                ? QStringLiteral("Remove temporary file?\fThere is a temporary files in your temporary folder which "
                                 "can be deleted now.\vA temporary file 'vtg_xxxxx.bmp' has been created due to "
                                 "inserting graphics from the clipboard or by reading back from the Vyla panel. If "
                                 "you do not delete this file, you can still modify e.g. the color depth after "
                                 "reloading the project file.")
                : QStringLiteral("Remove temporary files?\fThere are %1 temporary files in your temporary folder "
                                 "which can be deleted now.\vTemporary files 'vtg_xxxxx.bmp' have been created due "
                                 "to inserting graphics from the clipboard or by reading back from the Vyla panel. "
                                 "If you do not delete these files, you can still modify e.g. the color depth "
                                 "after reloading the project file.")
                      .arg(temporary);
        const int answer = ShowMsgBox(
            text + QStringLiteral("\n\nTo permanently switch deleting temporary files on or off set the "
                                  "corresponding option accordingly <A href=\"GoOptions:3\"><U>here</U></A>"
                                  "<FONT color=\"#000000\">."),
            MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer == IDLINK) {
            // The options dialog has been shown: its value decides, and a
            // value still "ask" cancels so the question comes again.
            result = byOption(CurrentOptions().TempGraphFiles, TEMP_FILES_CANCELLED);
        } else if (answer == IDYES) {
            result = TEMP_FILES_DELETED;
        } else if (answer == IDCANCEL) {
            result = TEMP_FILES_CANCELLED;
        } else {
            result = TEMP_FILES_KEPT; // No, or no one there to ask: keep and save
        }
    }
    if (result == TEMP_FILES_DELETED)
        for (int32_t i = 0; i < count; ++i)
            DeleteTemporaryFile(i);
    return result;
}

bool TGraphicImport::RemoveGraphic(int32_t index)
{
    const int32_t count = Graphics.GetGraphicCount();
    if (count <= 0 || index < 0 || index >= count || size_t(index) >= Project.graphics.size())
        return false;
    DeleteTemporaryFile(index);
    const startup_picture_t startup = Graphics.GetStartupPicture();
    Project.graphics.erase(Project.graphics.begin() + index);
    if (size_t(index) < Project.graphic_file_infos.size())
        Project.graphic_file_infos.erase(Project.graphic_file_infos.begin() + index);
    Project.GraphicCount = int32_t(Project.graphics.size());
    // The start-up picture stays on its graphic; when that graphic goes, the
    // project has none rather than whichever graphic moves into its place.
    if (startup.index >= 0) {
        startup_picture_t now = startup;
        if (startup.index == index || startup.index > Project.GraphicCount)
            now = startup_picture_t{};
        else if (index < startup.index)
            --now.index;
        if (now.index >= Project.GraphicCount)
            now = startup_picture_t{};
        Graphics.SetStartupPicture(now);
    }
    // The selection is the caller's, but it never names a graphic that is gone.
    if (Project.GraphicCount > 0 && Graphics.CurrentGraphic >= Project.GraphicCount)
        Graphics.SelectGraphic(uint16_t(Project.GraphicCount - 1));
    Graphics.UpdateProjectSize();
    Project.SetModified(true);
    return true;
}

// ---------------------------------------------------------------- source files

QString TGraphicImport::ResolveGraphicPath(const QString &pathIn) const
{
    const QString path = StoredPathToNative(pathIn);
    if (IsExistingFile(path))
        return path;
    if (Document && !Document->SavedPath().isEmpty() && !Document->FileName().isEmpty() &&
        Document->SavedPath() != Document->FileName() && !path.isEmpty()) {
        const QString moved = MovedAlong(path, Document->SavedPath(), Document->FileName());
        if (IsExistingFile(moved))
            return moved;
    }
    if (!path.isEmpty() && IsTempFileName(path)) {
        const QString folder = CurrentOptions().TempGraphPath;
        if (!folder.isEmpty()) {
            const QString temporary = TempFolderFile(folder, path);
            if (IsExistingFile(temporary))
                return temporary;
        }
    }
    return QString();
}

bool TGraphicImport::HasSourceFile(int32_t index) const
{
    if (index < 0 || index >= Graphics.GetGraphicCount() || size_t(index) >= Project.graphic_file_infos.size())
        return false;
    const graphics_file_info_t &info = Project.graphic_file_infos[size_t(index)];
    return info.has_source_file() != 0 && !info.source_path().isEmpty();
}

bool TGraphicImport::CurrentHasSourceFile() const { return HasSourceFile(Graphics.CurrentGraphic); }

QString TGraphicImport::GetSourceFileName(int32_t index) const
{
    if (!HasSourceFile(index))
        return QString();
    return StoredPathToNative(Project.graphic_file_infos[size_t(index)].source_path());
}

uint8_t TGraphicImport::GetDither() const
{
    if (!CurrentHasSourceFile())
        return 0;
    return uint8_t(Project.graphic_file_infos[Graphics.CurrentGraphic].dither() & 0xFF);
}

int32_t TGraphicImport::GetColorMode() const
{
    // Callers ask with a project holding graphics; without one the answer
    // is monochrome rather than a range error.
    if (size_t(Graphics.CurrentGraphic) >= Project.graphics.size())
        return 0;
    return Project.graphics[Graphics.CurrentGraphic].entry.colour_mode();
}

bool TGraphicImport::CanDither() const
{
    return CurrentHasSourceFile() && Project.graphic_file_infos[Graphics.CurrentGraphic].dither_selectable() != 0;
}

bool TGraphicImport::CanChangeColorMode() const
{
    return CurrentHasSourceFile() &&
           Project.graphic_file_infos[Graphics.CurrentGraphic].color_mode_selectable() != 0;
}

void TGraphicImport::CheckSourceFiles()
{
    for (graphics_file_info_t &info : Project.graphic_file_infos) {
        if (info.has_source_file() == 0)
            continue;
        // The stored path stays: the place is looked up again at each
        // conversion.
        if (info.source_path().isEmpty() || ResolveGraphicPath(info.source_path()).isEmpty())
            info.set_has_source_file(0);
    }
}

void TGraphicImport::CheckSourceFiles(TEEProm &project)
{
    if (&project == &Project)
        CheckSourceFiles();
}

bool TGraphicImport::DisplaySize(int32_t &width, int32_t &height)
{
    if (Graphics.DisplayWidth <= 0 || Graphics.DisplayHeight <= 0)
        return false;
    width = Graphics.DisplayWidth;
    height = Graphics.DisplayHeight;
    return true;
}

// ------------------------------------------------------------- converting again

bool TGraphicImport::ReloadGraphic(int32_t index, int32_t &colourMode, uint8_t dither)
{
    if (!HasSourceFile(index))
        return false;
    const graphics_file_info_t info = Project.graphic_file_infos[size_t(index)];
    const TSelectionRect selection{info.selection_left(), info.selection_top(), info.selection_right(),
                                   info.selection_bottom()};
    return LoadImage(index, StoredPathToNative(info.source_path()), selection, colourMode, dither,
                     info.scale_down() != 0);
}

bool TGraphicImport::ReloadCurrentGraphic()
{
    if (!CurrentHasSourceFile())
        return false;
    const graphics_file_info_t &info = Project.graphic_file_infos[Graphics.CurrentGraphic];
    // A project file may hold any byte here; -1 would even turn the
    // conversion into a replace by the import options.
    int32_t mode = info.color_mode();
    if (mode < 0 || mode > MaxColourMode)
        mode = Project.graphics[Graphics.CurrentGraphic].entry.colour_mode();
    return ReloadGraphic(Graphics.CurrentGraphic, mode, uint8_t(info.dither() & 0xFF));
}

bool TGraphicImport::SetDither(uint8_t dither)
{
    if (!CanDither() || dither > MaxDitherValue)
        return false;
    const graphics_file_info_t &info = Project.graphic_file_infos[Graphics.CurrentGraphic];
    if (dither == info.dither())
        return false;
    int32_t mode = info.color_mode();
    return ReloadGraphic(Graphics.CurrentGraphic, mode, dither);
}

bool TGraphicImport::SetColorMode(int32_t colourMode)
{
    // A negative mode would turn the conversion into a replace by options.
    if (!CanChangeColorMode() || colourMode < 0 || colourMode > MaxColourMode)
        return false;
    const graphics_file_info_t &info = Project.graphic_file_infos[Graphics.CurrentGraphic];
    if (colourMode == int32_t(info.color_mode()))
        return false;
    int32_t mode = colourMode;
    return ReloadGraphic(Graphics.CurrentGraphic, mode, uint8_t(info.dither() & 0xFF));
}
