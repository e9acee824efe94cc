/*
 * Checks how PcDataService turns polls of "/stats" into published figures, and how the cache
 * stores those figures and the activity lines. A good answer is published and cached without its
 * "checking" mark; a failed one keeps the last figures and sets the online state, with "/ping"
 * deciding between degraded and offline. Start-up publishes the cached copy first and the result
 * of the first poll after it. Spies and connections are set up before the call they observe,
 * because signals sent earlier would be lost.
 */
#include "agent/pc_data_service.h"
#include "agent_rig.h"
#include "fixtures/network_drain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {
// The answer carries "checking" on purpose, to show that the service drops it even when the agent
// sends it. The fractional cpu value would reveal a figure cut to a whole number on the way.
const QJsonObject agentStats {{QStringLiteral("online"), true}, {QStringLiteral("cpu"), 37.5},
    {QStringLiteral("ram"), 61}, {QStringLiteral("gpu_usage"), 12}, {QStringLiteral("checking"), true}};
}

class PcDataServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void successfulPollPublishesTheAgentFiguresAndCachesThem()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("GET", QStringLiteral("/stats"), Reply::json(200, agentStats));
        AgentRig rig(agent.baseUrl());
        PcDataService service(rig.api.get(), &rig.cache);
        QSignalSpy seen(&service, &PcDataService::agentReportedOnline);

        runTask(service.refresh());
        // Apart from the dropped mark, the figures must pass through unchanged, both in the
        // service and in the cache.
        QJsonObject expected = agentStats;
        expected.remove(QStringLiteral("checking"));
        QCOMPARE(service.stats(), expected);
        QCOMPARE(rig.cache.getStats(), expected);
        QVERIFY(rig.prefs.string(QStringLiteral("cached_stats_time")));
        QCOMPARE(seen.size(), 1);
    }

    // Polls come every few seconds; the stored copy is rewritten at most once a
    // minute, while the latest figures are still what the cache answers.
    void statsAreStoredAtMostOncePerInterval()
    {
        // Only the cache is used here, so the rig needs no agent that answers.
        AgentRig rig(FakeHttpServer::refusingUrl());
        // Reads the stored preference directly, because getStats() answers with the latest figures
        // even when they have not been written. A missing or unreadable copy gives 0, which none
        // of the saved figures use.
        const auto stored = [&rig] {
            const QString text = rig.prefs.string(QStringLiteral("cached_stats")).value_or(QString());
            return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("cpu")).toInt();
        };
        const auto figures = [](int cpu) { return QJsonObject {{QStringLiteral("cpu"), cpu}}; };

        rig.cache.saveStats(figures(1));
        QCOMPARE(stored(), 1);
        const QString firstTime = *rig.prefs.string(QStringLiteral("cached_stats_time"));

        rig.clock.advance(5'000);
        // Five seconds after the first write, this save reaches getStats() but leaves both the
        // stored figures and their time alone.
        rig.cache.saveStats(figures(2));
        QCOMPARE(stored(), 1);
        QCOMPARE(*rig.prefs.string(QStringLiteral("cached_stats_time")), firstTime);
        QCOMPARE(rig.cache.getStats(), figures(2));

        // Together with the 5,000 ms above, the clock now stands exactly one interval after the
        // first write. That is enough for a new write, and it shows that the interval counts from
        // the last write: the skipped save did not restart it.
        rig.clock.advance(CacheHelper::statsStoreIntervalMs - 5'000);
        rig.cache.saveStats(figures(3));
        QCOMPARE(stored(), 3);
        QVERIFY(*rig.prefs.string(QStringLiteral("cached_stats_time")) != firstTime);
        QCOMPARE(rig.cache.getStats(), figures(3));
    }

    // The activity comes back the same after most loads: the settings file
    // is not written again for it.
    void unchangedActivityIsNotStoredAgain()
    {
        AgentRig rig(FakeHttpServer::refusingUrl());
        // Each change signal from the preferences stands for one write, so the spy's size is the
        // number of writes.
        QSignalSpy written(&rig.prefs, &Preferences::changed);
        const QStringList lines {QStringLiteral("[2026-12-16 08:00:00] Launched | Hades")};
        rig.cache.saveActivity(lines);
        rig.cache.saveActivity(lines);
        QCOMPARE(written.size(), 1);
        // One added line makes the list differ from the stored one, so it is written again, as a
        // whole: two lines come back below.
        rig.cache.saveActivity(lines + QStringList {QStringLiteral("[2026-12-16 08:05:00] Closed | Hades")});
        QCOMPARE(written.size(), 2);
        QCOMPARE(rig.cache.getActivity().size(), 2);
    }

    // A failed poll keeps the last figures; "/ping" decides degraded or offline.
    void failedPollIsDegradedOrOfflineByPing_data()
    {
        QTest::addColumn<int>("statsStatus");
        QTest::addColumn<QByteArray>("statsBody");
        QTest::addColumn<int>("pingStatus");
        QTest::addColumn<QByteArray>("pingBody");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("degraded");
        // An empty body with status 200 is enough for "/ping" to count as reachable.
        QTest::newRow("500, ping empty 200") << 500 << QByteArray("{}") << 200 << QByteArray() << true << true;
        QTest::newRow("500, ping text") << 500 << QByteArray("{}") << 200 << QByteArray("pong") << true << true;
        // An explicit "online": false in the body outweighs the status 200, so the result is
        // offline and not degraded.
        QTest::newRow("500, ping online false")
            << 500 << QByteArray("{}") << 200 << QByteArray(R"({"online":false})") << false << false;
        QTest::newRow("500, ping 503") << 500 << QByteArray("{}") << 503 << QByteArray() << false << false;
        // The poll has status 200 and valid JSON, but a list is not a set of figures, so it counts
        // as failed and "/ping" is asked.
        QTest::newRow("list answer, ping ok")
            << 200 << QByteArray("[1,2]") << 200 << QByteArray(R"({"status":"ok"})") << true << true;
        QTest::newRow("garbage answer, ping 404")
            << 200 << QByteArray("not json") << 404 << QByteArray() << false << false;
    }

    void failedPollIsDegradedOrOfflineByPing()
    {
        QFETCH(int, statsStatus);
        QFETCH(QByteArray, statsBody);
        QFETCH(int, pingStatus);
        QFETCH(QByteArray, pingBody);
        QFETCH(bool, online);
        QFETCH(bool, degraded);
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("GET", QStringLiteral("/stats"), Reply::json(200, agentStats));
        AgentRig rig(agent.baseUrl());
        PcDataService service(rig.api.get(), &rig.cache);
        // This first poll succeeds and supplies the figures that must survive the failed one.
        runTask(service.refresh());

        // Registering the same path again takes the place of the good answer, so only the second
        // poll fails.
        agent.on("GET", QStringLiteral("/stats"), Reply::text(statsStatus, statsBody, "application/json"));
        agent.on("GET", QStringLiteral("/ping"), Reply::text(pingStatus, pingBody, "application/json"));
        runTask(service.refresh());
        QCOMPARE(service.stats().value(QStringLiteral("online")).toBool(), online);
        QCOMPARE(service.stats().value(QStringLiteral("degraded")).toBool(), degraded);
        QVERIFY(!service.stats().contains(QStringLiteral("checking")));
        QCOMPARE(service.stats().value(QStringLiteral("cpu")).toDouble(), 37.5); // last figures stay
    }

    void unreachableAgentIsOffline()
    {
        AgentRig rig(FakeHttpServer::refusingUrl());
        PcDataService service(rig.api.get(), &rig.cache);
        QSignalSpy changes(&service, &PcDataService::statsChanged);
        runTask(service.refresh(1s));
        // The failed poll is published once, as a finished result, with no state in between.
        QCOMPARE(changes.size(), 1);
        // Comparing with a JSON false also requires the key to be present; toBool() would give
        // false for a missing key too.
        QCOMPARE(service.stats().value(QStringLiteral("online")), QJsonValue(false));
        QVERIFY(!service.stats().contains(QStringLiteral("degraded")));
    }

    // Start-up shows the cached figures as "checking" until the first poll ends,
    // whatever its outcome.
    void startShowsCachedFiguresAsCheckingUntilTheFirstPoll_data()
    {
        QTest::addColumn<bool>("agentUp");
        QTest::newRow("poll succeeds") << true;
        QTest::newRow("poll fails") << false;
    }

    void startShowsCachedFiguresAsCheckingUntilTheFirstPoll()
    {
        QFETCH(bool, agentUp);
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        Reply slow = agentUp ? Reply::json(200, agentStats) : Reply::json(500, {});
        // The delay holds the first poll open, so the "checking" state can be seen before the
        // answer arrives.
        slow.delayMs = 150;
        agent.on("GET", QStringLiteral("/stats"), slow);
        // With "/ping" failing too, the failed poll ends as offline and not as degraded, which
        // lets "online" be compared with agentUp below.
        agent.on("GET", QStringLiteral("/ping"), Reply::json(404, {}));
        AgentRig rig(agent.baseUrl());
        rig.cache.saveStats({{QStringLiteral("online"), true}, {QStringLiteral("cpu"), 5}});
        PcDataService service(rig.api.get(), &rig.cache);

        QList<QJsonObject> published;
        connect(&service, &PcDataService::statsChanged, this, [&] { published.append(service.stats()); });
        // A QCoro task starts running when it is called and goes on to its first suspension, so
        // the cached figures are already published before runTask waits for the rest.
        QCoro::Task<> start = service.startPolling(1h);
        QCOMPARE(published.size(), 1);
        // The cached copy said online, but it is shown as offline while checking: old figures do
        // not prove that the agent is up now.
        QCOMPARE(published.constFirst(),
            (QJsonObject {
                {QStringLiteral("online"), false}, {QStringLiteral("cpu"), 5}, {QStringLiteral("checking"), true}}));
        runTask(std::move(start));
        // Exactly one more publication follows, whether the poll succeeded or failed.
        QCOMPARE(published.size(), 2);
        QVERIFY(!service.stats().contains(QStringLiteral("checking")));
        QCOMPARE(service.stats().value(QStringLiteral("online")).toBool(), agentUp);
        service.stopPolling();
    }

    void unreadableCachedStatsCountAsNoneAndAreReplaced()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("GET", QStringLiteral("/stats"), Reply::json(200, agentStats));
        AgentRig rig(agent.baseUrl());
        rig.prefs.setString(QStringLiteral("cached_stats"), QStringLiteral("[not an object"));
        PcDataService service(rig.api.get(), &rig.cache);
        QList<QJsonObject> published;
        connect(&service, &PcDataService::statsChanged, this, [&] { published.append(service.stats()); });

        // This has to be registered before startPolling(), which is where the damaged copy is
        // read.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cached_stats.*cannot be read")));
        runTask(service.startPolling(1h));
        // Nothing was shown from the damaged copy; the first poll's figures were.
        QCOMPARE(published.size(), 1);
        QCOMPARE(published.constFirst().value(QStringLiteral("cpu")).toDouble(), 37.5);
        QCOMPARE(rig.cache.getStats().value(QStringLiteral("ram")).toInt(), 61);
        service.stopPolling();
    }

    void pollingRepeatsAtTheInterval()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("GET", QStringLiteral("/stats"), Reply::json(200, agentStats));
        AgentRig rig(agent.baseUrl());
        PcDataService service(rig.api.get(), &rig.cache);
        // The poll under way when the count is reached ends with the service.
        NetworkDrain drain(rig.network);
        runTask(service.startPolling(30ms));
        // Four requests mean the first poll and at least three repeats. The test asks for at least
        // four because another poll may slip in between two checks.
        QTRY_VERIFY(agent.count(QStringLiteral("/stats")) >= 4);
        service.stopPolling();
    }
};

QTEST_GUILESS_MAIN(PcDataServiceTest)
#include "test_pc_data_service.moc"
