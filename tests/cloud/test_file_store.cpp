/*
 * Exercises cloud file storage and feedback submission over real HTTP against a fake server on the
 * loopback interface. Each storage test builds a Fixture, registers canned replies for exact
 * method and target pairs, runs a coroutine to completion, and then checks both its result and the
 * requests the server recorded. Replies captured by reference or taken from a list let one test
 * change the server's behaviour between calls. Failures are compared by the error code they carry,
 * and request counts show whether anything was sent, retried or refused locally.
 */
#include "cloud/cloud_error.h"
#include "cloud/feedback_client.h"
#include "cloud/file_store.h"
#include "cloud/id_token_source.h"

#include "cloud_fake.h"
#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
namespace fake = velstrom::testing::cloud;

namespace {

// Hands out a predictable token and counts renewals, so a test can tell from the Authorization
// header which token a request used.
class FixedIdToken final : public IdTokenSource {
public:
    QString token = QStringLiteral("id-token-1");
    int renewals = 0;
    // Copies: GCC 12 may move from a member named in co_return.
    QCoro::Task<std::optional<QString>> idToken() override
    {
        const QString current = token;
        co_return current;
    }
    QCoro::Task<std::optional<QString>> refreshedIdToken() override
    {
        // Numbering starts at 2 for the first renewal: renewals goes from 0 to 1, and 1 + 1 gives
        // "id-token-2". The new value is stored, so later idToken() calls return it too.
        token = QStringLiteral("id-token-%1").arg(++renewals + 1);
        const QString current = token;
        co_return current;
    }
};

// Builds the metadata reply for an object. The size travels as a string, and the two download
// tokens share one comma-separated string, so the client has to convert the first and split the
// second. Only name and size vary; content type, sender and tokens are the same for every object.
QJsonObject metadataJson(const QString &name, qint64 size)
{
    return {{QStringLiteral("bucket"), QStringLiteral("demo.appspot.com")}, {QStringLiteral("name"), name},
        {QStringLiteral("size"), QString::number(size)}, {QStringLiteral("contentType"), QStringLiteral("image/png")},
        {QStringLiteral("timeCreated"), QStringLiteral("2024-05-01T10:00:00.000Z")},
        {QStringLiteral("metadata"), QJsonObject {{QStringLiteral("sender"), QStringLiteral("u1")}}},
        {QStringLiteral("downloadTokens"), QStringLiteral("tok-1,tok-2")}};
}

// Members are destroyed in reverse order, so files goes before the HTTP client and token source
// whose addresses it was given, and http goes before nam. Keep that order when adding members.
struct Fixture {
    FakeHttpServer server;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    FixedIdToken tokens;
    // Held by pointer because its endpoints need the server's base URL, which is read only after
    // listen() has succeeded in the constructor body.
    std::unique_ptr<FileStore> files;

    Fixture()
    {
        if (!server.listen())
            qFatal("no loopback port");
        // 8 << 20 is 8 MiB, well above the 300000-byte upload, the largest body these tests send.
        server.setBodyCap(8 << 20);
        files = std::make_unique<FileStore>(&http, CloudEndpoints(fake::options(server.baseUrl())), &tokens);
    }

    // Runs the call and returns the code of the CloudError it throws. Taking the std::function by
    // value keeps the lambda, and with it the captures its coroutine reads, alive until runTask
    // returns. Other exception types pass through, and a call that succeeds yields a text that
    // matches no expected code.
    QString failureOf(std::function<QCoro::Task<>()> call)
    {
        try {
            runTask(call());
        } catch (const CloudError &error) {
            return error.code();
        }
        return QStringLiteral("<no failure>");
    }
};

// The parts of a multipart/related body, split on the boundary its content type names.
QList<QByteArray> partsOf(const FakeHttpServer::Request &request)
{
    // The boundary is taken as everything after "boundary=" (9 characters), so it must be the last
    // parameter of the header. Surrounding quotes belong to the header syntax, not to the
    // delimiter, and are removed.
    QByteArray boundary = request.header("Content-Type");
    boundary = boundary.mid(boundary.indexOf("boundary=") + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    QList<QByteArray> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = request.body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        // A delimiter followed directly by "--" is the closing one, so no part starts there.
        if (request.body.mid(start, 2) == "--")
            break;
        const qsizetype next = request.body.indexOf(delimiter, start);
        // The part begins 2 bytes after start and ends 2 bytes before next, hence the length next
        // - start - 4. With start 10 and next 50, it takes 36 bytes, from 12 up to 48.
        parts.append(request.body.mid(start + 2, next - start - 4)); // without the CRLFs around it
        at = next;
    }
    return parts;
}

} // namespace

class TestFileStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uploadStreamsAFileWithItsMetadata()
    {
        Fixture f;
        // The object name is sent as a single query value, so its slashes become %2F and its space
        // %20.
        const QString target = fake::storage(QStringLiteral("?name=friend-files%2Fu1%2Fphoto%201.png"));
        f.server.on("POST", target,
            FakeHttpServer::Reply::json(200, metadataJson(QStringLiteral("friend-files/u1/photo 1.png"), 300000)));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QByteArray content(300000, 'x');
        // A byte outside ASCII makes the later comparison catch any text conversion of the
        // content.
        content[0] = '\x89';
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes buffered writes, so the upload reads all 300000 bytes from the path.
        file.close();

        const FileMetadata uploaded = runTask(f.files->uploadFile(QStringLiteral("friend-files/u1/photo 1.png"), path,
            QStringLiteral("image/png"), {{QStringLiteral("sender"), QStringLiteral("u1")}}));

        const auto request = f.server.requests().last();
        QCOMPARE(request.target, target);
        QCOMPARE(request.header("X-Goog-Upload-Protocol"), QByteArray("multipart"));
        QCOMPARE(request.header("Authorization"), QByteArray("Firebase id-token-1"));
        QVERIFY(request.header("Content-Type").startsWith("multipart/related; boundary="));
        const QList<QByteArray> parts = partsOf(request);
        // A failed QCOMPARE returns from the test, which keeps the at(0) and at(1) calls below
        // within range.
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts.at(0).contains("application/json; charset=utf-8"));
        // The first blank line ends a part's headers; skipping its 4 bytes leaves only the JSON.
        const QJsonObject described
            = QJsonDocument::fromJson(parts.at(0).mid(parts.at(0).indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(described.value(QStringLiteral("name")).toString(), QStringLiteral("friend-files/u1/photo 1.png"));
        QCOMPARE(described.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/png"));
        QCOMPARE(described.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("sender")).toString(),
            QStringLiteral("u1"));
        QVERIFY(parts.at(1).contains("Content-Type: image/png"));
        QCOMPARE(parts.at(1).mid(parts.at(1).indexOf("\r\n\r\n") + 4), content);

        // These values come from the server's reply: "300000" became a number and "tok-1,tok-2" a
        // list in the same order.
        QCOMPARE(uploaded.size, 300000);
        QCOMPARE(uploaded.customMetadata.value(QStringLiteral("sender")), QStringLiteral("u1"));
        QCOMPARE(uploaded.downloadTokens, (QStringList {QStringLiteral("tok-1"), QStringLiteral("tok-2")}));
    }

    void uploadOfAMissingFileSendsNothing()
    {
        Fixture f;
        // The local file is checked before any request goes out, so the failure is an argument
        // error and the server sees nothing.
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> {
            co_await f.files->uploadFile(
                QStringLiteral("a/b"), QStringLiteral("/nonexistent/file"), QStringLiteral("text/plain"));
        }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(f.server.requests().size(), 0);
    }

    void downloadRespectsTheSizeLimit()
    {
        Fixture f;
        const QString object = fake::storage(QStringLiteral("/profile_photos%2Fu1.png"));
        // Both reply handlers capture these by reference, so assigning new values below changes
        // the answers without registering them again.
        qint64 claimed = 10;
        QByteArray bytes(10, 'b');
        f.server.on("GET", object, [&](const FakeHttpServer::Request &) {
            return FakeHttpServer::Reply::json(200, metadataJson(QStringLiteral("profile_photos/u1.png"), claimed));
        });
        // The same object with ?alt=media returns content rather than metadata. The two targets
        // are answered and counted separately.
        f.server.on("GET", object + QStringLiteral("?alt=media"),
            [&](const FakeHttpServer::Request &) { return FakeHttpServer::Reply::text(200, bytes, "image/png"); });

        // The limit is inclusive: 10 bytes pass with a limit of 10, while a claimed 11 is refused
        // below.
        QCOMPARE(runTask(f.files->download(QStringLiteral("profile_photos/u1.png"), 10)), bytes);
        QCOMPARE(f.server.requests().last().header("Authorization"), QByteArray("Firebase id-token-1"));

        // Larger than allowed by its metadata: the bytes are never asked for.
        claimed = 11;
        // Forgets the successful download, whose media request would otherwise be included in the
        // count.
        f.server.clearRequests();
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> {
            co_await f.files->download(QStringLiteral("profile_photos/u1.png"), 10);
        }),
            QStringLiteral("size-limit-exceeded"));
        QCOMPARE(f.server.count(object + QStringLiteral("?alt=media")), 0);

        // Metadata that understates the size: the download stops at the limit.
        claimed = 10;
        // The claimed 10 bytes pass the metadata check against 1000, but 4 MiB follow, so only
        // counting the received bytes can stop this download.
        bytes = QByteArray(4 << 20, 'c');
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> {
            co_await f.files->downloadTo(QStringLiteral("profile_photos/u1.png"), &sink, 1000);
        }),
            QStringLiteral("size-limit-exceeded"));
        // The sink may hold part of the content after the failure, but never more than the limit.
        QVERIFY(sink.data().size() <= 1000);
    }

    void deleteUrlAndErrors()
    {
        Fixture f;
        const QString object = fake::storage(QStringLiteral("/friend-files%2Fu1%2Fa.txt"));
        f.server.on("DELETE", object, FakeHttpServer::Reply::text(204, {}));
        runTask(f.files->remove(QStringLiteral("friend-files/u1/a.txt")));
        QCOMPARE(f.server.requests().last().method, QByteArray("DELETE"));

        f.server.on(
            "GET", object, FakeHttpServer::Reply::json(200, metadataJson(QStringLiteral("friend-files/u1/a.txt"), 3)));
        // The link is built from the object's metadata and uses the first of its two tokens.
        const QUrl url = runTask(f.files->downloadUrl(QStringLiteral("friend-files/u1/a.txt")));
        QCOMPARE(
            url.toString(QUrl::FullyEncoded), f.server.baseUrl() + object + QStringLiteral("?alt=media&token=tok-1"));

        const QString other = fake::storage(QStringLiteral("/friend-files%2Fu2%2Fa.txt"));
        // A 403 maps to "unauthorized", distinct from the "unauthenticated" that a lasting 401
        // gives in the retry test.
        f.server.on(
            "DELETE", other, fake::jsonText(403, "{\"error\":{\"code\":403,\"message\":\"Permission denied.\"}}"));
        QCOMPARE(
            f.failureOf([&]() -> QCoro::Task<> { co_await f.files->remove(QStringLiteral("friend-files/u2/a.txt")); }),
            QStringLiteral("unauthorized"));
        // No GET reply is registered for this object.
        QCOMPARE(
            f.failureOf([&]() -> QCoro::Task<> { co_await f.files->metadata(QStringLiteral("friend-files/u1/none")); }),
            QStringLiteral("object-not-found"));
    }

    void transientFailuresAreRetriedAndAnExpiredTokenRenewedOnce()
    {
        using namespace std::chrono_literals;
        Fixture f;
        // Waits of 5 to 20 ms keep the test quick; the 4 attempts determine the request count in
        // the last section.
        f.files->setRetryPolicy({.maxAttempts = 4, .firstWait = 5ms, .maxWait = 20ms});
        const QString object = fake::storage(QStringLiteral("/friend-files%2Fu1%2Fa.bin"));
        const QByteArray bytes(2000, 'q');
        // Served one per metadata request, in order: a rejected token, a 200 whose body is HTML
        // instead of JSON, and a 503. The fourth request gets real metadata, which gives the count
        // of 4 below.
        QList<FakeHttpServer::Reply> metadataAnswers {
            fake::jsonText(401, "{\"error\":{\"code\":401,\"message\":\"Invalid token\"}}"),
            FakeHttpServer::Reply::text(200, "<html>Sign in to the hotel wifi</html>", "text/html"),
            FakeHttpServer::Reply::text(503, "Service Unavailable"),
        };
        f.server.on("GET", object, [&](const FakeHttpServer::Request &) {
            if (!metadataAnswers.isEmpty())
                return metadataAnswers.takeFirst();
            return FakeHttpServer::Reply::json(
                200, metadataJson(QStringLiteral("friend-files/u1/a.bin"), bytes.size()));
        });
        int mediaTries = 0;
        // The first try loses its connection, the second gets a 408 and the third delivers. The
        // result must equal the 2000 bytes exactly, so nothing from a failed try may remain in it.
        f.server.on("GET", object + QStringLiteral("?alt=media"), [&](const FakeHttpServer::Request &) {
            FakeHttpServer::Reply reply = FakeHttpServer::Reply::text(200, bytes, "application/octet-stream");
            if (++mediaTries == 1)
                reply.dropConnection = true;
            else if (mediaTries == 2)
                reply = FakeHttpServer::Reply::text(408, "Request Timeout");
            return reply;
        });
        QCOMPARE(runTask(f.files->download(QStringLiteral("friend-files/u1/a.bin"), 4096)), bytes);
        QCOMPARE(f.tokens.renewals, 1);
        QCOMPARE(f.server.count(object), 4);
        QCOMPARE(mediaTries, 3);
        // The content request follows the metadata requests and still carries the token renewed
        // there, which is why one renewal was enough.
        QCOMPARE(f.server.requests().last().header("Authorization"), QByteArray("Firebase id-token-2"));

        // Refusals are final at once; a refused renewed token is not renewed again.
        f.server.clearRequests();
        f.server.on("DELETE", object, fake::jsonText(401, "{\"error\":{\"code\":401,\"message\":\"Invalid token\"}}"));
        QCOMPARE(
            f.failureOf([&]() -> QCoro::Task<> { co_await f.files->remove(QStringLiteral("friend-files/u1/a.bin")); }),
            QStringLiteral("unauthenticated"));
        // The count continues from the download: one renewal there plus one here. The two requests
        // are the first try and the single repeat with the new token.
        QCOMPARE(f.tokens.renewals, 2);
        QCOMPARE(f.server.requests().size(), 2);

        // Still failing after the last try.
        f.server.clearRequests();
        f.server.on("POST", fake::storage(QStringLiteral("?name=friend-files%2Fu1%2Fb.txt")),
            FakeHttpServer::Reply::text(500, "oops"));
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> {
            co_await f.files->uploadBytes(QStringLiteral("friend-files/u1/b.txt"), "abc", QStringLiteral("text/plain"));
        }),
            QStringLiteral("retry-limit-exceeded"));
        // One request per allowed attempt. In the loop below, value(1) gives an empty array when a
        // body has no second part, so such a request fails the check instead of indexing out of
        // range.
        QCOMPARE(f.server.requests().size(), 4);
        // Every try carried the whole content again.
        for (const FakeHttpServer::Request &request : f.server.requests())
            QCOMPARE(partsOf(request).value(1).endsWith("abc"), true);
    }

    // Qt Test pairs this with refusesPathsThatClimb through the _data suffix and runs that test
    // once per row. The column name must match the one given to QFETCH.
    void refusesPathsThatClimb_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << QStringLiteral("friend-files/u1/../u2/x");
        QTest::newRow("leading slash") << QStringLiteral("/friend-files/u1/x");
        QTest::newRow("double slash") << QStringLiteral("friend-files//x");
        QTest::newRow("empty") << QString();
    }

    void refusesPathsThatClimb()
    {
        QFETCH(QString, path);
        // A new fixture for each row starts the request count at zero, so the final check covers
        // exactly the upload and the removal of this path.
        Fixture f;
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> {
            co_await f.files->uploadBytes(path, QByteArray("x"), QStringLiteral("text/plain"));
        }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.files->remove(path); }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(f.server.requests().size(), 0);
    }

    void feedbackInsertUsesTheAnonymousKey()
    {
        Fixture f;
        f.server.on("POST", QStringLiteral("/rest/v1/feedback"), FakeHttpServer::Reply::text(201, {}));
        // The base URL ends in a slash, yet the request must arrive at /rest/v1/feedback without a
        // doubled one. No token source is passed; the key alone fills both the apikey and the
        // Authorization header.
        FeedbackClient client(&f.http, QUrl(f.server.baseUrl() + u'/'), QStringLiteral("anon-key"));
        const QJsonObject record {
            {QStringLiteral("title"), QStringLiteral("Crash")}, {QStringLiteral("type"), QStringLiteral("bug")}};
        const FeedbackInsertResult result = runTask(client.insert(record));
        // The 201 reply has an empty body, so success must not depend on parsing one.
        QVERIFY(result.ok());
        const auto request = f.server.requests().last();
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer anon-key"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Prefer"), QByteArray("return=minimal"));
        QCOMPARE(request.json(), record);

        // Registering the same method and path again replaces the earlier reply.
        f.server.on("POST", QStringLiteral("/rest/v1/feedback"),
            fake::jsonText(
                400, "{\"code\":\"23502\",\"details\":null,\"hint\":null,\"message\":\"null value in column\"}"));
        // A refusal comes back in the result, with code and message taken from the reply's JSON,
        // whereas FileStore reports failures by throwing CloudError.
        const FeedbackInsertResult refused = runTask(client.insert(record));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.errorCode, QStringLiteral("23502"));
        QCOMPARE(refused.message, QStringLiteral("null value in column"));
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop that networking needs
// without requiring a display. The moc output is included here because the Q_OBJECT class is
// defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestFileStore)
#include "test_file_store.moc"
