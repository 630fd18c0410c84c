#include "platform/vyi_registration/VyiRegistration.h"

#include "platform/DesktopLauncher.h"
#include "platform/MimePackage.h"
#include "platform/vyi_registration/VyiMimePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

namespace {

const char *const MimeUpdateProgram = "update-mime-database";
// A database update on a loaded machine takes a second or two; one that
// has not ended by then hangs.
constexpr int MimeUpdateWaitMs = 60000;

QString MimeFolder(const QString &dataHome) { return dataHome + QStringLiteral("/mime"); }

// A file the database update writes for our image type: present once the
// package was taken in.
QString TakenInMarker(const QString &dataHome) { return MimeFolder(dataHome) + QStringLiteral("/image/x-vyla-vyi.xml"); }

bool UpdateMimeDatabase(const QString &dataHome, TMimeUpdate update)
{
    const QStringList arguments{MimeFolder(dataHome)};
    // The tool warns about a folder outside the data home it is given.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(QLatin1String(MimeUpdateProgram));
    process.setArguments(arguments);
    if (update == TMimeUpdate::Detached) {
        process.setStandardOutputFile(QProcess::nullDevice());
        return process.startDetached();
    }
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(MimeUpdateWaitMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A desktop entry's string value: backslashes doubled.
QString EscapedValue(const QString &text)
{
    QString value = text;
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return value;
}

} // namespace

QString VyiMimePackagePath(const QString &dataHome)
{
    return MimeFolder(dataHome) + QStringLiteral("/packages/Panelsmith-Images.xml");
}

QString VyiThumbnailerPath(const QString &dataHome)
{
    return dataHome + QStringLiteral("/thumbnailers/panelsmith-vyi.thumbnailer");
}

QByteArray VyiMimePackage()
{
    return QByteArray(VyiMimePackageText);
}

QByteArray VyiThumbnailerEntry(const QString &program)
{
    if (!QDir::isAbsolutePath(program)
        || std::any_of(program.begin(), program.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        return QByteArray();
    // The field codes stand bare after the quoted program: the thumbnail
    // factory replaces them with the size, the input and the output.
    const QString exec = JoinDesktopExec({program, QStringLiteral("-s")}) + QStringLiteral(" %s %i %o");
    return QStringLiteral("[Thumbnailer Entry]\n"
                          "TryExec=%1\n"
                          "Exec=%2\n"
                          "MimeType=image/x-vyla-vyi;\n")
        .arg(EscapedValue(program), exec)
        .toUtf8();
}

bool RegisterVyiPreview(const QString &program, const QString &dataHome, TMimeUpdate update)
{
    const QByteArray entry = VyiThumbnailerEntry(program);
    if (entry.isEmpty())
        return false;
    // Files in place stay untouched, so a start of the program changes
    // nothing when all is registered.
    const TFileWriteResult package = WriteFileIfChanged(VyiMimePackagePath(dataHome), VyiMimePackage());
    if (package == TFileWriteResult::Failed)
        return false;
    const bool packageChanged = package == TFileWriteResult::Written;
    const bool entryWritten = WriteFileIfChanged(VyiThumbnailerPath(dataHome), entry) != TFileWriteResult::Failed;
    // A failed update earlier leaves the package unread: the next
    // registration tries again.
    if (packageChanged || !QFileInfo::exists(TakenInMarker(dataHome))) {
        if (!UpdateMimeDatabase(dataHome, update))
            return false;
    }
    return entryWritten;
}

bool UnregisterVyiPreview(const QString &dataHome)
{
    const QString package = VyiMimePackagePath(dataHome);
    const bool hadPackage = QFileInfo::exists(package);
    bool removed = true;
    for (const QString &path : {package, VyiThumbnailerPath(dataHome)})
        if (QFileInfo::exists(path) && !QFile::remove(path))
            removed = false;
    if (hadPackage && !UpdateMimeDatabase(dataHome, TMimeUpdate::Wait))
        return false;
    return removed;
}

void RegisterVyiPreviewAtStart(const QString &programFolder)
{
    const QFileInfo program(programFolder + QStringLiteral("/VyiPreview"));
    if (program.isFile() && program.isExecutable())
        RegisterVyiPreview(program.absoluteFilePath(), UserDataHome(), TMimeUpdate::Detached);
}
