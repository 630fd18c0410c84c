#pragma once
// The update server's side of an update: the control file and its
// signature, and the files, fetched over HTTPS with QNetworkAccessManager.
// Everything is asynchronous and completes on the thread that owns the
// source (the GUI thread): no worker is needed.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QCryptographicHash;
class QFile;
class QNetworkAccessManager;


class TUpdateSource {
public:
    TUpdateSource();
    ~TUpdateSource();

    // Certificates trusted besides the system's (the tests' own authority;
    // no setting reaches it).
    void SetExtraTrust(const QList<QSslCertificate> &certificates) { extraTrust_ = certificates; }
    // Limits: the whole fetch of a small file, and the quiet time allowed
    // while a file streams.
    void SetTimeouts(int fetchMs, int idleMs)
    {
        fetchTimeoutMs_ = fetchMs;
        idleTimeoutMs_ = idleMs;
    }

    // Fetches at most maxBytes; more is an error. done gets the bytes or a
    // non-empty reason.
    using TFetched = std::function<void(const QByteArray &bytes, const QString &error)>;
    void Fetch(const QUrl &url, qint64 maxBytes, TFetched done);

    // Streams the file into target (created 0600), computing its SHA-256 as
    // it comes; more bytes than size, another digest or a network error
    // end it with a reason. progress gets the bytes so far.
    using TProgress = std::function<void(qint64 done)>;
    using TFinished = std::function<void(const QString &error)>;
    void Download(const QUrl &url, const QString &target, qint64 size, const QByteArray &sha256,
                  TProgress progress, TFinished done);

    // Ends the running request; its completion reports "cancelled".
    void Cancel();
    bool IsBusy() const { return bool(reply_); }

    // The reason texts of Qt may quote the address; its user information
    // and query are taken out.
    static QString Loggable(const QUrl &url);

private:
    QNetworkReply *Start(const QUrl &url, int transferTimeoutMs);
    QString ReplyError(QNetworkReply *reply, const QUrl &url) const;

    std::unique_ptr<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    QList<QSslCertificate> extraTrust_;
    int fetchTimeoutMs_ = 30000;
    int idleTimeoutMs_ = 60000;
    bool cancelled_ = false;
};
