/*
 * Tests the desktop shell's logic without its view: navigation, the running-game poll, and how
 * game, overlay and tray state decide between the main window and the gaming HUD. A scripted HTTP
 * server on loopback plays the agent. A test sets up preferences, calls make() to build the shell,
 * changes the scripted game, and either fetches explicitly or waits for the poll before it checks
 * the HUD flags and request counts.
 */
#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "agent/cache_helper.h"
#include "agent/pc_catalog_service.h"
#include "core/http_client.h"
#include "core/velstrom_env.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar_prefs.h"
#include "desktop_rig.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/network_drain.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Both lookups finish at once with no value, so the API client works without a token or an active
// agent.
class NoCredentials final : public AgentCredentials {
public:
    QCoro::Task<std::optional<QString>> agentToken() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> activeAgentId() override { co_return std::nullopt; }
};

// The shell over a scripted agent on loopback.
struct ShellRig : DesktopRig {
    FakeHttpServer agent;
    QNetworkAccessManager network;
    HttpClient http {&network};
    NoCredentials credentials;
    std::unique_ptr<VelstromEnv> env;
    std::unique_ptr<AgentApi> api;
    CacheHelper cache {&prefs, &clock};
    std::unique_ptr<PcCatalogService> catalog;
    DesktopSidebarPrefs sidebar {&prefs};
    // Declared after the API, catalog and sidebar it points to, so it is destroyed before them.
    std::unique_ptr<DesktopShell> shell;
    QJsonObject game {{QStringLiteral("running"), false}};
    int gameStatus = 200;

    ShellRig()
    {
        // Keeps a proxy configured on the machine from taking the loopback requests.
        network.setProxy(QNetworkProxy::NoProxy);
        agent.listen();
        // The handler reads gameStatus and game when a request arrives, so a test changes the next
        // reply by assigning these fields, with no need to register again.
        agent.on("GET", QStringLiteral("/runninggame"),
            [this](const FakeHttpServer::Request &) { return FakeHttpServer::Reply::json(gameStatus, game); });
        // Other paths get an empty JSON list with status 200, so visiting a page doesn't run into
        // an error.
        agent.setFallback(
            [](const FakeHttpServer::Request &) { return FakeHttpServer::Reply::text(200, "[]", "application/json"); });
        env = std::make_unique<VelstromEnv>(
            QUrl(QStringLiteral("https://app.example")), QUrl(FakeHttpServer::refusingUrl()), agent.baseUrl());
        api = std::make_unique<AgentApi>(&http, env.get(), &credentials);
        catalog = std::make_unique<PcCatalogService>(api.get(), &cache);
    }
    // Visits and polls start calls of their own; they end with the shell.
    ~ShellRig() { finishOpenCalls({&network}); }

    // With the default of one hour, the only automatic poll within a test is the one made by
    // start(). Later ones are explicit fetchRunningGame() calls, which keeps the order of game
    // states under the test's control.
    DesktopShell &make(std::chrono::milliseconds poll = 1h)
    {
        DesktopShell::Deps deps;
        deps.api = api.get();
        deps.catalog = catalog.get();
        deps.overlay = &overlay;
        deps.hud = &hud;
        deps.sidebar = &sidebar;
        deps.tray = tray.get();
        deps.channel = &channel;
        deps.locale = &locale;
        deps.runningGamePoll = poll;
        shell = std::make_unique<DesktopShell>(std::move(deps));
        return *shell;
    }

    int polls() const { return agent.count(QStringLiteral("/runninggame")); }
};

} // namespace

class DesktopShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sidebarPreferences()
    {
        ShellRig rig;
        // Must be stored before start(), which is when the shell has the sidebar load its
        // preferences. Nothing is stored for collapsed, which therefore stays false.
        rig.prefs.setBool(DesktopSidebarPrefs::visibleKey, false);
        DesktopShell &shell = rig.make();
        shell.start();
        QVERIFY(!rig.sidebar.visible());
        QVERIFY(!rig.sidebar.collapsed());

        // The show-sidebar button restores it and stores true.
        rig.sidebar.setVisible(true);
        QVERIFY(rig.sidebar.visible());
        QCOMPARE(rig.prefs.boolean(DesktopSidebarPrefs::visibleKey), std::optional<bool>(true));

        rig.sidebar.setCollapsed(true);
        // A second object over the same preferences shows that the setters stored both values and
        // didn't just change their own object.
        DesktopSidebarPrefs reloaded(&rig.prefs);
        reloaded.load();
        QVERIFY(reloaded.visible());
        QVERIFY(reloaded.collapsed());
        shell.stop();
    }

    void homeRefreshesTheAppCatalogEveryTime()
    {
        ShellRig rig;
        DesktopShell &shell = rig.make();
        QCOMPARE(shell.selectedId(), DesktopNavId::home);

        shell.navigate(DesktopNavId::games);
        // Gives an unwanted refresh time to reach the server; without the wait a count of 0 would
        // prove little.
        QTest::qWait(50);
        QCOMPARE(rig.agent.count(QStringLiteral("/apps?refresh=1")), 0);

        for (int visit = 1; visit <= 3; ++visit) {
            shell.navigate(DesktopNavId::home);
            // The count has to match the visit number, so a visit that sends no refresh fails
            // after 3 seconds. The wait also keeps one visit's request from being counted for the
            // next.
            QVERIFY(QTest::qWaitFor([&] { return rig.agent.count(QStringLiteral("/apps?refresh=1")) == visit; }, 3000));
            // Selecting home again without leaving also refreshes.
        }
        QCOMPARE(shell.selectedValue(), QStringLiteral("home"));
    }

    void navigationByValueAndIndex()
    {
        ShellRig rig;
        DesktopShell &shell = rig.make();
        QSignalSpy changed(&shell, &DesktopShell::selectedChanged);
        shell.navigateToValue(QStringLiteral("aiAssistant"));
        // Indexes start at 0 and there are 16 destinations, so 15 is the last valid one.
        QCOMPARE(shell.selected(), 10);
        shell.navigateTo(15);
        QCOMPARE(shell.selectedValue(), QStringLiteral("help"));
        shell.navigateTo(16); // no such destination
        shell.navigateToValue(QStringLiteral("nowhere"));
        QCOMPARE(shell.selectedValue(), QStringLiteral("help"));
        // One signal for aiAssistant and one for help. The two rejected targets neither move the
        // selection nor emit.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(shell.navItems().size(), 16);
        // A page key joins destination and language, so a language change alters every key even
        // when the selection stays put.
        QCOMPARE(shell.pageKeys().constFirst(), QStringLiteral("home@en"));
        rig.locale.setLanguage(QStringLiteral("ar"));
        QCOMPARE(shell.pageKeys().at(12), QStringLiteral("overlay@ar"));
    }

    void trayOverlaySettingsSelectsTheOverlayPage()
    {
        ShellRig rig;
        DesktopShell &shell = rig.make();
        shell.start();
        rig.tray->activateMenuEntry(QStringLiteral("overlay_settings"));
        QCOMPARE(shell.selectedId(), DesktopNavId::overlay);
        shell.stop();
    }

    void gameStartWithOverlayOnShowsTheCardAlone()
    {
        ShellRig rig;
        rig.prefs.setBool(DesktopOverlayPrefs::enabledKey, true);
        DesktopShell &shell = rig.make();
        shell.start();
        // Waits for the reply to be stored, not just for the request to arrive. The shell then
        // knows a state of running false, and the next fetch is a real change to true.
        QVERIFY(QTest::qWaitFor([&] { return rig.polls() == 1 && !shell.runningGame().isEmpty(); }, 3000));
        QVERIFY(!rig.hud.gamingHud());

        rig.game = {{QStringLiteral("running"), true}, {QStringLiteral("name"), QStringLiteral("Hollow Peak")}};
        // Runs the fetch to its end, so the checks below see its effects.
        runTask(shell.fetchRunningGame());
        QVERIFY(rig.hud.gamingHud());
        QVERIFY(!rig.hud.mainWindowOpen());

        // The game ending alone does not leave the gaming form.
        rig.game = {{QStringLiteral("running"), false}};
        runTask(shell.fetchRunningGame());
        QVERIFY(rig.hud.gamingHud());

        // Showing the main window does.
        rig.tray->showMainWindow();
        QVERIFY(!rig.hud.gamingHud());
        QVERIFY(rig.hud.mainWindowOpen());
        shell.stop();
    }

    void gameStartWithOverlayOffChangesNothing()
    {
        ShellRig rig;
        DesktopShell &shell = rig.make();
        shell.start();
        rig.game = {{QStringLiteral("running"), true}};
        runTask(shell.fetchRunningGame());
        // The game is recorded even with the overlay off; only the HUD switch depends on the
        // overlay.
        QCOMPARE(shell.runningGame().value(QStringLiteral("running")).toBool(), true);
        QVERIFY(!rig.hud.gamingHud());
        QVERIFY(rig.hud.mainWindowOpen());
        shell.stop();
    }

    void failedPollKeepsTheLastGame()
    {
        ShellRig rig;
        DesktopShell &shell = rig.make();
        rig.game = {{QStringLiteral("running"), true}, {QStringLiteral("name"), QStringLiteral("Hollow Peak")}};
        runTask(shell.fetchRunningGame());
        // Two kinds of failure are covered: here a reply with an error status, further down a
        // connection dropped without a reply. Neither may clear the stored game, or a short outage
        // would look like the game ending.
        rig.gameStatus = 500;
        runTask(shell.fetchRunningGame());
        QCOMPARE(shell.runningGame().value(QStringLiteral("name")).toString(), QStringLiteral("Hollow Peak"));
        rig.agent.on("GET", QStringLiteral("/runninggame"), FakeHttpServer::Reply {.dropConnection = true});
        runTask(shell.fetchRunningGame());
        QCOMPARE(shell.runningGame().value(QStringLiteral("name")).toString(), QStringLiteral("Hollow Peak"));
    }

    void pollsOnItsInterval()
    {
        ShellRig rig;
        DesktopShell &shell = rig.make(20ms);
        shell.start();
        QVERIFY(QTest::qWaitFor([&] { return rig.polls() >= 3; }, 3000));
        shell.stop();
        const int stopped = rig.polls();
        // Four intervals of 20 ms: a poll that kept running would add several requests, more than
        // the one allowed below.
        QTest::qWait(80);
        QVERIFY(rig.polls() <= stopped + 1); // at most the one in flight
    }

    void overlayTurnedOnDuringAGameEntersTheHud()
    {
        ShellRig rig;
        DesktopShell &shell = rig.make();
        shell.start();
        rig.game = {{QStringLiteral("running"), true}};
        runTask(shell.fetchRunningGame());
        QVERIFY(!rig.hud.gamingHud());
        // No fetch follows. The shell acts on the overlay change itself, using the game state it
        // already holds.
        rig.overlay.setEnabled(true);
        QVERIFY(shell.overlayEnabled());
        QVERIFY(rig.hud.gamingHud());

        // Turned off again: the card goes and the main window comes back.
        rig.overlay.setEnabled(false);
        QVERIFY(!rig.hud.gamingHud());
        QVERIFY(rig.hud.mainWindowOpen());
        // Counts the request to the host, since the HUD flags alone wouldn't show that the native
        // window was asked to return.
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 1);
        shell.stop();
    }

    void overlayTurnedOffFromTheTrayWhileInTheTrayStaysHidden()
    {
        ShellRig rig;
        rig.prefs.setBool(DesktopOverlayPrefs::enabledKey, true);
        DesktopShell &shell = rig.make();
        shell.start();
        rig.tray->hideToTray();
        // Drops the calls made while hiding, so the count below covers the toggle alone.
        rig.host.calls.clear();
        // The overlay was stored as enabled, so this toggle turns it off. Unlike in the test
        // above, the user has sent the window to the tray, and that choice wins over bringing it
        // back.
        rig.tray->toggleOverlay();
        QVERIFY(!shell.overlayEnabled());
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 0);
        QVERIFY(rig.hud.trayOnly());
        shell.stop();
    }

    void sendingToTheTrayLeavesTheHudUntilTheNextGameStart()
    {
        ShellRig rig;
        rig.prefs.setBool(DesktopOverlayPrefs::enabledKey, true);
        DesktopShell &shell = rig.make();
        shell.start();
        rig.game = {{QStringLiteral("running"), true}};
        runTask(shell.fetchRunningGame());
        QVERIFY(rig.hud.gamingHud());
        rig.tray->hideToTray();
        QVERIFY(!rig.hud.gamingHud());
        QVERIFY(rig.hud.trayOnly());
        // Still running: sync alone keeps it off.
        rig.hud.sync(true, true);
        QVERIFY(!rig.hud.gamingHud());
        // A new game start clears the tray flag and enters again.
        rig.game = {{QStringLiteral("running"), false}};
        // Passing through running false makes the next fetch a new start and not a continuation of
        // the same game.
        runTask(shell.fetchRunningGame());
        rig.game = {{QStringLiteral("running"), true}, {QStringLiteral("name"), QStringLiteral("B")}};
        runTask(shell.fetchRunningGame());
        QVERIFY(rig.hud.gamingHud());
        QVERIFY(!rig.hud.trayOnly());
        shell.stop();
    }

    // The rows fit one rule: the HUD is wanted when the overlay is on, the tray flag is off, and
    // either a game runs or the main window is closed. For example, an open window with no game
    // gives false, and closing that window gives true.
    void hudSyncRules_data()
    {
        QTest::addColumn<bool>("trayOnly");
        QTest::addColumn<bool>("windowOpen");
        QTest::addColumn<bool>("game");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<bool>("expected");
        QTest::newRow("overlay off") << false << false << true << false << false;
        QTest::newRow("tray only") << true << false << true << true << false;
        QTest::newRow("window closed, no game") << false << false << false << true << true;
        QTest::newRow("window open, game") << false << true << true << true << true;
        QTest::newRow("window open, no game: application form") << false << true << false << true << false;
    }

    void hudSyncRules()
    {
        QFETCH(bool, trayOnly);
        QFETCH(bool, windowOpen);
        QFETCH(bool, game);
        QFETCH(bool, overlay);
        QFETCH(bool, expected);
        DesktopHudController hud;
        // Both flags are set before sync(), which combines them with its arguments to decide the
        // form.
        hud.setTrayOnly(trayOnly);
        hud.setMainWindowOpen(windowOpen);
        hud.sync(game, overlay);
        QCOMPARE(hud.gamingHud(), expected);
        QCOMPARE(hud.active(), expected);
        // Leaving through sync when it is no longer wanted.
        hud.sync(game, false);
        QVERIFY(!hud.gamingHud());
    }

    void overlayPrefsClampAndPercent()
    {
        ShellRig rig;
        // Written straight to the preferences, past the overlay's setters, so this checks that
        // load() clamps stored values itself: 2600 becomes 2000 and 0.05 becomes 0.2. No y is
        // stored, so it comes out as 16.
        rig.prefs.setReal(DesktopOverlayPrefs::xKey, 2600);
        rig.prefs.setReal(DesktopOverlayPrefs::opacityKey, 0.05);
        rig.overlay.load();
        QCOMPARE(rig.overlay.position(), QPointF(2000, 16));
        QCOMPARE(rig.overlay.opacity(), 0.2);
        // The setter clamps as well: 3 becomes 1, shown as 100 percent.
        rig.overlay.setOpacity(3);
        QCOMPARE(DesktopOverlayPrefs::opacityPercent(rig.overlay.opacity()), 100);
        QCOMPARE(DesktopOverlayPrefs::opacityPercent(0.2), 20);
    }
};

QTEST_MAIN(DesktopShellTest)
#include "test_desktop_shell.moc"
