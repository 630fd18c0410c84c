#include "usb_setup/UsbSetup.h"

#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "usb_setup/UsbRules.h"

#include <QDir>

namespace {

void ShowFailure(const QString &text) { ShowMsgBox(QStringLiteral("Error encountered\f") + text, MB_ICONHAND); }

void WriteAnswer(int value)
{
    TMyRegistry registry;
    registry.WriteInteger(QStringLiteral("PackageInstalled"), value, QStringLiteral("USB_Driver"));
}

// Single quotes keep a folder name with blanks or shell characters one
// argument when the administrator pastes the line.
QString ShellQuoted(const QString &path)
{
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

TManualRulesInstaller::TManualRulesInstaller(const QString &programFolder, const QString &root)
    : programFolder_(programFolder), root_(root)
{
}

int TManualRulesInstaller::Find() { return FindUsbRules(root_); }

bool TManualRulesInstaller::Install(QString &manual)
{
    const QString rules = QDir(programFolder_).filePath(QStringLiteral("USB_Driver/") + UsbRulesFileName());
    manual = QStringLiteral("Run these commands as root:\n") + QStringLiteral("install -m 0644 ") +
             ShellQuoted(rules) + QStringLiteral(" /etc/udev/rules.d/\nudevadm control --reload\nudevadm trigger");
    return false;
}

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
    WriteAnswer(0);
    QString text = QStringLiteral("Failed to install the Vyla Controller driver package.");
    if (!manual.isEmpty())
        text += QStringLiteral("\n\n") + manual.toHtmlEscaped();
    ShowFailure(text);
    return 0;
}
