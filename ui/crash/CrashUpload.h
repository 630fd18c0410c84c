#pragma once
// Sending a crash report to the installation's report address: one HTTPS
// POST of a multipart form holding the report file and a few identifying
// fields. Nothing is sent anywhere else, and nothing over plain HTTP.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// The identifying fields of the form.
struct TCrashReportFields {
    QString product;
    QString extra;
    QString version; // of the program that crashed
};

// The form's boundary as the Content-Type header announces it.
QByteArray CrashReportContentType();
// The request body: the report file's part ("t") with its name and bytes,
// the fields "a", "p", "s" and "v", and the closing line.
QByteArray BuildCrashReportBody(const QString &fileName, const QByteArray &report, const TCrashReportFields &fields);

// An address counts only when it is an "https://" URL (any case) with a host.
bool IsCrashReportAddress(const QString &address);
// The address for a log line: without user information and query.
QString LoggableAddress(const QString &address);

// Reports larger than this are cut.
constexpr qint64 kMaxCrashReportBytes = 4 * 1024 * 1024;

class TCrashUpload {
public:
    explicit TCrashUpload(const QUrl &address);

    // Certificates trusted for this upload besides the system's (the tests'
    // own authority; no setting reaches it).
    void SetExtraTrust(const QList<QSslCertificate> &certificates) { extraTrust_ = certificates; }
    // Limit for the whole transfer, however steadily the server answers: a
    // server that trickles bytes must not hold the caller for ever.
    void SetTimeout(int milliseconds) { timeout_ = milliseconds; }
    // Lets user input through while Send waits; only for a caller that shows
    // a modal window whose Cancel calls Cancel().
    void SetUserInput(bool on) { userInput_ = on; }

    // Sends the report file; the events of the calling thread go on while
    // it waits. Empty on success, else the reason.
    QString Send(const QString &reportPath, const TCrashReportFields &fields);
    // Ends a running Send (from the events it runs) or the next one.
    void Cancel();
    bool Cancelled() const { return cancelled_; }

private:
    QUrl address_;
    QList<QSslCertificate> extraTrust_;
    int timeout_ = 60000;
    bool userInput_ = false;
    bool cancelled_ = false;
    QPointer<QNetworkReply> reply_;
};
