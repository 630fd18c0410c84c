/*
 * Checks for, downloads and installs program updates from a signed control file. A check fetches
 * the control file from an https address, then its ".sig" file. It verifies the signature before
 * parsing, then keeps the files whose version line or SHA-256 differs from the installed copy. The
 * update wizard drives the rest through callbacks set in RunUpdate: downloads run one file at a
 * time into a staging folder. Once every file is there, the restart asks whether the program may
 * restart, installs the staged files, starts the loader and closes the program. Shared state such
 * as staging_, restartPending_ and abortRequested_ decides which late callbacks still act.
 */
#include "mainwindow/update/ProgramUpdate.h"

#include "foundation/FileNames.h"
#include "foundation/FileVersion.h"
#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#ifndef VYLA_UPDATE_URL
#define VYLA_UPDATE_URL ""
#endif
#ifndef VYLA_UPDATE_PUBLIC_KEY
#define VYLA_UPDATE_PUBLIC_KEY ""
#endif

namespace {

const QString kSection = QStringLiteral("ProgramUpdate");
const QString kUrlSwitch = QStringLiteral("/update_url=");
constexpr int kMinSwitchValue = 6; // values of 5 characters or fewer are ignored
// Size cap passed to the fetch of the signature file.
constexpr qint64 kMaxSignatureBytes = 1024;

const QString kOptionsHint =
    QStringLiteral("To set the update options click <A href=\"GoOptions:2\"><U>here</U></A><FONT color=\"#000000\">.");
const QString kNotWritable =
    QStringLiteral("The program folder is not writable. Update this installation through the system's package manager.");
const QString kFailed = QStringLiteral("Software update not successful\fAn error occured during the update process.");
const QString kAborted = QStringLiteral("Software update aborted\fSoftware update was aborted due to user request.");

class TDetachedLauncher : public IRestartLauncher {
public:
    // Started with no arguments and detached, so the started program can keep running after this
    // process ends.
    bool Launch(const QString &program) override { return QProcess::startDetached(program, {}); }
};

QString Today() { return QDate::currentDate().toString(QStringLiteral("dd'/'MM'/'yyyy")); }

// Uses the shared registry when one exists; otherwise a temporary TMyRegistry writes the same key
// in the same section.
void WriteSetting(const QString &key, const QString &value)
{
    if (TMyRegistry *registry = GetMyRegistry()) {
        registry->WriteString(key, value, kSection);
        return;
    }
    TMyRegistry registry;
    registry.WriteString(key, value, kSection);
}

QString ReadSetting(const QString &key)
{
    if (const TMyRegistry *registry = GetMyRegistry())
        return registry->ReadString(key, QString(), kSection);
    const TMyRegistry registry;
    return registry.ReadString(key, QString(), kSection);
}

void PostMessage(const QString &text, unsigned flags)
{
    // The message box is queued to the main thread instead of being shown inside the calling
    // callback.
    PostMainThreadCall([text, flags] { ShowMsgBox(text, flags); });
}

QByteArray FileSha256(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty hash. IsFileNew then treats the file as new whenever the
    // control file lists a hash.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// Rounded to the nearest percent. For example, 2 of 3 bytes gives 66.67 + 0.5 and truncates to 67,
// and 1 of 3 gives 33. A size of zero or less gives 0 and never divides by zero.
int Percent(qint64 done, qint64 size) { return size > 0 ? int(double(done) * 100.0 / double(size) + 0.5) : 0; }

QString ByteSize(qint64 bytes) { return FormatByteSize64(uint64_t(std::max<qint64>(bytes, 0)), false, false); }

} // namespace

TProgramUpdateConfig DefaultProgramUpdateConfig(const QStringList &arguments)
{
    TProgramUpdateConfig config;
    config.arguments = arguments;
    config.buildUrl = QStringLiteral(VYLA_UPDATE_URL);
    config.publicKey = QStringLiteral(VYLA_UPDATE_PUBLIC_KEY);
    return config;
}

TProgramUpdate::TProgramUpdate(TProgramUpdateConfig config, IUpdateWizard *wizard)
    : config_(std::move(config)), wizard_(wizard), launcher_(std::make_unique<TDetachedLauncher>())
{
    // An empty program folder in the config means the running program's own folder.
    if (config_.programFolder.isEmpty())
        config_.programFolder = GetProgramFolder();
    source_.SetExtraTrust(config_.extraTrust);
    source_.SetTimeouts(config_.fetchTimeoutMs, config_.idleTimeoutMs);
    // Whether the key is usable is decided once, here. IsConfigured requires it as well as an
    // accepted address.
    keyUsable_ = IsUsableUpdateKey(config_.publicKey);
    ResolveAddress(config_.arguments, config_.buildUrl);
    restartTimer_.setSingleShot(true);
    restartTimer_.setInterval(kRestartRetryMs);
    // The single-shot timer lets AskRestart retry after kRestartRetryMs while the program cannot
    // restart yet.
    QObject::connect(&restartTimer_, &QTimer::timeout, [this] { AskRestart(); });
    // Obsolete files are removed at every construction, and again just before an install in
    // Restart.
    DeleteObsoleteFiles(config_.programFolder, [this](const QString &line) { Log(line); });
}

TProgramUpdate::~TProgramUpdate()
{
    restartTimer_.stop();
    // The wizard may outlive this object, so its callbacks, which capture this, are cleared before
    // it goes.
    ClearWizardCallbacks();
}

void TProgramUpdate::SetRestartLauncher(std::unique_ptr<IRestartLauncher> launcher)
{
    launcher_ = std::move(launcher);
}

// Precedence rises in this order: the build's address, then a stored "UpdateUrl" setting, then any
// long enough command-line switch. The last such switch wins. address_ stays empty unless the
// result passes the checks below, and the reason is kept for the check's log.
void TProgramUpdate::ResolveAddress(const QStringList &arguments, const QString &buildUrl)
{
    QString address = buildUrl;
    const QString stored = ReadSetting(QStringLiteral("UpdateUrl"));
    if (!stored.isEmpty())
        address = stored;
    for (const QString &argument : arguments)
        if (argument.startsWith(kUrlSwitch) && argument.size() - kUrlSwitch.size() >= kMinSwitchValue)
            address = argument.mid(kUrlSwitch.size());
    address = address.trimmed();
    if (address.isEmpty()) {
        addressProblem_ = QStringLiteral("no update address configured");
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) || !url.isValid() ||
        url.host().isEmpty()) {
        addressProblem_ = QStringLiteral("address refused, only https addresses are used: %1")
                              .arg(url.isValid() ? TUpdateSource::Loggable(url) : QStringLiteral("(not an address)"));
        return;
    }
    address_ = url;
}

bool TProgramUpdate::IsConfigured() const { return address_.isValid() && !address_.isEmpty() && keyUsable_; }

QString TProgramUpdate::LogPath() const { return TMyRegistry::SettingsFolder() + QStringLiteral("WebUpdate.log"); }

void TProgramUpdate::Log(const QString &line) const
{
    QFile file(LogPath());
    // A log file newly created here is restricted to its owner. An existing file keeps its
    // permissions, and a file that cannot be opened drops the line silently.
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (fresh)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n'))
                   .toUtf8());
}

// ------------------------------------------------------------------ check

void TProgramUpdate::BeginCheck(std::function<void()> finished)
{
    checkTitle_.clear();
    checkText_.clear();
    newVersionFound_ = false;
    noUpdateInfo_ = false;
    newFiles_.clear();
    checkRunning_ = true;
    // Every path through the check ends here, exactly once. A failed check gets a generic title
    // and text, and checkRunning_ is cleared before finished runs, so a waiting RunCheck sees the
    // end.
    auto done = [this, finished] {
        if (noUpdateInfo_) {
            checkTitle_ = QStringLiteral("No update information available");
            checkText_ = QStringLiteral("Unable to connect to the update server or missing update information.");
            newVersionFound_ = false;
        }
        checkRunning_ = false;
        finished();
    };
    if (!IsConfigured()) {
        Log(QStringLiteral("check: %1").arg(!addressProblem_.isEmpty() ? addressProblem_
                                                                       : QStringLiteral("no usable public key")));
        noUpdateInfo_ = true;
        // Without an address or key, done runs synchronously, before BeginCheck returns.
        done();
        return;
    }
    Log(QStringLiteral("check: %1").arg(TUpdateSource::Loggable(address_)));
    source_.Fetch(address_, kMaxUpdateIndexBytes, [this, done](const QByteArray &bytes, const QString &error) {
        IndexFetched(bytes, error, done);
    });
}

void TProgramUpdate::IndexFetched(const QByteArray &bytes, const QString &error, std::function<void()> finished)
{
    if (!error.isEmpty()) {
        Log(QStringLiteral("control file: %1").arg(error));
        noUpdateInfo_ = true;
        finished();
        return;
    }
    QUrl signatureUrl = address_;
    signatureUrl.setPath(address_.path() + QStringLiteral(".sig"));
    source_.Fetch(signatureUrl, kMaxSignatureBytes,
                  [this, bytes, finished](const QByteArray &signature, const QString &signatureError) {
                      SignatureFetched(bytes, signature, signatureError, finished);
                  });
}

void TProgramUpdate::SignatureFetched(const QByteArray &index, const QByteArray &signature, const QString &error,
                                      std::function<void()> finished)
{
    // The signature is checked over the raw bytes before anything is parsed. A fetch error and a
    // bad signature both end as no update information.
    if (!error.isEmpty() || !VerifyUpdateSignature(config_.publicKey, index, signature)) {
        Log(QStringLiteral("signature check failed%1").arg(error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        noUpdateInfo_ = true;
        finished();
        return;
    }
    TUpdateIndex parsed;
    QString parseError;
    if (!TUpdateIndex::Parse(index, parsed, parseError)) {
        Log(QStringLiteral("control file refused: %1").arg(parseError));
        noUpdateInfo_ = true;
        finished();
        return;
    }
    Evaluate(parsed);
    finished();
}

bool TProgramUpdate::IsFileNew(const TUpdateFile &file) const
{
    const QDir folder(config_.programFolder);
    // A file with a version file is judged by that file's first line: it is new when the line
    // cannot be read or differs from the offered version. Otherwise it is new when the target is
    // missing or its SHA-256 differs.
    if (!file.versionFile.isEmpty()) {
        QString line;
        return !ReadVersionFileLine(folder.filePath(file.versionFile), line) || line != file.newVersion;
    }
    const QString target = folder.filePath(file.path);
    return !QFileInfo::exists(target) || FileSha256(target) != file.sha256;
}

void TProgramUpdate::Evaluate(const TUpdateIndex &index)
{
    index_ = index;
    // newFiles_ only grows here; BeginCheck empties it before each check.
    for (const TUpdateFile &file : index.files)
        if (IsFileNew(file))
            newFiles_ << file;
    // A version given in the config overrides the one read from the installed program.
    QString currentText = config_.currentVersion;
    if (currentText.isEmpty()) {
        QString copyright;
        currentText = GetMainProgramVersion(copyright, true, false, config_.programFolder);
    }
    TUpdateVersion current;
    TUpdateVersion::Parse(currentText, current);
    const QString mainProgram = QDir(config_.programFolder).filePath(QStringLiteral("VylaStudio"));
    const QDateTime programTime = QFileInfo(mainProgram).lastModified();

    Log(QStringLiteral("version %1 offered, %2 running, %3 of %4 files new")
            .arg(index.versionText, current.Text())
            .arg(newFiles_.size())
            .arg(index.files.size()));
    // An older version is never offered: a replayed control file must not
    // take the installation back.
    if (newFiles_.isEmpty() || index.version < current) {
        checkTitle_ = QStringLiteral("No new version available");
        checkText_ = QStringLiteral("Your software is up to date.");
        newVersionFound_ = false;
        newFiles_.clear();
        return;
    }
    newVersionFound_ = true;
    checkTitle_ = QStringLiteral("New software version available");
    // A higher version shows both version numbers. The same version with changed files shows
    // timestamps only when the index date is later than the program's modification time, or that
    // time is unknown. Otherwise only the title changes, to the text with a trailing period.
    if (current < index.version) {
        checkText_ = QStringLiteral("Current version: %1\nNew version: %2\n%3")
                         .arg(current.Text(), index.versionText, index.description);
    } else if (index.date.isValid() && (!programTime.isValid() || programTime < index.date)) {
        const QString dateFormat = QStringLiteral("dd'/'MM'/'yyyy");
        const QString timeFormat = QStringLiteral("hh:mm");
        checkText_ = QStringLiteral("Current version timestamp: %1\n")
                         .arg(programTime.isValid()
                                  ? programTime.toString(dateFormat + QLatin1Char(' ') + timeFormat)
                                  : QString());
        const QDateTime local = index.date.toLocalTime();
        // A date with a time is shown in local time. A date alone is formatted as given, so no
        // zone shift can move it onto another day.
        checkText_ += index.dateHasTime
                          ? QStringLiteral("New version timestamp: %1 %2\n")
                                .arg(local.toString(dateFormat), local.toString(timeFormat))
                          : QStringLiteral("New version timestamp: %1\n").arg(index.date.toString(dateFormat));
        checkText_ += index.description;
    } else {
        checkTitle_ = QStringLiteral("New software version available.");
    }
}

void TProgramUpdate::StoreLastChecking()
{
    // The date is recorded only when the server gave usable information, so a failed check does
    // not count as a check.
    if (!noUpdateInfo_)
        WriteSetting(QStringLiteral("LastChecking"), Today());
}

void TProgramUpdate::StartBackgroundCheck()
{
    // Only one check runs at a time. A check already running is left to finish and report.
    if (checkRunning_)
        return;
    backgroundCheck_ = true;
    BeginCheck([this] {
        Log(QStringLiteral("background check: %1").arg(checkTitle_));
        StoreLastChecking();
        // RunCheck clears backgroundCheck_, so a background check that RunCheck ends up waiting on
        // does not also raise OnUpdateFound.
        if (newVersionFound_ && backgroundCheck_ && OnUpdateFound)
            OnUpdateFound();
    });
}

bool TProgramUpdate::RunCheck(QString &title, QString &text)
{
    backgroundCheck_ = false;
    const TWaitCursor hourglass;
    if (IsConfigured())
        if (IUserInteraction *ui = GetUserInteraction())
            ui->ShowBusyDelayed(QStringLiteral("Attempting to connect to %1 ...").arg(address_.host()), kConnectHintMs);
    QEventLoop loop;
    bool finished = false;
    // The flag covers the case where BeginCheck finishes synchronously: quitting a loop that is
    // not running yet has no effect, so exec would then block forever.
    auto quit = [&] {
        finished = true;
        loop.quit();
    };
    if (checkRunning_) {
        // A background check is on its way: its answer is ours.
        QTimer poll;
        // The background check already has its own finished callback, so this loop polls
        // checkRunning_ every 50 ms instead. User input is excluded while it waits.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!checkRunning_)
                quit();
        });
        poll.start(50);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        BeginCheck(quit);
        if (!finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (IUserInteraction *ui = GetUserInteraction())
        ui->HideBusy();
    Log(QStringLiteral("check: %1").arg(checkTitle_));
    StoreLastChecking();
    title = checkTitle_;
    text = checkText_;
    return newVersionFound_;
}

// ----------------------------------------------------------------- wizard

void TProgramUpdate::ClearWizardCallbacks()
{
    if (!wizard_)
        return;
    wizard_->OnStart = nullptr;
    wizard_->OnNext = nullptr;
    wizard_->OnAbort = nullptr;
    wizard_->OnRestart = nullptr;
    wizard_->OnWizardClose = nullptr;
    wizard_->OnWizardShow = nullptr;
}

void TProgramUpdate::RunUpdate(bool installAutomatically)
{
    // The abort flags are reset for each run, so one message is reported per update at most.
    abortRequested_ = false;
    abortReported_ = false;
    QString title, text;
    const bool found = RunCheck(title, text);
    if (!wizard_)
        return;
    IUpdateWizard &w = *wizard_;
    w.BeginUpdate();
    w.ResetProgress();
    w.OnStart = [this] { StartDownload(); };
    w.OnNext = [this] {
        if (wizard_)
            wizard_->SetState(IUpdateWizard::wsWhatsNewShown);
    };
    w.OnAbort = [this] { Abort(); };
    w.OnRestart = [this] { Restart(); };
    w.OnWizardClose = [this] {
        // Closing the wizard counts as a user abort only while downloading or while a restart is
        // pending; closing at any other time cancels quietly.
        CancelUpdate(wizard_ && (wizard_->State() == IUpdateWizard::wsDownloading || restartPending_));
    };
    w.OnWizardShow = nullptr;
    w.SetTotalCaption(QStringLiteral("Total progress"));
    w.SetTitle(title);
    w.SetDescription(text);
    w.SetComponents({});
    w.SetWhatsNew(QString());
    bool writable = true;
    if (found) {
        w.SetHint(kOptionsHint);
        writable = IsProgramFolderWritable(config_.programFolder);
        QStringList components;
        // Hidden files are left out of the component list but stay in newFiles_ and are still
        // downloaded.
        for (const TUpdateFile &file : newFiles_)
            if (!file.hidden)
                components << file.description;
        w.SetComponents(components);
        if (!installAutomatically)
            w.SetWhatsNew(index_.whatsNew);
    } else {
        w.SetHint(QString());
    }
    // The first matching case decides the wizard's state: an unwritable folder ends at finished
    // with a note; an automatic install starts downloading once shown; nothing found ends at
    // finished; otherwise the wizard offers what's new when there is some, or else goes straight
    // to ready.
    if (found && !writable) {
        Log(QStringLiteral("update: the program folder is not writable"));
        w.SetDescription(text + QStringLiteral("\n") + kNotWritable);
        w.SetHint(kOptionsHint);
        w.SetState(IUpdateWizard::wsFinished);
    } else if (found && installAutomatically) {
        w.SetState(IUpdateWizard::wsDownloading);
        // The start is queued from the show callback, so the download begins only after the wizard
        // is on screen.
        w.OnWizardShow = [this] { PostMainThreadCall([this] { StartDownload(); }); };
    } else if (!found) {
        w.SetState(IUpdateWizard::wsFinished);
    } else if (!index_.whatsNew.isEmpty()) {
        w.SetHint(kOptionsHint + QStringLiteral("<BR>Click the 'Next' button to learn what's new in Panelsmith."));
        w.SetState(IUpdateWizard::wsWhatsNewAvailable);
    } else {
        w.SetHint(kOptionsHint + QStringLiteral("<BR>Click the 'Start' button to download and install the update now."));
        w.SetState(IUpdateWizard::wsReady);
    }
    w.EndUpdate();
    w.ShowWizard();
    if (wizard_)
        wizard_->OnWizardShow = nullptr;
}

// --------------------------------------------------------------- download

void TProgramUpdate::StartDownload()
{
    // Ignored while a transfer or a staging folder is active, so pressing Start again cannot begin
    // a second run.
    if (!wizard_ || source_.IsBusy() || staging_)
        return;
    restartPending_ = false;
    wizard_->ResetProgress();
    wizard_->SetState(IUpdateWizard::wsDownloading);
    staging_ = std::make_unique<TUpdateStaging>(config_.programFolder);
    if (!staging_->IsValid()) {
        Log(QStringLiteral("download: no staging folder: %1").arg(staging_->Error()));
        staging_.reset();
        CancelUpdate(false);
        PostMessage(kFailed + QStringLiteral("\v") + kNotWritable, MB_OK | MB_ICONHAND);
        return;
    }
    totalBytes_ = 0;
    // The total comes from the sizes declared in the control file, not from what the server sends.
    for (const TUpdateFile &file : newFiles_)
        totalBytes_ += file.size;
    completedBytes_ = 0;
    downloadIndex_ = 0;
    staged_.clear();
    Log(QStringLiteral("download: %1 files, %2 bytes").arg(newFiles_.size()).arg(totalBytes_));
    DownloadNext();
}

void TProgramUpdate::ShowProgress(qint64 fileDone)
{
    if (!wizard_ || downloadIndex_ >= newFiles_.size())
        return;
    const TUpdateFile &file = newFiles_.at(downloadIndex_);
    IUpdateWizard &w = *wizard_;
    w.BeginUpdate();
    const QString name = QFileInfo(file.path).fileName();
    w.SetFileCaption(file.size > 0 ? QStringLiteral("%1 (%2)").arg(name, ByteSize(file.size)) : name);
    w.SetFileBytes(fileDone);
    w.SetFilePercent(Percent(fileDone, file.size));
    w.SetTotalBytes(completedBytes_ + fileDone);
    if (totalBytes_ > 0) {
        w.SetTotalPercent(Percent(completedBytes_ + fileDone, totalBytes_));
        w.SetTotalCaption(QStringLiteral("Total progress (%1)").arg(ByteSize(totalBytes_)));
    } else {
        w.SetTotalCaption(QStringLiteral("Total progress"));
    }
    w.EndUpdate();
}

void TProgramUpdate::DownloadNext()
{
    if (!staging_)
        return;
    // An abort only sets a flag, so it takes effect here, before the next file starts, rather than
    // interrupting the current file.
    if (abortRequested_) {
        DownloadFinished(QStringLiteral("cancelled"));
        return;
    }
    if (downloadIndex_ >= newFiles_.size()) {
        Log(QStringLiteral("download: complete"));
        restartPending_ = true;
        if (wizard_) {
            wizard_->SetTitle(QStringLiteral("Download completed"));
            wizard_->SetComponents({});
        }
        // restartPending_ is set before AskRestart, which does nothing without it.
        AskRestart();
        return;
    }
    const TUpdateFile &file = newFiles_.at(downloadIndex_);
    ShowProgress(0);
    // Files are staged under their index in newFiles_. Each completion goes to DownloadFinished,
    // which starts the next file, so the transfers form a chain rather than running in parallel.
    source_.Download(QUrl(file.url), staging_->FilePath(downloadIndex_), file.size, file.sha256,
                     [this](qint64 done) { ShowProgress(done); },
                     [this](const QString &error) { DownloadFinished(error); });
}

void TProgramUpdate::DownloadFinished(const QString &error)
{
    // After CancelUpdate has reset staging_, a completion that arrives late stops here.
    if (!staging_ || downloadIndex_ >= newFiles_.size())
        return;
    const TUpdateFile &file = newFiles_.at(downloadIndex_);
    if (error.isEmpty()) {
        Log(QStringLiteral("downloaded %1 (%2 bytes, SHA-256 %3)")
                .arg(file.path)
                .arg(file.size)
                .arg(QString::fromLatin1(file.sha256.toHex())));
        // Each entry records the staged copy, the relative path it will be installed to and the
        // executable flag, for InstallStagedFiles.
        staged_.append({staging_->FilePath(downloadIndex_), file.path, file.executable});
        completedBytes_ += file.size;
        ++downloadIndex_;
        DownloadNext();
        return;
    }
    // The abort flag is read before CancelUpdate. A user abort is logged as cancelled and gets the
    // aborted message there instead of the failure box.
    const bool userAbort = abortRequested_;
    Log(QStringLiteral("download of %1 failed: %2").arg(file.path, userAbort ? QStringLiteral("cancelled") : error));
    staging_.reset();
    CancelUpdate(userAbort);
    if (!userAbort)
        PostMessage(kFailed + QStringLiteral("\v") + file.path + QStringLiteral(": ") + error, MB_OK | MB_ICONHAND);
}

void TProgramUpdate::AskRestart()
{
    if (!wizard_ || !restartPending_)
        return;
    bool transfer = false;
    // Without an OnCanRestart handler, a restart is always allowed. The handler can set transfer
    // to explain a refusal.
    const bool may = !OnCanRestart || OnCanRestart(transfer);
    IUpdateWizard &w = *wizard_;
    w.BeginUpdate();
    if (!may) {
        w.SetDescription(QStringLiteral("To finish the update process the program needs to be restarted."));
        w.SetHint(transfer ? QStringLiteral("<FONT color=\"#D20000\">An uninteruptable data transfer is currently in "
                                            "progress.</FONT><BR>Please wait until the data transfer has been completed.")
                           : QStringLiteral("Please wait until the program is ready to restart ..."));
        w.SetState(IUpdateWizard::wsWaitingForRestart);
        w.EndUpdate();
        // The single-shot timer calls AskRestart again, which either re-arms it or finally offers
        // the restart.
        restartTimer_.start();
        return;
    }
    w.SetDescription(QStringLiteral("To finish the update process the program needs to be restarted now."));
    w.SetHint(QStringLiteral("Press 'Restart' to restart the updated application."));
    w.SetState(IUpdateWizard::wsRestart);
    w.EndUpdate();
}

// ---------------------------------------------------------------- restart

void TProgramUpdate::Restart()
{
    restartTimer_.stop();
    if (wizard_) {
        // The close handler is removed before closing, so closing the wizard here does not reach
        // CancelUpdate and drop the pending restart.
        wizard_->OnWizardClose = nullptr;
        wizard_->SetState(IUpdateWizard::wsClosing);
        ClearWizardCallbacks();
        wizard_->CloseWizard();
    }
    if (!restartPending_ || !staging_)
        return;
    restartPending_ = false;
    // A refusal discards the staged files and installs nothing; restartPending_ is already
    // cleared, so the restart cannot run twice.
    if (OnBeforeRestart && !OnBeforeRestart()) {
        Log(QStringLiteral("restart refused by the program; nothing installed"));
        staging_.reset();
        return;
    }
    DeleteObsoleteFiles(config_.programFolder, [this](const QString &line) { Log(line); });
    QString error;
    if (!InstallStagedFiles(config_.programFolder, staging_->Path(), staged_, error)) {
        Log(QStringLiteral("install failed, every file put back: %1").arg(error));
        staging_.reset();
        PostMessage(kFailed + QStringLiteral("\v") + error, MB_OK | MB_ICONHAND);
        return;
    }
    staging_.reset();
    for (const TStagedFile &file : staged_)
        Log(QStringLiteral("installed %1").arg(file.relativePath));
    WriteSetting(QStringLiteral("LastUpdated"), Today());
    // The next start checks the USB access rules once.
    WriteSetting(QStringLiteral("JustUpdated"), QStringLiteral("1"));
    const QString loader = QDir(config_.programFolder).filePath(QStringLiteral("VylaLoader"));
    // A failed launch is only logged; OnCloseProgram still runs below.
    if (!launcher_ || !launcher_->Launch(loader))
        Log(QStringLiteral("restart: %1 did not start").arg(loader));
    else
        Log(QStringLiteral("restart: %1 started").arg(loader));
    if (OnCloseProgram)
        OnCloseProgram();
}

void TProgramUpdate::Abort()
{
    abortRequested_ = true;
    Log(QStringLiteral("download: abort requested"));
}

void TProgramUpdate::CancelUpdate(bool userAbort)
{
    restartTimer_.stop();
    // Read before the reset: the transfer is cancelled when a download was staging or the source
    // still reports work.
    const bool wasDownloading = bool(staging_);
    staging_.reset(); // before the cancel: its completion must find nothing to continue
    if (wasDownloading || source_.IsBusy())
        source_.Cancel();
    restartPending_ = false;
    if (wizard_) {
        ClearWizardCallbacks();
        if (wizard_->IsShown())
            wizard_->CloseWizard();
    }
    // abortReported_ keeps this to one message per RunUpdate, although several paths can end here
    // with userAbort set.
    if (userAbort && !abortReported_) {
        abortReported_ = true;
        Log(QStringLiteral("update aborted by the user"));
        PostMessage(kAborted, MB_OK | MB_ICONASTERISK);
    }
}
