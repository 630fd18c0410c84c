/*
 * Implements the desktop hooks with a file-type registration helper and a jump list. Both are
 * built once in the constructor and live as long as the object. Each interface call forwards to
 * one of them, and their log text goes to the debug log with a "Desktop: " prefix.
 */
#include "mainwindow/filepage/DesktopIntegration.h"

#include "foundation/Dump.h"
#include "mainwindow/filepage/ProjectFileType.h"
#include "platform/DesktopLauncher.h"
#include "platform/FileRegistrationHelper.h"
#include "platform/RecentDocuments.h"

#include <QCoreApplication>

namespace {

// Shared by the registration helper and the jump list, so all their messages appear together in
// the debug log.
void LogDesktop(const QString &text) { DebugLog(QStringLiteral("Desktop: ") + text); }

} // namespace

TDesktopIntegration::TDesktopIntegration(const QString &loaderPath)
{
    const QString loader =
        loaderPath.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/VylaLoader") : loaderPath;
    registration_ = MakeProjectFileRegistration(loader);
    registration_->Log = LogDesktop;
    jumpList_ = std::make_unique<TJumpList>();
    // The jump list is tied to the program's desktop file id, so its recent entries belong to this
    // program.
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
