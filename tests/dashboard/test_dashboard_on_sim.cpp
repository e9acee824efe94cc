/*
 * Runs the home page and sessions page view-models, and the launcher they share, against a
 * simulated PC agent, checking what the pages show after a refresh, a launch, a close or a
 * failure. DashboardOnSim starts the simulator and wires the services to its address; a test then
 * awaits a load or launch with runTask and compares the view-model's values, sometimes with a
 * direct query to the simulator. The launcher links both pages: a launch or close it reports makes
 * them reload on their own, so those results are waited for. addCustom uses a scripted HTTP server
 * instead, and sessionsOnlineFlag checks a pure function without any agent.
 */
#include "agent/active_session.h"
#include "agent/activity_feed_loader.h"
#include "agent/agent_rig.h"
#include "agent/agent_sim_process.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/dashboard/linked_phones_source.h"
#include "desktop/dashboard/sessions_view_model.h"
#include "desktop/library/catalog_launcher.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// Stands in for the cloud list of devices. A test sets devices and failing between loads, and the
// next call answers accordingly.
class ListedPhones final : public LinkedPhonesSource {
public:
    QVariantList devices;
    bool failing = false;
    QCoro::Task<QVariantList> listDevicesForDesktop() override
    {
        // The throw happens inside a coroutine, so the exception is kept in the task and comes out
        // where the caller awaits it, not at the call itself.
        if (failing)
            throw std::runtime_error("the cloud read of the devices failed");
        QVariantList copy = devices; // QCoro 0.8 moves a returned member out
        co_return copy;
    }
};

// The dashboard's services wired to the simulator as the application does.
struct DashboardOnSim {
    explicit DashboardOnSim(QStringList simArguments = {})
        : sim(std::move(simArguments))
    {
    }
    // Members are built in the order written, and the later ones take addresses of the earlier
    // ones, so the order must stay: simulator, its address, the rig, the services, then the
    // view-models. Destruction runs backwards, so the view-models go before the services they
    // point to, and the simulator goes last.
    AgentSimProcess sim;
    // An empty address means the simulator did not start, so the tests check it before anything
    // else and stop there.
    QString base = sim.baseUrl();
    AgentRig rig {base};
    SystemClock clock;
    PcDataService data {rig.api.get(), &rig.cache};
    PcCatalogService catalog {rig.api.get(), &rig.cache};
    ActivityFeedLoader loader {rig.api.get(), &rig.credentials, &rig.cache, &rig.prefs, nullptr};
    CatalogLauncher launcher {rig.api.get(), nullptr};
    ListedPhones phones;
    DashboardViewModel dashboard {&loader, &catalog, &data, &launcher, &phones, &clock};
    SessionsViewModel sessions {&loader, rig.api.get(), &launcher, &clock};
};

// The installed memory as the page should print it, worked out separately from /proc/meminfo. The
// first line there is MemTotal in kB, so 16314332 / 1048576 = 15.558, which rounds to 15.6.
// QString::number drops a trailing zero, so exactly 16 GB gives "16", not "16.0". Returns an empty
// string if the file can't be opened.
QString memTotalGb()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return {};
    // simplified() folds the run of padding spaces into one, so that the number is field 1 after
    // the split.
    const QList<QByteArray> fields = meminfo.readLine().simplified().split(' ');
    const double gb = std::round(fields.value(1).toDouble() / 1048576.0 * 10) / 10;
    return QString::number(gb);
}

// Asks the agent itself for its active session, past the view-models, so a test can tell what the
// agent did from what a page shows. The status isn't checked: a body that isn't JSON, or has no
// "active" object, gives an empty object.
QJsonObject sessionOnSim(AgentRig &rig)
{
    const HttpResponse response = runTask(rig.api->getFirst(QStringLiteral("/sessions"), 5s));
    return QJsonDocument::fromJson(response.body).object().value(u"active"_qs).toObject();
}

} // namespace

// Tests that need the simulator start one of their own, so a session or history entry left by one
// can't reach the next.
class TestDashboardOnSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsLiveFiguresAndDrives()
    {
        DashboardOnSim s;
        QVERIFY(!s.base.isEmpty());
        // The spy must exist before the refresh, or the signal sent during it would be missed.
        QSignalSpy statsChanged(&s.dashboard, &DashboardViewModel::statsChanged);
        runTask(s.data.refresh());
        QVERIFY(statsChanged.size() >= 1);
        QVERIFY(s.dashboard.agentOnline());
        const QVariantMap stats = s.dashboard.stats();
        // Only the total is compared, since the used part before the slash changes while the test
        // runs.
        QVERIFY(stats.value(u"memoryText"_qs).toString().endsWith(u" / "_qs + memTotalGb() + u" GB"_qs));
        // A live load has no exact expected value, so only the range of a percentage is checked.
        const double cpu = stats.value(u"cpuPercent"_qs).toDouble();
        QVERIFY(cpu >= 0 && cpu <= 100);
        const QJsonArray simDrives = s.data.stats().value(u"drives"_qs).toArray();
        QVERIFY(!simDrives.isEmpty());
        const QVariantList drives = s.dashboard.drives();
        // The page shows at most four drives: six in the stats give 4, two give 2. As the stats
        // list isn't empty, this also ensures there is an entry for first() below.
        QCOMPARE(drives.size(), std::min<qsizetype>(simDrives.size(), 4));
        QCOMPARE(drives.first().toMap().value(u"label"_qs).toString(),
            u"Main Drive ("_qs + simDrives.first().toObject().value(u"drive"_qs).toString().trimmed() + u')');
        QVERIFY(drives.first().toMap().value(u"text"_qs).toString().startsWith(u"Used: "_qs));
    }

    void launchesReachTheSimulatorAndCloseUsesThePid()
    {
        DashboardOnSim s;
        QVERIFY(!s.base.isEmpty());
        // Only the entry with isMobile true counts as a phone, so two devices must give a list of
        // one.
        s.phones.devices = {QVariantMap {{u"name"_qs, u"Pixel"_qs}, {u"isMobile"_qs, true}, {u"online"_qs, true}},
            QVariantMap {{u"name"_qs, u"Laptop"_qs}, {u"isMobile"_qs, false}}};
        runTask(s.catalog.refresh(true, true));
        runTask(s.dashboard.load(false));
        QVERIFY(!s.dashboard.loading());
        QCOMPARE(s.dashboard.phones().size(), 1);
        QCOMPARE(s.dashboard.session().value(u"running"_qs).toBool(), false);

        // An app by its Windows path: escaped on the way, found by the agent.
        QJsonObject discord;
        // Relies on the catalog refresh above having filled apps(). If no entry matches, discord
        // stays empty and the check after the loop stops the test before a launch.
        for (const QJsonValue &app : s.catalog.apps()) {
            if (app.toObject().value(u"name"_qs) == QJsonValue(u"Discord"_qs))
                discord = app.toObject();
        }
        QVERIFY(!discord.isEmpty());
        QVERIFY(runTask(s.launcher.launchApp(discord)));
        QCOMPARE(ActiveSession::name(sessionOnSim(s.rig)), u"Discord"_qs);

        // A game by launcher and id.
        QJsonObject hades {{u"id"_qs, u"1145360"_qs}, {u"name"_qs, u"Hades"_qs}};
        QVERIFY(runTask(s.launcher.launchGame(hades)));
        runTask(s.dashboard.load(true));
        QVariantMap session = s.dashboard.session();
        QCOMPARE(session.value(u"name"_qs).toString(), u"Hades"_qs);
        QCOMPARE(session.value(u"running"_qs).toBool(), true);
        QCOMPARE(session.value(u"action"_qs).toString(), u"close"_qs);
        QVERIFY(session.value(u"status"_qs).toString().startsWith(u"Running"_qs));
        QCOMPARE(s.dashboard.feedItems().first().toMap().value(u"text"_qs).toString(), u"Running Hades"_qs);
        QCOMPARE(s.dashboard.recentItems().first().toMap().value(u"displayName"_qs).toString(), u"Hades"_qs);

        // Read before the close, because the session is gone afterwards and the pid is needed for
        // the second close at the end.
        const auto pid = ActiveSession::pid(s.dashboard.snapshot().runningGame);
        QVERIFY(pid.has_value());
        // The reload is part of the awaited task, so the dashboard can be compared straight
        // afterwards without another load.
        runTask(s.dashboard.closeAndReload());
        QVERIFY(!ActiveSession::isRunning(sessionOnSim(s.rig)));
        QCOMPARE(s.dashboard.session().value(u"running"_qs).toBool(), false);
        QCOMPARE(s.dashboard.session().value(u"action"_qs).toString(), QString());
        // The entry may stand anywhere in the log, so all lines are searched.
        bool closedLogged = false;
        for (const QString &line : s.dashboard.snapshot().activityLogs)
            closedLogged = closedLogged || line.contains(u"Closed | Hades"_qs);
        QVERIFY(closedLogged);
        // A second close of the same pid is refused by the agent (no session).
        const HttpResponse again = runTask(s.rig.api->getFirst(u"/close/"_qs + QString::number(*pid), 5s));
        QCOMPARE(again.status, 404);
    }

    void failedLaunchIsReported()
    {
        DashboardOnSim s;
        QVERIFY(!s.base.isEmpty());
        QSignalSpy failed(&s.launcher, &CatalogLauncher::launchFailed);
        QJsonObject unknown {{u"id"_qs, u"no-such-game"_qs}};
        QVERIFY(!runTask(s.launcher.launchGame(unknown)));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"Could not launch game"_qs);
        // The mark of the launching game must be cleared after a refusal as well as after a
        // success.
        QVERIFY(s.launcher.launchingId().isEmpty());
        QJsonObject nothing {{u"name"_qs, u"Ghost"_qs}};
        QVERIFY(!runTask(s.launcher.launchApp(nothing)));
        // Still one: an app with a name but no exe returns false without a second launchFailed.
        QCOMPARE(failed.size(), 1);
        QVERIFY(s.launcher.launchingName().isEmpty());
    }

    void anAcceptedLaunchOrCloseShowsAtOnce()
    {
        // No refresh timer runs here: only the launcher's word can reload the pages.
        DashboardOnSim s;
        QVERIFY(!s.base.isEmpty());
        // Both pages are loaded before the spies and the spinner watch are attached, so the first
        // load, which may show a spinner, isn't counted.
        runTask(s.dashboard.load(false));
        runTask(s.sessions.load());
        QCOMPARE(s.dashboard.session().value(u"running"_qs).toBool(), false);
        QSignalSpy sessionShown(&s.dashboard, &DashboardViewModel::sessionChanged);
        QSignalSpy recentShown(&s.dashboard, &DashboardViewModel::recentChanged);
        bool spinnerShown = false;
        connect(&s.sessions, &SessionsViewModel::stateChanged, &s.sessions,
            [&] { spinnerShown = spinnerShown || s.sessions.loading(); });

        QVERIFY(runTask(s.launcher.launchGame(QJsonObject {{u"id"_qs, u"620"_qs}})));
        // launchGame doesn't wait for the page reloads it sets off, so the value is polled for up
        // to five seconds. The sessions page reloads separately and gets its own wait below.
        QTRY_COMPARE_WITH_TIMEOUT(s.dashboard.session().value(u"name"_qs).toString(), u"Portal 2"_qs, 5000);
        QCOMPARE(s.dashboard.session().value(u"running"_qs).toBool(), true);
        QCOMPARE(s.dashboard.recentItems().first().toMap().value(u"displayName"_qs).toString(), u"Portal 2"_qs);
        QVERIFY(recentShown.size() >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(s.sessions.active().value(u"title"_qs).toString(), u"Portal 2"_qs, 5000);
        QCOMPARE(s.sessions.historyRows().first().toMap().value(u"title"_qs).toString(), u"Portal 2"_qs);
        // Quietly: the sessions page never went back to its spinner.
        QVERIFY(!spinnerShown);

        // A refused launch changes nothing and reloads nothing.
        const int shownBefore = sessionShown.size();
        QVERIFY(!runTask(s.launcher.launchGame(QJsonObject {{u"id"_qs, u"no-such-game"_qs}})));
        // Leaves time for a reload to arrive if one had been started; comparing at once would pass
        // even then.
        QTest::qWait(300);
        QCOMPARE(sessionShown.size(), shownBefore);

        // Closing from the sessions page clears the home page's card too.
        runTask(s.sessions.closeAndReload());
        QCOMPARE(s.sessions.active().value(u"running"_qs).toBool(), false);
        // The awaited task covers the sessions page only; the dashboard follows by its own reload,
        // hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(s.dashboard.session().value(u"running"_qs).toBool(), false, 5000);
        QVERIFY(s.dashboard.session().value(u"action"_qs).toString() != u"close"_qs);
    }

    void aGameWithoutAnIdIsMarkedAsTheGameLaunching()
    {
        DashboardOnSim s;
        QVERIFY(!s.base.isEmpty());
        // Idle, nothing is launching: not even a game whose id is "".
        QCOMPARE(s.launcher.launchingKind(), QString());
        QStringList kinds;
        // Notes kind and id at every change. With no id, the id is "" both during the launch and
        // when idle, so only the kind tells them apart: "game:" while launching, ":" once done.
        connect(&s.launcher, &CatalogLauncher::launchingChanged, &s.launcher,
            [&] { kinds << s.launcher.launchingKind() + u':' + s.launcher.launchingId(); });
        // The result is ignored, as only the marks set and cleared on the way matter here.
        runTask(s.launcher.launchGame(QJsonObject {{u"name"_qs, u"Unknown"_qs}}));
        runTask(s.launcher.launchApp(QJsonObject {{u"name"_qs, u"Discord"_qs}, {u"exe"_qs, u"C:/x.exe"_qs}}));
        QCOMPARE(kinds, (QStringList {u"game:"_qs, u":"_qs, u"app:"_qs, u":"_qs}));
    }

    void aFailedPhonesReadKeepsTheAgentsFreshData()
    {
        DashboardOnSim s;
        QVERIFY(!s.base.isEmpty());
        s.phones.devices = {QVariantMap {{u"name"_qs, u"Pixel"_qs}, {u"isMobile"_qs, true}, {u"online"_qs, true}}};
        runTask(s.dashboard.load(false));
        QCOMPARE(s.dashboard.phones().size(), 1);
        QVERIFY(s.dashboard.phonesError().isEmpty());

        // The agent moves on while the cloud fails.
        s.phones.failing = true;
        QVERIFY(runTask(s.launcher.launchGame(QJsonObject {{u"id"_qs, u"1145360"_qs}})));
        // The phones read throws during this load, yet the load must finish, publish the new
        // session, keep the last known phones and drop its loading state.
        runTask(s.dashboard.load(true));
        QCOMPARE(s.dashboard.session().value(u"name"_qs).toString(), u"Hades"_qs);
        QCOMPARE(s.dashboard.phones().size(), 1);
        QCOMPARE(s.dashboard.phones().first().toMap().value(u"name"_qs).toString(), u"Pixel"_qs);
        // The error is a map with a title to show and a code starting with "VL-"; an empty map
        // means the last read went well.
        const QVariantMap error = s.dashboard.phonesError();
        QVERIFY(!error.value(u"title"_qs).toString().isEmpty());
        QVERIFY(error.value(u"code"_qs).toString().startsWith(u"VL-"_qs));
        QVERIFY(!s.dashboard.loading());

        // The next good read clears the mark.
        s.phones.failing = false;
        runTask(s.dashboard.load(true));
        QVERIFY(s.dashboard.phonesError().isEmpty());
    }

    void aQuietPollPublishesNothing()
    {
        // Steady figures: every poll brings what the page already shows.
        DashboardOnSim s({u"--steady"_qs});
        QVERIFY(!s.base.isEmpty());
        s.phones.devices = {QVariantMap {{u"name"_qs, u"Pixel"_qs}, {u"isMobile"_qs, true}, {u"online"_qs, true}}};
        // This first round fills everything the page shows, so that the identical second round
        // below has nothing new to bring.
        runTask(s.catalog.refresh(true, true));
        runTask(s.data.refresh());
        runTask(s.dashboard.load(false));
        runTask(s.sessions.load());
        // Without content, the silence checked below would prove nothing.
        QVERIFY(!s.dashboard.drives().isEmpty());
        QVERIFY(!s.dashboard.recentItems().isEmpty());

        // A QSignalSpy is a QObject and can't be copied or moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The string form lets signals be looped over, but it is matched by name at run time, so
        // the list must be kept in step when a signal is renamed.
        for (const char *signal : {SIGNAL(sessionChanged()), SIGNAL(feedChanged()), SIGNAL(recentChanged()),
                 SIGNAL(phonesChanged()), SIGNAL(statsChanged()), SIGNAL(drivesChanged()), SIGNAL(agentOnlineChanged()),
                 SIGNAL(loadingChanged())})
            spies.push_back(std::make_unique<QSignalSpy>(&s.dashboard, signal));
        for (const char *signal :
            {SIGNAL(activeChanged()), SIGNAL(historyChanged()), SIGNAL(feedChanged()), SIGNAL(stateChanged())})
            spies.push_back(std::make_unique<QSignalSpy>(&s.sessions, signal));
        QSignalSpy statsPolled(&s.data, &PcDataService::statsChanged);
        runTask(s.data.refresh());
        runTask(s.catalog.refresh(true, true));
        runTask(s.dashboard.load(true));
        runTask(s.sessions.load(true));
        QCOMPARE(statsPolled.size(), 1); // the service itself did publish
        // The message names the signal that fired, as the loop alone wouldn't tell which spy
        // failed.
        for (const auto &spy : spies)
            QVERIFY2(spy->isEmpty(), spy->signal().constData());
    }

    // Rows for addCustom, which runs once per row. An entry counts as added only with status 200
    // and a JSON "status" of exactly "success": 200 with "exists" fails, and so does 500 with
    // "success".
    void addCustom_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("added");
        QTest::newRow("success") << 200 << QByteArray(R"({"status":"success"})") << true;
        QTest::newRow("other status text") << 200 << QByteArray(R"({"status":"exists"})") << false;
        QTest::newRow("ok without status") << 200 << QByteArray(R"({"ok":true})") << false;
        QTest::newRow("not json") << 200 << QByteArray("success") << false;
        QTest::newRow("server error") << 500 << QByteArray(R"({"status":"success"})") << false;
    }
    void addCustom()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, added);
        FakeHttpServer agent;
        QVERIFY(agent.listen());
        agent.on("POST", u"/custom/add"_qs, FakeHttpServer::Reply {status, body});
        AgentRig rig(agent.baseUrl());
        CatalogLauncher launcher(rig.api.get(), nullptr);
        // A name of spaces is empty once trimmed and is turned down before any request, which the
        // count of 0 confirms.
        QVERIFY(!runTask(launcher.addCustom(u"  "_qs, u"C:\\x.exe"_qs, u"game"_qs)));
        QCOMPARE(agent.count(u"/custom/add"_qs), 0);
        QCOMPARE(runTask(launcher.addCustom(u" My Game "_qs, u" C:\\Games\\My Game\\game.exe "_qs, u"app"_qs)), added);
        // Exactly one request in total, so first() below is the accepted entry.
        QCOMPARE(agent.requests().size(), 1);
        const QJsonObject sent = agent.requests().first().json();
        QCOMPARE(sent.value(u"name"_qs).toString(), u"My Game"_qs);
        // Spaces are cut at the ends only; the one inside "My Game" must survive in the path.
        QCOMPARE(sent.value(u"exe_path"_qs).toString(), u"C:\\Games\\My Game\\game.exe"_qs);
        QCOMPARE(sent.value(u"type"_qs).toString(), u"app"_qs);
    }

    void sessionsPageReadsTheSimulator()
    {
        DashboardOnSim s;
        QVERIFY(!s.base.isEmpty());
        runTask(s.sessions.load());
        QVERIFY(!s.sessions.loading());
        QVERIFY(s.sessions.error().isEmpty());
        QVERIFY(s.sessions.online());
        // With no session the card has a title of its own rather than an empty one.
        QCOMPARE(s.sessions.active().value(u"title"_qs).toString(), u"Nothing running"_qs);
        QJsonObject portal {{u"id"_qs, u"620"_qs}};
        QVERIFY(runTask(s.launcher.launchGame(portal)));
        runTask(s.sessions.load());
        QCOMPARE(s.sessions.active().value(u"title"_qs).toString(), u"Portal 2"_qs);
        // The newest session comes first in the history.
        QCOMPARE(s.sessions.historyRows().first().toMap().value(u"title"_qs).toString(), u"Portal 2"_qs);
        runTask(s.sessions.closeAndReload());
        QCOMPARE(s.sessions.active().value(u"running"_qs).toBool(), false);
    }

    // Offline is concluded only from a 200 reply holding a JSON object whose "online" isn't the
    // boolean true, so a missing value or the text "true" gives false. A reply that says nothing
    // usable, such as "[1]", "<html>" or a 503, leaves the flag true.
    void sessionsOnlineFlag_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("online");
        QTest::newRow("online true") << 200 << QByteArray(R"({"online":true})") << true;
        QTest::newRow("online false") << 200 << QByteArray(R"({"online":false})") << false;
        QTest::newRow("online missing") << 200 << QByteArray(R"({"cpu":3})") << false;
        QTest::newRow("online text") << 200 << QByteArray(R"({"online":"true"})") << false;
        QTest::newRow("not a map") << 200 << QByteArray("[1]") << true;
        QTest::newRow("unparsable") << 200 << QByteArray("<html>") << true;
        QTest::newRow("other status") << 503 << QByteArray(R"({"online":false})") << true;
    }
    void sessionsOnlineFlag()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, online);
        QCOMPARE(SessionsViewModel::onlineFromStats(status, body), online);
    }
};

// Guiless: a QCoreApplication is enough, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDashboardOnSim)
#include "test_dashboard_on_sim.moc"
