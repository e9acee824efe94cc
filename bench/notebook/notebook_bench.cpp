// Opening the notebook screen and searching it with 200 notebooks of 50
// cards each (10,000 cards): the first opening (the stored text decoded,
// migrated, the rail, covers, cards and search index built), a later opening
// (the store's copy already decoded) and one keystroke of a typed query on the
// covers grid and in an open notebook. Prints milliseconds; each must stay
// within one frame (16 ms).
#include "core/clock.h"
#include "core/preferences.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_service.h"
#include "notebook/notebook_shell_model.h"
#include "notebook/notebook_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>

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

const QStringList words = {QStringLiteral("plan"), QStringLiteral("groceries"), QStringLiteral("meeting"),
    QStringLiteral("ideas"), QStringLiteral("trip"), QStringLiteral("budget"), QStringLiteral("review"),
    QStringLiteral("garden"), QStringLiteral("reading"), QStringLiteral("workout")};

QJsonArray notebooks(const QDateTime &now)
{
    QJsonArray list;
    for (int n = 0; n < 200; ++n) {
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
    const auto openPage = [&] {
        screen->setShown(true);
        if (screen->loading())
            qFatal("the local load did not finish at once");
    };
    const Figures first = measure(15, fresh, openPage);
    fresh();
    store->localNotebooks();
    const Figures later = measure(
        15, [&] { screen->setShown(false); }, openPage);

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
    const Figures grid = typeQuery(QStringLiteral("notebooks"));
    screen->openNotebook(screen->rail()->rows().at(100).id);
    const Figures cards = typeQuery(QStringLiteral("cards"));
    screen->setSearchQuery(QStringLiteral("summary"));
    const int shownCovers = screen->grid()->count();

    out << "stored text: " << stored.size() / 1024 << " KiB, 200 notebooks x 50 cards\n";
    out << "first opening (decode, migrate, models, index): median " << first.medianMs << " ms, worst " << first.worstMs
        << " ms\n";
    out << "later opening (decoded copy kept): median " << later.medianMs << " ms, worst " << later.worstMs << " ms\n";
    out << "search keystroke, covers grid: mean of medians " << grid.medianMs << " ms, worst " << grid.worstMs
        << " ms\n";
    out << "search keystroke, open notebook: mean of medians " << cards.medianMs << " ms, worst " << cards.worstMs
        << " ms (" << shownCovers << " covers match \"summary\")\n";
    const bool ok = first.medianMs < 16 && later.medianMs < 16 && grid.medianMs < 16 && cards.medianMs < 16;
    out << (ok ? "within one frame (16 ms)\n" : "OVER one frame (16 ms)\n");
    return ok ? 0 : 1;
}
