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
    // Empty when Install can put the rules in place itself. Otherwise the
    // whole box (heading "\f" text) that says why it cannot and gives the
    // commands to run by hand: the run then asks for no confirmation.
    virtual QString ManualOnly() { return QString(); }
};

// The installer of a program folder: nothing here runs with raised rights,
// so the answer to a missing rules file is the commands an administrator
// runs by hand.
class TManualRulesInstaller : public IUsbRulesInstaller {
public:
    explicit TManualRulesInstaller(const QString &programFolder, const QString &root = QStringLiteral("/"));
    int Find() override;
    bool Install(QString &manual) override;
    QString ManualOnly() override;

private:
    QString programFolder_;
    QString root_;
};

// The installer of an installed program: the root helper, started
// through pkexec with the one argument "install", writes the rules. The
// helper is elevated only when it and every folder above it belong to root
// and nobody else may write them; otherwise, and when pkexec is missing,
// the answer is the manual commands of TManualRulesInstaller. A helper in
// the program folder is never elevated.
class TPkexecRulesInstaller : public IUsbRulesInstaller {
public:
    // With the helper installed beside the program folder.
    explicit TPkexecRulesInstaller(const QString &programFolder);
    TPkexecRulesInstaller(const QString &programFolder, const QString &helper,
                          const QString &pkexec = QStringLiteral("/usr/bin/pkexec"),
                          const QString &root = QStringLiteral("/"));
    int Find() override;
    bool Install(QString &manual) override;
    QString ManualOnly() override;

    // The helper's installed place for a program folder: the install puts
    // both below one prefix, whichever prefix it was given.
    static QString InstalledHelper(const QString &programFolder);
    // True when the file and every folder above it are owned by root and
    // not writable by group or others (checked without following links).
    static bool IsSafeToElevate(const QString &helper, QString &reason);
    static constexpr int kLimitMs = 60000;

private:
    // Why the helper cannot be elevated (empty: it can); `noHelper` tells a
    // program without a helper of its own (a build, a copy) from one whose
    // helper or pkexec is wrong.
    QString Refusal(bool &noHelper) const;
    TManualRulesInstaller manual_;
    QString programFolder_;
    QString helper_;
    QString pkexec_;
    QString root_;
};

// Reads "/quiet" and "/showsuccess" (whole arguments, any case), writes
// "USB_Driver"/"PackageInstalled" and shows the boxes. Returns the value
// written.
int RunUsbSetup(const QStringList &arguments, IUsbRulesInstaller &installer);
