/*
 * Tests how agents on the local network are found: by parsing beacons, by deriving subnet prefixes
 * and by running full discoveries. The table tests hand literal input to static functions and need
 * no socket. The discovery tests fill in a Scope, build a rig from it and run discoverLanPcs() to
 * its end through runTask(), on loopback alone. Where a simulated agent takes part, the result is
 * compared with the arguments and base URL of that process. The Scope has to be complete before
 * the rig is built, because the constructor hands it on.
 */
#include "agent/agent_sim_process.h"
#include "core/http_client.h"
#include "fixtures/test_support.h"
#include "transfer/lan_network_source.h"
#include "transfer/lan_pc_discovery.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <QUdpSocket>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Port 0 lets the system pick an unused port. The socket closes on return, so the listener can
// bind the number afterwards; nothing reserves it in between.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// Declaration order matters here: discovery holds pointers to http and source, and http one to
// network. Members are destroyed in reverse order, so the users go before what they use.
struct DiscoveryRig {
    QNetworkAccessManager network;
    HttpClient http {&network};
    std::unique_ptr<ConfinedLanNetworkSource> source;
    std::unique_ptr<LanPcDiscovery> discovery;

    explicit DiscoveryRig(ConfinedLanNetworkSource::Scope scope)
    {
        // Probes have to reach the loopback hosts directly, even where an application-wide proxy
        // is configured.
        network.setProxy(QNetworkProxy::NoProxy);
        source = std::make_unique<ConfinedLanNetworkSource>(scope);
        discovery = std::make_unique<LanPcDiscovery>(&http, source.get());
    }
};

} // namespace

// Qt Test pairs a slot with the table of the same name plus "_data" and runs it once per row, so
// the two must be renamed together.
class LanPcDiscoveryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void beacons_data()
    {
        // The length is explicit because this is raw data, and the zero byte is appended as a
        // single char since a C string would end there. The result has 11 bytes with the zero in
        // fourth place.
        QByteArray garbage("\xff\xfe{", 3);
        garbage.append('\0').append("service");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("baseUrl"); // empty: ignored
        QTest::addColumn<QString>("hostname");
        // A port given as text counts like a number, and without a host name the sender's address
        // takes its place.
        QTest::newRow("port as text, no host name")
            << QStringLiteral("192.168.1.20")
            << QByteArray("{\"service\":\"velstrom\",\"agent_id\":\"a1\",\"port\":\"5055\"}")
            << QStringLiteral("http://192.168.1.20:5055") << QStringLiteral("192.168.1.20");
        // 5055.9 becomes 5055, not 5056, and the blanks around "den" are trimmed.
        QTest::newRow("fractional port rounds toward zero")
            << QStringLiteral("10.0.0.2")
            << QByteArray("{\"service\":\"velstrom\",\"agent_id\":\"a1\",\"port\":5055.9,\"hostname\":\"  den  \"}")
            << QStringLiteral("http://10.0.0.2:5055") << QStringLiteral("den");
        // Without a port the default 5000 applies. The numeric agent id 7 is accepted too, as
        // beacons() expects a non-empty id for this row.
        QTest::newRow("no port") << QStringLiteral("10.0.0.2")
                                 << QByteArray("{\"service\":\"velstrom\",\"agent_id\":7}")
                                 << QStringLiteral("http://10.0.0.2:5000") << QStringLiteral("10.0.0.2");
        // Text that is no number falls back to 5000, unlike the next row, where a readable number
        // that cannot be a port (99999 is above 65535) discards the whole beacon.
        QTest::newRow("unparseable port")
            << QStringLiteral("10.0.0.2") << QByteArray("{\"service\":\"velstrom\",\"agent_id\":\"a\",\"port\":\"x\"}")
            << QStringLiteral("http://10.0.0.2:5000") << QStringLiteral("10.0.0.2");
        QTest::newRow("port out of range")
            << QStringLiteral("10.0.0.2") << QByteArray("{\"service\":\"velstrom\",\"agent_id\":\"a\",\"port\":99999}")
            << QString() << QString();
        QTest::newRow("other service") << QStringLiteral("10.0.0.2")
                                       << QByteArray("{\"service\":\"other\",\"agent_id\":\"a\"}") << QString()
                                       << QString();
        QTest::newRow("empty agent id") << QStringLiteral("10.0.0.2")
                                        << QByteArray("{\"service\":\"velstrom\",\"agent_id\":\"\"}") << QString()
                                        << QString();
        // The object inside names the right service, but the top level must itself be an object.
        QTest::newRow("array") << QStringLiteral("10.0.0.2") << QByteArray("[{\"service\":\"velstrom\"}]") << QString()
                               << QString();
        QTest::newRow("garbage bytes") << QStringLiteral("10.0.0.2") << garbage << QString() << QString();
        QTest::newRow("truncated") << QStringLiteral("10.0.0.2")
                                   << QByteArray("{\"service\":\"velstrom\",\"agent_id\":\"a") << QString()
                                   << QString();
    }
    void beacons()
    {
        QFETCH(QString, sender);
        QFETCH(QByteArray, datagram);
        QFETCH(QString, baseUrl);
        QFETCH(QString, hostname);
        const std::optional<DiscoveredPc> pc = LanPcDiscovery::ingestBeacon(sender, datagram);
        // An empty baseUrl column means that no PC may come back, so this one comparison covers
        // accepted and ignored rows alike.
        QCOMPARE(pc.has_value(), !baseUrl.isEmpty());
        if (pc) {
            QCOMPARE(pc->baseUrl(), baseUrl);
            QCOMPARE(pc->hostname, hostname);
            QVERIFY(!pc->agentId.isEmpty());
        }
    }

    void subnetPrefixes_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("prefixes");
        QTest::newRow("loopback and link-local only")
            << QStringList {QStringLiteral("127.0.0.1"), QStringLiteral("169.254.3.4"), QStringLiteral("::1")}
            << QStringList {};
        QTest::newRow("each prefix once, in order") << QStringList {QStringLiteral("192.168.1.20"),
            QStringLiteral("fe80::1"), QStringLiteral("10.0.0.4"),
            QStringLiteral("192.168.1.30")} << QStringList {QStringLiteral("192.168.1"), QStringLiteral("10.0.0")};
    }
    void subnetPrefixes()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, prefixes);
        QCOMPARE(SystemLanNetworkSource::subnetPrefixesOf(addresses), prefixes);
    }

    void confinedScopeRefusesHostsOutsideIt()
    {
        // With nothing set, the scope reports the single prefix 127.0.0. Private network addresses
        // and host names are refused, which keeps tests off the real network.
        ConfinedLanNetworkSource source({});
        QVERIFY(source.mayProbe(QStringLiteral("127.0.0.9")));
        QVERIFY(!source.mayProbe(QStringLiteral("192.168.1.1")));
        QVERIFY(!source.mayProbe(QStringLiteral("10.0.0.1")));
        QVERIFY(!source.mayProbe(QStringLiteral("example.com")));
        QCOMPARE(source.subnetPrefixes(), QStringList {QStringLiteral("127.0.0")});
    }

    // The simulator's beacons reach a listener on loopback; no scan runs.
    void findsTheAgentByItsBeacon()
    {
        // The port is chosen first because the simulator's arguments and the listener's scope must
        // carry the same number.
        const quint16 beaconPort = freeUdpPort();
        AgentSimProcess sim({QStringLiteral("--agent-id"), QStringLiteral("beacon-agent"), QStringLiteral("--hostname"),
            QStringLiteral("Beacon PC"), QStringLiteral("--beacon-port"), QString::number(beaconPort),
            QStringLiteral("--beacon-interval-ms"), QStringLiteral("100")});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());

        ConfinedLanNetworkSource::Scope scope;
        // Clearing the prefixes leaves the scan no addresses, so a find can come from a beacon
        // alone.
        scope.prefixes = {};
        scope.beaconPort = beaconPort;
        DiscoveryRig rig(scope);
        QElapsedTimer timer;
        timer.start();
        const QList<DiscoveredPc> found = runTask(rig.discovery->discoverLanPcs(800ms));
        QVERIFY(timer.elapsed() >= 700); // the listener runs until the deadline (coarse timers)
        // With a beacon sent every 100 ms, about eight fit into the 800 ms window; one entry shows
        // that repeats from the same agent are merged.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().agentId, QStringLiteral("beacon-agent"));
        QCOMPARE(found.first().hostname, QStringLiteral("Beacon PC"));
        QCOMPARE(found.first().baseUrl(), base);
    }

    // The scan walks 127.0.0.1..254 on the simulator's port; only the
    // simulator answers, the other hosts refuse.
    void findsTheAgentByScanningTheLoopbackPrefix()
    {
        AgentSimProcess sim({QStringLiteral("--agent-id"), QStringLiteral("scan-agent")});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        ConfinedLanNetworkSource::Scope scope;
        // The scan must probe the port this simulator listens on. QUrl::port() returns -1 when a
        // URL names no port, so the base URL has to spell it out.
        scope.probePort = QUrl(base).port();
        scope.beaconPort = freeUdpPort(); // nobody sends there
        DiscoveryRig rig(scope);
        const QList<DiscoveredPc> found = runTask(rig.discovery->discoverLanPcs(3s));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().agentId, QStringLiteral("scan-agent"));
        QCOMPARE(found.first().ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(found.first().baseUrl(), base);
    }

    // The scan starts no batch after the deadline; the one running finishes.
    void scanStopsAtTheDeadline()
    {
        ConfinedLanNetworkSource::Scope scope;
        // Port 1 normally has no listener, so the probes that do start find no agent.
        scope.probePort = 1;
        scope.beaconPort = freeUdpPort();
        DiscoveryRig rig(scope);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(runTask(rig.discovery->discoverLanPcs(1ms)).isEmpty());
        // The bound is far above the 1 ms deadline to leave room for the batch already running,
        // yet it catches a scan that keeps going.
        QVERIFY(timer.elapsed() < 2000);
    }
};

QTEST_GUILESS_MAIN(LanPcDiscoveryTest)
#include "test_lan_pc_discovery.moc"
