/*
 * Runs a PcCatalogService against a fake HTTP server playing the agent and checks the lists it
 * shows, the requests it sends and what reaches the cache. Where a server is used it comes first,
 * then an AgentRig on its URL, then the service on the rig's api and cache; refresh() or
 * startPolling() is then driven through runTask. Lists travel from the HTTP answer into the
 * service and on to the cache, and the cached copy fills in when an answer is empty or fails. The
 * parsing, sorting and comparing helpers are tested directly, without a server.
 */
#include "agent/app_memory.h"
#include "agent/pc_catalog_service.h"
#include "agent_rig.h"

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

// The index is padded to two digits so that name order equals number order up to 99: "app 07"
// sorts before "app 10". The cache limit test relies on this, since apps that tie on use are
// ordered by name.
QJsonArray numbered(const QString &prefix, int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject {
            {QStringLiteral("name"), QStringLiteral("%1 %2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))}});
    return list;
}

Reply listReply(const QString &key, const QJsonArray &list)
{
    return Reply::json(200, {{key, list}});
}

// An entry without a string "name" yields an empty string, so the result keeps the length of the
// input. Comparing by names leaves fields such as "used" out of the check.
QStringList names(const QJsonArray &list)
{
    QStringList result;
    for (const QJsonValue &value : list)
        result << value.toObject().value(QLatin1String("name")).toString();
    return result;
}

} // namespace

class PcCatalogServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appsAreRefreshedOnTheFirstAndEverySecondPoll()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.setFallback([](const FakeHttpServer::Request &) { return Reply::text(200, "[]", "application/json"); });
        AgentRig rig(agent.baseUrl());
        PcCatalogService service(rig.api.get(), &rig.cache);
        QStringList appPaths;
        for (int i = 0; i < 5; ++i) {
            // Clearing the log in each round makes the counts of 1 below apply to a single poll.
            agent.clearRequests();
            runTask(service.refresh());
            for (const auto &request : agent.requests()) {
                // The prefix is needed to catch "/apps" with and without its query, but it also
                // matches "/apps/archived", which has its own count below.
                if (request.target.startsWith(QLatin1String("/apps"))
                    && request.target != QLatin1String("/apps/archived"))
                    appPaths << request.target;
            }
            QCOMPARE(agent.count(QStringLiteral("/games")), 1);
            QCOMPARE(agent.count(QStringLiteral("/apps/archived")), 1);
        }
        // One target per round: the first poll refreshes, then so do the second and the fourth,
        // while the third and the fifth ask for plain "/apps".
        QCOMPARE(appPaths,
            (QStringList {QStringLiteral("/apps?refresh=1"), QStringLiteral("/apps?refresh=1"), QStringLiteral("/apps"),
                QStringLiteral("/apps?refresh=1"), QStringLiteral("/apps")}));
        agent.clearRequests();
        // With both arguments true, "/games" is expected to carry refresh=1 as well, whereas the
        // rounds above looked for it without a query.
        runTask(service.refresh(true, true));
        QCOMPARE(agent.count(QStringLiteral("/games?refresh=1")), 1);
        QCOMPARE(agent.count(QStringLiteral("/apps?refresh=1")), 1);
    }

    void catalogAnswersAreReadAsLists_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("size");
        QTest::newRow("list") << QByteArray(R"([{"name":"a"},{"name":"b"}])") << 2;
        QTest::newRow("items only") << QByteArray(R"({"items":[{"name":"a"}]})") << 1;
        // A null "games" does not end the search: the reader moves on to "apps" and finds three
        // entries.
        QTest::newRow("games null, apps list")
            << QByteArray(R"({"games":null,"apps":[{"name":"a"},{"name":"b"},{"name":"c"}]})") << 3;
        // When both members are lists, "games" wins, so the size is 1 and not the 2 of "apps" or
        // the 3 of both together.
        QTest::newRow("games first") << QByteArray(R"({"games":[{"name":"g"}],"apps":[{"name":"a"},{"name":"b"}]})")
                                     << 1;
        // A member of the wrong type gives an empty list, just as unparsable text and a bare
        // number do in the rows below.
        QTest::newRow("member not a list") << QByteArray(R"({"games":"many"})") << 0;
        QTest::newRow("not json") << QByteArray("<nope") << 0;
        QTest::newRow("number") << QByteArray("42") << 0;
    }

    void catalogAnswersAreReadAsLists()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, size);
        QCOMPARE(PcCatalogService::listFromBody(body).size(), size);
    }

    void listsAreCachedWithinTheirLimits()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        // Both lists are longer than what the cache keeps: 50 games against 48 and 70 apps against
        // 60.
        const QJsonArray games = numbered(QStringLiteral("game"), 50);
        QJsonArray apps = numbered(QStringLiteral("app"), 70);
        // Two used apps go first, the later "last_used" ahead.
        QJsonObject usedOld = apps.at(65).toObject();
        usedOld.insert(QStringLiteral("used"), true);
        usedOld.insert(QStringLiteral("last_used"), QStringLiteral("2026-01-01T10:00:00"));
        // at() returned a copy, so the edited object has to be put back for the array to change.
        apps.replace(65, usedOld);
        QJsonObject usedNew = apps.at(69).toObject();
        usedNew.insert(QStringLiteral("used"), true);
        usedNew.insert(QStringLiteral("last_used"), QStringLiteral("2026-03-01T10:00:00"));
        apps.replace(69, usedNew);
        agent.on("GET", QStringLiteral("/games"), listReply(QStringLiteral("games"), games));
        // The first poll asks with refresh=1, so the answer has to be registered under that exact
        // target.
        agent.on("GET", QStringLiteral("/apps?refresh=1"), listReply(QStringLiteral("apps"), apps));
        agent.on("GET", QStringLiteral("/apps/archived"),
            listReply(QStringLiteral("apps"), numbered(QStringLiteral("old"), 3)));
        AgentRig rig(agent.baseUrl());
        PcCatalogService service(rig.api.get(), &rig.cache);
        runTask(service.refresh());

        QCOMPARE(service.games().size(), 50); // shown as sent
        QCOMPARE(service.apps().size(), 70);
        QCOMPARE(service.archivedApps().size(), 3);
        const QJsonArray cachedGames = rig.cache.getGames();
        // Games are cut to the first 48 in the order sent, without sorting.
        QCOMPARE(names(cachedGames), names(games).mid(0, 48));
        const QStringList cachedApps = names(rig.cache.getApps());
        QCOMPARE(cachedApps.size(), 60);
        QCOMPARE(cachedApps.mid(0, 3),
            (QStringList {QStringLiteral("app 69"), QStringLiteral("app 65"), QStringLiteral("app 00")}));
        // The two used apps take two of the 60 places, which leaves 58 for unused ones by name:
        // "app 00" to "app 57".
        QCOMPARE(cachedApps.constLast(), QStringLiteral("app 57"));
        QVERIFY(!rig.prefs.contains(QStringLiteral("cached_archived_apps")));
    }

    void emptyAnswerKeepsTheCachedListAndTheCache()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.setFallback([](const FakeHttpServer::Request &) { return Reply::text(200, "[]", "application/json"); });
        AgentRig rig(agent.baseUrl());
        rig.cache.saveGames(numbered(QStringLiteral("cached"), 2));
        // The raw stored text is kept, not the parsed list, so a rewrite that changed the text
        // would be noticed even if it held the same names.
        const QString before = *rig.prefs.string(QStringLiteral("cached_games"));
        rig.clock.advance(60'000);
        PcCatalogService service(rig.api.get(), &rig.cache);
        runTask(service.refresh());
        QCOMPARE(names(service.games()), (QStringList {QStringLiteral("cached 00"), QStringLiteral("cached 01")}));
        QCOMPARE(*rig.prefs.string(QStringLiteral("cached_games")), before);
        QVERIFY(!service.loading());
    }

    void offlineAgentStillShowsTheCacheAndLoadingEnds()
    {
        AgentRig rig(FakeHttpServer::refusingUrl());
        rig.cache.saveApps(numbered(QStringLiteral("app"), 3));
        PcCatalogService service(rig.api.get(), &rig.cache);
        // The spy has to exist before polling starts, or a refresh that ends early would go
        // uncounted.
        QSignalSpy refreshed(&service, &PcCatalogService::refreshFinished);
        // An interval of one hour keeps a second poll out of the test.
        runTask(service.startPolling(1h));
        // The cached list stays once the refresh has failed, not only before it.
        QTRY_COMPARE(refreshed.size(), 1);
        QVERIFY(!service.loading());
        QCOMPARE(service.apps().size(), 3);
        // Nothing was cached for games and no answer came, so the list is empty although loading
        // has ended.
        QVERIFY(service.games().isEmpty());
        service.stopPolling();
    }

    void loadingIsSetWhileNothingIsKnown()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        Reply slow = Reply::text(200, R"([{"name":"g"}])", "application/json");
        slow.delayMs = 100;
        agent.setFallback([slow](const FakeHttpServer::Request &) { return slow; });
        AgentRig rig(agent.baseUrl());
        PcCatalogService service(rig.api.get(), &rig.cache);
        QList<bool> states;
        // The state is read back inside the signal, so this also checks that loading() already has
        // its new value when listeners hear of it.
        connect(&service, &PcCatalogService::loadingChanged, this, [&] { states << service.loading(); });
        runTask(service.refresh());
        // A single change each way is expected, although one refresh fetches several lists.
        QCOMPARE(states, (QList<bool> {true, false}));
    }

    // A damaged cached copy (a crash mid-write, a hand-edited file) counts as
    // empty, says so once, and the next good answer replaces it.
    void unreadableCacheCountsAsEmptyUntilReplaced()
    {
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        QJsonArray gamesNow;
        // The list is captured by reference, so assigning gamesNow later changes the answer
        // without setting a new fallback.
        agent.setFallback([&gamesNow](const FakeHttpServer::Request &request) {
            if (request.target.startsWith(QLatin1String("/games")))
                return Reply::json(200, {{QStringLiteral("games"), gamesNow}});
            return Reply::text(200, "[]", "application/json");
        });
        AgentRig rig(agent.baseUrl());
        rig.prefs.setString(QStringLiteral("cached_games"), QStringLiteral("{broken"));
        // This text is valid JSON but an object where a list is expected, which counts as
        // unreadable just like the broken text for games.
        rig.prefs.setString(QStringLiteral("cached_apps"), QStringLiteral("{\"an\":\"object\"}"));
        PcCatalogService service(rig.api.get(), &rig.cache);

        // The expected messages are registered before the code that logs them. Each call takes up
        // one matching warning, and the test fails if that warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cached_games.*cannot be read")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cached_apps.*cannot be read")));
        runTask(service.startPolling(1h));
        QTRY_VERIFY(!service.loading());
        runTask(service.refresh()); // the warning is not repeated
        QVERIFY(service.games().isEmpty());
        QVERIFY(service.apps().isEmpty());

        gamesNow = numbered(QStringLiteral("game"), 2);
        runTask(service.refresh());
        QCOMPARE(names(service.games()), names(gamesNow));
        QCOMPARE(names(rig.cache.getGames()), names(gamesNow));
        service.stopPolling();
    }

    void appsSortByUseThenLastUseThenName()
    {
        const QJsonArray apps = QJsonDocument::fromJson(R"([
            {"name":"b"}, {"name":"a"}, {"name":"z","used":true,"last_used":"2026-01-01"},
            {"name":"y","used":"true","last_used":"2027-01-01"}, {"name":"x","used":true,"last_used":"2026-05-01"},
            {"name":"w","used":true}
        ])")
                                    .array();
        // Used apps lead, latest first: x (May), z (January), then w, which has no date. The text
        // "true" does not count as used, so y falls behind w despite its 2027 date, but that date
        // still puts it ahead of a and b, which are ordered by name.
        QCOMPARE(names(AppMemory::sortAppsByUsage(apps)),
            (QStringList {QStringLiteral("x"), QStringLiteral("z"), QStringLiteral("w"), QStringLiteral("y"),
                QStringLiteral("a"), QStringLiteral("b")}));
    }

    void mapsEqualIsShallow_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray(R"({"running":true,"pid":4})") << QByteArray(R"({"pid":4,"running":true})")
                              << true;
        QTest::newRow("value differs") << QByteArray(R"({"pid":4})") << QByteArray(R"({"pid":5})") << false;
        // A key holding null is still a key: the maps differ in size, and looking up "x" in the
        // first gives undefined, not null.
        QTest::newRow("extra key") << QByteArray(R"({"pid":4})") << QByteArray(R"({"pid":4,"x":null})") << false;
        QTest::newRow("empty") << QByteArray("{}") << QByteArray("{}") << true;
    }

    void mapsEqualIsShallow()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(AppMemory::mapsEqual(QJsonDocument::fromJson(a).object(), QJsonDocument::fromJson(b).object()), equal);
    }
};

QTEST_GUILESS_MAIN(PcCatalogServiceTest)
#include "test_pc_catalog_service.moc"
