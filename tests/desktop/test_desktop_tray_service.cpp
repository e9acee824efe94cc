/*
 * Checks the tray menu, the ways the main window is hidden and shown again, the exit path, and how
 * a second launch reaches the instance already running. Most tests use a DesktopRig whose host
 * records native calls, while two attach a real QuickWindowHost to a QWindow. The tray service
 * shares the hud and the overlay with the rig, so a test changes one of them or activates a menu
 * entry by its key, then reads the menu, the hud flags and the call log.
 */
#include "agent/embedded_agent_service.h"
#include "core/http_client.h"
#include "desktop_rig.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/recording_process_runner.h"
#include "platform/quick_window_host.h"
#include "platform/single_instance_guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Reduces the menu to its keys with "-" for a separator, so that one list comparison covers both
// order and grouping: show, toggle_overlay and a separator become "show", "toggle_overlay", "-".
QStringList keys(const QList<DesktopTrayService::MenuEntry> &entries)
{
    QStringList out;
    for (const auto &entry : entries)
        out << (entry.separator() ? QStringLiteral("-") : entry.key);
    return out;
}

// Takes the first entry with this key. A missing key gives an empty string, so the comparison in
// the test fails instead of reading past the list.
QString label(const QList<DesktopTrayService::MenuEntry> &entries, const QString &key)
{
    for (const auto &entry : entries) {
        if (entry.key == key)
            return entry.label;
    }
    return {};
}

// An agent the supervisor adopts: something already answers "/ping".
struct AdoptedAgent {
    // The order of the members matters: they are destroyed from the bottom up, so the service goes
    // first, while the client, runner, cleaner and clock it points to still exist.
    QTemporaryDir root;
    FakeHttpServer server;
    QNetworkAccessManager network;
    HttpClient http {&network};
    RecordingProcessRunner runner;
    RecordingAgentCleaner cleaner;
    ManualClock clock;
    std::unique_ptr<EmbeddedAgentService> service;

    AdoptedAgent()
    {
        // Requests go straight to the local server, whatever proxy the system has configured.
        network.setProxy(QNetworkProxy::NoProxy);
        server.listen();
        server.on("GET", QStringLiteral("/ping"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}}));
        EmbeddedAgentService::Options options;
        options.localAgentBase = server.baseUrl();
        // An installed agent folder; the answer on "/ping" makes it adopted, not started.
        QDir(root.path()).mkpath(QStringLiteral("app/agent/python"));
        QFile script(QDir(root.path()).filePath(QStringLiteral("app/agent/") + EmbeddedAgentService::scriptName));
        script.open(QIODevice::WriteOnly);
        script.write("serve");
        script.close();
        // The agent folder lies below the executable's folder. The working folder "elsewhere" is
        // never created, so no agent can be found through it.
        options.executableDir = QDir(root.path()).filePath(QStringLiteral("app"));
        options.workingDir = QDir(root.path()).filePath(QStringLiteral("elsewhere"));
        options.probeTimeout = 1s;
        // With an hour between checks the watchdog does not fire during a test, yet
        // watchdogActive() still tells whether it is armed.
        options.watchdogPeriod = 1h;
        service = std::make_unique<EmbeddedAgentService>(&http, &runner, &cleaner, &clock, options);
    }
};

// A taskbar that holds the application once pinning ran, or never.
class ScriptedTaskbar final : public WindowsTaskbarPinService {
public:
    // pinned is what isPinned() answers; pinSticks decides whether a pin attempt changes that
    // answer.
    bool pinned = false;
    bool pinSticks = true;
    int pinCalls = 0;
    QCoro::Task<bool> isPinned() override { co_return pinned; }
    QCoro::Task<TaskbarPinResult> pinToTaskbar() override
    {
        ++pinCalls;
        pinned = pinSticks;
        // The first field is true in both cases, so a pin that did not stick still reports
        // success. Only the message and the next isPinned() answer differ, and
        // pinItemFollowsWhatTheTaskbarHolds depends on that difference.
        co_return TaskbarPinResult {true, pinSticks ? QStringLiteral("Pinned to taskbar.") : QStringLiteral("partial")};
    }
};

} // namespace

class DesktopTrayServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuItemsInOrderAndInTheCurrentLanguage()
    {
        DesktopRig rig;
        QSignalSpy rebuilt(rig.tray.get(), &DesktopTrayService::menuRebuilt);
        rig.tray->installTrayIcon();
        const QStringList order = {QStringLiteral("show"), QStringLiteral("toggle_overlay"), QStringLiteral("-"),
            QStringLiteral("overlay_settings"), QStringLiteral("-"), QStringLiteral("pin_taskbar"), QStringLiteral("-"),
            QStringLiteral("exit")};
        QCOMPARE(keys(rig.tray->menuEntries()), order);
        QCOMPARE(label(rig.tray->menuEntries(), QStringLiteral("show")),
            rig.locale.strings().tr(QStringLiteral("open_velstrom")));
        QCOMPARE(
            label(rig.tray->menuEntries(), QStringLiteral("toggle_overlay")), QStringLiteral("Show stats overlay"));
        QCOMPARE(label(rig.tray->menuEntries(), QStringLiteral("pin_taskbar")), QStringLiteral("Pin to taskbar"));

        // Overlay changes rebuild the menu.
        const int before = rebuilt.count();
        rig.overlay.setEnabled(true);
        QVERIFY(rebuilt.count() > before);
        QCOMPARE(
            label(rig.tray->menuEntries(), QStringLiteral("toggle_overlay")), QStringLiteral("Hide stats overlay"));

        // Another language gives other labels for the same keys.
        const QString english = label(rig.tray->menuEntries(), QStringLiteral("exit"));
        // Keys must stay the same across languages, because activateMenuEntry() finds an entry by
        // its key and not by its label.
        rig.locale.setLanguage(QStringLiteral("ar"));
        QCOMPARE(keys(rig.tray->menuEntries()), order);
        QCOMPARE(label(rig.tray->menuEntries(), QStringLiteral("exit")),
            VelstromStrings::forLanguage(QStringLiteral("ar")).tr(QStringLiteral("exit_velstrom")));
        QVERIFY(label(rig.tray->menuEntries(), QStringLiteral("exit")) != english);

        // Pinning where it is not possible rebuilds the menu (and warns).
        const int beforePin = rebuilt.count();
        // The count is read directly after this call without running the event loop, so the
        // rebuild has to happen before activateMenuEntry() returns.
        rig.tray->activateMenuEntry(QStringLiteral("pin_taskbar"));
        QCOMPARE(rebuilt.count(), beforePin + 1);
    }

    void pinItemFollowsWhatTheTaskbarHolds()
    {
        DesktopRig rig;
        rig.toasts.attachHost();
        rig.toasts.setReducedMotion(true);
        // In the first round the attempt reports success but the taskbar still holds nothing; in
        // the second the pin stays.
        for (const bool sticks : {false, true}) {
            // Declared before the tray service that points to it, so it is destroyed after that
            // service.
            ScriptedTaskbar taskbar;
            taskbar.pinSticks = sticks;
            // A second tray service shares the rig's channel, hud, overlay, locale and toasts, but
            // gets the scripted taskbar for pinning.
            DesktopTrayService::Deps deps;
            deps.channel = &rig.channel;
            deps.hud = &rig.hud;
            deps.overlay = &rig.overlay;
            deps.locale = &rig.locale;
            deps.pin = &taskbar;
            deps.toasts = &rig.toasts;
            DesktopTrayService tray(deps);
            tray.init();
            tray.installTrayIcon();
            // Reads the menu afresh on each call. A copy of the entry taken before pinning would
            // keep the old label and enabled state.
            auto pinEntry = [&] {
                for (const auto &entry : tray.menuEntries()) {
                    if (entry.key == u"pin_taskbar")
                        return entry;
                }
                return DesktopTrayService::MenuEntry {};
            };
            QCOMPARE(pinEntry().label, QStringLiteral("Pin to taskbar"));
            QVERIFY(pinEntry().enabled);

            tray.activateMenuEntry(QStringLiteral("pin_taskbar"));
            // Pinning is a coroutine, so its effect may come after activateMenuEntry() has
            // returned. The QTRY macros run the event loop until the value matches or the time is
            // up.
            QTRY_COMPARE(taskbar.pinCalls, 1);
            // A partial pin is still a success toast, but the item stays offered.
            QTRY_COMPARE(rig.toasts.kindName(), QStringLiteral("success"));
            QTRY_COMPARE(
                pinEntry().label, sticks ? QStringLiteral("Pinned to taskbar") : QStringLiteral("Pin to taskbar"));
            QCOMPARE(pinEntry().enabled, !sticks);
            QCOMPARE(tray.pinned(), sticks);
            // Both rounds use the same toasts. If this one stayed, the next round would find
            // "success" before its own pin had reported anything.
            runTask(rig.toasts.dismissCurrent());
        }

        // Pinned before the application started: the first menu already says so.
        ScriptedTaskbar already;
        // Has to be set before init(), which asks the taskbar for the current state. The scripted
        // answer comes without suspending, so pinned() is read below without waiting.
        already.pinned = true;
        DesktopTrayService::Deps deps;
        deps.channel = &rig.channel;
        deps.hud = &rig.hud;
        deps.overlay = &rig.overlay;
        deps.pin = &already;
        DesktopTrayService tray(deps);
        tray.init();
        QVERIFY(tray.pinned());
    }

    void iconComesFromTheFirstUsableAsset()
    {
        QTemporaryDir assets;
        // A broken .ico is skipped in favour of the mascot picture.
        QFile broken(QDir(assets.path()).filePath(QStringLiteral("tray_icon.ico")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The file exists under an icon name but does not decode, so checking for existence alone
        // would choose the wrong asset.
        broken.write("not an icon");
        broken.close();
        QImage mascot(32, 32, QImage::Format_ARGB32);
        mascot.fill(Qt::yellow);
        QVERIFY(mascot.save(QDir(assets.path()).filePath(QStringLiteral("orvo_mascot.png"))));

        DesktopRig rig({}, nullptr, assets.path());
        rig.tray->installTrayIcon();
        QVERIFY(rig.tray->iconInstalled());
        QVERIFY(rig.tray->iconPath().endsWith(QStringLiteral("orvo_mascot.png")));
        QCOMPARE(rig.tray->tooltip(), QStringLiteral("Velstrom"));

        // Without any asset the application runs on without an icon.
        QTemporaryDir empty;
        DesktopRig bare({}, nullptr, empty.path());
        bare.tray->installTrayIcon();
        QVERIFY(!bare.tray->iconInstalled());
        bare.tray->hideToTray();
        QVERIFY(bare.hud.trayOnly());
    }

    void closeHidesToTrayAndTheAgentKeepsRunning()
    {
        AdoptedAgent agent;
        runTask(agent.service->startIfNeeded());
        // Running and watched is the starting state; the same two checks are repeated after the
        // window is closed.
        QVERIFY(agent.service->running());
        QVERIFY(agent.service->watchdogActive());

        // The real host on a real window: the close request only hides it.
        ManualClock clock;
        QuickWindowHost host(nullptr, &clock);
        QWindow window;
        host.attachWindow(&window);
        window.show();
        QVERIFY(window.isVisible());
        DesktopRig rig({}, agent.service.get());
        // The rig's own channel belongs to its recording host. This second channel listens to the
        // real host and passes its close request on to the rig's tray service.
        DesktopSingleInstance channel(&host);
        channel.registerHandler();
        connect(&channel, &DesktopSingleInstance::closeToTrayRequested, rig.tray.get(),
            [&] { rig.tray->hideToTray(true); });

        // sendEvent() delivers the event before it returns, so the results can be checked at once.
        // An event left unaccepted tells Qt not to close the window.
        QCloseEvent close;
        QCoreApplication::sendEvent(&window, &close);
        QVERIFY(!close.isAccepted());
        QVERIFY(!window.isVisible());
        QVERIFY(rig.hud.trayOnly());
        QVERIFY(!rig.hud.mainWindowOpen());
        QVERIFY(agent.service->running());
        QVERIFY(agent.service->watchdogActive());
        QCOMPARE(rig.endedProcess, 0);

        // The tray's "show" brings the window back.
        DesktopTrayService::Deps deps;
        // The rig's tray service speaks to the recording host and not to the real window, so the
        // hud flags are checked here instead of window.isVisible().
        rig.tray->activateMenuEntry(QStringLiteral("show"));
        QVERIFY(!rig.hud.trayOnly());
        QVERIFY(rig.hud.mainWindowOpen());

        // Exit is the only way out: supervision stops, then the process ends.
        runTask(rig.tray->exitApp());
        QVERIFY(!agent.service->watchdogActive());
        QCOMPARE(rig.endedProcess, 1);
    }

    void titleBarCloseSendsTheWindowToTheTray()
    {
        DesktopRig rig;
        rig.tray->hideToTray();
        QCOMPARE(rig.host.count(QStringLiteral("hideToTrayNative")), 1);
        QVERIFY(rig.hud.trayOnly());
        // The host already hid the window: it is not asked again.
        rig.tray->showMainWindow();
        rig.host.sendToProgram(QStringLiteral("closeToTray"));
        QCOMPARE(rig.host.count(QStringLiteral("hideToTrayNative")), 1);
        QVERIFY(rig.hud.trayOnly());
    }

    // The tray-only flag makes the difference to the next test: here switching the overlay off
    // leaves the window hidden, there, with the flag unset, it brings the window back.
    void overlayToggledOffWhileHiddenKeepsTheWindowHidden()
    {
        DesktopRig rig;
        rig.overlay.setEnabled(true);
        rig.tray->hideToTray();
        // Enabling and hiding may have called the host too; from here on only the calls caused by
        // the toggle count.
        rig.host.calls.clear();

        rig.tray->activateMenuEntry(QStringLiteral("toggle_overlay"));
        QVERIFY(!rig.overlay.enabled());
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 0);
        QVERIFY(!rig.host.visible);
        QVERIFY(rig.hud.trayOnly());
    }

    void overlayToggledOnWhileHiddenShowsTheCardAlone()
    {
        DesktopRig rig;
        rig.hud.markMainWindowHidden(); // the window is closed but not sent to the tray
        rig.tray->toggleOverlay();
        QVERIFY(rig.overlay.enabled());
        QVERIFY(rig.hud.gamingHud());
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 0);

        // Toggled off again: the gaming form is left and the main window comes back.
        rig.tray->toggleOverlay();
        QVERIFY(!rig.hud.gamingHud());
        QVERIFY(rig.hud.mainWindowOpen());
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 1);
    }

    void overlaySettingsFromTheTrayShowsAndCounts()
    {
        DesktopRig rig;
        // Starting hidden means that the single show call below must come from the settings entry.
        rig.tray->hideToTray();
        rig.tray->activateMenuEntry(QStringLiteral("overlay_settings"));
        QCOMPARE(rig.overlay.requestOpenSettings(), 1);
        QVERIFY(rig.hud.mainWindowOpen());
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 1);
    }

    void secondLaunchReachesTheRunningInstance()
    {
        // The process id keeps test programs that run at the same time from finding each other's
        // instance.
        const QString name = QStringLiteral("velstrom-test-%1").arg(QCoreApplication::applicationPid());
        ManualClock clock;
        clock.set(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        SingleInstanceGuard first(name);
        // The first guard must own the name before the others try. Each later attempt returns
        // false and passes its request to this one.
        QVERIFY(first.tryBecomePrimary());
        QuickWindowHost host(&first, &clock);
        QWindow window;
        host.attachWindow(&window);
        // Connected before any launch, so the counts of 1 and 2 below cover all host calls of the
        // test.
        QSignalSpy hostCalls(&host, &WindowHost::hostCall);

        // While the window is hidden the request also travels as "show".
        SingleInstanceGuard second(name);
        QVERIFY(!second.tryBecomePrimary());
        // The request arrives through the event loop, so the test waits for the flag instead of
        // reading it directly.
        QVERIFY(QTest::qWaitFor([&] { return host.pendingFocus(); }, 3000));
        QCOMPARE(hostCalls.count(), 1);
        QCOMPARE(hostCalls.at(0).at(0).toString(), QStringLiteral("show"));
        // Asking also clears the request: the first answer is true, the second false. Both are
        // real booleans, the type the startup gate insists on.
        QCOMPARE(host.invokeMethod(QStringLiteral("consumePendingFocusNative")), QVariant(true));
        QCOMPARE(host.invokeMethod(QStringLiteral("consumePendingFocusNative")), QVariant(false));

        // Shown and ready: within the drain period the program picks it up itself.
        window.show();
        // From here the host relies on the program to ask for pending requests. The period is
        // measured on the manual clock, which is why the test can end it below by advancing the
        // clock.
        host.invokeMethod(QStringLiteral("setStartupReadyNative"));
        SingleInstanceGuard third(name);
        QVERIFY(!third.tryBecomePrimary());
        QVERIFY(QTest::qWaitFor([&] { return host.pendingFocus(); }, 3000));
        QCOMPARE(hostCalls.count(), 1);
        // Clears the third launch's request so that it is not still pending when the fourth
        // arrives.
        host.invokeMethod(QStringLiteral("consumePendingFocusNative"));

        // After it, the host passes it on as "show".
        clock.advance(3 * 60 * 1000);
        SingleInstanceGuard fourth(name);
        QVERIFY(!fourth.tryBecomePrimary());
        QVERIFY(QTest::qWaitFor([&] { return hostCalls.count() == 2; }, 3000));
        // An unknown method name throws instead of returning an empty value, which a caller could
        // mistake for a plain "no".
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, host.invokeMethod(QStringLiteral("noSuchMethod")));
    }
};

QTEST_MAIN(DesktopTrayServiceTest)
#include "test_desktop_tray_service.moc"
