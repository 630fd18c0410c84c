/*
 * RunUsbSetup drives the setup through an IUsbRulesInstaller: it asks Find, records the answer
 * under "USB_Driver"/"PackageInstalled", and only when the rules are absent asks ManualOnly and
 * then Install. TManualRulesInstaller can only compose root commands for a manual install.
 * TPkexecRulesInstaller starts the udev helper through pkexec once Refusal finds no reason against
 * it, and otherwise falls back on those manual commands. Each outcome ends in a message box and a
 * return of -1, 0 or 1.
 */
#include "usb_setup/UsbSetup.h"

#include "foundation/MyRegistry.h"
#include "foundation/ProcessRun.h"
#include "foundation/UserInteraction.h"
#include "usb_setup/UsbRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

// The helper's path from the installed program folder (absolute only when
// the install folders were configured absolute).
#ifndef VYLA_UDEV_HELPER_FROM_PROGRAM
#define VYLA_UDEV_HELPER_FROM_PROGRAM "../../libexec/panelsmith/vyla-udev-helper"
#endif

namespace {

void ShowFailure(const QString &text) { ShowMsgBox(QStringLiteral("Error encountered\f") + text, MB_ICONHAND); }

// The same key the check program writes, so both report through one setting.
void WriteAnswer(int value)
{
    TMyRegistry registry;
    registry.WriteInteger(QStringLiteral("PackageInstalled"), value, QStringLiteral("USB_Driver"));
}

// Single quotes keep a folder name with blanks or shell characters one
// argument when the administrator pastes the line.
QString ShellQuoted(const QString &path)
{
    // Each ' becomes '\'' (close, escaped quote, reopen): /opt/it's turns into '/opt/it'\''s'.
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

const QString kReplug = QStringLiteral("\n\nIf your Vyla panel is connected via USB, unplug it and plug it in again "
                                        "once the rules are in place.");

// The box of a program that has no helper to install the rules with.
QString NoHelperBox(const QString &manual)
{
    return QStringLiteral("This build installs no USB access rules\fThe USB access rules for Vyla controllers are not "
                          "installed, and this build of Panelsmith has no helper program that could install them.\n\n") +
           manual.toHtmlEscaped() + kReplug;
}

} // namespace

TManualRulesInstaller::TManualRulesInstaller(const QString &programFolder, const QString &root)
    : programFolder_(programFolder), root_(root)
{
}

int TManualRulesInstaller::Find() { return FindUsbRules(root_); }

// Always returns false: it only fills manual with commands that copy the rules file from the
// program folder's USB_Driver subfolder and reload udev.
bool TManualRulesInstaller::Install(QString &manual)
{
    const QString rules = QDir(programFolder_).filePath(QStringLiteral("USB_Driver/") + UsbRulesFileName());
    manual = QStringLiteral("Run these commands as root:\n") + QStringLiteral("install -m 0644 ") +
             ShellQuoted(rules) + QStringLiteral(" /etc/udev/rules.d/\nudevadm control --reload\nudevadm trigger");
    return false;
}

// The complete box text for the no-helper case, with the commands HTML-escaped.
QString TManualRulesInstaller::ManualOnly()
{
    QString manual;
    Install(manual);
    return NoHelperBox(manual);
}

TPkexecRulesInstaller::TPkexecRulesInstaller(const QString &programFolder, const QString &helper,
                                             const QString &pkexec, const QString &root)
    : manual_(programFolder, root), programFolder_(programFolder), helper_(helper), pkexec_(pkexec), root_(root)
{
}

// Uses the installed helper's path; the other arguments take their defaults.
TPkexecRulesInstaller::TPkexecRulesInstaller(const QString &programFolder)
    : TPkexecRulesInstaller(programFolder, InstalledHelper(programFolder))
{
}

// An absolute configured path is used as it stands. Otherwise it is joined to the program folder,
// with links resolved when the folder exists: /opt/ps/bin with the default path gives
// /opt/libexec/panelsmith/vyla-udev-helper.
QString TPkexecRulesInstaller::InstalledHelper(const QString &programFolder)
{
    const QString fromProgram = QStringLiteral(VYLA_UDEV_HELPER_FROM_PROGRAM);
    if (QFileInfo(fromProgram).isAbsolute())
        return fromProgram;
    // With the links of the folder resolved ".." leads where the install
    // put the helper; whether that place may be elevated is checked before
    // every start.
    const QString canonical = QFileInfo(programFolder).canonicalFilePath();
    const QString folder = canonical.isEmpty() ? QFileInfo(programFolder).absoluteFilePath() : canonical;
    return QDir::cleanPath(folder + QLatin1Char('/') + fromProgram);
}

int TPkexecRulesInstaller::Find() { return FindUsbRules(root_); }

// Walks from the helper up to /, using lstat so a link is judged as itself and not followed: the
// helper must be a regular file and every ancestor a directory, each owned by uid 0 with no group
// or other write bit. The first failure names its path.
bool TPkexecRulesInstaller::IsSafeToElevate(const QString &helper, QString &reason)
{
    if (!QFileInfo(helper).isAbsolute()) {
        reason = QStringLiteral("%1 is no absolute path").arg(helper);
        return false;
    }
    QString path = QDir::cleanPath(helper);
    bool file = true;
    while (true) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            reason = QStringLiteral("%1 is missing").arg(path);
            return false;
        }
        const bool kindOk = file ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
        if (!kindOk || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            reason = QStringLiteral("%1 is not owned by root alone").arg(path);
            return false;
        }
        if (path == QLatin1String("/"))
            return true;
        path = QFileInfo(path).path();
        file = false;
    }
}

// Sets noHelper when the helper is missing or lies inside the program folder, so the caller shows
// the no-helper box; other reasons (pkexec not executable, an unsafe path) leave it false. An
// empty result means elevation may go ahead.
QString TPkexecRulesInstaller::Refusal(bool &noHelper) const
{
    QString reason;
    const QFileInfo helper(helper_);
    const QString programFolder = QFileInfo(programFolder_).canonicalFilePath();
    const QString helperFolder = QFileInfo(helper.absolutePath()).canonicalFilePath();
    noHelper = true;
    if (!helper.exists() && !helper.isSymLink())
        return QStringLiteral("%1 is missing").arg(helper_);
    // The added slash keeps /opt/ps-tools from counting as inside /opt/ps.
    if (!programFolder.isEmpty() &&
        (helperFolder == programFolder || helperFolder.startsWith(programFolder + QLatin1Char('/'))))
        // The program's own folder (a build, a user's copy) never supplies
        // the program that runs as root.
        return QStringLiteral("%1 lies in the program folder").arg(helper_);
    noHelper = false;
    if (!QFileInfo(pkexec_).isExecutable())
        return QStringLiteral("%1 is missing").arg(pkexec_);
    IsSafeToElevate(helper_, reason);
    return reason;
}

// Empty when Install may try pkexec; otherwise the box RunUsbSetup shows in place of the
// announcement.
QString TPkexecRulesInstaller::ManualOnly()
{
    bool noHelper = false;
    const QString reason = Refusal(noHelper);
    if (reason.isEmpty())
        return QString();
    if (noHelper)
        return manual_.ManualOnly();
    QString manual;
    manual_.Install(manual);
    return QStringLiteral("The USB access rules cannot be installed from here\fThe installer cannot ask for "
                          "administrator rights: %1.\n\n")
               .arg(reason.toHtmlEscaped()) +
           manual.toHtmlEscaped() + kReplug;
}

// Success needs pkexec to finish within kLimitMs with a normal exit, exit code 0 or 3, and Find to
// see the rules afterwards; 3 counts because the file is then in place. On failure the output
// lines, with backspaces removed and blank lines dropped, go above the manual commands.
bool TPkexecRulesInstaller::Install(QString &manual)
{
    bool noHelper = false;
    const QString reason = Refusal(noHelper);
    if (!reason.isEmpty()) {
        manual_.Install(manual);
        manual = QStringLiteral("The installer cannot ask for administrator rights: %1.\n\n").arg(reason) + manual;
        return false;
    }
    // The helper's place is checked right before the start; it takes no
    // path or text from here.
    QProcess process;
    process.setProgram(pkexec_);
    process.setArguments({helper_, QStringLiteral("install")});
    process.setProcessChannelMode(QProcess::MergedChannels);
    const bool finished = RunProcessWithin(process, kLimitMs);
    QStringList lines;
    for (QString line : QString::fromLocal8Bit(process.readAll()).split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\b'));
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit &&
                    (process.exitCode() == 0 || process.exitCode() == 3) && Find() == 1;
    if (ok)
        return true;
    manual_.Install(manual);
    // Without a finish, FailedToStart separates a start that never happened from a timeout.
    if (!finished)
        lines << (process.error() == QProcess::FailedToStart
                      ? QStringLiteral("%1 could not be started.").arg(pkexec_)
                      : QStringLiteral("The installation did not end within %1 seconds.").arg(kLimitMs / 1000));
    if (!lines.isEmpty())
        manual = lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + manual;
    return false;
}

// Switches match case-insensitively; /quiet drops the announcement and the success box unless
// /showsuccess is also given. Returns -1 when the folders could not be read, 1 when the rules are
// present or installed, 0 otherwise.
int RunUsbSetup(const QStringList &arguments, IUsbRulesInstaller &installer)
{
    bool quiet = false;
    bool showSuccess = false;
    for (const QString &a : arguments) {
        const QString lower = a.toLower();
        if (lower == QLatin1String("/quiet"))
            quiet = true;
        else if (lower == QLatin1String("/showsuccess"))
            showSuccess = true;
    }

    int found = 0;
    {
        TWaitCursor wait;
        found = installer.Find();
    }
    // The answer is written before each box, so the setting is current while the box is open.
    if (found < 0) {
        WriteAnswer(-1);
        ShowFailure(QStringLiteral("Failed to retrieve Vyla Controller driver packages."));
        return -1;
    }
    if (found > 0) {
        WriteAnswer(1);
        ShowMsgBox(QStringLiteral("Driver package is already installed\fThere is no need to install the package again."),
                   MB_ICONASTERISK);
        return 1;
    }
    // A program that cannot raise its rights says so at once, with the
    // commands, rather than announce an installation that cannot come.
    if (const QString manualOnly = installer.ManualOnly(); !manualOnly.isEmpty()) {
        WriteAnswer(0);
        ShowMsgBox(manualOnly, MB_ICONEXCLAMATION);
        return 0;
    }
    if (!quiet)
        ShowMsgBox(QStringLiteral("Vyla USB driver installation\fThe USB access rules for Vyla controllers will be "
                                  "installed now. Please <B>confirm the installation</b> on the next dialog window.\n\n"
                                  "If your Vyla panel is already connected via USB please <b>unplug it now</b> and "
                                  "plug in the USB connector after the installation again."),
                   MB_ICONASTERISK);
    QString manual;
    bool installed = false;
    {
        TWaitCursor wait;
        installed = installer.Install(manual);
    }
    if (installed) {
        WriteAnswer(1);
        if (!quiet || showSuccess)
            ShowMsgBox(QStringLiteral("Vyla Controller driver package successfully installed\fVyla devices can be "
                                      "used now."),
                       MB_ICONASTERISK);
        return 1;
    }
    // The manual text is escaped because the box text carries markup such as <b>.
    WriteAnswer(0);
    QString text = QStringLiteral("Failed to install the Vyla Controller driver package.");
    if (!manual.isEmpty())
        text += QStringLiteral("\n\n") + manual.toHtmlEscaped();
    ShowFailure(text);
    return 0;
}
