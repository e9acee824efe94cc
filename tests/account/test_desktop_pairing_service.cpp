// The pairing code from a real agent (the simulator) and from scripted odd answers.
#include "account/agent_identity_store.h"
#include "account/desktop_pairing_service.h"
#include "agent/agent_api.h"
#include "agent_sim_process.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The members stand in dependency order, since the later ones take addresses of the earlier ones.
// Both origins in the environment point at a port with nothing expected to answer, so a pairing
// request succeeds only if it goes to the base address handed to the service.
struct AgentRig {
    QNetworkAccessManager nam;
    HttpClient http {&nam};
    VelstromEnv env {QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    Preferences prefs {temporaryPreferencesPath()};
    MemorySecretStore secrets;
    AgentIdentityStore identity {&prefs, &secrets, nullptr};
    AgentApi api {&http, &env, &identity};
};

} // namespace

class TestDesktopPairingService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void codeFromTheAgentAndRefresh()
    {
        AgentSimProcess sim({QStringLiteral("--agent-id"), QStringLiteral("pc-sim-42")});
        const QString base = sim.baseUrl();
        QVERIFY2(!base.isEmpty(), qPrintable(sim.output()));
        AgentRig rig;
        // A token for another agent must not be sent to the pairing endpoint.
        runTask(rig.secrets.write(AgentIdentityStore::agentTokenKey, QStringLiteral("wrong-token-0123456789")));
        // The rig names a different active agent than the simulator. The id checked below must
        // therefore come from the agent's answer and not from the local preferences.
        rig.prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("pc-elsewhere"));
        DesktopPairingService pairing(&rig.api, base);

        const auto first = runTask(pairing.fetch());
        QVERIFY(first);
        QCOMPARE(first->code.size(), 6);
        // The simulator's codes last 300 seconds. The lower bound leaves almost ten seconds for
        // the time that passes before the answer is read.
        QVERIFY(first->expiresIn > 290 && first->expiresIn <= 300);
        QCOMPARE(first->agentId, std::optional<QString>(QStringLiteral("pc-sim-42")));

        // Without the refresh flag the agent repeats its current code, so opening the pairing view
        // again would not invalidate a code already being typed.
        const auto again = runTask(pairing.fetch(false));
        QVERIFY(again);
        QCOMPARE(again->code, first->code);

        const auto refreshed = runTask(pairing.fetch(true));
        QVERIFY(refreshed);
        QVERIFY(refreshed->code != first->code); // a new code (1 in 10^6 to collide)
        // A plain fetch now returns the refreshed code, so the refresh replaced the agent's
        // current code and did not just hand out an extra one.
        QCOMPARE(runTask(pairing.fetch())->code, refreshed->code);
    }

    // A record needs both a 200 status and a JSON object as the body. The 503 row carries a
    // perfectly readable code to show that the status alone is enough to reject it.
    void oddAnswersGiveNone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasRecord");
        // The expiry is sent as text and still has to arrive as the number 42.
        QTest::newRow("200 object") << 200 << QByteArray(R"({"code":"123456","expires_in":"42"})") << true;
        QTest::newRow("503") << 503 << QByteArray(R"({"code":"123456","expires_in":42})") << false;
        QTest::newRow("401") << 401 << QByteArray(R"({"error":"unauthorized"})") << false;
        QTest::newRow("array") << 200 << QByteArray(R"(["123456"])") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("code=123456") << false;
    }

    void oddAnswersGiveNone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasRecord);
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The reply is registered for the path including its query, so the test also fixes how
        // fetch(true) spells the refresh request.
        server.on("GET", QStringLiteral("/pairing/code?refresh=1"),
            FakeHttpServer::Reply::text(status, body, "application/json"));
        AgentRig rig;
        DesktopPairingService pairing(&rig.api, server.baseUrl());
        const auto record = runTask(pairing.fetch(true));
        QCOMPARE(record.has_value(), hasRecord);
        // One request in every row, including the failing ones: an odd answer is not retried.
        QCOMPARE(server.count(QStringLiteral("/pairing/code?refresh=1")), 1);
        const auto request = server.requests().first();
        // Pairing is asked for without credentials, so the request must carry no authorization
        // header at all.
        QVERIFY(!request.hasHeader("Authorization"));
        // The parentheses around the expected record keep the commas inside its braces from being
        // taken as separate macro arguments. The body has no agent_id, which gives an empty
        // optional.
        if (hasRecord)
            QCOMPARE(*record, (DesktopPairingCode {QStringLiteral("123456"), 42, std::nullopt}));
    }

    // A refused connection gives no record with or without the refresh flag, the same result as an
    // unusable answer.
    void unreachableAgentGivesNone()
    {
        AgentRig rig;
        DesktopPairingService pairing(&rig.api, FakeHttpServer::refusingUrl());
        QVERIFY(!runTask(pairing.fetch()));
        QVERIFY(!runTask(pairing.fetch(true)));
    }

    // In the agentId column an empty string stands for no agent, as the columns hold plain strings
    // and not optionals.
    void recordFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<QString>("agentId");
        QTest::newRow("all fields") << QByteArray(R"({"code":"654321","expires_in":300,"agent_id":"pc-1"})") << "654321"
                                    << 300 << "pc-1";
        QTest::newRow("nothing") << QByteArray("{}") << "" << 0 << "";
        // Loose types are accepted: the number 123456 becomes the text "123456", and " 59 "
        // becomes 59 despite its blanks.
        QTest::newRow("numbers as text") << QByteArray(R"({"code":123456,"expires_in":" 59 "})") << "123456" << 59
                                         << "";
        QTest::newRow("unparseable expiry") << QByteArray(R"({"code":"1","expires_in":"soon"})") << "1" << 0 << "";
        // A fraction is not rounded or cut to 12; like unparseable text it gives 0.
        QTest::newRow("fractional expiry") << QByteArray(R"({"code":"1","expires_in":12.5})") << "1" << 0 << "";
        // An explicit null counts the same as a missing agent_id.
        QTest::newRow("null agent") << QByteArray(R"({"code":"1","agent_id":null})") << "1" << 0 << "";
    }

    void recordFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, agentId);
        const DesktopPairingCode record = DesktopPairingCode::fromJson(QJsonDocument::fromJson(json).object());
        QTEST(record.code, "code");
        QTEST(record.expiresIn, "expiresIn");
        QCOMPARE(record.agentId.value_or(QString()), agentId);
        // The previous check cannot tell an empty optional from one that holds an empty string;
        // this one can, and demands the former.
        QCOMPARE(record.agentId.has_value(), !agentId.isEmpty());
        // A record has expired once fewer than one second is left: 59 is still good, 0 is not. A
        // missing or unreadable expiry becomes 0, so such a code counts as expired from the start.
        QCOMPARE(record.expired(), record.expiresIn < 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopPairingService)
#include "test_desktop_pairing_service.moc"
