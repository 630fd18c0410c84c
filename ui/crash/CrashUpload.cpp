/*
 * Assembles and posts the crash report form. BuildCrashReportBody writes the file part and four
 * fields between boundary delimiters. TCrashUpload::Send reads up to kMaxCrashReportBytes of the
 * file, posts it through the system proxies with optional extra CA certificates, and waits in a
 * local event loop. A single-shot timer aborts the reply when the whole transfer exceeds timeout_,
 * and Cancel aborts it through reply_ while the loop runs. The result is empty on success and
 * otherwise names the cancel, the deadline or Qt's error.
 */
#include "ui/crash/CrashUpload.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

// The form's boundary; each delimiter line is two more dashes and it.
const QByteArray kBoundary = QByteArray(29, '-') + "1234567890123";
const QByteArray kDelimiter = "--" + kBoundary;

QByteArray FilePartHeader(const char *name, const QString &fileName)
{
    return kDelimiter + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
           fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

QByteArray FieldPart(const char *name, const QString &value)
{
    return kDelimiter + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
}

// Form values are quoted by the form's own rules: a quote or a line end in
// a file name would end its header early.
QString HeaderSafe(const QString &text)
{
    // For example, the name a"b.dmp becomes a_b.dmp.
    QString safe = text;
    for (QChar &c : safe)
        if (c == u'"' || c == u'\r' || c == u'\n')
            c = u'_';
    return safe;
}

// The system's proxy settings; a proxy that asks for a password fails the
// upload (no password dialog).
class TSystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

} // namespace

QByteArray CrashReportContentType() { return "multipart/form-data; boundary=" + kBoundary; }

QByteArray BuildCrashReportBody(const QString &fileName, const QByteArray &report, const TCrashReportFields &fields)
{
    // A line end precedes the first delimiter, and each part's value is followed by a line end
    // before the next delimiter.
    QByteArray body = "\r\n" + FilePartHeader("t", HeaderSafe(fileName));
    body += report;
    body += "\r\n";
    body += FieldPart("a", QStringLiteral("r"));
    body += FieldPart("p", fields.product);
    body += FieldPart("s", fields.extra);
    body += FieldPart("v", fields.version);
    // The closing delimiter carries two more dashes and ends the form.
    body += kDelimiter + "--\r\n";
    return body;
}

bool IsCrashReportAddress(const QString &address)
{
    if (!address.trimmed().startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

QString LoggableAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    if (!url.isValid())
        return QStringLiteral("(not an address)");
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

TCrashUpload::TCrashUpload(const QUrl &address) : address_(address) {}

QString TCrashUpload::Send(const QString &reportPath, const TCrashReportFields &fields)
{
    if (address_.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("The report address is no HTTPS address.");
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The report %1 cannot be read: %2").arg(reportPath, file.errorString());
    // A larger report is cut to its first kMaxCrashReportBytes bytes.
    const QByteArray report = file.read(kMaxCrashReportBytes);
    const QByteArray body = BuildCrashReportBody(QFileInfo(reportPath).fileName(), report, fields);

    QNetworkAccessManager manager;
    // The manager takes ownership of the factory.
    manager.setProxyFactory(new TSystemProxies);
    QNetworkRequest request(address_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, CrashReportContentType());
    // Redirects only to HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeout_);
    if (!extraTrust_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraTrust_);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = manager.post(request, body);
    reply_ = reply;
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The reply is the connection's context object; late tells a deadline abort apart from other
    // errors.
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &late] {
        late = true;
        reply->abort();
    });
    deadline.start(timeout_);
    // A Cancel made before Send aborts the new reply at once, and the abort still ends in
    // finished.
    if (cancelled_)
        reply->abort();
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop runs only while the reply is unfinished, because a finished signal emitted before
    // the connection would leave exec waiting.
    if (!reply->isFinished())
        loop.exec(userInput_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    reply_ = nullptr;
    // The reply itself says nothing we act on.
    if (reply->isOpen())
        reply->readAll();
    QString error;
    if (cancelled_) {
        error = QStringLiteral("The upload was cancelled.");
    } else if (late) {
        error = QStringLiteral("The report server did not take the report within %1 seconds.")
                    .arg((timeout_ + 999) / 1000);
    } else if (reply->error() != QNetworkReply::NoError) {
        // Qt's texts may quote the address; its user information and query stay out.
        error = reply->errorString();
        const QString shown = LoggableAddress(address_.toString());
        // Qt may quote the URL in any of these forms; each is replaced by the reduced form.
        for (const QString &full : {address_.toString(), address_.toDisplayString(), address_.toString(QUrl::RemovePassword)})
            if (!full.isEmpty())
                error.replace(full, shown);
    }
    reply->deleteLater();
    return error;
}

void TCrashUpload::Cancel()
{
    cancelled_ = true;
    if (reply_)
        reply_->abort();
}
