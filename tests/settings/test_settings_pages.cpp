/*
 * Runs the models behind the settings pages without a window and checks the toasts, preferences,
 * files and processes they leave behind. Each test builds its own rig, so nothing stored or shown
 * carries over from one to the next. A page call passes through the model to a service, and the
 * outcome comes back as model state and often a toast. Coroutines are run to their end with
 * runTask and compared at once, while effects in another process are polled for.
 */
#include "account/agent_identity_store.h"
#include "account/mobile_prefs.h"
#include "agent/alert_monitor.h"
#include "agent/cache_helper.h"
#include "agent/embedded_agent_service.h"
#include "agent/notification_service.h"
#include "agent/pc_data_service.h"
#include "agent_sim_process.h"
#include "core/clock.h"
#include "desktop/settings/alert_settings_model.h"
#include "desktop/settings/clipboard_page_model.h"
#include "desktop/settings/settings_page_model.h"
#include "desktop/settings/windows_setup_panel_model.h"
#include "fixtures/recording_process_runner.h"
#include "platform/memory_secret_store.h"
#include "platform/powershell_startup_service.h"
#include "platform/qprocess_runner.h"
#include "platform/xdg_autostart_service.h"
#include "settings/mobile_clipboard_sync.h"
#include "settings/notification_settings_service.h"
#include "settings_pages_rig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTimer>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Port 0 makes the system pick an unused port; the probe closes when the function returns, which
// leaves the number for the agent to listen on.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Counts the launches noted in the agent folder's log, so two restarts give 2. A log that cannot
// be opened, as before the first launch, counts as 0.
int spawnLines(const QString &agentDir)
{
    QFile log(QDir(agentDir).filePath(QStringLiteral("agent_embedded.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(log.readAll()).count(QStringLiteral("--- spawn "));
}

} // namespace

class SettingsPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowsPanelChoosesModesOverAutostart()
    {
        PagesRig rig;
        QTemporaryDir root;
        // All paths lie in the temporary folder, so the real autostart folder of the user running
        // the test stays untouched.
        XdgAutostartService startup({QDir(root.path()).filePath(QStringLiteral("velstrom")), root.path(),
                                        QDir(root.path()).filePath(QStringLiteral("autostart"))},
            [](const QUrl &) { return true; });
        UnavailableTaskbarPinService pin;
        WindowsSetupPanelModel panel(&startup, &pin, &rig.feedback);
        QVERIFY(panel.loading());
        // Nothing can be chosen before the mode is known.
        runTask(panel.applyMode(QStringLiteral("fullApp")));
        QCOMPARE(panel.mode(), QStringLiteral("off"));
        QVERIFY(!QFile::exists(startup.entryPath()));

        runTask(panel.reload());
        QVERIFY(!panel.loading());
        runTask(panel.applyMode(QStringLiteral("fullApp")));
        QCOMPARE(panel.mode(), QStringLiteral("fullApp"));
        QCOMPARE(rig.toasts.kindName(), QStringLiteral("info"));
        QCOMPARE(rig.toasts.message(), QStringLiteral("Velstrom will open when you sign in."));
        QVERIFY(QFile::exists(startup.entryPath()));

        // No agent installed: the previous choice stays and a warning says why.
        runTask(panel.applyMode(QStringLiteral("agentOnly")));
        QCOMPARE(panel.mode(), QStringLiteral("fullApp"));
        QCOMPARE(rig.toasts.kindName(), QStringLiteral("warning"));
        QCOMPARE(rig.toasts.message(), XdgAutostartService::launcherMissing);
        runTask(panel.applyMode(QStringLiteral("everything")));
        QCOMPARE(panel.mode(), QStringLiteral("fullApp"));

        runTask(panel.applyMode(QStringLiteral("off")));
        QCOMPARE(panel.mode(), QStringLiteral("off"));
        QVERIFY(!QFile::exists(startup.entryPath()));

        // A fresh panel reads back what is on disk.
        runTask(panel.applyMode(QStringLiteral("fullApp")));
        // Shares the startup service with the first panel but none of its state, so the mode it
        // reports must come from the service.
        WindowsSetupPanelModel again(&startup, &pin, &rig.feedback);
        runTask(again.reload());
        QCOMPARE(again.mode(), QStringLiteral("fullApp"));

        // Linux cannot pin: a warning, and the row is usable again.
        QSignalSpy attempted(&panel, &WindowsSetupPanelModel::pinAttempted);
        runTask(panel.pinNow());
        QVERIFY(!panel.pinning());
        QVERIFY(!panel.pinned());
        QCOMPARE(rig.toasts.kindName(), QStringLiteral("warning"));
        QCOMPARE(rig.toasts.message(), UnavailableTaskbarPinService::message);
        QCOMPARE(attempted.count(), 1);
    }

    // Checks a pin that half succeeds: the script's reply gives a status word, a bar and the text
    // for the user. The status turns into the kind of toast, and only the text after the bar is
    // shown.
    void partialPinIsInformationAndTheStateIsReadAgain()
    {
        PagesRig rig;
        RecordingProcessRunner runner;
        ProcessResult partial;
        partial.standardOutput = "PARTIAL|Shortcut added to Start. If it is not on the taskbar, open Start, "
                                 "right-click Velstrom, then Pin to taskbar.\r\n";
        runner.script(PowerShell::program, partial);
        const StartupPaths paths {QStringLiteral("C:\\Velstrom\\velstrom.exe"), {}, {}};
        PowerShellStartupService startup(&runner, paths);
        PowerShellTaskbarPinService pin(&runner, paths);
        WindowsSetupPanelModel panel(&startup, &pin, &rig.feedback);
        runTask(panel.reload());
        const int before = runner.commands.size();
        runTask(panel.pinNow());
        QCOMPARE(rig.toasts.kindName(), QStringLiteral("info"));
        QVERIFY(rig.toasts.message().startsWith(QStringLiteral("Shortcut added to Start.")));
        // Pin, then the mode and the pinned state read again.
        QCOMPARE(runner.commands.size(), before + 3);
        QVERIFY(!panel.pinned());
    }

    void alertSettingsStoreConfirmAndTest()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PagesRig rig(base);
        NotificationSettingsService settings(&rig.prefs);
        NotificationService notifications(rig.api.get());
        AlertMonitor monitor(&notifications);
        // The monitor only names the text to show; this connection translates the key and raises
        // the success toast that the test notification is expected to produce.
        QObject::connect(&monitor, &AlertMonitor::successToast, &rig.toasts,
            [&rig](const QString &key) { rig.toasts.success(rig.locale.strings().tr(key)); });
        AlertSettingsModel page(&settings, &monitor, &rig.feedback);
        QCOMPARE(page.threshold(), 80);

        page.setTempWarning(false);
        QVERIFY(!page.tempWarning());
        QCOMPARE(rig.prefs.boolean(QStringLiteral("notif_temp_warning")), false);
        QCOMPARE(rig.toasts.message(), QStringLiteral("Temperature warning off"));
        page.setRelayAlerts(false);
        QCOMPARE(rig.toasts.message(), QStringLiteral("Relay alerts off"));
        page.setAgentAlerts(true);
        QCOMPARE(rig.toasts.message(), QStringLiteral("Desktop alerts on"));

        // One value too low, one too high, a blank, a word and a negative number: each is refused
        // and leaves the threshold at 80.
        for (const QString &bad : {QStringLiteral("49"), QStringLiteral("111"), QStringLiteral(" "),
                 QStringLiteral("abc"), QStringLiteral("-60")}) {
            QVERIFY(!page.saveThreshold(bad));
            QCOMPARE(page.threshold(), 80);
        }
        QCOMPARE(rig.toasts.message(), QStringLiteral("Desktop alerts on")); // nothing confirmed
        // Spaces around the number are dropped, so " 95 " is stored as 95.
        QVERIFY(page.saveThreshold(QStringLiteral(" 95 ")));
        QCOMPARE(page.threshold(), 95);
        QCOMPARE(rig.prefs.integer(QStringLiteral("notif_temp_threshold")), 95);
        QCOMPARE(rig.toasts.kindName(), QStringLiteral("success"));
        QCOMPARE(rig.toasts.message(), QStringLiteral("Temperature threshold saved"));

        // The test reaches the agent's notification and ends with the in-app confirmation.
        QStringList shown;
        // Collects the toasts as they come, since the second replaces the first and the final
        // state alone would hide it. The check skips changes that leave no toast showing.
        QObject::connect(&rig.toasts, &VelstromToast::currentChanged, &page, [&] {
            if (rig.toasts.shown())
                shown << rig.toasts.message();
        });
        runTask(page.sendTestNow());
        QVERIFY(!page.testing());
        // The line is printed by the simulator, a separate process, and may arrive after the task
        // has ended.
        QTRY_VERIFY(sim.output().contains(QStringLiteral("notify: Velstrom Test")));
        QCOMPARE(rig.toasts.kindName(), QStringLiteral("info"));
        QCOMPARE(rig.toasts.message(), QStringLiteral("Test notification sent"));
        QCOMPARE(shown,
            QStringList({QStringLiteral("Notifications are working"), QStringLiteral("Test notification sent")}));
    }

    void clipboardPageReadsTheAgentsClipboard()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        PagesRig rig(base);
        MemorySecretStore secrets;
        AgentIdentityStore identity(&rig.prefs, &secrets, nullptr);
        // Sync is stored for each agent under its own key, so an active agent is needed; its id
        // forms the ending of linked_clipboard_enabled__agent-1 below.
        rig.prefs.setString(AgentIdentityStore::activeAgentIdKey, QStringLiteral("agent-1"));
        MobilePrefs mobile(&rig.prefs);
        MobileClipboardSync sync(&mobile, &identity);
        ClipboardPageModel page(rig.api.get(), &sync);

        runTask(page.load());
        QCOMPARE(page.content(), QString());
        QVERIFY(page.syncEnabled());

        // Sets the agent's clipboard past the page, as another device would. The line breaks and
        // spaces around the text are there to show that the page trims them.
        HttpRequest set;
        set.method = "POST";
        set.url = QUrl(base + QStringLiteral("/clipboard/set"));
        set.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
        set.body
            = QJsonDocument(QJsonObject {{QStringLiteral("content"), QStringLiteral("\n  copied on the phone  \n")}})
                  .toJson(QJsonDocument::Compact);
        set.timeout = 5s;
        QCOMPARE(runTask(rig.http.send(set)).status, 200);
        runTask(page.load());
        QCOMPARE(page.content(), QStringLiteral("copied on the phone"));

        runTask(page.storeSync(false));
        QVERIFY(!page.syncEnabled());
        QCOMPARE(rig.prefs.boolean(QStringLiteral("linked_clipboard_enabled__agent-1")), false);

        // An agent that is gone leaves the text empty and shows no error of its own.
        PagesRig offline;
        ClipboardPageModel away(offline.api.get(), &sync);
        runTask(away.load());
        QCOMPARE(away.content(), QString());
        QVERIFY(!away.loading());
        QVERIFY(!offline.toasts.shown());
    }

    // Runs the restart row's whole path with real processes: first launch, replacement of a
    // running agent, stop, and a restart with no agent to start.
    void restartRowRestartsTheSimulatorThroughTheSupervisor()
    {
        // An installed agent folder holding the development agent, on a port of its own.
        QTemporaryDir root;
        const QDir app(root.filePath(QStringLiteral("app")));
        QVERIFY(app.mkpath(QStringLiteral("agent/python")));
        const QString agentDir = app.filePath(QStringLiteral("agent"));
        QVERIFY(
            QFile::copy(QStringLiteral(VELSTROM_AGENT_SIM_PATH), agentDir + QStringLiteral("/python/VelstromAgent")));
        // An empty file is enough: the supervisor takes its presence as the sign of an installed
        // agent, and removing it near the end makes the folder count as having none.
        QFile marker(agentDir + QStringLiteral("/velstrom_agent.py"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const QString agentBase = QStringLiteral("http://127.0.0.1:%1").arg(freePort());

        PagesRig rig(agentBase);
        QProcessRunner runner;
        RecordingAgentCleaner cleaner;
        SystemClock clock;
        EmbeddedAgentService::Options options;
        options.localAgentBase = agentBase;
        options.executableDir = app.path();
        options.workingDir = root.path();
        options.probeTimeout = 1s;
        // Long enough that the watchdog does not fire during the test, so the launches counted
        // later come from the restart calls.
        options.watchdogPeriod = 1h;
        options.respawnPause = 10ms;
        options.killWait = 2s;
        EmbeddedAgentService agent(&rig.http, &runner, &cleaner, &clock, options);
        CacheHelper cache(&rig.prefs, &clock);
        PcDataService pcData(rig.api.get(), &cache);
        SettingsPageModel::Deps deps;
        deps.agent = &agent;
        deps.pcData = &pcData;
        deps.toasts = &rig.toasts;
        deps.locale = &rig.locale;
        SettingsPageModel page(deps);
        QVERIFY(!page.agentOnline());
        QVERIFY(!page.updateCheckAvailable());

        // A refused connection or a timeout throws, which is turned into false here so that the
        // call can be polled while the agent starts or stops.
        auto answersPing = [&] {
            HttpRequest ping;
            ping.url = QUrl(agentBase + QStringLiteral("/ping"));
            ping.timeout = 1s;
            try {
                return runTask(rig.http.send(ping)).status == 200;
            } catch (const std::exception &) {
                return false;
            }
        };
        // Shows that the port is silent at first, so a later answer must come from the agent
        // started here.
        QVERIFY(!answersPing());

        QSignalSpy restarting(&page, &SettingsPageModel::restartingChanged);
        runTask(page.restartAgentNow());
        QCOMPARE(restarting.count(), 2); // busy, then usable again
        QVERIFY(!page.restarting());
        QVERIFY(agent.running());
        const std::optional<qint64> first = agent.ownedProcessId();
        QVERIFY(first.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(answersPing(), 10000);
        QCOMPARE(rig.toasts.kindName(), QStringLiteral("info"));
        QCOMPARE(rig.toasts.message(), QStringLiteral("PC agent restarted"));
        // Each poll refreshes the PC data and then looks at the page, as the online state comes
        // from that data and not from the process. The outer parentheses keep the macro from
        // splitting the expression at its comma.
        QTRY_VERIFY_WITH_TIMEOUT((runTask(pcData.refresh()), page.agentOnline()), 10000);

        // Again: the running agent is replaced by a new process that answers.
        runTask(rig.toasts.dismissCurrent());
        runTask(page.restartAgentNow());
        QVERIFY(agent.ownedProcessId().has_value());
        QVERIFY(agent.ownedProcessId() != first);
        QTRY_VERIFY_WITH_TIMEOUT(answersPing(), 10000);
        // One launch per restart, with no extra attempts.
        QCOMPARE(spawnLines(agentDir), 2);
        // The earlier toast with the same text was dismissed, so this one must come from the
        // second restart.
        QCOMPARE(rig.toasts.message(), QStringLiteral("PC agent restarted"));
        runTask(agent.stopIfStarted());
        // Waits until the port is silent, so no leftover agent is answering when the folder loses
        // its marker.
        QTRY_VERIFY_WITH_TIMEOUT(!answersPing(), 10000);

        // Without an agent folder nothing restarts and nothing claims it did.
        QVERIFY(QFile::remove(agentDir + QStringLiteral("/velstrom_agent.py")));
        runTask(rig.toasts.dismissCurrent());
        EmbeddedAgentService missing(&rig.http, &runner, &cleaner, &clock, options);
        deps.agent = &missing;
        SettingsPageModel bare(deps);
        runTask(bare.restartAgentNow());
        QVERIFY(!bare.restarting());
        QVERIFY(!rig.toasts.shown());
    }

    // Checks that the update hook cannot overlap itself; the model is built without an agent or
    // toasts, which this row does not need.
    void updateRowRunsTheHookOnce()
    {
        PagesRig rig;
        int checks = 0;
        SettingsPageModel::Deps deps;
        deps.updateHost = QStringLiteral("app.example");
        deps.checkForUpdates = [&checks]() -> QCoro::Task<> {
            ++checks;
            // Keeps the first check pending while the second call is made; a hook that ended at
            // once could not show that the repeat is ignored.
            co_await QCoro::sleepFor(20ms);
        };
        SettingsPageModel page(deps);
        QVERIFY(page.updateCheckAvailable());
        page.checkForUpdates();
        QVERIFY(page.checkingUpdates());
        page.checkForUpdates(); // ignored while one runs
        QTRY_VERIFY(!page.checkingUpdates());
        QCOMPARE(checks, 1);
    }
};

// Only models are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(SettingsPagesTest)
#include "test_settings_pages.moc"
