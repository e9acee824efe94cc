/*
 * Serves one client connection: it reads a request head, then either answers a relay endpoint
 * itself or streams the request to an agent and the answer back. m_phase decides what incoming
 * client bytes mean, moving from Head to LocalBody and Waiting, or to Forwarding, and then back to
 * Head or on to Closing. m_in and m_upIn hold bytes read from the client and the agent but not yet
 * used, and a BodyReader for each direction finds where its body ends. Both pumps stop when the
 * receiving socket has too much queued and are resumed by its bytesWritten signal.
 */
#include "relay_connection.h"

#include "agent_directory.h"
#include "relay_server.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

Q_LOGGING_CATEGORY(lcRelay, "velstrom.relay", QtWarningMsg)

namespace velstrom::relay {

namespace {
// Applies to the client's request head and to the agent's response head alike.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxLocalBody = 64 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;
constexpr qint64 kHighWater = 512 * 1024; // queued bytes before reading pauses
// With a bounded read buffer Qt stops reading a socket that the relay leaves alone, so TCP flow
// control slows the sender instead of memory filling up.
constexpr qint64 kSocketBuffer = 256 * 1024;
const QByteArray kAgentHeader = "X-Velstrom-Agent-Id";

// Used for the relay's own answers only; an agent's reason text is passed through.
QByteArray reasonPhrase(int status)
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
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}
} // namespace

// The connection is a child of the client socket, so deleting the socket also deletes this object,
// its timers and its agent socket.
RelayConnection::RelayConnection(RelayServer *server, QTcpSocket *client)
    : QObject(client)
    , m_server(server)
    , m_client(client)
{
    m_client->setReadBufferSize(kSocketBuffer);
    // The relay writes what it has as it comes, often the small tail of a
    // message: held back until the peer's delayed acknowledgement, that
    // tail would arrive tens of milliseconds late.
    m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_client, &QTcpSocket::readyRead, this, &RelayConnection::onClientReadable);
    // As the queue to the client drains, either more of the answer can be sent or, when closing,
    // the sending side may be ready to shut.
    connect(m_client, &QTcpSocket::bytesWritten, this, [this] {
        if (m_phase == Phase::Forwarding)
            pumpResponse();
        else if (m_phase == Phase::Closing)
            shutdownWhenFlushed();
    });
    connect(m_client, &QTcpSocket::disconnected, this, &RelayConnection::onClientDisconnected);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_upstream && m_upstream->state() != QAbstractSocket::ConnectedState)
            fail(504, QStringLiteral("The agent did not accept the connection in time"));
    });
    m_lingerTimer.setSingleShot(true);
    // abort() emits disconnected, so a client that lingers too long is cleaned up through
    // onClientDisconnected() like the rest.
    connect(&m_lingerTimer, &QTimer::timeout, m_client, &QTcpSocket::abort);
}

void RelayConnection::onClientReadable()
{
    switch (m_phase) {
    case Phase::Head:
        readHead();
        break;
    case Phase::LocalBody:
        readLocalBody();
        break;
    case Phase::Forwarding:
        pumpRequest();
        break;
    case Phase::Waiting:
        break; // left in the socket until needed
    case Phase::Closing:
        m_client->readAll(); // nobody is going to read it
        break;
    }
}

void RelayConnection::onClientDisconnected()
{
    // Entering Closing turns a late answer(), such as a registration result, into a no-op. The
    // socket is deleted later because its own signal is still being delivered.
    m_lingerTimer.stop();
    dropUpstream();
    m_phase = Phase::Closing;
    m_client->deleteLater();
}

void RelayConnection::readHead()
{
    // Everything the socket holds is read: readyRead comes again only for new
    // bytes, not for those left in the socket's buffer.
    qsizetype end = m_in.indexOf("\r\n\r\n");
    while (end < 0 && m_in.size() <= kMaxHeadBytes) {
        const QByteArray more = m_client->read(kMaxHeadBytes);
        if (more.isEmpty())
            break;
        m_in += more;
        end = m_in.indexOf("\r\n\r\n");
    }
    // The limit is the head's own size: whether its end came in the same read
    // as the bytes past the limit must not decide.
    if (end < 0 ? m_in.size() > kMaxHeadBytes : end + 4 > kMaxHeadBytes) {
        fail(431, QStringLiteral("Request head too large"));
        return;
    }
    if (end < 0)
        return;
    m_request = HttpHead {};
    const bool parsed = HttpHead::parseRequest(m_in.left(end), &m_request);
    // What stays in m_in is the start of the body or the next request.
    m_in.remove(0, end + 4);
    if (!parsed) {
        fail(400, QStringLiteral("Malformed request"));
        return;
    }
    m_keepAlive = m_request.keepAlive();
    const qint64 length = m_request.contentLength();
    if (m_request.hasHeader("Transfer-Encoding") && !m_request.isChunked()) {
        // Without chunked framing the body's end is unknown: refuse rather than guess.
        fail(400, QStringLiteral("Unsupported Transfer-Encoding"));
        return;
    }
    // Chunked framing is tested before the length, so a Content-Length beside it is not used;
    // onUpstreamConnected() drops that field so the agent sees one framing only.
    if (m_request.isChunked()) {
        m_requestReader = BodyReader(BodyReader::Framing::Chunked, 0);
    } else if (length == -2) {
        fail(400, QStringLiteral("Malformed Content-Length"));
        return;
    } else {
        // Both an absent length (-1) and a length of 0 mean a request without a body.
        m_requestReader = BodyReader(length > 0 ? BodyReader::Framing::Length : BodyReader::Framing::None, length);
    }
    route();
}

void RelayConnection::route()
{
    const QByteArray path = m_request.target.split('?').value(0);
    // Paths under /_relay belong to the relay even when an agent header is present; "/_relayed"
    // does not match and goes on below.
    if (path == "/_relay" || path.startsWith("/_relay/")) {
        m_phase = Phase::LocalBody;
        m_localBody.clear();
        // The body may have come with the head and may raise no further readyRead, so it is read
        // at once.
        readLocalBody();
        return;
    }
    const QString agentId = QString::fromUtf8(m_request.header(kAgentHeader)).trimmed();
    if (agentId.isEmpty()) {
        if (path == "/" && m_request.method == "GET") {
            answer(200, {{QStringLiteral("service"), QStringLiteral("velstrom-relay")}}, false);
            return;
        }
        fail(401, QStringLiteral("X-Velstrom-Agent-Id names no agent"));
        return;
    }
    // A malformed id is not looked up and gets the same 503 as an unknown one.
    const auto base = AgentDirectory::validAgentId(agentId) ? m_server->directory().find(agentId) : std::nullopt;
    if (!base) {
        fail(503, QStringLiteral("Agent %1 is not connected to the relay").arg(agentId));
        return;
    }
    startForwarding(*base);
}

void RelayConnection::readLocalBody()
{
    // Relay requests are small: gather them, up to a cap.
    for (;;) {
        const QByteArray more = m_client->read(kReadChunk);
        m_in += more;
        // take() runs even after an empty read, because m_in can already hold the whole body.
        const BodyReader::Result result = m_requestReader.take(m_in, &m_localBody);
        if (result == BodyReader::Result::Malformed || m_localBody.size() > kMaxLocalBody) {
            fail(result == BodyReader::Result::Malformed ? 400 : 413,
                QStringLiteral("Malformed or oversized request body"));
            return;
        }
        if (result == BodyReader::Result::Done)
            break;
        if (more.isEmpty())
            return; // wait for the rest
    }
    // While the registration is pending, further client bytes stay in the socket, so a pipelined
    // request cannot start before this one is answered.
    m_phase = Phase::Waiting;
    handleLocal();
}

void RelayConnection::handleLocal()
{
    const QByteArray path = m_request.target.split('?').value(0);
    if (path != "/_relay/register") {
        fail(404, QStringLiteral("No such relay endpoint"));
        return;
    }
    if (m_request.method != "POST") {
        fail(405, QStringLiteral("Use POST for /_relay/register"));
        return;
    }
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(m_localBody, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(400, QStringLiteral("The body must be a JSON object"));
        return;
    }
    const QString agentId = doc.object().value(QStringLiteral("agent_id")).toString();
    const auto base = AgentDirectory::loopbackBase(doc.object().value(QStringLiteral("base")).toString());
    if (!AgentDirectory::validAgentId(agentId)) {
        fail(400, QStringLiteral("agent_id must be 1 to 128 letters, digits or _.:-"));
        return;
    }
    if (!base) {
        fail(400,
            QStringLiteral(
                "base must be an http URL on a loopback address with a port, such as http://127.0.0.1:5000"));
        return;
    }
    // Only a successful registration asks to keep the client connection; answer() still applies
    // its own conditions.
    m_server->registerAgent(
        agentId, *base, this, [this](int status, const QJsonObject &result) { answer(status, result, status == 200); });
}

void RelayConnection::startForwarding(const QUrl &base)
{
    m_phase = Phase::Forwarding;
    // These fields belong to one exchange, and a kept client connection can go through several, so
    // they are reset before the new socket can signal.
    m_upIn.clear();
    m_upstreamClosed = false;
    m_responseHeadSent = false;
    m_responseDone = false;
    m_upstream = new QTcpSocket(this);
    m_upstream->setReadBufferSize(kSocketBuffer);
    connect(m_upstream, &QTcpSocket::connected, this, &RelayConnection::onUpstreamConnected);
    connect(m_upstream, &QTcpSocket::readyRead, this, &RelayConnection::pumpResponse);
    connect(m_upstream, &QTcpSocket::bytesWritten, this, &RelayConnection::pumpRequest);
    connect(m_upstream, &QTcpSocket::disconnected, this, &RelayConnection::onUpstreamGone);
    // A refused connection raises an error but no disconnected signal, so it is reported from
    // here. A normal close by the agent does raise disconnected and is left to that signal.
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            onUpstreamGone();
    });
    m_connectTimer.start(m_server->connectTimeoutMs());
    const QString path = base.path();
    // The registered path goes in front: base path "/api" and target "/v1?x=1" become
    // "/api/v1?x=1".
    m_request.target = path.toUtf8() + m_request.target;
    m_upstream->connectToHost(base.host(), quint16(base.port()));
}

void RelayConnection::onUpstreamConnected()
{
    m_connectTimer.stop();
    m_upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    HeaderList fields = m_request.endToEndHeaders();
    // endToEndHeaders() removed Transfer-Encoding, but the body is sent on in chunks, so the field
    // is put back and a competing length taken out.
    if (m_requestReader.framing() == BodyReader::Framing::Chunked) {
        fields.removeIf(
            [](const auto &field) { return field.first.compare("Content-Length", Qt::CaseInsensitive) == 0; });
        fields.append({QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked")});
    }
    // One exchange per agent connection; the client's connection is kept separately.
    fields.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    m_upstream->write(
        m_request.method + ' ' + m_request.target + " HTTP/1.1\r\n" + HttpHead::serializeFields(fields) + "\r\n");
    // Body bytes that came with the head, or while connecting, are already waiting and may bring
    // no new readyRead.
    pumpRequest();
}

void RelayConnection::pumpRequest()
{
    // The client may send its body before the agent has accepted; until then the bytes wait in
    // m_in and the socket.
    if (m_phase != Phase::Forwarding || !m_upstream || m_upstream->state() != QAbstractSocket::ConnectedState)
        return;
    const bool chunked = m_requestReader.framing() == BodyReader::Framing::Chunked;
    while (!m_requestReader.done()) {
        // A slow agent stops the reading here, and the full client buffer then slows the client.
        if (m_upstream->bytesToWrite() > kHighWater)
            return; // resumed by the agent side's bytesWritten
        const QByteArray more = m_client->read(kReadChunk);
        m_in += more;
        QByteArray payload;
        const BodyReader::Result result = m_requestReader.take(m_in, &payload);
        // Chunks are cut anew from whatever has arrived, so their sizes may differ from the
        // client's. An empty payload is skipped because encodeChunk() would turn it into the last
        // chunk.
        if (!payload.isEmpty())
            m_upstream->write(chunked ? encodeChunk(payload) : payload);
        if (result == BodyReader::Result::Malformed) {
            fail(400, QStringLiteral("Malformed chunked body"));
            return;
        }
        // Written once: from now on done() is true and later calls do not enter the loop.
        if (result == BodyReader::Result::Done && chunked)
            m_upstream->write(encodeChunk({}));
        if (result == BodyReader::Result::Done || more.isEmpty())
            return; // more is resumed by the client's readyRead
    }
}

// Returns true once the final head has been written to the client. False means either that more
// bytes are needed or that fail() has already run, which the caller tells apart by m_phase.
bool RelayConnection::readResponseHead()
{
    for (;;) {
        const qsizetype end = m_upIn.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_upIn.size() > kMaxHeadBytes) {
                fail(502, QStringLiteral("The agent's answer has an oversized head"));
                return false;
            }
            const QByteArray more = m_upstream->read(kReadChunk);
            if (more.isEmpty())
                return false;
            // Whatever follows the head in this read stays in m_upIn for the body reader.
            m_upIn += more;
            continue;
        }
        HttpHead response;
        const bool parsed = HttpHead::parseResponse(m_upIn.left(end), &response);
        m_upIn.remove(0, end + 4);
        const qint64 length = response.contentLength();
        // Codings other than chunked alone could not be passed on unchanged.
        const bool unknownCoding = response.hasHeader("Transfer-Encoding") && !response.isChunked();
        // 101 would switch protocols, which this request and answer exchange cannot carry. A
        // malformed length is tolerated beside chunked framing, since that field is removed below.
        if (!parsed || response.status == 101 || unknownCoding || (length == -2 && !response.isChunked())) {
            fail(502, QStringLiteral("The agent's answer is not valid HTTP"));
            return false;
        }
        HeaderList fields = response.endToEndHeaders();
        if (response.status < 200) {
            // An interim answer (100 Continue) goes through; the real one follows.
            m_client->write("HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n"
                + HttpHead::serializeFields(fields) + "\r\n");
            continue;
        }
        using Framing = BodyReader::Framing;
        // These answers have no body even when they announce a length, so waiting for one would
        // hang; the Content-Length field itself still passes.
        const bool noBody = m_request.method == "HEAD" || response.status == 204 || response.status == 304;
        const Framing framing = noBody ? Framing::None
            : response.isChunked()     ? Framing::Chunked
            : length >= 0              ? Framing::Length
                                       : Framing::UntilClose;
        m_responseReader = BodyReader(framing, length);
        // A body that ends with the agent's close is re-framed as chunks, so the client's
        // connection can outlive it. HTTP/1.0 has no chunked coding, so there the close itself
        // must mark the end and keep-alive is switched off.
        m_chunkToClient
            = framing == Framing::Chunked || (framing == Framing::UntilClose && m_request.version != "HTTP/1.0");
        if (framing == Framing::UntilClose && !m_chunkToClient)
            m_keepAlive = false;
        if (m_chunkToClient) {
            fields.removeIf(
                [](const auto &field) { return field.first.compare("Content-Length", Qt::CaseInsensitive) == 0; });
            fields.append({QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked")});
        }
        // The client may keep its connection only when the whole request was read.
        fields.append({QByteArrayLiteral("Connection"),
            m_keepAlive ? QByteArrayLiteral("keep-alive") : QByteArrayLiteral("close")});
        m_client->write("HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n"
            + HttpHead::serializeFields(fields) + "\r\n");
        m_responseHeadSent = true;
        // Without a body, or with a length of 0, nothing more will arrive to trigger the end.
        // finishResponse() clears m_upstream, so the caller must look at m_responseDone before
        // touching it.
        if (m_responseReader.done())
            finishResponse();
        return true;
    }
}

void RelayConnection::pumpResponse()
{
    if (m_phase != Phase::Forwarding || !m_upstream)
        return;
    if (!m_responseHeadSent && !readResponseHead()) {
        // The phase is checked because readResponseHead() may have failed and answered already.
        if (m_upstreamClosed && m_phase == Phase::Forwarding)
            fail(502, QStringLiteral("The agent closed the connection without answering"));
        return;
    }
    while (!m_responseDone && m_phase == Phase::Forwarding) {
        // A slow client stops the reading here, so at most about this much, plus one read, is
        // queued for it.
        if (m_client->bytesToWrite() > kHighWater)
            return; // resumed by the client's bytesWritten
        const QByteArray more = m_upstream->read(kReadChunk);
        m_upIn += more;
        QByteArray payload;
        const BodyReader::Result result = m_responseReader.take(m_upIn, &payload);
        if (!payload.isEmpty())
            m_client->write(m_chunkToClient ? encodeChunk(payload) : payload);
        // A body framed by the close ends when the agent has gone and a read brings nothing; the
        // empty read matters, since bytes received before the close may still be in the socket.
        const bool ended = result == BodyReader::Result::Done
            || (more.isEmpty() && m_upstreamClosed && m_responseReader.framing() == BodyReader::Framing::UntilClose);
        if (ended) {
            if (m_chunkToClient)
                m_client->write(encodeChunk({}));
            finishResponse();
            return;
        }
        if (result == BodyReader::Result::Malformed || (more.isEmpty() && m_upstreamClosed)) {
            // Cut short: the client must not take a partial body for a whole one.
            qCWarning(lcRelay) << "agent answer cut short or malformed";
            // The last chunk is left out on purpose, and a Content-Length body stays short, so the
            // client can see that the answer is incomplete.
            closeClient();
            return;
        }
        if (more.isEmpty())
            return; // resumed by the agent side's readyRead
    }
}

void RelayConnection::onUpstreamGone()
{
    // Both errorOccurred and disconnected can report the same end; the flag lets only the first
    // one through.
    if (!m_upstream || m_upstreamClosed)
        return;
    m_upstreamClosed = true;
    m_connectTimer.stop();
    // With nothing received there is no answer to pass on. Otherwise pumpResponse() delivers what
    // is left and judges whether it was complete.
    if (!m_responseHeadSent && m_upstream->bytesAvailable() == 0 && m_upIn.isEmpty()) {
        fail(502, QStringLiteral("The agent could not be reached: %1").arg(m_upstream->errorString()));
        return;
    }
    pumpResponse();
}

void RelayConnection::finishResponse()
{
    m_responseDone = true;
    dropUpstream();
    // An agent may answer before it has the whole request. The unread rest of that body would then
    // be taken for the next request head, so the connection closes instead.
    if (!m_requestReader.done() || !m_keepAlive) {
        closeClient();
        return;
    }
    // Ready for the next request on this connection.
    m_phase = Phase::Head;
    m_request = HttpHead {};
    // A pipelined request that is already here raises no new readyRead. The queued call starts it
    // after the current handler has returned, not from inside it.
    if (!m_in.isEmpty() || m_client->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &RelayConnection::onClientReadable, Qt::QueuedConnection);
}

void RelayConnection::answer(int status, const QJsonObject &body, bool keepAlive)
{
    if (m_phase == Phase::Closing)
        return; // the client has gone, or has had its last answer
    // Keeping the connection takes three things: this answer allows it, the client wants it, and
    // the request body has been read to its end.
    const bool keep = keepAlive && m_keepAlive && m_requestReader.done();
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The length counts the bytes of the encoded JSON, so non-ASCII text in a message is framed
    // correctly.
    m_client->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size())
        + (keep ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + json);
    if (!keep) {
        closeClient();
        return;
    }
    m_phase = Phase::Head;
    m_request = HttpHead {};
    if (!m_in.isEmpty() || m_client->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &RelayConnection::onClientReadable, Qt::QueuedConnection);
}

void RelayConnection::fail(int status, const QString &message)
{
    // The agent goes first, so none of its signals can add to the output once the error is
    // written.
    dropUpstream();
    if (m_responseHeadSent) {
        closeClient(); // too late for an error answer
        return;
    }
    // "online": false marks the answer as the relay's, not an agent's.
    answer(
        status, {{QStringLiteral("ok"), false}, {QStringLiteral("online"), false}, {QStringLiteral("error"), message}});
}

void RelayConnection::closeClient()
{
    dropUpstream();
    // Several paths can lead here for one connection; only the first starts the linger timer.
    if (m_phase == Phase::Closing)
        return;
    m_phase = Phase::Closing;
    if (m_client->state() != QAbstractSocket::ConnectedState) {
        m_client->disconnectFromHost();
        return;
    }
    // Closing while the client still sends would reset the connection, and
    // the reset can destroy the answer before the client reads it. So the
    // answer goes out, then only the sending side closes; what still comes is
    // dropped until the client closes too, or the linger time is over.
    m_lingerTimer.start(m_server->lingerMs());
    m_client->readAll();
    // If the queue is already empty no bytesWritten will come, so the shutdown is tried directly.
    shutdownWhenFlushed();
}

void RelayConnection::shutdownWhenFlushed()
{
    // Bytes still in Qt's queue could not be sent after the shutdown. Those already handed to the
    // system are delivered before the end of the stream.
    if (m_client->bytesToWrite() > 0 || m_client->state() != QAbstractSocket::ConnectedState)
        return; // again on the next bytesWritten
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(m_client->socketDescriptor()), SD_SEND);
#else
    ::shutdown(int(m_client->socketDescriptor()), SHUT_WR);
#endif
}

void RelayConnection::dropUpstream()
{
    m_connectTimer.stop();
    if (!m_upstream)
        return;
    // Signals are cut before abort(), which would otherwise emit disconnected and re-enter
    // onUpstreamGone(). Deletion is deferred because the call may come from one of this socket's
    // own signals.
    m_upstream->disconnect(this);
    m_upstream->abort();
    m_upstream->deleteLater();
    m_upstream = nullptr;
}

} // namespace velstrom::relay
