// What the user waits for in the signed-in application: the whole
// application in this process (the real start-up sequence, window and pages)
// against the development cloud and an agent simulator with a 5,000-game
// library. It times, from the change to the window's next frame on screen:
//  - opening each page from the sidebar, first and second time;
//  - each keystroke typed into the library's search, until the grid has laid
//    out and drawn the matching games again.
// The goal for each is one frame (16 ms).
//
//   bench_shell_interaction [--games 5000]
#include "bench_support.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "fixtures/quick_window_driver.h"
#include "signed_in_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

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

constexpr double frameMs = 16.0;

int fail(const QString &message)
{
    std::fprintf(stderr, "bench_shell_interaction: %s\n", qPrintable(message));
    return 1;
}

// Where the time of one change went, in milliseconds from its start.
struct FrameTiming {
    double changed = -1; // the change itself returned (models updated)
    double synchronizing = -1; // the frame's polish and layout done, its sync starting
    double swapped = -1; // the frame is on screen
};

// Times `change` to the end of the next frame the window puts on screen (its
// polish, layout, sync and render included); swapped is -1 when none came.
FrameTiming timeToNextFrame(QQuickWindow *window, const std::function<void()> &change)
{
    std::atomic<qint64> syncAt {-1};
    std::atomic<qint64> swappedAt {-1};
    QElapsedTimer clock;
    const auto first = [&clock](std::atomic<qint64> &at) {
        qint64 none = -1;
        at.compare_exchange_strong(none, clock.nsecsElapsed());
    };
    const QMetaObject::Connection sync = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [&] { first(syncAt); }, Qt::DirectConnection);
    const QMetaObject::Connection swap = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { first(swappedAt); }, Qt::DirectConnection);
    FrameTiming timing;
    clock.start();
    change();
    timing.changed = double(clock.nsecsElapsed()) / 1e6;
    window->update(); // a change that draws nothing new still gets its frame
    waitFor([&] { return swappedAt.load() >= 0; }, 2000);
    QObject::disconnect(sync);
    QObject::disconnect(swap);
    const auto ms = [](qint64 ns) { return ns >= 0 ? double(ns) / 1e6 : -1.0; };
    timing.synchronizing = ms(syncAt.load());
    timing.swapped = ms(swappedAt.load());
    // Let the frame's aftermath (cards entering, loads kicked off) settle before the next change.
    idleFor(800);
    return timing;
}

double msToNextFrame(QQuickWindow *window, const std::function<void()> &change)
{
    return timeToNextFrame(window, change).swapped;
}

int shownGames(QObject *libraryModel)
{
    const auto *items = libraryModel->property("items").value<QObject *>();
    return items ? items->property("count").toInt() : -1;
}

struct Summary {
    double median = -1;
    double worst = -1;
};

Summary summarize(QList<double> times)
{
    times.removeAll(-1);
    if (times.isEmpty())
        return {};
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

const char *verdict(const Summary &summary)
{
    return summary.worst >= 0 && summary.worst <= frameMs ? "met" : "MISSED";
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Page opening and library search times of the signed-in shell."));
    parser.addHelpOption();
    const QCommandLineOption gamesOption(QStringLiteral("games"),
        QStringLiteral("Games in the library besides the simulator's own five (default 5000)."), QStringLiteral("n"),
        QStringLiteral("5000"));
    parser.addOption(gamesOption);
    parser.process(app);
    const int games = parser.value(gamesOption).toInt();
    if (games < 0)
        return fail(QStringLiteral("--games must not be negative"));

    SignedInApp signedIn;
    if (!signedIn.start({QStringLiteral("--steady"), QStringLiteral("--extra-games"), QString::number(games)},
            QStringLiteral("interaction")))
        return fail(signedIn.error());
    QQuickWindow *window = signedIn.window;
    window->resize(1280, 800);
    DesktopShell &shell = signedIn.state.desktop->shell();
    std::printf("signed in as %s\n", qPrintable(signedIn.email));

    // Every page is built with the shell; wait for the library to hold the whole catalog.
    QQuickItem *search = nullptr;
    QObject *libraryPage = nullptr;
    const int expectedGames = games + 5;
    const bool loaded = waitFor(
        [&] {
            QQuickItem *loader = testing::itemNamed(window->contentItem(), QStringLiteral("page_games@en"));
            libraryPage = loader ? loader->property("item").value<QObject *>() : nullptr;
            QObject *model = libraryPage ? libraryPage->property("model").value<QObject *>() : nullptr;
            auto *pageItem = qobject_cast<QQuickItem *>(libraryPage);
            search = pageItem ? testing::itemNamed(pageItem, QStringLiteral("catalogSearch")) : nullptr;
            return model && search && shownGames(model) == expectedGames;
        },
        30000);
    if (!loaded)
        return fail(QStringLiteral("the library did not show the simulator's %1 games").arg(expectedGames));
    idleFor(3000); // first loads of the pages settle

    // The floor: a frame of the same window with nothing changed.
    QList<double> idleFrames;
    for (int i = 0; i < 10; ++i)
        idleFrames.append(msToNextFrame(window, [] {}));
    const Summary floor = summarize(idleFrames);

    // Opening each page from the sidebar, twice: the first time lays it out for the first time.
    const QStringList keys = shell.pageKeys();
    QList<double> firstOpen;
    QList<double> reopen;
    std::printf("\npage                 first open   second open (ms)\n");
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < keys.size(); ++index) {
            const int away = index == 0 ? 1 : 0; // start each from another page
            shell.navigateTo(away);
            idleFor(400);
            const double ms = msToNextFrame(window, [&] { shell.navigateTo(index); });
            (pass == 0 ? firstOpen : reopen).append(ms);
        }
    }
    for (int index = 0; index < keys.size(); ++index) {
        std::printf("%-20s %10.1f %13.1f\n", qPrintable(keys.at(index).section(QLatin1Char('@'), 0, 0)),
            firstOpen.value(index), reopen.value(index));
    }
    const Summary first = summarize(firstOpen);
    const Summary again = summarize(reopen);

    // Typing into the library search and deleting it again, one keystroke at a time.
    shell.navigateToValue(QStringLiteral("games"));
    idleFor(600);
    const QString query = QStringLiteral("frozen tide 4");
    QList<double> keystrokes;
    QList<int> shown;
    QObject *model = libraryPage->property("model").value<QObject *>();
    QList<int> lengths;
    for (int length = 1; length <= query.size(); ++length)
        lengths.append(length);
    for (int length = query.size() - 1; length >= 0; --length)
        lengths.append(length);
    std::printf("\nsearch text          games shown   on screen (ms; of which models, layout)\n");
    for (const int length : lengths) {
        const FrameTiming timing = timeToNextFrame(window, [&] { search->setProperty("text", query.left(length)); });
        keystrokes.append(timing.swapped);
        shown.append(shownGames(model));
        std::printf("%-20s %11d %8.1f %8.1f %8.1f\n", qPrintable(u'"' + query.left(length) + u'"'), shown.last(),
            timing.swapped, timing.changed, timing.synchronizing - timing.changed);
    }
    const Summary typing = summarize(keystrokes);
    const auto [fewest, most] = std::minmax_element(shown.cbegin(), shown.cend());

    std::printf("\nfloor, a frame with nothing changed: median %.1f ms, worst %.1f ms\n", floor.median, floor.worst);
    const auto ratio
        = [&floor](const Summary &summary) { return floor.median > 0 ? summary.median / floor.median : 0; };
    std::printf("ratios of the medians to the floor: page first time %.2f, again %.2f, keystroke %.2f\n", ratio(first),
        ratio(again), ratio(typing));
    std::printf("opening a page, first time: median %.1f ms, worst %.1f ms (goal: one frame, %.0f ms: %s)\n",
        first.median, first.worst, frameMs, verdict(first));
    std::printf("opening a page, again:      median %.1f ms, worst %.1f ms (goal: one frame, %.0f ms: %s)\n",
        again.median, again.worst, frameMs, verdict(again));
    std::printf("library search keystroke over %d games, to the grid drawn again: median %.1f ms, worst %.1f ms "
                "(%d to %d games shown; goal: one frame, %.0f ms: %s)\n",
        expectedGames, typing.median, typing.worst, shown.isEmpty() ? 0 : *fewest, shown.isEmpty() ? 0 : *most, frameMs,
        verdict(typing));
    return 0;
}
