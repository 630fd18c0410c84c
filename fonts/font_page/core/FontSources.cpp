/*
 * Looks a font's source up again on this computer. A font file is found by its stored path, or by
 * the same relative place when the project has moved; a converted face must be installed, and its
 * code page available. CheckSource reports what it finds, including a corrected stored path for
 * the caller to write back. The Info helpers clamp the block's depth and mode into fixed ranges.
 */
#include "fonts/font_page/core/FontSources.h"

#include "foundation/FileNames.h"
#include "platform/CodePages.h"
#include "project/char_filters/CharFilterFields.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsRegularFile(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

} // namespace

bool ResolveSourcePath(const QString &path, const QString &projectFile, const QString &savedProject, QString &found)
{
    if (IsRegularFile(path)) {
        found = path;
        return true;
    }
    // Relocation is tried only when both project names are known and differ, because otherwise
    // there is no old folder to measure from.
    if (path.isEmpty() || projectFile.isEmpty() || savedProject.isEmpty() || projectFile == savedProject)
        return false;
    const QString savedFolder = QFileInfo(savedProject).absolutePath();
    // Example: a project saved as /a/p.prj naming /a/fonts/x.fnt gives "fonts/x.fnt". With the
    // project now at /b/p.prj, the candidate is /b/fonts/x.fnt; cleanPath resolves any ".." parts.
    const QString relative = QDir(savedFolder).relativeFilePath(path);
    const QString candidate = QDir::cleanPath(QFileInfo(projectFile).absolutePath() + QLatin1Char('/') + relative);
    if (!IsRegularFile(candidate))
        return false;
    found = candidate;
    return true;
}

TSourceCheck CheckSource(const font_file_info_t &info, const QString &projectFile, const QString &savedProject)
{
    TSourceCheck check;
    if (!info.valid())
        return check;
    if (info.source_kind() == 1) {
        const QString stored = info.source_path();
        const QString native = StoredPathToNative(stored);
        QString found;
        if (ResolveSourcePath(native, projectFile, savedProject, found)) {
            check.available = true;
            // A file found at its own stored place needs no rewrite; only a relocated find sets
            // the corrected path.
            if (found != native) {
                check.pathCorrected = true;
                check.storedPath = NativePathToStored(found);
            }
        }
        return check;
    }
    const QString face = info.face_name();
    // Every kind other than 1 is checked as a converted face; an empty face name is refused before
    // the installation lookups.
    check.available = !face.isEmpty() && IsFaceInstalled(face) && IsCodePageAvailable(int(info.code_page()));
    return check;
}

std::optional<TFontSpec> FontSpecFromInfo(const font_file_info_t &info, bool sourceAvailable)
{
    if (!info.valid() || !sourceAvailable || info.face_name().isEmpty() || info.point_size() <= 0)
        return std::nullopt;
    TFontSpec spec;
    spec.Name = info.face_name();
    spec.Size = info.point_size();
    spec.Bold = info.bold() != 0;
    spec.Italic = info.italic() != 0;
    return spec;
}

int InfoBitsPerPixel(const font_file_info_t &info)
{
    const int bpp = info.valid() ? info.bits_per_pixel() : 0;
    // A stored depth of 0 or 5 becomes 1.
    return bpp >= 1 && bpp <= 4 ? bpp : 1;
}

int InfoAntiAliasMode(const font_file_info_t &info)
{
    const int mode = info.valid() ? info.aa_mode() : 0;
    return mode < 3 ? mode : 0;
}

bool HasVariableFilter(const TVCharFilterList &filters)
{
    for (const TCharFilter &f : filters) {
        const int32_t kind = CharFilterKind(f);
        if (kind == cfk_text_messages || kind == cfk_text_file || kind == cfk_macro_strings)
            return true;
    }
    return false;
}
