/*
 * Accepts loopback connections and runs each one as a small state machine on the event loop. A
 * Connection collects bytes into a buffer, parses a head, gathers the body in memory or in a spool
 * file, and asks HttpServer for the response. The answer goes out at once, after a deferred reply,
 * or piece by piece from a file. Then the connection either returns to reading heads or closes.
 * One request is handled at a time per connection, and later bytes wait until its answer has been
 * queued.
 */
#include "http_server.h"

#include "http_request_head.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTextStream>

#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcDevCloudHttp, "velstrom.devcloud.http", QtWarningMsg)

namespace velstrom::devcloud {

namespace {
constexpr qint64 kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMemoryBodyBytes = 1 << 20; // larger bodies go to a spool file
constexpr qint64 kChunk = 64 * 1024;

// The phrase doubles as the error text in fail(). The fallback keeps the status line complete for
// codes not listed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
} // namespace

// Child of its socket, so the socket pointer stays valid for its whole life and no one deletes it
// directly. Slots are connected by member pointer, which works without Q_OBJECT.
class HttpServer::Connection : public QObject {
public:
    Connection(HttpServer *server, QTcpSocket *socket)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onBytesWritten);
        // Deleting the socket deletes this object too, and with it an open spool or response file.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Head and Body read input; Waiting holds for a deferred reply, Sending streams a file, and
    // Closing lets the last answer drain. An answer held in memory never enters Sending.
    enum class State { Head, Body, Waiting, Sending, Closing };

    void onReadyRead()
    {
        // The bytes stay in the socket, and afterSend() fetches them when the connection is kept
        // open.
        if (m_state == State::Waiting || m_state == State::Sending || m_state == State::Closing) {
            // Pipelined requests wait until the current answer is out.
            return;
        }
        m_buffer += m_socket->readAll();
        process();
    }

    void process()
    {
        // One read may hold a head, its body and further requests, so this loops until a step
        // needs more bytes, fails, or leaves an answer pending.
        while (m_state == State::Head || m_state == State::Body) {
            if (m_state == State::Head && !parseHead())
                return;
            if (m_state == State::Body && !readBody())
                return;
        }
    }

    bool parseHead()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // Bounds the buffer for a client that never sends the blank line.
            if (m_buffer.size() > kMaxHeadBytes)
                fail(431);
            return false;
        }
        // parseRequestHead() appends headers, so it must start from an empty request.
        m_request = HttpServerRequest {};
        m_request.peer = m_socket->peerAddress();
        const QByteArray head = m_buffer.left(end);
        m_buffer.remove(0, end + 4);
        RequestFraming framing;
        if (const std::optional<int> refused = parseRequestHead(head, &m_request, &framing)) {
            fail(*refused);
            return false;
        }
        m_http10 = framing.http10;
        m_chunked = framing.chunked;
        m_remaining = framing.length;
        // Without a configured limit, 16 MiB are accepted.
        m_limit = m_server->m_bodyLimit ? m_server->m_bodyLimit(m_request) : kMemoryBodyBytes * 16;
        // A declared length is judged up front; a chunked body is found too large only while
        // appendBody() counts it.
        m_tooLarge = !m_chunked && m_remaining > m_limit;
        m_chunks = ChunkedBodyReader {};
        m_spool.reset();
        // A chunked body is always spooled because its size is unknown here. A declared 1 MiB
        // stays in memory and one byte more goes to disk; a body already refused needs no file.
        if ((m_chunked || m_remaining > kMemoryBodyBytes) && !m_tooLarge) {
            m_spool = std::make_unique<QTemporaryFile>(
                QDir(m_server->m_spoolDir).filePath(QStringLiteral("upload-XXXXXX")));
            if (!m_spool->open()) {
                fail(500);
                return false;
            }
        }
        // curl and other clients wait for this before sending a large body.
        if (m_request.header("Expect").toLower() == "100-continue")
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_state = State::Body;
        return true;
    }

    void appendBody(const QByteArray &bytes)
    {
        // Counts discarded bytes too, so the log shows what was really received. Reading a refused
        // body to its end keeps the buffer aligned with the next request head.
        m_request.bodySize += bytes.size();
        if (m_request.bodySize > m_limit)
            m_tooLarge = true;
        if (m_tooLarge)
            return; // drained, not kept
        if (m_spool)
            m_spool->write(bytes);
        else
            m_request.body += bytes;
    }

    // Returns true when the body is complete and the request was answered.
    bool readBody()
    {
        if (!m_chunked) {
            // A request without a body has 0 remaining and completes at once; bytes past the
            // declared length belong to the next request.
            const qint64 take = qMin<qint64>(m_remaining, m_buffer.size());
            appendBody(m_buffer.left(take));
            m_buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining > 0)
                return false;
        } else if (!readChunks()) {
            return false;
        }
        finishRequest();
        // Only a connection back in Head may go on parsing; Waiting, Sending and Closing end the
        // loop in process().
        return m_state == State::Head;
    }

    bool readChunks()
    {
        switch (m_chunks.read(m_buffer, [this](const QByteArray &bytes) { appendBody(bytes); })) {
        case ChunkedBodyReader::Result::Done:
            return true;
        case ChunkedBodyReader::Result::Malformed:
            fail(400);
            return false;
        case ChunkedBodyReader::Result::NeedMore:
            break;
        }
        return false;
    }

    void finishRequest()
    {
        if (m_spool) {
            // Handlers reopen the file by name, so buffered bytes must reach it first.
            m_spool->flush();
            m_request.bodyFile = m_spool->fileName();
        }
        HttpServerResponse response;
        if (m_tooLarge && m_server->m_tooLarge)
            response = m_server->m_tooLarge(m_request, m_limit);
        else if (m_tooLarge)
            response = HttpServerResponse::json(413, {{QStringLiteral("error"), QStringLiteral("Payload Too Large")}});
        else
            response = m_server->dispatch(m_request);
        const QByteArray connection = m_request.header("Connection").toLower();
        // HTTP/1.0 closes unless asked for keep-alive; HTTP/1.1 stays open unless asked to close.
        const bool close = m_http10 ? connection != "keep-alive" : connection == "close";
        // Removes the spool file, so a handler must read or move the body before it returns;
        // bodyFile is already gone when a deferred callback starts.
        m_spool.reset();
        if (response.deferred) {
            // Set before the callback runs, since it may reply at once and the check below would
            // drop that reply.
            m_state = State::Waiting;
            QPointer<Connection> self(this);
            const HttpServerRequest request = m_request;
            response.deferred([self, request, close](const HttpServerResponse &later) {
                // The client may have disconnected meanwhile, which empties the QPointer. A
                // repeated reply that finds the connection past Waiting is ignored.
                if (!self || self->m_state != State::Waiting)
                    return;
                self->m_server->logRequest(request, later.status);
                self->send(later, close);
            });
            return;
        }
        m_server->logRequest(m_request, response.status);
        send(response, close);
    }

    void send(const HttpServerResponse &response, bool close)
    {
        qint64 length = response.body.size();
        m_file.reset();
        if (!response.filePath.isEmpty()) {
            m_file = std::make_unique<QFile>(response.filePath);
            // Opened before the head is written, while the status can still change. The 500 answer
            // names no file, so the nested call does not recurse again.
            if (!m_file->open(QIODevice::ReadOnly)) {
                m_file.reset();
                send(HttpServerResponse::json(500, {{QStringLiteral("error"), QStringLiteral("object data missing")}}),
                    close);
                return;
            }
            length = m_file->size();
        }
        QByteArray head
            = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        if (!response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        // Sent on every response, so a keep-alive client knows where the body ends.
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        m_closeAfter = close;
        m_socket->write(head);
        if (m_file) {
            // Must precede pump(), which can finish a small file immediately and move the state
            // on.
            m_state = State::Sending;
            pump();
        } else {
            m_socket->write(response.body);
            afterSend();
        }
    }

    void pump()
    {
        // Tops up the socket while less than 256 KiB is queued, so a large file never sits in
        // memory whole; onBytesWritten() resumes it. A 100 KiB file goes out as 64 and 36 KiB,
        // then the empty read ends it.
        while (m_file && m_socket->bytesToWrite() < 4 * kChunk) {
            const QByteArray chunk = m_file->read(kChunk);
            if (chunk.isEmpty()) {
                m_file.reset();
                afterSend();
                return;
            }
            m_socket->write(chunk);
        }
    }

    void onBytesWritten(qint64)
    {
        if (m_state == State::Sending)
            pump();
        else if (m_state == State::Closing && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    }

    void afterSend()
    {
        if (m_closeAfter) {
            m_state = State::Closing;
            // If the queue is already empty, no further bytesWritten signal would come to trigger
            // the disconnect.
            if (m_socket->bytesToWrite() == 0)
                m_socket->disconnectFromHost();
            return;
        }
        m_state = State::Head;
        // Picks up bytes whose readyRead was ignored while answering. Queuing process() keeps
        // pipelined requests from nesting calls ever deeper, and restarts parsing when the answer
        // ended outside its loop.
        m_buffer += m_socket->readAll();
        if (!m_buffer.isEmpty())
            QMetaObject::invokeMethod(
                this, [this] { process(); }, Qt::QueuedConnection);
    }

    void fail(int status)
    {
        m_state = State::Closing;
        // After a refused request the start of the next one is unknown, so the rest is dropped and
        // the connection closes.
        m_buffer.clear();
        send(HttpServerResponse::json(status, {{QStringLiteral("error"), QString::fromLatin1(reasonPhrase(status))}}),
            true);
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    State m_state = State::Head;
    HttpServerRequest m_request;
    bool m_http10 = false;
    bool m_chunked = false;
    ChunkedBodyReader m_chunks;
    // Bytes still due under Content-Length; m_chunks keeps its own count for chunked bodies.
    qint64 m_remaining = 0;
    qint64 m_limit = 0;
    bool m_tooLarge = false;
    bool m_closeAfter = false;
    std::unique_ptr<QTemporaryFile> m_spool;
    std::unique_ptr<QFile> m_file;
};

HttpServer::HttpServer(QString spoolDir, QObject *parent)
    : QObject(parent)
    , m_spoolDir(std::move(spoolDir))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

// Port 0 lets the system choose a free port, which port() then reports.
bool HttpServer::listen(quint16 port)
{
    // Loopback only: this server is never reachable from another machine.
    return m_server.listen(QHostAddress::LocalHost, port);
}

// The limit is asked once per request head. With no tooLarge callback, an oversized body gets a
// plain JSON 413.
void HttpServer::setBodyLimit(BodyLimit limit, TooLarge tooLarge)
{
    m_bodyLimit = std::move(limit);
    m_tooLarge = std::move(tooLarge);
}

void HttpServer::onNewConnection()
{
    // One signal can stand for several pending connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Connection(this, socket);
}

HttpServerResponse HttpServer::dispatch(const HttpServerRequest &request)
{
    // Exceptions must not escape into the Qt event loop. A missing handler falls through to the
    // same 500.
    try {
        if (m_handler)
            return m_handler(request);
    } catch (const std::exception &error) {
        qCWarning(lcDevCloudHttp) << "handler failed:" << error.what();
    }
    return HttpServerResponse::json(500, {{QStringLiteral("error"), QStringLiteral("Internal error")}});
}

// Runs just before the answer is sent; requests refused by fail() do not pass through here.
void HttpServer::logRequest(const HttpServerRequest &request, int status) const
{
    if (!m_verbose)
        return;
    // The path only: query strings can carry download tokens.
    QTextStream err(stderr);
    err << QString::fromLatin1(request.method) << ' ' << QString::fromUtf8(request.rawPath) << " -> " << status << " ("
        << request.bodySize << " bytes in)\n";
    err.flush();
}

} // namespace velstrom::devcloud
