/*
 * Runs the update's HTTPS requests through one owned QNetworkAccessManager that uses the system
 * proxies. Fetch and Download each check the scheme, build the request in Start and record its
 * reply in reply_, then gather the body in readyRead and finished handlers that share state
 * through shared pointers. At completion a handler turns the reply into an error text with
 * ReplyError, deletes the reply later, clears reply_ only if it still points at that reply, and
 * calls done. Cancel aborts the recorded reply and sets cancelled_, which ReplyError reports ahead
 * of any other reason.
 */
#include "mainwindow/update/UpdateSource.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

// Passed to setMaximumRedirectsAllowed, so a sixth redirect fails the reply.
constexpr int kMaxRedirects = 5;

// The system's proxy settings; a proxy that asks for a password fails the
// request with its reply's error (no password dialog).
class TSystemProxies : public QNetworkProxyFactory {
public:
    // systemProxyForQuery is QNetworkProxyFactory's static lookup of the platform's proxies for
    // this query.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override { return systemProxyForQuery(query); }
};

// The scheme is compared without regard to case, so "HTTPS" passes; every other scheme, http
// included, is refused before any request is made.
bool IsHttps(const QUrl &url) { return url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0; }

} // namespace

TUpdateSource::TUpdateSource() : manager_(std::make_unique<QNetworkAccessManager>())
{
    // The manager takes ownership of the factory and deletes it.
    manager_->setProxyFactory(new TSystemProxies);
}

TUpdateSource::~TUpdateSource()
{
    // reply_ is a QPointer and is null once its reply was deleted, so only a request that is still
    // running is torn down here.
    if (reply_) {
        // Disconnecting first keeps the abort from reaching the completion handlers, which capture
        // this and would call done during destruction.
        reply_->disconnect();
        reply_->abort();
        // Deleted at once instead of later, so the reply is gone before manager_ is destroyed with
        // the members.
        delete reply_.data();
    }
}

QString TUpdateSource::Loggable(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QNetworkReply *TUpdateSource::Start(const QUrl &url, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    // Redirects are followed only when they do not go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Fetch passes fetchTimeoutMs_ here and Download passes idleTimeoutMs_.
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("VylaStudio"));
    // Only when extra certificates were set does the request get its own TLS configuration: the
    // default one plus these authorities.
    if (!extraTrust_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraTrust_);
        request.setSslConfiguration(tls);
    }
    // Reset here so that cancelling an earlier request does not mark this one.
    cancelled_ = false;
    // Cancel and IsBusy see only the request started last.
    reply_ = manager_->get(request);
    return reply_;
}

QString TUpdateSource::ReplyError(QNetworkReply *reply, const QUrl &url) const
{
    // A cancelled request reports only "cancelled", whatever error the abort left on the reply.
    if (cancelled_)
        return QStringLiteral("cancelled");
    if (reply->error() == QNetworkReply::NoError) {
        // A reply without a network error can still carry a status outside 200–299; for example
        // 304 gives "the server answered 304".
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300)
            return QString();
        return QStringLiteral("the server answered %1").arg(status);
    }
    QString error = reply->errorString();
    const QString shown = Loggable(url);
    // Qt's reason texts may quote the address in any of these forms; each becomes the loggable
    // form so user information and query stay out of the text. Empty forms are skipped.
    for (const QString &full : {url.toString(), url.toDisplayString(), url.toString(QUrl::RemovePassword)})
        if (!full.isEmpty())
            error.replace(full, shown);
    return error;
}

void TUpdateSource::Fetch(const QUrl &url, qint64 maxBytes, TFetched done)
{
    // A refused address calls done before Fetch returns.
    if (!IsHttps(url)) {
        done({}, QStringLiteral("no https address"));
        return;
    }
    QNetworkReply *reply = Start(url, fetchTimeoutMs_);
    // Held by shared pointers because both handlers use them after Fetch has returned.
    auto bytes = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, bytes, tooLarge, maxBytes] {
        *bytes += reply->read(maxBytes + 1 - bytes->size());
        if (bytes->size() > maxBytes) {
            *tooLarge = true;
            // The abort still ends in finished, where tooLarge makes the size message win over the
            // abort's error.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, bytes, tooLarge, maxBytes, url, done] {
        // Picks up bytes that were still buffered when finished arrived.
        if (!*tooLarge && reply->error() == QNetworkReply::NoError)
            *bytes += reply->read(maxBytes + 1 - bytes->size());
        QString error = *tooLarge || bytes->size() > maxBytes
                            ? QStringLiteral("the file is larger than %1 bytes").arg(maxBytes)
                            : ReplyError(reply, url);
        reply->deleteLater();
        // A newer Start may already have replaced reply_; that one must stay recorded.
        if (reply_ == reply)
            reply_.clear();
        done(error.isEmpty() ? *bytes : QByteArray(), error);
    });
}

void TUpdateSource::Download(const QUrl &url, const QString &target, qint64 size, const QByteArray &sha256,
                             TProgress progress, TFinished done)
{
    if (!IsHttps(url)) {
        done(QStringLiteral("no https address"));
        return;
    }
    auto file = std::make_shared<QFile>(target);
    // NewOnly fails when target already exists, so no existing file is overwritten; the file is
    // made readable and writable by its owner only.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        done(QStringLiteral("%1 cannot be written: %2").arg(target, file->errorString()));
        return;
    }
    QNetworkReply *reply = Start(url, idleTimeoutMs_);
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto received = std::make_shared<qint64>(0);
    auto failure = std::make_shared<QString>();
    // Used by readyRead and once more at finished; it reads at most one byte beyond size, so an
    // oversized body is caught without reading it all.
    auto take = [reply, file, hash, received, failure, size, progress] {
        const QByteArray chunk = reply->read(size + 1 - *received);
        if (chunk.isEmpty())
            return;
        *received += chunk.size();
        // With size 1000, a total of 1001 ends the download before that chunk is hashed or
        // written.
        if (*received > size) {
            *failure = QStringLiteral("more bytes than the listed %1").arg(size);
            reply->abort();
            return;
        }
        hash->addData(chunk);
        if (file->write(chunk) != chunk.size()) {
            *failure = QStringLiteral("the staging file cannot be written: %1").arg(file->errorString());
            reply->abort();
            return;
        }
        // progress receives the running total, not the chunk size.
        progress(*received);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, file, hash, received, failure, size, sha256, url, take, done] {
                         if (failure->isEmpty() && reply->error() == QNetworkReply::NoError)
                             take();
                         // The first reason found wins, in this order: the handler's own failure,
                         // the network error, the flush, a short body, the digest.
                         QString error = *failure;
                         if (error.isEmpty())
                             error = ReplyError(reply, url);
                         // Flushing before close lets a write error still be reported as such.
                         if (error.isEmpty() && !file->flush())
                             error = QStringLiteral("the staging file cannot be written: %1").arg(file->errorString());
                         file->close();
                         // A body that ends early, e.g. 900 of 1000 bytes, is caught here.
                         if (error.isEmpty() && *received != size)
                             error = QStringLiteral("%1 bytes instead of the listed %2").arg(*received).arg(size);
                         // QCryptographicHash::result gives the raw 32 digest bytes, so sha256
                         // must hold raw bytes, not hex text.
                         if (error.isEmpty() && hash->result() != sha256)
                             error = QStringLiteral("the SHA-256 digest differs from the listed one");
                         reply->deleteLater();
                         if (reply_ == reply)
                             reply_.clear();
                         done(error);
                     });
}

void TUpdateSource::Cancel()
{
    // With no recorded request nothing happens; otherwise the reply's finished handler reports
    // "cancelled".
    if (reply_) {
        cancelled_ = true;
        reply_->abort();
    }
}
