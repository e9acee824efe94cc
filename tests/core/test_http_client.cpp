#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>

using namespace velstrom;
using namespace std::chrono_literals;
using testing::FakeHttpServer;

class TestHttpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersWithAnyStatus()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/missing"),
            FakeHttpServer::Reply::json(404, {{QStringLiteral("error"), QStringLiteral("no")}}));
        QNetworkAccessManager nam;
        HttpClient http(&nam);
        const auto response = testing::runTask(http.send({.url = QUrl(server.baseUrl() + QStringLiteral("/missing"))}));
        QCOMPARE(response.status, 404);
        QCOMPARE(response.body, QByteArray(R"({"error":"no"})"));
        QCOMPARE(response.header("content-type"), QByteArray("application/json"));
    }

    void timeoutBoundsTheWholeExchange()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        auto slow = FakeHttpServer::Reply::json(200, {});
        slow.delayMs = 3000;
        server.on("GET", QStringLiteral("/slow"), slow);
        QNetworkAccessManager nam;
        HttpClient http(&nam);

        QElapsedTimer clock;
        clock.start();
        try {
            testing::runTask(http.send({.url = QUrl(server.baseUrl() + QStringLiteral("/slow")), .timeout = 150ms}));
            QFAIL("a slow answer was accepted");
        } catch (const NetworkError &error) {
            QCOMPARE(error.kind(), NetworkError::Kind::Timeout);
        }
        QVERIFY2(clock.elapsed() < 2000, "the timeout did not cut the exchange short");
    }

    void refusedConnectionThrows()
    {
        QNetworkAccessManager nam;
        HttpClient http(&nam);
        try {
            testing::runTask(
                http.send({.url = QUrl(FakeHttpServer::refusingUrl() + QStringLiteral("/ping")), .timeout = 2s}));
            QFAIL("a refused connection produced an answer");
        } catch (const NetworkError &error) {
            QCOMPARE(error.kind(), NetworkError::Kind::ConnectionRefused);
        }
    }

    void redirectsAreNotFollowed()
    {
        // A redirect would carry the request's bearer token elsewhere.
        FakeHttpServer server;
        QVERIFY(server.listen());
        auto redirect = FakeHttpServer::Reply::text(302, {});
        redirect.headers.append({"Location", server.baseUrl().toUtf8() + "/elsewhere"});
        server.on("GET", QStringLiteral("/moved"), redirect);
        QNetworkAccessManager nam;
        HttpClient http(&nam);
        const auto response = testing::runTask(http.send({.url = QUrl(server.baseUrl() + QStringLiteral("/moved")),
            .headers = {{"Authorization", "Bearer secret-token-123456"}}}));
        QCOMPARE(response.status, 302);
        QCOMPARE(server.count(QStringLiteral("/elsewhere")), 0);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
