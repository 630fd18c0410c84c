#include "mainwindow/filepage/DesktopIntegration.h"

#include "foundation/Dump.h"
#include "platform/DesktopLauncher.h"
#include "platform/FileRegistrationHelper.h"
#include "platform/RecentDocuments.h"

#include <QCoreApplication>

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const QString kProgramIcon = QStringLiteral("panelsmith");
const QString kTypeIcon = QStringLiteral("application-x-vyla-flash");

void LogDesktop(const QString &text) { DebugLog(QStringLiteral("Desktop: ") + text); }

} // namespace

TDesktopIntegration::TDesktopIntegration(const QString &loaderPath)
{
    const QString loader =
        loaderPath.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/VylaLoader") : loaderPath;
    registration_ = std::make_unique<TFileRegistrationHelper>(
        QStringLiteral("Panelsmith"), loader, QStringLiteral("Flash Data"), QLatin1String(kDesktopFileId),
        QStringLiteral(".vylp-flash"), kTypeIcon);
    TFileRegistrationHelper &r = *registration_;
    r.MimeType = QStringLiteral("application/x-vyla-flash");
    r.Magic = QStringLiteral("vylp-flash");
    r.ProgramIcon = kProgramIcon;
    r.Categories = QStringLiteral("Development;Electronics;");
    r.StartupWMClass = QStringLiteral("VylaStudio");
    r.Log = LogDesktop;
    for (const int size : kIconSizes) {
        r.Icons.push_back({size, QStringLiteral("apps"), kProgramIcon,
                           QStringLiteral(":/desktop/desktop_icons/panelsmith-%1.png").arg(size)});
        r.Icons.push_back({size, QStringLiteral("mimetypes"), kTypeIcon,
                           QStringLiteral(":/desktop/desktop_icons/application-x-vyla-flash-%1.png").arg(size)});
    }
    jumpList_ = std::make_unique<TJumpList>();
    jumpList_->SetApplicationId(QLatin1String(kDesktopFileId));
    jumpList_->Log = LogDesktop;
}

TDesktopIntegration::~TDesktopIntegration() = default;

void TDesktopIntegration::RegisterProjectFileType()
{
    // The status is not looked at: the program works without the registration.
    registration_->RegisterToHandleFileType(true);
}

void TDesktopIntegration::AddRecentDocument(const QString &path) { jumpList_->AddToRecentCategory(path); }
