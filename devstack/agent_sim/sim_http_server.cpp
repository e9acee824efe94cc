/*
 * Takes HTTP/1.1 requests out of each socket's read buffer and answers them through one handler,
 * or streams POST bodies on the upload routes into a sink. readyRead drives process(), which peeks
 * until a request is complete, consumes it, sends the answer and loops for the next one. An upload
 * leaves that loop: startUpload() enters it in m_uploads and continueUpload() feeds its sink until
 * the declared length is used up. Two things hold back a connection's next request: the
 * awaitingAnswer property while an answer is deferred, and the m_uploads entry while an upload
 * lasts.
 */
#include "sim_http_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace velstrom::sim {

namespace {

// Tested only while the blank line that ends the head has not turned up, so it bounds how much of
// an unfinished head may pile up.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
// Bounds bodies gathered in memory for the handler; upload routes branch off before this test.
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
// Set on a socket while its answer is deferred: answers go out in request order.
constexpr char awaitingAnswer[] = "velstromAwaitingAnswer";

// A status without a case still gives a valid status line: 500 goes out as "500 Status".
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
    case 403:
        return "Forbidden";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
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

// The paths are compared whole and case-sensitively with the decoded request path.
void SimHttpServer::setUploadRoutes(QStringList paths, UploadFactory factory)
{
    m_uploadPaths = std::move(paths);
    m_uploadFactory = std::move(factory);
}

void SimHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { process(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A dropped upload takes its partial file with it.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_uploads.remove(socket); });
    }
}

// False means the refusal was sent and the connection is closing; the caller then discards what
// arrived of the body.
bool SimHttpServer::startUpload(QTcpSocket *socket, SimRequest &head, qsizetype headBytes, qint64 length)
{
    // Goes out as it stands when the length is missing or the body is chunked, as the factory is
    // not asked then; otherwise the factory may overwrite it.
    SimResponse refusal {411, R"({"error":"Content-Length required"})"};
    std::unique_ptr<SimUploadSink> sink;
    if (head.headers.contains("content-length") && !head.headers.contains("transfer-encoding"))
        sink = m_uploadFactory(head, &refusal);
    // Only the head is consumed, so the next byte in the buffer is the first of the body.
    socket->read(headBytes);
    if (!sink) {
        send(socket, refusal, false);
        return false;
    }
    auto upload = std::make_shared<Upload>();
    upload->sink = std::move(sink);
    upload->remaining = length;
    upload->keepAlive = head.header("connection").toLower() != "close";
    m_uploads.insert(socket, upload);
    // Body bytes may have come along with the head, and an empty body brings no further readyRead,
    // so the first round starts here.
    continueUpload(socket);
    return true;
}

void SimHttpServer::continueUpload(QTcpSocket *socket)
{
    // This copy of the pointer keeps the sink alive after the entry is removed from m_uploads.
    const std::shared_ptr<Upload> upload = m_uploads.value(socket);
    if (!upload || upload->answering)
        return;
    while (upload->remaining > 0 && socket->bytesAvailable() > 0) {
        // Capped at what the body still lacks: with 10 bytes remaining and 50 buffered, 10 are
        // read and 40 stay for the next request.
        const QByteArray chunk = socket->read(qMin<qint64>(upload->remaining, 1 << 20));
        upload->remaining -= chunk.size();
        if (!upload->sink->feed(chunk)) {
            send(socket, errorResponse(400, upload->sink->error()), false);
            m_uploads.remove(socket);
            return;
        }
    }
    if (upload->remaining > 0)
        return;
    upload->answering = true;
    QPointer<QTcpSocket> guard(socket);
    upload->sink->finish([this, guard, upload](SimResponse response) {
        if (!guard)
            return;
        // The entry must go before process() runs again, which would otherwise turn back into
        // continueUpload() and stop at `answering`.
        m_uploads.remove(guard);
        send(guard, response, upload->keepAlive);
        // The readyRead of requests that came during the wait was already spent, so they have to
        // be picked up here.
        if (upload->keepAlive && guard->bytesAvailable() > 0)
            process(guard);
    });
}

void SimHttpServer::send(QTcpSocket *socket, const SimResponse &response, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head + response.body);
    // Bytes already written still go out before the socket closes, and leaving ConnectedState ends
    // the loop in process().
    if (!keepAlive)
        socket->disconnectFromHost();
}

void SimHttpServer::process(QTcpSocket *socket)
{
    if (m_uploads.contains(socket)) {
        continueUpload(socket);
        return;
    }
    // The socket's buffer holds what has not been consumed yet; a request is
    // taken only once it is complete.
    while (socket->state() == QAbstractSocket::ConnectedState && !socket->property(awaitingAnswer).toBool()) {
        // Peeking leaves an incomplete request in place; the next readyRead parses it again from
        // its start.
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
            // Refuses a line without a colon as well as one with an empty name.
            if (colon <= 0) {
                malformed = true;
                break;
            }
            // A repeated header replaces the earlier one, so the last value counts.
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        bool lengthOk = true;
        const qint64 length = request.headers.contains("content-length")
            ? request.headers.value("content-length").toLongLong(&lengthOk)
            : 0;
        // Without a usable length the start of the next request is unknown, hence the close.
        if (malformed || !lengthOk || length < 0) {
            send(socket, errorResponse(400, QStringLiteral("malformed request")), false);
            socket->readAll();
            return;
        }
        const QByteArray method = requestLine.at(0).toUpper();
        const QByteArray target = requestLine.at(1);
        const qsizetype mark = target.indexOf('?');
        request.rawPath = QString::fromLatin1(mark < 0 ? target : target.left(mark));
        // Decoded after the split at '?', so an encoded one stays in the path: "/a%3Fb?x=1" gives
        // path "/a?b" and query "x=1".
        request.path = QUrl::fromPercentEncoding(mark < 0 ? target : target.left(mark));
        if (mark >= 0)
            request.query = QUrlQuery(QString::fromLatin1(target.mid(mark + 1)));
        request.method = method;
        request.peer = socket->peerAddress();
        // Stands before the size limit and the wait for the whole body, since an upload starts as
        // soon as its head is there.
        if (method == "POST" && m_uploadFactory && m_uploadPaths.contains(request.path)) {
            if (startUpload(socket, request, headerEnd + 4, length))
                return;
            socket->readAll();
            return;
        }
        if (length > maxBodyBytes) {
            send(socket, errorResponse(413, QStringLiteral("body too large")), false);
            socket->readAll();
            return;
        }
        // With the blank line at offset 96 and a length of 20, 96 + 4 + 20 = 120 bytes must be
        // buffered.
        if (pending.size() < headerEnd + 4 + length)
            return; // wait for the rest of the body
        socket->read(headerEnd + 4);
        request.body = socket->read(length);
        const bool keepAlive = request.header("connection").toLower() != "close";
        SimResponse response = m_handler(request);
        if (response.deferred) {
            // Set before the call below, because the handler may reply from within it and the
            // reply clears the property.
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
                        // The socket can go away between the answer and this later turn of the
                        // event loop, so it is tested again.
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
