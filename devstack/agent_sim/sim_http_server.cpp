#include "sim_http_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace velstrom::sim {

namespace {

constexpr qsizetype maxHeaderBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
// Set on a socket while its answer is deferred: answers go out in request order.
constexpr char awaitingAnswer[] = "velstromAwaitingAnswer";

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    default:
        return "Status";
    }
}

SimResponse errorResponse(int status, const QString &message)
{
    return {status, QJsonDocument(QJsonObject {{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact)};
}

} // namespace

SimHttpServer::SimHttpServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &SimHttpServer::onNewConnection);
}

bool SimHttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void SimHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { process(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SimHttpServer::send(QTcpSocket *socket, const SimResponse &response, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head + response.body);
    if (!keepAlive)
        socket->disconnectFromHost();
}

void SimHttpServer::process(QTcpSocket *socket)
{
    // The socket's buffer holds what has not been consumed yet; a request is
    // taken only once it is complete.
    while (socket->state() == QAbstractSocket::ConnectedState && !socket->property(awaitingAnswer).toBool()) {
        const QByteArray pending = socket->peek(socket->bytesAvailable());
        const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (pending.size() > maxHeaderBytes) {
                send(socket, errorResponse(400, QStringLiteral("request head too large")), false);
                socket->readAll();
            }
            return;
        }
        const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        SimRequest request;
        bool malformed
            = requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.") || !requestLine.at(1).startsWith('/');
        for (qsizetype i = 1; i < lines.size() && !malformed; ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                malformed = true;
                break;
            }
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        bool lengthOk = true;
        const qint64 length = request.headers.contains("content-length")
            ? request.headers.value("content-length").toLongLong(&lengthOk)
            : 0;
        if (malformed || !lengthOk || length < 0) {
            send(socket, errorResponse(400, QStringLiteral("malformed request")), false);
            socket->readAll();
            return;
        }
        if (length > maxBodyBytes) {
            send(socket, errorResponse(413, QStringLiteral("body too large")), false);
            socket->readAll();
            return;
        }
        if (pending.size() < headerEnd + 4 + length)
            return; // wait for the rest of the body
        socket->read(headerEnd + 4);
        request.body = socket->read(length);
        request.method = requestLine.at(0).toUpper();
        const QByteArray target = requestLine.at(1);
        const qsizetype mark = target.indexOf('?');
        request.rawPath = QString::fromLatin1(mark < 0 ? target : target.left(mark));
        request.path = QUrl::fromPercentEncoding(mark < 0 ? target : target.left(mark));
        if (mark >= 0)
            request.query = QUrlQuery(QString::fromLatin1(target.mid(mark + 1)));
        request.peer = socket->peerAddress();
        const bool keepAlive = request.header("connection").toLower() != "close";
        SimResponse response = m_handler(request);
        if (response.deferred) {
            socket->setProperty(awaitingAnswer, true);
            QPointer<QTcpSocket> guard(socket);
            response.deferred([this, guard, keepAlive](const SimResponse &later) {
                if (!guard)
                    return;
                guard->setProperty(awaitingAnswer, false);
                send(guard, later, keepAlive);
                // Requests that arrived meanwhile are still in the buffer.
                if (keepAlive)
                    QTimer::singleShot(0, this, [this, guard] {
                        if (guard)
                            process(guard);
                    });
            });
            return;
        }
        send(socket, response, keepAlive);
        if (!keepAlive)
            return;
    }
}

} // namespace velstrom::sim
