// The relay's forwarding over real loopback sockets: a client sends the
// input's request bytes to an in-process relay, which forwards them to a fake
// agent that answers with the input's answer bytes. Besides the sanitizers'
// reports, these are findings: a head the relay emits that is not clean
// HTTP, a well-formed request or answer that arrives altered or not at all,
// a relay that sits on a whole request, and anything left behind once the
// client has gone (connections, agent sockets, descriptors, registrations).
//
// Input: "<scenario>[ <KiB>]\n<client bytes>\n=== agent ===\n<answer bytes>".
// The number pads the client's first head with a field of that many KiB, so
// heads near and over the relay's limit need no huge inputs. Both sides write
// in pieces whose sizes come from their bytes, as fuzz_devstack_http reads.
#include "fuzz_input.h"

#include "agent_directory.h"
#include "relay_server.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

using namespace velstrom;

namespace {

using Field = QPair<QByteArray, QByteArray>;
using Fields = QList<Field>;

// ---------------------------------------------------------------------------
// A strict HTTP/1.1 reader of our own, independent of the relay's: what it
// accepts is unambiguous, so the relay must pass it on unchanged, and what the
// relay emits must pass it.
namespace strict {

enum class State { Partial, Whole, Invalid };

struct Message {
    QByteArray method;
    QByteArray target;
    int status = 0;
    Fields fields;
    QByteArray body;
    bool chunked = false;
    qsizetype size = 0; // bytes the message took, when whole
};

bool isTchar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c));
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTchar(c))
            return false;
    }
    return true;
}

// Field values and reason phrases: visible characters, spaces, tabs, obs-text.
bool isFieldText(const QByteArray &text)
{
    for (const char c : text) {
        const uchar u = uchar(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

QByteArray trimmed(QByteArray value)
{
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    return value;
}

QList<QByteArray> valuesOf(const Fields &fields, const QByteArray &name)
{
    QList<QByteArray> values;
    for (const auto &[key, value] : fields) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

bool parseField(const QByteArray &line, Fields *fields)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.left(colon)))
        return false;
    const QByteArray value = trimmed(line.mid(colon + 1));
    if (!isFieldText(value))
        return false;
    fields->append({line.left(colon), value});
    return true;
}

bool parseStartLine(const QByteArray &line, bool response, Message *m)
{
    if (response) {
        if (!(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) || line.size() < 12)
            return false;
        const QByteArray code = line.mid(9, 3);
        for (const char c : code) {
            if (c < '0' || c > '9')
                return false;
        }
        if (line.size() > 12 && (line.at(12) != ' ' || !isFieldText(line.mid(13))))
            return false;
        m->status = code.toInt();
        return m->status >= 100 && m->status != 101;
    }
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(1).startsWith('/')
        || !(parts.at(2) == "HTTP/1.1" || parts.at(2) == "HTTP/1.0"))
        return false;
    for (const char c : parts.at(1)) {
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
            return false;
    }
    m->method = parts.at(0);
    m->target = parts.at(1);
    return true;
}

State readChunked(const QByteArray &bytes, qsizetype pos, Message *m)
{
    for (;;) {
        const qsizetype eol = bytes.indexOf("\r\n", pos);
        if (eol < 0)
            return bytes.indexOf('\n', pos) >= 0 ? State::Invalid : State::Partial;
        const QByteArray line = bytes.mid(pos, eol - pos);
        const qsizetype semicolon = line.indexOf(';');
        const QByteArray size = semicolon < 0 ? line : line.left(semicolon);
        if (size.isEmpty() || size.size() > 15 || !isFieldText(line) || line.contains('\r'))
            return State::Invalid;
        bool ok = false;
        const qint64 length = size.toLongLong(&ok, 16);
        for (const char c : size) {
            if (!std::isxdigit(uchar(c)))
                return State::Invalid;
        }
        if (!ok)
            return State::Invalid;
        pos = eol + 2;
        if (length == 0)
            break;
        if (bytes.size() - pos < length + 2)
            return State::Partial;
        if (bytes.mid(pos + length, 2) != "\r\n")
            return State::Invalid;
        m->body += bytes.mid(pos, length);
        pos += length + 2;
    }
    for (;;) { // trailer fields, then the blank line
        const qsizetype eol = bytes.indexOf("\r\n", pos);
        if (eol < 0)
            return bytes.indexOf('\n', pos) >= 0 ? State::Invalid : State::Partial;
        const QByteArray line = bytes.mid(pos, eol - pos);
        pos = eol + 2;
        if (line.isEmpty())
            break;
        Fields trailers;
        if (line.contains('\r') || !parseField(line, &trailers))
            return State::Invalid;
    }
    m->size = pos;
    return State::Whole;
}

// One message from `from`. A response's framing also depends on the
// request's method; `closed` says whether the sender has finished the stream.
State parse(
    const QByteArray &bytes, qsizetype from, bool response, const QByteArray &requestMethod, bool closed, Message *m)
{
    *m = Message {};
    const qsizetype end = bytes.indexOf("\r\n\r\n", from);
    if (end < 0) {
        // A bare CR or LF already seen in the head is invalid however it goes on.
        const QByteArray seen = bytes.mid(from).replace("\r\n", "");
        return seen.contains('\r') || seen.contains('\n') ? State::Invalid : State::Partial;
    }
    const QList<QByteArray> lines = bytes.mid(from, end - from).split('\n');
    QList<QByteArray> clean;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                return State::Invalid;
            line.chop(1);
        }
        if (line.contains('\r'))
            return State::Invalid;
        clean.append(line);
    }
    if (!parseStartLine(clean.value(0), response, m))
        return State::Invalid;
    for (qsizetype i = 1; i < clean.size(); ++i) {
        if (!parseField(clean.at(i), &m->fields))
            return State::Invalid;
    }
    const QList<QByteArray> codings = valuesOf(m->fields, "Transfer-Encoding");
    const QList<QByteArray> lengths = valuesOf(m->fields, "Content-Length");
    if (codings.size() > 1 || (codings.size() == 1 && codings.first().toLower() != "chunked")
        || (!codings.isEmpty() && !lengths.isEmpty()) || lengths.size() > 1)
        return State::Invalid;
    qint64 length = -1;
    if (!lengths.isEmpty()) {
        const QByteArray &text = lengths.first();
        if (text.isEmpty() || text.size() > 15)
            return State::Invalid;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return State::Invalid;
        }
        length = text.toLongLong();
    }
    const qsizetype bodyAt = end + 4;
    const bool noBody
        = response && (m->status < 200 || m->status == 204 || m->status == 304 || requestMethod == "HEAD");
    if (noBody) {
        m->size = bodyAt - from;
        return State::Whole;
    }
    if (!codings.isEmpty()) {
        m->chunked = true;
        const State state = readChunked(bytes, bodyAt, m);
        if (state == State::Whole)
            m->size -= from;
        return state;
    }
    if (length >= 0) {
        if (bytes.size() - bodyAt < length)
            return State::Partial;
        m->body = bytes.mid(bodyAt, length);
        m->size = bodyAt + length - from;
        return State::Whole;
    }
    if (!response) {
        m->size = bodyAt - from;
        return State::Whole;
    }
    m->body = bytes.mid(bodyAt);
    m->size = bytes.size() - from;
    return closed ? State::Whole : State::Partial;
}

// A response with the interim (1xx) ones before it.
struct Exchange {
    QList<Message> interim;
    Message final;
};

// On a partial answer whose head is whole, `final` has that head.
State parseResponse(const QByteArray &bytes, const QByteArray &requestMethod, bool closed, Exchange *exchange)
{
    qsizetype at = 0;
    for (;;) {
        Message m;
        const State state = parse(bytes, at, true, requestMethod, closed, &m);
        if (state != State::Whole) {
            exchange->final = m;
            return state;
        }
        at += m.size;
        if (m.status >= 200) {
            exchange->final = m;
            return State::Whole;
        }
        exchange->interim.append(m);
    }
}

// The fields a proxy passes on: all but the hop-by-hop ones, including those
// any Connection field names.
Fields endToEnd(const Fields &fields)
{
    QList<QByteArray> hop {"connection", "keep-alive", "proxy-connection", "proxy-authenticate", "proxy-authorization",
        "te", "trailer", "transfer-encoding", "upgrade"};
    for (const QByteArray &value : valuesOf(fields, "Connection")) {
        for (const QByteArray &name : value.split(','))
            hop.append(trimmed(name).toLower());
    }
    Fields kept;
    for (const auto &field : fields) {
        if (!hop.contains(field.first.toLower()))
            kept.append(field);
    }
    return kept;
}

} // namespace strict

// ---------------------------------------------------------------------------

enum class Scenario { Forward, Early, KeepOpen, AgentGone, ClientGone, Register, RegisterChunked };
constexpr const char *kScenarios[] = {
    "forward", // the agent answers once the request is whole (or nothing moves), then ends its side
    "early", // the agent answers as soon as it has the head, before the body
    "keep-open", // like forward, but the agent never closes: the framing must end the answer
    "agent-gone", // the agent writes its answer, then drops the connection
    "client-gone", // the client drops the connection right after its bytes
    "register", // the client bytes are a registration's JSON body
    "register-chunked", // the same with a chunked body
};
const QByteArray kSeparator = "\n=== agent ===\n";
constexpr qint64 kRelayHeadLimit = 64 * 1024;
constexpr int kMaxPadKiB = 256;

struct Case {
    Scenario scenario = Scenario::Forward;
    int padKiB = 0;
    QByteArray client;
    QByteArray answer;
};

Case caseOf(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QList<QByteArray> words = (newline < 0 ? bytes : bytes.left(newline)).split(' ');
    const QByteArray rest = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    Case c;
    constexpr int count = int(std::size(kScenarios));
    c.scenario = Scenario(bytes.isEmpty() ? 0 : uchar(bytes.at(0)) % count);
    for (int i = 0; i < count; ++i) {
        if (words.value(0) == kScenarios[i])
            c.scenario = Scenario(i);
    }
    c.padKiB = qBound(0, words.value(1).toInt(), kMaxPadKiB);
    const qsizetype split = rest.indexOf(kSeparator);
    c.client = split < 0 ? rest : rest.left(split);
    c.answer = split < 0 ? QByteArray() : rest.mid(split + kSeparator.size());
    return c;
}

QList<QByteArray> piecesOf(const QByteArray &bytes)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype piece = 1 + uchar(bytes.at(at)) % 64;
        pieces.append(bytes.mid(at, piece));
        at += piece;
    }
    return pieces;
}

// ---------------------------------------------------------------------------

int g_activity = 0; // bumped by every socket event the harness sees

// Line ends as they are, other control bytes and non-ASCII as \xNN.
QByteArray printable(const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (c == '\n' || (u >= 0x20 && u < 0x7f))
            text += c;
        else if (c == '\r')
            text += "\\r";
        else
            text += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return text;
}

[[noreturn]] void finding(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "\n==fuzz_relay== %s\n%s\n", what, printable(detail.left(4000)).constData());
    std::fflush(stderr);
    std::abort();
}

// Runs the event loop until two passes in a row find nothing to do. On
// loopback a write is readable on the other side as soon as it returns, so a
// quiet loop means every side waits for another.
void settle()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    int quiet = 0;
    for (int pass = 0; pass < 20000 && quiet < 2; ++pass) {
        const int before = g_activity;
        bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        busy = busy || g_activity != before;
        quiet = busy ? 0 : quiet + 1;
    }
}

void onePass()
{
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
}

// A check that fails gets a second look for a while, so that a slow moment of
// the machine is not taken for a stall.
bool holds(const std::function<bool()> &check, int ms = 2000)
{
    if (check())
        return true;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QTimer wake;
        wake.start(5);
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (check())
            return true;
    }
    return false;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// ---------------------------------------------------------------------------

struct Peer {
    QTcpSocket *socket = nullptr;
    QByteArray received;
    QByteArray sent;
    QList<QByteArray> pieces;
    qsizetype next = 0;
    bool answering = false; // agent side: its answer has begun
    bool finished = false; // all pieces written and the scenario's ending done
    bool closed = false; // the other side closed the connection

    void watch()
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] {
            received += socket->readAll();
            ++g_activity;
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [] { ++g_activity; });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
            received += socket->readAll();
            closed = true;
            ++g_activity;
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this] {
            received += socket->readAll();
            closed = closed || socket->state() != QAbstractSocket::ConnectedState;
            ++g_activity;
        });
    }

    bool connected() const { return socket->state() == QAbstractSocket::ConnectedState && !closed; }

    // Pieces go out as they are written, not held back for a pending
    // acknowledgement: the checks run once the loop is quiet.
    void sendAtOnce() { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); }

    // Writes the next piece and hands it to the kernel at once, so the other
    // side can read it before the piece after it.
    bool writeNext()
    {
        if (next >= pieces.size() || !connected())
            return false;
        const QByteArray &piece = pieces.at(next++);
        socket->write(piece);
        socket->flush();
        sent += piece;
        return true;
    }
};

// A connection the fake agent accepted; it goes with its link.
struct AgentLink : Peer {
    ~AgentLink() { delete socket; }
};

struct Harness {
    std::unique_ptr<relay::RelayServer> relay;
    QTcpServer agentServer;
    QUrl agentBase;
    int refusingSocket = -1; // bound, never listening: connections to it are refused
    quint16 refusingPort = 0;
    int baselineDescriptors = 0;
    int baselineAgents = 0;

    Scenario scenario = Scenario::Forward;
    QByteArray answer;
    std::vector<std::unique_ptr<AgentLink>> agentLinks;
};

Harness *g_harness = nullptr;

QByteArray pingAnswer()
{
    const QByteArray body = R"({"status":"ok","agent_id":"pc-1"})";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

bool registering(Scenario s)
{
    return s == Scenario::Register || s == Scenario::RegisterChunked;
}

// The agent's side of one step: at most one piece per connection.
bool agentStep()
{
    Harness &h = *g_harness;
    bool acted = false;
    for (const auto &link : h.agentLinks) {
        Peer &peer = *link;
        if (peer.finished)
            continue;
        if (!peer.answering) {
            strict::Message request;
            const strict::State state = strict::parse(peer.received, 0, false, {}, peer.closed, &request);
            const bool hasHead = peer.received.contains("\r\n\r\n");
            const bool ready
                = registering(h.scenario) || h.scenario == Scenario::Early ? hasHead : state != strict::State::Partial;
            if (ready) {
                peer.answering = true;
                peer.pieces = piecesOf(registering(h.scenario) ? pingAnswer() : h.answer);
            }
        }
        if (!peer.answering)
            continue;
        if (peer.writeNext()) {
            acted = true;
            continue;
        }
        if (peer.socket->bytesToWrite() > 0 && peer.connected()) {
            acted = peer.socket->flush() || acted; // no progress: the relay is not reading
            continue;
        }
        peer.finished = true;
        acted = true;
        if (!peer.connected() || h.scenario == Scenario::KeepOpen)
            continue;
        if (h.scenario == Scenario::AgentGone) {
            peer.socket->abort();
            peer.closed = true;
            continue;
        }
        // Ends only our side and goes on reading, as an HTTP server closes:
        // a full close with unread bytes would reset the answer away.
        ::shutdown(int(peer.socket->socketDescriptor()), SHUT_WR);
    }
    return acted;
}

struct Client : Peer {
    bool gone = false;

    bool step(Scenario scenario)
    {
        if (writeNext())
            return true;
        if (scenario == Scenario::ClientGone && !gone) {
            gone = true;
            socket->abort();
            return true;
        }
        return false;
    }
};

// A registration probes the base it names, and fuzzed ports must not reach
// whatever else listens on this machine: outside the register scenarios the
// path is made one the relay does not know (same length, same pieces).
QList<QByteArray> clientPieces(const Case &c)
{
    QByteArray bytes = c.client;
    bytes.replace("/_relay/register", "/_relay/registe_");
    if (c.padKiB == 0)
        return piecesOf(bytes);
    const qsizetype lineEnd = bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n') + 1;
    QList<QByteArray> pieces = piecesOf(bytes.left(lineEnd));
    pieces.append("X-Pad: " + QByteArray(c.padKiB * 1024, 'p') + "\r\n");
    pieces.append(piecesOf(bytes.mid(lineEnd)));
    return pieces;
}

// A registration body whose base, if the relay would take it, points at the
// fake agent (see clientPieces).
QByteArray vettedRegistration(const QByteArray &body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return body;
    QJsonObject object = document.object();
    const auto base = relay::AgentDirectory::loopbackBase(object.value(QStringLiteral("base")).toString());
    if (!base)
        return body;
    QUrl url = *base;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(g_harness->agentBase.port());
    QString text = url.toString();
    const auto again = relay::AgentDirectory::loopbackBase(text);
    if (!again || again->host() != QStringLiteral("127.0.0.1") || again->port() != g_harness->agentBase.port())
        text = QStringLiteral("not a base");
    object.insert(QStringLiteral("base"), text);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray registrationRequest(const QByteArray &body, bool chunked)
{
    QByteArray request = "POST /_relay/register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!chunked)
        return request + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    request += "Transfer-Encoding: chunked\r\n\r\n";
    for (const QByteArray &piece : piecesOf(body))
        request += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    return request + "0\r\n\r\n";
}

QByteArray describe(const Client &client)
{
    QByteArray text = "client sent " + QByteArray::number(client.sent.size()) + " bytes:\n" + client.sent.left(1500)
        + "\nclient received" + (client.closed ? " (closed)" : "") + ":\n" + client.received.left(1500);
    for (const auto &link : g_harness->agentLinks)
        text
            += "\nagent link received" + QByteArray(link->closed ? " (closed)" : "") + ":\n" + link->received.left(800);
    return text;
}

// What the relay should do with the client's first request, when the
// strict reader takes it whole.
struct Expectation {
    bool whole = false;
    strict::Message request;
    QByteArray basePath; // forwarded to the fake agent under this path
    bool forwarded = false;
    int status = 0; // the relay's own answer otherwise
};

Expectation expectationFor(const QByteArray &sent)
{
    Expectation e;
    e.whole = strict::parse(sent, 0, false, {}, false, &e.request) == strict::State::Whole;
    if (!e.whole)
        return e;
    if (sent.indexOf("\r\n\r\n") + 4 > kRelayHeadLimit) {
        e.status = 431; // however the head's bytes arrived
        return e;
    }
    const QByteArray path = e.request.target.split('?').value(0);
    if (path == "/_relay" || path.startsWith("/_relay/")) {
        e.status = e.request.body.size() > 64 * 1024 ? 413 : 404; // the relay's own, and never registering
        return e;
    }
    const QList<QByteArray> ids = strict::valuesOf(e.request.fields, "X-Velstrom-Agent-Id");
    const QString id = ids.isEmpty() ? QString() : QString::fromUtf8(ids.first()).trimmed();
    if (id == QStringLiteral("pc-1") || id == QStringLiteral("pc-sub")) {
        e.forwarded = true;
        e.basePath = id == QStringLiteral("pc-sub") ? "/sub" : "";
    } else if (id.isEmpty()) {
        e.status = e.request.method == "GET" && path == "/" ? 200 : 401;
    } else {
        e.status = id == QStringLiteral("pc-gone") ? 502 : 503;
    }
    return e;
}

// Every head the relay writes, to the agent or to the client, reads cleanly.
void checkEmittedHeads(const Client &client, const QByteArray &firstMethod)
{
    for (const auto &link : g_harness->agentLinks) {
        strict::Message m;
        const strict::State state = strict::parse(link->received, 0, false, {}, link->closed, &m);
        if (state == strict::State::Invalid)
            finding("the relay sent the agent a request that is not clean HTTP", describe(client));
        if (state == strict::State::Whole && m.size != link->received.size())
            finding("the relay sent the agent more than one request on a connection", describe(client));
    }
    strict::Exchange answer;
    if (strict::parseResponse(client.received, firstMethod, client.closed, &answer) == strict::State::Invalid)
        finding("the relay answered the client with something that is not clean HTTP", describe(client));
}

void checkRequestArrived(const Client &client, const Expectation &e)
{
    const Peer &link = *g_harness->agentLinks.front();
    strict::Message seen;
    if (strict::parse(link.received, 0, false, {}, link.closed, &seen) != strict::State::Whole)
        return; // an early answer may end the exchange before the body is through
    Fields expected = strict::endToEnd(e.request.fields);
    if (e.request.chunked)
        expected.append(Field("Transfer-Encoding", "chunked"));
    expected.append(Field("Connection", "close"));
    if (seen.method != e.request.method || seen.target != e.basePath + e.request.target || seen.fields != expected
        || seen.body != e.request.body)
        finding("the agent got another request than the client sent", describe(client));
}

void checkAnswerArrived(const Client &client, const Expectation &e)
{
    Harness &h = *g_harness;
    const Peer &link = *h.agentLinks.front();
    strict::Exchange given;
    if (!link.finished
        || strict::parseResponse(h.answer, e.request.method, h.scenario != Scenario::KeepOpen, &given)
            != strict::State::Whole)
        return;
    strict::Exchange got;
    if (strict::parseResponse(client.received, e.request.method, client.closed, &got) != strict::State::Whole)
        finding("the agent's whole answer did not reach the client whole", describe(client));
    bool same = got.interim.size() == given.interim.size() && got.final.status == given.final.status
        && got.final.body == given.final.body;
    for (qsizetype i = 0; same && i < given.interim.size(); ++i) {
        same = got.interim.at(i).status == given.interim.at(i).status
            && got.interim.at(i).fields == strict::endToEnd(given.interim.at(i).fields);
    }
    // The relay adds its own Connection field last, and re-chunks bodies it
    // cannot pass on with their length.
    Fields fields = got.final.fields;
    same = same && !fields.isEmpty() && fields.back().first == "Connection";
    if (same)
        fields.removeLast();
    const bool rechunked = !fields.isEmpty() && fields.back() == Field("Transfer-Encoding", "chunked");
    if (rechunked)
        fields.removeLast();
    Fields expected = strict::endToEnd(given.final.fields);
    if (rechunked)
        expected.removeIf([](const auto &field) { return field.first.toLower() == "content-length"; });
    if (!same || fields != expected)
        finding("the client got another answer than the agent sent", describe(client));
}

// A cut-short answer never reaches the client as a whole one.
void checkCutShort(const Client &client, const QByteArray &firstMethod)
{
    Harness &h = *g_harness;
    if (h.agentLinks.empty() || !h.agentLinks.front()->finished)
        return;
    strict::Exchange given;
    if (strict::parseResponse(h.answer, firstMethod, true, &given) != strict::State::Partial
        || given.final.status < 200)
        return; // whole once the agent closes, or no head to pass on
    strict::Exchange got;
    if (strict::parseResponse(client.received, firstMethod, client.closed, &got) == strict::State::Whole
        && got.final.status == given.final.status)
        finding("a cut-short answer reached the client as a whole one", describe(client));
}

// The transfer codings of a message's first head as a lenient reader (the
// relay) sees them, or nothing when the head is not whole.
std::optional<QList<QByteArray>> codingsOf(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    QList<QByteArray> codings;
    for (const QByteArray &line : bytes.left(end).split('\n').mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            for (const QByteArray &coding : line.mid(colon + 1).split(',')) {
                if (!coding.trimmed().isEmpty())
                    codings.append(coding.trimmed().toLower());
            }
        }
    }
    return codings;
}

// A body in a coding the relay does not undo would lose that coding on the
// way: such messages are refused, never passed on.
void checkCodings(const Client &client)
{
    Harness &h = *g_harness;
    const auto unknown = [](const std::optional<QList<QByteArray>> &codings) {
        return codings && !codings->isEmpty() && *codings != QList<QByteArray> {"chunked"};
    };
    if (!h.agentLinks.empty() && unknown(codingsOf(client.sent)))
        finding("the relay passed on a request in a transfer coding it does not undo", describe(client));
    const QByteArray status = h.answer.mid(9, 3);
    if (h.agentLinks.empty() || !h.answer.startsWith("HTTP/1.") || status.startsWith('1') || status == "502"
        || !unknown(codingsOf(h.answer)))
        return;
    if (client.received.startsWith("HTTP/1.1 " + status))
        finding("the relay passed on an answer in a transfer coding it does not undo", describe(client));
}

void runExchange(const Case &c)
{
    Harness &h = *g_harness;
    h.scenario = c.scenario;
    h.answer = c.answer;
    h.agentLinks.clear();

    Client client;
    QTcpSocket socket;
    client.socket = &socket;
    client.watch();
    socket.connectToHost(QHostAddress::LocalHost, h.relay->port());
    settle();
    if (socket.state() != QAbstractSocket::ConnectedState && !holds([&] { return client.connected(); }))
        finding("cannot connect to the relay");
    client.sendAtOnce();
    const bool registration = registering(c.scenario);
    client.pieces = registration
        ? piecesOf(registrationRequest(vettedRegistration(c.client), c.scenario == Scenario::RegisterChunked))
        : clientPieces(c);

    // Both sides write a piece per step; once neither has anything left,
    // waiting agents answer, as an agent would once the relay stops sending.
    for (int round = 0; round < 100000; ++round) {
        bool acted = client.step(c.scenario);
        acted = agentStep() || acted;
        if (acted) {
            onePass();
            continue;
        }
        settle();
        if (agentStep())
            continue;
        bool woke = false;
        for (const auto &link : h.agentLinks) {
            if (!link->answering && !link->finished && !registration) {
                link->answering = true;
                link->pieces = piecesOf(h.answer);
                woke = true;
            }
        }
        if (!woke)
            break;
    }

    if (registration) {
        // The relay probes the base from another thread: wait for its answer.
        strict::Exchange got;
        if (!holds(
                [&] {
                    agentStep();
                    return client.closed
                        || strict::parseResponse(client.received, "POST", false, &got) == strict::State::Whole;
                },
                5000))
            finding("the relay never answered a registration", describe(client));
        checkEmittedHeads(client, "POST");
        if (strict::parseResponse(client.received, "POST", client.closed, &got) == strict::State::Whole
            && !QJsonDocument::fromJson(got.final.body).object().value(QStringLiteral("ok")).isBool())
            finding("a registration's answer is not the relay's JSON", describe(client));
    } else {
        const QByteArray firstMethod = client.sent.left(client.sent.indexOf(' '));
        const bool allSent = client.next == client.pieces.size() && !client.gone;
        // A whole head (or one over the limit) is acted on: answered, refused or
        // forwarded. The relay's own paths take their whole body first.
        const QByteArray firstTarget = client.sent.left(client.sent.indexOf('\n')).split(' ').value(1);
        const QByteArray firstPath = firstTarget.split('?').value(0);
        const bool ownPath = firstPath == "/_relay" || firstPath.startsWith("/_relay/");
        const bool headIsWhole = client.sent.contains("\r\n\r\n") || client.sent.size() > kRelayHeadLimit;
        if (headIsWhole && !ownPath && !client.gone
            && !holds([&] { return client.closed || !client.received.isEmpty() || !h.agentLinks.empty(); }))
            finding("the relay sits on a whole request head", describe(client));
        checkEmittedHeads(client, firstMethod);
        checkCodings(client);
        const Expectation e = expectationFor(client.sent);
        if (e.whole && allSent) {
            if (e.forwarded) {
                if (h.agentLinks.empty())
                    finding("a whole request for a registered agent never reached it", describe(client));
                // Such an agent waits for the whole request before it answers.
                if (c.scenario != Scenario::Early) {
                    strict::Message seen;
                    const Peer &link = *h.agentLinks.front();
                    if (strict::parse(link.received, 0, false, {}, link.closed, &seen) != strict::State::Whole)
                        finding("a whole request reached the agent only in part", describe(client));
                }
                checkRequestArrived(client, e);
                if (c.scenario == Scenario::Forward || c.scenario == Scenario::Early
                    || c.scenario == Scenario::KeepOpen)
                    checkAnswerArrived(client, e);
            } else {
                strict::Exchange got;
                if (!holds([&] {
                        return strict::parseResponse(client.received, e.request.method, client.closed, &got)
                            == strict::State::Whole;
                    }))
                    finding("the relay did not answer a request it cannot forward", describe(client));
                if (got.final.status != e.status)
                    finding("the relay's answer has an unexpected status", describe(client));
            }
        }
        if (!client.gone)
            checkCutShort(client, firstMethod);
    }

    // The client goes; the relay must let go of everything it held for it.
    socket.abort();
    settle();
    const auto allLinksClosed = [&] {
        for (const auto &link : h.agentLinks) {
            if (!link->closed)
                return false;
        }
        return true;
    };
    if (!holds(allLinksClosed))
        finding("the relay kept an agent connection after its client had gone", describe(client));
    if (!holds([&] { return h.relay->connectionCount() == 0; }))
        finding("the relay kept a client connection after its client had gone", describe(client));
    h.agentLinks.clear();
    settle();
    if (h.relay->directory().size() != h.baselineAgents
        || h.relay->directory().find(QStringLiteral("pc-1")) != h.agentBase)
        finding("the registrations changed", describe(client));
    // A few descriptors come and go with Qt's own threads; a leak grows past them.
    if (!holds([&] { return openDescriptors() <= h.baselineDescriptors + 8; }))
        finding("descriptors pile up", QByteArray::number(openDescriptors()));
}

int refusingSocket(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        finding("cannot bind a loopback port");
    *port = ntohs(address.sin_port);
    return fd;
}

void startHarness()
{
    auto *h = new Harness; // lives as long as the process, as the application does
    g_harness = h;
    if (!h->agentServer.listen(QHostAddress::LocalHost, 0))
        finding("the fake agent cannot listen");
    h->agentBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(h->agentServer.serverPort()));
    QObject::connect(&h->agentServer, &QTcpServer::newConnection, [h] {
        while (QTcpSocket *socket = h->agentServer.nextPendingConnection()) {
            auto link = std::make_unique<AgentLink>();
            link->socket = socket;
            link->watch();
            link->sendAtOnce();
            h->agentLinks.push_back(std::move(link));
            ++g_activity;
        }
    });
    h->refusingSocket = refusingSocket(&h->refusingPort);

    // Two agents come from a data folder, as after a restart: one under a
    // path, one whose port refuses connections. The folder goes right after,
    // so fuzzing writes nothing to disk.
    QTemporaryDir data;
    QFile store(data.filePath(QStringLiteral("agents.json")));
    if (!store.open(QIODevice::WriteOnly))
        finding("cannot write the relay's data folder");
    store.write(
        QJsonDocument(QJsonObject {{QStringLiteral("pc-sub"), h->agentBase.toString() + QStringLiteral("/sub")},
                          {QStringLiteral("pc-gone"), QStringLiteral("http://127.0.0.1:%1").arg(h->refusingPort)}})
            .toJson());
    store.close();
    relay::RelayServer::Options options;
    options.port = 0;
    options.dataDir = data.path();
    options.probeTimeoutMs = 1000;
    options.connectTimeoutMs = 5000;
    h->relay = std::make_unique<relay::RelayServer>(options);
    QString error;
    if (!h->relay->listen(&error))
        finding("the relay cannot listen", error.toUtf8());
    data.remove();

    // pc-1 registers itself as agents do.
    const QByteArray body = QJsonDocument(QJsonObject {{QStringLiteral("agent_id"), QStringLiteral("pc-1")},
                                              {QStringLiteral("base"), h->agentBase.toString()}})
                                .toJson(QJsonDocument::Compact);
    Case c;
    c.scenario = Scenario::Register;
    c.client = body;
    h->baselineAgents = 3;
    h->baselineDescriptors = openDescriptors() + 8; // a probe's connection may still be closing
    runExchange(c);
    if (h->relay->directory().size() != 3 || h->relay->directory().find(QStringLiteral("pc-1")) != h->agentBase)
        finding("the fake agent did not get registered");
    h->baselineDescriptors = openDescriptors();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    startHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runExchange(caseOf(data, size));
    return 0;
}
