// Per-frame work of the home feed and the library search: builds the feed
// from 1,000 log lines and 1,000 history entries, and filters a 5,000-game
// library once per keystroke of a typed query (over the search names the page
// prepares once per catalog list, timed apart). Prints milliseconds per run.
#include "desktop/dashboard/activity_feed_items.h"
#include "desktop/dashboard/recent_launch_items.h"
#include "desktop/library/library_filter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <functional>

using namespace velstrom;

namespace {

struct Figures {
    double medianMs;
    double worstMs;
};

Figures measure(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QDateTime now = QDateTime::currentDateTime();

    ActivitySnapshot snapshot;
    const QStringList titles = {QStringLiteral("Launch"), QStringLiteral("Clipboard"), QStringLiteral("Screenshot"),
        QStringLiteral("Lock"), QStringLiteral("Files")};
    for (int i = 0; i < 1000; ++i) {
        const QString stamp = now.addSecs(-i * 600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QString line = u'[' + stamp + QStringLiteral("] ") + titles.at(i % titles.size())
            + QStringLiteral(" | detail %1").arg(i);
        if (i % 3 == 0)
            line += QStringLiteral(" ||src=phone||away=%1").arg(i % 2);
        snapshot.activityLogs.append(line);
        snapshot.sessionHistory.append(QJsonObject {{QStringLiteral("game"), QStringLiteral("Game %1").arg(i)},
            {QStringLiteral("timestamp"), now.addSecs(-i * 900).toString(Qt::ISODate)}});
    }
    // The sessions page shows up to 40 items; a limit above the input size
    // makes every line and entry go through parsing and the windows.
    const Figures feed40 = measure(50, [&] { ActivityFeedItems::build(snapshot, 40, now); });
    const Figures feedAll = measure(20, [&] { ActivityFeedItems::build(snapshot, 5000, now); });
    const Figures recent = measure(50, [&] { RecentLaunchItems::list({}, {}, 5, snapshot.sessionHistory, now); });

    QJsonArray games;
    for (int i = 0; i < 5000; ++i)
        games.append(QJsonObject {{QStringLiteral("id"), QString::number(i)},
            {QStringLiteral("name"), QStringLiteral("Library Title %1 Edition").arg(i)},
            {QStringLiteral("launcher"), QStringLiteral("steam")}});
    const QString typed = QStringLiteral("title 42");
    // The page prepares the names once per catalog list; a keystroke only searches them.
    const Figures prepare = measure(20, [&] { LibraryFilter::searchNames(games); });
    const QStringList names = LibraryFilter::searchNames(games);
    double worstKey = 0;
    double sumKey = 0;
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        const Figures key = measure(20, [&] { LibraryFilter::matching(names, typed.left(n)); });
        worstKey = std::max(worstKey, key.worstMs);
        sumKey += key.medianMs;
    }

    out << "feed, limit 40 (1,000 log lines + 1,000 history): median " << feed40.medianMs << " ms, worst "
        << feed40.worstMs << " ms\n";
    out << "feed, every item (1,000 log lines + 1,000 history): median " << feedAll.medianMs << " ms, worst "
        << feedAll.worstMs << " ms\n";
    out << "recent launches (1,000 history): median " << recent.medianMs << " ms, worst " << recent.worstMs << " ms\n";
    out << "search names of 5,000 games, prepared per catalog list: median " << prepare.medianMs << " ms, worst "
        << prepare.worstMs << " ms\n";
    out << "filter 5,000 games per keystroke: mean of medians " << sumKey / typed.size() << " ms, worst " << worstKey
        << " ms\n";
    const bool ok = feedAll.medianMs < 16 && feed40.medianMs < 16 && sumKey / typed.size() < 16;
    out << (ok ? "within one frame (16 ms)\n" : "OVER one frame (16 ms)\n");
    return ok ? 0 : 1;
}
