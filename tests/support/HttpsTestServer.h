#pragma once
// An HTTPS server on 127.0.0.1 for the tests: a certificate authority and a
// server certificate made with openssl for this run, trusted only by the
// code under test that is handed CaCertificates(). It records each request
// and answers as told.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QTcpServer>
#include <QUrl>

namespace vylatest {

class HttpsTestServer : public QObject {
public:
    enum class TAnswer {
        Ok,          // 200 with a short body
        ServerError, // 500
        Close,       // the connection is closed once the request is in
        RedirectToHttp, // 307 to the same path on a plain-HTTP listener of its own
        Trickle,     // 200 promising a long body that comes one byte a second
    };
    struct TRequest {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    HttpsTestServer();
    ~HttpsTestServer() override;

    // False when openssl or the listening socket failed (Error() says why).
    bool IsReady() const { return ready_; }
    const QString &Error() const { return error_; }
    QUrl Url(const QString &path = QStringLiteral("/report")) const;
    QList<QSslCertificate> CaCertificates() const { return authority_; }
    void SetAnswer(TAnswer answer) { answer_ = answer; }
    // Serves body at path with 200 (other paths get the answer above). With
    // dropAfter at 0 or more the connection is cut once that many bytes of
    // the body are out, the header having promised all of it.
    void SetFile(const QByteArray &path, const QByteArray &body, qint64 dropAfter = -1)
    {
        files_[path] = {body, dropAfter};
    }
    void RemoveFile(const QByteArray &path) { files_.remove(path); }

    // Every TCP connection accepted, and every complete request.
    int connections = 0;
    QList<TRequest> requests;
    // Connections that reached the plain-HTTP listener.
    int plainConnections = 0;

private:
    void Serve(QSslSocket *socket);
    QSslServer server_;
    QTcpServer plain_;
    QList<QSslCertificate> authority_;
    TAnswer answer_ = TAnswer::Ok;
    struct TFile {
        QByteArray body;
        qint64 dropAfter = -1;
    };
    QMap<QByteArray, TFile> files_;
    bool ready_ = false;
    QString error_;
};

} // namespace vylatest
