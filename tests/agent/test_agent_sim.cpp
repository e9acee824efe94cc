/*
 * Starts the agent simulator anew for each test and checks its HTTP answers, from machine figures
 * and credentials to sessions, pairing, notifications and clipboard. Most tests take the
 * simulator's base URL, build an AgentRig on it and send requests through call(), which blocks
 * until the answer is in. Two tests go through the application's own classes instead:
 * PcDataService for the stats and AlertMonitor for the notification. Because no simulator is
 * shared, sessions, logs and history start fresh, and the tests can rely on positions such as the
 * first log line.
 */
#include "agent/alert_monitor.h"
#include "agent/notification_service.h"
#include "agent/pc_data_service.h"
#include "agent_rig.h"
#include "agent_sim_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// The parts of a reply the tests look at. A body that isn't JSON leaves json as a null document,
// whose object() and array() are empty, so tests that need the status alone can ignore it.
struct Answer {
    int status = 0;
    QJsonDocument json;
};

// Sends one request and runs it to completion, so tests read as plain sequences. The path is
// joined to the base as text, which lets callers include a query such as "/games?refresh=1". A
// body left at nullopt stays distinct from one that is given but empty.
Answer call(AgentRig &rig, const QString &base, const QByteArray &method, const QString &path, HttpHeaders headers = {},
    std::optional<QByteArray> body = std::nullopt)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(base + path);
    request.headers = headers;
    request.body = body;
    request.timeout = 5s;
    const HttpResponse response = runTask(rig.http.send(request));
    return {response.status, QJsonDocument::fromJson(response.body)};
}

// Reads the first line of /proc/meminfo, "MemTotal: <n> kB", as the reference for the simulator's
// own figure. simplified() collapses the padding so that the number is item 1 after the split.
// Dividing kB by 1048576 gives GiB: 16777216 kB becomes 16.0.
double memTotalGb()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    meminfo.open(QIODevice::ReadOnly);
    const QList<QByteArray> first = meminfo.readLine().simplified().split(' ');
    return first.value(1).toDouble() / 1048576.0;
}

} // namespace

class AgentSimTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Compares the polled figures with this machine's real ones where they are stable, and only
    // checks the range where they move from moment to moment.
    void statsPollShowsThisMachinesFigures()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        // QVERIFY returns from the test when it fails, so no request is built on an empty base
        // URL.
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        PcDataService service(rig.api.get(), &rig.cache);
        // stats() is read after refresh() has run to its end, so it shows the result of this poll.
        runTask(service.refresh());
        const QJsonObject stats = service.stats();
        QCOMPARE(stats.value(QStringLiteral("online")), QJsonValue(true));
        // The margin of 0.2 leaves room for rounding: a total rounded to one decimal is off by at
        // most 0.05.
        QVERIFY(qAbs(stats.value(QStringLiteral("ram_total")).toDouble() - memTotalGb()) < 0.2);
        const double ram = stats.value(QStringLiteral("ram")).toDouble();
        QVERIFY(ram > 0 && ram <= 100);
        const double cpu = stats.value(QStringLiteral("cpu")).toDouble();
        // An idle processor may report 0, so zero is accepted here, while used memory above must
        // be greater than zero.
        QVERIFY(cpu >= 0 && cpu <= 100);
        QVERIFY(!stats.value(QStringLiteral("drives")).toArray().isEmpty());
        QVERIFY(
            stats.value(QStringLiteral("drives")).toArray().at(0).toObject().value(QStringLiteral("total")).toDouble()
            > 0);
    }

    // An empty value means the header is not sent at all. The rows show that a credential is
    // checked when it is present: no headers pass, and a right id without a token passes, but one
    // wrong value gives 401 even when the other is right. A bare token without "Bearer " counts as
    // wrong.
    void credentialsMustMatchWhenGiven_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("agentId");
        QTest::addColumn<int>("status");
        QTest::newRow("none from loopback") << QByteArray() << QByteArray() << 200;
        QTest::newRow("both right") << QByteArray("Bearer tok-123") << QByteArray("agent-7") << 200;
        QTest::newRow("wrong token") << QByteArray("Bearer nope") << QByteArray("agent-7") << 401;
        QTest::newRow("wrong id") << QByteArray("Bearer tok-123") << QByteArray("agent-8") << 401;
        QTest::newRow("id only, right") << QByteArray() << QByteArray("agent-7") << 200;
        QTest::newRow("token without scheme") << QByteArray("tok-123") << QByteArray() << 401;
    }

    void credentialsMustMatchWhenGiven()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, agentId);
        QFETCH(int, status);
        // The simulator gets a fixed id and token, so that the rows can name right and wrong
        // values.
        AgentSimProcess sim({QStringLiteral("--agent-id"), QStringLiteral("agent-7"), QStringLiteral("--token"),
            QStringLiteral("tok-123")});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        QVERIFY(sim.output().contains(QLatin1String("agent id: agent-7")));
        QVERIFY(!sim.output().contains(QLatin1String("tok-123"))); // not on a terminal: not printed
        AgentRig rig(base);
        HttpHeaders headers;
        // Headers are added only for non-empty values, because sending an empty header would test
        // something other than a missing one.
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization});
        if (!agentId.isEmpty())
            headers.append({"X-Velstrom-Agent-Id", agentId});
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/stats"), headers).status, status);
        // "/ping" answers everyone.
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/ping"), headers).status, 200);
    }

    // Each bad request must be answered with a 400, and the last request proves that the same
    // process still serves after all of them.
    void malformedRequestsGetA400AndTheSimulatorStaysUp()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        // The body breaks off as JSON, so this fails in parsing. The requests after it are well
        // formed but wrong in content: a title that is a number, an entry without "exe", a process
        // id that isn't numeric and a launch path without a game id.
        const Answer badJson
            = call(rig, base, "POST", QStringLiteral("/notify"), {{"Content-Type", "application/json"}}, "{oops");
        QCOMPARE(badJson.status, 400);
        QVERIFY(badJson.json.object().value(QStringLiteral("error")).isString());
        QCOMPARE(call(rig, base, "POST", QStringLiteral("/notify"), {}, R"({"title":3})").status, 400);
        QCOMPARE(call(rig, base, "POST", QStringLiteral("/custom/add"), {}, R"({"name":"x"})").status, 400);
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/close/abc")).status, 400);
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/launch/steam")).status, 400);

        // A plain socket is used because an HTTP client would not send a broken request line or a
        // header without a colon.
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, QUrl(base).port());
        QVERIFY(raw.waitForConnected(3000));
        raw.write("NONSENSE\r\nno colon here\r\n\r\n");
        // The wait ends on data or on a lost connection, so a simulator that hangs up without
        // answering fails at the next check instead of using up the whole timeout.
        QTRY_VERIFY(raw.bytesAvailable() > 0 || raw.state() != QAbstractSocket::ConnectedState);
        QVERIFY(raw.readAll().startsWith("HTTP/1.1 400"));
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/ping")).status, 200);
    }

    // Follows one game through launch, session, activity log and close. The steps build on each
    // other: the pid from the launch is what the session must show and what the close request
    // needs.
    void launchAndCloseChangeSessionsAndActivity()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        const Answer launched = call(rig, base, "GET", QStringLiteral("/launch/steam/620"));
        QCOMPARE(launched.status, 200);
        const int pid = launched.json.object().value(QStringLiteral("pid")).toInt();
        const QJsonObject running = call(rig, base, "GET", QStringLiteral("/runninggame")).json.object();
        QCOMPARE(running.value(QStringLiteral("running")), QJsonValue(true));
        QCOMPARE(running.value(QStringLiteral("name")).toString(), QStringLiteral("Portal 2"));
        const QJsonObject sessions = call(rig, base, "GET", QStringLiteral("/sessions")).json.object();
        // The active session must carry the same pid that the launch returned, which ties the two
        // endpoints to one record.
        QCOMPARE(sessions.value(QStringLiteral("active")).toObject().value(QStringLiteral("pid")).toInt(), pid);
        QCOMPARE(sessions.value(QStringLiteral("history"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("game"))
                     .toString(),
            QStringLiteral("Portal 2"));
        // Nothing else has been logged by this simulator, so the launch is the entry at index 0.
        const QString line = call(rig, base, "GET", QStringLiteral("/activity/log")).json.array().at(0).toString();
        QVERIFY2(
            QRegularExpression(
                QStringLiteral(
                    "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] Launched \\| Portal 2 \\|\\|src=pc\\|\\|away=0$"))
                .match(line)
                .hasMatch(),
            qPrintable(line));

        QCOMPARE(call(rig, base, "GET", QStringLiteral("/close/%1").arg(pid)).status, 200);
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/runninggame")).json.object().value(QStringLiteral("running")),
            QJsonValue(false));
        // Closing the same pid again gives 404, since the first close ended that session.
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/close/%1").arg(pid)).status, 404);
        // The newest activity comes first: "Closed" is at index 0 although "Launched" was recorded
        // earlier.
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/activity"))
                     .json.array()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("action"))
                     .toString(),
            QStringLiteral("Closed"));
        // A well-formed but unknown game id is a 404, unlike the missing id in the malformed
        // requests, which is a 400.
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/launch/steam/999")).status, 404);

        const Answer added
            = call(rig, base, "POST", QStringLiteral("/custom/add"), {}, R"({"name":"Tool","exe":"C:/t.exe"})");
        QCOMPARE(added.status, 200);
        // The id is made by the simulator, so it has to be taken from the reply before the new
        // entry can be launched.
        const QString id
            = added.json.object().value(QStringLiteral("entry")).toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/launch/custom/") + id).status, 200);
    }

    // Reading the code twice must give the same six digits, and only a request with refresh=1 may
    // replace them.
    void pairingCodeLastsUntilRefreshed()
    {
        AgentSimProcess sim({QStringLiteral("--agent-id"), QStringLiteral("agent-9")});
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        const QJsonObject first = call(rig, base, "GET", QStringLiteral("/pairing/code")).json.object();
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}$"))
                    .match(first.value(QStringLiteral("code")).toString())
                    .hasMatch());
        QVERIFY(first.value(QStringLiteral("expires_in")).toInt() > 0);
        QCOMPARE(first.value(QStringLiteral("agent_id")).toString(), QStringLiteral("agent-9"));
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/pairing/code")).json.object().value(QStringLiteral("code")),
            first.value(QStringLiteral("code")));
        // A refresh issues a new code (retried: a random draw may repeat once in a million).
        QString refreshed;
        // The empty string makes the first pass run. Further passes, up to three in all, happen
        // only while the new code equals the first one.
        for (int i = 0; i < 3 && (refreshed.isEmpty() || refreshed == first.value(QStringLiteral("code")).toString());
             ++i)
            refreshed = call(rig, base, "GET", QStringLiteral("/pairing/code?refresh=1"))
                            .json.object()
                            .value(QStringLiteral("code"))
                            .toString();
        QVERIFY(refreshed != first.value(QStringLiteral("code")).toString());
    }

    // Sends the test alert through the monitor and the notification service, then confirms its
    // arrival on the simulator's side, in both its printed output and its activity log.
    void testAlertReachesTheAgentsNotify()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        NotificationService notifications(rig.api.get());
        AlertMonitor monitor(&notifications);
        // The spy has to be connected before the alert is sent, or the signal would be missed.
        QSignalSpy toasts(&monitor, &AlertMonitor::successToast);
        runTask(monitor.sendTestAlert());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.constFirst().constFirst().toString(), QStringLiteral("notifications_working"));
        // The printed line comes from another process and may arrive after the request has
        // finished, so it is polled for.
        QTRY_VERIFY(sim.output().contains(QLatin1String("notify: Velstrom Test")));
        const QString log = call(rig, base, "GET", QStringLiteral("/activity/log")).json.array().at(0).toString();
        QVERIFY(log.contains(QLatin1String("Notification | Velstrom Test")));

        // An unreachable agent is ignored.
        AgentRig offline(FakeHttpServer::refusingUrl());
        NotificationService quiet(offline.api.get());
        // There is nothing to compare here: the test passes when the call comes to an end although
        // the connection is refused.
        runTask(quiet.show(QStringLiteral("t"), QStringLiteral("b")));
    }

    // Checks the type or presence of fields rather than exact values, because system details
    // depend on the machine that runs the test.
    void otherEndpointsAnswerWithTheirShapes()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        QVERIFY(call(rig, base, "GET", QStringLiteral("/pcs")).json.object().value(QStringLiteral("pcs")).isArray());
        const QJsonObject info = call(rig, base, "GET", QStringLiteral("/systeminfo")).json.object();
        QVERIFY(!info.value(QStringLiteral("hostname")).toString().isEmpty());
        QVERIFY(info.value(QStringLiteral("cores")).toInt() > 0);
        QVERIFY(call(rig, base, "GET", QStringLiteral("/apps/archived"))
                    .json.object()
                    .value(QStringLiteral("apps"))
                    .isArray());
        QVERIFY(!call(rig, base, "GET", QStringLiteral("/games?refresh=1"))
                     .json.object()
                     .value(QStringLiteral("games"))
                     .toArray()
                     .isEmpty());
        QCOMPARE(call(rig, base, "GET", QStringLiteral("/no/such/thing")).status, 404);
    }

    // Text must come back exactly as it was set, and the history must hold each text once, newest
    // first.
    void clipboardKeepsTheTextAndItsHistory()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        auto current = [&] { return call(rig, base, "GET", QStringLiteral("/clipboard/get")).json.object(); };
        // Returns the status alone, so that accepted and refused bodies can be checked in the same
        // way.
        auto set = [&](const QJsonObject &body) {
            return call(rig, base, "POST", QStringLiteral("/clipboard/set"),
                {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                QJsonDocument(body).toJson(QJsonDocument::Compact))
                .status;
        };
        // Reduces the history to its texts in the order received, which lets one comparison cover
        // both content and order.
        auto history = [&] {
            QStringList texts;
            const QJsonArray entries = call(rig, base, "GET", QStringLiteral("/clipboard/history"))
                                           .json.object()
                                           .value(QStringLiteral("entries"))
                                           .toArray();
            for (const QJsonValue &entry : entries)
                texts << entry.toObject().value(QStringLiteral("content")).toString();
            return texts;
        };
        // Comparing with a string value also demands that the key exists, because a missing key
        // yields an undefined value, which is not equal to any string.
        QCOMPARE(current().value(QStringLiteral("content")), QJsonValue(QString()));
        QVERIFY(!current().contains(QStringLiteral("text")));

        QCOMPARE(set({{QStringLiteral("content"), QStringLiteral("first")}}), 200);
        // Leading spaces, Arabic letters, a dash outside ASCII and a final newline would reveal
        // trimming or a wrong encoding.
        QCOMPARE(set({{QStringLiteral("content"), QStringLiteral("  مرحبا \u2014 second\n")}}), 200);
        QCOMPARE(current().value(QStringLiteral("content")).toString(), QStringLiteral("  مرحبا \u2014 second\n"));
        QCOMPARE(set({{QStringLiteral("content"), QStringLiteral("first")}}), 200);
        // Three texts were set but two entries remain: setting "first" again moved it to the front
        // instead of adding a duplicate.
        QCOMPARE(history(), QStringList({QStringLiteral("first"), QStringLiteral("  مرحبا \u2014 second\n")}));

        // Wrong shapes change nothing.
        QCOMPARE(set({{QStringLiteral("text"), QStringLiteral("old field")}}), 400);
        QCOMPARE(set({{QStringLiteral("content"), 42}}), 400);
        // A body of the right shape can still be too long: 100001 characters give 413 rather than
        // 400.
        QCOMPARE(set({{QStringLiteral("content"), QString(100001, u'x')}}), 413);
        // After three refusals both the current text and the number of history entries are as
        // before.
        QCOMPARE(current().value(QStringLiteral("content")).toString(), QStringLiteral("first"));
        QCOMPARE(history().size(), 2);
    }
};

// Supplies a main() with a QCoreApplication, so the tests have an event loop but need no display.
QTEST_GUILESS_MAIN(AgentSimTest)
#include "test_agent_sim.moc"
