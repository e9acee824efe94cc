// Time from process start to the splash's first frame and to the main
// window, and the resident memory at the first run's onboarding, measured
// side by side with a minimal Qt Quick window (QGuiApplication,
// QQmlApplicationEngine, offscreen) as the floor.
//
//   bench_shell_startup [--runs N] [--velstrom PATH]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

const char kFloorScene[] = R"(
import QtQuick
Window { width: 360; height: 440; visible: true; color: "#0A0A0B"
    Text { anchors.centerIn: parent; text: "Velstrom"; color: "#F5F5F5"; font.pixelSize: 32 } }
)";

// The floor: the least Qt Quick window, reporting like the application does.
int runFloor(int argc, char **argv)
{
    // No platform is chosen here. The parent's measure() passes QT_QPA_PLATFORM=offscreen in the
    // environment, so a --floor run started by hand would open on the desktop's own platform.
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(kFloorScene);
    // When the scene fails to load, rootObjects() is empty, value(0) gives null and the cast stays
    // null, so the process exits with 1 without a timing line.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // Single-shot, because frameSwapped comes again with later frames and a second line would
    // overwrite the first figure in measure(). The process then stays in its event loop until
    // measure() kills it, which leaves time to read its memory.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] { std::fprintf(stderr, "velstrom-timing splash-first-frame %lld\n", QDateTime::currentMSecsSinceEpoch()); },
        Qt::SingleShotConnection);
    return app.exec();
}

// Reads the VmRSS line of the process's status file. "VmRSS:   51200 kB" loses its six-character
// label, is trimmed to "51200 kB", and the part before the space gives 51200. The result is -1
// when the process is gone or the line is absent.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A field stays at -1 until its event has been seen. median() drops exactly that value, so a
// failed run does not pull the figures down.
struct Sample {
    qint64 firstFrameMs = -1;
    qint64 mainWindowMs = -1;
    qint64 rssKb = -1;
};

// Starts one process and reads its "velstrom-timing <event> <epoch ms>" lines.
Sample measure(const QString &program, const QStringList &arguments, bool waitForMain, int settleMs)
{
    // A new home for each call, so no settings carry over from one run to the next. It is declared
    // before the process, which is therefore destroyed first, while its directories still exist.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELSTROM_STARTUP_TIMING"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("VELSTROM_INSTANCE_NAME"),
        QStringLiteral("velstrom-bench-%1").arg(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(env);
    // The timing lines are read from standard error alone; merging the channels could put ordinary
    // output in the middle of them.
    process.setProcessChannelMode(QProcess::SeparateChannels);

    Sample sample;
    // Wall-clock time, not a monotonic timer, because the child reports epoch milliseconds and the
    // two are subtracted. It is taken before start(), so the cost of creating the process counts
    // too.
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return sample;
    QByteArray pending;
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 30000) {
        // No event loop runs here, so this wait is what moves the child's output into the process
        // object. Its 50 ms bound also lets the time limit and the process state be checked when
        // nothing is printed.
        process.waitForReadyRead(50);
        pending += process.readAllStandardError();
        int newline = -1;
        // Only whole lines are taken out. A read may end in the middle of one, and that rest stays
        // in `pending` until the next read completes it.
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> parts = pending.left(newline).trimmed().split(' ');
            pending.remove(0, newline + 1);
            if (parts.size() != 3 || parts.at(0) != "velstrom-timing")
                continue;
            // With a start at 1000000 and a line ending in 1000180, the event lies 180 ms after
            // the start.
            const qint64 at = parts.at(2).toLongLong() - started;
            if (parts.at(1) == "splash-first-frame")
                sample.firstFrameMs = at;
            else if (parts.at(1) == "main-window")
                sample.mainWindowMs = at;
        }
        // The floor reports no main window, so its caller passes waitForMain as false; otherwise
        // each floor run would last the full 30 seconds.
        if (sample.firstFrameMs >= 0 && (!waitForMain || sample.mainWindowMs >= 0))
            break;
        // Checked after the parsing, so lines already read still count when the process has ended
        // early.
        if (process.state() != QProcess::Running)
            break;
    }
    // Idle: let timers, pages and caches settle, then read the resident set.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < settleMs && process.state() == QProcess::Running)
        process.waitForFinished(100);
    if (process.state() == QProcess::Running)
        sample.rssKb = residentKb(process.processId());
    // Neither program ends by itself here, so it is killed and then waited for, before the
    // temporary home is removed.
    process.kill();
    process.waitForFinished(3000);
    return sample;
}

// Works on its own copy, so sorting leaves the caller's list in run order. For an even count it
// takes the upper of the two middle values: 10, 20, 30, 40 gives 30. Without a valid sample the
// result is -1.
qint64 median(QList<qint64> values)
{
    values.removeAll(-1);
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the parser, which does not know --floor and would exit with an error, and
    // before the QCoreApplication, since runFloor() creates its own application object and only
    // one may exist.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--floor") == 0)
            return runFloor(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QStringLiteral("Runs of each (default 5)."), QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption appOption(QStringLiteral("velstrom"), QStringLiteral("The application binary."),
        QStringLiteral("path"), QStringLiteral(VELSTROM_APP_PATH));
    parser.addOption(runsOption);
    parser.addOption(appOption);
    parser.process(app);
    // Text that is not a number converts to 0, which the lower bound turns into one run.
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const QString self = QCoreApplication::applicationFilePath();
    const QString velstrom = parser.value(appOption);

    QList<qint64> floorFrame, floorRss, appFrame, appMain, appRss;
    for (int run = 0; run < runs; ++run) {
        // Interleaved, so both see the same machine load.
        const Sample floor = measure(self, {QStringLiteral("--floor")}, false, 1500);
        const Sample shell = measure(velstrom, {}, true, 4000);
        floorFrame << floor.firstFrameMs;
        floorRss << floor.rssKb;
        appFrame << shell.firstFrameMs;
        // The hold is taken off here, so a main window at 2650 ms counts as 250 ms. A missing
        // figure stays -1 for median() to drop.
        appMain << (shell.mainWindowMs >= 0 ? shell.mainWindowMs - 2400 : -1);
        appRss << shell.rssKb;
    }
    const qint64 floorMs = median(floorFrame);
    const qint64 splashMs = median(appFrame);
    const qint64 mainMs = median(appMain);
    // Integer division turns a missing -1 into 0, so an unread memory figure prints as 0 MB and
    // fails the check on the last line.
    const qint64 floorMb = median(floorRss) / 1024;
    const qint64 shellMb = median(appRss) / 1024;
    std::printf("runs: %d (medians)\n", runs);
    std::printf("floor:   first frame %5lld ms   resident %4lld MB\n", floorMs, floorMb);
    // Goals: the splash within 1.5 times the floor's first frame, the main
    // window within 300 ms of the boot hold, the idle shell under 80 MB.
    const qint64 splashGoalMs = floorMs * 3 / 2;
    // The goal is whole milliseconds: a floor of 101 ms gives 151. Without a floor figure the goal
    // is negative, so the result reads MISSED, and the ratio prints 0.00 instead of dividing.
    std::printf("velstrom: splash first frame %5lld ms (goal <= 1.5 x floor = %lld ms; ratio %.2f: %s)\n", splashMs,
        splashGoalMs, floorMs > 0 ? double(splashMs) / double(floorMs) : 0.0,
        splashMs >= 0 && splashMs <= splashGoalMs ? "met" : "MISSED");
    std::printf("velstrom: main window %5lld ms after the 2400 ms boot hold, counted from process start (goal <= 300 "
                "ms: %s)\n",
        mainMs, mainMs >= 0 && mainMs <= 300 ? "met" : "MISSED");
    // Signed in with every page alive: bench_shell_idle.
    std::printf("velstrom: resident %4lld MB at the first run's onboarding, 4 s after start (floor %lld MB)\n", shellMb,
        floorMb);
    // The exit status tells whether the application could be measured, not whether the goals were
    // met; a missed goal still returns 0.
    return splashMs >= 0 && shellMb > 0 ? 0 : 1;
}
