// Against the agent simulator: with the overlay on, a game launched from the
// library brings up the gaming form with the agent's live figures, and the
// main window from the tray brings the shell back.
#include "agent/agent_rig.h"
#include "agent/agent_sim_process.h"
#include "agent/pc_data_service.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/overlay/overlay_stats_text.h"
#include "overlay_rig.h"

#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OverlayPlugin)

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

class OverlayOnSimTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gameLaunchBringsTheHudWithLiveFiguresAndTheTrayBringsTheShellBack()
    {
        AgentSimProcess sim;
        const QString base = sim.baseUrl();
        QVERIFY(!base.isEmpty());
        AgentRig agent(base);
        PcDataService data(agent.api.get(), &agent.cache);
        CatalogLauncher launcher(agent.api.get(), nullptr);
        DesktopShell::Deps deps;
        deps.api = agent.api.get();
        deps.runningGamePoll = 1h; // the test polls by hand
        OverlayRig rig(deps, &data);
        rig.prefs.setBool(DesktopOverlayPrefs::enabledKey, true);
        QVERIFY(rig.load());
        runTask(rig.shell->fetchRunningGame());
        runTask(data.refresh());
        QVERIFY(data.stats().value(u"online"_qs).toBool());
        QTRY_VERIFY(rig.cardItem());
        QVERIFY(!rig.hud.gamingHud());

        const QJsonObject hades {{u"id"_qs, u"1145360"_qs}, {u"name"_qs, u"Hades"_qs}};
        QVERIFY(runTask(launcher.launchGame(hades)));
        runTask(rig.shell->fetchRunningGame());
        QVERIFY(rig.hud.gamingHud());
        QVERIFY(!rig.hud.mainWindowOpen());
        QTRY_VERIFY(rig.hudWindow->applied());
        QCOMPARE(rig.window->size(), rig.cardItem()->size().toSize());
        QVERIFY(rig.window->isVisible());

        // The card names the game and shows the agent's figures.
        QCOMPARE(rig.cardPart(u"overlayTitle"_qs)->property("text").toString(), u"Hades"_qs);
        const QString cpu = rig.cardPart(u"overlayCpu"_qs)->property("text").toString();
        const QString gpu = rig.cardPart(u"overlayGpu"_qs)->property("text").toString();
        QCOMPARE(cpu, OverlayStatsText::cpuLine(data.statsMap(), rig.locale.strings()));
        QCOMPARE(gpu, OverlayStatsText::gpuLine(data.statsMap(), rig.locale.strings()));
        QVERIFY2(QRegularExpression(u"^CPU \\d{1,3}%  (~?\\d+°|--)$"_qs).match(cpu).hasMatch(), qPrintable(cpu));
        QVERIFY2(QRegularExpression(u"^GPU \\d{1,3}%  (\\d+°|--)$"_qs).match(gpu).hasMatch(), qPrintable(gpu));
        // Live: the next poll's figures reach the card.
        runTask(data.refresh());
        QCOMPARE(rig.cardPart(u"overlayCpu"_qs)->property("text").toString(),
            OverlayStatsText::cpuLine(data.statsMap(), rig.locale.strings()));

        // The game keeps running; the main window from the tray brings the shell back.
        rig.tray->showMainWindow();
        QVERIFY(!rig.hudWindow->applied());
        QVERIFY(!rig.shell->hudOnly());
        QVERIFY(rig.window->isVisible());
        QCOMPARE(rig.window->size(), QSize(1280, 720));
        QTRY_VERIFY(rig.cardItem() && !rig.cardItem()->property("hudForm").toBool());
        runTask(rig.shell->fetchRunningGame());
        QVERIFY(!rig.hud.gamingHud());
    }
};

QTEST_MAIN(OverlayOnSimTest)
#include "test_overlay_on_sim.moc"
