#pragma once
// Keeping the installed program up to date from the installation's update
// server: a signed control file over HTTPS tells what is new, the update
// wizard shows it, the changed files are downloaded and checked into a
// private staging folder, and "&Restart" puts them in place and starts the
// program again. Without an address and the build's public key the update
// is off and never touches the network.
#include "mainwindow/update/UpdateIndex.h"
#include "mainwindow/update/UpdateInstall.h"
#include "mainwindow/update/UpdateSource.h"
#include "mainwindow/update/UpdateWizard.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// Starts the program after an update; the real one starts the loader
// detached, tests record the call.
class IRestartLauncher {
public:
    virtual ~IRestartLauncher() = default;
    virtual bool Launch(const QString &program) = 0;
};

struct TProgramUpdateConfig {
    // Empty: the running program's folder.
    QString programFolder;
    // Searched for "/update_url=".
    QStringList arguments;
    // The build's address and key (see DefaultProgramUpdateConfig).
    QString buildUrl;
    QString publicKey;
    // Empty: the version record of "VylaStudio" in the program folder.
    QString currentVersion;
    // Certificates trusted besides the system's (tests only).
    QList<QSslCertificate> extraTrust;
    int fetchTimeoutMs = 30000;
    int idleTimeoutMs = 60000;
};

// The build's settings and the program's arguments.
TProgramUpdateConfig DefaultProgramUpdateConfig(const QStringList &arguments);

class TProgramUpdate {
public:
    explicit TProgramUpdate(TProgramUpdateConfig config, IUpdateWizard *wizard = nullptr);
    ~TProgramUpdate();
    TProgramUpdate(const TProgramUpdate &) = delete;
    TProgramUpdate &operator=(const TProgramUpdate &) = delete;

    void SetWizard(IUpdateWizard *wizard) { wizard_ = wizard; }

    // An address and a usable key exist: the update can run at all.
    bool IsConfigured() const;

    // Starts a check and returns at once; OnUpdateFound follows a newer version.
    void StartBackgroundCheck();
    // A check in the foreground: waits (holding back the user's input) and
    // hands out the texts; true when a newer version was found.
    bool RunCheck(QString &title, QString &text);
    // The check, then the wizard with its result; with a newer version and
    // installAutomatically the download starts at once.
    void RunUpdate(bool installAutomatically);

    bool CheckRunning() const { return checkRunning_; }
    bool NewVersionFound() const { return newVersionFound_; }

    // Test window: the tests look inside through these; the program does not call them.
    // The https address of the control file, or empty with the reason in
    // AddressProblem().
    QUrl Address() const { return address_; }
    bool NoUpdateInfo() const { return noUpdateInfo_; }
    void SetRestartLauncher(std::unique_ptr<IRestartLauncher> launcher);

    bool RestartPending() const { return restartPending_; }
    const TUpdateIndex &Index() const { return index_; }
    QString LogPath() const;

    std::function<void()> OnUpdateFound;
    // May the program restart now; transferRunning tells the hint.
    std::function<bool(bool &transferRunning)> OnCanRestart;
    // The last chance to refuse the restart (the main window's close query).
    std::function<bool()> OnBeforeRestart;
    // Closes the program through its normal close, after the restart was launched.
    std::function<void()> OnCloseProgram;

    static constexpr int kConnectHintMs = 1500;
    static constexpr int kRestartRetryMs = 500;

    void Log(const QString &line) const;

private:
    void ResolveAddress(const QStringList &arguments, const QString &buildUrl);
    void BeginCheck(std::function<void()> finished);
    void IndexFetched(const QByteArray &bytes, const QString &error, std::function<void()> finished);
    void SignatureFetched(const QByteArray &index, const QByteArray &signature, const QString &error,
                          std::function<void()> finished);
    void Evaluate(const TUpdateIndex &index);
    bool IsFileNew(const TUpdateFile &file) const;
    void StoreLastChecking();
    void StartDownload();
    void DownloadNext();
    void DownloadFinished(const QString &error);
    void AskRestart();
    void Restart();
    void CancelUpdate(bool userAbort);
    void Abort();
    void ClearWizardCallbacks();
    void ShowProgress(qint64 fileDone);

    TProgramUpdateConfig config_;
    IUpdateWizard *wizard_ = nullptr;
    std::unique_ptr<IRestartLauncher> launcher_;
    TUpdateSource source_;
    QUrl address_;
    QString addressProblem_;
    bool keyUsable_ = false;

    TUpdateIndex index_;
    QList<TUpdateFile> newFiles_;
    QString checkTitle_;
    QString checkText_;
    bool newVersionFound_ = false;
    bool noUpdateInfo_ = false;
    bool checkRunning_ = false;
    bool backgroundCheck_ = false;
    bool abortRequested_ = false;
    bool restartPending_ = false;
    bool abortReported_ = false;

    // The running download.
    std::unique_ptr<TUpdateStaging> staging_;
    QList<TStagedFile> staged_;
    int downloadIndex_ = 0;
    qint64 completedBytes_ = 0;
    qint64 totalBytes_ = 0;
    QTimer restartTimer_;
    bool transferRunning_ = false;
};
