#pragma once
// The run of the USB setup program: find the access rules, install them when
// missing, record the outcome for the main program and tell the user.
#include <QString>
#include <QStringList>

class IUsbRulesInstaller {
public:
    virtual ~IUsbRulesInstaller() = default;
    // 1 installed, 0 missing, -1 the rules folders cannot be read.
    virtual int Find() = 0;
    // True when the rules are in place afterwards. On failure, `manual`
    // says what an administrator can do by hand (may stay empty).
    virtual bool Install(QString &manual) = 0;
};

// The installer of a program folder: nothing here runs with raised rights,
// so the answer to a missing rules file is the commands an administrator
// runs by hand.
class TManualRulesInstaller : public IUsbRulesInstaller {
public:
    explicit TManualRulesInstaller(const QString &programFolder, const QString &root = QStringLiteral("/"));
    int Find() override;
    bool Install(QString &manual) override;

private:
    QString programFolder_;
    QString root_;
};

// Reads "/quiet" and "/showsuccess" (whole arguments, any case), writes
// "USB_Driver"/"PackageInstalled" and shows the boxes. Returns the value
// written.
int RunUsbSetup(const QStringList &arguments, IUsbRulesInstaller &installer);
