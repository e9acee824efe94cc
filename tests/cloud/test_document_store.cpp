/*
 * Exercises the document store and its polling listeners against a fake HTTP server, checking both
 * the JSON that goes out and how the answers that come back are understood. A test builds its own
 * fixture, registers answers for the routes it needs, runs a store call to completion, and then
 * looks at the returned value, the error code or the recorded requests. Listener tests instead
 * answer from local variables: they change a variable and wait for the next read to turn the
 * change into a signal. Those locals must therefore outlive the reads, and routes must be
 * registered before the call or the listener starts.
 */
#include "cloud/cloud_error.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "cloud/id_token_source.h"

#include "cloud_fake.h"
#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/network_drain.h"
#include "fixtures/test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;
namespace fake = velstrom::testing::cloud;

namespace {

// Token source whose answers follow a countable pattern, so a test can tell from the Authorization
// header which token was used. It starts signed in with id-token-1; resetting token makes it act
// as signed out.
class FixedIdToken final : public IdTokenSource {
public:
    // Public so that a test can reset it; an empty optional means nobody is signed in.
    std::optional<QString> token = QStringLiteral("id-token-1");
    // Counts renewals so that a test can prove the store asks for one new token per refused call
    // and does not loop.
    int renewals = 0;
    // Copies: GCC 12 may move from a member named in co_return.
    QCoro::Task<std::optional<QString>> idToken() override
    {
        const std::optional<QString> current = token;
        co_return current;
    }
    QCoro::Task<std::optional<QString>> refreshedIdToken() override
    {
        // The count goes up before the name is built, so the first renewal yields id-token-2 and
        // the second id-token-3. The new value also replaces the stored token, which makes later
        // idToken() calls return it without another renewal.
        ++renewals;
        token = QStringLiteral("id-token-%1").arg(renewals + 1);
        const std::optional<QString> current = token;
        co_return current;
    }
};

// Builds the error object a Google API puts in its JSON answer. The code inside the body is
// independent of the HTTP status of the reply, so a test can send an error of 429 inside a 200.
QByteArray rpcError(int code, const char *status, const char *message)
{
    return QJsonDocument(
        QJsonObject {{QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), code}, {QStringLiteral("status"), QString::fromLatin1(status)},
                {QStringLiteral("message"), QString::fromLatin1(message)}}}})
        .toJson(QJsonDocument::Compact);
}

// The runQuery method streams its answer as a JSON array, so its errors may arrive as the single
// element of an array instead of as a bare object. This adds the brackets by plain concatenation,
// so the input must already be valid JSON.
QByteArray framed(const QByteArray &error)
{
    return '[' + error + ']';
}

// HTML where JSON is expected. The text mentions 502, yet tests also serve it with status 200,
// which shows that the error is derived from the real HTTP status and not from the page. The
// leading angle bracket is what the data-driven tests look at to choose the content type.
const QByteArray kProxyPage = "<!DOCTYPE html><html><title>502 Bad Gateway</title><body>nginx</body></html>";

// Resource name prefix for documents in the JSON bodies. Names below it hold raw characters,
// whereas request URLs are percent-encoded.
const QString kRoot = QStringLiteral("projects/demo/databases/(default)/documents");

// Builds a document as the service sends it. The path is relative to the root and must not start
// with a slash, and the fields must already be in the typed wire form, such as an integerValue
// object. Listeners compare updateTime between reads, so a test moves that argument to signal a
// change.
QJsonObject document(const QString &path, const QJsonObject &fields, const QString &updateTime)
{
    return {{QStringLiteral("name"), kRoot + u'/' + path}, {QStringLiteral("fields"), fields},
        {QStringLiteral("createTime"), QStringLiteral("2024-01-01T00:00:00Z")},
        {QStringLiteral("updateTime"), updateTime}};
}

// Gives one result per write, because the client matches results to writes by position. Each
// result holds a single transform value, however many transforms were sent. The time has one
// microsecond in it so that a loss of precision on the way through the parser shows up.
QJsonObject commitAnswer(int writes)
{
    QJsonArray results;
    for (int i = 0; i < writes; ++i) {
        results.append(QJsonObject {{QStringLiteral("updateTime"), QStringLiteral("2024-05-01T10:00:00.000001Z")},
            {QStringLiteral("transformResults"),
                QJsonArray {
                    QJsonObject {{QStringLiteral("timestampValue"), QStringLiteral("2024-05-01T10:00:00.000001Z")}}}}});
    }
    return {{QStringLiteral("writeResults"), results},
        {QStringLiteral("commitTime"), QStringLiteral("2024-05-01T10:00:00.000001Z")}};
}

// Everything a store needs, wired together. Member order matters: the store holds pointers to http
// and tokens, and http points to nam, so the store is declared last and destroyed first.
struct Fixture {
    FakeHttpServer server;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    FixedIdToken tokens;
    std::unique_ptr<DocumentStore> store;

    Fixture()
    {
        // A QVERIFY here would only return from the constructor and let the test run on without a
        // server, so the program is ended instead.
        if (!server.listen())
            qFatal("no loopback port");
        store = std::make_unique<DocumentStore>(&http, CloudEndpoints(fake::options(server.baseUrl())), &tokens);
        // Short enough for listener tests to see several reads within a fraction of a second. The
        // time limits in those tests are worked out from this 20 ms.
        store->setListenInterval(20ms);
        // Default answer for commits: it succeeds and reports as many results as the request had
        // writes, so write tests need only inspect what was sent. A test that wants a failing
        // commit registers the same route again afterwards.
        server.on("POST", fake::firestore(QStringLiteral(":commit")), [](const FakeHttpServer::Request &request) {
            return FakeHttpServer::Reply::json(
                200, commitAnswer(int(request.json().value(QStringLiteral("writes")).toArray().size())));
        });
    }

    // Reads the first write of the newest request. Call it straight after a write: the newest
    // request must be a commit with at least one entry, as both last() and first() need a
    // non-empty list.
    QJsonObject lastWrite() const
    {
        const auto requests = server.requests();
        return requests.last().json().value(QStringLiteral("writes")).toArray().first().toObject();
    }

    // Runs a call that should fail and returns the code of its CloudError, which lets a test
    // compare in one line. The callable is taken by value and lives until runTask returns; this is
    // needed because a coroutine lambda reads its captures from the closure object, not from its
    // own frame. Exceptions of other types pass through and fail the test.
    QString failureOf(std::function<QCoro::Task<>()> call)
    {
        try {
            runTask(call());
        } catch (const CloudError &error) {
            return error.code();
        }
        // Contains characters no error code uses, so a call that wrongly succeeds fails the
        // comparison with a readable text.
        return QStringLiteral("<no failure>");
    }
};

// Puts field paths in a fixed order before comparing, since the order of paths in a mask carries
// no meaning and should not decide a test.
QStringList sorted(QJsonArray array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list.append(value.toString());
    list.sort();
    return list;
}

} // namespace

// Each test slot creates a fresh Fixture, so requests, tokens and routes do not leak from one test
// or data row into the next. Slots ending in _data fill the table for the slot of the same name,
// which Qt Test then runs once per row.
class TestDocumentStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sends one merge that mixes plain values, a nested map, an empty map and two server
    // timestamps, one of them nested. It then checks how these are split between the fields, the
    // mask and the transforms of a single write.
    void mergeWriteMasksTheWrittenLeavesAndStampsServerTime()
    {
        Fixture f;
        const WriteResult result = runTask(f.store->setMerge(QStringLiteral("users/u1/devices/agent-1"),
            {{QStringLiteral("name"), QStringLiteral("My PC")}, {QStringLiteral("online"), true},
                {QStringLiteral("lastSeenAt"), FieldValue::serverTimestamp()},
                {QStringLiteral("showcase"),
                    QVariantMap {{QStringLiteral("cpu"), QStringLiteral("Ryzen")},
                        {QStringLiteral("at"), FieldValue::serverTimestamp()}}},
                {QStringLiteral("empty"), QVariantMap()}}));

        const auto request = f.server.requests().last();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer id-token-1"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject write = f.lastWrite();
        const QJsonObject update = write.value(QStringLiteral("update")).toObject();
        QCOMPARE(update.value(QStringLiteral("name")).toString(), kRoot + QStringLiteral("/users/u1/devices/agent-1"));
        const QJsonObject fields = update.value(QStringLiteral("fields")).toObject();
        // A server timestamp has no value the client could send, so the field must be absent here
        // and appear among the transforms instead. The nested one is taken out of its map too,
        // leaving cpu as the sole key of showcase.
        QVERIFY(!fields.contains(QStringLiteral("lastSeenAt")));
        QCOMPARE(fields.value(QStringLiteral("showcase"))
                     .toObject()
                     .value(QStringLiteral("mapValue"))
                     .toObject()
                     .value(QStringLiteral("fields"))
                     .toObject()
                     .keys(),
            QStringList {QStringLiteral("cpu")});
        // Only the written leaves: the other fields of the row and of the map survive.
        QCOMPARE(
            sorted(write.value(QStringLiteral("updateMask")).toObject().value(QStringLiteral("fieldPaths")).toArray()),
            (QStringList {QStringLiteral("empty"), QStringLiteral("name"), QStringLiteral("online"),
                QStringLiteral("showcase.cpu")}));
        // Both timestamps are sent as transforms with dotted paths, and neither may also stand in
        // the mask: a masked path that has no value in the fields means deletion.
        QJsonArray transforms = write.value(QStringLiteral("updateTransforms")).toArray();
        QCOMPARE(transforms.size(), 2);
        QStringList paths;
        for (const QJsonValue &transform : transforms) {
            QCOMPARE(transform.toObject().value(QStringLiteral("setToServerValue")).toString(),
                QStringLiteral("REQUEST_TIME"));
            paths.append(transform.toObject().value(QStringLiteral("fieldPath")).toString());
        }
        paths.sort();
        QCOMPARE(paths, (QStringList {QStringLiteral("lastSeenAt"), QStringLiteral("showcase.at")}));
        // A merge must also work on a document that does not exist yet, so it carries no
        // precondition.
        QVERIFY(!write.contains(QStringLiteral("currentDocument")));
        // Microseconds survive: the commit time is 10:00:00.000001.
        const CloudTimestamp commitTime = CloudTimestamp::parse(QStringLiteral("2024-05-01T10:00:00.000001Z"));
        QCOMPARE(result.updateTime, commitTime);
        QCOMPARE(result.transformResults.value(0).value<CloudTimestamp>(), commitTime);
        // QDateTime counts whole milliseconds, so the one microsecond is dropped and the result
        // equals 10:00 exactly.
        QCOMPARE(result.transformResults.value(0).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    }

    // Contrasts the other three kinds of write. A set has no mask and no precondition, so it
    // replaces or creates the whole document; an update has both; a removal is a bare delete.
    void setReplacesAndUpdateRequiresTheDocument()
    {
        Fixture f;
        runTask(f.store->set(QStringLiteral("users/u1"), {{QStringLiteral("bio"), QString()}}));
        QVERIFY(!f.lastWrite().contains(QStringLiteral("updateMask")));
        QVERIFY(!f.lastWrite().contains(QStringLiteral("currentDocument")));

        // In an update a key is a dotted path, so showcase.games addresses one entry inside the
        // map. The mask keeps the dotted form, while the fields must hold a real nested map, which
        // the last check of this write confirms.
        runTask(f.store->update(QStringLiteral("users/u1"),
            {{QStringLiteral("showcase.games"), QVariantList {QStringLiteral("Doom")}},
                {QStringLiteral("updatedAt"), FieldValue::serverTimestamp()}}));
        const QJsonObject write = f.lastWrite();
        // This precondition makes the service refuse the write when the document is missing, where
        // a merge would create it.
        QCOMPARE(write.value(QStringLiteral("currentDocument")).toObject().value(QStringLiteral("exists")),
            QJsonValue(true));
        QCOMPARE(
            sorted(write.value(QStringLiteral("updateMask")).toObject().value(QStringLiteral("fieldPaths")).toArray()),
            QStringList {QStringLiteral("showcase.games")});
        QVERIFY(write.value(QStringLiteral("update"))
                    .toObject()
                    .value(QStringLiteral("fields"))
                    .toObject()
                    .value(QStringLiteral("showcase"))
                    .toObject()
                    .contains(QStringLiteral("mapValue")));

        // The space stays as it is, because the name travels in the JSON body and not in the URL.
        // Comparing the whole object also proves that no precondition is sent along.
        runTask(f.store->remove(QStringLiteral("users/u1/devices/a b")));
        QCOMPARE(
            f.lastWrite(), QJsonObject({{QStringLiteral("delete"), kRoot + QStringLiteral("/users/u1/devices/a b")}}));
    }

    // Covers the three ways of reading: a single document, a collection spread over pages, and a
    // structured query. The route strings double as checks, since a request with a different path
    // or query string would not get the prepared answer.
    void getListAndQuery()
    {
        Fixture f;
        // The URL holds d%201 while the document name holds a plain space. The store must encode
        // the one and return the other unchanged as the id. Integers arrive as strings because a
        // JSON number cannot hold every 64-bit value exactly, so the text 87 has to come back as a
        // qint64.
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1/devices/d%201")),
            FakeHttpServer::Reply::json(200,
                document(QStringLiteral("users/u1/devices/d 1"),
                    {{QStringLiteral("battery"), QJsonObject {{QStringLiteral("integerValue"), QStringLiteral("87")}}}},
                    QStringLiteral("2024-05-01T10:00:00.5Z"))));
        const DocumentSnapshot found = runTask(f.store->get(QStringLiteral("users/u1/devices/d 1")));
        QVERIFY(found.exists);
        QCOMPARE(found.id, QStringLiteral("d 1"));
        QCOMPARE(found.path, QStringLiteral("users/u1/devices/d 1"));
        QCOMPARE(found.data.value(QStringLiteral("battery")), QVariant(qint64(87)));
        // The fraction .5 means 500 milliseconds, not 5.
        QCOMPARE(found.updateTime.toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 500), Qt::UTC));

        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1/devices/gone")),
            fake::jsonText(404, "{\"error\":{\"code\":404,\"message\":\"No document\",\"status\":\"NOT_FOUND\"}}"));
        // A missing document is a normal result and not an error. The answer holds no name, so the
        // id has to come from the requested path.
        const DocumentSnapshot missing = runTask(f.store->get(QStringLiteral("users/u1/devices/gone")));
        QVERIFY(!missing.exists);
        QCOMPARE(missing.id, QStringLiteral("gone"));

        // Pages are followed to the end.
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1/devices?pageSize=300")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("documents"),
                     QJsonArray {
                         document(QStringLiteral("users/u1/devices/a"), {}, QStringLiteral("2024-01-01T00:00:00Z"))}},
                    {QStringLiteral("nextPageToken"), QStringLiteral("p/2")}}));
        // The token p/2 must be percent-encoded in the query string, or its slash would change the
        // request. This second page has no nextPageToken, which ends the loop.
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1/devices?pageSize=300&pageToken=p%2F2")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("documents"),
                    QJsonArray {
                        document(QStringLiteral("users/u1/devices/b"), {}, QStringLiteral("2024-01-01T00:00:00Z"))}}}));
        const QList<DocumentSnapshot> listed = runTask(f.store->list(QStringLiteral("users/u1/devices")));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(1).id, QStringLiteral("b"));

        // The query is posted to the parent document users/u1, and the last path segment, devices,
        // moves into the body as the collection id. The second array element has a readTime but no
        // document; it must be skipped, which is why one result is expected from two elements.
        f.server.on("POST", fake::firestore(QStringLiteral("/users/u1:runQuery")),
            FakeHttpServer::Reply::text(200,
                QJsonDocument(QJsonArray {QJsonObject {{QStringLiteral("document"),
                                                           document(QStringLiteral("users/u1/devices/a"), {},
                                                               QStringLiteral("2024-01-01T00:00:00Z"))},
                                              {QStringLiteral("readTime"), QStringLiteral("2024-01-01T00:00:00Z")}},
                                  QJsonObject {{QStringLiteral("readTime"), QStringLiteral("2024-01-01T00:00:00Z")}}})
                    .toJson(),
                "application/json"));
        DocumentQuery query(QStringLiteral("users/u1/devices"));
        // The second argument of orderedBy asks for descending order, checked below as DESCENDING.
        query.whereEqual(QStringLiteral("platform"), QStringLiteral("desktop"))
            .whereEqual(QStringLiteral("online"), true)
            .orderedBy(QStringLiteral("lastSeenAt"), true)
            .limitedTo(20);
        const QList<DocumentSnapshot> results = runTask(f.store->query(query));
        QCOMPARE(results.size(), 1);
        const QJsonObject structured
            = f.server.requests().last().json().value(QStringLiteral("structuredQuery")).toObject();
        QCOMPARE(structured.value(QStringLiteral("from"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("collectionId"))
                     .toString(),
            QStringLiteral("devices"));
        // Two conditions have to be joined by an AND filter. The first entry is then checked to be
        // the platform condition, so the order of the calls is kept.
        const QJsonObject composite
            = structured.value(QStringLiteral("where")).toObject().value(QStringLiteral("compositeFilter")).toObject();
        QCOMPARE(composite.value(QStringLiteral("op")).toString(), QStringLiteral("AND"));
        const QJsonObject first = composite.value(QStringLiteral("filters"))
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(QStringLiteral("fieldFilter"))
                                      .toObject();
        QCOMPARE(first.value(QStringLiteral("op")).toString(), QStringLiteral("EQUAL"));
        QCOMPARE(first.value(QStringLiteral("value")).toObject().value(QStringLiteral("stringValue")).toString(),
            QStringLiteral("desktop"));
        QCOMPARE(structured.value(QStringLiteral("orderBy"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("direction"))
                     .toString(),
            QStringLiteral("DESCENDING"));
        QCOMPARE(structured.value(QStringLiteral("limit")).toInt(), 20);
    }

    // Rows for failed commits. The first two name a status in the body, which becomes the code in
    // lower case with hyphens. The last has a body that is not JSON, so the code has to come from
    // the HTTP status 401.
    void failuresCarryTheServiceStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("rules") << 403
                               << QByteArray("{\"error\":{\"code\":403,\"message\":\"Missing or insufficient "
                                             "permissions.\",\"status\":\"PERMISSION_DENIED\"}}")
                               << "permission-denied";
        QTest::newRow("update of a missing document")
            << 404 << QByteArray("{\"error\":{\"code\":404,\"message\":\"no entity\",\"status\":\"NOT_FOUND\"}}")
            << "not-found";
        QTest::newRow("status from HTTP only") << 401 << QByteArray("<html></html>") << "unauthenticated";
    }

    void failuresCarryTheServiceStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        Fixture f;
        // Replaces the answer the fixture registered for the same route, so this must come after
        // the fixture is built.
        f.server.on("POST", fake::firestore(QStringLiteral(":commit")), fake::jsonText(status, body));
        const QVariantMap data {{QStringLiteral("x"), 1}};
        QCOMPARE(
            f.failureOf([&]() -> QCoro::Task<> { co_await f.store->update(QStringLiteral("users/u2"), data); }), code);
    }

    // Paths alternate between collection and document ids, so a document path has an even number
    // of segments and a collection path an odd number. Paths of the wrong kind must be refused
    // before a request is made.
    void refusesBadPathsAndLostConnections()
    {
        Fixture f;
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->get(QStringLiteral("users")); }),
            QStringLiteral("invalid-argument"));
        // Four segments, so the count alone would let it through; it is the dot-dot segment that
        // must be refused, as URL handling could resolve it to another path.
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->get(QStringLiteral("users/../admin/x")); }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->list(QStringLiteral("users/u1")); }),
            QStringLiteral("invalid-argument"));
        // Proves that the three refusals came from the client and not from the server.
        QCOMPARE(f.server.requests().size(), 0);

        // A second store that shares the fixture's client and tokens but points at an address that
        // refuses connections. A network error has to surface as a CloudError with a service-style
        // code, so callers need to handle one kind of failure.
        DocumentStore offline(&f.http, CloudEndpoints(fake::options(FakeHttpServer::refusingUrl())), &f.tokens);
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await offline.get(QStringLiteral("users/u1")); }),
            QStringLiteral("unavailable"));
    }

    // With no token the request is still sent, just without the header. Sending an empty bearer
    // value instead would be refused as bad credentials, even where the rules allow anonymous
    // access.
    void signedOutCallsGoWithoutAuthorization()
    {
        Fixture f;
        f.tokens.token.reset();
        const QVariantMap data {{QStringLiteral("a"), 1}};
        runTask(f.store->set(QStringLiteral("transferSessions/123456"), data));
        QVERIFY(!f.server.requests().last().hasHeader("Authorization"));
    }

    // Follows one query listener through its life: a first snapshot, silence while nothing
    // changes, a snapshot with just the differences, and a final refusal. The first signal
    // argument is the list of changes, the second tells whether this is the first snapshot.
    void queryListenerReportsOnlyChanges()
    {
        Fixture f;
        QJsonArray current {QJsonObject {{QStringLiteral("document"),
                                document(QStringLiteral("c/a"), {}, QStringLiteral("2024-01-01T00:00:01Z"))}},
            QJsonObject {{QStringLiteral("document"),
                document(QStringLiteral("c/b"), {}, QStringLiteral("2024-01-01T00:00:01Z"))}}};
        int status = 200;
        // The handler reads current and status by reference on each request, so assigning to them
        // below changes what the next read sees.
        f.server.on("POST", fake::firestore(QStringLiteral(":runQuery")), [&](const FakeHttpServer::Request &) {
            if (status != 200)
                return fake::jsonText(
                    status, "{\"error\":{\"code\":403,\"status\":\"PERMISSION_DENIED\",\"message\":\"no\"}}");
            return FakeHttpServer::Reply::text(200, QJsonDocument(current).toJson(), "application/json");
        });
        std::unique_ptr<DocumentListener> listener = f.store->listenQuery(DocumentQuery(QStringLiteral("c")));
        // Declared after the listener and the captured locals, so it is destroyed before them,
        // while the references held by the handler are still valid.
        NetworkDrain drain(f.nam);
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        QSignalSpy failures(listener.get(), &DocumentListener::failed);
        listener->start();

        QTRY_COMPARE(snapshots.count(), 1);
        auto changes = snapshots.at(0).at(0).value<QList<DocumentChange>>();
        QVERIFY(snapshots.at(0).at(1).toBool());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).type, DocumentChange::Type::Added);

        // Several reads of the same state report nothing.
        const qsizetype reads = f.server.requests().size();
        // Three further reads must have reached the server before the count is checked; otherwise
        // an unchanged count could simply mean that nothing had been read yet.
        QTRY_VERIFY(f.server.requests().size() >= reads + 3);
        QCOMPARE(snapshots.count(), 1);

        // The old state was a and b, the new one is a with a later time and n. That gives three
        // changes: a is modified, n is added and b is removed. Changes for documents in the new
        // result come first in result order, and removals follow.
        current = QJsonArray {QJsonObject {{QStringLiteral("document"),
                                  document(QStringLiteral("c/a"), {}, QStringLiteral("2024-01-01T00:00:02Z"))}},
            QJsonObject {{QStringLiteral("document"),
                document(QStringLiteral("c/n"), {}, QStringLiteral("2024-01-01T00:00:02Z"))}}};
        QTRY_COMPARE(snapshots.count(), 2);
        changes = snapshots.at(1).at(0).value<QList<DocumentChange>>();
        QVERIFY(!snapshots.at(1).at(1).toBool());
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.at(0).type, DocumentChange::Type::Modified);
        QCOMPARE(changes.at(0).document.id, QStringLiteral("a"));
        QCOMPARE(changes.at(1).type, DocumentChange::Type::Added);
        QCOMPARE(changes.at(1).document.id, QStringLiteral("n"));
        QCOMPARE(changes.at(2).type, DocumentChange::Type::Removed);
        QCOMPARE(changes.at(2).document.id, QStringLiteral("b"));
        QCOMPARE(listener->documents().size(), 2);

        // Refused by the rules: reported once, then no more reads.
        status = 403;
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("permission-denied"));
        QVERIFY(!listener->isActive());
        const qsizetype after = f.server.requests().size();
        // Five times the read interval, enough for a listener that was still polling to be
        // noticed.
        QTest::qWait(100);
        QCOMPARE(f.server.requests().size(), after);
    }

    // Checks the pacing of reads by recording when each one arrives. Reads 0 to 3 are fast, read 4
    // comes after the long pause and finds a change, reads 5 to 7 are fast again, and then the
    // next pause begins.
    void quietListenerReadsLessOftenUntilSomethingChanges()
    {
        Fixture f;
        // After three unchanged reads in a row the interval is multiplied by 50.
        f.store->setListenQuietSlowdown(3, 50); // 20 ms, then 1 s
        QString updateTime = QStringLiteral("2024-01-01T00:00:01Z");
        QList<qint64> readAt;
        QElapsedTimer elapsed;
        elapsed.start();
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1")), [&](const FakeHttpServer::Request &) {
            readAt.append(elapsed.elapsed());
            return FakeHttpServer::Reply::json(200, document(QStringLiteral("users/u1"), {}, updateTime));
        });
        std::unique_ptr<DocumentListener> listener = f.store->listenDocument(QStringLiteral("users/u1"));
        NetworkDrain drain(f.nam);
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        listener->start();

        // The first snapshot and three unchanged reads at the fast rate; then a pause.
        QTRY_COMPARE(readAt.size(), 4);
        // Fifteen fast intervals pass without a read, yet this stays well inside the one second
        // pause, so the count must still be 4.
        QTest::qWait(300);
        QCOMPARE(readAt.size(), 4);
        // Changed in the middle of the pause. The listener cannot know this until its next slow
        // read, so the second snapshot arrives late.
        updateTime = QStringLiteral("2024-01-01T00:00:02Z");
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 2, 5000);
        // The pause is 1000 ms; 950 leaves 5 % for coarse timers that fire early.
        QVERIFY2(readAt.at(4) - readAt.at(3) >= 950, qPrintable(QString::number(readAt.at(4) - readAt.at(3))));

        // The change brings the fast rate back.
        QTRY_VERIFY_WITH_TIMEOUT(readAt.size() >= 6, 500);
        QVERIFY2(readAt.at(5) - readAt.at(4) < 500, qPrintable(QString::number(readAt.at(5) - readAt.at(4))));

        // So does starting again, once it is quiet again after three more reads.
        QTRY_COMPARE(readAt.size(), 8);
        listener->stop();
        // Without a reset the next read would be up to a second away. Two reads within 500 ms show
        // that starting again drops both the pause and the slow rate.
        listener->start();
        const qsizetype before = readAt.size();
        QTRY_VERIFY_WITH_TIMEOUT(readAt.size() >= before + 2, 500);
    }

    // For a large document the listener polls with a request that returns no field content and
    // fetches the whole document again only when the update time differs. Counting the two routes
    // separately shows which kind of read took place.
    void aLargeDocumentIsReadWholeOnlyWhenItsUpdateTimeMoves()
    {
        Fixture f;
        QString updateTime = QStringLiteral("2024-01-01T00:00:01Z");
        QChar fill = u'a';
        bool exists = true;
        // Built anew for each answer, so a change of fill shows in the next whole read. The text
        // has 102400 characters, which is meant to be large enough for the listener to switch to
        // the small probe.
        const auto fields = [&] {
            return QJsonObject {
                {QStringLiteral("text"), QJsonObject {{QStringLiteral("stringValue"), QString(100 * 1024, fill)}}}};
        };
        const QString whole = fake::firestore(QStringLiteral("/users/u1"));
        // The mask asks for a field the document does not have, so the answer holds the name and
        // the times but no content.
        const QString probe = whole + QStringLiteral("?mask.fieldPaths=_");
        const auto answer = [&](const QJsonObject &fieldsShown) {
            if (!exists)
                return fake::jsonText(
                    404, "{\"error\":{\"code\":404,\"status\":\"NOT_FOUND\",\"message\":\"missing\"}}");
            return FakeHttpServer::Reply::json(200, document(QStringLiteral("users/u1"), fieldsShown, updateTime));
        };
        f.server.on("GET", whole, [&](const FakeHttpServer::Request &) { return answer(fields()); });
        f.server.on("GET", probe, [&](const FakeHttpServer::Request &) { return answer({}); });
        std::unique_ptr<DocumentListener> listener = f.store->listenDocument(QStringLiteral("users/u1"));
        NetworkDrain drain(f.nam);
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        listener->start();

        QTRY_COMPARE(snapshots.count(), 1);
        QTRY_VERIFY(f.server.count(probe) >= 3);
        // Three probes and still one whole read: the probes alone were enough to see that nothing
        // moved.
        QCOMPARE(f.server.count(whole), 1);
        QCOMPARE(snapshots.count(), 1);

        fill = u'b';
        updateTime = QStringLiteral("2024-01-01T00:00:02Z");
        QTRY_COMPARE(snapshots.count(), 2);
        // One more whole read for one change. The probe noticed the new time, and the content had
        // to be fetched because the probe does not carry it.
        QCOMPARE(f.server.count(whole), 2);
        QCOMPARE(
            listener->documents().first().data.value(QStringLiteral("text")).toString(), QString(100 * 1024, u'b'));

        // Both routes now answer 404, so the deletion is found by whichever kind of read comes
        // next and must be reported as a removal.
        exists = false;
        QTRY_COMPARE(snapshots.count(), 3);
        QCOMPARE(snapshots.at(2).at(0).value<QList<DocumentChange>>().first().type, DocumentChange::Type::Removed);
        listener->stop();
    }

    // Takes one document through missing, created, unreachable, changed and deleted. The stored
    // body has no updateTime, which forces the listener to compare content.
    void documentListenerSeesCreationAndDeletion()
    {
        Fixture f;
        std::optional<QJsonObject> stored;
        bool drop = false;
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1")), [&](const FakeHttpServer::Request &) {
            FakeHttpServer::Reply reply;
            // Checked before the stored state, so while it is set the listener gets no answer at
            // all, not even a 404. A lost connection must not be mistaken for a deletion.
            if (drop) {
                reply.dropConnection = true;
                return reply;
            }
            if (!stored)
                return fake::jsonText(
                    404, "{\"error\":{\"code\":404,\"status\":\"NOT_FOUND\",\"message\":\"missing\"}}");
            return FakeHttpServer::Reply::json(200, *stored);
        });
        std::unique_ptr<DocumentListener> listener = f.store->listenDocument(QStringLiteral("users/u1"));
        NetworkDrain drain(f.nam);
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        QSignalSpy failures(listener.get(), &DocumentListener::failed);
        listener->start();
        QTRY_COMPARE(snapshots.count(), 1);
        QVERIFY(snapshots.at(0).at(0).value<QList<DocumentChange>>().isEmpty()); // missing: an empty first snapshot

        // Content is compared when no update time is given.
        stored = QJsonObject {{QStringLiteral("name"), kRoot + QStringLiteral("/users/u1")},
            {QStringLiteral("fields"),
                QJsonObject {
                    {QStringLiteral("bio"), QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("hi")}}}}}};
        QTRY_COMPARE(snapshots.count(), 2);
        QCOMPARE(snapshots.at(1).at(0).value<QList<DocumentChange>>().first().type, DocumentChange::Type::Added);

        // A lost connection is retried quietly.
        drop = true;
        const qsizetype reads = f.server.requests().size();
        // Two requests reached the server during the outage, so the listener kept trying after the
        // first loss.
        QTRY_VERIFY(f.server.requests().size() >= reads + 2);
        drop = false;
        // Only the text changes, from hi to bye, so a comparison of the content is the sole way to
        // notice it. The snapshot count of 3 also shows that the outage itself produced no
        // snapshot.
        stored->insert(QStringLiteral("fields"),
            QJsonObject {
                {QStringLiteral("bio"), QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("bye")}}}});
        QTRY_COMPARE(snapshots.count(), 3);
        QCOMPARE(snapshots.at(2).at(0).value<QList<DocumentChange>>().first().type, DocumentChange::Type::Modified);
        QCOMPARE(listener->documents().first().data.value(QStringLiteral("bio")).toString(), QStringLiteral("bye"));

        stored.reset();
        QTRY_COMPARE(snapshots.count(), 4);
        QCOMPARE(snapshots.at(3).at(0).value<QList<DocumentChange>>().first().type, DocumentChange::Type::Removed);
        // Neither the missing document nor the dropped connections may appear as a failure.
        QCOMPARE(failures.count(), 0);

        listener->stop();
        const qsizetype after = f.server.requests().size();
        QTest::qWait(100);
        QVERIFY(f.server.requests().size() <= after + 1); // at most the read already under way
    }

    // Rows for failed queries: errors wrapped in an array or bare, an error after valid results,
    // and bodies with no usable status. The message column is a fragment that must survive into
    // the error text.
    void queryFailuresAreReadInEitherFrame_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The fragment is the tail of the link inside the message. It must not be cut off, because
        // the reader needs the complete link to create the index.
        QTest::newRow("missing index, array-framed")
            << 400
            << framed(rpcError(400, "FAILED_PRECONDITION",
                   "The query requires an index. You can create it here: "
                   "https://console.firebase.google.com/v1/r/project/demo/firestore/indexes?create_composite=Cl"))
            << "failed-precondition"
            << "create_composite=Cl";
        QTest::newRow("rules, array-framed")
            << 403 << framed(rpcError(403, "PERMISSION_DENIED", "Missing or insufficient permissions."))
            << "permission-denied"
            << "insufficient";
        QTest::newRow("object frame") << 400 << rpcError(400, "INVALID_ARGUMENT", "bad filter") << "invalid-argument"
                                      << "bad filter";
        // The HTTP status was already sent as 200 before the failure, so the error appears as a
        // later array element. The query has to fail as a whole and not return the one document
        // that came before it.
        QTest::newRow("error after some results inside a 200")
            << 200
            << QByteArray("[{\"document\":{\"name\":\"projects/demo/databases/(default)/documents/c/a\"},"
                          "\"readTime\":\"2024-01-01T00:00:00Z\"},")
                + rpcError(429, "RESOURCE_EXHAUSTED", "Quota exceeded.") + ']'
            << "resource-exhausted"
            << "Quota";
        // Status 200 with a page that is not JSON counts as unavailable, a code that suggests
        // trying again. The same page with 502 gives internal, as there the HTTP status decides.
        QTest::newRow("a proxy's page instead of JSON") << 200 << kProxyPage << "unavailable"
                                                        << "HTTP 200";
        QTest::newRow("bad gateway page") << 502 << kProxyPage << "internal"
                                          << "HTTP 502";
        QTest::newRow("gateway timeout, no body") << 504 << QByteArray() << "deadline-exceeded"
                                                  << "HTTP 504";
        // From here on the body is empty, so the code is derived from the HTTP status and the
        // message must name that status. A status with no mapping of its own, such as 418, falls
        // back to the same code as 400.
        QTest::newRow("400, no body") << 400 << QByteArray() << "failed-precondition"
                                      << "HTTP 400";
        QTest::newRow("500, no body") << 500 << QByteArray() << "internal"
                                      << "HTTP 500";
        QTest::newRow("501, no body") << 501 << QByteArray() << "unimplemented"
                                      << "HTTP 501";
        QTest::newRow("409, no body") << 409 << QByteArray() << "aborted"
                                      << "HTTP 409";
        QTest::newRow("418, no body") << 418 << QByteArray() << "failed-precondition"
                                      << "HTTP 418";
    }

    void queryFailuresAreReadInEitherFrame()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Fixture f;
        // The content type follows the first character of the body. An empty body is therefore
        // sent as JSON, which checks that nothing tries to parse it.
        f.server.on("POST", fake::firestore(QStringLiteral(":runQuery")),
            FakeHttpServer::Reply::text(status, body, body.startsWith('<') ? "text/html" : "application/json"));
        try {
            runTask(f.store->query(DocumentQuery(QStringLiteral("c")).whereEqual(QStringLiteral("a"), 1)));
            QFAIL("the query did not fail");
        } catch (const CloudError &error) {
            QCOMPARE(error.code(), code);
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
            // The original status is kept next to the code, so for the row with an error inside a
            // 200 this is still 200.
            QCOMPARE(error.httpStatus(), status);
        }
    }

    // A 404 can mean that the document is absent, but also that the database, the project or the
    // address is wrong. Only the first may read as missing; otherwise a wrong setup would look
    // like an empty database.
    void onlyTheDocumentsOwnNotFoundMeansMissing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code"); // empty: read as missing
        const QByteArray name = "projects/demo/databases/(default)/documents/users/u1";
        QTest::newRow("the document") << 404 << rpcError(404, "NOT_FOUND", "Document \"" + name + "\" not found.")
                                      << QString();
        // With status NOT_FOUND and no message, nothing points to a database or project, so it is
        // read as a missing document.
        QTest::newRow("the document, no message") << 404 << rpcError(404, "NOT_FOUND", "") << QString();
        QTest::newRow("no such database")
            << 404
            << rpcError(404, "NOT_FOUND", "The database (default) does not exist for project demo Please visit ...")
            << "not-found";
        QTest::newRow("no such project")
            << 404
            << rpcError(404, "NOT_FOUND",
                   "The project demo does not exist or it does not contain an active Cloud Datastore or Cloud "
                   "Firestore database.")
            << "not-found";
        QTest::newRow("a wrong address") << 404 << QByteArray("<html><title>Error 404 (Not Found)</title></html>")
                                         << "not-found";
        // Valid JSON and a 404, but no NOT_FOUND status in the body, so it does not count as the
        // service's word on the document.
        QTest::newRow("404 without a status") << 404 << QByteArray("{}") << "not-found";
        QTest::newRow("a proxy's page with 200") << 200 << kProxyPage << "unavailable";
        // A successful answer has to describe a document. An empty object does not, and it must
        // not pass as an existing document without fields.
        QTest::newRow("an empty object with 200") << 200 << QByteArray("{}") << "internal";
    }

    void onlyTheDocumentsOwnNotFoundMeansMissing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        Fixture f;
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1")),
            FakeHttpServer::Reply::text(status, body, body.startsWith('<') ? "text/html" : "application/json"));
        // An empty code marks the rows where the call must succeed with a snapshot that does not
        // exist; these return here and skip the failure check below.
        if (code.isEmpty()) {
            const DocumentSnapshot snapshot = runTask(f.store->get(QStringLiteral("users/u1")));
            QVERIFY(!snapshot.exists);
            QVERIFY(snapshot.data.isEmpty());
            return;
        }
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->get(QStringLiteral("users/u1")); }), code);
    }

    // The server accepts a single token value. The first request carries id-token-1 and gets 401,
    // the store renews to id-token-2, and the repeated request succeeds: one renewal and two
    // requests.
    void anExpiredTokenIsRenewedOnceAndTheCallRepeated()
    {
        Fixture f;
        QString accepted = QStringLiteral("id-token-2");
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1")), [&](const FakeHttpServer::Request &request) {
            if (request.header("Authorization") != "Bearer " + accepted.toUtf8())
                return fake::jsonText(
                    401, rpcError(401, "UNAUTHENTICATED", "Request had invalid authentication credentials."));
            return FakeHttpServer::Reply::json(
                200, document(QStringLiteral("users/u1"), {}, QStringLiteral("2024-01-01T00:00:00Z")));
        });
        QVERIFY(runTask(f.store->get(QStringLiteral("users/u1"))).exists);
        QCOMPARE(f.tokens.renewals, 1);
        QCOMPARE(f.server.requests().size(), 2);

        // Refused again with the renewed token: one renewal, no loop.
        accepted = QStringLiteral("never");
        // Clears the record so that the next count covers the second call alone. The renewal
        // counter is not cleared, so it goes from 1 to 2: id-token-2 is refused, id-token-3 is
        // fetched and refused, and the call gives up.
        f.server.clearRequests();
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->get(QStringLiteral("users/u1")); }),
            QStringLiteral("unauthenticated"));
        QCOMPARE(f.tokens.renewals, 2);
        QCOMPARE(f.server.requests().size(), 2);
    }

    // The call column picks the operation: 0 is set, 1 is setMerge, 2 is update and 3 is a query.
    // Names that begin and end with two underscores are reserved by the service, and empty names
    // are not allowed either.
    void namesAreCheckedBeforeSending_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantMap>("data");
        QTest::newRow("reserved document id") << 0 << "users/__all__" << QVariantMap {{QStringLiteral("a"), 1}};
        QTest::newRow("reserved collection id") << 0 << "__meta__/x" << QVariantMap {{QStringLiteral("a"), 1}};
        QTest::newRow("empty field") << 0 << "users/u1" << QVariantMap {{QString(), 1}};
        QTest::newRow("reserved field") << 1 << "users/u1" << QVariantMap {{QStringLiteral("__x__"), 1}};
        QTest::newRow("reserved nested field")
            << 1 << "users/u1" << QVariantMap {{QStringLiteral("m"), QVariantMap {{QStringLiteral("__x__"), 1}}}};
        // Keys of an update are split at the dots, so a..b has an empty middle segment and a.__b__
        // a reserved last one. Each segment has to be checked, not just the key as a whole.
        QTest::newRow("empty path segment") << 2 << "users/u1" << QVariantMap {{QStringLiteral("a..b"), 1}};
        QTest::newRow("reserved path segment") << 2 << "users/u1" << QVariantMap {{QStringLiteral("a.__b__"), 1}};
        QTest::newRow("reserved query field") << 3 << "users" << QVariantMap {{QStringLiteral("__x__"), 1}};
        QTest::newRow("empty query field") << 3 << "users" << QVariantMap {{QStringLiteral("a."), 1}};
    }

    void namesAreCheckedBeforeSending()
    {
        QFETCH(int, call);
        QFETCH(QString, path);
        QFETCH(QVariantMap, data);
        Fixture f;
        const QString code = f.failureOf([&]() -> QCoro::Task<> {
            switch (call) {
            case 0:
                co_await f.store->set(path, data);
                break;
            case 1:
                co_await f.store->setMerge(path, data);
                break;
            case 2:
                co_await f.store->update(path, data);
                break;
            default:
                // For a query the path names a collection, and the single entry of data supplies
                // the field and the value to compare.
                co_await f.store->query(DocumentQuery(path).whereEqual(data.firstKey(), data.first()));
            }
        });
        QCOMPARE(code, QStringLiteral("invalid-argument"));
        // A bad name must be caught in the client, so nothing may have reached the server.
        QCOMPARE(f.server.requests().size(), 0);
    }

    // Checks the rules that tie conditions and sort order together. Valid queries get their order
    // completed or kept; invalid ones are refused without a request, both as a one-time query and
    // as a listener.
    void queryRulesAreArrangedOrRefused()
    {
        Fixture f;
        // An answer with a read time and no documents is a valid empty result. The results do not
        // matter here; the test looks at what was sent.
        f.server.on("POST", fake::firestore(QStringLiteral(":runQuery")),
            fake::jsonText(200, "[{\"readTime\":\"2024-01-01T00:00:00Z\"}]"));
        const auto sentOrder = [&] {
            QStringList order;
            for (const QJsonValue &entry : f.server.requests()
                                               .last()
                                               .json()
                                               .value(QStringLiteral("structuredQuery"))
                                               .toObject()
                                               .value(QStringLiteral("orderBy"))
                                               .toArray())
                order.append(entry.toObject()
                                 .value(QStringLiteral("field"))
                                 .toObject()
                                 .value(QStringLiteral("fieldPath"))
                                 .toString());
            return order;
        };
        // No order given: the ranged field leads, as the service reads it.
        runTask(f.store->query(DocumentQuery(QStringLiteral("c"))
                                   .whereEqual(QStringLiteral("kind"), QStringLiteral("pc"))
                                   .where(QStringLiteral("rank"), DocumentQuery::Op::GreaterThan, 3)));
        // The range on rank adds an order by rank, while the equality on kind adds none.
        QCOMPARE(sentOrder(), QStringList {QStringLiteral("rank")});
        runTask(f.store->query(DocumentQuery(QStringLiteral("c"))
                                   .where(QStringLiteral("rank"), DocumentQuery::Op::LessThan, 3)
                                   .orderedBy(QStringLiteral("rank"), true)
                                   .orderedBy(QStringLiteral("name"))));
        // The given order already starts with the ranged field, so it is sent as it is, with no
        // second entry for rank.
        QCOMPARE(sentOrder(), (QStringList {QStringLiteral("rank"), QStringLiteral("name")}));
        // Ten values are accepted in a list condition. The same list with one more value is
        // refused below, which pins the limit from both sides.
        QVariantList ten;
        for (int i = 0; i < 10; ++i)
            ten.append(i);
        runTask(f.store->query(DocumentQuery(QStringLiteral("c"))
                                   .where(QStringLiteral("tags"), DocumentQuery::Op::ArrayContainsAny, ten)));
        const qsizetype sent = f.server.requests().size();

        const QVariantList eleven = ten + QVariantList {10};
        // In turn: an order that does not start with the ranged field, ranges on two different
        // fields, a list of eleven for In and for NotIn, an empty list, a single number where a
        // list is needed, and two NotIn conditions.
        const QList<DocumentQuery> refused {
            DocumentQuery(QStringLiteral("c"))
                .where(QStringLiteral("rank"), DocumentQuery::Op::GreaterThan, 3)
                .orderedBy(QStringLiteral("name")),
            DocumentQuery(QStringLiteral("c"))
                .where(QStringLiteral("rank"), DocumentQuery::Op::GreaterThan, 3)
                .where(QStringLiteral("age"), DocumentQuery::Op::NotEqual, 1),
            DocumentQuery(QStringLiteral("c")).where(QStringLiteral("id"), DocumentQuery::Op::In, eleven),
            DocumentQuery(QStringLiteral("c")).where(QStringLiteral("id"), DocumentQuery::Op::NotIn, eleven),
            DocumentQuery(QStringLiteral("c")).where(QStringLiteral("id"), DocumentQuery::Op::In, QVariantList()),
            DocumentQuery(QStringLiteral("c")).where(QStringLiteral("id"), DocumentQuery::Op::In, 5),
            DocumentQuery(QStringLiteral("c"))
                .where(QStringLiteral("a"), DocumentQuery::Op::NotIn, QVariantList {1})
                .where(QStringLiteral("a"), DocumentQuery::Op::NotIn, QVariantList {2}),
        };
        for (const DocumentQuery &query : refused) {
            QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->query(query); }),
                QStringLiteral("invalid-argument"));
            // The listener is refused while it is being created, with an exception, so the caller
            // learns of it at once and not through the failed signal.
            QVERIFY_THROWS_EXCEPTION(CloudError, f.store->listenQuery(query));
        }
        QCOMPARE(f.server.requests().size(), sent);
    }

    // Failures that may pass must neither end the listener nor reach the failed signal; they only
    // lengthen the wait before the next read. A refusal such as permission-denied does end it, as
    // the query listener test shows.
    void listenerSurvivesTransientFailuresWithBackoff()
    {
        Fixture f;
        // Caps the growing wait. The waits between the eight failures are 20, 40, 80, 160, 200,
        // 200 and 200 ms, and the test stays short.
        f.store->setListenBackoffLimit(200ms);
        // Given out one per read, in this order. The mix covers errors with a status in the body,
        // plain pages where only the HTTP status helps, and a page sent with 200.
        QList<FakeHttpServer::Reply> failures {
            fake::jsonText(503, framed(rpcError(503, "UNAVAILABLE", "The service is currently unavailable."))),
            FakeHttpServer::Reply::text(504, "<html>Gateway Timeout</html>", "text/html"),
            FakeHttpServer::Reply::text(502, kProxyPage, "text/html"),
            fake::jsonText(500, framed(rpcError(500, "INTERNAL", "Internal error encountered."))),
            fake::jsonText(429, framed(rpcError(429, "RESOURCE_EXHAUSTED", "Quota exceeded."))),
            fake::jsonText(409, framed(rpcError(409, "ABORTED", "Aborted."))),
            fake::jsonText(504, framed(rpcError(504, "DEADLINE_EXCEEDED", "Deadline exceeded."))),
            FakeHttpServer::Reply::text(200, kProxyPage, "text/html"),
        };
        bool failing = false;
        QString updateTime = QStringLiteral("2024-01-01T00:00:01Z");
        QList<qint64> failedAt;
        QElapsedTimer elapsed;
        elapsed.start();
        f.server.on("POST", fake::firestore(QStringLiteral(":runQuery")), [&](const FakeHttpServer::Request &) {
            // Once the list is used up the normal answer returns, though failing stays set. The
            // number of failures is therefore exact and does not depend on timing.
            if (failing && !failures.isEmpty()) {
                failedAt.append(elapsed.elapsed());
                return failures.takeFirst();
            }
            return FakeHttpServer::Reply::text(200,
                QJsonDocument(QJsonArray {QJsonObject {
                                  {QStringLiteral("document"), document(QStringLiteral("c/a"), {}, updateTime)}}})
                    .toJson(),
                "application/json");
        });
        std::unique_ptr<DocumentListener> listener = f.store->listenQuery(DocumentQuery(QStringLiteral("c")));
        // The read under way at the end finishes while the answers above still exist.
        NetworkDrain drain(f.nam);
        QSignalSpy snapshots(listener.get(), &DocumentListener::snapshot);
        QSignalSpy failed(listener.get(), &DocumentListener::failed);
        listener->start();
        QTRY_COMPARE(snapshots.count(), 1);

        failing = true;
        // Moved together with the failures, so the new time is first seen in the read after the
        // eighth failure. The second snapshot thus marks the recovery.
        updateTime = QStringLiteral("2024-01-01T00:00:02Z");
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 2, 10000);
        QCOMPARE(failed.count(), 0);
        QVERIFY(listener->isActive());
        QCOMPARE(snapshots.at(1).at(0).value<QList<DocumentChange>>().first().type, DocumentChange::Type::Modified);
        // The wait grew while the failures lasted (20, 40, 80 ms, ...), up to the limit
        // (less 5 %: coarse timers may fire that early).
        QCOMPARE(failedAt.size(), 8);
        QVERIFY2(failedAt.at(3) - failedAt.at(2) >= 76, qPrintable(QString::number(failedAt.at(3) - failedAt.at(2))));
        // Doubling alone would make this seventh wait 1280 ms. The lower bound of 190 shows that
        // the wait did not fall back along the way, for instance when the kind of error changed.
        QVERIFY2(failedAt.at(7) - failedAt.at(6) >= 190, qPrintable(QString::number(failedAt.at(7) - failedAt.at(6))));
    }
};

// Creates a QCoreApplication, which supplies the event loop that network access and timers need
// without requiring a display. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDocumentStore)
#include "test_document_store.moc"
