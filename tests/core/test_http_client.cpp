/*
 * Runs the HTTP client against a fake server on the same machine and checks what counts as an
 * answer and what counts as a failure. Any status the server sends, errors and redirects included,
 * comes back as a response; timeouts, refused connections and oversized bodies are thrown as
 * network errors of a matching kind. Each test sets up its server routes first, then drives the
 * client's coroutine to its end through a helper that gives back the result or lets the exception
 * out. The last test covers plain, multipart and download calls with one shared table of size
 * limits.
 */
#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHttpMultiPart>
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
        // A 404 is a complete exchange, so it arrives as a response with its body and headers
        // instead of an exception.
        QCOMPARE(response.status, 404);
        QCOMPARE(response.body, QByteArray(R"({"error":"no"})"));
        QCOMPARE(response.header("content-type"), QByteArray("application/json"));
    }

    void timeoutBoundsTheWholeExchange()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        auto slow = FakeHttpServer::Reply::json(200, {});
        // The reply waits 3000 ms, the client allows 150 ms and the final check allows 2000 ms.
        // The gap leaves room for a slow machine while still proving that the client did not wait
        // for the reply.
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
            // The kind matters as much as the throw: a refusal must not be reported as the 2 s
            // timeout running out.
            QCOMPARE(error.kind(), NetworkError::Kind::ConnectionRefused);
        }
    }

    void redirectsAreNotFollowed()
    {
        // A redirect would carry the request's bearer token elsewhere.
        FakeHttpServer server;
        QVERIFY(server.listen());
        auto redirect = FakeHttpServer::Reply::text(302, {});
        // The target lies on the same server, so a request that followed the redirect would be
        // counted there.
        redirect.headers.append({"Location", server.baseUrl().toUtf8() + "/elsewhere"});
        server.on("GET", QStringLiteral("/moved"), redirect);
        QNetworkAccessManager nam;
        HttpClient http(&nam);
        const auto response = testing::runTask(http.send({.url = QUrl(server.baseUrl() + QStringLiteral("/moved")),
            .headers = {{"Authorization", "Bearer secret-token-123456"}}}));
        QCOMPARE(response.status, 302);
        QCOMPARE(server.count(QStringLiteral("/elsewhere")), 0);
    }

    void bodiesAreBounded_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<qint64>("requestBound"); // 0: the client's default of 64 KiB
        QTest::addColumn<bool>("accepted");

        // The constant is typed because QTest needs each value to match its column's type; a bare
        // 0 would be an int in a qint64 column. The casts on the larger bounds serve the same
        // purpose.
        const qint64 useDefault = 0;
        // An endless body has no end to wait for, so the client has to stop while data is still
        // arriving. The status makes no difference: the 500 row behaves the same.
        QTest::newRow("endless answer") << "send" << 200 << true << 0 << useDefault << false;
        QTest::newRow("endless error answer") << "send" << 500 << true << 0 << useDefault << false;
        QTest::newRow("announced body over the bound") << "send" << 200 << false << 100 * 1024 << useDefault << false;
        // The bound is inclusive: 65536 bytes pass at a limit of 65536.
        QTest::newRow("body exactly at the bound") << "send" << 200 << false << 64 * 1024 << useDefault << true;
        // A request's own bound replaces the default in both directions. Here 300 KiB pass under
        // 512 KiB; in the next row 32 KiB fail under 16 KiB although the default would admit them.
        QTest::newRow("file call with a larger bound")
            << "send" << 200 << false << 300 * 1024 << qint64(512 * 1024) << true;
        QTest::newRow("request bound below the default")
            << "send" << 200 << false << 32 * 1024 << qint64(16 * 1024) << false;
        QTest::newRow("endless upload answer") << "multipart" << 200 << true << 0 << useDefault << false;
        QTest::newRow("upload answer within the bound") << "multipart" << 200 << false << 1024 << useDefault << true;
        // An error page is not the requested file, so it falls under the default body bound and
        // not under the download's larger limit.
        QTest::newRow("endless download error page") << "download" << 404 << true << 0 << useDefault << false;
        // A streamed download is bounded by its own limit, not the default.
        QTest::newRow("download larger than the default")
            << "download" << 200 << false << 300 * 1024 << useDefault << true;
    }

    void bodiesAreBounded()
    {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(bool, endless);
        QFETCH(int, bodyBytes);
        QFETCH(qint64, requestBound);
        QFETCH(bool, accepted);

        FakeHttpServer server;
        QVERIFY(server.listen());
        auto reply = FakeHttpServer::Reply::text(status, QByteArray(bodyBytes, 'v'));
        reply.endless = endless;
        server.on("*", QStringLiteral("/body"), reply);
        QNetworkAccessManager nam;
        // The default is set here explicitly so that the rows do not depend on the client's
        // built-in value.
        HttpClient http(&nam, {.maxBodyBytes = 64 * 1024});
        const QUrl url(server.baseUrl() + QStringLiteral("/body"));
        // Zero in the table becomes "no bound given", which makes the client fall back to its
        // default.
        const std::optional<qint64> bound = requestBound > 0 ? std::optional(requestBound) : std::nullopt;

        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        // Named first: g++ 12 miscompiles braced temporaries inside co_await.
        const HttpRequest request {.url = url, .timeout = 10s, .maxBodyBytes = bound};
        const HttpHeaders noHeaders;
        // The coroutine uses the lambda's captures after it suspends, so the lambda must outlive
        // the task. Keeping it in a named variable ensures that; a temporary would leave the
        // captures dangling.
        auto exchange = [&]() -> QCoro::Task<HttpResponse> {
            if (call == QLatin1String("multipart")) {
                auto *parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
                QHttpPart part;
                part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"f\""));
                part.setBody("payload");
                parts->append(part);
                co_return co_await http.sendMultipart(url, noHeaders, parts, request.timeout, bound);
            }
            // The download limit is 1 MiB, so the 300 KiB row fits although it is far over the 64
            // KiB default.
            if (call == QLatin1String("download"))
                co_return co_await http.download(request, &sink, 1 << 20);
            co_return co_await http.send(request);
        };

        QElapsedTimer clock;
        clock.start();
        // Only the oversized-body error is caught, so a timeout or connection failure cannot pass
        // as the expected refusal.
        try {
            const HttpResponse response = testing::runTask(exchange());
            QVERIFY2(accepted, "an answer over its bound was read");
            QCOMPARE(response.status, status);
            // Data ends up in the response or, for a download, in the sink. Adding both sizes lets
            // one check serve every kind of call.
            QCOMPARE(response.body.size() + sink.data().size(), bodyBytes);
        } catch (const HttpBodyTooLarge &error) {
            QVERIFY2(!accepted, "an answer within its bound was refused");
            // The error reports the limit that was in force: 16384 for the row with its own
            // smaller bound, 65536 for the rows using the default.
            QCOMPARE(error.limit(), requestBound > 0 ? requestBound : 64 * 1024);
            // Callers that only know failed exchanges see one.
            QCOMPARE(error.kind(), NetworkError::Kind::BodyTooLarge);
        }
        // Five seconds is half the request timeout, so passing shows that the size limit ended the
        // endless bodies and not the clock.
        QVERIFY2(clock.elapsed() < 5000, "the exchange was not cut off");
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
