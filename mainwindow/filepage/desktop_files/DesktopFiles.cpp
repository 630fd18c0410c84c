// VylaDesktopFiles: writes the desktop files installed for every user from
// the declaration the program registers for its user, so the two cannot
// drift apart. Run by the build and by "cmake --install"; never installed.
//   VylaDesktopFiles --mime-package <file>
//   VylaDesktopFiles --launcher <installed loader> <file>
#include "mainwindow/filepage/ProjectFileType.h"
#include "platform/FileRegistrationHelper.h"
#include "platform/MimePackage.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace {

int Usage()
{
    std::fputs("usage: VylaDesktopFiles --mime-package <file>\n"
               "       VylaDesktopFiles --launcher <installed loader> <file>\n",
               stderr);
    return 2;
}

int Write(const char *path, const QByteArray &data)
{
    QString error;
    if (WriteFileIfChanged(QString::fromLocal8Bit(path), data, &error) == TFileWriteResult::Failed) {
        std::fprintf(stderr, "VylaDesktopFiles: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--mime-package") == 0)
        return Write(argv[2], MakeProjectFileRegistration(QString())->PackageXml());
    if (argc == 4 && std::strcmp(argv[1], "--launcher") == 0)
        return Write(argv[3], MakeProjectFileRegistration(QString::fromLocal8Bit(argv[2]))->LauncherText(true));
    return Usage();
}
