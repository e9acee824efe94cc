/*
 * Checks application start-up from two sides. Some tests work in this process, running a small
 * sequence or reading the step names of the real one; the others launch the built program as a
 * child process and judge it by exit status, output and how long it stays alive. The launches that
 * get past the version flag run in a temporary home. That folder is declared before the process in
 * each test, so it outlives the child using it.
 */
#include "app/startup_sequence.h"
#include "app/startup_steps.h"
#include "core/app_version_info.h"
#include "fixtures/test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace velstrom;

namespace {

// Builds on the system environment, since the child may need its library and search paths, and
// then redirects the places where settings and data are kept. The deployment variable is removed
// so that a value set on the developer's machine cannot change the result.
QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Lets the program create its windows on machines without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("VELSTROM_DEPLOYMENT"));
    return env;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequenceStopsAtTheFailingStep()
    {
        StartupSequence sequence;
        QStringList ran;
        // Each step notes its name before doing anything else, so the list shows which steps were
        // entered, including the one that fails.
        sequence.add(QStringLiteral("first"), [&]() -> QCoro::Task<> {
            ran << QStringLiteral("first");
            co_return;
        });
        sequence.add(QStringLiteral("second"), [&]() -> QCoro::Task<> {
            ran << QStringLiteral("second");
            throw std::runtime_error("disk full");
            // Never reached, but its presence makes the lambda a coroutine. The exception then
            // travels through the task, as it would from a real step, instead of leaving the call
            // directly.
            co_return;
        });
        sequence.add(QStringLiteral("third"), [&]() -> QCoro::Task<> {
            ran << QStringLiteral("third");
            co_return;
        });
        const auto outcome = testing::runTask(sequence.run());
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.failedStep, QStringLiteral("second"));
        QCOMPARE(outcome.error, QStringLiteral("disk full"));
        // The failing step is in the list and the third is not: nothing after a failure may run.
        QCOMPARE(ran, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    }

    void applicationStartsInItsFixedOrder()
    {
        StartupState state;
        // The sequence is only built, not run, so an empty state is enough. The comparison covers
        // names, number and order, so adding or moving a step means changing this list too.
        const QStringList names = buildStartupSequence(state).stepNames();
        QCOMPARE(names,
            QStringList({QStringLiteral("user-interface bindings"), QStringLiteral("environment"),
                QStringLiteral("cloud"), QStringLiteral("window manager"), QStringLiteral("window chrome and splash"),
                QStringLiteral("single instance"), QStringLiteral("tray"), QStringLiteral("embedded agent"),
                QStringLiteral("appearance"), QStringLiteral("locale"), QStringLiteral("user profile"),
                QStringLiteral("voice hand-off"), QStringLiteral("stats polling"), QStringLiteral("catalog polling"),
                QStringLiteral("application root"), QStringLiteral("after first frame")}));
    }

    void versionFlagPrintsTheLabel()
    {
        QProcess process;
        process.start(QStringLiteral(VELSTROM_APP_BINARY), {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        // Only the end is compared, which allows other text, such as a program name, in front of
        // the label.
        QVERIFY2(out.endsWith(AppVersionInfo::displayLabel()), qPrintable(out));
        // The label must close with a middle dot and seven lower-case hex digits: "1.2.0 ·
        // 0a1b2c3" matches, "1.2.0" does not.
        QVERIFY(QRegularExpression(QStringLiteral(" \u00B7 [0-9a-f]{7}$")).match(out).hasMatch());
    }

    void brokenDeploymentFileStopsStartWithAMessage()
    {
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("deployment.ini"));
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("[relay]\norigin = https://relay.example.com\nthis line is wrong\n");
        broken.close();

        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment(home));
        process.start(QStringLiteral(VELSTROM_APP_BINARY), {QStringLiteral("--deployment"), file});
        QVERIFY(process.waitForFinished(15000));
        // A crash also gives a failed start, so a normal exit is required before the code is
        // looked at.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(file) && err.contains(QStringLiteral("line 3")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("\"environment\"")), qPrintable(err));
    }

    void startsAndShowsTheWindow()
    {
        QTemporaryDir home;
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment(home));
        process.start(QStringLiteral(VELSTROM_APP_BINARY), QStringList());
        QVERIFY(process.waitForStarted(5000));
        // Still running after the start-up steps: nothing stopped it.
        QVERIFY(!process.waitForFinished(2500));
        // The program would run on by itself. After the kill, the second wait lets it end before
        // its error output is read.
        process.kill();
        process.waitForFinished(5000);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(!err.contains(QStringLiteral("could not start")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("qrc:/")), qPrintable(err)); // no QML errors
    }

    void terminationSignalLeavesLikeTheTrayExit()
    {
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = isolatedEnvironment(home);
        // A name of its own keeps this launch apart from any other instance on the machine.
        env.insert(QStringLiteral("VELSTROM_INSTANCE_NAME"),
            QStringLiteral("velstrom-term-%1").arg(QCoreApplication::applicationPid()));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELSTROM_APP_BINARY), QStringList());
        QVERIFY(process.waitForStarted(5000));
        QVERIFY(!process.waitForFinished(2500)); // up and running
        process.terminate(); // SIGTERM, as a system shutdown or "kill" sends it
        QVERIFY(process.waitForFinished(15000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Ended by its own exit path, not by the signal.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // A process that a signal ends is reported as CrashExit, so a normal exit with code 0
        // shows that the program handled the request and left by itself.
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
