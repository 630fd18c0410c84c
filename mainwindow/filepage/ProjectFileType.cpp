/*
 * Builds the desktop registration of the project file type for a given loader path. The
 * constructor takes the names, the extension and the type icon; the MIME type, magic, categories
 * and window class are set afterwards, followed by one pair of icon entries for each size. The
 * caller owns the returned helper and decides when to apply it.
 */
#include "mainwindow/filepage/ProjectFileType.h"

#include "platform/DesktopLauncher.h"
#include "platform/FileRegistrationHelper.h"

namespace {

// Each size adds two icon entries, the program's under "apps" and the type's under "mimetypes", so
// these seven sizes give fourteen entries.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const QString kProgramIcon = QStringLiteral("panelsmith");
const QString kTypeIcon = QStringLiteral("application-x-vyla-flash");

} // namespace

std::unique_ptr<TFileRegistrationHelper> MakeProjectFileRegistration(const QString &loaderPath)
{
    auto registration = std::make_unique<TFileRegistrationHelper>(
        QStringLiteral("Panelsmith"), loaderPath, QStringLiteral("Flash Data"), QLatin1String(kDesktopFileId),
        QStringLiteral(".vylp-flash"), kTypeIcon);
    TFileRegistrationHelper &r = *registration;
    r.MimeType = QStringLiteral("application/x-vyla-flash");
    r.Magic = QStringLiteral("vylp-flash");
    r.ProgramIcon = kProgramIcon;
    r.Categories = QStringLiteral("Development;Electronics;");
    r.StartupWMClass = QStringLiteral("VylaStudio");
    for (const int size : kIconSizes) {
        r.Icons.push_back({size, QStringLiteral("apps"), kProgramIcon,
                           QStringLiteral(":/desktop/desktop_icons/panelsmith-%1.png").arg(size)});
        r.Icons.push_back({size, QStringLiteral("mimetypes"), kTypeIcon,
                           QStringLiteral(":/desktop/desktop_icons/application-x-vyla-flash-%1.png").arg(size)});
    }
    return registration;
}
