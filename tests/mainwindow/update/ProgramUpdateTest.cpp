/*
 * Runs the program updater against a local HTTPS server, with that server and two Ed25519 keys
 * made by the openssl tool shared by the whole suite. Each test gets a fresh scratch program
 * folder and an erased ProgramUpdate settings section. A test builds a control file that lists
 * served files with their sizes and SHA-256 sums, then signs and publishes it. It then constructs
 * TProgramUpdate from Config() and either calls RunCheck directly, or registers a TUpdateForm
 * script with WhileShown and calls RunUpdate. Outcomes are read back from the program folder, the
 * settings, the server's request log, the update log, the recorded user messages and the recorded
 * restart launches.
 */
#include "mainwindow/update/ProgramUpdate.h"

#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/dialogs/UpdateForm.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/mainwindow/update/WizardScript.h"
#include "tests/support/WaitUntil.h"
#include "ui/html/HtmlLabel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using vylatest::HttpsTestServer;
using vylatest::WaitUntil;
using vylatest::WhileShown;

namespace {

// Expected titles and messages; a form feed separates a message's title from its body, and kFailed
// is matched as a prefix because more text may follow it.
const QString kNoInfo = QStringLiteral("No update information available");
const QString kFailed = QStringLiteral("Software update not successful\fAn error occured during the update process.");
const QString kAborted = QStringLiteral("Software update aborted\fSoftware update was aborted due to user request.");

// Returns the whole file, or the marker "(missing)" when it cannot be opened, so a failed
// comparison prints a readable value instead of an empty array.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Creates missing parent folders first, so a path like Data/a.txt works in a fresh scratch folder;
// a failed ASSERT here returns from this helper, not from the calling test.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs the openssl tool in folder, so relative file names in args resolve there. It fails if the
// tool does not finish within 120000 ms or exits non-zero, and out is filled only on success.
bool Openssl(const QString &folder, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(120000) || openssl.exitCode() != 0)
        return false;
    if (out)
        *out = openssl.readAllStandardOutput();
    return true;
}

// An Ed25519 pair made by openssl; control files are signed by openssl too.
struct TSigningKey {
    // Scratch folder holding key.pem and the data and sig files, which Sign overwrites on every
    // call.
    QString folder;
    QString publicKey; // base64 of the DER form
    // True only when both key generation and the public-key export succeeded; SetUp asserts it
    // before each test.
    bool ok = false;

    // The export runs only if generation succeeded; on failure der stays empty and publicKey
    // becomes an empty string.
    explicit TSigningKey(const QString &name) : folder(vylatest::MakeScratchDir(name))
    {
        QByteArray der;
        ok = Openssl(folder, {"genpkey", "-algorithm", "ed25519", "-out", "key.pem"}) &&
             Openssl(folder, {"pkey", "-in", "key.pem", "-pubout", "-outform", "DER"}, &der);
        publicKey = QString::fromLatin1(der.toBase64());
    }
    // Signs the raw bytes written to the data file and returns the signature base64-encoded, which
    // is the form served as the .sig file. It returns an empty array when openssl fails.
    QByteArray Sign(const QByteArray &data) const
    {
        WriteFile(QDir(folder).filePath("data"), data);
        QByteArray signature;
        if (!Openssl(folder, {"pkeyutl", "-sign", "-rawin", "-inkey", "key.pem", "-in", "data", "-out", "sig"}))
            return {};
        return ReadFile(QDir(folder).filePath("sig")).toBase64();
    }
};

// One file that the server serves and the control file lists. extra is appended verbatim after the
// generated Path, Url, Size and Sha256 lines, so it must end in a newline.
struct TServedFile {
    QString path;
    QByteArray bytes;
    QString extra; // more lines of its section
};

// Records each program the updater asks to start in the caller's list and reports success, without
// starting anything.
class TRecordingLauncher : public IRestartLauncher {
public:
    explicit TRecordingLauncher(QStringList &calls) : calls_(calls) {}
    bool Launch(const QString &program) override
    {
        calls_ << program;
        return true;
    }

private:
    // Refers to a list owned by the test; the recorded calls are read from that list after
    // RunUpdate returns.
    QStringList &calls_;
};

// The server and keys are static because key generation spawns openssl; SetUp resets everything a
// single test changes.
class ProgramUpdateTest : public ::testing::Test {
protected:
    // Creates the shared server and two distinct keys once. Config trusts only key_, so anything
    // signed by otherKey_ must be rejected.
    static void SetUpTestSuite()
    {
        server_ = new HttpsTestServer;
        key_ = new TSigningKey(QStringLiteral("update-key"));
        otherKey_ = new TSigningKey(QStringLiteral("update-other-key"));
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete key_;
        delete otherKey_;
    }
    // Each test starts with an old main program and data file, zeroed server counters, no update
    // log and no ProgramUpdate settings. As a result, LastChecking, LastUpdated and JustUpdated
    // read empty until the updater writes them.
    void SetUp() override
    {
        ASSERT_TRUE(server_->IsReady()) << server_->Error().toStdString();
        ASSERT_TRUE(key_->ok && otherKey_->ok);
        program_ = vylatest::MakeScratchDir(QStringLiteral("update-program"));
        WriteFile(Path("VylaStudio"), "old program");
        WriteFile(Path("Data/a.txt"), "old data");
        ::chmod(QFile::encodeName(Path("VylaStudio")).constData(), 0755);
        // Cleared here because the server outlives every test and would otherwise carry counts
        // over.
        server_->connections = 0;
        server_->requests.clear();
        QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("WebUpdate.log"));
        TMyRegistry().EraseSection(QStringLiteral("ProgramUpdate"));
    }
    QString Path(const QString &relative) const { return QDir(program_).filePath(relative); }

    TProgramUpdateConfig Config() const
    {
        TProgramUpdateConfig config;
        config.programFolder = program_;
        config.buildUrl = server_->Url(QStringLiteral("/VylaStudio.inf")).toString();
        config.publicKey = key_->publicKey;
        config.currentVersion = QStringLiteral("2.3.0.0");
        config.extraTrust = server_->CaCertificates();
        return config;
    }

    // Lowercase hex SHA-256, the form written to each Sha256= line and expected in the update log.
    static QByteArray Sha(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // The control file for the files; each is served at "/files/<path>".
    QByteArray ControlFile(const QList<TServedFile> &files, const QByteArray &version = "2.4.0.0",
                           const QByteArray &whatsNew = "## Faster\\n\\nEverything is *faster*.")
    {
        // The default WhatsNew holds literal backslash-n pairs, which keep the value on one line
        // of the control file.
        QByteArray text = "[Update]\nVersion=" + version + "\nDate=2026-12-01\nDescription=Fixes\nWhatsNew=" + whatsNew + "\n";
        // Sections are numbered File1, File2 and so on in list order, and each is served at
        // /files/ plus its path, for example /files/Data/a.txt.
        int n = 0;
        for (const TServedFile &file : files) {
            const QByteArray url = server_->Url(QStringLiteral("/files/") + file.path).toString().toUtf8();
            // Size and Sha256 are computed from the bytes given here. If the served bytes are
            // replaced later, they no longer match the listing.
            text += "[File" + QByteArray::number(++n) + "]\nPath=" + file.path.toUtf8() + "\nUrl=" + url +
                    "\nSize=" + QByteArray::number(file.bytes.size()) + "\nSha256=" + Sha(file.bytes) + "\n" +
                    file.extra.toUtf8();
            // Serving is a side effect, so building a control file also publishes every listed
            // file, even if Publish is never called.
            server_->SetFile("/files/" + file.path.toUtf8(), file.bytes);
        }
        return text;
    }
    // Serves the control file at the configured address and its detached signature at the same
    // address plus .sig.
    void Publish(const QByteArray &control, const QByteArray &signature)
    {
        server_->SetFile("/VylaStudio.inf", control);
        server_->SetFile("/VylaStudio.inf.sig", signature);
    }
    // Signs with the trusted key, which is the usual valid case.
    void Publish(const QByteArray &control) { Publish(control, key_->Sign(control)); }

    // Three entries: an executable main program with a component description, a 300000-byte data
    // file, and a Hidden=1 file that the wizard must not list.
    QList<TServedFile> TwoFiles() const
    {
        return {{"VylaStudio", "new program", "Executable=1\nDescription=Panelsmith\n"},
                {"Data/a.txt", QByteArray(300000, 'd'), "Description=Data\n"},
                {"Data/hidden.txt", "hidden", "Hidden=1\n"}};
    }
    // Counts only requests under /files/, leaving out the control file and its signature; a
    // nonzero count means the updater went past the check into downloading.
    int FileRequests() const
    {
        int n = 0;
        for (const auto &request : server_->requests)
            n += request.path.startsWith("/files/");
        return n;
    }
    // QDir::Hidden is needed because the .update-* staging folders start with a dot; the updater
    // is expected to remove them after both success and failure.
    QStringList StagingFolders() const
    {
        return QDir(program_).entryList({".update-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Returns an empty string when the key is absent from the ProgramUpdate section.
    QString Setting(const char *key) const
    {
        return TMyRegistry().ReadString(QString::fromLatin1(key), QString(), QStringLiteral("ProgramUpdate"));
    }

    static HttpsTestServer *server_;
    static TSigningKey *key_;
    static TSigningKey *otherKey_;
    QString program_;
    // Collects the messages (texts) and busy notes (busyTexts) that the tests compare.
    vylatest::AnsweringUserInteraction ui_;
};

HttpsTestServer *ProgramUpdateTest::server_ = nullptr;
TSigningKey *ProgramUpdateTest::key_ = nullptr;
TSigningKey *ProgramUpdateTest::otherKey_ = nullptr;

} // namespace

// Each case leaves the updater unconfigured: no address, an empty key, or a value that is not a
// key. RunCheck must report no information, and the background check must not start.
TEST_F(ProgramUpdateTest, WithoutAnAddressAndAKeyNothingTouchesTheNetwork)
{
    Publish(ControlFile(TwoFiles()));
    const struct {
        const char *what;
        bool url;
        const char *key; // null: the real key
    } cases[] = {{"no address", false, nullptr}, {"no key", true, ""}, {"a key that is none", true, "bm8ga2V5"}};
    for (const auto &c : cases) {
        TProgramUpdateConfig config = Config();
        if (!c.url)
            config.buildUrl.clear();
        if (c.key)
            config.publicKey = QString::fromLatin1(c.key);
        TProgramUpdate update(config);
        EXPECT_FALSE(update.IsConfigured()) << c.what;
        QString title, text;
        EXPECT_FALSE(update.RunCheck(title, text)) << c.what;
        EXPECT_EQ(title, kNoInfo) << c.what;
        update.StartBackgroundCheck();
        EXPECT_FALSE(update.CheckRunning()) << c.what;
    }
    // Checked once after all three cases, so a connection from any of them fails this check.
    EXPECT_EQ(server_->connections, 0);
    EXPECT_TRUE(Setting("LastChecking").isEmpty());
}

// The address can come from the build default, the UpdateUrl setting, or /update_url= switches,
// where only the lowercase switch counts and the last one wins. A non-https result must be refused
// without connecting.
TEST_F(ProgramUpdateTest, OnlyHttpsAddressesAreUsedAndTheLastSwitchWins)
{
    Publish(ControlFile(TwoFiles()));
    const QString https = server_->Url(QStringLiteral("/VylaStudio.inf")).toString();
    QString http = https;
    http.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    const struct {
        const char *what;
        QString setting;
        QStringList arguments;
        bool buildUrl;
        bool connects;
    } cases[] = {
        {"an http switch", {}, {"/update_url=" + http}, true, false},
        {"an ftp switch", {}, {"/update_url=ftp://127.0.0.1/VylaStudio.inf"}, true, false},
        {"a share path", {}, {"/update_url=\\\\server\\x"}, true, false},
        {"an http setting", http, {}, true, false},
        {"the switch in capitals", {}, {"/UPDATE_URL=" + https}, false, false},
        {"a switch of 5 characters", {}, {"/update_url=https"}, false, false},
        {"https then http", {}, {"/update_url=" + https, "/update_url=" + http}, false, false},
        {"http then https", {}, {"/update_url=" + http, "/update_url=" + https}, false, true},
        {"an https setting", https, {}, false, true},
    };
    for (const auto &c : cases) {
        server_->connections = 0;
        // Written in every case, even as an empty string, so one case's setting cannot leak into
        // the next.
        TMyRegistry().WriteString(QStringLiteral("UpdateUrl"), c.setting, QStringLiteral("ProgramUpdate"));
        TProgramUpdateConfig config = Config();
        config.arguments = c.arguments;
        if (!c.buildUrl)
            config.buildUrl.clear();
        else
            config.buildUrl = https;
        TProgramUpdate update(config);
        QString title, text;
        const bool found = update.RunCheck(title, text);
        EXPECT_EQ(found, c.connects) << c.what;
        // Only whether any connection was made is compared, since one check may fetch both the
        // control file and its signature.
        EXPECT_EQ(server_->connections > 0, c.connects) << c.what;
        if (!c.connects) {
            EXPECT_EQ(title, kNoInfo) << c.what;
        }
    }
    // The refusal is logged without the address's secrets.
    EXPECT_TRUE(ReadFile(TMyRegistry::SettingsFolder() + "WebUpdate.log").contains("only https"));
}

// Every case must be rejected before any file request is made and before LastChecking is written,
// and each case changes one thing from an otherwise valid publication.
TEST_F(ProgramUpdateTest, AControlFileWithoutAValidSignatureIsNotUsed)
{
    const QByteArray good = ControlFile(TwoFiles());
    // changed is served with the signature made over good, so the bytes differ from what was
    // signed.
    QByteArray changed = good;
    changed.replace("Version=2.4.0.0", "Version=2.5.0.0");
    QList<TServedFile> many;
    // 1001 entries under a valid signature, so only the count can cause the rejection.
    for (int n = 0; n < 1001; ++n)
        many << TServedFile{QStringLiteral("f%1").arg(n), "x", {}};
    const QByteArray tooMany = ControlFile(many);
    // The appended line alone is kMaxUpdateIndexBytes + 3 bytes ("; ", the x's and a newline), so
    // the file exceeds the limit whatever good's length is. It is validly signed, so only the size
    // can cause the rejection.
    const QByteArray tooLarge = good + "; " + QByteArray(kMaxUpdateIndexBytes, 'x') + "\n";
    const struct {
        const char *what;
        QByteArray control;
        QByteArray signature;
    } cases[] = {
        {"no signature file", good, {}},
        {"signed by another key", good, otherKey_->Sign(good)},
        {"changed after signing", changed, key_->Sign(good)},
        {"a signature of garbage", good, "not base64 at all!"},
        {"over 256 KiB", tooLarge, key_->Sign(tooLarge)},
        {"1001 files", tooMany, key_->Sign(tooMany)},
    };
    for (const auto &c : cases) {
        // For the unsigned case, the .sig file is removed and the server answers with an error;
        // the answer is reset to Ok at the end of every iteration.
        if (c.signature.isEmpty()) {
            server_->SetFile("/VylaStudio.inf", c.control);
            server_->RemoveFile("/VylaStudio.inf.sig");
            server_->SetAnswer(HttpsTestServer::TAnswer::ServerError);
        } else {
            Publish(c.control, c.signature);
        }
        // Cleared for each case so that FileRequests counts only this case's downloads.
        server_->requests.clear();
        TProgramUpdate update(Config());
        QString title, text;
        EXPECT_FALSE(update.RunCheck(title, text)) << c.what;
        EXPECT_EQ(title, kNoInfo) << c.what;
        EXPECT_TRUE(update.NoUpdateInfo()) << c.what;
        EXPECT_EQ(FileRequests(), 0) << c.what;
        EXPECT_TRUE(Setting("LastChecking").isEmpty()) << c.what;
        server_->SetAnswer(HttpsTestServer::TAnswer::Ok);
    }
    EXPECT_TRUE(ReadFile(TMyRegistry::SettingsFolder() + "WebUpdate.log").contains("signature check failed"));
}

// A newer version is found and an older one is not. An equal version is found when the files
// differ and the control file's date is later than the main program's modification time. A newer
// version whose files already match by content is not found.
TEST_F(ProgramUpdateTest, TheCheckComparesVersionsAndFiles)
{
    const struct {
        const char *what;
        QByteArray version;
        bool sameFiles;
        bool found;
        const char *title;
    } cases[] = {
        {"a newer version", "2.4.0.0", false, true, "New software version available"},
        {"an older version", "2.2.9.9", false, false, "No new version available"},
        {"the same version, files differ, newer date", "2.3.0.0", false, true, "New software version available"},
        {"a newer version whose files are here already", "2.4.0.0", true, false, "No new version available"},
    };
    for (const auto &c : cases) {
        QList<TServedFile> files = TwoFiles();
        // These are exactly the bytes SetUp wrote, so sizes and hashes match what is already
        // installed.
        if (c.sameFiles) {
            files = {{"VylaStudio", "old program", {}}, {"Data/a.txt", "old data", {}}};
        }
        Publish(ControlFile(files, c.version));
        // The main program's file is older than the control file's date.
        QFile program(Path("VylaStudio"));
        ASSERT_TRUE(program.open(QIODevice::ReadWrite));
        // Set before the control file's Date, so the equal-version case counts as newer; this also
        // fixes the timestamp text expected below.
        program.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(8, 0)), QFileDevice::FileModificationTime);
        program.close();
        TProgramUpdate update(Config());
        QString title, text;
        EXPECT_EQ(update.RunCheck(title, text), c.found) << c.what;
        EXPECT_EQ(title, QString::fromLatin1(c.title)) << c.what;
        // Written in dd/MM/yyyy format after every check that obtained a valid control file,
        // whether or not an update was found.
        EXPECT_EQ(Setting("LastChecking"), QDate::currentDate().toString("dd/MM/yyyy")) << c.what;
        // Differing versions are shown by version number and equal ones by timestamp; the
        // Description value is the last line in both cases.
        if (c.version == "2.4.0.0" && c.found) {
            EXPECT_EQ(text, "Current version: 2.3.0.0\nNew version: 2.4.0.0\nFixes") << c.what;
        }
        if (c.version == "2.3.0.0") {
            EXPECT_EQ(text, "Current version timestamp: 01/01/2026 08:00\nNew version timestamp: 01/12/2026\nFixes")
                << c.what;
        }
    }
    // A version file whose first line is the new version keeps its file.
    WriteFile(Path("Data/version.txt"), "7.1\r\nrest");
    // Only the first line of the version file counts, so the CRLF and the rest are ignored. 7.1
    // matches the installed first line and the changed a.txt is not offered, while 7.2 differs and
    // is offered.
    Publish(ControlFile({{"Data/a.txt", "changed", "VersionFile=Data/version.txt\nNewVersion=7.1\n"}}));
    TProgramUpdate update(Config());
    QString title, text;
    EXPECT_FALSE(update.RunCheck(title, text));
    Publish(ControlFile({{"Data/a.txt", "changed", "VersionFile=Data/version.txt\nNewVersion=7.2\n"}}));
    TProgramUpdate update2(Config());
    EXPECT_TRUE(update2.RunCheck(title, text));
}

// Full update through the wizard: the what's new page, a download into one staging folder, nothing
// replaced before Restart, then installation, removal of files matching Config/Obsolete.lst,
// settings written, one launch and one close request.
TEST_F(ProgramUpdateTest, ANewerVersionIsDownloadedCheckedAndInstalledAtTheRestart)
{
    WriteFile(Path("old.tmp"), "obsolete");
    Publish(ControlFile(TwoFiles()));
    // Written after ControlFile, so it is not listed; its *.tmp pattern is expected to remove
    // old.tmp during installation.
    WriteFile(Path("Config/Obsolete.lst"), "*.tmp\n");
    TUpdateForm wizard;
    TProgramUpdate update(Config(), &wizard);
    QStringList launches;
    update.SetRestartLauncher(std::make_unique<TRecordingLauncher>(launches));
    int closes = 0;
    update.OnCloseProgram = [&] { ++closes; };
    QStringList totals, captions;
    // The first Start click shows the what's new page, and the second starts the download.
    WhileShown(wizard, [&] {
        EXPECT_EQ(wizard.windowTitle(), "Panelsmith Update");
        EXPECT_EQ(wizard.State(), IUpdateWizard::wsWhatsNewAvailable); // with what's new
        EXPECT_EQ(wizard.TitleLabel()->html(), "New software version available");
        EXPECT_EQ(wizard.DescriptionLabel()->html(), "Current version: 2.3.0.0<BR>New version: 2.4.0.0<BR>Fixes");
        EXPECT_TRUE(wizard.HintLabel()->html().contains("GoOptions:2"));
        ASSERT_EQ(wizard.ComponentList()->count(), 2); // the hidden file is not listed
        EXPECT_EQ(wizard.ComponentList()->item(0)->text(), "Panelsmith");
        EXPECT_EQ(wizard.StartButton()->text(), "&Next >");
        wizard.StartButton()->click();
        EXPECT_EQ(wizard.CurrentPage(), TUpdateForm::pgWhatsNew);
        EXPECT_TRUE(wizard.WhatsNewBox()->toPlainText().contains("Everything is faster."));
        wizard.StartButton()->click();
        EXPECT_EQ(wizard.State(), IUpdateWizard::wsDownloading);
        EXPECT_EQ(StagingFolders().size(), 1);
        // Polls until Restart is offered, collecting every distinct total and file caption seen
        // along the way for the checks after RunUpdate.
        ASSERT_TRUE(WaitUntil([&] {
            if (!totals.contains(wizard.TotalCaption()))
                totals << wizard.TotalCaption();
            if (!captions.contains(wizard.FileCaption()))
                captions << wizard.FileCaption();
            return wizard.State() == IUpdateWizard::wsRestart;
        }));
        EXPECT_EQ(wizard.TitleLabel()->html(), "Download completed");
        EXPECT_EQ(wizard.CloseButton()->text(), "&Restart");
        EXPECT_EQ(ReadFile(Path("VylaStudio")), "old program"); // nothing replaced before the restart
        wizard.CloseButton()->click();
    });
    // Returns after the script's Restart click, by which time installation has been done.
    update.RunUpdate(false);
    // The total covers all three files, including the hidden one: 11 bytes of "new program" +
    // 300000 + 6 bytes of "hidden" = 300017.
    EXPECT_TRUE(totals.contains(QStringLiteral("Total progress (%1)").arg(FormatByteSize64(300017, false, false))))
        << totals.join('|').toStdString();
    // The file caption shows the name without its folder, so Data/a.txt appears as a.txt.
    EXPECT_TRUE(captions.contains(QStringLiteral("a.txt (%1)").arg(FormatByteSize64(300000, false, false))))
        << captions.join('|').toStdString();
    EXPECT_EQ(ReadFile(Path("VylaStudio")), "new program");
    // The installed main program must keep an executable mode.
    EXPECT_TRUE(QFileInfo(Path("VylaStudio")).isExecutable());
    EXPECT_EQ(ReadFile(Path("Data/a.txt")), QByteArray(300000, 'd'));
    EXPECT_EQ(ReadFile(Path("Data/hidden.txt")), "hidden");
    EXPECT_FALSE(QFileInfo::exists(Path("old.tmp")));
    EXPECT_TRUE(StagingFolders().isEmpty());
    EXPECT_EQ(Setting("LastUpdated"), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_EQ(Setting("JustUpdated"), "1");
    // The launched path is the loader in the program folder, not the updated main program itself.
    EXPECT_EQ(launches, QStringList{Path("VylaLoader")});
    EXPECT_EQ(closes, 1);
    // A successful update shows no message.
    EXPECT_TRUE(ui_.texts.isEmpty()) << ui_.texts.join('|').toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(update.LogPath()).constData(), &st), 0);
    // The log is readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray log = ReadFile(update.LogPath());
    EXPECT_TRUE(log.contains("installed VylaStudio")) << log.constData();
    // The log records each installed file together with its SHA-256.
    EXPECT_TRUE(log.contains(Sha("new program"))) << log.constData();
}

// Three ways a download can disagree with the listing. Each must produce one failure message, keep
// the old files, remove the staging folder, launch nothing and leave LastUpdated unset.
TEST_F(ProgramUpdateTest, AFileThatIsNotAsListedStopsTheUpdateAndChangesNothing)
{
    const QByteArray listed = "new program";
    const struct {
        const char *what;
        QByteArray served;
        // Passed to SetFile as the byte count after which the connection drops; -1 serves the
        // whole file.
        qint64 dropAfter;
    } cases[] = {
        {"other bytes", "NEW PROGRAM", -1},
        {"a longer file", "new program and more", -1},
        {"a dropped connection", "new program", 4},
    };
    for (const auto &c : cases) {
        QList<TServedFile> files = TwoFiles();
        Publish(ControlFile(files));
        // Replaced after Publish, so the listed size and hash stay those of "new program" while
        // other bytes are served.
        server_->SetFile("/files/VylaStudio", c.served, c.dropAfter);
        ui_.texts.clear();
        TUpdateForm wizard;
        TProgramUpdate update(Config(), &wizard);
        QStringList launches;
        update.SetRestartLauncher(std::make_unique<TRecordingLauncher>(launches));
        WhileShown(wizard, [&] {
            wizard.StartButton()->click(); // what's new
            wizard.StartButton()->click(); // start
            // The failure closes the wizard by itself, so the script only waits for it to hide.
            WaitUntil([&] { return !wizard.isVisible(); });
        });
        update.RunUpdate(false);
        // The message can arrive after RunUpdate returns, so the test waits for it and then drains
        // pending events before requiring exactly one.
        ASSERT_TRUE(WaitUntil([&] { return !ui_.texts.isEmpty(); })) << c.what;
        vylatest::Drain();
        ASSERT_EQ(ui_.texts.size(), 1) << c.what;
        EXPECT_TRUE(ui_.texts[0].startsWith(kFailed)) << c.what << ": " << ui_.texts[0].toStdString();
        EXPECT_TRUE(StagingFolders().isEmpty()) << c.what;
        EXPECT_EQ(ReadFile(Path("VylaStudio")), "old program") << c.what;
        EXPECT_EQ(ReadFile(Path("Data/a.txt")), "old data") << c.what;
        EXPECT_TRUE(launches.isEmpty()) << c.what;
        EXPECT_TRUE(Setting("LastUpdated").isEmpty()) << c.what;
    }
    (void)listed;
    EXPECT_TRUE(ReadFile(TMyRegistry::SettingsFolder() + "WebUpdate.log").contains("download of VylaStudio failed"));
}

// Cancel during the download must give exactly one aborted message and leave no staging folder or
// replaced file.
TEST_F(ProgramUpdateTest, AbortingTheDownloadIsReportedOnce)
{
    Publish(ControlFile(TwoFiles()));
    TUpdateForm wizard;
    TProgramUpdate update(Config(), &wizard);
    WhileShown(wizard, [&] {
        wizard.StartButton()->click();
        wizard.StartButton()->click();
        ASSERT_EQ(wizard.State(), IUpdateWizard::wsDownloading);
        wizard.CloseButton()->click(); // Cancel while downloading
    });
    update.RunUpdate(false);
    ASSERT_TRUE(WaitUntil([&] { return !ui_.texts.isEmpty(); }));
    vylatest::Drain();
    // Compared as a whole list, so a second message, such as a failure report, would fail this
    // check.
    EXPECT_EQ(ui_.texts, QStringList{kAborted});
    EXPECT_TRUE(StagingFolders().isEmpty());
    EXPECT_EQ(ReadFile(Path("VylaStudio")), "old program");
}

// OnCanRestart reports a running transfer through its out parameter. While it returns false, the
// wizard waits with Restart disabled and a red hint, and asks again on a timer.
TEST_F(ProgramUpdateTest, TheRestartWaitsWhileATransferRuns)
{
    Publish(ControlFile(TwoFiles()));
    TUpdateForm wizard;
    TProgramUpdate update(Config(), &wizard);
    QStringList launches;
    update.SetRestartLauncher(std::make_unique<TRecordingLauncher>(launches));
    bool transfer = true;
    int asked = 0;
    update.OnCanRestart = [&](bool &running) {
        ++asked;
        running = transfer;
        return !transfer;
    };
    WhileShown(wizard, [&] {
        wizard.StartButton()->click();
        wizard.StartButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return wizard.State() == IUpdateWizard::wsWaitingForRestart; }));
        EXPECT_FALSE(wizard.CloseButton()->isEnabled());
        EXPECT_TRUE(wizard.HintLabel()->html().startsWith("<FONT color=\"#D20000\">"));
        const int first = asked;
        ASSERT_TRUE(WaitUntil([&] { return asked >= first + 2; })); // asked again by the timer
        EXPECT_EQ(wizard.State(), IUpdateWizard::wsWaitingForRestart);
        // Clearing transfer makes the next ask return true, which moves the wizard to wsRestart.
        transfer = false;
        ASSERT_TRUE(WaitUntil([&] { return wizard.State() == IUpdateWizard::wsRestart; }));
        EXPECT_TRUE(wizard.CloseButton()->isEnabled());
        wizard.CloseButton()->click();
    });
    update.RunUpdate(false);
    EXPECT_EQ(launches.size(), 1);
    EXPECT_EQ(ReadFile(Path("VylaStudio")), "new program");
}

// OnBeforeRestart returning false stops the Restart click: nothing is launched or installed, the
// staging folder is still removed and JustUpdated stays unset.
TEST_F(ProgramUpdateTest, ARefusedCloseInstallsNothing)
{
    Publish(ControlFile(TwoFiles()));
    TUpdateForm wizard;
    TProgramUpdate update(Config(), &wizard);
    QStringList launches;
    update.SetRestartLauncher(std::make_unique<TRecordingLauncher>(launches));
    update.OnBeforeRestart = [] { return false; };
    WhileShown(wizard, [&] {
        wizard.StartButton()->click();
        wizard.StartButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return wizard.State() == IUpdateWizard::wsRestart; }));
        wizard.CloseButton()->click();
    });
    update.RunUpdate(false);
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_EQ(ReadFile(Path("VylaStudio")), "old program");
    EXPECT_TRUE(StagingFolders().isEmpty());
    EXPECT_TRUE(Setting("JustUpdated").isEmpty());
}

// An unwritable program folder ends the wizard before any download, with the package-manager hint
// and no Start button.
TEST_F(ProgramUpdateTest, AProgramFolderThatCannotBeWrittenDownloadsNothing)
{
    Publish(ControlFile(TwoFiles()));
    TProgramUpdateConfig config = Config();
    // Root passes every permission test: a folder of a read-only file
    // system stands in for the system-wide installation.
    if (::geteuid() == 0) {
        config.programFolder = QStringLiteral("/proc/self/fdinfo");
    } else {
        ::chmod(QFile::encodeName(program_).constData(), 0555);
    }
    TUpdateForm wizard;
    TProgramUpdate update(config, &wizard);
    WhileShown(wizard, [&] {
        // The state is already wsFinished when the script first runs, so the refusal happens
        // before the user can act.
        EXPECT_EQ(wizard.State(), IUpdateWizard::wsFinished);
        EXPECT_TRUE(wizard.DescriptionLabel()->html().contains(
            "The program folder is not writable. Update this installation through the system's package manager."));
        EXPECT_FALSE(wizard.StartButton()->isVisible());
    });
    update.RunUpdate(false);
    ::chmod(QFile::encodeName(program_).constData(), 0755);
    EXPECT_EQ(FileRequests(), 0);
}

// StartBackgroundCheck returns while the check is still running. OnUpdateFound fires once when the
// check ends, and no busy text is shown.
TEST_F(ProgramUpdateTest, ABackgroundCheckTellsAboutANewerVersion)
{
    Publish(ControlFile(TwoFiles()));
    TProgramUpdate update(Config());
    int found = 0;
    update.OnUpdateFound = [&] { ++found; };
    update.StartBackgroundCheck();
    EXPECT_TRUE(update.CheckRunning());
    ASSERT_TRUE(WaitUntil([&] { return !update.CheckRunning(); }));
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(update.NewVersionFound());
    EXPECT_EQ(Setting("LastChecking"), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_TRUE(ui_.busyTexts.isEmpty()); // quiet
}

// The user info and query of the address must appear in neither the log nor the busy text, which
// names only the host.
TEST_F(ProgramUpdateTest, TheLogKeepsNoSecretsOfTheAddress)
{
    Publish(ControlFile(TwoFiles()));
    QUrl address = server_->Url(QStringLiteral("/VylaStudio.inf"));
    address.setUserInfo(QStringLiteral("user:topsecret"));
    address.setQuery(QStringLiteral("token=hidden-token"));
    TProgramUpdateConfig config = Config();
    config.buildUrl = address.toString();
    TProgramUpdate update(config);
    QString title, text;
    update.RunCheck(title, text);
    EXPECT_EQ(ui_.busyTexts, QStringList{"Attempting to connect to 127.0.0.1 ..."});
    const QByteArray log = ReadFile(update.LogPath());
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains("topsecret"));
    EXPECT_FALSE(log.contains("hidden-token"));
}
