// The signed-in application idling on its home page: the whole application
// in this process (the real start-up sequence, window and pages) against the
// development cloud and a steady agent simulator, every poller running. After
// a settling time it counts, over a quiet stretch, the frames the window
// renders and the CPU time this process spends (a percentage of one core).
//
//   bench_shell_idle [--seconds 60] [--settle 25]
#include "account/device_registry_service.h"
#include "agent/pc_data_service.h"
#include "app/pc_pages_runtime.h"
#include "bench_support.h"
#include "desktop/dashboard/dashboard_view_model.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "signed_in_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>

// Starts the signed-in application, waits for it to settle, then attaches counters to its window
// and pollers and reads CPU time around one idle stretch. The counters are connected only after
// settling, so they start at zero and need no starting values subtracted. Frame signals and poll
// signals are counted separately: the first should stay at zero, while the second show that
// background work went on. The imports here link the statically built QML modules into the
// program, so that the engine can find them.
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

// Returns the exit code as well as printing, so main can report and leave in one statement.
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
    // A settling time of 0 is allowed and measures straight after sign-in, while a measuring time
    // of 0 would leave nothing to divide by.
    if (seconds <= 0 || settle < 0)
        return fail("--seconds must be positive and --settle not negative");

    // Has to outlive everything below, since the state reference and the window pointer are taken
    // from it.
    SignedInApp signedIn;
    if (!signedIn.start({QStringLiteral("--steady")}, QStringLiteral("idle")))
        return fail(qPrintable(signedIn.error()));
    StartupState &state = signedIn.state;
    QQuickWindow *window = signedIn.window;
    const QString email = signedIn.email;
    std::printf("signed in as %s; settling %d s ...\n", qPrintable(email), settle);
    // Output to a pipe or file is buffered, so without the flush this line could stay hidden
    // during the long wait.
    std::fflush(stdout);
    idleFor(settle * 1000);

    // Atomic because the direct connections below run on whichever thread emits the signal, which
    // is the render thread when Qt Quick uses its threaded loop. A queued connection would also
    // wake the main thread for each frame and add to the CPU time being measured.
    std::atomic<int> swapped {0};
    std::atomic<int> rendered {0};
    int statsPolls = 0;
    int dashboardLoads = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { ++swapped; }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterRendering, window, [&] { ++rendered; }, Qt::DirectConnection);
    // The application object is the context here, so these two counts change on the main thread
    // and can be plain ints.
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
    // CPU seconds over elapsed seconds, so 100 means one core fully busy: 0.25 s over 60 s is
    // 0.417 %.
    const double percent = elapsed > 0 ? 100.0 * cpu / elapsed : 0;

    // The polls and loads are counts over the stretch, but the heartbeat is only its state at this
    // moment.
    std::printf("pollers: %d stats polls, %d dashboard loads, presence heartbeat %s\n", statsPolls, dashboardLoads,
        state.context->deviceRegistry().heartbeatRunning() ? "running" : "NOT running");
    std::printf("frames: %d swapped, %d rendered (target: 0)\n", swapped.load(), rendered.load());
    std::printf("cpu time: %.3f s over %.1f s = %.3f %% of one core (target: under 0.5 %%)\n", cpu, elapsed, percent);
    const qint64 residentMb = residentMegabytes();
    // A reading of zero or less is reported as a missed goal rather than as a very small process.
    std::printf("resident: %lld MB, signed in with every page alive (goal < 80 MB: %s)\n", residentMb,
        residentMb > 0 && residentMb < 80 ? "met" : "MISSED");

    // Missed targets are only printed. The exit code tells whether the measurement ran, not
    // whether the figures were good.
    return 0;
}
