/*
 * Finds the check and setup programs in the program folder's USB_Driver subfolder and runs them.
 * The check program answers through the settings store: CheckInstalled writes -1 to
 * PackageInstalled in the USB_Driver section, runs the program with its output discarded, then
 * reads the value back. CheckAfterUpdate acts only on the JustUpdated mark that MarkJustUpdated
 * leaves in the ProgramUpdate section.
 */
#include "device/jobs/UsbDriver.h"

#include "foundation/FileVersion.h"
#include "foundation/MyRegistry.h"
#include "foundation/ProcessRun.h"
#include "foundation/UserInteraction.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString kUpdateSection = QStringLiteral("ProgramUpdate");
const QString kJustUpdated = QStringLiteral("JustUpdated");
const QString kUsbSection = QStringLiteral("USB_Driver");
const QString kPackageInstalled = QStringLiteral("PackageInstalled");

// Both tests matter: a directory or a non-executable file could not give an answer.
bool IsProgram(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// The folder is fixed when the object is built.
TUSBDriver::TUSBDriver(const QString &programFolder)
    : programFolder_(programFolder.isEmpty() ? GetProgramFolder() : programFolder)
{
}

QString TUSBDriver::DriverFolder() const { return QDir(programFolder_).filePath(QStringLiteral("USB_Driver")); }

QString TUSBDriver::CheckProgram() const { return QDir(DriverFolder()).filePath(QStringLiteral("VylaUsbCheck")); }

QString TUSBDriver::SetupProgram() const { return QDir(DriverFolder()).filePath(QStringLiteral("VylaUsbSetup")); }

void TUSBDriver::MarkJustUpdated()
{
    TMyRegistry registry;
    registry.WriteInteger(kJustUpdated, 1, kUpdateSection);
}

void TUSBDriver::CheckAfterUpdate()
{
    TMyRegistry registry;
    if (registry.ReadInteger(kJustUpdated, 0, kUpdateSection) == 0)
        return;
    registry.WriteInteger(kJustUpdated, 0, kUpdateSection);
    if (CheckInstalled() == usbNotInstalled)
        Install();
}

int TUSBDriver::CheckInstalled()
{
    const QString program = CheckProgram();
    if (!IsProgram(program))
        return usbUnknown;
    try {
        TMyRegistry registry;
        // The -1 written before the run keeps an answer left by an earlier check from being read
        // back as this run's result.
        registry.WriteInteger(kPackageInstalled, -1, kUsbSection);

        QProcess process;
        process.setProgram(program);
        process.setArguments({QStringLiteral("check_installed"), QStringLiteral("/quiet")});
        process.setWorkingDirectory(DriverFolder());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());

        // The wait keeps timers and repaints going but holds back the user's
        // input, as a device job's wait does.
        if (!RunProcessWithin(process, CheckTimeoutMs))
            return usbUnknown;
        // A timeout, a failed start or a crash gives usbUnknown, never usbNotInstalled, so
        // CheckAfterUpdate offers no setup after a check that gave no answer.
        if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
            return usbUnknown;
        const int answer = registry.ReadInteger(kPackageInstalled, -1, kUsbSection);
        if (answer < 0)
            return usbUnknown;
        // Example: 0 means usbNotInstalled; 1 or any larger value means usbInstalled.
        return answer == 0 ? usbNotInstalled : usbInstalled;
    } catch (const std::exception &) {
        // Any std::exception thrown during the check counts as no answer.
        return usbUnknown;
    }
}

void TUSBDriver::Install()
{
    const QString program = SetupProgram();
    // Without the setup program the message box is not shown either.
    if (!IsProgram(program))
        return;
    ShowMsgBox(QStringLiteral("USB driver installation\fPanelsmith will now install the USB access rules for Vyla "
                              "controllers. Please <b>confirm the installation</b> with an administrator password on "
                              "the next dialog window.\n\nIf your Vyla panel is already connected via USB please "
                              "<b>unplug it now</b> and plug in the USB connector after the installation again."),
               MB_ICONASTERISK);
    // By absolute path with an argument list: no shell, no search path.
    QProcess::startDetached(program, {QStringLiteral("/quiet"), QStringLiteral("/showsuccess")}, DriverFolder());
}
