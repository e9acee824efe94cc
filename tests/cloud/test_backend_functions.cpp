/*
 * Checks how BackendFunctions turns calls into HTTP requests and the answers into result values,
 * using a loopback FakeHttpServer. Each test builds its own Fixture, registers replies for targets
 * under /api/ where it expects a request, and runs the coroutine to its end with runTask. It then
 * compares the result with the requests the server recorded. The tokens come from a fake source
 * whose fields the test sets, so signed-out and expired cases need no account service.
 */
#include "cloud/backend_functions.h"
#include "cloud/id_token_source.h"
#include "core/velstrom_env.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

using namespace velstrom;
using namespace std::chrono_literals;
using testing::FakeHttpServer;

namespace {

class FixedIdToken final : public IdTokenSource {
public:
    std::optional<QString> token;
    std::optional<QString> renewed; // what a forced refresh gives; empty: the same token
    QCoro::Task<std::optional<QString>> idToken() override
    {
        const std::optional<QString> current = token; // GCC 12 may move from a member named in co_return
        co_return current;
    }
    QCoro::Task<std::optional<QString>> refreshedIdToken() override
    {
        // The renewed token replaces the current one, so later idToken() calls return it as well.
        if (renewed)
            token = renewed;
        const std::optional<QString> current = token;
        co_return current;
    }
};

// Members are destroyed in reverse order, so functions goes before the tokens, env and http it was
// given pointers to, and http goes before nam. Keep that order when adding members.
struct Fixture {
    FakeHttpServer server;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    std::unique_ptr<VelstromEnv> env;
    FixedIdToken tokens;
    std::unique_ptr<BackendFunctions> functions;

    Fixture()
    {
        // Without a listening server no test here can work, so the whole run is ended instead of
        // one test failing.
        if (!server.listen())
            qFatal("no loopback port");
        env = std::make_unique<VelstromEnv>(QUrl(server.baseUrl()), QUrl(QStringLiteral("https://relay.example")));
        tokens.token = QStringLiteral("id-token-abc");
        functions = std::make_unique<BackendFunctions>(&http, env.get(), &tokens);
    }
};

} // namespace

class TestBackendFunctions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A call counts as ok only with a success status, a JSON object as the body and the boolean
    // true in its "ok" field. Each row after the first breaks one of these. The error column is
    // what errorOr("fallback") must give: the body's own "error" text if there is one, otherwise
    // the fallback, which also holds for the successful row.
    void envelope_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("ok") << 200 << QByteArray(R"({"ok":true,"n":1})") << true << QStringLiteral("fallback");
        QTest::newRow("refused with message")
            << 200 << QByteArray(R"({"ok":false,"error":"Not yours"})") << false << QStringLiteral("Not yours");
        QTest::newRow("ok as text is not ok")
            << 200 << QByteArray(R"({"ok":"true"})") << false << QStringLiteral("fallback");
        // The HTTP status wins over the body: a 500 stays a failure even when the body claims ok.
        QTest::newRow("server error with ok")
            << 500 << QByteArray(R"({"ok":true})") << false << QStringLiteral("fallback");
        QTest::newRow("array body") << 200 << QByteArray(R"([{"ok":true}])") << false << QStringLiteral("fallback");
        QTest::newRow("html body") << 502 << QByteArray("<html>bad gateway</html>") << false
                                   << QStringLiteral("fallback");
    }

    void envelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, error);

        Fixture f;
        f.server.on("POST", QStringLiteral("/api/touchDeviceSeen"),
            FakeHttpServer::Reply::text(status, body, "application/json"));
        const auto result = testing::runTask(f.functions->post(
            QStringLiteral("touchDeviceSeen"), {{QStringLiteral("agent_id"), QStringLiteral("pc-1")}}, 8s));
        QVERIFY(result.called);
        QCOMPARE(result.ok(), ok);
        QCOMPARE(result.errorOr(QStringLiteral("fallback")), error);
        // The array and HTML rows get here. Their content must not leak into result.body, so code
        // that reads fields from it finds an empty object.
        if (!QJsonDocument::fromJson(body).isObject())
            QVERIFY(result.body.isEmpty());

        // Checked for the failing rows too: the request must look the same whatever the server
        // answers.
        const auto request = f.server.requests().constFirst();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer id-token-abc"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.json().value(QStringLiteral("agent_id")).toString(), QStringLiteral("pc-1"));
    }

    // The called flag tells a request that was never sent from one that failed. No route is
    // registered, and the empty request list shows that nothing reached the server.
    void signedOutCallersDoNotCall()
    {
        Fixture f;
        f.tokens.token.reset();
        const auto result = testing::runTask(f.functions->post(QStringLiteral("searchUsers"), {}, 12s));
        QVERIFY(!result.called);
        QVERIFY(!result.ok());
        QVERIFY(f.server.requests().isEmpty());
    }

    void timeoutIsAFailureValueWithoutRetry()
    {
        Fixture f;
        auto slow = FakeHttpServer::Reply::json(200, {{QStringLiteral("ok"), true}});
        // The answer is held for 2000 ms while the call below gives up after 100 ms, so the
        // timeout decides the outcome. It has to come back as transportError in the result, not as
        // an exception.
        slow.delayMs = 2000;
        f.server.on("POST", QStringLiteral("/api/sendFriendRequest"), slow);
        const auto result = testing::runTask(f.functions->post(QStringLiteral("sendFriendRequest"), {}, 100ms));
        QVERIFY(!result.ok());
        QVERIFY(!result.transportError.isEmpty());
        // Runs the event loop a little longer, so that a repeated request would still arrive and
        // be counted below.
        QTest::qWait(50);
        QCOMPARE(f.server.count(QStringLiteral("/api/sendFriendRequest")), 1);
    }

    void anExpiredTokenIsRenewedOnceAndTheCallRepeated()
    {
        Fixture f;
        f.server.on("POST", QStringLiteral("/api/searchUsers"), [](const FakeHttpServer::Request &request) {
            // The answer depends on the token sent, so the second call sees a 401 for id-token-abc
            // and a 200 for id-token-new within one post().
            if (request.header("Authorization") != "Bearer id-token-new")
                return FakeHttpServer::Reply::json(401, {{QStringLiteral("error"), QStringLiteral("Token expired")}});
            return FakeHttpServer::Reply::json(200, {{QStringLiteral("ok"), true}});
        });
        // No newer token to be had: the refusal stands after one call.
        auto result = testing::runTask(f.functions->post(QStringLiteral("searchUsers"), {}, 5s));
        QCOMPARE(result.status, 401);
        QCOMPARE(f.server.requests().size(), 1);

        f.tokens.renewed = QStringLiteral("id-token-new");
        result = testing::runTask(f.functions->post(QStringLiteral("searchUsers"), {}, 5s));
        QVERIFY(result.ok());
        // One request from the first call, plus the refused and the repeated request of the
        // second: 1 + 2 = 3.
        QCOMPARE(f.server.requests().size(), 3);
        QCOMPARE(f.server.requests().last().json(), QJsonObject());
    }

    void getCallsCarryOnlyWhatTheyNeed()
    {
        Fixture f;
        f.server.on("GET", QStringLiteral("/api/listDeviceAccessRequests"),
            FakeHttpServer::Reply::json(
                200, {{QStringLiteral("ok"), true}, {QStringLiteral("requests"), QJsonArray()}}));
        // The target is matched in its encoded form, so the space in "s 1" has to go out as %20
        // for this reply to be found.
        f.server.on("GET", QStringLiteral("/api/discordAuthStatus?session=s%201"),
            FakeHttpServer::Reply::json(410, {{QStringLiteral("status"), QStringLiteral("expired")}}));

        const auto list = testing::runTask(f.functions->call({.name = QStringLiteral("listDeviceAccessRequests"),
            .method = BackendFunctions::Method::Get,
            .timeout = 12s}));
        QVERIFY(list.ok());
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("session"), QStringLiteral("s 1"));
        const auto status = testing::runTask(f.functions->call({.name = QStringLiteral("discordAuthStatus"),
            .method = BackendFunctions::Method::Get,
            .auth = BackendFunctions::Auth::None,
            .query = query}));
        // An error status does not hide a JSON object body: the caller can still read why the
        // session ended.
        QCOMPARE(status.status, 410);
        QCOMPARE(status.body.value(QStringLiteral("status")).toString(), QStringLiteral("expired"));

        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer id-token-abc"));
        QVERIFY(!requests[0].hasHeader("Content-Type"));
        // The fixture does hold a token, so the missing header is the effect of Auth::None and not
        // of being signed out.
        QVERIFY(!requests[1].hasHeader("Authorization"));
        QVERIFY(!requests[1].hasHeader("Content-Type"));
    }
};

// Starts a QCoreApplication, which gives the network code and timers an event loop without needing
// a display. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBackendFunctions)
#include "test_backend_functions.moc"
