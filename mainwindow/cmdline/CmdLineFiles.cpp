/*
 * Classifies a path by the extension after its last dot and returns the first command-line file of
 * a known kind, made absolute against a base folder.
 */
#include "mainwindow/cmdline/CmdLineFiles.h"

#include "foundation/CommandLine.h"

#include <QDir>

int ClassifyCmdLineFile(const QString &path)
{
    qsizetype nameStart = 0;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            nameStart = i + 1;
            break;
        }
    }
    // A dot before the last separator belongs to a folder, so "a.b/c" is unknown. With no dot at
    // all, lastIndexOf gives -1, which is below any nameStart. A name that begins with its dot,
    // such as ".png", still counts as a graphic.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        return cf_unknown;
    QString ext = path.mid(dot);
    // Plain ASCII lower-casing: the known extensions are ASCII, and no
    // locale may turn another letter into one of them.
    for (QChar &c : ext) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    if (ext == QLatin1String(".vylp-flash"))
        return cf_project;
    static const char *const graphics[] = {".jpg", ".jpeg", ".bmp", ".gif", ".vyi", ".png"};
    for (const char *g : graphics) {
        if (ext == QLatin1String(g))
            return cf_graphic;
    }
    if (ext == QLatin1String(".vylp-font"))
        return cf_font;
    return cf_unknown;
}

TCmdLineFile GetFirstCmdLineFile(const QStringList &arguments, const QString &currentDir)
{
    const TCommandLine commandLine(arguments);
    // An empty currentDir falls back to the process's current folder.
    const QDir base(currentDir.isEmpty() ? QDir::currentPath() : currentDir);
    for (const QString &file : commandLine.Files()) {
        const int kind = ClassifyCmdLineFile(file);
        // Files of unknown kind are skipped and the search goes on. If none is found, the result
        // has an empty path and cf_unknown.
        if (kind != cf_unknown)
            return {QDir::cleanPath(base.absoluteFilePath(file)), kind};
    }
    return {};
}
