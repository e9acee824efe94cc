// The signed-in application idling on its home page: the whole application
// in this process (the real start-up sequence, window and pages) against the
// development cloud and a steady agent simulator, every poller running. After
// a settling time it counts, over a quiet stretch, the frames the window
// renders and the CPU time this process spends (a percentage of one core).
//
//   bench_shell_idle [--seconds 60] [--settle 25]
#include "account/device_registry_service.h"
#include "agent/pc_data_service.h"
#include "app/account_runtime.h"
#include "app/app_context.h"
#include "app/pc_pages_runtime.h"
#include "app/startup_steps.h"
#include "bench_support.h"
#include "cloud/cloud_account.h"
#include "core/clock.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "desktop/auth_gate.h"
#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Velstrom_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DevicesPlugin)

using namespace velstrom;
using namespace velstrom::bench;

namespace {

// Lets the event loop run for `ms` without polling of our own.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        idleFor(50);
    }
    return true;
}

int fail(const char *message)
{
    std::fprintf(stderr, "bench_shell_idle: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Frames and CPU of the signed-in application idling on home."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measuring time (default 60)."),
        QStringLiteral("n"), QStringLiteral("60"));
    const QCommandLineOption settleOption(QStringLiteral("settle"),
        QStringLiteral("Time after sign-in before measuring (default 25)."), QStringLiteral("n"), QStringLiteral("25"));
    parser.addOptions({secondsOption, settleOption});
    parser.process(app);
    const int seconds = parser.value(secondsOption).toInt();
    const int settle = parser.value(settleOption).toInt();
    if (seconds <= 0 || settle < 0)
        return fail("--seconds must be positive and --settle not negative");

    testing::DevCloudProcess cloud(testing::DevCloudProcess::defaultProgram());
    if (!cloud.start())
        return fail("velstrom-devcloud did not start");
    QProcess sim;
    const QString agentBase = startSimulator(sim, {QStringLiteral("--steady")});
    if (agentBase.isEmpty())
        return fail("velstrom-agent-sim did not start");
    qputenv("VELSTROM_INSTANCE_NAME",
        QByteArrayLiteral("velstrom-idle-bench-") + QByteArray::number(QCoreApplication::applicationPid()));

    QTemporaryDir home;
    DeploymentSettings deployment = DeploymentSettings::compiledDefaults();
    deployment.appOrigin = QUrl(cloud.origin());
    deployment.cloud.emulatorOrigin = QUrl(cloud.origin());
    deployment.relayOrigin = QUrl(QStringLiteral("http://127.0.0.1:9"));
    deployment.localAgentBase = QUrl(agentBase);
    const QString prefsPath = home.filePath(QStringLiteral("velstrom.ini"));
    {
        // A returning user: the onboarding was completed on an earlier start.
        Preferences prefs(prefsPath);
        prefs.setBool(AuthGate::onboardingCompleteKey, true);
    }
    StartupState state;
    state.makeContext = [prefsPath, deployment](DeploymentSettings) {
        AppContext::Platform platform;
        platform.preferences = std::make_unique<Preferences>(prefsPath);
        platform.secrets = std::make_unique<MemorySecretStore>();
        platform.clock = std::make_unique<SystemClock>();
        return std::make_unique<AppContext>(deployment, std::move(platform));
    };
    StartupSequence sequence = buildStartupSequence(state);
    const StartupSequence::Outcome outcome = testing::runTask(sequence.run(), 30000);
    if (!outcome.completed)
        return fail(qPrintable(outcome.failedStep + QStringLiteral(": ") + outcome.error));
    auto *window = qobject_cast<QQuickWindow *>(state.engine->rootObjects().constFirst());
    window->show();

    // Sign in as the sign-in page would; the gate then shows the shell on home.
    const QString email = QStringLiteral("idle-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
    testing::runTask(state.context->account().signUp(email, QStringLiteral("quiet-minute")));
    AuthGate &gate = state.account->gate();
    if (!waitFor([&] { return gate.content() == QStringLiteral("signedIn"); }, 20000))
        return fail("the shell did not come up after sign-in");
    std::printf("signed in as %s; settling %d s ...\n", qPrintable(email), settle);
    std::fflush(stdout);
    idleFor(settle * 1000);

    std::atomic<int> swapped {0};
    std::atomic<int> rendered {0};
    int statsPolls = 0;
    int dashboardLoads = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { ++swapped; }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterRendering, window, [&] { ++rendered; }, Qt::DirectConnection);
    QObject::connect(&state.context->pcData(), &PcDataService::pollFinished, &app, [&] { ++statsPolls; });
    QObject::connect(&state.pcPages->dashboard(), &DashboardViewModel::loadFinished, &app, [&] { ++dashboardLoads; });

    std::printf("measuring %d s on %s ...\n", seconds, qPrintable(state.desktop->shell().selectedValue()));
    std::fflush(stdout);
    const double cpuAtStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    idleFor(seconds * 1000);
    const double cpu = processCpuSeconds() - cpuAtStart;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double percent = elapsed > 0 ? 100.0 * cpu / elapsed : 0;

    std::printf("pollers: %d stats polls, %d dashboard loads, presence heartbeat %s\n", statsPolls, dashboardLoads,
        state.context->deviceRegistry().heartbeatRunning() ? "running" : "NOT running");
    std::printf("frames: %d swapped, %d rendered (target: 0)\n", swapped.load(), rendered.load());
    std::printf("cpu time: %.3f s over %.1f s = %.3f %% of one core (target: under 0.5 %%)\n", cpu, elapsed, percent);

    state.engine.reset(); // views go before the services they bind to
    sim.kill();
    sim.waitForFinished(3000);
    return 0;
}
