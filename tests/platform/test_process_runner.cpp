/*
 * Starts a real helper program through QProcessRunner, then waits for it, times it out, ends it or
 * drops it, and checks the process cleaners for Windows and Linux. A temporary file holds the word
 * that picks the helper's behaviour, and the path of that file is the helper's argument. runTask
 * brings a coroutine to its end and hands back its result or lets its exception through, while
 * signals from an OwnedProcess arrive as the event loop turns. The Windows cleaner works against a
 * recording runner, so its command lines are compared, not carried out. The Linux cleaner is tried
 * on a sample socket table and on live children.
 */
#include "fixtures/recording_process_runner.h"
#include "fixtures/test_support.h"
#include "platform/linux_agent_process_cleaner.h"
#include "platform/qprocess_runner.h"
#include "platform/windows_agent_process_cleaner.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

// Writes the mode word to a file and returns its path for use as the helper's argument. The file
// goes away with dir, so dir has to outlive the child's reading of it.
QString modeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &mode)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(mode);
    return file.fileName();
}

quint16 freePort()
{
    // Port 0 lets the system choose an unused port. The probe closes on return, which frees the
    // number for the child to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool alive(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. A child that
    // has ended but is not yet reaped still answers, so this turns false only after the reaping.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot without that ending, which then runs once per row.
class ProcessRunnerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runCollectsExitCodeAndOutput_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stdOut");
        // The helper repeats its mode word in this line, so matching output also shows that the
        // file's content reached the child.
        QTest::newRow("exit 0") << QByteArray("exit0") << 0 << QByteArray("helper exit0 starting\n");
        QTest::newRow("exit 1") << QByteArray("exit1") << 1 << QByteArray("helper exit1 starting\n");
    }

    void runCollectsExitCodeAndOutput()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stdOut);
        QTemporaryDir dir;
        QProcessRunner runner;
        const ProcessResult result = runTask(
            runner.run(QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, QStringLiteral("m"), mode)}, 10s));
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.standardOutput, stdOut);
        QVERIFY(!result.crashed);
    }

    void runPastItsTimeoutIsKilledAndFails()
    {
        QTemporaryDir dir;
        QProcessRunner runner;
        // The hanging helper does not end within 200 ms, and the second call names a program that
        // does not exist. Both come out as ProcessError, so a caller needs one handler for a
        // timeout and a failed start.
        QVERIFY_THROWS_EXCEPTION(ProcessError,
            runTask(runner.run(
                QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, QStringLiteral("m"), "hang")}, 200ms)));
        QVERIFY_THROWS_EXCEPTION(ProcessError, runTask(runner.run(dir.filePath(QStringLiteral("missing")), {}, 1s)));
    }

    void ownedProcessReportsOutputExitAndTermination()
    {
        QTemporaryDir dir;
        QProcessRunner runner;
        ProcessSpec processSpec {
            QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, QStringLiteral("m"), "hang")}, dir.path(), {}};
        std::unique_ptr<OwnedProcess> process = runTask(runner.start(processSpec));
        QByteArray output;
        // 99 is no code this test expects, so a finished signal that never came cannot pass for
        // the -1 below.
        int exitCode = 99;
        // Output may arrive in several pieces, hence the appending. The connection is made after
        // start() has returned, and the full line is still expected, so nothing written before
        // that moment may be lost.
        connect(process.get(), &OwnedProcess::outputReceived, this, [&](const QByteArray &chunk) { output += chunk; });
        connect(process.get(), &OwnedProcess::finished, this, [&](int code) { exitCode = code; });
        QTRY_COMPARE(output, QByteArray("helper hang starting\n"));
        QVERIFY(process->isRunning());
        // A wait that runs out yields false instead of throwing and leaves the child running, so
        // terminate() still has something to end.
        QVERIFY(!runTask(process->waitForExit(50ms)));
        process->terminate();
        // exitCode is compared right after this without a retry, so finished must have been
        // emitted by the time the wait yields true.
        QVERIFY(runTask(process->waitForExit(5s)));
        QCOMPARE(exitCode, -1); // ended by a signal

        ProcessSpec missing {dir.filePath(QStringLiteral("missing")), {}, {}, {}};
        QVERIFY_THROWS_EXCEPTION(ProcessError, runTask(runner.start(missing)));
    }

    // A child that writes and exits before its start is seen still tells its
    // owner both, and keeps the id it had.
    void childEndingWhileItsStartIsAwaitedIsStillReported()
    {
        QTemporaryDir dir;
        QProcessRunner runner;
        ProcessSpec processSpec {
            QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, QStringLiteral("m"), "exit1")}, dir.path(), {}};
        // Whether the child ends before or after its start is noticed depends on timing, so
        // several attempts give both orders a chance.
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::unique_ptr<OwnedProcess> process = runTask(runner.start(processSpec));
            // The id has to be readable here even if the child is already gone.
            QVERIFY(process->processId() > 0);
            QByteArray output;
            int exitCode = 99;
            connect(
                process.get(), &OwnedProcess::outputReceived, this, [&](const QByteArray &chunk) { output += chunk; });
            // No event loop turn lies between the return of start() and these two connections, so
            // a report delivered by a later turn finds both in place.
            connect(process.get(), &OwnedProcess::finished, this, [&](int code) { exitCode = code; });
            QTRY_COMPARE_WITH_TIMEOUT(exitCode, 1, 3000);
            // In exit1 mode the first test gets nothing but the starting line as standardOutput.
            // This text therefore comes from standard error, which outputReceived passes on as
            // well.
            QVERIFY(output.contains("helper failing"));
            QVERIFY(!process->isRunning());
        }
    }

    // Starting, running and failing to start a child hand control back to the
    // event loop: the interface thread never sits in a blocking wait.
    void childProcessesNeverBlockTheEventLoop_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("start") << QStringLiteral("start");
        QTest::newRow("run") << QStringLiteral("run");
        QTest::newRow("run past its timeout") << QStringLiteral("run hang");
    }

    void childProcessesNeverBlockTheEventLoop()
    {
        QFETCH(QString, call);
        QTemporaryDir dir;
        QProcessRunner runner;
        const QString helper = QStringLiteral(VELSTROM_AGENT_TEST_HELPER);

        // Counts event-loop turns while the call itself is under way.
        int turns = 0;
        bool inCall = false;
        bool done = false;
        QTimer ticker;
        // Turns before and after the call do not count, or the final check could pass without the
        // call ever yielding.
        connect(&ticker, &QTimer::timeout, this, [&] { turns += inCall ? 1 : 0; });
        // A timer with interval 0 fires on every pass of the event loop, which makes it a counter
        // of passes.
        ticker.start(0);
        // Lives outside the coroutine so that a started child is still there to be killed at the
        // end.
        std::unique_ptr<OwnedProcess> child;
        // Named first: g++ 12 mishandles braced temporaries inside co_await.
        const ProcessSpec hanging {helper, {modeFile(dir, QStringLiteral("m"), "hang")}, {}, {}};
        const QStringList exiting {modeFile(dir, QStringLiteral("e"), "exit0")};
        // The captures of a coroutine lambda live in the closure object and not in the coroutine
        // frame. The closure therefore needs a name that stays in scope until done is set; calling
        // a temporary lambda would leave the captures dangling after the first suspension.
        auto exercise = [&]() -> QCoro::Task<> {
            inCall = true;
            // The timeout row ends in ProcessError. It is caught here so that inCall and done are
            // still updated.
            try {
                if (call == QLatin1String("start"))
                    child = co_await runner.start(hanging);
                else if (call == QLatin1String("run"))
                    co_await runner.run(helper, exiting, 10s);
                else
                    co_await runner.run(helper, hanging.arguments, 100ms);
            } catch (const ProcessError &) {
            }
            inCall = false;
            done = true;
        };
        // A QCoro task starts at once and runs up to its first suspension. If done is already true
        // on the next line, the call never gave control back.
        QCoro::Task<> running = exercise();
        QVERIFY2(!done, "the call finished before returning to the event loop");
        // 15 s is longer than the 10 s limit of the "run" row, so that limit would strike first.
        QVERIFY(waitUntil(done, 15000));
        QVERIFY2(turns > 0, "the event loop did not run while the child was handled");
        // Only the "start" row leaves a child behind, and that one hangs until it is killed.
        if (child) {
            child->kill();
            QVERIFY(runTask(child->waitForExit(5s)));
        }
    }

    void droppingARunningChildDoesNotWaitForIt()
    {
        QTemporaryDir dir;
        QProcessRunner runner;
        std::unique_ptr<OwnedProcess> child = runTask(runner.start(
            {QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, QStringLiteral("m"), "hang")}, {}, {}}));
        // Read before the reset, since the object that knows the id is gone afterwards.
        const qint64 pid = child->processId();
        child.reset(); // killed; reaped later by the event loop
        // The retry keeps the event loop turning, and the reaping that makes alive() false depends
        // on it.
        QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 5000);
    }

    // The Windows commands, exactly as they are run.
    void windowsOrphanCleanupRunsTheThreeCommandsInOrder()
    {
        RecordingProcessRunner runner;
        WindowsAgentProcessCleaner cleaner(&runner);
        runTask(cleaner.killOrphanAgentProcesses());
        QCOMPARE(runner.commands.size(), 3);
        QCOMPARE(runner.commands.at(0).joined(), QStringLiteral("taskkill /F /IM VelstromAgent.exe /T"));
        QCOMPARE(runner.commands.at(1).program, QStringLiteral("powershell"));
        // The script is one argument containing blanks, so the list is compared item by item; a
        // joined string would not show where arguments begin and end.
        QCOMPARE(runner.commands.at(1).arguments,
            (QStringList {QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                QStringLiteral("Get-CimInstance Win32_Process -ErrorAction SilentlyContinue | Where-Object "
                               "{ $_.CommandLine -like '*velstrom_agent.py*' } | ForEach-Object { "
                               "Stop-Process -Id $_.ProcessId -Force -ErrorAction SilentlyContinue }")}));
        QCOMPARE(runner.commands.at(2).joined(), QStringLiteral("taskkill /F /IM VelstromSensorHost.exe /T"));

        // An error ends the sequence quietly.
        RecordingProcessRunner failing;
        // Counted from 0, the second command fails. It is still recorded, the third is never
        // issued, and runTask does not throw.
        failing.failFrom(1);
        WindowsAgentProcessCleaner failingCleaner(&failing);
        runTask(failingCleaner.killOrphanAgentProcesses());
        QCOMPARE(failing.commands.size(), 2);
    }

    void windowsStaleListenersAreThoseOnExactlyTheAgentPort()
    {
        RecordingProcessRunner runner;
        ProcessResult netstat;
        // Each row tests one rule for port 5000 with pid 777 kept. 4242 listens on IPv4 and IPv6
        // but is killed once. 5151 and 8080 have ports that merely contain the digits 5000. 6161
        // has a connection and no listener. 7070 shows the state in lower case and still counts.
        // 777 is spared.
        netstat.standardOutput = "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
                                 "State           PID\r\n"
                                 "  TCP    0.0.0.0:5000           0.0.0.0:0              LISTENING       4242\r\n"
                                 "  TCP    [::]:5000              [::]:0                 LISTENING       4242\r\n"
                                 "  TCP    127.0.0.1:50000        0.0.0.0:0              LISTENING       5151\r\n"
                                 "  TCP    127.0.0.1:5000         127.0.0.1:61000        ESTABLISHED     6161\r\n"
                                 "  TCP    127.0.0.1:5000         0.0.0.0:0              listening       7070\r\n"
                                 "  TCP    127.0.0.1:5000         0.0.0.0:0              LISTENING       777\r\n"
                                 "  TCP    127.0.0.1:15000        0.0.0.0:0              LISTENING       8080\r\n";
        runner.script(QStringLiteral("netstat"), netstat);
        WindowsAgentProcessCleaner cleaner(&runner);
        runTask(cleaner.killListenersOnPort(5000, 777));
        QStringList commands;
        for (const auto &command : runner.commands)
            commands << command.joined();
        QCOMPARE(commands,
            (QStringList {QStringLiteral("netstat -ano -p TCP"), QStringLiteral("taskkill /F /PID 4242"),
                QStringLiteral("taskkill /F /PID 7070")}));
    }

    void windowsForcedKillTakesTheProcessTree()
    {
        RecordingProcessRunner runner;
        WindowsAgentProcessCleaner cleaner(&runner);
        runTask(cleaner.forceKillTree(31337));
        QCOMPARE(runner.commands.size(), 1);
        QCOMPARE(runner.commands.constFirst().joined(), QStringLiteral("taskkill /F /T /PID 31337"));
    }

    void linuxListeningInodesMatchThePortExactly()
    {
        // Ports are hexadecimal: 1388 is 5000 and C350 is 50000. State 0A means listening and 01
        // connected, so inode 333 is left out although its port matches. Row 3 has the longer IPv6
        // address. In the data the queue sizes are joined by a colon, so the inode is the tenth
        // blank-separated field, whatever the header suggests.
        const QByteArray table
            = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
              "   0: 0100007F:1388 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1 0\n"
              "   1: 0100007F:C350 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 222 1 0\n"
              "   2: 0100007F:1388 0100007F:D000 01 00000000:00000000 00:00000000 00000000  1000        0 333 1 0\n"
              "   3: 00000000000000000000000001000000:1388 00000000000000000000000000000000:0000 0A 00000000:00000000 "
              "00:00000000 00000000  1000        0 444 1 0\n";
        QCOMPARE(LinuxAgentProcessCleaner::listeningInodes(table, 5000), (QSet<quint64> {111, 444}));
        QCOMPARE(LinuxAgentProcessCleaner::listeningInodes(table, 50000), (QSet<quint64> {222}));
    }

    void linuxCleanerFindsAndKillsAListenerButNotTheKeptOne()
    {
        QTemporaryDir dir;
        const quint16 port = freePort();
        QProcessRunner runner;
        ProcessSpec processSpec {
            QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, QStringLiteral("m"), "serve")}, {}, {}};
        // The helper learns its port from the environment, since its argument is taken up by the
        // mode file.
        processSpec.extraEnvironment.insert(QStringLiteral("VELSTROM_AGENT_PORT"), QString::number(port));
        std::unique_ptr<OwnedProcess> listener = runTask(runner.start(processSpec));
        const qint64 pid = listener->processId();
        // A started child is not listening yet. Without this wait the cleaner could find no
        // listener, and the check that the kept one survives would prove nothing.
        QTRY_VERIFY(LinuxAgentProcessCleaner::listeningPids(port).contains(pid));

        LinuxAgentProcessCleaner cleaner;
        // The first call names the listener as the pid to keep, so it must survive; the second
        // keeps none and must end it.
        runTask(cleaner.killListenersOnPort(port, pid));
        QVERIFY(!runTask(listener->waitForExit(200ms)));
        runTask(cleaner.killListenersOnPort(port, std::nullopt));
        QVERIFY(runTask(listener->waitForExit(5s)));
    }

    void linuxCleanerKillsOrphansByScriptName()
    {
        QTemporaryDir dir;
        // A marker no other process on this machine carries.
        const QString script = QStringLiteral("orphan_%1.py").arg(QCoreApplication::applicationPid());
        QProcessRunner runner;
        // The mode file bears the marker as its name, so the marker shows up in the child's
        // command line, where the cleaner can find it.
        std::unique_ptr<OwnedProcess> orphan = runTask(
            runner.start({QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, script, "hang")}, {}, {}}));
        // The same program with another file name: if the cleaner went by the program, this child
        // would be caught too.
        std::unique_ptr<OwnedProcess> bystander = runTask(runner.start(
            {QStringLiteral(VELSTROM_AGENT_TEST_HELPER), {modeFile(dir, QStringLiteral("other.py"), "hang")}, {}, {}}));

        LinuxAgentProcessCleaner::Markers markers;
        // A name that matches nothing leaves the script name as the only way to be found.
        markers.executableNames = {QStringLiteral("no-such-agent-executable")};
        markers.scriptName = script;
        LinuxAgentProcessCleaner cleaner(markers);
        // The whole list is compared, so the bystander must be absent from it.
        QCOMPARE(cleaner.orphanAgentPids(), QList<qint64> {orphan->processId()});
        runTask(cleaner.killOrphanAgentProcesses());
        QVERIFY(runTask(orphan->waitForExit(5s)));
        QVERIFY(alive(bystander->processId()));
        bystander->kill();
        QVERIFY(runTask(bystander->waitForExit(5s)));
    }
};

QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "test_process_runner.moc"
