/*
 * Prints the version read from the program's own file: Locate turns a bare argv[0] into a path by
 * searching PATH, ReadFixedFileVersion reads the four numbers from that file's version record, and
 * PrintVersion prints them.
 */
#include "version/VersionReporter.h"

#include "foundation/FileVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

QString Locate(const char *path)
{
    const QString name = QString::fromLocal8Bit(path);
    // Empty names and names with a slash are taken as given; only a bare name is searched.
    if (name.isEmpty() || name.contains(u'/'))
        return name;
    const char *searchPath = std::getenv("PATH");
    if (!searchPath)
        return QString();
    for (const QString &folder : QString::fromLocal8Bit(searchPath).split(u':')) {
        // An empty PATH entry, as in "/bin::/usr/bin", means the current folder.
        QFileInfo candidate(QDir(folder.isEmpty() ? QStringLiteral(".") : folder), name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return QString();
}

} // namespace

bool ReadFixedFileVersion(const char *path, int &major, int &minor, int &release, int &build)
{
    if (!path)
        return false;
    const QString file = Locate(path);
    if (file.isEmpty())
        return false;
    unsigned numbers[4] = {0, 0, 0, 0};
    QString copyright;
    if (!ReadFileVersion(file, numbers[0], numbers[1], numbers[2], numbers[3], copyright))
        return false;
    major = int(numbers[0]);
    minor = int(numbers[1]);
    release = int(numbers[2]);
    build = int(numbers[3]);
    return true;
}

int PrintVersion(int argc, char **argv)
{
    int major = 0, minor = 0, release = 0, build = 0;
    // With argc 0 there is no argv[0], so the version is unknown.
    if (argc > 0 && ReadFixedFileVersion(argv[0], major, minor, release, build))
        std::printf("Vyla Version is %d.%d.%d.%d", major, minor, release, build);
    else
        std::printf("Vyla Version is unknown.");
    std::fflush(stdout);
    return 0;
}
