#pragma once
// Whether this user may open the controllers' USB devices. On Linux no
// driver is needed, only the udev rules that hand the HID and bulk nodes to
// the user; the check program and the setup program in the program folder's
// "USB_Driver/" find out and install them. Everything runs on the GUI thread.
#include <QString>

class TUSBDriver {
public:
    enum TState { usbUnknown = 0, usbNotInstalled = 1, usbInstalled = 2 };

    // The program folder holds "USB_Driver/"; empty means the running
    // program's folder.
    explicit TUSBDriver(const QString &programFolder = QString());

    // The next start checks the rules once (called before an update restarts
    // the program).
    static void MarkJustUpdated();
    // After an update: clears the mark first, so that a check that hangs or
    // crashes is not repeated at every start, then offers the setup program
    // when the rules are missing.
    void CheckAfterUpdate();
    // Runs the check program for at most CheckTimeoutMs; usbUnknown for every
    // outcome but a finished run that left an answer in the settings store.
    int CheckInstalled();
    // Explains what comes and starts the setup program with the user's own
    // rights; does not wait for it. Nothing happens without the program.
    void Install();

    QString DriverFolder() const;
    QString CheckProgram() const;
    QString SetupProgram() const;

    static constexpr int CheckTimeoutMs = 2000;

private:
    QString programFolder_;
};
