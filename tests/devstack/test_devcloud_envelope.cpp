#include "devcloud_test_api.h"

#include "dev_cloud_server.h"
#include "function_registry.h"
#include "jwt.h"

#include "core/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace velstrom::devcloud;

// The functions framework runs in this process so the test can register
// functions of its own, as a colleague adding one would.
class TestDevCloudEnvelope : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    SystemClock m_clock;
    std::unique_ptr<DevCloudServer> m_server;
    DevCloudApi m_api;
    DevCloudApi::Account m_owner;

    HttpResponse call(
        const QString &name, const QByteArray &body, const QString &token, const QByteArray &method = "POST")
    {
        HttpHeaders headers {{"Content-Type", "application/json"}};
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token.toUtf8()});
        return m_api.send(method, QStringLiteral("/api/") + name,
            method == "GET" ? std::nullopt : std::optional<QByteArray>(body), headers);
    }

    QJsonObject device(const QString &agentId)
    {
        return DevCloudApi::json(
            m_api.firestore("GET", QStringLiteral("users/%1/devices/%2").arg(m_owner.uid, agentId), m_owner.idToken))
            .value(QStringLiteral("fields"))
            .toObject();
    }

    QString expiredToken() const
    {
        QFile file(QDir(m_data.path()).filePath(QStringLiteral("signing.key")));
        file.open(QIODevice::ReadOnly);
        QJsonObject claims = DevCloudApi::tokenClaims(m_owner.idToken);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        claims.insert(QStringLiteral("iat"), now - 7200);
        claims.insert(QStringLiteral("exp"), now - 1);
        return QString::fromLatin1(jwt::sign(claims, QByteArray::fromHex(file.readAll().trimmed())));
    }

private Q_SLOTS:
    void initTestCase()
    {
        DevCloudOptions options;
        options.port = 0;
        options.dataDir = m_data.path();
        m_server = std::make_unique<DevCloudServer>(options, m_clock);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_server->functions().add({QStringLiteral("whoAmI"), "POST", false, [](FunctionContext &context) {
                                       return FunctionResult::success({{QStringLiteral("uid"), context.uid},
                                           {QStringLiteral("echo"), context.body.value(QStringLiteral("echo"))}});
                                   }});
        m_server->functions().add({QStringLiteral("openDoor"), "POST", true, [](FunctionContext &context) {
                                       return FunctionResult::success({{QStringLiteral("uid"), context.uid}});
                                   }});
        m_server->functions().add({QStringLiteral("listThings"), "GET", false, [](FunctionContext &) {
                                       return FunctionResult::success({{QStringLiteral("things"), QJsonArray {1, 2}}});
                                   }});
        m_server->functions().add({QStringLiteral("explodes"), "POST", false,
            [](FunctionContext &) -> FunctionResult { throw std::runtime_error("boom"); }});
        m_api.setOrigin(m_server->origin());
        m_owner = m_api.signUp(QStringLiteral("owner@example.com"));
        QVERIFY(!m_owner.idToken.isEmpty());
    }

    void envelopeAnswers_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("tokenKind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("signed-in call") << "whoAmI" << QByteArray("POST") << QByteArray(R"({"echo":"hi"})") << "valid"
                                        << 200 << true;
        QTest::newRow("empty body counts as {}")
            << "whoAmI" << QByteArray("POST") << QByteArray() << "valid" << 200 << true;
        QTest::newRow("missing token") << "whoAmI" << QByteArray("POST") << QByteArray("{}") << "none" << 401 << false;
        QTest::newRow("forged token") << "whoAmI" << QByteArray("POST") << QByteArray("{}") << "forged" << 401 << false;
        QTest::newRow("expired token") << "whoAmI" << QByteArray("POST") << QByteArray("{}") << "expired" << 401
                                       << false;
        QTest::newRow("malformed body") << "whoAmI" << QByteArray("POST") << QByteArray("{\"echo\":") << "valid" << 400
                                        << false;
        QTest::newRow("array body") << "whoAmI" << QByteArray("POST") << QByteArray("[1]") << "valid" << 400 << false;
        QTest::newRow("anonymous function")
            << "openDoor" << QByteArray("POST") << QByteArray("{}") << "none" << 200 << true;
        QTest::newRow("GET function") << "listThings" << QByteArray("GET") << QByteArray() << "valid" << 200 << true;
        QTest::newRow("wrong method") << "listThings" << QByteArray("POST") << QByteArray("{}") << "valid" << 405
                                      << false;
        QTest::newRow("unknown function")
            << "noSuchThing" << QByteArray("POST") << QByteArray("{}") << "valid" << 404 << false;
        QTest::newRow("function that throws")
            << "explodes" << QByteArray("POST") << QByteArray("{}") << "valid" << 500 << false;
    }

    void envelopeAnswers()
    {
        QFETCH(QString, function);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(QString, tokenKind);
        QFETCH(int, status);
        QFETCH(bool, ok);
        QString token;
        if (tokenKind == QStringLiteral("valid"))
            token = m_owner.idToken;
        else if (tokenKind == QStringLiteral("forged"))
            token = QString::fromLatin1(jwt::sign(DevCloudApi::tokenClaims(m_owner.idToken), QByteArray(32, 'x')));
        else if (tokenKind == QStringLiteral("expired"))
            token = expiredToken();
        const HttpResponse response = call(function, body, token, method);
        QCOMPARE(response.status, status);
        const QJsonObject answer = DevCloudApi::json(response);
        QCOMPARE(answer.value(QStringLiteral("ok")).toBool(!ok), ok);
        if (!ok)
            QVERIFY(!answer.value(QStringLiteral("error")).toString().isEmpty());
        if (function == QStringLiteral("whoAmI") && ok)
            QCOMPARE(answer.value(QStringLiteral("uid")).toString(), m_owner.uid);
        if (function == QStringLiteral("openDoor"))
            QCOMPARE(answer.value(QStringLiteral("uid")).toString(), QString());
    }

    void touchDeviceSeenStampsTheOwnRow()
    {
        QCOMPARE(m_api
                     .firestore("PATCH", QStringLiteral("users/%1/devices/agent-1").arg(m_owner.uid), m_owner.idToken,
                         QJsonObject {{QStringLiteral("fields"),
                             QJsonObject {{QStringLiteral("name"),
                                 QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("Desk")}}}}}})
                     .status,
            200);
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const HttpResponse response
            = call(QStringLiteral("touchDeviceSeen"), R"({"agent_id":"agent-1"})", m_owner.idToken);
        QCOMPARE(response.status, 200);
        QCOMPARE(DevCloudApi::json(response).value(QStringLiteral("ok")).toBool(), true);
        const QJsonObject fields = device(QStringLiteral("agent-1"));
        const QDateTime seen = QDateTime::fromString(
            fields.value(QStringLiteral("lastSeenAt")).toObject().value(QStringLiteral("timestampValue")).toString(),
            Qt::ISODateWithMs);
        QVERIFY(seen >= before && seen <= QDateTime::currentDateTimeUtc().addMSecs(1));
        QCOMPARE(fields.value(QStringLiteral("name")).toObject().value(QStringLiteral("stringValue")).toString(),
            QStringLiteral("Desk"));
    }

    void deviceFunctionsRefuseBadInput_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("touch without agent_id") << "touchDeviceSeen" << QByteArray("{}") << 400;
        QTest::newRow("touch with a number") << "touchDeviceSeen" << QByteArray(R"({"agent_id":7})") << 400;
        QTest::newRow("touch with a path") << "touchDeviceSeen" << QByteArray(R"({"agent_id":"../../x"})") << 400;
        QTest::newRow("touch of an unknown device") << "touchDeviceSeen" << QByteArray(R"({"agent_id":"nope"})") << 404;
        QTest::newRow("remove without agent_id") << "removeDeviceSecret" << QByteArray(R"({"agent_id":""})") << 400;
    }

    void deviceFunctionsRefuseBadInput()
    {
        QFETCH(QString, function);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const HttpResponse response = call(function, body, m_owner.idToken);
        QCOMPARE(response.status, status);
        QCOMPARE(DevCloudApi::json(response).value(QStringLiteral("ok")).toBool(true), false);
    }

    void removeDeviceSecretClearsOnlyTheSecret()
    {
        const QJsonObject fields {
            {QStringLiteral("name"), QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("Laptop")}}},
            {QStringLiteral("agentSecret"), QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("s3cr3t")}}}};
        QCOMPARE(m_api
                     .firestore("PATCH", QStringLiteral("users/%1/devices/agent-2").arg(m_owner.uid), m_owner.idToken,
                         QJsonObject {{QStringLiteral("fields"), fields}})
                     .status,
            200);
        QCOMPARE(call(QStringLiteral("removeDeviceSecret"), R"({"agent_id":"agent-2"})", m_owner.idToken).status, 200);
        const QJsonObject after = device(QStringLiteral("agent-2"));
        QVERIFY(!after.contains(QStringLiteral("agentSecret")));
        QCOMPARE(after.value(QStringLiteral("name")), fields.value(QStringLiteral("name")));
        // Again, and for a row that does not exist: nothing left to remove.
        QCOMPARE(
            DevCloudApi::json(call(QStringLiteral("removeDeviceSecret"), R"({"agent_id":"agent-2"})", m_owner.idToken))
                .value(QStringLiteral("ok"))
                .toBool(),
            true);
        QCOMPARE(
            DevCloudApi::json(call(QStringLiteral("removeDeviceSecret"), R"({"agent_id":"never"})", m_owner.idToken))
                .value(QStringLiteral("ok"))
                .toBool(),
            true);
    }

    void oneUserCannotTouchAnothersDevice()
    {
        const DevCloudApi::Account other = m_api.signUp(QStringLiteral("other@example.com"));
        QCOMPARE(m_api
                     .firestore("PATCH", QStringLiteral("users/%1/devices/agent-3").arg(m_owner.uid), m_owner.idToken,
                         QJsonObject {{QStringLiteral("fields"),
                             QJsonObject {{QStringLiteral("agentSecret"),
                                 QJsonObject {{QStringLiteral("stringValue"), QStringLiteral("keep")}}}}}})
                     .status,
            200);
        QCOMPARE(call(QStringLiteral("touchDeviceSeen"), R"({"agent_id":"agent-3"})", other.idToken).status, 404);
        QCOMPARE(call(QStringLiteral("removeDeviceSecret"), R"({"agent_id":"agent-3"})", other.idToken).status, 200);
        const QJsonObject fields = device(QStringLiteral("agent-3"));
        QVERIFY(fields.contains(QStringLiteral("agentSecret")));
        QVERIFY(!fields.contains(QStringLiteral("lastSeenAt")));
    }

    void feedbackInsertIsStored()
    {
        const QByteArray row
            = R"({"title":"Dark tray icon","body":"Please\n\n--\nPlatform: windows","type":"feature","status":"new","votes":0})";
        const HttpHeaders headers {{"apikey", "development-anon-key"}, {"Authorization", "Bearer development-anon-key"},
            {"Content-Type", "application/json"}, {"Prefer", "return=minimal"}};
        const HttpResponse inserted = m_api.send("POST", QStringLiteral("/rest/v1/feedback"), row, headers);
        QCOMPARE(inserted.status, 201);
        QVERIFY(inserted.body.isEmpty());
        const HttpResponse listed = m_api.send(
            "GET", QStringLiteral("/rest/v1/feedback"), std::nullopt, {{"apikey", "development-anon-key"}});
        QCOMPARE(listed.status, 200);
        const QJsonArray rows = DevCloudApi::jsonArray(listed);
        QCOMPARE(rows.size(), 1);
        const QJsonObject stored = rows.first().toObject();
        QCOMPARE(stored.value(QStringLiteral("title")).toString(), QStringLiteral("Dark tray icon"));
        QCOMPARE(stored.value(QStringLiteral("body")).toString(), QStringLiteral("Please\n\n--\nPlatform: windows"));
        QCOMPARE(stored.value(QStringLiteral("type")).toString(), QStringLiteral("feature"));
        QCOMPARE(stored.value(QStringLiteral("status")).toString(), QStringLiteral("new"));
        QCOMPARE(stored.value(QStringLiteral("votes")).toInt(-1), 0);
        QVERIFY(stored.value(QStringLiteral("email")).isNull());
    }

    void feedbackRefusals_data()
    {
        QTest::addColumn<QByteArray>("apikey");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field"); // "code" or "message"
        QTest::addColumn<QString>("value");
        const QByteArray good = R"({"title":"t","body":"b","type":"bug"})";
        QTest::newRow("no key") << QByteArray() << QByteArray() << "feedback" << good << 401 << "message"
                                << "No API key found in request";
        QTest::newRow("wrong key") << QByteArray("guess") << QByteArray() << "feedback" << good << 401 << "message"
                                   << "Invalid API key";
        QTest::newRow("bad jwt") << QByteArray("development-anon-key") << QByteArray("Bearer forged") << "feedback"
                                 << good << 401 << "code"
                                 << "PGRST301";
        QTest::newRow("unknown column") << QByteArray("development-anon-key") << QByteArray() << "feedback"
                                        << QByteArray(R"({"title":"t","body":"b","type":"bug","admin":true})") << 400
                                        << "code"
                                        << "PGRST204";
        QTest::newRow("missing title") << QByteArray("development-anon-key") << QByteArray() << "feedback"
                                       << QByteArray(R"({"body":"b","type":"bug"})") << 400 << "code"
                                       << "23502";
        QTest::newRow("wrong type") << QByteArray("development-anon-key") << QByteArray() << "feedback"
                                    << QByteArray(R"({"title":"t","body":"b","type":"bug","votes":"many"})") << 400
                                    << "code"
                                    << "22P02";
        QTest::newRow("bad json") << QByteArray("development-anon-key") << QByteArray() << "feedback" << QByteArray("{")
                                  << 400 << "code"
                                  << "PGRST102";
        QTest::newRow("unknown table") << QByteArray("development-anon-key") << QByteArray() << "users" << good << 404
                                       << "code"
                                       << "PGRST205";
    }

    void feedbackRefusals()
    {
        QFETCH(QByteArray, apikey);
        QFETCH(QByteArray, authorization);
        QFETCH(QString, table);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, field);
        QFETCH(QString, value);
        HttpHeaders headers {{"Content-Type", "application/json"}};
        if (!apikey.isEmpty())
            headers.append({"apikey", apikey});
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization});
        const int before = DevCloudApi::jsonArray(
            m_api.send("GET", QStringLiteral("/rest/v1/feedback"), std::nullopt, {{"apikey", "development-anon-key"}}))
                               .size();
        const HttpResponse response = m_api.send("POST", QStringLiteral("/rest/v1/") + table, body, headers);
        QCOMPARE(response.status, status);
        QCOMPARE(DevCloudApi::json(response).value(field).toString(), value);
        QCOMPARE(DevCloudApi::jsonArray(m_api.send("GET", QStringLiteral("/rest/v1/feedback"), std::nullopt,
                                            {{"apikey", "development-anon-key"}}))
                     .size(),
            before);
    }
};

QTEST_GUILESS_MAIN(TestDevCloudEnvelope)
#include "test_devcloud_envelope.moc"
