#pragma once
// Registers the program as the handler of one file type in the user's
// desktop folders: a shared-mime-info package declares the type, the
// program's launcher names it and starts the loader for it, and the
// program and file-type icons go into the icon theme's folders. The
// desktop's caches are then refreshed by its own tools.
#include "platform/MimePackage.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// A status: 0 success, 0x80070000 + errno a failure; success is non-negative.
using TRegStatus = qint32;
inline constexpr TRegStatus kRegOk = 0;
inline TRegStatus RegStatusFromErrno(int e) { return static_cast<TRegStatus>(0x80070000u + static_cast<unsigned>(e)); }
inline bool RegSucceeded(TRegStatus status) { return status >= 0; }

// One icon picture to install: a file (or Qt resource) at one square size.
struct TDesktopIcon {
    int size = 0;
    QString context; // "apps" or "mimetypes"
    QString name;    // theme name, without ".png"
    QString source;
};

class TFileRegistrationHelper {
public:
    TFileRegistrationHelper(const QString &programId, const QString &path, const QString &friendlyName,
                            const QString &appUserModelId, const QString &extension, const QString &icon = QString());

    // What the desktop needs beyond the constructor's texts. The file-type
    // icon is the constructor's icon name (or the program icon without one).
    QString MimeType;       // "application/x-..."
    QString Magic;          // text the files start with; empty: none
    QString ProgramIcon;    // theme name of the program icon
    QString Categories;     // "Development;Electronics;"
    QString StartupWMClass; // the main window's class
    std::vector<TDesktopIcon> Icons;
    // Diagnostics of failures and skipped tools (may be empty).
    std::function<void(const QString &)> Log;

    // Only LocalToUser true is done at run time: the machine-wide files are
    // installed with the program.
    // The program never unregisters: the installation's removal takes the
    // files away.
    TRegStatus RegisterToHandleFileType(bool localToUser);

    QString LauncherPath() const;
    // The launcher's text (with or without its file types).
    QByteArray LauncherText(bool withMimeType) const;
    // The package's text that declares the file type.
    QByteArray PackageXml() const;

    // Starts a desktop tool (program name, arguments) without waiting; by
    // default a detached process, a missing tool skipped. Replaceable so that
    // a caller can wait for the refreshed caches.
    using ToolRunner = std::function<void(const QString &, const QStringList &)>;
    static ToolRunner &Runner();

    // Test window: lets the tests look inside; the program does not call these.
    QString PackagePath() const;

private:
    TRegStatus RegisterProgId(bool &changed);
    TRegStatus RegisterExtension(bool &changed);
    void Notify(bool packageChanged, bool launcherChanged);
    void Report(const QString &text) const;
    TMimeTypeDecl TypeDecl() const;

    QString progId_;
    QString appPath_;
    QString friendlyName_;
    QString appUserModelId_;
    QString extension_;
    QString icon_;
};
