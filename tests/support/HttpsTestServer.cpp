/*
 * Builds a throwaway TLS server for tests. The constructor runs openssl three times in a scratch
 * folder to make a certificate authority, a key and a server certificate signed by it. It loads
 * these into the TLS configuration and starts an HTTPS listener and a plain listener on free
 * localhost ports. Each accepted TLS socket goes to Serve, which buffers bytes until a whole
 * request is in, records it, then answers from files_ if the path is registered, otherwise as
 * answer_ says. ready_ is set only at the end, after every step passed.
 */
#include "tests/support/HttpsTestServer.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

namespace vylatest {

namespace {

// Waits up to two minutes; a timeout, crash or nonzero exit puts the command line and openssl's
// stderr into error and returns false.
bool RunOpenssl(const QString &folder, const QStringList &args, QString &error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(120000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl %1: %2").arg(args.join(QLatin1Char(' ')),
                                                    QString::fromUtf8(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

// An unreadable file gives an empty array, which the caller sees as no certificate or a null key.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

HttpsTestServer::HttpsTestServer()
{
    const QString folder = MakeScratchDir(QStringLiteral("https-server"));
    QFile extensions(folder + QStringLiteral("/server.ext"));
    // Without this file the constructor returns with ready_ false and error_ left empty.
    if (!extensions.open(QIODevice::WriteOnly))
        return;
    extensions.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The chain stops at the first failing command, so error_ keeps that command's message.
    if (!RunOpenssl(folder, QStringList{"req", "-x509"} + ec +
                                QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Test Authority"},
                    error_) ||
        !RunOpenssl(folder, QStringList{"req"} + ec +
                                QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                    error_) ||
        !RunOpenssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                             "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
                    error_))
        return;
    authority_ = QSslCertificate::fromData(ReadFile(folder + QStringLiteral("/ca.crt")), QSsl::Pem);
    const QList<QSslCertificate> own = QSslCertificate::fromData(ReadFile(folder + QStringLiteral("/server.crt")));
    const QSslKey key(ReadFile(folder + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    // fromData on empty input yields an empty list, and QSslKey on empty input is null, so any
    // failed read lands here.
    if (authority_.isEmpty() || own.isEmpty() || key.isNull()) {
        error_ = QStringLiteral("the certificates made by openssl cannot be read");
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(own.first());
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(tls);
    // One signal may stand for several queued connections, so the loop drains them all.
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection())
            Serve(static_cast<QSslSocket *>(socket));
    });
    // The plain listener only counts and drops connections, which is enough to see whether a
    // client followed the redirect to plain HTTP.
    connect(&plain_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = plain_.nextPendingConnection()) {
            ++plainConnections;
            socket->abort();
            socket->deleteLater();
        }
    });
    // Port 0 lets the system pick a free port; Url() and the redirect read it back with
    // serverPort().
    if (!server_.listen(QHostAddress::LocalHost, 0) || !plain_.listen(QHostAddress::LocalHost, 0)) {
        error_ = server_.errorString();
        return;
    }
    ready_ = true;
}

HttpsTestServer::~HttpsTestServer() = default;

QUrl HttpsTestServer::Url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void HttpsTestServer::Serve(QSslSocket *socket)
{
    ++connections;
    // Parenting to the server deletes any socket still open when the server goes.
    socket->setParent(this);
    // The lambda holds the buffer, so it lives as long as the connection's readyRead handler.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        TRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        // A missing Content-Length counts as 0. Example: if the header ends at offset 100 with
        // Content-Length 5, the body is complete once the buffer holds 109 bytes (100 + 4 + 5).
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() - headerEnd - 4 < length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        // Cleared so any later bytes on this socket are parsed as a new request.
        buffer->clear();
        requests.append(request);
        if (files_.contains(request.path)) {
            const TFile &file = files_[request.path];
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                    QByteArray::number(file.body.size()) + "\r\nConnection: close\r\n\r\n";
            // A negative dropAfter means the whole body is sent and the connection is closed
            // normally.
            if (file.dropAfter < 0) {
                socket->write(head + file.body);
                socket->disconnectFromHost();
                return;
            }
            socket->write(head + file.body.left(file.dropAfter));
            // Cut once the part is on its way, not before.
            connect(socket, &QSslSocket::encryptedBytesWritten, socket, [socket] {
                // Both the plain and the encrypted write queues must be empty, so the partial body
                // has left the socket before the abort.
                if (socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0)
                    socket->abort();
            });
            return;
        }
        switch (answer_) {
        case TAnswer::Ok:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
            break;
        case TAnswer::ServerError:
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            break;
        case TAnswer::Close:
            socket->abort();
            break;
        case TAnswer::Trickle: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
            // The timer is a child of the socket, so the dripping stops when the socket is
            // deleted; the 100000 bytes promised are never all sent.
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("."); });
            drip->start(1000);
            break;
        }
        case TAnswer::RedirectToHttp:
            // The redirect keeps the request path and points at the plain listener's port.
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:" +
                          QByteArray::number(plain_.serverPort()) + request.path +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            break;
        }
    });
}

} // namespace vylatest
