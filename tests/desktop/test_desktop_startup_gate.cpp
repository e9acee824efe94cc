/*
 * Checks when the desktop program brings its main window forward, either for a second launch or
 * for a "show" sent by the host. Tests build a DesktopRig, mark the gate ready, and then compare
 * the native calls logged by the rig's host with the flags kept in the hud. Those flags (tray
 * only, window open, gaming form) feed the decision and are also part of its result. Where the
 * drain interval is one hour, no timer tick interferes and a drain runs at readiness or when the
 * test asks for it.
 */
#include "desktop_rig.h"

#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

class DesktopStartupGateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondLaunchDecision_data()
    {
        // Counted from markReady to the second launch. The rows 11 and 12 sit on both sides of the
        // limit: at 11 s an open window is left alone, at exactly 12 s it comes forward.
        QTest::addColumn<int>("secondsAfterReady");
        QTest::addColumn<bool>("trayOnly");
        QTest::addColumn<bool>("windowOpen");
        QTest::addColumn<bool>("gamingHud");
        QTest::addColumn<bool>("expectShow");

        QTest::newRow("window open, within 12 s: the launch that started us") << 5 << false << true << false << false;
        QTest::newRow("window open, just under 12 s") << 11 << false << true << false << false;
        QTest::newRow("window open, 12 s later: comes forward") << 12 << false << true << false << true;
        QTest::newRow("window open, a minute later") << 60 << false << true << false << true;
        QTest::newRow("tray only, within 12 s: shows") << 3 << true << false << false << true;
        QTest::newRow("hidden without tray flag, within 12 s: shows") << 3 << false << false << false << true;
        QTest::newRow("gaming HUD, later: shows the main window") << 30 << false << true << true << true;
    }

    void secondLaunchDecision()
    {
        QFETCH(int, secondsAfterReady);
        QFETCH(bool, trayOnly);
        QFETCH(bool, windowOpen);
        QFETCH(bool, gamingHud);
        QFETCH(bool, expectShow);

        DesktopStartupGate::Options options;
        options.drainInterval = 1h; // the test drains by hand
        DesktopRig rig(options);
        rig.gate->markReady();
        rig.hud.setTrayOnly(trayOnly);
        rig.hud.setMainWindowOpen(windowOpen);
        rig.hud.setGamingHud(gamingHud);
        // markReady has already drained once by itself. Without emptying the log, the count of 1
        // expected for consumePendingFocusNative would be 2.
        rig.host.calls.clear();

        // The clock takes milliseconds, so the row with 11 advances it by 11000 and the row with
        // 12 by 12000.
        rig.clock.advance(secondsAfterReady * 1000);
        rig.host.secondLaunch();
        rig.gate->drainPendingFocus();

        // The request is taken from the host in the rows that show nothing as well, so an ignored
        // launch cannot bring the window up later.
        QCOMPARE(rig.host.count(QStringLiteral("consumePendingFocusNative")), 1);
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), expectShow ? 1 : 0);
        if (expectShow) {
            // Whatever the state was, the main window is now the one shown.
            QVERIFY(!rig.hud.trayOnly());
            QVERIFY(rig.hud.mainWindowOpen());
            QVERIFY(!rig.hud.gamingHud());
        }
        // The request is consumed: another drain does nothing.
        rig.gate->drainPendingFocus();
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), expectShow ? 1 : 0);
    }

    void onlyAnExactTrueAnswerCounts_data()
    {
        // The column holds a QVariant so that the type of the answer survives. Text "true" and the
        // number 1 would both pass QVariant::toBool(), so these rows fail if the gate ever
        // converts the answer loosely.
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("text true") << QVariant(QStringLiteral("true"));
        QTest::newRow("number 1") << QVariant(1);
        QTest::newRow("nothing") << QVariant();
    }

    void onlyAnExactTrueAnswerCounts()
    {
        QFETCH(QVariant, answer);
        DesktopStartupGate::Options options;
        options.drainInterval = 1h;
        DesktopRig rig(options);
        rig.gate->markReady();
        // In the tray-only state an accepted request shows the window even within the first
        // seconds, so a count of zero can only come from the answer.
        rig.hud.setTrayOnly(true);
        rig.host.calls.clear();
        rig.host.pendingFocusAnswer = answer;
        rig.gate->drainPendingFocus();
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 0);
    }

    void showBeforeReadinessWaitsForMarkReady()
    {
        DesktopStartupGate::Options options;
        options.drainInterval = 1h;
        DesktopRig rig(options);
        rig.hud.setTrayOnly(true);

        // Before readiness a "show" is only remembered as pendingShow; the host is not called yet.
        rig.host.sendToProgram(QStringLiteral("show"));
        rig.host.sendToProgram(QStringLiteral("show")); // a second request is the same request
        QVERIFY(rig.gate->pendingShow());
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 0);

        rig.gate->markReady();
        // The host must hear about readiness before it is asked for a pending focus request. Only
        // the first two calls are compared, because the show call comes after them.
        QCOMPARE(rig.host.calls.mid(0, 2),
            QStringList({QStringLiteral("setStartupReadyNative"), QStringLiteral("consumePendingFocusNative")}));
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 1);
        QVERIFY(!rig.gate->pendingShow());
        QVERIFY(!rig.hud.trayOnly());

        // After readiness "show" acts at once; markReady runs only once.
        rig.host.sendToProgram(QStringLiteral("show"));
        QCOMPARE(rig.host.count(QStringLiteral("showFromTrayNative")), 2);
        rig.gate->markReady();
        QCOMPARE(rig.host.count(QStringLiteral("setStartupReadyNative")), 1);
    }

    void drainsOnEveryTickForItsBudgetThenStops()
    {
        DesktopStartupGate::Options options;
        options.drainInterval = 2ms;
        options.drainTicks = 5;
        options.ownLaunchGrace = 0ms;
        DesktopRig rig(options);
        rig.gate->markReady();
        QVERIFY(rig.gate->draining());
        // Five ticks of 2 ms need about 10 ms; the 2000 ms are just the upper limit for a slow
        // machine.
        QVERIFY(QTest::qWaitFor([&] { return !rig.gate->draining(); }, 2000));
        // One drain at readiness plus one per tick.
        QCOMPARE(rig.host.count(QStringLiteral("consumePendingFocusNative")), 1 + 5);

        // A second launch after the drain period is no longer picked up by ticks.
        rig.host.secondLaunch();
        // 20 ms is ten tick intervals, enough for a timer that is still running to push the count
        // above 6.
        QTest::qWait(20);
        QCOMPARE(rig.host.count(QStringLiteral("consumePendingFocusNative")), 6);
    }

    void aTickPicksUpASecondLaunch()
    {
        DesktopStartupGate::Options options;
        options.drainInterval = 2ms;
        // 1000 ticks of 2 ms keep the drain going for about two seconds, so it is still active
        // when the second launch arrives.
        options.drainTicks = 1000;
        DesktopRig rig(options);
        rig.gate->markReady();

        rig.tray->hideToTray();
        rig.host.calls.clear();
        rig.host.secondLaunch();
        QVERIFY(QTest::qWaitFor([&] { return rig.host.count(QStringLiteral("showFromTrayNative")) == 1; }, 2000));
        QVERIFY(rig.hud.mainWindowOpen());
    }

    void aFailingHostIsIgnored()
    {
        DesktopStartupGate::Options options;
        options.drainInterval = 1h;
        DesktopRig rig(options);
        // Set before markReady, so the readiness call fails too. The gate still becomes ready and
        // hiding still sets trayOnly: the program's own state does not depend on the host's
        // success.
        rig.host.failAll = true;
        rig.gate->markReady();
        rig.gate->showMainWindowWhenReady();
        rig.tray->hideToTray();
        QVERIFY(rig.gate->ready());
        QVERIFY(rig.hud.trayOnly());
    }
};

// The Q_OBJECT class is defined in this .cpp file, so the moc output is included below it; without
// that include the meta-object code would be missing at link time.
QTEST_MAIN(DesktopStartupGateTest)
#include "test_desktop_startup_gate.moc"
