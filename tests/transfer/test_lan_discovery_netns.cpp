// Discovery across a real (virtual) network: two namespaces made by this test
// and joined by a veth pair. The agent simulator runs in one, sending beacons
// on its veth and answering "/ping"; discovery runs in the other. Every
// packet stays on that pair.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

// Builds a private two-ended network with the ip tool, runs the agent simulator at one end and the
// discovery helper at the other, and compares the JSON the helper prints with the one PC that
// exists there. Each outside program except the long-running simulator goes through run(), which
// returns this struct. NamespacePair holds the names and addresses both ends share; create() must
// succeed before they are used, and its destructor takes the network down. The test needs root and
// skips itself when the network cannot be built.
struct Command {
    int exitCode = -1;
    QString output;
};

// Blocks until the program ends or the time is up. An exit code of -1 stands for no proper exit,
// so callers only need to compare with 0. Standard error is merged into the output so that a
// failure message carries the tool's own words.
Command run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {-1, QStringLiteral("timed out")};
    }
    // After a crash exitCode() means nothing, so it is replaced by -1.
    return {
        process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

// Two namespaces and the veth pair between them; removed in the destructor,
// whatever happened in between.
class NamespacePair {
public:
    // Only picks names; nothing is created yet. They come from the process id, so test runs side
    // by side do not normally collide.
    NamespacePair()
    {
        // At most five digits, which keeps "vlda" plus the tag at nine characters; Linux allows 15
        // for an interface name. Process 123456 gives the tag 23456 and, as 123456 % 250 + 1 =
        // 207, the prefix 10.213.207.
        const QString tag = QString::number(::getpid() % 100000);
        nsAgent = QStringLiteral("vl-disc-a-") + tag;
        nsSeeker = QStringLiteral("vl-disc-b-") + tag;
        vethAgent = QStringLiteral("vlda") + tag;
        vethSeeker = QStringLiteral("vldb") + tag;
        // 10.213.<n>.0/24 exists only on the pair, inside the two namespaces.
        prefix = QStringLiteral("10.213.%1").arg(::getpid() % 250 + 1);
        agentIp = prefix + QStringLiteral(".1");
        seekerIp = prefix + QStringLiteral(".2");
    }
    ~NamespacePair() { remove(); }

    // Empty on success, else why it could not be built.
    QString create()
    {
        m_ip = QStandardPaths::findExecutable(
            QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
        // From here on m_ip tells remove() whether there is a tool to clean up with. Without one,
        // nothing can have been created.
        if (m_ip.isEmpty())
            return QStringLiteral("the ip tool is not installed");
        if (::geteuid() != 0)
            return QStringLiteral("network namespaces need root");
        remove(); // leftovers of an earlier run with the same pid
        // The order matters: both namespaces must exist before the veth pair is made with one end
        // in each, and the ends need to exist before they get addresses. "brd +" derives the
        // broadcast address from the /24, such as 10.213.207.255. A new namespace starts with its
        // loopback down, so that is brought up too.
        const QList<QStringList> steps {
            {QStringLiteral("netns"), QStringLiteral("add"), nsAgent},
            {QStringLiteral("netns"), QStringLiteral("add"), nsSeeker},
            {QStringLiteral("link"), QStringLiteral("add"), vethAgent, QStringLiteral("netns"), nsAgent,
                QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                vethSeeker, QStringLiteral("netns"), nsSeeker},
            {QStringLiteral("-n"), nsAgent, QStringLiteral("addr"), QStringLiteral("add"),
                agentIp + QStringLiteral("/24"), QStringLiteral("brd"), QStringLiteral("+"), QStringLiteral("dev"),
                vethAgent},
            {QStringLiteral("-n"), nsSeeker, QStringLiteral("addr"), QStringLiteral("add"),
                seekerIp + QStringLiteral("/24"), QStringLiteral("brd"), QStringLiteral("+"), QStringLiteral("dev"),
                vethSeeker},
            {QStringLiteral("-n"), nsAgent, QStringLiteral("link"), QStringLiteral("set"), vethAgent,
                QStringLiteral("up")},
            {QStringLiteral("-n"), nsSeeker, QStringLiteral("link"), QStringLiteral("set"), vethSeeker,
                QStringLiteral("up")},
            {QStringLiteral("-n"), nsAgent, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                QStringLiteral("up")},
            {QStringLiteral("-n"), nsSeeker, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                QStringLiteral("up")},
        };
        m_created = true;
        // Stops at the first failing step and reports that command. What was built up to then is
        // left for the destructor.
        for (const QStringList &step : steps) {
            const Command result = run(m_ip, step);
            if (result.exitCode != 0)
                return QStringLiteral("\"ip %1\" failed: %2").arg(step.join(u' '), result.output.trimmed());
        }
        return {};
    }

    // The program's argument list to run `program` inside a namespace.
    QStringList inNamespace(const QString &ns, const QString &program, const QStringList &arguments) const
    {
        return QStringList {QStringLiteral("netns"), QStringLiteral("exec"), ns, program} + arguments;
    }
    QString ipTool() const { return m_ip; }

    QString nsAgent, nsSeeker, vethAgent, vethSeeker, prefix, agentIp, seekerIp;

private:
    // Runs before the build and again at the end. The results are ignored because a namespace may
    // well not exist at either point.
    void remove()
    {
        if (m_ip.isEmpty())
            return;
        // Deleting a namespace destroys the veth end inside it, and with it the pair.
        run(m_ip, {QStringLiteral("netns"), QStringLiteral("delete"), nsAgent});
        run(m_ip, {QStringLiteral("netns"), QStringLiteral("delete"), nsSeeker});
    }

    QString m_ip;
    bool m_created = false;
};

// Runs the helper in the seeker's namespace and parses all it printed. If it fails or prints
// anything but JSON, the result is an empty array, so the caller's comparison fails, with the
// warning as a hint.
QJsonArray discover(const NamespacePair &pair, const QStringList &arguments)
{
    // The 20 seconds are only a guard; the helper gets its own, much shorter deadline in the
    // arguments.
    const Command result = run(pair.ipTool(),
        pair.inNamespace(pair.nsSeeker, QStringLiteral(VELSTROM_LAN_DISCOVERY_HELPER), arguments), 20000);
    if (result.exitCode != 0)
        qWarning("discovery helper failed: %s", qPrintable(result.output));
    return QJsonDocument::fromJson(result.output.trimmed().toUtf8()).array();
}

} // namespace

class LanDiscoveryNetnsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheAgentAcrossTheVethPair()
    {
        NamespacePair pair;
        const QString problem = pair.create();
        // A machine without root or the ip tool is no failure of the discovery, so the test is
        // skipped with the reason.
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot build two network namespaces joined by veth (%1); this test needs "
                                            "root and the ip tool")
                                 .arg(problem)));

        QProcess agent;
        agent.setProcessChannelMode(QProcess::MergedChannels);
        agent.start(pair.ipTool(),
            pair.inNamespace(pair.nsAgent, QStringLiteral(VELSTROM_AGENT_SIM_PATH),
                {QStringLiteral("--listen"), pair.agentIp, QStringLiteral("--port"), QStringLiteral("5000"),
                    QStringLiteral("--agent-id"), QStringLiteral("netns-agent"), QStringLiteral("--hostname"),
                    QStringLiteral("Den PC"), QStringLiteral("--beacon-port"), QStringLiteral("45678"),
                    QStringLiteral("--beacon-interface"), pair.vethAgent, QStringLiteral("--beacon-interval-ms"),
                    QStringLiteral("200")}));
        // Waits for the line that says the simulator is listening, or for its early end, so a
        // failed start does not cost the full ten seconds. peek() leaves the output in place for
        // the message of the next check.
        QVERIFY(QTest::qWaitFor(
            [&] { return agent.peek(4096).contains("listening on") || agent.state() == QProcess::NotRunning; }, 10000));
        QVERIFY2(agent.state() == QProcess::Running, agent.readAll().constData());
        // Declared after the namespaces and the process, so it runs first on every way out from
        // here: the simulator is stopped before its namespace is deleted.
        const auto stopAgent = qScopeGuard([&] {
            agent.kill();
            agent.waitForFinished(3000);
        });

        const QJsonObject expected {{QStringLiteral("ip"), pair.agentIp}, {QStringLiteral("port"), 5000},
            {QStringLiteral("agent_id"), QStringLiteral("netns-agent")},
            {QStringLiteral("hostname"), QStringLiteral("Den PC")}};

        // By beacon alone: nothing to scan, the listener on UDP 45678.
        const QJsonArray byBeacon = discover(pair,
            {QStringLiteral("--beacon-port"), QStringLiteral("45678"), QStringLiteral("--timeout-ms"),
                QStringLiteral("1500")});
        // With a beacon every 200 ms, the 1500 ms leave room for about seven. They must still come
        // out as a single entry.
        QCOMPARE(byBeacon, QJsonArray {expected});

        // By scan alone: the listener on a port nobody sends to.
        const QJsonArray byScan = discover(pair,
            {QStringLiteral("--prefix"), pair.prefix, QStringLiteral("--beacon-port"), QStringLiteral("45679"),
                QStringLiteral("--timeout-ms"), QStringLiteral("1500")});
        // The beacons keep going to 45678 while the helper listens on 45679, so this result can
        // only come from the scan. It must match the beacon's result in every field, host name and
        // id included.
        QCOMPARE(byScan, QJsonArray {expected});
    }
};

QTEST_GUILESS_MAIN(LanDiscoveryNetnsTest)
#include "test_lan_discovery_netns.moc"
