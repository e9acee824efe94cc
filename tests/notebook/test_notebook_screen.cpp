// The notebook screen's rules without a window: visits, the working copy and
// its 700 ms save (shortened here), the checklist save rules, menus, search,
// and that nothing typed is lost when the page is left or a change arrives.
#include "notebook_local_rig.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The cards' orders are 1 for c1 and 2 for c2, so c2 shows first. The word "tea" stands in one
// checklist item and "Quarterly" in one card of n2, which the search tests rely on. Notebook n2
// and its card lack times and colours, so loading has to cope with that too.
QJsonArray seedList()
{
    return QJsonDocument::fromJson(R"([
        {"id": "n1", "title": "Groceries", "coverColor": 4284246976, "modified": "2026-03-01T10:00:00.000000",
         "notes": [
            {"id": "c1", "type": "text", "title": "Recipe", "content": "Flour and eggs", "order": 1,
             "modified": "2026-03-01T10:00:00.000000"},
            {"id": "c2", "type": "checklist", "title": "Shop", "order": 2, "modified": "2026-03-01T10:00:00.000000",
             "items": [{"id": "i1", "text": "milk", "done": true}, {"id": "i2", "text": "tea", "done": false}]}
         ]},
        {"id": "n2", "title": "Work", "notes": [{"id": "w1", "type": "text", "content": "Quarterly plan", "order": 1}]}
    ])")
        .array();
}

// Serves both the rail and the grid, which share one model type. Ids come in row order, so a
// comparison checks the sorting and the filtering at once.
QStringList gridIds(const NotebookListModel &model)
{
    QStringList ids;
    for (const NotebookListModel::Row &row : model.rows())
        ids << row.id;
    return ids;
}

QStringList cardIds(const CardListModel &model)
{
    QStringList ids;
    for (const CardListModel::Row &row : model.rows())
        ids << row.id;
    return ids;
}

// Reads the stored JSON and not the editor's rows, so blank rows that were left out of a save are
// missing here as well.
QStringList itemTexts(const QJsonObject &card)
{
    QStringList texts;
    for (const QJsonValue &item : card.value(QStringLiteral("items")).toArray())
        texts << item.toObject().value(QStringLiteral("text")).toString();
    return texts;
}

// The list must be stored before the page is shown, since showing it starts the load. Loading ends
// later, so the event loop has to run until it does. The helper returns void because QTRY_VERIFY
// leaves the enclosing function without a value on a time-out.
void open(NotebookLocalRig &rig)
{
    rig.seed(seedList());
    rig.screen.setShown(true);
    QTRY_VERIFY(!rig.screen.loading());
}

} // namespace

// Each test builds its own rig, so no notebook, timer or clock setting carries over from one test
// to the next.
class TestNotebookScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Showing the page starts a visit: the first notebook opens by itself on its cards. The state
    // left behind, here n2 with a card in the editor, must not come back on the next visit.
    void aVisitOpensTheFirstNotebookAndStartsAfresh()
    {
        NotebookLocalRig rig;
        open(rig);
        QCOMPARE(rig.screen.view(), QStringLiteral("cards"));
        QCOMPARE(rig.screen.openNotebookId(), QStringLiteral("n1"));
        QCOMPARE(gridIds(*rig.screen.rail()), (QStringList {u"n1"_s, u"n2"_s}));
        QCOMPARE(cardIds(*rig.screen.cards()), (QStringList {u"c2"_s, u"c1"_s}));
        rig.screen.openNotebook(QStringLiteral("n2"));
        rig.screen.openCard(QStringLiteral("w1"));
        QCOMPARE(rig.screen.view(), QStringLiteral("editor"));
        rig.screen.setShown(false);
        rig.screen.setShown(true);
        QTRY_VERIFY(!rig.screen.loading());
        QCOMPARE(rig.screen.openNotebookId(), QStringLiteral("n1"));
        QCOMPARE(rig.screen.view(), QStringLiteral("cards"));
        QVERIFY(!rig.screen.hasWorkingCopy());
    }

    // Each edit restarts one timer, so a burst of typing ends in a single save carrying the last
    // values of all fields.
    void editsSaveOnceAfterTheQuietSpell()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.openCard(QStringLiteral("c1"));
        QCOMPARE(rig.screen.editorBody(), QStringLiteral("Flour and eggs"));
        // The spy starts after loading and opening are done, so what it counts comes from the
        // edits below.
        QSignalSpy revisions(&rig.store, &CrossNotesStore::revisionChanged);
        // The clock moves on by a minute so that the saved time differs from the time at which the
        // page was opened. It is a manual clock and does not move again, so models.now() below
        // equals the time of the save.
        rig.clock.advance(60'000);
        for (const char *typed : {"F", "Fl", "Flo", "Flour, sugar"})
            rig.screen.setEditorBody(QString::fromLatin1(typed));
        rig.screen.setEditorTitle(QStringLiteral("Cake"));
        QVERIFY(rig.screen.savePending());
        // Up to here the edits live in the working copy alone; the stored card must still hold the
        // old text.
        QCOMPARE(rig.storedCard("n1", "c1").value(u"content").toString(), QStringLiteral("Flour and eggs"));
        QTRY_VERIFY(!rig.screen.savePending());
        // Four body changes and one title change make one new revision. A save for each edit would
        // give five.
        QCOMPARE(revisions.size(), 1);
        const QJsonObject card = rig.storedCard("n1", "c1");
        QCOMPARE(card.value(u"content").toString(), QStringLiteral("Flour, sugar"));
        QCOMPARE(card.value(u"title").toString(), QStringLiteral("Cake"));
        QCOMPARE(card.value(u"modified").toString(), rig.models.now());
        // Saving a card also stamps the notebook that holds it with the same time.
        QCOMPARE(rig.storedNotebook("n1").value(u"modified").toString(), rig.models.now());
        // The reload after the save leaves the fields as typed.
        QCOMPARE(rig.screen.editorBody(), QStringLiteral("Flour, sugar"));
        QCOMPARE(rig.screen.cards()->rows().at(1).preview, QStringLiteral("Flour, sugar"));
    }

    void checklistRowsAreStoredByTheRules_data()
    {
        QTest::addColumn<QStringList>("rows"); // "" empty, "x" done
        QTest::addColumn<QStringList>("stored");
        // A blank row is dropped when it is the last one. In the middle it is kept, since it may
        // serve as a gap between items.
        QTest::newRow("last empty row skipped, middle kept")
            << QStringList {u"a"_s, u""_s, u"b"_s, u""_s} << QStringList {u"a"_s, u""_s, u"b"_s};
        QTest::newRow("last row of blanks skipped") << QStringList {u"a"_s, u"   "_s} << QStringList {u"a"_s};
        QTest::newRow("texts as typed") << QStringList {u" a "_s, u"b"_s} << QStringList {u" a "_s, u"b"_s};
        // A checklist is not stored without items: when no row remains after the rules, one empty
        // item is written.
        QTest::newRow("nothing left: one empty item") << QStringList {} << QStringList {u""_s};
        QTest::newRow("only an empty row: one empty item") << QStringList {u""_s} << QStringList {u""_s};
    }

    void checklistRowsAreStoredByTheRules()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, stored);
        NotebookLocalRig rig;
        open(rig);
        rig.screen.openCard(QStringLiteral("c2"));
        QCOMPARE(rig.screen.rows()->count(), 2);
        // Removed from the end backwards, so that the index of the remaining row does not shift
        // between the two calls.
        rig.screen.removeRow(1);
        rig.screen.removeRow(0);
        for (int i = 0; i < rows.size(); ++i) {
            // addRowAfter returns the index of the new row. With i = 0 the argument is -1, which
            // puts the row at the top; after that each new row follows the one before it.
            QCOMPARE(rig.screen.addRowAfter(i - 1), i);
            rig.screen.setRowText(i, rows.at(i));
        }
        // flushSave writes at once, so the test need not wait for the timer.
        QVERIFY(rig.screen.flushSave());
        const QJsonObject card = rig.storedCard("n1", "c2");
        QCOMPARE(itemTexts(card), stored);
        // Ids follow the positions of the working copy's items, new ones beyond.
        const QJsonArray items = card.value(u"items").toArray();
        // A null and an empty QString compare equal, so this also matches the expected list that
        // holds one empty text.
        const bool nothingLeft = stored == QStringList {QString()};
        // The first row was removed and typed anew, yet it gets "i1", because ids are matched by
        // position. The one empty item written for an empty checklist is a fresh one and must not
        // reuse that id.
        QCOMPARE(items.at(0).toObject().value(u"id").toString() == QStringLiteral("i1"), !nothingLeft);
        // The card had two items, so a third stored item has no position to take its id from and
        // needs a new one.
        if (items.size() > 2)
            QVERIFY(!QStringList({u"i1"_s, u"i2"_s}).contains(items.at(2).toObject().value(u"id").toString()));
        // Item i1 was stored as done. The new row at its position reuses the id but not the tick:
        // "done" comes from the row.
        QCOMPARE(items.at(0).toObject().value(u"done").toBool(), false);
    }

    void rowChangesRestartTheTimerButAnEmptyRowDoesNot()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.openCard(QStringLiteral("c2"));
        // Adding an empty row changes nothing worth saving yet, so the timer stays off until
        // something is ticked, typed or removed.
        QCOMPARE(rig.screen.addRowAfter(0), 1); // Enter in the first row: a row below it
        QCOMPARE(rig.screen.rows()->count(), 3);
        QVERIFY(!rig.screen.savePending());
        // The new row pushed "tea" from index 1 to index 2.
        rig.screen.setRowDone(2, true);
        QVERIFY(rig.screen.savePending());
        rig.screen.flushSave();
        // The blank row is stored this time, because "tea" follows it and it is not the last row.
        QCOMPARE(itemTexts(rig.storedCard("n1", "c2")), (QStringList {u"milk"_s, u""_s, u"tea"_s}));
        rig.screen.removeRow(1); // Backspace on the empty row
        QVERIFY(rig.screen.savePending());
        QTRY_VERIFY(!rig.screen.savePending());
        const QJsonArray items = rig.storedCard("n1", "c2").value(u"items").toArray();
        QCOMPARE(itemTexts(rig.storedCard("n1", "c2")), (QStringList {u"milk"_s, u"tea"_s}));
        // The tick set on "tea" at index 2 moved with it when the row above was removed.
        QCOMPARE(items.at(1).toObject().value(u"done").toBool(), true);
        // A text card has no rows to add.
        rig.screen.openCard(QStringLiteral("c1"));
        // On a checklist, -1 as the argument would add a row at the top and return 0. As a return
        // value, -1 means that no row was added.
        QCOMPARE(rig.screen.addRowAfter(-1), -1);
    }

    // The star does not wait for the timer. It flushes the whole working copy, so the title and
    // colour still waiting are written in the same step and no later save is left pending.
    void theFavouriteIsSavedAtOnceWithWhatWaits()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.openCard(QStringLiteral("c1"));
        rig.screen.setEditorTitle(QStringLiteral("Typed"));
        rig.screen.setEditorColor(3);
        rig.screen.toggleEditorFavorite();
        QVERIFY(!rig.screen.savePending());
        const QJsonObject card = rig.storedCard("n1", "c1");
        QCOMPARE(card.value(u"favorite").toBool(), true);
        QCOMPARE(card.value(u"title").toString(), QStringLiteral("Typed"));
        // setEditorColor takes an index into the palette, while the stored card holds the colour
        // value found there.
        QCOMPARE(card.value(u"color").toInteger(), NotebookModels::cardPalette.at(3));
        // The tile menu flips it through the stored card.
        rig.screen.toggleCardFavorite(QStringLiteral("c2"));
        QCOMPARE(rig.storedCard("n1", "c2").value(u"favorite").toBool(), true);
    }

    void leavingThePageSavesWhatWasJustTyped()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.openCard(QStringLiteral("c1"));
        rig.screen.setEditorBody(QStringLiteral("last keystrokes"));
        // The stored card is checked right after this call without running the event loop, so
        // hiding the page has to save before it returns.
        rig.screen.setShown(false);
        QCOMPARE(rig.storedCard("n1", "c1").value(u"content").toString(), QStringLiteral("last keystrokes"));
        QVERIFY(!rig.screen.savePending());
        // Switching notebooks or cards saves first too.
        rig.screen.setShown(true);
        QTRY_VERIFY(!rig.screen.loading());
        rig.screen.openCard(QStringLiteral("c1"));
        rig.screen.setEditorTitle(QStringLiteral("Before switching"));
        // The waiting title belongs to c1 in n1. It must be written before n2 replaces the open
        // notebook, or the edit would have no card left to go to.
        rig.screen.openNotebook(QStringLiteral("n2"));
        QCOMPARE(rig.storedCard("n1", "c1").value(u"title").toString(), QStringLiteral("Before switching"));
    }

    // Two changes meet: text waiting in the editor and a list saved from elsewhere. The reload
    // must not overwrite the editor, and the later save must not bring back the old list.
    void aWaitingEditSurvivesAChangeArrivingMeanwhile()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.openCard(QStringLiteral("c1"));
        rig.screen.setEditorBody(QStringLiteral("typing…"));
        // Another device renamed the other notebook; the store announces a new revision.
        QJsonArray changed = rig.store.localNotebooks();
        QJsonObject work = changed.at(1).toObject();
        work.insert(QStringLiteral("title"), QStringLiteral("Work (renamed)"));
        changed.replace(1, work);
        // This list still holds the old text of c1, because the typed text has not reached the
        // store. The screen refreshes its rail from it but keeps the working copy.
        rig.store.save(changed);
        QCOMPARE(rig.screen.editorBody(), QStringLiteral("typing…"));
        QCOMPARE(rig.screen.rail()->rows().at(1).title, QStringLiteral("Work (renamed)"));
        QTRY_VERIFY(!rig.screen.savePending());
        QCOMPARE(rig.storedCard("n1", "c1").value(u"content").toString(), QStringLiteral("typing…"));
        // The delayed save puts its card into the newest list. Written into the list from before
        // the change, it would have undone the rename.
        QCOMPARE(rig.storedNotebook("n2").value(u"title").toString(), QStringLiteral("Work (renamed)"));
    }

    // When the open notebook vanishes from the store, the view goes back to the grid. It does not
    // move on to the next notebook, as a new visit would.
    void aNotebookDeletedElsewhereClosesAndTheGridReturns()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.openCard(QStringLiteral("c1"));
        QJsonArray changed = rig.store.localNotebooks();
        changed.removeAt(0);
        rig.store.save(changed);
        QCOMPARE(rig.screen.view(), QStringLiteral("notebooks"));
        QVERIFY(rig.screen.openNotebookId().isEmpty());
        QVERIFY(!rig.screen.hasWorkingCopy());
        QCOMPARE(gridIds(*rig.screen.rail()), QStringList {u"n2"_s});
    }

    void menusAndDialogs()
    {
        NotebookLocalRig rig;
        open(rig);
        // Rename: blanks change nothing; a name is trimmed.
        rig.screen.renameNotebook(QStringLiteral("n2"), QStringLiteral("   "));
        QCOMPARE(rig.storedNotebook("n2").value(u"title").toString(), QStringLiteral("Work"));
        rig.screen.renameNotebook(QStringLiteral("n2"), QStringLiteral("  Office "));
        QCOMPARE(rig.storedNotebook("n2").value(u"title").toString(), QStringLiteral("Office"));

        // A new card goes first and opens in the editor; a blank title stays blank.
        rig.clock.advance(1000);
        rig.screen.addCard(QStringLiteral("checklist"));
        QCOMPARE(rig.screen.view(), QStringLiteral("editor"));
        // The seeded cards have the orders 1 and 2. The new card has to sort ahead of them, and it
        // is already the open one.
        QCOMPARE(rig.screen.cards()->rows().at(0).id, rig.screen.openCardId());
        QCOMPARE(rig.screen.editorTitle(), QStringLiteral("To-Do"));
        QCOMPARE(rig.screen.rows()->count(), 1);
        // "To-Do" is a default for new checklists alone. Clearing the title is an edit like any
        // other, and the save must not fill the default in again.
        rig.screen.setEditorTitle(QString());
        rig.screen.flushSave();
        QCOMPARE(rig.storedCard(u"n1"_s, rig.screen.openCardId()).value(u"title").toString(), QString());

        // Deleting the open card closes the editor and drops its waiting edit.
        const QString newCard = rig.screen.openCardId();
        rig.screen.setEditorTitle(QStringLiteral("doomed"));
        // The timer must be stopped along with the deletion. A waiting save that still ran could
        // write the deleted card back.
        rig.screen.deleteCard(newCard);
        QCOMPARE(rig.screen.view(), QStringLiteral("cards"));
        QVERIFY(!rig.screen.savePending());
        QVERIFY(rig.storedCard(u"n1"_s, newCard).isEmpty());

        // Deleting the open notebook returns to the grid and stays there.
        rig.screen.deleteNotebook(QStringLiteral("n1"));
        QCOMPARE(rig.screen.view(), QStringLiteral("notebooks"));
        QCOMPARE(gridIds(*rig.screen.rail()), QStringList {u"n2"_s});

        // A new notebook is numbered after the count, and opens.
        rig.screen.createNotebook();
        QCOMPARE(
            rig.storedNotebook(rig.screen.openNotebookId()).value(u"title").toString(), QStringLiteral("Notebook 2"));
        QCOMPARE(rig.screen.view(), QStringLiteral("cards"));
    }

    void newNotebooksAreNumberedByCountEvenWhenTheNameIsTaken()
    {
        NotebookLocalRig rig;
        QJsonArray list;
        for (int i = 0; i < 3; ++i)
            list = rig.service.addNotebook(list);
        // The titles were "Notebook 1" to "Notebook 3". Without the middle one two remain, and the
        // next number is 2 + 1 = 3 although that name is in use. Notebooks are told apart by id,
        // so equal titles do no harm.
        list = rig.service.deleteNotebook(list, NotebookModels::notebookId(list.at(1).toObject()));
        // Holds the list as it was passed in. The service returns a changed list instead of
        // altering its argument, so callers have to go on with the returned one.
        const QJsonArray before = list;
        list = rig.service.addNotebook(list);
        QCOMPARE(list.last().toObject().value(u"title").toString(), QStringLiteral("Notebook 3"));
        QCOMPARE(list.at(1).toObject().value(u"title").toString(), QStringLiteral("Notebook 3"));
        QCOMPARE(before.size(), 2); // the list passed in is left alone
        // The service has also stored the list it returned, so the two must be equal.
        QCOMPARE(rig.stored(), list);
    }

    void aSecondVisitKeepsTheStoresCopy()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.setShown(false);
        rig.screen.setShown(true);
        QTRY_VERIFY(!rig.screen.loading());
        QCOMPARE(gridIds(*rig.screen.rail()), (QStringList {u"n1"_s, u"n2"_s}));
        // What the cloud would be sent and received changes merged into.
        QCOMPARE(rig.store.localNotebooks().size(), 2);
    }

    void savesReachThePreferenceByThemselvesAndNothingIsLostOnClosing()
    {
        const QString path = temporaryPreferencesPath();
        Preferences prefs(path);
        // Parses the preference afresh on each call, which QTRY_COMPARE needs as it repeats the
        // call until the value fits. A preference not yet written reads as empty text and gives no
        // titles.
        const auto storedTitles = [&] {
            QStringList titles;
            const QJsonDocument stored
                = QJsonDocument::fromJson(prefs.string(CrossNotesStore::preferenceKey).value_or(QString()).toUtf8());
            for (const QJsonValue &notebook : stored.array())
                titles.append(notebook.toObject().value(u"title").toString());
            return titles;
        };
        {
            // The store lives in an inner block while the preferences live outside it, so the test
            // can destroy the store and then look at what it left behind.
            CrossNotesStore store(&prefs, nullptr, nullptr);
            QJsonArray list;
            for (int i = 1; i <= 5; ++i) {
                list.append(QJsonObject {{u"id"_s, QString::number(i)}, {u"title"_s, u"Notebook %1"_s.arg(i)}});
                // Saves follow each other without the event loop running in between. The lists
                // grow from one to five notebooks, so an earlier list written last would show too
                // few titles.
                store.save(list);
            }
            QTRY_COMPARE(storedTitles().size(), 5);
            QCOMPARE(storedTitles().last(), u"Notebook 5"_s);

            // Saved and closed before the encoding could end.
            list.append(QJsonObject {{u"id"_s, u"6"_s}, {u"title"_s, u"Last"_s}});
            store.save(list);
        }
        // No waiting here: once the store is destroyed, the last list must already be in the
        // preference.
        QCOMPARE(storedTitles().size(), 6);
        QCOMPARE(storedTitles().last(), u"Last"_s);
    }

    void searchFiltersCoversAndCards()
    {
        NotebookLocalRig rig;
        open(rig);
        // The query is trimmed and matched without regard to case, and it looks into card texts:
        // "Quarterly plan" is the content of a card, not a title.
        rig.screen.setSearchQuery(QStringLiteral("  QUARTERLY "));
        QCOMPARE(gridIds(*rig.screen.grid()), QStringList {u"n2"_s});
        // The search narrows the grid alone. The rail goes on listing every notebook.
        QCOMPARE(gridIds(*rig.screen.rail()), (QStringList {u"n1"_s, u"n2"_s}));
        rig.screen.setSearchQuery(QStringLiteral("tea"));
        QCOMPARE(gridIds(*rig.screen.grid()), QStringList {u"n1"_s});
        // The query stays in force in the notebook: only the checklist holds "tea".
        QCOMPARE(cardIds(*rig.screen.cards()), QStringList {u"c2"_s});
        rig.screen.setSearchQuery(QStringLiteral("groc"));
        QCOMPARE(gridIds(*rig.screen.grid()), QStringList {u"n1"_s});

        // A change shows at the next keystroke, whichever notebooks kept their prepared texts.
        rig.screen.setSearchQuery(QStringLiteral("tea"));
        // The rename happens while "tea" is the query, so n2 has to join the results without
        // another keystroke.
        rig.screen.renameNotebook(u"n2"_s, u"Tea plans"_s);
        QCOMPARE(gridIds(*rig.screen.grid()), (QStringList {u"n1"_s, u"n2"_s}));
        rig.screen.renameNotebook(u"n2"_s, u"Plans"_s);
        // The card in n2 says "plan", so a match for "plans" can come only from the new title.
        // Going back to "tea" then shows that the earlier title is forgotten.
        rig.screen.setSearchQuery(QStringLiteral("plans"));
        QCOMPARE(gridIds(*rig.screen.grid()), QStringList {u"n2"_s});
        rig.screen.setSearchQuery(QStringLiteral("tea"));
        QCOMPARE(gridIds(*rig.screen.grid()), QStringList {u"n1"_s});

        rig.screen.setSearchQuery(QString());
        QCOMPARE(gridIds(*rig.screen.grid()), (QStringList {u"n1"_s, u"n2"_s}));
    }

    // The search field's focus prepares the texts on a worker; a list that
    // changes before they arrive is searched as it is now, not as it was.
    void searchTextsPreparedOnAWorkerFollowTheLatestList()
    {
        NotebookLocalRig rig;
        open(rig);
        rig.screen.prepareSearch();
        // Renamed right after the worker was started, so the texts it prepares may stem from the
        // list with the old title.
        rig.screen.renameNotebook(u"n2"_s, u"Tea plans"_s);
        // Waiting blocks this thread, so a result handed over through the event loop cannot arrive
        // yet. The short wait that follows lets the loop deliver it before the query is set.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50); // the worker's result reaches the model
        rig.screen.setSearchQuery(QStringLiteral("tea"));
        QCOMPARE(gridIds(*rig.screen.grid()), (QStringList {u"n1"_s, u"n2"_s}));

        // Prepared for an unchanged list, the texts are the ones a keystroke would make.
        rig.screen.setSearchQuery(QString());
        rig.screen.prepareSearch();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50);
        rig.screen.setSearchQuery(QStringLiteral("QUARTERLY"));
        QCOMPARE(gridIds(*rig.screen.grid()), QStringList {u"n2"_s});
        rig.screen.setSearchQuery(QStringLiteral("groc"));
        QCOMPARE(gridIds(*rig.screen.grid()), QStringList {u"n1"_s});
    }

    // Wrong types are shown as well as they can be and are not repaired in the store. Here that
    // means numeric ids and titles, an unknown card kind, items that are no list, and a list
    // element that is no notebook.
    void oddStoredDataStillShows()
    {
        NotebookLocalRig rig;
        QJsonArray list = QJsonDocument::fromJson(R"([{"id": 12, "title": 5, "notes": [
            {"id": 3, "type": "drawing", "content": 7}, {"type": "checklist", "items": "none"}]}, "stray"])")
                              .array();
        // 5 * 1024 * 1024 gives 5,242,880 characters, enough to show that the list row is cut to
        // the preview limit while the editor holds the full text.
        QString huge(5 * 1024 * 1024, QLatin1Char('x'));
        list.append(QJsonObject {
            {u"id"_s, u"big"_s}, {u"notes"_s, QJsonArray {QJsonObject {{u"id"_s, u"b1"_s}, {u"content"_s, huge}}}}});
        rig.seed(list);
        rig.screen.setShown(true);
        QTRY_VERIFY(!rig.screen.loading());
        QCOMPARE(gridIds(*rig.screen.rail()), (QStringList {u"12"_s, u"big"_s}));
        QCOMPARE(rig.screen.rail()->rows().at(0).title, QStringLiteral("5"));
        QCOMPARE(rig.screen.cards()->count(), 2);
        rig.screen.openNotebook(QStringLiteral("big"));
        QCOMPARE(rig.screen.cards()->rows().at(0).preview.size(), CardListModel::previewLimit);
        rig.screen.openCard(QStringLiteral("b1"));
        QCOMPARE(rig.screen.editorBody().size(), huge.size());
        rig.screen.setEditorBody(huge + QLatin1Char('!'));
        rig.screen.flushSave();
        // One character was added to the body, so a stored size of 5,242,881 shows that saving did
        // not go through the shortened preview.
        QCOMPARE(rig.storedCard("big", "b1").value(u"content").toString().size(), huge.size() + 1);
        // Nothing stored was dropped on the way: the odd notebook is still there, as it was.
        QCOMPARE(rig.storedNotebook("12").value(u"title").toInteger(), 5);
    }

    void corruptLocalDataReadsAsNoNotebooks()
    {
        NotebookLocalRig rig;
        // Text that does not parse is treated like an empty list. With no first notebook to open,
        // the visit stays on the grid, and creating a notebook stores a valid list again.
        rig.prefs.setString(CrossNotesStore::preferenceKey, QStringLiteral("{not json"));
        rig.screen.setShown(true);
        QTRY_VERIFY(!rig.screen.loading());
        QCOMPARE(rig.screen.rail()->count(), 0);
        QCOMPARE(rig.screen.view(), QStringLiteral("notebooks"));
        rig.screen.createNotebook();
        QCOMPARE(rig.stored().size(), 1);
    }
};

// A core application is enough here: its event loop drives the save timer and delivers results
// from worker threads, and no window is needed.
QTEST_GUILESS_MAIN(TestNotebookScreen)
#include "test_notebook_screen.moc"
