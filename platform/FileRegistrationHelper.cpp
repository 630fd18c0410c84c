/*
 * Registers the program as the handler of one file type by writing files under the user's data
 * home. RegisterToHandleFileType first writes the launcher and copies the icons, then writes the
 * MIME package. Each step reports whether its file was actually written, and Notify uses those two
 * flags to run only the cache tools whose folders changed. The tools are started through the
 * static Runner, which a caller can replace or empty. Failures go to the optional Log callback,
 * and only the launcher and package writes decide the returned status.
 */
#include "platform/FileRegistrationHelper.h"

#include "platform/DesktopLauncher.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace {

// The string-level escapes of a desktop entry's value.
QString EscapeDesktopValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        // Each character is handled once, so a backslash in the input becomes two backslashes and
        // a tab becomes the two characters backslash and t; other characters pass through
        // unchanged.
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

void StartDetachedTool(const QString &program, const QStringList &arguments)
{
    // A program that is not found on the search path is skipped silently, and the result of
    // startDetached is not looked at.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return;
    QProcess::startDetached(program, arguments);
}

} // namespace

TFileRegistrationHelper::TFileRegistrationHelper(const QString &programId, const QString &path,
                                                 const QString &friendlyName, const QString &appUserModelId,
                                                 const QString &extension, const QString &icon)
    : progId_(programId), appPath_(path), friendlyName_(friendlyName), appUserModelId_(appUserModelId),
      extension_(extension), icon_(icon)
{
}

TFileRegistrationHelper::ToolRunner &TFileRegistrationHelper::Runner()
{
    // A function-local static is set to the detached starter on the first call. The reference lets
    // callers swap it for another runner; an empty runner makes Notify start nothing.
    static ToolRunner runner = StartDetachedTool;
    return runner;
}

void TFileRegistrationHelper::Report(const QString &text) const
{
    if (Log)
        Log(text);
}

QString TFileRegistrationHelper::LauncherPath() const
{
    // With UserDataHome giving "/d" and the id "Foo", the path is "/d/applications/Foo.desktop".
    return UserDataHome() + QStringLiteral("/applications/") + appUserModelId_ + QStringLiteral(".desktop");
}

QString TFileRegistrationHelper::PackagePath() const { return MimePackagePath(UserDataHome(), progId_); }

QByteArray TFileRegistrationHelper::LauncherText(bool withMimeType) const
{
    QStringList lines{QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                      QStringLiteral("Name=") + EscapeDesktopValue(progId_),
                      QStringLiteral("Comment=") + EscapeDesktopValue(friendlyName_),
                      // The file comes after "--": no file name can become a switch.
                      QStringLiteral("Exec=") + JoinDesktopExec({appPath_, QStringLiteral("--"), QStringLiteral("%f")}),
                      QStringLiteral("TryExec=") + EscapeDesktopValue(appPath_)};
    if (!ProgramIcon.isEmpty())
        lines.append(QStringLiteral("Icon=") + EscapeDesktopValue(ProgramIcon));
    // The trailing ';' ends the list, so "application/x-foo" is written as
    // "MimeType=application/x-foo;"; with withMimeType false the line is left out.
    if (withMimeType && !MimeType.isEmpty())
        lines.append(QStringLiteral("MimeType=") + MimeType + QLatin1Char(';'));
    if (!Categories.isEmpty())
        lines.append(QStringLiteral("Categories=") + Categories);
    if (!StartupWMClass.isEmpty())
        lines.append(QStringLiteral("StartupWMClass=") + EscapeDesktopValue(StartupWMClass));
    lines.append(QStringLiteral("Terminal=false"));
    // The lines are joined with LF and one more LF is added, so the text ends with a line end.
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

TMimeTypeDecl TFileRegistrationHelper::TypeDecl() const
{
    TMimeTypeDecl type;
    type.type = MimeType;
    type.comment = friendlyName_;
    // The glob is '*' followed by the extension exactly as given, so ".xyz" gives "*.xyz".
    type.globs = {QLatin1Char('*') + extension_};
    type.magic = Magic;
    // Without a file-type icon name, the type uses the program icon.
    type.icon = icon_.isEmpty() ? ProgramIcon : icon_;
    return type;
}

QByteArray TFileRegistrationHelper::PackageXml() const { return MimePackageXml({TypeDecl()}); }

TRegStatus TFileRegistrationHelper::RegisterProgId(bool &changed)
{
    QString error;
    int e = 0;
    // A failed launcher write ends registration with a status made from its errno, before any icon
    // or the package is written.
    const TFileWriteResult result = WriteFileIfChanged(LauncherPath(), LauncherText(true), &error, &e);
    if (result == TFileWriteResult::Failed) {
        Report(error);
        return RegStatusFromErrno(e);
    }
    // Only a real write counts as a change, and that change later decides whether
    // update-desktop-database runs.
    changed = result == TFileWriteResult::Written;
    // A missing icon only makes the desktop show its generic one.
    const QString iconRoot = UserDataHome() + QStringLiteral("/icons/hicolor/");
    // Icon failures are only logged and the status stays kRegOk: each unreadable or unwritable
    // icon is skipped.
    for (const TDesktopIcon &icon : Icons) {
        QFile source(icon.source);
        if (!source.open(QIODevice::ReadOnly)) {
            Report(QStringLiteral("Cannot read the icon %1").arg(icon.source));
            continue;
        }
        // For size 48, context "apps" and name "foo", the target is "<data
        // home>/icons/hicolor/48x48/apps/foo.png".
        const QString target = iconRoot + QStringLiteral("%1x%1/").arg(icon.size) + icon.context + QLatin1Char('/') +
                               icon.name + QStringLiteral(".png");
        if (WriteFileIfChanged(target, source.readAll(), &error) == TFileWriteResult::Failed)
            Report(error);
    }
    return kRegOk;
}

TRegStatus TFileRegistrationHelper::RegisterExtension(bool &changed)
{
    QString error;
    int e = 0;
    // The package holds the one declaration from TypeDecl; its errno becomes the status on
    // failure.
    const TFileWriteResult result = WriteMimePackage(UserDataHome(), progId_, {TypeDecl()}, &error, &e);
    if (result == TFileWriteResult::Failed) {
        Report(error);
        return RegStatusFromErrno(e);
    }
    changed = result == TFileWriteResult::Written;
    return kRegOk;
}

void TFileRegistrationHelper::Notify(bool packageChanged, bool launcherChanged)
{
    const ToolRunner &run = Runner();
    if (!run)
        return;
    const QString dataHome = UserDataHome();
    // The tool's presence is checked here, so a missing tool is reported through Log rather than
    // skipped silently by the default runner.
    auto start = [&](const QString &tool, const QString &folder) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            Report(QStringLiteral("%1 is not installed: the desktop learns of the change later").arg(tool));
            return;
        }
        run(tool, {folder});
    };
    // Only folders whose files were written get refreshed, so a repeat run with unchanged files
    // starts no tool.
    if (packageChanged)
        start(QStringLiteral("update-mime-database"), dataHome + QStringLiteral("/mime"));
    if (launcherChanged)
        start(QStringLiteral("update-desktop-database"), dataHome + QStringLiteral("/applications"));
}

TRegStatus TFileRegistrationHelper::RegisterToHandleFileType(bool localToUser)
{
    // 0x80070000 plus the errno has its top bit set, so as qint32 it is negative and RegSucceeded
    // gives false. For example, an errno of 13 gives 0x8007000D.
    if (!localToUser)
        return RegStatusFromErrno(EACCES);
    bool launcherChanged = false;
    // The launcher comes first; if it fails, the package is never written.
    TRegStatus status = RegisterProgId(launcherChanged);
    if (!RegSucceeded(status))
        return status;
    bool packageChanged = false;
    status = RegisterExtension(packageChanged);
    // Notify runs only when both writes succeeded, so a package failure after a launcher write
    // refreshes nothing.
    if (RegSucceeded(status))
        Notify(packageChanged, launcherChanged);
    return status;
}
