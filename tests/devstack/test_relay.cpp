// velstrom-relay over real HTTP: registration, forwarding and streaming.
#include "relay_server.h"

#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace velstrom;
using namespace velstrom::testing;
using velstrom::relay::RelayServer;
using Reply = FakeHttpServer::Reply;

namespace {
// Runs an event loop until the condition holds or the time is up, since sockets and servers owned
// by the test make progress through that loop. The condition is checked before, during and once
// more after the wait, so it must tolerate being called again after it has been true. The result
// is that last check, which also covers a condition met just at the timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    // The loop is the timer's context object, so a timeout still pending when this function
    // returns is dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// Registration asks the base for /ping and compares the agent_id in the answer, so a fake agent
// needs this reply before it can be registered.
void answerPing(FakeHttpServer &agent, const QString &agentId)
{
    agent.on("GET", QStringLiteral("/ping"),
        Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("agent_id"), agentId}}));
}

// The fixed seed gives the same bytes on each run. Whole 32-bit words are filled, size / 4 of
// them, so the size must be a multiple of four; otherwise the last one to three bytes stay
// uninitialized. The callers pass 24 MiB and 12 MiB.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// An agent that shows what it has received so far and answers only when told.
class StreamingAgent : public QObject {
public:
    // Port 0 lets the system pick a free port, which base() then reports. One newConnection signal
    // may stand for several sockets, hence the inner loop. Each connection gets its own buffer,
    // kept alive by the lambda that uses it.
    explicit StreamingAgent(QString agentId)
        : m_agentId(std::move(agentId))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { onRead(socket, buffer); });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Counts the body bytes of the latest request other than /ping. The bytes themselves are
    // thrown away, and the count starts afresh with each new request head.
    qint64 bodyReceived = 0;
    // The latest request's head without its closing blank line. Its last field therefore has no
    // line break after it, which matters when searching for a field.
    QByteArray head;

    // Needs a request whose head has already arrived, because the connection is null until then.
    // The full length is declared here even if the body follows in several pieces.
    void sendHead(qint64 length)
    {
        m_connection->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n");
    }
    // May be called repeatedly; the pieces together should add up to the length given to
    // sendHead().
    void sendBody(qint64 length) { m_connection->write(QByteArray(length, 'r')); }
    // Answers every request (but /ping) with these raw bytes, then closes.
    QByteArray scriptedAnswer;

private:
    // Works in two phases per connection. Bytes are gathered until the head is complete; after
    // that the connection is remembered and further bytes are just counted.
    void onRead(QTcpSocket *socket, const std::shared_ptr<QByteArray> &buffer)
    {
        if (socket == m_connection) {
            bodyReceived += socket->readAll().size();
            return;
        }
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        // A head can arrive in several reads, so an incomplete one stays in the buffer until the
        // next readyRead.
        if (end < 0)
            return;
        // Registration probes are answered at once and not remembered as the current connection,
        // so they leave head and bodyReceived alone and work even when a broken answer is
        // scripted.
        if (buffer->startsWith("GET /ping ")) {
            const QByteArray body
                = QJsonDocument(QJsonObject {{QStringLiteral("agent_id"), m_agentId}}).toJson(QJsonDocument::Compact);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
            return;
        }
        m_connection = socket;
        head = buffer->left(end);
        // The read that completed the head may have brought the first body bytes along. With 154
        // bytes buffered and the blank line at 100, 154 - 100 - 4 leaves 50.
        bodyReceived = buffer->size() - end - 4;
        // With no script nothing is sent, and the test answers through sendHead() and sendBody()
        // when it is ready. disconnectFromHost() writes out pending data before closing, and that
        // close is what ends an answer without a length.
        if (!scriptedAnswer.isEmpty()) {
            socket->write(scriptedAnswer);
            socket->disconnectFromHost();
        }
    }

    QString m_agentId;
    QTcpServer m_server;
    // Owned by the server, which is the parent of the sockets it hands out.
    QTcpSocket *m_connection = nullptr;
};
} // namespace

// One relay and one fake agent, registered as "pc-a", serve the whole run. Tests that need an
// agent to misbehave, stop or stream register another one under an id of its own, so "pc-a" stays
// usable.
class TestRelay : public QObject {
    Q_OBJECT

private:
    // Goes through the program's HTTP client and returns error statuses as ordinary responses.
    // Routing headers are left to the caller, since several tests depend on leaving out or
    // altering the agent id.
    HttpResponse send(
        const QByteArray &method, const QString &pathAndQuery, std::optional<QByteArray> body, HttpHeaders headers)
    {
        HttpRequest request;
        request.method = method;
        request.url = QUrl(m_relay->origin() + pathAndQuery);
        request.headers = std::move(headers);
        request.body = std::move(body);
        request.timeout = std::chrono::seconds(30);
        return runTask(m_http.send(request), 60000);
    }

    // Returns the raw response so that tests can check refusals as well as successes.
    HttpResponse registerAgent(const QJsonObject &body)
    {
        return send("POST", QStringLiteral("/_relay/register"), QJsonDocument(body).toJson(QJsonDocument::Compact),
            {{"Content-Type", "application/json"}});
    }

    HttpResponse registerAgent(const QString &agentId, const QString &base)
    {
        return registerAgent({{QStringLiteral("agent_id"), agentId}, {QStringLiteral("base"), base}});
    }

    // Sends raw bytes and reads until the relay closes the connection.
    QByteArray rawExchange(const QByteArray &request)
    {
        // Connecting does not block, and the request written right after it is buffered until the
        // connection stands. The state leaves Unconnected as soon as connectToHost() is called, so
        // the wait below does not end before it has begun.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_relay->port());
        socket.write(request);
        QByteArray answer;
        // Ends when the relay closes. A request that is expected to succeed should therefore carry
        // "Connection: close", or the call lasts until the timeout and returns what has come so
        // far.
        spinUntil([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        return answer + socket.readAll();
    }

    // Declared before the client that holds a pointer to it, so it is built first and destroyed
    // last.
    QNetworkAccessManager m_nam;
    HttpClient m_http {&m_nam};
    std::unique_ptr<RelayServer> m_relay;
    FakeHttpServer m_agent;

private Q_SLOTS:
    void initTestCase()
    {
        RelayServer::Options options;
        // The system picks the port, and origin() and port() give the real one once the relay
        // listens.
        options.port = 0;
        options.probeTimeoutMs = 2000;
        m_relay = std::make_unique<RelayServer>(options);
        QString error;
        QVERIFY2(m_relay->listen(&error), qPrintable(error));
        QVERIFY(m_agent.listen());
        // The ping reply has to be in place before the registration below, which probes the agent
        // and succeeds if the id matches.
        answerPing(m_agent, QStringLiteral("pc-a"));
        // 67108864 bytes, well above the 24 MiB upload in largeBodiesCrossIntact, whose hash the
        // agent computes from the body it holds.
        m_agent.setBodyCap(64 << 20);
        QCOMPARE(registerAgent(QStringLiteral("pc-a"), m_agent.baseUrl()).status, 200);
    }

    // Called after initTestCase, so the shared agent's port is known and can be used in the rows.
    void registrationRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QString port = QString::number(m_agent.port());
        auto reg = [](const QString &id, const QString &base) {
            return QJsonDocument(QJsonObject {{QStringLiteral("agent_id"), id}, {QStringLiteral("base"), base}})
                .toJson(QJsonDocument::Compact);
        };
        QTest::newRow("https base") << reg(QStringLiteral("pc-x"), QStringLiteral("https://127.0.0.1:") + port) << 400;
        QTest::newRow("LAN base") << reg(QStringLiteral("pc-x"), QStringLiteral("http://192.168.1.5:5000")) << 400;
        QTest::newRow("named host") << reg(QStringLiteral("pc-x"), QStringLiteral("http://example.com:5000")) << 400;
        QTest::newRow("no port") << reg(QStringLiteral("pc-x"), QStringLiteral("http://127.0.0.1")) << 400;
        QTest::newRow("query in base") << reg(
            QStringLiteral("pc-x"), QStringLiteral("http://127.0.0.1:%1/?a=1").arg(port))
                                       << 400;
        QTest::newRow("empty id") << reg(QString(), QStringLiteral("http://127.0.0.1:") + port) << 400;
        QTest::newRow("id with a slash") << reg(QStringLiteral("a/b"), QStringLiteral("http://127.0.0.1:") + port)
                                         << 400;
        // A form-style body in place of JSON, though it names an id that is registered.
        QTest::newRow("not JSON") << QByteArray("agent_id=pc-a") << 400;
        // The base must answer /ping as the agent it claims to be.
        QTest::newRow("another agent's base")
            << reg(QStringLiteral("pc-x"), QStringLiteral("http://127.0.0.1:") + port) << 400;
        // The address is well formed, but no probe can succeed there.
        QTest::newRow("nothing listening") << reg(QStringLiteral("pc-x"), FakeHttpServer::refusingUrl()) << 400;
    }

    void registrationRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const HttpResponse response
            = send("POST", QStringLiteral("/_relay/register"), body, {{"Content-Type", "application/json"}});
        QCOMPARE(response.status, status);
        QVERIFY(!QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toString().isEmpty());
        // A refusal must leave no trace: besides the error status, the id the rows try to claim
        // may not appear in the directory.
        QVERIFY(!m_relay->directory().find(QStringLiteral("pc-x")));
    }

    void aRunningAgentKeepsItsRegistration()
    {
        // Held by pointer so that this agent can be shut down in the middle of the test while the
        // second one keeps running.
        auto first = std::make_unique<FakeHttpServer>();
        FakeHttpServer impostor;
        QVERIFY(first->listen());
        QVERIFY(impostor.listen());
        answerPing(*first, QStringLiteral("pc-b"));
        answerPing(impostor, QStringLiteral("pc-b"));
        QCOMPARE(registerAgent(QStringLiteral("pc-b"), first->baseUrl()).status, 200);
        // The second agent answers /ping with the right id, so the probe alone would accept it.
        // The conflict arises because the registered agent still runs, and the directory must go
        // on pointing to it.
        QCOMPARE(registerAgent(QStringLiteral("pc-b"), impostor.baseUrl()).status, 409);
        QCOMPARE(m_relay->directory().find(QStringLiteral("pc-b"))->toString(), first->baseUrl());
        // Once the first agent is gone, a restarted one may take the id over.
        first.reset();
        // The same request that just got 409. What changed in between is that the first agent has
        // stopped, so the relay has to judge the holder anew on each such attempt.
        QCOMPARE(registerAgent(QStringLiteral("pc-b"), impostor.baseUrl()).status, 200);
        QCOMPARE(m_relay->directory().find(QStringLiteral("pc-b"))->toString(), impostor.baseUrl());
    }

    // The statuses include 401, 404 and 500 from the agent itself, which must reach the client as
    // they are and not be replaced by an error of the relay's own.
    void forwardsUnchanged_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("GET with a query")
            << QByteArray("GET") << QStringLiteral("/games?refresh=1") << QByteArray() << 200;
        // The escaped slash has to survive. Decoding it would turn the target into
        // /macros/run/m/1, a different path.
        QTest::newRow("POST with JSON") << QByteArray("POST") << QStringLiteral("/macros/run/m%2F1")
                                        << QByteArray(R"({"a":[1,2]})") << 201;
        QTest::newRow("DELETE answered 404")
            << QByteArray("DELETE") << QStringLiteral("/macros/delete/x") << QByteArray() << 404;
        QTest::newRow("agent's own 401") << QByteArray("GET") << QStringLiteral("/stats") << QByteArray() << 401;
        QTest::newRow("agent's own 500") << QByteArray("POST") << QStringLiteral("/orvo/chat") << QByteArray("{}")
                                         << 500;
    }

    void forwardsUnchanged()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Reply reply = Reply::text(status, "answer of " + target.toUtf8(), "application/x-agent");
        reply.headers.append({QByteArrayLiteral("X-Agent-Reply"), QByteArrayLiteral("kept")});
        m_agent.on(method, target, reply);
        // Clears what earlier tests sent, so the count of one below refers to this request.
        m_agent.clearRequests();
        const HttpHeaders headers {{"Authorization", "Bearer agent-token-1"}, {"X-Velstrom-Agent-Id", "pc-a"},
            {"X-Velstrom-Client", "desktop"}, {"Content-Type", "application/json"}};
        // GET is sent without a body, while DELETE carries an empty one.
        const HttpResponse response
            = send(method, target, method == "GET" ? std::nullopt : std::optional<QByteArray>(body), headers);

        QCOMPARE(response.status, status);
        QCOMPARE(response.body, "answer of " + target.toUtf8());
        QCOMPARE(response.header("Content-Type"), QByteArray("application/x-agent"));
        QCOMPARE(response.header("X-Agent-Reply"), QByteArray("kept"));
        // Checked before first() is called: a failed comparison returns from the test, so the list
        // is not read when empty.
        QCOMPARE(m_agent.requests().size(), 1);
        const FakeHttpServer::Request seen = m_agent.requests().first();
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.target, target);
        QCOMPARE(seen.body, body);
        // Covers the agent id header as well: the relay routes by it but still passes it on,
        // together with the client's own Authorization.
        for (const auto &[name, value] : headers)
            QCOMPARE(seen.header(name), value);
    }

    void dropsOnlyHopByHopHeaders()
    {
        m_agent.clearRequests();
        // X-Hop is an ordinary field that counts as hop-by-hop because Connection names it. The
        // "close" next to it makes the relay end the connection, which rawExchange() waits for.
        const QByteArray answer = rawExchange(
            "GET /stats HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-a\r\nConnection: close, X-Hop\r\n"
            "X-Hop: secret\r\nKeep-Alive: timeout=5\r\nProxy-Authorization: Basic eA==\r\nX-End: kept\r\n\r\n");
        // This 401 matches the reply forwardsUnchanged scripted for GET /stats on the shared
        // agent, and the request count below shows that the request did reach the agent.
        QVERIFY2(answer.startsWith("HTTP/1.1 401 "), answer.constData());
        QCOMPARE(m_agent.requests().size(), 1);
        const FakeHttpServer::Request seen = m_agent.requests().first();
        QCOMPARE(seen.header("X-End"), QByteArray("kept"));
        // Host keeps the client's value; it is not rewritten to the agent's address.
        QCOMPARE(seen.header("Host"), QByteArray("relay"));
        QVERIFY(!seen.hasHeader("X-Hop"));
        QVERIFY(!seen.hasHeader("Keep-Alive"));
        QVERIFY(!seen.hasHeader("Proxy-Authorization"));
    }

    void unknownBodyFramingIsRefused()
    {
        m_agent.clearRequests();
        // The body has neither a length nor chunked framing, so there is no telling where it ends.
        // The request is refused before the agent sees any of it.
        const QByteArray answer = rawExchange(
            "POST /notify HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-a\r\nTransfer-Encoding: gzip\r\n\r\nxyz");
        QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.constData());
        QVERIFY(m_agent.requests().isEmpty());
    }

    // Whatever the relay reads it writes out again: a head it could not pass on
    // cleanly is refused, never passed on as it came.
    void unclearRequestHeadsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        // Left open on purpose: each row adds its faulty field, the framing and the blank line
        // that ends the head.
        const QByteArray start = "POST /notify HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-a\r\n";
        // A reader that takes a lone carriage return for a line end would see X-Injected as a
        // field of its own, while another would not.
        QTest::newRow("bare CR before a field") << start + "\rX-Injected: 1\r\nContent-Length: 0\r\n\r\n";
        QTest::newRow("field name not a token") << start + "X(y): z\r\nContent-Length: 0\r\n\r\n";
        // The literal is split because a hex escape takes in every hex digit that follows, so
        // "\x01b" would be one character instead of two.
        QTest::newRow("control byte in a value") << start
                + "X-Note: a\x01"
                  "b\r\nContent-Length: 0\r\n\r\n";
        QTest::newRow("control byte in the target") << QByteArray("GET /a\x7f"
                                                                  "b HTTP/1.1\r\nX-Velstrom-Agent-Id: pc-a\r\n\r\n");
        // Refused although both values agree and match the five bytes sent.
        QTest::newRow("the same length twice") << start + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello";
        // Number parsers often accept a leading plus, but a length must consist of digits alone.
        QTest::newRow("a signed length") << start + "Content-Length: +5\r\n\r\nhello";
        // The chunks themselves are well formed, so it is the extra coding in the list that leads
        // to the refusal.
        QTest::newRow("a coding before chunked")
            << start + "Transfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    }

    void unclearRequestHeadsAreRefused()
    {
        QFETCH(QByteArray, request);
        m_agent.clearRequests();
        const QByteArray answer = rawExchange(request);
        QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.constData());
        // The status alone would not show whether the head was passed on first, so the agent's
        // request list must be empty too.
        QVERIFY(m_agent.requests().isEmpty());
    }

    // The same kinds of fault as in requests, now in the agent's answer. The client is not to
    // blame for these, so the expected status is 502 rather than 400.
    void unclearAnswerHeadsGiveBadGateway_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("bare CR before a field")
            << QByteArray("HTTP/1.1 200 OK\r\n\rX-Injected: 1\r\nContent-Length: 2\r\n\r\nok");
        QTest::newRow("control byte in the reason") << QByteArray("HTTP/1.1 200 O\x0b"
                                                                  "K\r\nContent-Length: 2\r\n\r\nok");
        QTest::newRow("the same length twice")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok");
        QTest::newRow("a coding before chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
    }

    void unclearAnswerHeadsGiveBadGateway()
    {
        QFETCH(QByteArray, raw);
        StreamingAgent agent(QStringLiteral("pc-unclear"));
        agent.scriptedAnswer = raw;
        // The id is reused by each row with a new agent on a new port. That works because the
        // previous row's agent is gone by then, and a stopped agent's id may be taken over. The
        // scripted fault does not disturb the probe, since /ping is answered separately.
        QCOMPARE(registerAgent(QStringLiteral("pc-unclear"), agent.base()).status, 200);
        const QByteArray answer
            = rawExchange("GET /stats HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-unclear\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 502 "), answer.constData());
        // Nothing of the refused head may show up in the answer the relay gives in its place.
        QVERIFY(!answer.contains("X-Injected"));
    }

    // Fields named in any Connection field are the hop's own, in either direction.
    void everyConnectionFieldNamesHopByHopFields()
    {
        StreamingAgent agent(QStringLiteral("pc-hops"));
        // Two separate Connection fields, each naming one field. A relay that read just the first
        // or the last of them would let the other field through.
        agent.scriptedAnswer
            = "HTTP/1.1 200 OK\r\nConnection: X-Agent-First\r\nConnection: X-Agent-Second\r\n"
              "X-Agent-First: 1\r\nX-Agent-Second: 2\r\nX-Agent-End: kept\r\nContent-Length: 2\r\n\r\nok";
        QCOMPARE(registerAgent(QStringLiteral("pc-hops"), agent.base()).status, 200);
        const QByteArray answer = rawExchange(
            "GET /stats HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-hops\r\nConnection: X-First\r\n"
            "Connection: close, X-Second\r\nX-First: 1\r\nX-Second: 2\r\nX-End: kept\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
        // Searched without a line break at the end, because the stored head stops before its final
        // one and this may be the last field.
        QVERIFY(agent.head.contains("\r\nX-End: kept"));
        QVERIFY2(!agent.head.contains("X-First") && !agent.head.contains("X-Second"), agent.head.constData());
        QVERIFY(answer.contains("\r\nX-Agent-End: kept\r\n"));
        QVERIFY2(!answer.contains("X-Agent-First") && !answer.contains("X-Agent-Second"), answer.constData());
        // "close" in the second Connection field counts as well.
        QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    }

    // The limit holds for the head however its bytes arrive. All at once, an
    // unfinished head is in the socket already, so no further readyRead would
    // come; a finished one used to pass when its end came in the same read.
    void theHeadLimitHoldsHoweverTheHeadArrives_data()
    {
        // The two rows nearest the limit enclose it: a finished head of 61440 + 28 + 23 = 61491
        // bytes passes, while an unfinished one of 65536 + 28 = 65564 is refused.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        const QByteArray head = "GET /stats HTTP/1.1\r\nX-Pad: ";
        QTest::newRow("over, unfinished") << head + QByteArray(64 * 1024, 'p') << QByteArray("431");
        const QByteArray end = "\r\nConnection: close\r\n\r\n";
        QTest::newRow("over, finished") << head + QByteArray(70 * 1024, 'p') + end << QByteArray("431");
        // Carries no agent id, so the 401 is the relay's answer to a missing id. Getting that far
        // shows that the head itself was accepted.
        QTest::newRow("within") << head + QByteArray(60 * 1024, 'p') + end << QByteArray("401");
    }
    void theHeadLimitHoldsHoweverTheHeadArrives()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const QByteArray answer = rawExchange(request);
        // The message is cut to 200 bytes to keep a failure readable.
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status + " "), answer.left(200).constData());
    }

    // Refused at its head while its body is still coming: a close with unread
    // bytes would reset the connection and take the answer with it.
    void theAnswerReachesAClientStillSending()
    {
        const int connectionsBefore = m_relay->connectionCount(); // the test's own kept-alive ones
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, m_relay->port());
        QVERIFY(client.waitForConnected(10000));
        // 4194304 bytes, queued in full before the event loop runs, so plenty is still on its way
        // when the relay refuses the unknown agent.
        constexpr qint64 size = 4 << 20;
        client.write("POST /files/receive_peer HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-unknown\r\n"
                     "Content-Length: "
            + QByteArray::number(size) + "\r\n\r\n" + QByteArray(size, 'u'));
        QByteArray answer;
        // Waits for the close and collects the answer as it comes. The 503 checked afterwards
        // proves that it was not lost when the connection ended.
        QVERIFY(spinUntil([&] {
            answer += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }));
        answer += client.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 503 "), answer.left(300).constData());
        // The relay must let go of its side as well. At most, not exactly, the earlier count is
        // expected, since kept-alive connections may end in the meantime.
        QVERIFY(spinUntil([&] { return m_relay->connectionCount() <= connectionsBefore; }));
    }

    void aClientThatNeverClosesIsLetGoAfterTheLingerTime()
    {
#ifdef Q_OS_UNIX
        // A relay of its own, so that the linger time can be short and the connection count can be
        // expected to reach exactly zero.
        RelayServer::Options options;
        options.port = 0;
        options.lingerMs = 100;
        RelayServer relay(options);
        QString error;
        QVERIFY2(relay.listen(&error), qPrintable(error));
        // A bare socket: it reads the answer and its end, but never closes its side.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // Closes the descriptor on each way out of the test, including the early return of a
        // failed check.
        const auto closeLater = qScopeGuard([fd] { ::close(fd); });
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(relay.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // This blocking call can complete before the relay's event loop runs, because the system
        // finishes the handshake for a listening socket by itself.
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const QByteArray request = "GET /stats HTTP/1.1\r\nX-Velstrom-Agent-Id: pc-nobody\r\n\r\n";
        QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
        QByteArray answer;
        // The read must not block, or the relay in the same event loop could not answer. A result
        // of -1 means nothing has come yet and polling goes on; 0 means the relay has ended its
        // side, and it is returned again on the final check in spinUntil().
        QVERIFY(spinUntil([&] {
            char buffer[4096];
            const ssize_t read = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (read > 0)
                answer.append(buffer, read);
            return read == 0;
        }));
        QVERIFY2(answer.startsWith("HTTP/1.1 503 "), answer.constData());
        // The descriptor is still open here, so the client has not closed. The relay has to drop
        // the connection by its own timer, set to 100 ms, and five seconds leave ample margin.
        QVERIFY(spinUntil([&] { return relay.connectionCount() == 0; }, 5000));
#else
        QSKIP("needs a bare socket");
#endif
    }

    void chunkedRequestBodiesArriveWhole()
    {
        // The agent echoes the body as it received it, so the answer shows whether the chunks were
        // put together correctly.
        m_agent.on("POST", QStringLiteral("/notify"),
            [](const FakeHttpServer::Request &request) { return Reply::text(200, request.body); });
        // Chunks of 5 and 7 bytes make the 12 bytes "hello, relay". The ";ext=1" is a chunk
        // extension and may not end up in the body.
        const QByteArray answer = rawExchange(
            "POST /notify HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-a\r\nTransfer-Encoding: chunked\r\n"
            "Connection: close\r\n\r\n5\r\nhello\r\n7;ext=1\r\n, relay\r\n0\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
        // The body must follow the blank line directly, with no chunk sizes in between.
        QVERIFY2(answer.endsWith("\r\n\r\nhello, relay"), answer.constData());
    }

    // Three ways of marking the end of the same 15-byte text. In the chunked row, 6 bytes "stream"
    // and 9 bytes "ed answer" add up to it.
    void agentAnswersInAnyFramingArriveWhole_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("chunked") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
            "6\r\nstream\r\n9;x=y\r\ned answer\r\n0\r\n\r\n");
        // Neither a length nor chunks are given, so the end of the body is the agent closing the
        // connection, which StreamingAgent does after writing its script.
        QTest::newRow("until close") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nstreamed answer");
        // The interim 100 head has to be passed over; the status the client sees must come from
        // the second head.
        QTest::newRow("after 100 Continue")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nstreamed answer");
    }

    void agentAnswersInAnyFramingArriveWhole()
    {
        QFETCH(QByteArray, raw);
        StreamingAgent agent(QStringLiteral("pc-framing"));
        agent.scriptedAnswer = raw;
        QCOMPARE(registerAgent(QStringLiteral("pc-framing"), agent.base()).status, 200);
        const HttpResponse response
            = send("GET", QStringLiteral("/stats"), std::nullopt, {{"X-Velstrom-Agent-Id", "pc-framing"}});
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("streamed answer"));
        // A cut-short answer is never passed off as a whole one.
        agent.scriptedAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part";
        bool failed = false;
        // The agent promises 100 bytes, sends 9 and closes. The client may report this as a
        // network error or as a shorter body; both count as noticing it. A body of 100 bytes would
        // mean the gap had been filled.
        try {
            failed = send("GET", QStringLiteral("/stats"), std::nullopt, {{"X-Velstrom-Agent-Id", "pc-framing"}})
                         .body.size()
                != 100;
        } catch (const NetworkError &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // An empty value stands for leaving the header out altogether, which the test does by not
    // appending it.
    void missingOrUnknownAgentsFailTheCandidate_data()
    {
        QTest::addColumn<QByteArray>("agentId");
        QTest::newRow("no header") << QByteArray();
        QTest::newRow("unknown agent") << QByteArray("pc-unknown");
        // Contains a slash, like the id refused at registration, and ends in the name of an agent
        // that does exist.
        QTest::newRow("invalid id") << QByteArray("../pc-a");
    }

    void missingOrUnknownAgentsFailTheCandidate()
    {
        QFETCH(QByteArray, agentId);
        HttpHeaders headers {{"Authorization", "Bearer t"}};
        if (!agentId.isEmpty())
            headers.append({"X-Velstrom-Agent-Id", agentId});
        const HttpResponse response = send("GET", QStringLiteral("/stats"), std::nullopt, headers);
        // The agent client walks on for 401, 403 and 5xx.
        QVERIFY2(response.status == 401 || response.status >= 500, QByteArray::number(response.status).constData());
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        // Compared as a JSON value, so a missing field fails as well; toBool() would read that as
        // false and let it pass.
        QCOMPARE(body.value(QStringLiteral("online")), QJsonValue(false));
        QVERIFY(!body.value(QStringLiteral("error")).toString().isEmpty());
    }

    // The agent is registered and then stopped, so the relay knows its address but cannot get an
    // answer there. That gives 502, while an id it does not know gives 503.
    void anAgentThatStoppedGivesBadGateway()
    {
        auto gone = std::make_unique<FakeHttpServer>();
        QVERIFY(gone->listen());
        answerPing(*gone, QStringLiteral("pc-gone"));
        QCOMPARE(registerAgent(QStringLiteral("pc-gone"), gone->baseUrl()).status, 200);
        gone.reset();
        const HttpResponse response
            = send("GET", QStringLiteral("/stats"), std::nullopt, {{"X-Velstrom-Agent-Id", "pc-gone"}});
        QCOMPARE(response.status, 502);
    }

    void largeBodiesCrossIntact()
    {
        // 25165824 bytes. The agent replies with the size and a SHA-256 of what arrived, so the
        // upload can be checked without sending it back.
        const QByteArray upload = patterned(24 << 20);
        m_agent.on("POST", QStringLiteral("/files/receive_peer"), [](const FakeHttpServer::Request &request) {
            return Reply::json(200,
                {{QStringLiteral("size"), request.bodySize},
                    {QStringLiteral("sha"),
                        QString::fromLatin1(
                            QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex())}});
        });
        const HttpResponse sent = send("POST", QStringLiteral("/files/receive_peer"), upload,
            {{"X-Velstrom-Agent-Id", "pc-a"}, {"Content-Type", "multipart/form-data; boundary=x"}});
        QCOMPARE(sent.status, 200);
        const QJsonObject result = QJsonDocument::fromJson(sent.body).object();
        QCOMPARE(result.value(QStringLiteral("size")).toInteger(), upload.size());
        QCOMPARE(result.value(QStringLiteral("sha")).toString(),
            QString::fromLatin1(QCryptographicHash::hash(upload, QCryptographicHash::Sha256).toHex()));

        // The other direction, 12582912 bytes, is compared in full against the bytes the agent was
        // given to serve.
        const QByteArray download = patterned(12 << 20);
        m_agent.on("GET", QStringLiteral("/phone/photos/file/1"), Reply::text(200, download, "image/jpeg"));
        const HttpResponse fetched
            = send("GET", QStringLiteral("/phone/photos/file/1"), std::nullopt, {{"X-Velstrom-Agent-Id", "pc-a"}});
        QCOMPARE(fetched.status, 200);
        QVERIFY(fetched.body == download);
    }

    // Holds back the rest of each body until its first part has come out at the far end. A relay
    // that collected a body before passing it on would wait for bytes not yet sent, and
    // spinUntil() would time out.
    void bodiesAreStreamedNotGathered()
    {
        StreamingAgent agent(QStringLiteral("pc-stream"));
        QCOMPARE(registerAgent(QStringLiteral("pc-stream"), agent.base()).status, 200);
        constexpr qint64 total = 16 << 20;
        constexpr qint64 part = 2 << 20;

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, m_relay->port());
        client.write(
            "POST /files/receive_peer HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-stream\r\nContent-Length: "
            + QByteArray::number(total) + "\r\n\r\n");
        // Sends 2097152 of the 16777216 bytes announced in the head.
        client.write(QByteArray(part, 'u'));
        // The agent sees the first part while the rest has not even been sent.
        QVERIFY(spinUntil([&] { return agent.bodyReceived >= part; }));
        QVERIFY(agent.head.startsWith("POST /files/receive_peer HTTP/1.1"));
        // The remaining 14680064 bytes. Requiring the exact total afterwards shows that none were
        // lost or added.
        client.write(QByteArray(total - part, 'u'));
        QVERIFY(spinUntil([&] { return agent.bodyReceived == total; }));

        // The answer flows back the same way.
        agent.sendHead(total);
        // Again just the first 2 MiB of the declared length, so the client has to receive them
        // while the agent still holds the rest.
        agent.sendBody(part);
        QByteArray answer;
        // Takes in what has arrived and returns how many bytes follow the head, or 0 while the
        // head is incomplete. The answer accumulates outside the lambda, so calling it repeatedly
        // gives a growing count.
        auto bodyBytes = [&] {
            answer += client.readAll();
            const qsizetype end = answer.indexOf("\r\n\r\n");
            return end < 0 ? qint64(0) : qint64(answer.size() - end - 4);
        };
        QVERIFY(spinUntil([&] { return bodyBytes() >= part; }));
        QVERIFY(answer.startsWith("HTTP/1.1 200 "));
        agent.sendBody(total - part);
        // An exact match works because the count includes everything after the head: chunk sizes
        // or other framing added on the way would make it too high.
        QVERIFY(spinUntil([&] { return bodyBytes() == total; }));
    }

    void theProgramAnnouncesItsPort()
    {
        QProcess process;
        // With port 0 the real port is not known beforehand; the line the program prints is where
        // the test learns it.
        process.start(QStringLiteral(VELSTROM_RELAY_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(process.waitForStarted());
        // Waits for a complete line, since reading earlier could return half of the address.
        QVERIFY(spinUntil([&] { return process.canReadLine(); }));
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        // Anchored at both ends, so the line may hold nothing else. The captured group is the
        // origin used for the request below.
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("^velstrom-relay listening on (http://127\\.0\\.0\\.1:\\d+)$"))
                  .match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        HttpRequest request;
        request.url = QUrl(match.captured(1) + u'/');
        request.timeout = std::chrono::seconds(10);
        // The request names no agent and still gets 200, so the relay answers its root path
        // itself.
        QCOMPARE(runTask(m_http.send(request)).status, 200);
        process.kill();
        // Waits for the killed process to end, so that the QProcess object is not destroyed while
        // it is still running.
        process.waitForFinished();
    }
};

// Provides main() with a QCoreApplication, whose event loop the relay, the fake agents and the
// sockets all depend on.
QTEST_GUILESS_MAIN(TestRelay)
#include "test_relay.moc"
