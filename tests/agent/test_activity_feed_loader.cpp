/*
 * Checks which source an activity feed is built from: the local agent, the cloud document of a PC,
 * or the cache kept in preferences. Most tests set up replies and documents on fakes, run one load
 * to its end and compare the snapshot. They then look at what was cached and at the requests and
 * document paths the fakes recorded, which shows the sources that were left alone. One test runs
 * against the simulator process instead, and a table at the end covers the reading of session
 * fields.
 */
#include "agent/active_session.h"
#include "agent/activity_cloud_source.h"
#include "agent/activity_feed_loader.h"
#include "agent_rig.h"
#include "agent_sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// The cloud side as the loader sees it: a signed-in user and some documents.
class FakeCloudSource final : public ActivityCloudSource {
public:
    std::optional<QString> uid = QStringLiteral("u1");
    QHash<QString, QJsonObject> documents;
    bool fails = false;
    QStringList reads;

    QCoro::Task<std::optional<QString>> signedInUid() override { co_return uid; }
    QCoro::Task<std::optional<QJsonObject>> readDocument(QString path) override
    {
        // Recorded before the failure check, so a read that fails is still counted.
        reads << path;
        // Thrown inside the coroutine, so the error reaches whoever awaits the task. A missing
        // document is a different case and gives nullopt.
        if (fails)
            throw std::runtime_error("unavailable");
        if (!documents.contains(path))
            co_return std::nullopt;
        co_return documents.value(path);
    }
};

// The bare 42 among the log lines checks that an entry that is not a string comes out as the text
// "42". The game here is Hades and the fake agent's is Portal 2, so a value in the snapshot tells
// which source it came from.
const QJsonObject cloudActivity {
    {QStringLiteral("activityLogs"), QJsonArray {QStringLiteral("[2026-12-01 10:00:00] Launched | Hades"), 42}},
    {QStringLiteral("structuredActivity"),
        QJsonArray {QJsonObject {{QStringLiteral("action"), QStringLiteral("launch")}}}},
    {QStringLiteral("sessionHistory"), QJsonArray {QJsonObject {{QStringLiteral("game"), QStringLiteral("Hades")}}}},
};

void serveAgentActivity(FakeHttpServer &agent)
{
    agent.on("GET", QStringLiteral("/activity/log"),
        Reply::text(200, R"(["[2026-12-15 09:00:00] Launched | Portal 2"])", "application/json"));
    agent.on("GET", QStringLiteral("/activity"),
        Reply::text(200, R"([{"action":"launch","game":"Portal 2"}])", "application/json"));
    agent.on("GET", QStringLiteral("/sessions"),
        Reply::json(200,
            {{QStringLiteral("active"),
                 QJsonObject {{QStringLiteral("running"), true}, {QStringLiteral("name"), QStringLiteral("Portal 2")}}},
                {QStringLiteral("history"),
                    QJsonArray {QJsonObject {{QStringLiteral("game"), QStringLiteral("Portal 2")}}}}}));
    agent.on("GET", QStringLiteral("/runninggame"),
        Reply::json(200,
            {{QStringLiteral("running"), true}, {QStringLiteral("name"), QStringLiteral("Portal 2")},
                {QStringLiteral("pid"), 77}}));
}

// The agent must listen before the rig is made, because the rig takes its base address. The loader
// is declared last, so it is destroyed before the objects it was given pointers to.
struct Loader {
    FakeHttpServer agent;
    std::unique_ptr<AgentRig> rig;
    FakeCloudSource cloud;
    std::unique_ptr<ActivityFeedLoader> loader;

    Loader()
    {
        agent.listen();
        rig = std::make_unique<AgentRig>(agent.baseUrl());
        // This makes pc-1 "this PC" for the loader; an id such as pc-2 then means another one.
        rig->credentials.agentId = QStringLiteral("pc-1");
        loader
            = std::make_unique<ActivityFeedLoader>(rig->api.get(), &rig->credentials, &rig->cache, &rig->prefs, &cloud);
    }
};

} // namespace

class ActivityFeedLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anotherPcNeverTouchesTheAgentOrTheCache()
    {
        Loader l;
        serveAgentActivity(l.agent);
        l.cloud.documents.insert(QStringLiteral("users/u1/devices/pc-2/activity/current"), cloudActivity);
        const ActivitySnapshot snapshot = runTask(l.loader->load(QStringLiteral("pc-2")));
        QCOMPARE(snapshot.activityLogs,
            (QStringList {QStringLiteral("[2026-12-01 10:00:00] Launched | Hades"), QStringLiteral("42")}));
        QCOMPARE(snapshot.sessionHistory.size(), 1);
        QVERIFY(l.agent.requests().isEmpty());
        QVERIFY(!l.rig->prefs.contains(QStringLiteral("cached_activity")));
        QVERIFY(!l.rig->prefs.contains(QStringLiteral("cached_session_history")));

        // A cloud failure for another PC gives nothing, not this PC's cache.
        l.rig->cache.saveActivity({QStringLiteral("mine")});
        l.cloud.fails = true;
        QVERIFY(!runTask(l.loader->load(QStringLiteral("pc-2"))).hasContent());
        QVERIFY(l.agent.requests().isEmpty());
    }

    void trackingOffGivesAnEmptyFeed()
    {
        Loader l;
        serveAgentActivity(l.agent);
        l.cloud.documents.insert(QStringLiteral("users/u1/devices/pc-1/activity/current"), cloudActivity);
        l.rig->cache.saveActivity({QStringLiteral("cached line")});
        // The agent, the cloud and the cache all hold content at this point, so an empty feed can
        // only come from this setting.
        l.rig->prefs.setBool(QStringLiteral("vl_track_activity"), false);
        QVERIFY(!runTask(l.loader->load()).hasContent());
        QVERIFY(!l.loader->loadCached().hasContent());
        QVERIFY(!runTask(l.loader->loadCloud(QStringLiteral("pc-1"))).hasContent());
        QVERIFY(l.agent.requests().isEmpty());
        QVERIFY(l.cloud.reads.isEmpty());
    }

    void thisPcMergesTheAgentOverTheCloudAndCachesIt()
    {
        Loader l;
        serveAgentActivity(l.agent);
        // Registered after serveAgentActivity, so it takes the place of the 200 reply set there
        // for the same path.
        l.agent.on("GET", QStringLiteral("/activity"), Reply::json(500, {})); // this one falls back to the cloud
        l.cloud.documents.insert(QStringLiteral("users/u1/devices/pc-1/activity/current"), cloudActivity);
        const ActivitySnapshot snapshot = runTask(l.loader->load());
        QCOMPARE(snapshot.activityLogs, QStringList {QStringLiteral("[2026-12-15 09:00:00] Launched | Portal 2")});
        // The merge goes field by field: the failed field comes from the cloud while the log lines
        // and sessions still come from the agent.
        QCOMPARE(snapshot.structuredActivity, cloudActivity.value(QStringLiteral("structuredActivity")).toArray());
        QCOMPARE(snapshot.sessionHistory.at(0).toObject().value(QStringLiteral("game")).toString(),
            QStringLiteral("Portal 2"));
        QVERIFY(ActiveSession::isRunning(snapshot.active));
        QCOMPARE(ActiveSession::pid(snapshot.runningGame), std::optional<qint64>(77));
        // The cache holds the merged result, here the agent's line and not the cloud's.
        QCOMPARE(l.rig->cache.getActivity(), snapshot.activityLogs);
        QCOMPARE(l.rig->cache.getRunning().value(QStringLiteral("pid")).toInt(), 77);
        QCOMPARE(l.cloud.reads, QStringList {QStringLiteral("users/u1/devices/pc-1/activity/current")});
    }

    void thisPcFallsBackToTheCacheWhenCloudAndAgentFail()
    {
        Loader l;
        l.agent.setFallback([](const FakeHttpServer::Request &) { return Reply::json(503, {}); });
        l.rig->cache.saveActivity({QStringLiteral("cached line")});
        l.rig->cache.saveSessionHistory(QJsonArray {QJsonObject {{QStringLiteral("game"), QStringLiteral("Hades")}}});
        l.cloud.fails = true;
        const ActivitySnapshot snapshot = runTask(l.loader->load());
        QCOMPARE(snapshot.activityLogs, QStringList {QStringLiteral("cached line")});
        QCOMPARE(snapshot.sessionHistory.size(), 1);
        // The agent gave no live state and none was saved in this test, so both objects stay empty
        // while the log and history come from the cache.
        QVERIFY(snapshot.active.isEmpty());
        QVERIFY(snapshot.runningGame.isEmpty());
        // Four is the number of paths serveAgentActivity serves, so a 503 on one does not keep the
        // others from being asked.
        QCOMPARE(l.agent.requests().size(), 4);
    }

    void cloudActivityOfThisPcIsCachedTrimmed()
    {
        Loader l;
        QJsonArray lines;
        for (int i = 0; i < 130; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        l.cloud.documents.insert(
            QStringLiteral("users/u1/devices/pc-1/activity/current"), {{QStringLiteral("activityLogs"), lines}});
        const ActivitySnapshot snapshot = runTask(l.loader->loadCloud(QStringLiteral("pc-1")));
        QCOMPARE(snapshot.activityLogs.size(), 130);
        QCOMPARE(l.rig->cache.getActivity().size(), 120);
        QCOMPARE(l.rig->cache.getActivity().constLast(), QStringLiteral("line 119"));

        l.cloud.uid.reset(); // signed out: no cloud read
        QVERIFY(!runTask(l.loader->loadCloud(QStringLiteral("pc-1"))).hasContent());
        // Still the one read from the first load.
        QCOMPARE(l.cloud.reads.size(), 1);
    }

    void theSimulatorsLaunchShowsInTheFeed()
    {
        AgentSimProcess sim;
        // Waits until the simulator has printed its address; an empty result means it never did,
        // and nothing after this could work.
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig rig(base);
        HttpRequest launch;
        // The launch is sent straight through the HTTP client, so the feed is the only thing here
        // that goes through the agent API.
        launch.url = QUrl(base + QStringLiteral("/launch/steam/1145360"));
        launch.timeout = 5s;
        QCOMPARE(runTask(rig.http.send(launch)).status, 200);
        // With no cloud source and a fresh cache, the feed can only come from the simulator.
        ActivityFeedLoader loader(rig.api.get(), &rig.credentials, &rig.cache, &rig.prefs, nullptr);
        const ActivitySnapshot snapshot = runTask(loader.load());
        QCOMPARE(ActiveSession::name(snapshot.runningGame), QStringLiteral("Hades"));
        QVERIFY(ActiveSession::isGame(snapshot.active));
        // The time in front of the bracket differs from run to run, so only the text after it is
        // compared.
        QVERIFY(snapshot.activityLogs.constFirst().contains(QLatin1String("] Launched | Hades")));
        QCOMPARE(snapshot.structuredActivity.at(0).toObject().value(QStringLiteral("game")).toString(),
            QStringLiteral("Hades"));
    }

    void sessionFieldsAreRead_data()
    {
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("pid"); // -1: none
        QTest::newRow("defaults") << QByteArray("{}") << QStringLiteral("game") << false << QString() << qint64(-1);
        // The name is trimmed, and a pid given as digits in a string is read as a number.
        QTest::newRow("app, text pid") << QByteArray(R"({"type":"app","running":true,"name":"  OBS ","pid":"123"})")
                                       << QStringLiteral("app") << true << QStringLiteral("OBS") << qint64(123);
        // Only a JSON boolean counts as running, so the text "true" gives false. With no name
        // member, the game member supplies the name.
        QTest::newRow("game member, running text")
            << QByteArray(R"({"game":" Hades ","running":"true","pid":9})") << QStringLiteral("game") << false
            << QStringLiteral("Hades") << qint64(9);
        // The name is blank once trimmed, so it counts as missing, and a pid that is not a number
        // gives none.
        QTest::newRow("blank name falls back")
            << QByteArray(R"({"name":"  ","game":"Portal","pid":"x"})") << QStringLiteral("game") << false
            << QStringLiteral("Portal") << qint64(-1);
        // 1e20 lies beyond the largest qint64, about 9.2e18. Converting such a double is undefined
        // in C++, so the range has to be checked first, at both ends.
        QTest::newRow("huge pid is none")
            << QByteArray(R"({"pid":1e20})") << QStringLiteral("game") << false << QString() << qint64(-1);
        QTest::newRow("huge negative pid is none")
            << QByteArray(R"({"pid":-1e20})") << QStringLiteral("game") << false << QString() << qint64(-1);
    }

    void sessionFieldsAreRead()
    {
        QFETCH(QByteArray, session);
        QFETCH(QString, type);
        QFETCH(bool, running);
        QFETCH(QString, name);
        QFETCH(qint64, pid);
        const QJsonObject object = QJsonDocument::fromJson(session).object();
        QCOMPARE(ActiveSession::type(object), type);
        QCOMPARE(ActiveSession::isGame(object), type == QLatin1String("game"));
        QCOMPARE(ActiveSession::isRunning(object), running);
        QCOMPARE(ActiveSession::name(object), name);
        // Turns the table's -1 into "no pid", since an optional is what the code under test
        // returns.
        QCOMPARE(ActiveSession::pid(object), pid < 0 ? std::nullopt : std::optional<qint64>(pid));
    }
};

// Runs the tests with a QCoreApplication, which gives the network code an event loop without
// needing a display.
QTEST_GUILESS_MAIN(ActivityFeedLoaderTest)
#include "test_activity_feed_loader.moc"
