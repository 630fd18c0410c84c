// The crash dialog at the next start and the report upload, against an
// HTTPS server on 127.0.0.1 that only these tests trust.
#include "foundation/MyRegistry.h"
#include "platform/crash/CrashHandler.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/crash/CrashDialog.h"
#include "ui/crash/CrashReportOffer.h"
#include "ui/crash/CrashUpload.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// The form as the report server expects it, written out piece by piece.
const QByteArray kDelimiter = "-------------------------------1234567890123";

QByteArray ExpectedBody(const QByteArray &fileName, const QByteArray &report, const QByteArray &product,
                        const QByteArray &extra, const QByteArray &version)
{
    QByteArray body = "\r\n" + kDelimiter + "\r\nContent-Disposition: form-data; name=\"t\"; filename=\"" + fileName +
                      "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    body += report;
    body += "\r\n";
    const QList<QPair<QByteArray, QByteArray>> fields{{"a", "r"}, {"p", product}, {"s", extra}, {"v", version}};
    for (const auto &[name, value] : fields)
        body += kDelimiter + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    body += kDelimiter + "--\r\n";
    return body;
}

TEST(CrashUploadForm, TheBodyFollowsTheFormByteForByte)
{
    const struct {
        const char *file;
        QByteArray report;
        const char *extra;
        const char *version;
    } cases[] = {
        {"VylaStudio_Debug.txt", "VylaStudio 2.3.0.0 (process 1) stopped\nline\n", "", "2.3.0.0"},
        {"VylaLoader_Debug.txt", QByteArray(), "site 7", "2.3.0.0"},
        {"probe_Debug.txt", QByteArray("\0\xff binary\r\n", 11), "x", ""},
    };
    for (const auto &c : cases) {
        TCrashReportFields fields;
        fields.product = QStringLiteral("Panelsmith");
        fields.extra = QString::fromUtf8(c.extra);
        fields.version = QString::fromUtf8(c.version);
        EXPECT_EQ(BuildCrashReportBody(QString::fromUtf8(c.file), c.report, fields),
                  ExpectedBody(c.file, c.report, "Panelsmith", c.extra, c.version))
            << c.file;
    }
    EXPECT_EQ(CrashReportContentType(), "multipart/form-data; boundary=-----------------------------1234567890123");
}

TEST(CrashUploadForm, AQuoteInTheFileNameCannotEndItsHeader)
{
    const QByteArray body = BuildCrashReportBody(QStringLiteral("a\"b\r\nX: y_Debug.txt"), "r", TCrashReportFields());
    EXPECT_TRUE(body.contains("filename=\"a_b__X: y_Debug.txt\"\r\n"));
}

TEST(CrashUploadAddress, OnlyHttpsAddressesCount)
{
    const struct {
        const char *address;
        bool counts;
    } cases[] = {
        {"https://reports.example/crash", true},
        {"HTTPS://REPORTS.EXAMPLE/crash", true},
        {"  https://reports.example/  ", true},
        {"http://reports.example/crash", false},
        {"ftp://reports.example/crash", false},
        {"https://", false},
        {"reports.example/crash", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsCrashReportAddress(QString::fromUtf8(c.address)), c.counts) << c.address;
}

TEST(CrashUploadAddress, TheLoggedAddressHoldsNoUserInformationOrQuery)
{
    const struct {
        const char *address;
        const char *logged;
    } cases[] = {
        {"https://user:secret@reports.example/crash?key=hidden#x", "https://reports.example/crash"},
        {"https://reports.example:8443/crash", "https://reports.example:8443/crash"},
        {"http://name@plain.example/?token=1", "http://plain.example/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoggableAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.logged)) << c.address;
}

// Answers every crash dialog that opens, in order, with the next action.
class TDialogDriver {
public:
    using TAction = std::function<void(TCrashDialog &)>;
    explicit TDialogDriver(QList<TAction> actions) : actions_(std::move(actions))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = dynamic_cast<TCrashDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            seen.append(dialog->Details()->text());
            if (actions_.isEmpty())
                dialog->DontSendButton()->click();
            else
                actions_.takeFirst()(*dialog);
        });
        timer_.start(5);
    }
    QStringList seen; // the details text of each dialog

private:
    QList<TAction> actions_;
    QTimer timer_;
};

void Send(TCrashDialog &dialog) { dialog.SendButton()->click(); }
void DontSend(TCrashDialog &dialog) { dialog.DontSendButton()->click(); }
void Escape(TCrashDialog &dialog)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
}

class CrashReportOfferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsReady()) << server.Error().toStdString();
        QDir(CrashReportFolder(TMyRegistry::SettingsFolder())).removeRecursively();
        QDir().mkpath(CrashReportFolder(TMyRegistry::SettingsFolder()));
        TMyRegistry settings;
        settings.EraseSection(QStringLiteral("CrashReports"));
        options.extraTrust = server.CaCertificates();
    }
    void SetAddress(const QString &address)
    {
        TMyRegistry().WriteString(QStringLiteral("UploadUrl"), address, QStringLiteral("CrashReports"));
    }
    // A report as a crashed program leaves it, written the given seconds ago.
    QString WriteReport(const QString &program, const QByteArray &text, int secondsAgo)
    {
        const QString path = CrashReportFolder(TMyRegistry::SettingsFolder()) + program + QStringLiteral("_Debug.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.flush();
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
        file.close();
        return path;
    }

    vylatest::HttpsTestServer server;
    vylatest::AnsweringUserInteraction user;
    TCrashOfferOptions options;
};

TEST_F(CrashReportOfferTest, WithoutAnHttpsAddressNothingIsShownOrSent)
{
    WriteReport(QStringLiteral("VylaStudio"), "VylaStudio 2.3.0.0 (process 5) stopped\n", 10);
    for (const QString &address : {QString(), QStringLiteral("http://127.0.0.1:%1/report").arg(server.Url().port()),
                                   QStringLiteral("not an address")}) {
        SetAddress(address);
        TDialogDriver driver({});
        EXPECT_EQ(OfferCrashReports(nullptr, options), 0) << address.toStdString();
        EXPECT_TRUE(driver.seen.isEmpty());
    }
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(CrashReportOfferTest, TheDialogTellsWhatWouldBeSentAndDontSendSendsNothing)
{
    SetAddress(server.Url().toString());
    const QString report = WriteReport(QStringLiteral("VylaStudio"), "VylaStudio 2.3.0.0 (process 5) stopped\n", 10);
    // A recording desktop opener first in PATH.
    const QString bin = vylatest::MakeScratchDir(QStringLiteral("opener"));
    const QString record = bin + QStringLiteral("/opened.txt");
    {
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    }
    ::chmod(QFile::encodeName(bin + QStringLiteral("/xdg-open")).constData(), 0755);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);

    for (const TDialogDriver::TAction &answer : {TDialogDriver::TAction(DontSend), TDialogDriver::TAction(Escape)}) {
        TMyRegistry().DeleteKey(QStringLiteral("LastShown"), QStringLiteral("CrashReports"));
        bool checked = false;
        TDialogDriver driver({[&](TCrashDialog &dialog) {
            checked = true;
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Panelsmith"));
            EXPECT_EQ(dialog.Instruction()->text(), QStringLiteral("Panelsmith has stopped working."));
            EXPECT_EQ(dialog.Content()->text(), QStringLiteral("Please tell Talvener about this problem."));
            EXPECT_EQ(dialog.DetailsButton()->text(), QStringLiteral("More details"));
            EXPECT_EQ(dialog.SendButton()->text(), QStringLiteral("Send Error Report"));
            EXPECT_EQ(dialog.DontSendButton()->text(), QStringLiteral("Don't Send"));
            EXPECT_FALSE(dialog.Details()->isVisible());
            dialog.DetailsButton()->click();
            EXPECT_TRUE(dialog.Details()->isVisible());
            EXPECT_EQ(dialog.Details()->text(),
                      QStringLiteral("The file 'VylaStudio_Debug.txt' will be sent. It holds the state of the program "
                                     "when it stopped: program and system versions, the call stack, the loaded "
                                     "libraries and threads, and the last lines of the program's log, which can "
                                     "contain names of your files and folders."));
            dialog.ShowReportButton()->click();
            answer(dialog);
        }});
        EXPECT_EQ(OfferCrashReports(nullptr, options), 1);
        EXPECT_TRUE(checked);
        // Offered once only.
        EXPECT_EQ(OfferCrashReports(nullptr, options), 0);
    }
    qputenv("PATH", path);
    EXPECT_TRUE(vylatest::WaitUntil([&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') == 2;
    }));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QFile::encodeName(report) + '\n' + QFile::encodeName(report) + '\n');
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(user.texts.isEmpty());
}

TEST_F(CrashReportOfferTest, SendPostsTheReportOnceWithItsFields)
{
    SetAddress(server.Url().toString());
    TMyRegistry().WriteString(QStringLiteral("Extra"), QStringLiteral("site 7"), QStringLiteral("CrashReports"));
    const struct {
        const char *program;
        QByteArray text;
        const char *version;
        int secondsAgo;
    } cases[] = {
        {"VylaLoader", "VylaLoader 2.3.0.1 (process 42) stopped at 2026-01-01 00:00:00 UTC\nmore\n", "2.3.0.1", 20},
        {"VylaStudio", QByteArray(), "", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        server.requests.clear();
        WriteReport(QString::fromUtf8(c.program), c.text, c.secondsAgo);
        TDialogDriver driver({Send});
        EXPECT_EQ(OfferCrashReports(nullptr, options), 1);
        ASSERT_EQ(server.requests.size(), 1);
        const auto &request = server.requests.first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/report");
        EXPECT_EQ(request.headers.value("content-type"), CrashReportContentType());
        EXPECT_EQ(request.body, ExpectedBody(QByteArray(c.program) + "_Debug.txt", c.text, "Panelsmith", "site 7",
                                             c.version));
        EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(CrashReportOfferTest, EachProgramsReportIsOfferedNewestFirst)
{
    SetAddress(server.Url().toString());
    WriteReport(QStringLiteral("VylaLoader"), "VylaLoader 2.3.0.0 (process 1) stopped\n", 100);
    WriteReport(QStringLiteral("VylaStudio"), "VylaStudio 2.3.0.0 (process 2) stopped\n", 50);
    TDialogDriver driver({DontSend, Send});
    EXPECT_EQ(OfferCrashReports(nullptr, options), 2);
    ASSERT_EQ(driver.seen.size(), 2);
    EXPECT_TRUE(driver.seen.at(0).contains(QStringLiteral("'VylaStudio_Debug.txt'")));
    EXPECT_TRUE(driver.seen.at(1).contains(QStringLiteral("'VylaLoader_Debug.txt'")));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests.first().body.contains("filename=\"VylaLoader_Debug.txt\""));
    EXPECT_EQ(OfferCrashReports(nullptr, options), 0);
}

TEST_F(CrashReportOfferTest, AFailedUploadIsShown)
{
    SetAddress(server.Url().toString());
    using TAnswer = vylatest::HttpsTestServer::TAnswer;
    for (auto answer : {TAnswer::ServerError, TAnswer::Close, TAnswer::RedirectToHttp}) {
        SCOPED_TRACE(int(answer));
        server.requests.clear();
        TMyRegistry().DeleteKey(QStringLiteral("LastShown"), QStringLiteral("CrashReports"));
        user.texts.clear();
        server.SetAnswer(answer);
        WriteReport(QStringLiteral("VylaStudio"), "VylaStudio 2.3.0.0 (process 2) stopped\n", 5);
        TDialogDriver driver({Send});
        EXPECT_EQ(OfferCrashReports(nullptr, options), 1);
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_TRUE(user.texts.first().startsWith(QStringLiteral("Unable to send the error report\f")));
        EXPECT_GT(user.texts.first().size(), QStringLiteral("Unable to send the error report\f").size());
        // (Qt sends a request again on a connection closed without an answer.)
        EXPECT_GE(server.requests.size(), 1);
        // A redirect to plain HTTP is not followed.
        EXPECT_EQ(server.plainConnections, 0);
    }
}

// A server that trickles its answer holds the start-up neither for ever nor
// against the user: the upload ends at its deadline with the reason, and
// the progress window's Cancel ends it at once without a box.
TEST_F(CrashReportOfferTest, ATricklingServerEndsAtTheDeadlineOrAtCancel)
{
    SetAddress(server.Url().toString());
    server.SetAnswer(vylatest::HttpsTestServer::TAnswer::Trickle);
    WriteReport(QStringLiteral("VylaStudio"), "x\n", 20);
    options.uploadDeadlineMs = 2000;
    {
        TDialogDriver driver({Send});
        EXPECT_EQ(OfferCrashReports(nullptr, options), 1);
    }
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(user.texts, QStringList{QStringLiteral(
                              "Unable to send the error report\fThe report server did not take the report within 2 seconds.")});

    user.texts.clear();
    WriteReport(QStringLiteral("VylaStudio"), "y\n", 5);
    options.uploadDeadlineMs = 60000;
    QTimer canceller;
    bool cancelled = false;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!progress || cancelled || server.requests.size() < 2)
            return;
        cancelled = true;
        EXPECT_EQ(progress->labelText(), QStringLiteral("Sending the error report..."));
        progress->findChild<QPushButton *>()->click();
    });
    canceller.start(5);
    TDialogDriver driver({Send});
    EXPECT_EQ(OfferCrashReports(nullptr, options), 1);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CrashReportOfferTest, AServerNotTrustedFailsTheUpload)
{
    SetAddress(server.Url().toString());
    WriteReport(QStringLiteral("VylaStudio"), "VylaStudio 2.3.0.0 (process 2) stopped\n", 5);
    TDialogDriver driver({Send});
    EXPECT_EQ(OfferCrashReports(nullptr, TCrashOfferOptions()), 1);
    EXPECT_TRUE(server.requests.isEmpty());
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts.first().startsWith(QStringLiteral("Unable to send the error report\f")));
}

TEST_F(CrashReportOfferTest, AFailureTextQuotesTheAddressWithoutItsSecrets)
{
    const QUrl address(server.Url(QStringLiteral("/report?token=hidden")).toString().replace(
        QStringLiteral("https://"), QStringLiteral("https://user:secret@")));
    server.SetAnswer(vylatest::HttpsTestServer::TAnswer::ServerError);
    const QString path = WriteReport(QStringLiteral("VylaStudio"), "x\n", 5);
    TCrashUpload upload(address);
    upload.SetExtraTrust(server.CaCertificates());
    const QString error = upload.Send(path, TCrashReportFields());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("hidden"))) << error.toStdString();
}

} // namespace
