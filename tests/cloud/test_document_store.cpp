#include "cloud/cloud_error.h"
#include "cloud/document_store.h"
#include "cloud/firestore_value.h"
#include "cloud/id_token_source.h"

#include "cloud_fake.h"
#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;
namespace fake = velstrom::testing::cloud;

namespace {

class FixedIdToken final : public IdTokenSource {
public:
    std::optional<QString> token = QStringLiteral("id-token-1");
    QCoro::Task<std::optional<QString>> idToken() override { co_return token; }
};

const QString kRoot = QStringLiteral("projects/demo/databases/(default)/documents");

QJsonObject document(const QString &path, const QJsonObject &fields, const QString &updateTime)
{
    return {{QStringLiteral("name"), kRoot + u'/' + path}, {QStringLiteral("fields"), fields},
        {QStringLiteral("createTime"), QStringLiteral("2024-01-01T00:00:00Z")},
        {QStringLiteral("updateTime"), updateTime}};
}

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

struct Fixture {
    FakeHttpServer server;
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    FixedIdToken tokens;
    std::unique_ptr<DocumentStore> store;

    Fixture()
    {
        if (!server.listen())
            qFatal("no loopback port");
        store = std::make_unique<DocumentStore>(&http, CloudEndpoints(fake::options(server.baseUrl())), &tokens);
        store->setListenInterval(20ms);
        server.on("POST", fake::firestore(QStringLiteral(":commit")), [](const FakeHttpServer::Request &request) {
            return FakeHttpServer::Reply::json(
                200, commitAnswer(int(request.json().value(QStringLiteral("writes")).toArray().size())));
        });
    }

    QJsonObject lastWrite() const
    {
        const auto requests = server.requests();
        return requests.last().json().value(QStringLiteral("writes")).toArray().first().toObject();
    }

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

QStringList sorted(QJsonArray array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list.append(value.toString());
    list.sort();
    return list;
}

} // namespace

class TestDocumentStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QVERIFY(!write.contains(QStringLiteral("currentDocument")));
        QCOMPARE(result.updateTime, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(result.transformResults.value(0).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    }

    void setReplacesAndUpdateRequiresTheDocument()
    {
        Fixture f;
        runTask(f.store->set(QStringLiteral("users/u1"), {{QStringLiteral("bio"), QString()}}));
        QVERIFY(!f.lastWrite().contains(QStringLiteral("updateMask")));
        QVERIFY(!f.lastWrite().contains(QStringLiteral("currentDocument")));

        runTask(f.store->update(QStringLiteral("users/u1"),
            {{QStringLiteral("showcase.games"), QVariantList {QStringLiteral("Doom")}},
                {QStringLiteral("updatedAt"), FieldValue::serverTimestamp()}}));
        const QJsonObject write = f.lastWrite();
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

        runTask(f.store->remove(QStringLiteral("users/u1/devices/a b")));
        QCOMPARE(
            f.lastWrite(), QJsonObject({{QStringLiteral("delete"), kRoot + QStringLiteral("/users/u1/devices/a b")}}));
    }

    void getListAndQuery()
    {
        Fixture f;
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
        QCOMPARE(found.updateTime, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 500), Qt::UTC));

        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1/devices/gone")),
            fake::jsonText(404, "{\"error\":{\"code\":404,\"message\":\"No document\",\"status\":\"NOT_FOUND\"}}"));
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
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1/devices?pageSize=300&pageToken=p%2F2")),
            FakeHttpServer::Reply::json(200,
                {{QStringLiteral("documents"),
                    QJsonArray {
                        document(QStringLiteral("users/u1/devices/b"), {}, QStringLiteral("2024-01-01T00:00:00Z"))}}}));
        const QList<DocumentSnapshot> listed = runTask(f.store->list(QStringLiteral("users/u1/devices")));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(1).id, QStringLiteral("b"));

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
        f.server.on("POST", fake::firestore(QStringLiteral(":commit")), fake::jsonText(status, body));
        const QVariantMap data {{QStringLiteral("x"), 1}};
        QCOMPARE(
            f.failureOf([&]() -> QCoro::Task<> { co_await f.store->update(QStringLiteral("users/u2"), data); }), code);
    }

    void refusesBadPathsAndLostConnections()
    {
        Fixture f;
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->get(QStringLiteral("users")); }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->get(QStringLiteral("users/../admin/x")); }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await f.store->list(QStringLiteral("users/u1")); }),
            QStringLiteral("invalid-argument"));
        QCOMPARE(f.server.requests().size(), 0);

        DocumentStore offline(&f.http, CloudEndpoints(fake::options(FakeHttpServer::refusingUrl())), &f.tokens);
        QCOMPARE(f.failureOf([&]() -> QCoro::Task<> { co_await offline.get(QStringLiteral("users/u1")); }),
            QStringLiteral("unavailable"));
    }

    void signedOutCallsGoWithoutAuthorization()
    {
        Fixture f;
        f.tokens.token.reset();
        const QVariantMap data {{QStringLiteral("a"), 1}};
        runTask(f.store->set(QStringLiteral("transferSessions/123456"), data));
        QVERIFY(!f.server.requests().last().hasHeader("Authorization"));
    }

    void queryListenerReportsOnlyChanges()
    {
        Fixture f;
        QJsonArray current {QJsonObject {{QStringLiteral("document"),
                                document(QStringLiteral("c/a"), {}, QStringLiteral("2024-01-01T00:00:01Z"))}},
            QJsonObject {{QStringLiteral("document"),
                document(QStringLiteral("c/b"), {}, QStringLiteral("2024-01-01T00:00:01Z"))}}};
        int status = 200;
        f.server.on("POST", fake::firestore(QStringLiteral(":runQuery")), [&](const FakeHttpServer::Request &) {
            if (status != 200)
                return fake::jsonText(
                    status, "{\"error\":{\"code\":403,\"status\":\"PERMISSION_DENIED\",\"message\":\"no\"}}");
            return FakeHttpServer::Reply::text(200, QJsonDocument(current).toJson(), "application/json");
        });
        std::unique_ptr<DocumentListener> listener = f.store->listenQuery(DocumentQuery(QStringLiteral("c")));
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
        QTRY_VERIFY(f.server.requests().size() >= reads + 3);
        QCOMPARE(snapshots.count(), 1);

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
        QTest::qWait(100);
        QCOMPARE(f.server.requests().size(), after);
    }

    void documentListenerSeesCreationAndDeletion()
    {
        Fixture f;
        std::optional<QJsonObject> stored;
        bool drop = false;
        f.server.on("GET", fake::firestore(QStringLiteral("/users/u1")), [&](const FakeHttpServer::Request &) {
            FakeHttpServer::Reply reply;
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
        QTRY_VERIFY(f.server.requests().size() >= reads + 2);
        drop = false;
        stored->insert(QStringLiteral("fields"),
            QJsonObject {
                {QStringLiteral("bio"), QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("bye")}}}});
        QTRY_COMPARE(snapshots.count(), 3);
        QCOMPARE(snapshots.at(2).at(0).value<QList<DocumentChange>>().first().type, DocumentChange::Type::Modified);
        QCOMPARE(listener->documents().first().data.value(QStringLiteral("bio")).toString(), QStringLiteral("bye"));

        stored.reset();
        QTRY_COMPARE(snapshots.count(), 4);
        QCOMPARE(snapshots.at(3).at(0).value<QList<DocumentChange>>().first().type, DocumentChange::Type::Removed);
        QCOMPARE(failures.count(), 0);

        listener->stop();
        const qsizetype after = f.server.requests().size();
        QTest::qWait(100);
        QVERIFY(f.server.requests().size() <= after + 1); // at most the read already under way
    }
};

QTEST_GUILESS_MAIN(TestDocumentStore)
#include "test_document_store.moc"
