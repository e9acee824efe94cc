// The application's idle cost of the PC agent link: the stats poller (5 s) and
// the catalog poller (90 s) run against velstrom-agent-sim for a while, and the
// CPU time this process spends is reported as a percentage of one core.

#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "agent/cache_helper.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "bench_support.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/velstrom_env.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace velstrom;
using namespace velstrom::bench;

// Control moves from option parsing to start-up, then to the event loop, where begin() opens the
// measuring window and a timer closes it by quitting the application. The report is computed only
// after exec() returns. Exit code 2 means a bad option and 1 a simulator that did not start.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CPU use of the stats and catalog pollers while idle."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measuring time (default 60)."),
        QStringLiteral("n"), QStringLiteral("60"));
    parser.addOption(secondsOption);
    parser.process(app);
    const int seconds = parser.value(secondsOption).toInt();
    // toInt() yields 0 for text that is not a number, so "abc" is turned away here together with 0
    // and negative values.
    if (seconds <= 0) {
        std::fprintf(stderr, "bench_agent_idle: --seconds must be a positive number\n");
        return 2;
    }

    QProcess sim;
    const QString base = startSimulator(sim);
    if (base.isEmpty()) {
        std::fprintf(stderr, "bench_agent_idle: velstrom-agent-sim did not start\n");
        return 1;
    }

    QTemporaryDir prefsDir;
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(&network);
    VelstromEnv env(QUrl(QStringLiteral("https://app.invalid")), QUrl(), base);
    NoCredentials credentials;
    AgentApi api(&http, &env, &credentials);
    SystemClock clock;
    Preferences prefs(prefsDir.filePath(QStringLiteral("prefs.ini")));
    CacheHelper cache(&prefs, &clock);
    PcDataService stats(&api, &cache);
    PcCatalogService catalog(&api, &cache);

    int statsPolls = 0;
    int catalogPolls = 0;
    QObject::connect(&stats, &PcDataService::pollFinished, &app, [&] { ++statsPolls; });
    QObject::connect(&catalog, &PcCatalogService::refreshFinished, &app, [&] { ++catalogPolls; });

    // Start-up work (first poll, first catalog) is not idle time: measure after it.
    QElapsedTimer wall;
    double cpuAtStart = 0;
    auto begin = [&]() -> QCoro::Task<> {
        co_await stats.startPolling();
        co_await catalog.startPolling();
        // The extra second lets work left over from start-up drain before the baseline is taken.
        // Both poll counters are zeroed with the CPU and wall baselines, so all four figures
        // describe the same window.
        QTimer::singleShot(1000, &app, [&] {
            std::printf("measuring %d s against %s ...\n", seconds, qPrintable(base));
            std::fflush(stdout);
            statsPolls = 0;
            catalogPolls = 0;
            cpuAtStart = processCpuSeconds();
            wall.start();
            QTimer::singleShot(seconds * 1000, &app, [&] { QCoreApplication::quit(); });
        });
    };
    // The coroutine reaches its captures through the closure object, so begin has to stay a named
    // local that outlives every suspension; a temporary lambda would leave the references dangling
    // after the first co_await.
    auto started = begin();
    app.exec();

    // The process clock adds up all threads of this process and leaves out the simulator, which is
    // a separate process. For example, 0.12 s of CPU over 60 s gives 0.2 %.
    const double cpu = processCpuSeconds() - cpuAtStart;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double percent = elapsed > 0 ? 100.0 * cpu / elapsed : 0;
    // With the default 60 s window a 90 s catalog interval may not come round at all, so a count
    // of 0 there does not by itself mean a failure.
    std::printf("stats polls: %d, catalog polls: %d, online: %s\n", statsPolls, catalogPolls,
        stats.stats().value(QStringLiteral("online")).toBool() ? "yes" : "no");
    std::printf("cpu time: %.3f s over %.1f s = %.3f %% of one core (target: under 0.5 %%)\n", cpu, elapsed, percent);
    sim.kill();
    sim.waitForFinished(3000);
    return 0;
}
