/*
 * Tests the agent client over real loopback connections. A Fixture starts up to two fake servers,
 * a local agent and a relay, and builds an AgentApi that knows both addresses; a side that should
 * be down gets an address that refuses connections. Tests set replies by method and path, run a
 * call to its end, then check the response or the exception along with the requests each server
 * recorded. The main subject is the walk that asks the local agent first and goes on to the relay
 * for some answers. The rest covers headers, HTML pages in place of answers, timeouts, uploads and
 * size limits.
 */
#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "agent/agent_endpoints.h"
#include "core/errors/velstrom_error.h"
#include "core/velstrom_env.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using namespace std::chrono_literals;
using testing::FakeHttpServer;

namespace {

class FixedCredentials final : public AgentCredentials {
public:
    // Read again at each call, so a test can change the credentials between two requests on the
    // same fixture.
    std::optional<QString> token;
    std::optional<QString> agentId;
    QCoro::Task<std::optional<QString>> agentToken() override { co_return token; }
    QCoro::Task<std::optional<QString>> activeAgentId() override { co_return agentId; }
};

using Reply = FakeHttpServer::Reply;

// A local agent and a relay, both real servers on loopback.
struct Fixture {
    FakeHttpServer local;
    FakeHttpServer relay;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    FixedCredentials credentials;
    std::unique_ptr<VelstromEnv> env;
    std::unique_ptr<AgentApi> api;

    explicit Fixture(bool localListens = true, bool relayListens = true)
    {
        // The flag is tested first, so listen() is not even called for a side meant to be down. A
        // listen() that fails also ends up with the refusing address.
        const QString localBase = localListens && local.listen() ? local.baseUrl() : FakeHttpServer::refusingUrl();
        const QString relayBase = relayListens && relay.listen() ? relay.baseUrl() : FakeHttpServer::refusingUrl();
        env = std::make_unique<VelstromEnv>(QUrl(QStringLiteral("https://app.example")), QUrl(relayBase), localBase);
        api = std::make_unique<AgentApi>(&http, env.get(), &credentials);
    }
};

// AddressSanitizer keeps freed memory in quarantine and pads every block, so
// the peak resident size says nothing there about what a transfer holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool peakMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The call sits in an inner #if because a
// preprocessor without that macro could not parse it on the #elif line.
constexpr bool peakMemoryIsMeaningful = false;
#else
constexpr bool peakMemoryIsMeaningful = true;
#endif
#else
constexpr bool peakMemoryIsMeaningful = true;
#endif

// Gives the highest resident size the process has reached so far, in kB, or -1 where the file or
// its line is missing. The value does not fall when memory is freed, so the difference of two
// readings is the growth of the peak between them.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Read in one go, since files under /proc report a size of zero and a loop on atEnd() could
    // stop at once.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The prefix is six characters long. "VmHWM:   51200 kB" becomes "51200 kB" once cut and
        // trimmed, and its first word gives 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestAgentApi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows spell out when the walk goes on to the relay: after 401, 403 or 503, after an HTML
    // page, and after a 200 whose online member is anything but true. Other answers are final,
    // even 400 and 404. relayAsked tells whether the relay's server saw a request, so it is false
    // when the relay refuses connections.
    void candidateWalk_data()
    {
        QTest::addColumn<int>("localStatus");
        QTest::addColumn<QByteArray>("localBody");
        QTest::addColumn<bool>("relayListens");
        QTest::addColumn<QString>("answeredBy"); // "local", "relay" or "refused"
        QTest::addColumn<bool>("relayAsked");

        // The offline answer is kept while the relay is tried. When the relay cannot be reached,
        // that answer is returned instead of an error.
        QTest::newRow("offline local, relay refuses: local answer")
            << 200 << QByteArray(R"({"online":false})") << false << QStringLiteral("local") << false;
        QTest::newRow("offline local, relay answers")
            << 200 << QByteArray(R"({"online":false})") << true << QStringLiteral("relay") << true;
        QTest::newRow("online local") << 200 << QByteArray(R"({"online":true,"cpu":3})") << true
                                      << QStringLiteral("local") << false;
        QTest::newRow("online as text is not online")
            << 200 << QByteArray(R"({"online":"true"})") << true << QStringLiteral("relay") << true;
        // A missing online member does not mean offline; only a member that is present and not
        // true sends the walk on.
        QTest::newRow("no online member")
            << 200 << QByteArray(R"({"cpu":3})") << true << QStringLiteral("local") << false;
        QTest::newRow("undecodable body accepted")
            << 200 << QByteArray("pong") << true << QStringLiteral("local") << false;
        QTest::newRow("not found is final")
            << 404 << QByteArray(R"({"error":"x"})") << true << QStringLiteral("local") << false;
        QTest::newRow("validation error is final")
            << 400 << QByteArray("{}") << true << QStringLiteral("local") << false;
        QTest::newRow("unauthorised walks on") << 401 << QByteArray("{}") << true << QStringLiteral("relay") << true;
        QTest::newRow("forbidden walks on") << 403 << QByteArray("{}") << true << QStringLiteral("relay") << true;
        QTest::newRow("server error walks on") << 503 << QByteArray("{}") << true << QStringLiteral("relay") << true;
        QTest::newRow("html local walks on, relay answers")
            << 200 << QByteArray("<!DOCTYPE html><html></html>") << true << QStringLiteral("relay") << true;
        // Unlike an offline answer, an HTML page is not kept as a fallback. The relay's refused
        // connection comes last, so that is the error raised.
        QTest::newRow("html local, relay refuses: the last error")
            << 200 << QByteArray("<!DOCTYPE html><html></html>") << false << QStringLiteral("refused") << false;
        QTest::newRow("html from the only listening base")
            << 200 << QByteArray("<html><body>portal</body></html>") << true << QStringLiteral("relay") << true;
    }

    void candidateWalk()
    {
        QFETCH(int, localStatus);
        QFETCH(QByteArray, localBody);
        QFETCH(bool, relayListens);
        QFETCH(QString, answeredBy);
        QFETCH(bool, relayAsked);

        Fixture f(true, relayListens);
        f.local.on("GET", QStringLiteral("/stats"), Reply::text(localStatus, localBody, "application/json"));
        f.relay.on(
            "GET", QStringLiteral("/stats"), Reply::json(200, {{QStringLiteral("via"), QStringLiteral("relay")}}));

        try {
            const HttpResponse response = testing::runTask(f.api->getFirst(QStringLiteral("/stats"), 2s));
            // Of all the bodies in the table and the relay's reply, only the relay's contains the
            // word "relay", so the body shows who answered.
            QCOMPARE(answeredBy, response.body.contains("relay") ? QStringLiteral("relay") : QStringLiteral("local"));
            // A 400 or 404 comes back as a normal response with its status kept, not as an
            // exception.
            if (answeredBy == u"local")
                QCOMPARE(response.status, localStatus);
        } catch (const NetworkError &error) {
            QCOMPARE(answeredBy, QStringLiteral("refused"));
            QCOMPARE(error.kind(), NetworkError::Kind::ConnectionRefused);
        }
        // Holds for every row: the local agent is asked once, first, and not retried.
        QCOMPARE(f.local.count(QStringLiteral("/stats")), 1);
        QCOMPARE(f.relay.count(QStringLiteral("/stats")) == 1, relayAsked);
    }

    void everyCandidateFailingRaisesTheLastError()
    {
        Fixture f(false, false);
        QVERIFY_THROWS_EXCEPTION(NetworkError, testing::runTask(f.api->getFirst(AgentEndpoints::ping, 2s)));

        // The relay's HTML answer is the last error when the local agent is down.
        Fixture portal(false, true);
        portal.relay.on("GET", QStringLiteral("/ping"), Reply::html("<html>Sign in to the hotel Wi-Fi</html>"));
        try {
            testing::runTask(portal.api->getFirst(AgentEndpoints::ping, 2s));
            // Reached only if nothing was thrown.
            QFAIL("an HTML answer was accepted");
        } catch (const VelstromError &error) {
            QCOMPARE(error.code(), QStringLiteral("VL-RELAY-001"));
        }
    }

    void htmlCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("whitespace only") << QByteArray(" \n\t  ") << false;
        QTest::newRow("doctype then html")
            << QByteArray("\n<!DOCTYPE html>\n<html><body>Sign in to Wi-Fi</body></html>") << true;
        // The tag is found in any letter case and after other text, while the "<b>" in the JSON
        // row is not enough to reject a body.
        QTest::newRow("html inside text") << QByteArray("Error: <HTML> portal") << true;
        QTest::newRow("json") << QByteArray(R"({"note":"use <b>"})") << false;
    }

    void htmlCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, rejected);
        try {
            AgentApi::rejectHtmlBody(body);
            QVERIFY(!rejected);
        } catch (const VelstromError &error) {
            QVERIFY(rejected);
            QCOMPARE(error.code(), QStringLiteral("VL-RELAY-001"));
            // The error keeps the whole rejected body as its technical text.
            QCOMPARE(error.technical(), QString::fromUtf8(body));
        }
    }

    void headersAndPaths()
    {
        Fixture f;
        f.local.on("GET", QStringLiteral("/stats"), Reply::json(200, {}));
        f.local.on("POST", QStringLiteral("/notify"), Reply::json(200, {}));

        // With nothing stored, no credential headers even when asked for.
        f.credentials.token = QString();
        f.credentials.agentId = QString();
        // The path has no leading slash here, yet the server must see "/stats".
        testing::runTask(f.api->get(QStringLiteral("stats"), 2s, true, f.local.baseUrl()));
        auto request = f.local.requests().constLast();
        QCOMPARE(request.target, QStringLiteral("/stats"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("X-Velstrom-Client"), QByteArray("desktop"));
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("X-Velstrom-Agent-Id"));

        f.credentials.token = QStringLiteral("token-0123456789abcdef");
        f.credentials.agentId = QStringLiteral("pc-main");
        testing::runTask(f.api->post(QStringLiteral("/notify"), 2s, true, f.local.baseUrl(),
            QJsonObject {{QStringLiteral("title"), QStringLiteral("Hi")}}));
        request = f.local.requests().constLast();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-0123456789abcdef"));
        QCOMPARE(request.header("X-Velstrom-Agent-Id"), QByteArray("pc-main"));
        QCOMPARE(request.json().value(QStringLiteral("title")).toString(), QStringLiteral("Hi"));

        // The token is still stored; the false argument alone keeps it out of the request.
        testing::runTask(f.api->get(QStringLiteral("/stats"), 2s, false, f.local.baseUrl()));
        QVERIFY(!f.local.requests().constLast().hasHeader("Authorization"));
    }

    void insecureBaseIsRefusedBeforeSending()
    {
        Fixture f;
        // The base uses plain http to a host that is not loopback, whereas the other tests use
        // plain http on loopback and are let through. The StateError, not a NetworkError, marks
        // this as a refusal by the client and not a failed connection.
        QVERIFY_THROWS_EXCEPTION(StateError,
            testing::runTask(f.api->get(AgentEndpoints::stats, 2s, true, QStringLiteral("http://203.0.113.5:5000"))));
    }

    void timeoutRaises()
    {
        Fixture f;
        auto slow = Reply::json(200, {});
        // The reply comes after 3000 ms and the call allows 100 ms, so the timeout ends it first.
        slow.delayMs = 3000;
        f.local.on("GET", QStringLiteral("/ping"), slow);
        QVERIFY_THROWS_EXCEPTION(
            NetworkError, testing::runTask(f.api->get(AgentEndpoints::ping, 100ms, false, f.local.baseUrl())));
    }

    void deleteAndPostFirstUseTheWalk()
    {
        Fixture f;
        // The slash in the id "a/b" must travel as %2F, otherwise it would split the id into two
        // path segments. The local 500 then sends the walk on to the relay, which answers 200.
        f.local.on("DELETE", QStringLiteral("/macros/delete/a%2Fb"), Reply::json(500, {}));
        f.relay.on("DELETE", QStringLiteral("/macros/delete/a%2Fb"), Reply::json(200, {{QStringLiteral("ok"), true}}));
        // 409 is final like 400 and 404, so the relay must not see this request.
        f.local.on("POST", QStringLiteral("/custom/add"), Reply::json(409, {}));
        const QString path = AgentEndpoints::withId(AgentEndpoints::macrosDelete, QStringLiteral("a/b"));
        QCOMPARE(testing::runTask(f.api->deleteFirst(path)).status, 200);
        QCOMPARE(testing::runTask(f.api->postFirst(AgentEndpoints::customAdd, QJsonObject {})).status, 409);
        QCOMPARE(f.relay.count(QStringLiteral("/custom/add")), 0);
    }

    void multipartStreamsLargeFilesFromDisk()
    {
        Fixture f;
        // The server runs in the test's own process, so keeping the whole upload would count
        // towards the memory measured below. Only the start of the body is kept, while bodySize
        // still counts all of it.
        f.local.setBodyCap(4096);
        f.local.on("POST", QStringLiteral("/files/receive_peer"),
            Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}}));

        constexpr qint64 fileSize = 256LL * 1024 * 1024;
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(fileSize)); // sparse: cheap to make, full size on the wire
        file.close();

        // Taken just before the upload, so the earlier setup does not count as growth.
        const qint64 before = peakResidentKb();
        AgentMultipartRequest request;
        request.path = AgentEndpoints::filesReceivePeer;
        request.base = f.local.baseUrl();
        request.fields = {{QStringLiteral("grant"), "g-1"}};
        request.files = {{QStringLiteral("file"), file.fileName(), QStringLiteral("report \"final\".bin")}};
        // The fixture's own credentials are unset, so the id and token checked below can only come
        // from these arguments.
        const HttpResponse response = testing::runTask(
            f.api->sendMultipartToAgent(request, QStringLiteral("pc-other"), QStringLiteral("other-token-0123456789")),
            60000);
        // The readings are in kB, so dividing by 1024 gives MiB. Two readings of -1 give 0.
        const qint64 growthMb = (peakResidentKb() - before) / 1024;

        QCOMPARE(response.status, 200);
        const auto received = f.local.requests().constLast();
        // The body is larger than the file because the boundaries, part headers and the grant
        // field come on top.
        QVERIFY(received.bodySize > fileSize);
        QVERIFY(received.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(received.header("Authorization"), QByteArray("Bearer other-token-0123456789"));
        QCOMPARE(received.header("X-Velstrom-Agent-Id"), QByteArray("pc-other"));
        QVERIFY(received.body.contains("name=\"grant\""));
        // The quotes in the file name are escaped with a backslash; unescaped, the first one would
        // end the name early.
        QVERIFY(received.body.contains("filename=\"report \\\"final\\\".bin\""));
        // The file has 256 MiB, so an upload that held it in memory as a whole would go far past
        // 64 MiB.
        if (peakMemoryIsMeaningful)
            QVERIFY2(growthMb < 64, qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(growthMb)));
    }

    void multipartAnswersGetTheHtmlCheck()
    {
        Fixture f;
        f.local.on("POST", QStringLiteral("/files/send_to_mobile"),
            Reply::html("<!DOCTYPE html><html><body>Sign in to Wi-Fi</body></html>"));
        AgentMultipartRequest request;
        request.path = AgentEndpoints::filesSendToMobile;
        request.base = f.local.baseUrl();
        request.fields = {{QStringLiteral("recipient"), "Phone"}};
        try {
            testing::runTask(f.api->sendMultipart(request));
            QFAIL("a portal page was taken for the agent's answer");
        } catch (const VelstromError &error) {
            QCOMPARE(error.code(), QStringLiteral("VL-RELAY-001"));
        }
    }

    // API answers and file answers have their own bounds; an endless answer
    // ends in a failed exchange, never in memory growing without end.
    void answersAreBoundedByCallKind()
    {
        Fixture f;
        // A second client with a 64 KiB bound, used through its own AgentApi; the fixture's client
        // keeps its usual limits.
        HttpClient small(&f.nam, {.maxBodyBytes = 64 * 1024});
        AgentApi api(&small, f.env.get(), &f.credentials);
        auto endless = Reply::text(200, QByteArray(64 * 1024, '7'), "application/json");
        endless.endless = true;
        f.local.on("GET", QStringLiteral("/stats"), endless);
        // At 200 KiB this is over the client's 64 KiB bound, so getFile() succeeds only if file
        // answers get a larger bound of their own.
        f.local.on("GET", QStringLiteral("/phone/photos/file/p1"),
            Reply::text(200, QByteArray(200 * 1024, 'j'), "image/jpeg"));

        // The file first: the endless answer keeps the test's server busy after the cut.
        const HttpResponse file = testing::runTask(api.getFile(
            AgentEndpoints::withId(AgentEndpoints::phonePhotosFile, QStringLiteral("p1")), 20s, f.local.baseUrl()));
        QCOMPARE(file.body.size(), 200 * 1024);
        // The timeout is long so that the size bound ends the exchange and not the clock, which
        // would raise a different error.
        QVERIFY_THROWS_EXCEPTION(
            HttpBodyTooLarge, testing::runTask(api.get(AgentEndpoints::stats, 20s, true, f.local.baseUrl())));
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestAgentApi)
#include "test_agent_api.moc"
