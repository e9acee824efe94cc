// Leaving the application: this PC's row goes offline before the process
// ends, within a bound, and the termination signals lead to that same exit.
#include "account_cloud_rig.h"
#include "app/app_departure.h"
#include "app/exit_signal_watcher.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/network_drain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

class TestAppDeparture : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput())); }

    void leavingMarksTheRowOffline()
    {
        AccountCloudRig rig(m_cloud.origin(), {1h});
        rig.signUp();
        const QString path = rig.rowPath(rig.uidRowId());
        rig.registry->startPresenceHeartbeat();
        QVERIFY(rig.waitForOnline(path, true));

        AppDeparture departure(rig.registry.get());
        QVERIFY(runTask(departure.leave()));
        QVERIFY(departure.finished());
        QVERIFY(!rig.registry->heartbeatRunning());
        // Written by the time leave() returned, not at some later point.
        QCOMPARE(rig.readAsAdmin(path).value(QStringLiteral("online")), QVariant(false));
        // A later way out (the end of main()) finds the work done.
        QVERIFY(departure.leaveAndWait());
    }

    void aCloudThatDoesNotAnswerHoldsTheExitOnlyBriefly()
    {
        AccountCloudRig rig(m_cloud.origin(), {1h});
        rig.signUp();
        FakeHttpServer silent;
        QVERIFY(silent.listen());
        silent.setFallback([](const FakeHttpServer::Request &) {
            FakeHttpServer::Reply never = FakeHttpServer::Reply::json(200, {});
            never.delayMs = 3600 * 1000;
            return never;
        });
        DocumentStore silentDocuments(&rig.http, devCloudEndpoints(silent.baseUrl()), rig.account.get());
        DeviceRegistryService::Deps deps;
        deps.account = rig.account.get();
        deps.documents = &silentDocuments;
        deps.identity = rig.identity.get();
        deps.env = &rig.env;
        deps.deviceConfig = &rig.config;
        deps.clock = &rig.clock;
        DeviceRegistryService registry(deps);

        AppDeparture departure(&registry, 300ms);
        // The write never answered: it is cut off while the registry still exists.
        NetworkDrain drain(rig.nam);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!runTask(departure.leave()));
        QVERIFY2(elapsed.elapsed() >= 250 && elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        QTRY_VERIFY(!silent.requests().isEmpty()); // the write was sent
        // Asking again waits no longer: the bound counts from the first call.
        elapsed.restart();
        QVERIFY(!departure.leaveAndWait());
        QVERIFY(elapsed.elapsed() < 200);
    }

    void terminationSignalsAskToLeave_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void terminationSignalsAskToLeave()
    {
        QFETCH(int, signalNumber);
        ExitSignalWatcher watcher;
        QVERIFY(watcher.active());
        QSignalSpy requested(&watcher, &ExitSignalWatcher::exitRequested);
        // Without the watcher this would end the test program.
        QCOMPARE(std::raise(signalNumber), 0);
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(requested.constFirst().constFirst().toInt(), signalNumber);
    }
};

QTEST_MAIN(TestAppDeparture)
#include "test_app_departure.moc"
