/*
 * Checks how EmbeddedAgentService finds, starts, watches, restarts and stops the agent process.
 * Each test builds a Rig, adjusts its options, calls make() and then drives the service with
 * runTask() or waits for its signals. Child processes and short pauses run in real time, while the
 * grace after a start and the window for counting starts follow a manual clock that tests advance.
 * Results are read from the recorded starts and kills, the service's own state and the agent's log
 * file.
 */
#include "agent/agent_console_log.h"
#include "agent/embedded_agent_service.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/network_drain.h"
#include "fixtures/recording_process_runner.h"
#include "fixtures/test_support.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// An agent folder whose launcher is the test helper and whose script names
// the helper's behaviour.
struct Rig {
    QTemporaryDir root;
    QString agentDir;
    QNetworkAccessManager network;
    // Uses the manager declared just above, so the two must stay in this order.
    HttpClient http {&network};
    RecordingProcessRunner runner;
    RecordingAgentCleaner cleaner;
    ManualClock clock;
    // Tests change these before make(), which is where the service receives them.
    EmbeddedAgentService::Options options;
    // Declared last and so destroyed first, while the client, runner, cleaner and clock it was
    // given pointers to still exist.
    std::unique_ptr<EmbeddedAgentService> service;

    // Builds app/agent under a temporary root. The mode becomes the content of the script and
    // tells the helper how to behave, for example "exit1" or "serve". Without the launcher, the
    // service has to look for an interpreter on the search path.
    explicit Rig(const QByteArray &mode, bool withLauncher = true)
    {
        network.setProxy(QNetworkProxy::NoProxy);
        const QDir base(root.path());
        base.mkpath(QStringLiteral("app/agent/python"));
        agentDir = base.filePath(QStringLiteral("app/agent"));
        QFile script(QDir(agentDir).filePath(EmbeddedAgentService::scriptName));
        script.open(QIODevice::WriteOnly);
        script.write(mode);
        script.close();
        // The helper is linked under the name the service looks for, so the service takes its
        // normal route to a bundled launcher.
        if (withLauncher)
            QFile::link(QStringLiteral(VELSTROM_AGENT_TEST_HELPER),
                QDir(agentDir).filePath(QStringLiteral("python/VelstromAgent")));
        // Nothing answers at this address, so the first probe finds no agent to adopt unless a
        // test puts another address here.
        options.localAgentBase = FakeHttpServer::refusingUrl();
        options.executableDir = base.filePath(QStringLiteral("app"));
        // This folder is never created, so the working-folder fallback cannot find an agent by
        // accident.
        options.workingDir = base.filePath(QStringLiteral("elsewhere"));
        options.probeTimeout = 1s;
        options.watchdogPeriod = 1h; // ticks are driven by the test unless it sets a period
        // Measured on the manual clock, like the window below: tests pass it by advancing the
        // clock, not by waiting.
        options.spawnGrace = 45s;
        options.rateWindow = 600s;
        // These pauses pass in real time and are kept to milliseconds, so that a chain of restarts
        // ends well within the test timeouts.
        options.respawnPause = 10ms;
        options.delayAfterFailedExit = 10ms;
        options.delayAfterCleanExit = 20ms;
        options.killWait = 500ms;
    }

    // A probe the test did not wait for ends while the service exists.
    ~Rig()
    {
        // Stopping the watchdog first keeps a new tick from opening another probe while the
        // remaining calls are being finished.
        if (service)
            service->stopWatchdog();
        finishOpenCalls({&network});
    }

    // The Rig keeps ownership, so the reference is valid until the Rig ends or make() is called
    // again.
    EmbeddedAgentService &make()
    {
        service = std::make_unique<EmbeddedAgentService>(&http, &runner, &cleaner, &clock, options);
        return *service;
    }

    // Gives an empty string when the file cannot be opened, so counting lines before the first
    // start yields 0.
    QString log() const
    {
        QFile file(QDir(agentDir).filePath(AgentConsoleLog::fileName));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }
    // The log gets one such header for each start, which makes this a second count beside the
    // runner's record.
    int spawnLines() const { return log().count(QLatin1String("--- spawn ")); }
};

} // namespace

class EmbeddedAgentServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // When something already answers the ping, the service must use it without starting, logging
    // or later killing a process of its own.
    void adoptsAnAgentThatAlreadyAnswers()
    {
        FakeHttpServer external;
        QVERIFY(external.listen());
        external.on("GET", QStringLiteral("/ping"),
            FakeHttpServer::Reply::json(200, {{QStringLiteral("status"), QStringLiteral("ok")}}));
        // The launcher is present and would work, so the absence of starts below comes from the
        // adoption and not from a missing file.
        Rig rig("serve");
        rig.options.localAgentBase = external.baseUrl();
        EmbeddedAgentService &service = rig.make();

        runTask(service.startIfNeeded());
        QVERIFY(service.running());
        QVERIFY(service.adoptedExternal());
        QVERIFY(!service.ownedProcessId());
        QVERIFY(service.watchdogActive());
        QVERIFY(rig.runner.starts.isEmpty());
        QVERIFY(!QFile::exists(QDir(rig.agentDir).filePath(AgentConsoleLog::fileName)));
        // The probe carries "Accept" only.
        const auto ping = external.requests().constLast();
        QCOMPARE(ping.target, QStringLiteral("/ping"));
        QCOMPARE(ping.header("Accept"), QByteArray("application/json"));
        QVERIFY(!ping.hasHeader("Authorization"));

        // Leaving from the tray leaves an adopted agent running.
        runTask(service.stopIfStarted());
        QVERIFY(!service.running());
        QVERIFY(!service.watchdogActive());
        QVERIFY(rig.cleaner.forcedKills.isEmpty());
    }

    void withoutAgentFolderNothingIsSupervised()
    {
        Rig rig("serve");
        // The launcher stays in place: without the script, the folder no longer counts as an agent
        // folder.
        QFile::remove(QDir(rig.agentDir).filePath(EmbeddedAgentService::scriptName));
        EmbeddedAgentService &service = rig.make();
        runTask(service.startIfNeeded());
        QVERIFY(!service.agentDir());
        QVERIFY(!service.running());
        QVERIFY(!service.watchdogActive());
        QVERIFY(rig.runner.starts.isEmpty());
    }

    void resolvesTheFolderInOrder()
    {
        Rig rig("serve");
        const QDir base(rig.root.path());
        // The working-folder fallbacks: the Release runner folder wins over the folder itself.
        rig.options.executableDir.clear();
        rig.options.workingDir = base.filePath(QStringLiteral("cwd"));
        base.mkpath(QStringLiteral("cwd/build/windows/x64/runner/Debug/agent"));
        base.mkpath(QStringLiteral("cwd/build/windows/x64/runner/Release/agent"));
        for (const QString &folder : {QStringLiteral("cwd"), QStringLiteral("cwd/build/windows/x64/runner/Debug/agent"),
                 QStringLiteral("cwd/build/windows/x64/runner/Release/agent")}) {
            // An empty file is enough, since the search looks for the script's presence and never
            // runs it here.
            QFile marker(base.filePath(folder + QStringLiteral("/velstrom_agent.py")));
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        EmbeddedAgentService &service = rig.make();
        QCOMPARE(runTask(service.resolveAgentDir()),
            std::optional<QString>(
                QDir::cleanPath(base.filePath(QStringLiteral("cwd/build/windows/x64/runner/Release/agent")))));
        // Removing the current winner's script exposes the next candidate: Release, then Debug,
        // then the working folder itself. This also requires each call to search again instead of
        // returning an earlier result.
        QFile::remove(base.filePath(QStringLiteral("cwd/build/windows/x64/runner/Release/agent/velstrom_agent.py")));
        QCOMPARE(runTask(service.resolveAgentDir()),
            std::optional<QString>(
                QDir::cleanPath(base.filePath(QStringLiteral("cwd/build/windows/x64/runner/Debug/agent")))));
        QFile::remove(base.filePath(QStringLiteral("cwd/build/windows/x64/runner/Debug/agent/velstrom_agent.py")));
        QCOMPARE(runTask(service.resolveAgentDir()),
            std::optional<QString>(QDir::cleanPath(base.filePath(QStringLiteral("cwd")))));
    }

    void crashingAgentIsRestartedUntilSixStartsInTheWindow()
    {
        Rig rig("exit1");
        EmbeddedAgentService &service = rig.make();
        runTask(service.startIfNeeded());
        // The clock stands still, so all starts fall into one window and the limit is certain to
        // be reached. The limit itself is the service's default, as the Rig does not set one.
        QTRY_COMPARE_WITH_TIMEOUT(rig.runner.starts.size(), 6, 10000);
        // The sixth start is recorded before that process has ended, so its exit has to be awaited
        // before the logs are counted.
        QTRY_VERIFY_WITH_TIMEOUT(!service.ownedProcessId() && !service.running(), 5000);
        QTest::qWait(300); // well past the 10 ms respawn delay: no seventh start
        QCOMPARE(rig.runner.starts.size(), 6);
        QCOMPARE(rig.spawnLines(), 6);
        QCOMPARE(rig.log().count(QLatin1String("--- exit 1 ")), 6);
        QVERIFY(rig.log().contains(QLatin1String("helper failing")));
        // Every start launches the script with its full path, in the agent folder.
        const ProcessSpec first = rig.runner.starts.constFirst();
        QCOMPARE(first.program, QDir(rig.agentDir).filePath(QStringLiteral("python/VelstromAgent")));
        QCOMPARE(first.arguments, QStringList {QDir(rig.agentDir).filePath(QStringLiteral("velstrom_agent.py"))});
        QCOMPARE(first.workingDirectory, rig.agentDir);
        QVERIFY(rig.cleaner.orphanKills >= 6);

        // Restart lifts the limit at once.
        const int before = rig.runner.starts.size();
        // The clock still has not moved and the watchdog period is an hour, so a further start can
        // only come from restart() clearing the limit.
        runTask(service.restart());
        QVERIFY(rig.runner.starts.size() > before);
        // The six automatic starts killed no listener; only the explicit restart did.
        QCOMPARE(rig.cleaner.listenerKills.size(), 1);
        runTask(service.stopIfStarted());
    }

    void crashLoopResumesThroughTheWatchdogAfterTheWindow()
    {
        Rig rig("exit1");
        // A low limit reaches the blocked state after two starts.
        rig.options.spawnsPerWindow = 2;
        rig.options.watchdogPeriod = 20ms;
        // With a tick every 20 ms, three failed checks take about 60 ms, so the wait below leaves
        // room for several attempts.
        rig.options.failedChecksBeforeAction = 3;
        EmbeddedAgentService &service = rig.make();
        runTask(service.startIfNeeded());
        QTRY_COMPARE_WITH_TIMEOUT(rig.runner.starts.size(), 2, 5000);
        QTest::qWait(300); // many watchdog actions, all refused by the limit
        QCOMPARE(rig.runner.starts.size(), 2);
        // The clock counts in milliseconds: 601 s is just past the 600 s window, so both earlier
        // starts stop counting.
        rig.clock.advance(601'000);
        // The test asks for more than two rather than exactly three, because the agent keeps
        // crashing and may have been started again by the time of the check.
        QTRY_VERIFY_WITH_TIMEOUT(rig.runner.starts.size() > 2, 5000);
        runTask(service.stopIfStarted());
    }

    // Exit code 0 must not trigger the quick restart that a crash gets.
    void cleanExitIsLeftToTheWatchdog()
    {
        Rig rig("exit0");
        EmbeddedAgentService &service = rig.make();
        QSignalSpy exits(&service, &EmbeddedAgentService::exitHandled);
        runTask(service.startIfNeeded());
        QTRY_COMPARE_WITH_TIMEOUT(exits.size(), 1, 5000);
        QCOMPARE(exits.constFirst().constFirst().toInt(), 0);
        // Ten times the 20 ms pause after a clean exit. The watchdog period is an hour here, so it
        // cannot cause a start either.
        QTest::qWait(200);
        QCOMPARE(rig.runner.starts.size(), 1);
        QVERIFY(!service.running());
        QVERIFY(rig.log().contains(QLatin1String("--- exit 0 ")));
        QVERIFY(rig.log().contains(QLatin1String("helper exit0 starting")));
    }

    // Covers an agent that runs but never answers and does not react to a request to end.
    void hungAgentIsKilledOnTheThirdFailedCheckAfterTheGrace()
    {
        Rig rig("stubborn");
        rig.options.watchdogPeriod = 30ms;
        EmbeddedAgentService &service = rig.make();
        runTask(service.startIfNeeded());
        QCOMPARE(rig.runner.starts.size(), 1);
        const qint64 firstPid = service.ownedProcessId().value_or(0);
        QVERIFY(firstPid > 0);

        // Within the grace after a start, silence is not counted.
        QSignalSpy ticks(&service, &EmbeddedAgentService::watchdogTickFinished);
        // The clock has not moved since the start, so all these ticks lie within the 45 s grace
        // although real time passes.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 4, 5000);
        QCOMPARE(service.failedChecks(), 0);
        QCOMPARE(service.ownedProcessId(), std::optional<qint64>(firstPid));

        // After it, the first two failures only count; the third kills and restarts.
        QList<int> counts;
        // Connected after the grace was checked, so the list begins with the ticks that follow. It
        // stores the counter as each tick leaves it.
        connect(&service, &EmbeddedAgentService::watchdogTickFinished, this,
            [&] { counts.append(service.failedChecks()); });
        // 46 s takes the clock just past the 45 s grace, and from here silence counts as failure.
        rig.clock.advance(46'000);
        // The new start is recorded before the tick that made it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(rig.runner.starts.size() == 2 && counts.size() >= 3, 10000);
        service.stopWatchdog();
        // The third entry is 0 and not 3, because that tick reached the limit, replaced the
        // process and reset the counter before it finished.
        QCOMPARE(counts.mid(0, 3), (QList<int> {1, 2, 0}));
        // It ignored the terminate request, so it was forced.
        QCOMPARE(rig.cleaner.forcedKills, QList<qint64> {firstPid});
        QVERIFY(service.ownedProcessId() && *service.ownedProcessId() != firstPid);
        // A killed process has no exit code of its own and is logged as -1. The line may be
        // written a little after the new start.
        QTRY_VERIFY_WITH_TIMEOUT(rig.log().contains(QLatin1String("--- exit -1 ")), 5000);
        QCOMPARE(rig.spawnLines(), 2);
        runTask(service.stopIfStarted());
    }

    void ownedAgentThatAnswersIsKeptAndKilledOnStop()
    {
        Rig rig("serve");
        rig.options.watchdogPeriod = 20ms;
        EmbeddedAgentService &service = rig.make();
        runTask(service.startIfNeeded());
        // Kept as a copy, because the service forgets the id on stop and the last check still
        // needs it.
        const std::optional<qint64> pid = service.ownedProcessId();
        QVERIFY(pid);
        QVERIFY(service.running());
        QVERIFY(!service.adoptedExternal());
        QSignalSpy ticks(&service, &EmbeddedAgentService::watchdogTickFinished);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 5000);
        QCOMPARE(service.failedChecks(), 0);
        QCOMPARE(service.ownedProcessId(), pid);

        runTask(service.stopIfStarted());
        QVERIFY(!service.running());
        QVERIFY(!service.ownedProcessId());
        QTRY_VERIFY_WITH_TIMEOUT(rig.log().contains(QLatin1String("--- exit ")), 5000);
        QTest::qWait(100);
        QCOMPARE(rig.runner.starts.size(), 1); // a stopped supervisor starts nothing
        // Signal 0 delivers nothing and only asks whether the process exists. The call fails once
        // the process is gone, which may take a moment after the stop.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(static_cast<pid_t>(*pid), 0) != 0, 5000);
    }

    void stopDuringASpawnPreventsTheStart()
    {
        Rig rig("serve");
        // Cleaning up orphans comes before the launch, so this delay holds the spawn open long
        // enough for the stop to arrive first.
        rig.cleaner.orphanDelay = 200ms;
        EmbeddedAgentService &service = rig.make();
        QSignalSpy attempts(&service, &EmbeddedAgentService::spawnAttemptFinished);
        // The coroutine begins to run when called and is kept here unfinished, so that the stop
        // can be issued in the middle of it.
        QCoro::Task<> start = service.startIfNeeded();
        QTRY_COMPARE(rig.cleaner.orphanKills, 1); // the spawn is under way
        runTask(service.stopIfStarted());
        runTask(std::move(start));
        // The attempt reports its end even when it was abandoned, and from then on an empty list
        // of starts is final.
        QTRY_COMPARE(attempts.size(), 1);
        QVERIFY(rig.runner.starts.isEmpty());
        QVERIFY(!service.running());
    }

    // The child comes up while the interface runs on; a stop in that moment
    // must not leave it running unowned.
    void stopWhileTheChildStartsEndsIt()
    {
        Rig rig("serve");
        EmbeddedAgentService &service = rig.make();
        bool stoppedMidStart = false;
        // The runner calls this in the middle of a start. The nested stop runs to its end before
        // the start returns to the service.
        rig.runner.whileStarting = [&] {
            // True means the hook ran while the service did not yet own a process id, which is the
            // moment this test is about.
            stoppedMidStart = service.ownedProcessId() == std::nullopt;
            runTask(service.stopIfStarted());
        };
        runTask(service.startIfNeeded());
        QVERIFY(stoppedMidStart);
        // Unlike a stop before the launch, the process did start here, so it has to be ended
        // again, as the logged exit shows.
        QCOMPARE(rig.runner.starts.size(), 1);
        QVERIFY(!service.running());
        QVERIFY(!service.ownedProcessId());
        QVERIFY(rig.log().contains(QLatin1String("--- exit -1 ")));
    }

    // "python" is preferred when both names are found, and it is also the name tried when neither
    // is.
    void withoutBundledLauncherTheSearchPathInterpreterIsUsed_data()
    {
        QTest::addColumn<QStringList>("onPath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("python") << QStringList {QStringLiteral("python"), QStringLiteral("python3")}
                                << QStringLiteral("python");
        QTest::newRow("only python3") << QStringList {QStringLiteral("python3")} << QStringLiteral("python3");
        QTest::newRow("none") << QStringList {} << QStringLiteral("python");
    }

    void withoutBundledLauncherTheSearchPathInterpreterIsUsed()
    {
        QFETCH(QStringList, onPath);
        QFETCH(QString, expected);
        Rig rig("serve", false);
        rig.runner.setOnPath(QSet<QString>(onPath.begin(), onPath.end()));
        // The start is recorded but made to fail, so the test never runs an interpreter that
        // happens to be installed.
        rig.runner.setStartFails(true);
        EmbeddedAgentService &service = rig.make();
        runTask(service.startIfNeeded());
        QCOMPARE(rig.runner.starts.size(), 1);
        QCOMPARE(rig.runner.starts.constFirst().program, expected);
        QCOMPARE(rig.runner.starts.constFirst().arguments,
            QStringList {QDir(rig.agentDir).filePath(QStringLiteral("velstrom_agent.py"))});
        // A launcher that cannot start leaves the agent down, quietly.
        QVERIFY(!service.running());
        QVERIFY(!service.ownedProcessId());
        // The header naming the chosen program is in the log although the start failed, for
        // example "(python3) ---".
        QVERIFY(rig.log().contains(QStringLiteral("(%1) ---").arg(expected)));
    }
};

QTEST_GUILESS_MAIN(EmbeddedAgentServiceTest)
#include "test_embedded_agent_service.moc"
