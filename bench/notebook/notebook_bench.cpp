// Opening the notebook screen and searching it with 200 notebooks of 50
// cards each (10,000 cards): the first opening (the stored text decoded and
// migrated on worker threads, the rail, covers, cards and search index built),
// a later opening (the store's copy already decoded) and one keystroke of a
// typed query on the covers grid and in an open notebook, the search field
// having taken focus a moment before (200 ms). An opening is
// measured as the window feels it: the longest time the UI thread handled no
// events until the page was ready. Saving one change is measured the same way,
// locally and, signed in to the development cloud, with its push and the
// listener reading it back. Prints milliseconds; each must stay within one
// frame (16 ms).
#include "core/clock.h"
#include "core/preferences.h"
#ifdef VELSTROM_BENCH_WITH_CLOUD
#include "cloud/cloud_account.h"
#include "cloud/document_store.h"
#include "core/http_client.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/dev_cloud_project.h"
#include "fixtures/test_support.h"
#include "platform/memory_secret_store.h"

#include <QNetworkAccessManager>
#endif
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_service.h"
#include "notebook/notebook_shell_model.h"
#include "notebook/notebook_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace velstrom;

namespace {

struct Figures {
    double medianMs;
    double worstMs;
};

Figures measure(int runs, const std::function<void()> &before, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        before();
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

struct Opening {
    double longestStallMs;
    double readyMs;
    double worstStallMs = 0;
};

// Shows the page and runs the event loop until it is ready, watching for the
// longest spell without events (the frozen window a user would see).
Opening openAndWait(NotebookShellModel &screen)
{
    QElapsedTimer total;
    QElapsedTimer sinceEvents;
    double longest = 0;
    const auto tick = [&] {
        longest = std::max(longest, static_cast<double>(sinceEvents.nsecsElapsed()) / 1e6);
        sinceEvents.restart();
    };
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, tick);
    QEventLoop loop;
    QObject::connect(&screen, &NotebookShellModel::loadingChanged, &loop, [&] {
        if (!screen.loading())
            loop.quit();
    });
    total.start();
    sinceEvents.start();
    probe.start();
    screen.setShown(true);
    if (screen.loading())
        loop.exec();
    tick();
    return {longest, static_cast<double>(total.nsecsElapsed()) / 1e6};
}

// The longest spell without events while `act` runs and the event loop then
// settles for a while (a save's deferred writes land in that time).
double longestStallAround(const std::function<void()> &act, int settleMs)
{
    QElapsedTimer sinceEvents;
    double longest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(sinceEvents.nsecsElapsed()) / 1e6);
        sinceEvents.restart();
    });
    QEventLoop loop;
    QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    sinceEvents.start();
    probe.start();
    act();
    loop.exec();
    return longest;
}

Opening medianOpening(int runs, const std::function<void()> &before, NotebookShellModel *const &screen)
{
    QList<double> stalls;
    QList<double> ready;
    for (int i = 0; i < runs; ++i) {
        before();
        const Opening opening = openAndWait(*screen);
        stalls.append(opening.longestStallMs);
        ready.append(opening.readyMs);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(ready.begin(), ready.end());
    return {stalls.at(stalls.size() / 2), ready.at(ready.size() / 2), stalls.last()};
}

const QStringList words = {QStringLiteral("plan"), QStringLiteral("groceries"), QStringLiteral("meeting"),
    QStringLiteral("ideas"), QStringLiteral("trip"), QStringLiteral("budget"), QStringLiteral("review"),
    QStringLiteral("garden"), QStringLiteral("reading"), QStringLiteral("workout")};

QJsonArray notebooks(const QDateTime &now, int count = 200)
{
    QJsonArray list;
    for (int n = 0; n < count; ++n) {
        QJsonArray cards;
        for (int c = 0; c < 50; ++c) {
            const QString modified = NotebookTime::format(now.addSecs(-(n * 50 + c) * 60));
            QJsonObject card {{QStringLiteral("id"), QString::number(1'700'000'000'000'000LL + n * 100 + c)},
                {QStringLiteral("title"), words.at((n + c) % words.size()) + QStringLiteral(" %1").arg(c)},
                {QStringLiteral("color"), NotebookModels::cardPalette.at(c % 8)},
                {QStringLiteral("favorite"), c % 7 == 0}, {QStringLiteral("order"), 1'700'000'000'000LL + c},
                {QStringLiteral("created"), modified}, {QStringLiteral("modified"), modified}};
            if (c % 3 == 0) {
                QJsonArray items;
                for (int i = 0; i < 5; ++i)
                    items.append(QJsonObject {{QStringLiteral("id"), QString::number(i)},
                        {QStringLiteral("text"), words.at((c + i) % words.size()) + QStringLiteral(" item")},
                        {QStringLiteral("done"), i % 2 == 0}});
                card.insert(QStringLiteral("type"), QStringLiteral("checklist"));
                card.insert(QStringLiteral("content"), QString());
                card.insert(QStringLiteral("items"), items);
            } else {
                card.insert(QStringLiteral("type"), QStringLiteral("text"));
                card.insert(QStringLiteral("content"),
                    QStringLiteral("Notes on the %1 for week %2: follow up with the team, check the numbers and "
                                   "write the summary before Friday.")
                        .arg(words.at(c % words.size()))
                        .arg(n));
                card.insert(QStringLiteral("items"), QJsonArray());
            }
            cards.append(card);
        }
        list.append(QJsonObject {{QStringLiteral("id"), QString::number(1'600'000'000'000'000LL + n)},
            {QStringLiteral("title"), QStringLiteral("Notebook %1 %2").arg(n + 1).arg(words.at(n % words.size()))},
            {QStringLiteral("coverColor"), NotebookModels::coverPalette.at(n % 8)},
            {QStringLiteral("modified"), NotebookTime::format(now)}, {QStringLiteral("notes"), cards}});
    }
    return list;
}

#ifdef VELSTROM_BENCH_WITH_CLOUD
struct CloudRound {
    double medianStallMs = -1;
    double worstStallMs = -1;
    qsizetype localKiB = 0;
    int pushes = 0;
};

// Signed in against the development cloud with a store near the service's
// 1 MiB document limit (50 notebooks of 50 cards): one change saved, pushed
// after the push delay and read back by the document listener, all within
// the measured window.
CloudRound cloudRound(Clock &clock)
{
    CloudRound round;
    testing::DevCloudProcess cloud;
    if (!cloud.start())
        return round;
    QNetworkAccessManager nam;
    HttpClient http(&nam);
    MemorySecretStore secrets;
    const CloudEndpoints endpoints(testing::devCloudProject(cloud.origin()));
    CloudAccount account(&http, endpoints, &secrets, &clock);
    DocumentStore documents(&http, endpoints, &account);
    documents.setListenInterval(std::chrono::milliseconds(100));
    testing::runTask(account.signUp(QStringLiteral("notes@example.com"), QStringLiteral("bench-password")));

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("cloud.ini")));
    const QByteArray stored = QJsonDocument(notebooks(clock.now(), 50)).toJson(QJsonDocument::Compact);
    round.localKiB = stored.size() / 1024;
    prefs.setString(CrossNotesStore::preferenceKey, QString::fromUtf8(stored));
    NotebookModels models(&clock);
    CrossNotesStore store(&prefs, &documents, &account, CrossNotesStore::Options {std::chrono::milliseconds(100)});
    NotebookService service(&store, &models);
    QObject::connect(&store, &CrossNotesStore::pushed, [&] { ++round.pushes; });
    QJsonArray list = testing::runTask(service.load());
    store.startCloudSync();
    // The first push of the whole store, and the listener's first reads.
    longestStallAround([] {}, 3000);
    round.pushes = 0;

    const QString notebookId = NotebookModels::notebookId(list.at(10).toObject());
    QList<double> stalls;
    for (int i = 0; i < 7; ++i) {
        QJsonObject card = NotebookModels::cardsOf(list.at(10).toObject()).at(0).toObject();
        card.insert(QStringLiteral("favorite"), i % 2 == 0);
        stalls.append(longestStallAround([&] { list = service.updateCard(list, notebookId, card); }, 1500));
    }
    store.stopCloudSync();
    std::sort(stalls.begin(), stalls.end());
    round.medianStallMs = stalls.at(stalls.size() / 2);
    round.worstStallMs = stalls.last();
    return round;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    SystemClock clock;
    const QByteArray stored = QJsonDocument(notebooks(clock.now())).toJson(QJsonDocument::Compact);
    Preferences prefs(dir.filePath(QStringLiteral("bench.ini")));
    prefs.setString(CrossNotesStore::preferenceKey, QString::fromUtf8(stored));
    // Written to disk now, not by the settings' own flush during the first opening.
    prefs.sync();
    QCoreApplication::processEvents();

    NotebookModels models(&clock);
    std::unique_ptr<CrossNotesStore> store;
    std::unique_ptr<NotebookService> service;
    std::unique_ptr<NotebookShellModel> screen;
    const auto fresh = [&] {
        screen.reset();
        service.reset();
        store = std::make_unique<CrossNotesStore>(&prefs, nullptr, nullptr);
        service = std::make_unique<NotebookService>(store.get(), &models);
        screen = std::make_unique<NotebookShellModel>(service.get());
    };
    NotebookShellModel *shown = nullptr;
    const auto freshPage = [&] {
        fresh();
        // The last opening's watchers still hold that run's lists; freeing
        // them is not part of this opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shown = screen.get();
    };
    const Opening first = medianOpening(15, freshPage, shown);
    const Opening later = medianOpening(
        15, [&] { screen->setShown(false); }, shown);
    if (screen->loading() || screen->rail()->count() != 200)
        qFatal("the page did not show the stored notebooks");

    const QString typed = QStringLiteral("summary friday");
    const auto typeQuery = [&](const QString &view) {
        double worst = 0;
        double sum = 0;
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            const Figures key = measure(
                9, [&] { screen->setSearchQuery(QString()); }, [&] { screen->setSearchQuery(typed.left(n)); });
            worst = std::max(worst, key.worstMs);
            sum += key.medianMs;
        }
        Q_UNUSED(view);
        return Figures {sum / static_cast<double>(typed.size()), worst};
    };
    screen->setShown(false);
    screen->setShown(true);
    screen->showNotebooks();
    // The search field takes focus; the first keystroke comes a moment later.
    screen->prepareSearch();
    longestStallAround([] {}, 200);
    const Figures grid = typeQuery(QStringLiteral("notebooks"));
    screen->openNotebook(screen->rail()->rows().at(100).id);
    const Figures cards = typeQuery(QStringLiteral("cards"));
    screen->setSearchQuery(QStringLiteral("summary"));
    const int shownCovers = screen->grid()->count();

    // Marking a card as a favourite saves the whole list at once.
    QList<double> saves;
    const QString favouriteCard = screen->cards()->rows().at(0).id;
    for (int i = 0; i < 7; ++i)
        saves.append(longestStallAround([&] { screen->toggleCardFavorite(favouriteCard); }, 300));
    std::sort(saves.begin(), saves.end());

    out << "stored text: " << stored.size() / 1024 << " KiB, 200 notebooks x 50 cards\n";
    out << "first opening (decode, migrate, models, index): longest UI-thread stall, median " << first.longestStallMs
        << " ms, worst " << first.worstStallMs << " ms; ready after " << first.readyMs << " ms\n";
    out << "later opening (decoded copy kept): longest UI-thread stall, median " << later.longestStallMs
        << " ms, worst " << later.worstStallMs << " ms; ready after " << later.readyMs << " ms\n";
    out << "search keystroke, covers grid: mean of medians " << grid.medianMs << " ms, worst " << grid.worstMs
        << " ms\n";
    out << "search keystroke, open notebook: mean of medians " << cards.medianMs << " ms, worst " << cards.worstMs
        << " ms (" << shownCovers << " covers match \"summary\")\n";
    out << "saving one change (whole list stored): longest UI-thread stall, median " << saves.at(saves.size() / 2)
        << " ms, worst " << saves.last() << " ms (" << (saves.at(saves.size() / 2) < 16 ? "within" : "OVER")
        << " one frame, 16 ms)\n";
#ifdef VELSTROM_BENCH_WITH_CLOUD
    const CloudRound round = cloudRound(clock);
    if (round.medianStallMs < 0)
        qFatal("the development cloud did not start");
    out << "signed in, one change saved, pushed and read back (" << round.localKiB << " KiB, 50 notebooks x 50 cards, "
        << round.pushes << " pushes): longest UI-thread stall, median " << round.medianStallMs << " ms, worst "
        << round.worstStallMs << " ms (" << (round.medianStallMs < 16 ? "within" : "OVER") << " one frame, 16 ms)\n";
#endif
    const bool ok = first.longestStallMs < 16 && later.longestStallMs < 16 && grid.medianMs < 16 && cards.medianMs < 16;
    out << (ok ? "openings and keystrokes within one frame (16 ms)\n"
               : "openings or keystrokes OVER one frame (16 ms)\n");
    return ok ? 0 : 1;
}
