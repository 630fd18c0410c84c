// The USB setup program the main program offers when this user cannot open
// the controllers' USB devices. It shows no window of its own, only its
// boxes, and always exits with 0: the outcome is in the settings store.
#include "platform/crash/CrashHandler.h"
#include "foundation/FileVersion.h"
#include "foundation/MyRegistry.h"
#include "ui/MsgBox.h"
#include "ui/MsgBoxHook.h"
#include "ui/ThreadSave.h"
#include "usb_setup/UsbSetup.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    InstallCrashHandler(QStringLiteral("VylaUsbSetup"), TMyRegistry::SettingsFolder());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VylaUsbSetup"));
    InitUserInterface();
    SetMsgBoxTitle(QStringLiteral("Vyla USB Driver Installer"));
    TThreadSave userInterface;
    TMsgBoxHook hook;
    // The program lies in the program folder's USB_Driver/.
    TPkexecRulesInstaller installer(QFileInfo(GetProgramFolder()).absolutePath());
    try {
        RunUsbSetup(QApplication::arguments().mid(1), installer);
    } catch (const std::exception &) {
        // A settings file that cannot be written leaves the answer unknown.
    }
    return 0;
}
