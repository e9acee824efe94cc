/*
 * Checks which ways a file transfer may take to a PC, and in which order: a direct link to the
 * local agent, a direct link over the LAN, or the internet relay. Fake HTTP servers play the
 * agents and the relay, and RouteRig ties them to the route, the preferences and the store of LAN
 * URLs. The tests start with the rule that judges ping times, go on to real pings, then to route
 * selection for the main PC and for a given agent id. Nearly all servers listen on the loopback
 * address, so a refusing URL stands for a peer that is switched off.
 */
#include "transfer_rig.h"

#include <QJsonArray>
#include <QTest>

#include <deque>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

using Reply = FakeHttpServer::Reply;

// An agent whose "/ping" answers take the scripted times, one per ping.
struct ScriptedAgent {
    // The "/ping" handler registered in the constructor captures this, so an agent has to stay
    // where it was built and must not be copied or moved.
    FakeHttpServer server;
    std::deque<int> delays;
    // Read when a ping arrives, not when the handler is registered, so a test may set another id
    // after construction.
    QString agentId = QStringLiteral("lan-agent");

    explicit ScriptedAgent(std::deque<int> pingDelays = {})
        : delays(std::move(pingDelays))
    {
        server.listen();
        server.on("GET", QStringLiteral("/ping"), [this](const FakeHttpServer::Request &) {
            Reply reply = Reply::json(
                200, {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("agent_id"), agentId}});
            // Each ping uses up one delay. Once the list is empty, or if it was empty from the
            // start, replies carry no scripted delay.
            if (!delays.empty()) {
                reply.delayMs = delays.front();
                delays.pop_front();
            }
            return reply;
        });
    }
};

QJsonObject pcsList(const QJsonArray &pcs)
{
    return {{QStringLiteral("pcs"), pcs}};
}

// The address is a QJsonValue, so an entry can carry text or any other JSON type.
QJsonObject pc(const QJsonValue &ip, bool isDefault)
{
    return {{QStringLiteral("ip_address"), ip}, {QStringLiteral("is_default"), isDefault}};
}

TransferRouteSelection p2p(const QString &base)
{
    return {TransferRouteKind::P2p, base, std::nullopt};
}

// The notice is part of the comparison: a relay route chosen because the direct link is poor
// differs from one chosen because there is no direct link.
TransferRouteSelection relay(const QString &base, bool notice)
{
    return {TransferRouteKind::Relay, base, notice ? std::optional<QString>(transferRouteNotice) : std::nullopt};
}

} // namespace

class FileTransferRouteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two limits apply together, and both are inclusive: an average of 450 ms and a longest ping
    // of 900 ms still pass.
    void stabilityRules_data()
    {
        QTest::addColumn<QList<qint64>>("durations");
        QTest::addColumn<bool>("stable");
        // (400 + 420 + 950) / 3 = 590. The 950 is over the limit for a single ping too.
        QTest::newRow("average 590 is too slow") << QList<qint64> {400, 420, 950} << false;
        QTest::newRow("average 433, longest 500") << QList<qint64> {500, 500, 300} << true;
        QTest::newRow("average exactly 450") << QList<qint64> {450, 450, 450} << true;
        // The average is only 307, so the 901 alone must fail the row. The next row has the same
        // shape with 900 and passes.
        QTest::newRow("fast but one spike over 900") << QList<qint64> {10, 10, 901} << false;
        QTest::newRow("spike of exactly 900") << QList<qint64> {100, 100, 900} << true;
    }
    void stabilityRules()
    {
        QFETCH(QList<qint64>, durations);
        QFETCH(bool, stable);
        // The rule is plain arithmetic on the given list, so the rig gets two refusing URLs and no
        // server is needed.
        RouteRig rig(FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        QCOMPARE(rig.route->isStable(durations), stable);
    }

    // Real pings against an agent whose answers take the scripted times.
    void scriptedPingDelays_data()
    {
        QTest::addColumn<QList<int>>("delays");
        QTest::addColumn<bool>("stable");
        QTest::newRow("400/420/950") << QList<int> {400, 420, 950} << false;
        // The average of 433 leaves room for the real round trips: the three together may add 50
        // ms before they pass an average of 450.
        QTest::newRow("500/500/300") << QList<int> {500, 500, 300} << true;
    }
    void scriptedPingDelays()
    {
        QFETCH(QList<int>, delays);
        QFETCH(bool, stable);
        ScriptedAgent agent({delays.begin(), delays.end()});
        RouteRig rig(FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        QCOMPARE(runTask(rig.route->isDirectStable(agent.server.baseUrl())), stable);
        // A full test is three pings, one for each scripted delay.
        QCOMPARE(agent.server.count(QStringLiteral("/ping")), 3);
    }

    // The second of the three pings gets a 503. One failure settles the result, so the third is
    // never sent and the count stays at two.
    void failedPingEndsTheStabilityTestAtOnce()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        int pings = 0;
        agent.on("GET", QStringLiteral("/ping"), [&](const FakeHttpServer::Request &) {
            ++pings;
            return pings == 2 ? Reply::json(503, {}) : Reply::json(200, {});
        });
        RouteRig rig(FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        QVERIFY(!runTask(rig.route->isDirectStable(agent.baseUrl())));
        QCOMPARE(pings, 2);
    }

    void selectRoutePrefersTheLocalAgent()
    {
        ScriptedAgent local;
        FakeHttpServer relayServer;
        QVERIFY(relayServer.listen());
        RouteRig rig(local.server.baseUrl(), relayServer.baseUrl());
        QCOMPARE(runTask(rig.route->selectRoute()), p2p(local.server.baseUrl()));
        // The relay stays in the list behind the direct route as the fallback, and it carries the
        // notice there.
        const TransferRoutes routes = runTask(rig.route->orderedRoutes());
        QCOMPARE(routes, (TransferRoutes {p2p(local.server.baseUrl()), relay(relayServer.baseUrl(), true)}));
    }

    // The third argument of the rig is the port used for the LAN address, here the port of the
    // scripted agent.
    void selectRouteUsesAStableLanBaseOfTheMainPc()
    {
        ScriptedAgent lan({20, 20, 20});
        FakeHttpServer relayServer;
        QVERIFY(relayServer.listen());
        RouteRig rig(FakeHttpServer::refusingUrl(), relayServer.baseUrl(), lan.server.port());
        // The spaces must be trimmed before the URL is built, or it would not equal the agent's
        // base URL.
        rig.prefs.setString(QStringLiteral("main_pc_ip"), QStringLiteral(" 127.0.0.1 "));
        QCOMPARE(runTask(rig.route->selectRoute()), p2p(lan.server.baseUrl()));
        // A stored address that can be used is enough; the relay is not asked for its PC list.
        QCOMPARE(relayServer.count(QStringLiteral("/pcs")), 0);
    }

    void unstableLanBaseFallsBackToTheRelayWithTheNotice()
    {
        ScriptedAgent lan({400, 420, 950});
        FakeHttpServer relayServer;
        QVERIFY(relayServer.listen());
        RouteRig rig(FakeHttpServer::refusingUrl(), relayServer.baseUrl(), lan.server.port());
        rig.prefs.setString(QStringLiteral("main_pc_ip"), QStringLiteral("127.0.0.1"));
        const TransferRoutes routes = runTask(rig.route->orderedRoutes());
        QCOMPARE(routes, (TransferRoutes {relay(relayServer.baseUrl(), true)}));
        // The text is written out in full, not compared with the constant that relay() uses, so a
        // change of the wording shows up here.
        QCOMPARE(routes.first().notice.value_or(QString()),
            QStringLiteral("Your connection to the PC is unstable or slow, so files are going through the internet "
                           "relay instead of a direct link. Transfers may take longer until the connection "
                           "improves."));
    }

    void noLanBaseMeansTheRelayWithoutNotice()
    {
        FakeHttpServer relayServer;
        QVERIFY(relayServer.listen());
        // The relay knows no PCs, so no address can be learned and no direct link was ever judged.
        // That is why the relay comes without the notice.
        relayServer.on("GET", QStringLiteral("/pcs"), Reply::json(200, pcsList({})));
        RouteRig rig(FakeHttpServer::refusingUrl(), relayServer.baseUrl());
        QCOMPARE(runTask(rig.route->selectRoute()), relay(relayServer.baseUrl(), false));
    }

    // "localhost" is no LAN address: the relay's PC list names the main PC.
    void mainPcIpIsSyncedFromTheRelayPreferringTheDefault()
    {
        ScriptedAgent lan({10, 10, 10});
        FakeHttpServer relayServer;
        QVERIFY(relayServer.listen());
        relayServer.on("GET", QStringLiteral("/pcs"),
            Reply::json(
                200, pcsList({pc(QStringLiteral("10.1.2.3"), false), pc(QStringLiteral(" 127.0.0.1 "), true)})));
        RouteRig rig(FakeHttpServer::refusingUrl(), relayServer.baseUrl(), lan.server.port());
        rig.prefs.setString(QStringLiteral("main_pc_ip"), QStringLiteral("localhost"));
        QCOMPARE(runTask(rig.route->selectRoute()), p2p(lan.server.baseUrl()));
        QCOMPARE(rig.prefs.string(QStringLiteral("main_pc_ip")), std::optional<QString>(QStringLiteral("127.0.0.1")));
    }

    // Whatever the relay answers, only an address is ever stored.
    void relayPcListAnswersThatGiveNoAddress_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // With no entry marked as default, the first one is taken.
        QTest::newRow("first entry without default")
            << 200 << QByteArray("{\"pcs\":[{\"ip_address\":\"10.0.0.9\"},{\"ip_address\":\"10.0.0.8\"}]}")
            << QStringLiteral("10.0.0.9");
        // The body is a valid list, so this row fails only if the status is ignored.
        QTest::newRow("status 500") << 500 << QByteArray("{\"pcs\":[{\"ip_address\":\"10.0.0.9\"}]}") << QString();
        QTest::newRow("html") << 200 << QByteArray("<html>login</html>") << QString();
        QTest::newRow("truncated json") << 200 << QByteArray("{\"pcs\":[{\"ip_addr") << QString();
        QTest::newRow("pcs is no list") << 200 << QByteArray("{\"pcs\":\"10.0.0.9\"}") << QString();
        // The value would end up inside a URL, so text that is not an IP address is refused.
        QTest::newRow("host name, not address")
            << 200 << QByteArray("{\"pcs\":[{\"ip_address\":\"evil.example/x?\"}]}") << QString();
        QTest::newRow("absent ip") << 200 << QByteArray("{\"pcs\":[{\"is_default\":true}]}") << QString();
    }
    void relayPcListAnswersThatGiveNoAddress()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        FakeHttpServer relayServer;
        QVERIFY(relayServer.listen());
        relayServer.on("GET", QStringLiteral("/pcs"), Reply::text(status, body, "application/json"));
        RouteRig rig(FakeHttpServer::refusingUrl(), relayServer.baseUrl());
        QCOMPARE(runTask(rig.route->syncIpFromRelay()), expected);
        // The return value and the stored preference must agree; a rejected answer leaves the
        // preference unset.
        QCOMPARE(rig.prefs.string(QStringLiteral("main_pc_ip")).value_or(QString()), expected);
    }

    void routesForTheLocalAgentItself()
    {
        ScriptedAgent local;
        // The id in the ping reply is what proves that the local agent is the PC being asked for.
        // The direct link is then the whole list, with no relay behind it.
        local.agentId = QStringLiteral("target-agent");
        RouteRig rig(local.server.baseUrl(), FakeHttpServer::refusingUrl());
        QCOMPARE(runTask(rig.route->orderedRoutesForAgent(QStringLiteral("target-agent"))),
            (TransferRoutes {p2p(local.server.baseUrl())}));
    }

    // The local agent answers, but it is another PC's agent: the stored LAN
    // URL and the relay are used instead.
    void localAgentWithAnotherIdIsNotUsed()
    {
        ScriptedAgent local;
        local.agentId = QStringLiteral("someone-else");
        ScriptedAgent lan({30, 30, 30});
        // The local agent does answer here, so only the comparison of ids can keep its base URL
        // out of the routes.
        RouteRig rig(local.server.baseUrl(), QStringLiteral("http://127.0.0.1:1"));
        rig.lanStore.saveLanUrl(QStringLiteral("target-agent"), QStringLiteral("127.0.0.1"), lan.server.port());
        QCOMPARE(runTask(rig.route->orderedRoutesForAgent(QStringLiteral("target-agent"))),
            (TransferRoutes {p2p(lan.server.baseUrl()), relay(QStringLiteral("http://127.0.0.1:1"), true)}));
    }

    void localAgentWithoutIdNeverMatches()
    {
        FakeHttpServer local;
        QVERIFY(local.listen());
        local.on("GET", QStringLiteral("/ping"), Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}}));
        RouteRig rig(local.baseUrl(), QStringLiteral("http://127.0.0.1:1"));
        // The reply has no "agent_id" and the id asked for is empty. Two empty ids must not count
        // as a match, or any agent without an id would be taken for the target.
        QCOMPARE(runTask(rig.route->orderedRoutesForAgent(QString())),
            (TransferRoutes {relay(QStringLiteral("http://127.0.0.1:1"), false)}));
    }

    void storedButUnstableLanUrlLeavesTheRelayWithTheNotice()
    {
        ScriptedAgent lan({400, 420, 950});
        RouteRig rig(FakeHttpServer::refusingUrl(), QStringLiteral("http://127.0.0.1:1"));
        rig.lanStore.saveLanUrl(QStringLiteral("target-agent"), QStringLiteral("127.0.0.1"), lan.server.port());
        // A stored URL is only a candidate: it is pinged like any other, and 400/420/950 fails. A
        // direct link existed and was rejected, so the relay carries the notice.
        QCOMPARE(runTask(rig.route->orderedRoutesForAgent(QStringLiteral("target-agent"))),
            (TransferRoutes {relay(QStringLiteral("http://127.0.0.1:1"), true)}));
    }

    // Saving again for "a" replaces its URL. Saves with an empty id or an empty address are
    // ignored, so five calls leave two entries.
    void lanStoreKeepsOneUrlPerAgent()
    {
        RouteRig rig(FakeHttpServer::refusingUrl(), FakeHttpServer::refusingUrl());
        rig.lanStore.saveLanUrl(QStringLiteral("a"), QStringLiteral("10.0.0.5"), 5000);
        rig.lanStore.saveLanUrl(QStringLiteral("b"), QStringLiteral("10.0.0.6"), 5055);
        rig.lanStore.saveLanUrl(QStringLiteral("a"), QStringLiteral("10.0.0.7"), 5000);
        rig.lanStore.saveLanUrl(QString(), QStringLiteral("10.0.0.8"), 5000);
        rig.lanStore.saveLanUrl(QStringLiteral("c"), QString(), 5000);
        QCOMPARE(rig.lanStore.urlForAgent(QStringLiteral("a")),
            std::optional<QString>(QStringLiteral("http://10.0.0.7:5000")));
        QCOMPARE(rig.lanStore.urlForAgent(QStringLiteral("b")),
            std::optional<QString>(QStringLiteral("http://10.0.0.6:5055")));
        QCOMPARE(rig.lanStore.all().size(), 2);
        QVERIFY(!rig.lanStore.urlForAgent(QString()));
        // The stored text is valid JSON but a list where an object belongs. It must read as an
        // empty store.
        rig.prefs.setString(AgentLanStore::lanUrlsKey, QStringLiteral("[\"not an object\"]"));
        QVERIFY(rig.lanStore.all().isEmpty());
    }
};

QTEST_GUILESS_MAIN(FileTransferRouteTest)
#include "test_file_transfer_route.moc"
