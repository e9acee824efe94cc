/*
 * Runs the desktop process from the command line to the exit code. A version request and the
 * screenshot tour each return early; otherwise one StartupState is filled from the options and
 * handed to a startup sequence that runs inside the event loop. That state lives on main's stack
 * and is shared by the sequence, the lambdas and the shutdown code after the loop, which reads the
 * departure and the engine from it.
 */
#include "app/app_context.h"
#include "app/app_departure.h"
#include "app/screenshot_tour_run.h"
#include "app/startup_failure.h"
#include "app/startup_steps.h"
#include "core/app_version_info.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <cstdio>
#include <cstring>

Q_IMPORT_QML_PLUGIN(Velstrom_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DevicesPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_OverlayPlugin)

namespace {

// Answered before any window system is touched, so it works on a machine without a display.
bool printVersionIfAsked(int argc, char **argv)
{
    // Index 0 is the program name. Only whole arguments match, at any position, so the scan needs
    // no parser and no application object.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("Velstrom %s\n", qPrintable(velstrom::AppVersionInfo::displayLabel()));
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (printVersionIfAsked(argc, argv))
        return 0;

    if (qEnvironmentVariableIsSet("VELSTROM_STARTUP_TIMING"))
        std::fprintf(stderr, "velstrom-timing main %lld\n", QDateTime::currentMSecsSinceEpoch());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velstrom"));
    QApplication::setOrganizationName(QStringLiteral("Velstrom"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velstrom"));
    // Closing the last window must not end the loop, so the process stays until something calls
    // exit.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velstrom desktop"));
    parser.addHelpOption();
    // The scan above has already answered this option; declaring it here puts it into the --help
    // text.
    parser.addOption({QStringLiteral("version"), QStringLiteral("Print the version label and exit.")});
    const QCommandLineOption deploymentOption(
        QStringLiteral("deployment"), QStringLiteral("Read deployment settings from <file>."), QStringLiteral("file"));
    parser.addOption(deploymentOption);
    const QCommandLineOption tourOption(QStringLiteral("screenshot-tour"),
        QStringLiteral("Render every screen into PNG files in <dir> and exit."), QStringLiteral("dir"));
    parser.addOption(tourOption);
    const QCommandLineOption askOption(QStringLiteral("ask"),
        QStringLiteral("Ask Orvo <question>; a running Velstrom opens the assistant with it."),
        QStringLiteral("question"));
    parser.addOption(askOption);
    // Prints and ends the process itself on --help or an unknown option, so the code below sees
    // only declared options.
    parser.process(app);
    if (parser.isSet(tourOption))
        return velstrom::runScreenshotTour(app, parser.value(tourOption));

    velstrom::StartupState state;
    state.deploymentFile = parser.value(deploymentOption);
    state.askQuestion = parser.value(askOption);
    // The command line wins over the environment: with both given, the variable is not read. With
    // neither, the path stays empty.
    if (state.deploymentFile.isEmpty())
        state.deploymentFile = qEnvironmentVariable("VELSTROM_DEPLOYMENT");
    // Only stores the factory; no context is built until it is called, and it then takes the
    // settings over by move.
    state.makeContext = [](velstrom::DeploymentSettings deployment) {
        return std::make_unique<velstrom::AppContext>(std::move(deployment), velstrom::AppContext::systemPlatform());
    };

    // Declared after the state, so it is destroyed first. The reference captures below hold
    // because main stays in exec() while they run.
    velstrom::StartupSequence sequence = velstrom::buildStartupSequence(state);
    // Started from the event loop so that a failing step can end it.
    QTimer::singleShot(0, &app, [&sequence, &app, &state] {
        QCoro::connect(sequence.run(), &app, [&state](const velstrom::StartupSequence::Outcome &outcome) {
            // A hand-over also counts as not completed, so it is tested first; otherwise it would
            // be reported as a failure with code 1. A completed outcome leaves the loop running.
            if (!outcome.completed && state.handedToRunningInstance) {
                QCoreApplication::exit(0); // the running instance comes forward instead
            } else if (!outcome.completed) {
                velstrom::reportStartupFailure(outcome.failedStep, outcome.error);
                QCoreApplication::exit(1);
            }
        });
    });

    const int code = app.exec();
    // However the loop ended, this PC's row is offline before the process is
    // (at once when the tray's Exit already did it, else within a short bound).
    if (state.departure)
        state.departure->leaveAndWait();
    state.engine.reset(); // views go before the services they bind to
    return code;
}
