/*
 * Drives the list model through changes of filter and source and checks the signals a view would
 * get, not just the final rows. A source array and a list of positions in it go to show(), which
 * answers whether the shown rows changed. Narrowing or widening over one source must come out as
 * removed, inserted or redrawn rows, while a changed shown entry in a new source is expected to
 * cause a reset.
 */
#include "desktop/library/library_filter.h"
#include "desktop/library/library_items_model.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace velstrom;

namespace {

// A name's place in the list is its entry's position in the array, so the tests can look up
// expected names by the same numbers they pass to show().
QJsonArray catalog(const QStringList &names)
{
    QJsonArray list;
    for (const QString &name : names)
        list.append(QJsonObject {{QStringLiteral("name"), name}});
    return list;
}

// [first, last] rows of each signal of one kind, in order.
using Runs = QList<std::pair<int, int>>;

QStringList shownNames(const LibraryItemsModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row), LibraryItemsModel::EntryRole).toMap().value(u"name"_qs).toString();
    return names;
}

} // namespace

class TestLibraryItemsModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Typing and deleting a query changes rows in place; the model stays
    // consistent for a view at every step and shows what the filter matches.
    void keystrokesChangeRowsInPlace()
    {
        QStringList names;
        // Multiples of 3 become Frozen, the rest Crimson: 100 and 200 entries. "frozen 12" then
        // matches 12, 120, 123, 126 and 129, while "frozen 299" matches nothing because 299 is a
        // Crimson entry, so the steps also pass through an empty list.
        for (int i = 0; i < 300; ++i)
            names << QStringLiteral("%1 %2").arg(i % 3 == 0 ? u"Frozen"_qs : u"Crimson"_qs).arg(i);
        const QJsonArray source = catalog(names);
        LibraryItemsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy rewritten(&model, &QAbstractItemModel::dataChanged);

        QVERIFY(model.show(source, LibraryFilter::matching(source, {})));
        QCOMPARE(model.count(), 300);
        // The first fill may be a reset, so it is dropped from the count; the check for zero at
        // the end covers only the query steps.
        resets.clear();

        for (const QString &query : {u"f"_qs, u"frozen 1"_qs, u"frozen 12"_qs, u"frozen 1"_qs, u"f"_qs, u"c"_qs, u""_qs,
                 u"crimson 29"_qs, u"crimson 2"_qs, u"frozen 299"_qs, u""_qs}) {
            const QList<int> rows = LibraryFilter::matching(source, query);
            model.show(source, rows);
            QStringList expected;
            for (int row : rows)
                expected << names.at(row);
            QCOMPARE(shownNames(model), expected);
            // The model tester reports its failures without leaving this function, so the loop has
            // to stop here itself at the first bad step.
            if (QTest::currentTestFailed())
                return;
        }
        // Whatever the step, the view never started afresh.
        QVERIFY(!removed.isEmpty());
        QVERIFY(!inserted.isEmpty());
        QVERIFY(!rewritten.isEmpty());
        QCOMPARE(resets.size(), 0);
    }

    // A step that would drop or build many of the cards in view refills them
    // in place instead; only the rows whose entry changed are drawn again.
    void aStepMovesRowsOrRefillsThem_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<Runs>("expectedRemoved");
        QTest::addColumn<Runs>("expectedInserted");
        QTest::addColumn<Runs>("expectedRedrawn");

        QList<int> fifty;
        for (int i = 0; i < 50; ++i)
            fifty << i;
        const QList<int> everyTenth {0, 10, 20, 30, 40};
        QList<int> withoutThird = fifty;
        withoutThird.removeAt(3);
        QList<int> sixty = fifty;
        for (int i = 50; i < 60; ++i)
            sixty << i;
        QList<int> tailThinned = sixty; // changes only past the leading rows
        Runs tailRemoved;
        // Going from the last row down keeps every lower position equal to its row number, so i
        // serves as both index and expected row. The model is expected to report the single rows
        // in this same back-to-front order.
        for (int i = 59; i >= LibraryItemsModel::leadingRows; i -= 2) {
            tailThinned.removeAt(i);
            tailRemoved.append({i, i});
        }

        // Entry 3 goes, so rows 3 to 48 now hold entries 4 to 49 and row 49 is left over: one
        // removal at the end and one redraw.
        QTest::newRow("one entry in view goes: refilled")
            << fifty << withoutThird << Runs {{49, 49}} << Runs {} << Runs {{3, 48}};
        QTest::newRow("changes past the leading rows: moved")
            << sixty << tailThinned << tailRemoved << Runs {} << Runs {};
        // Few runs, but 45 of the leading rows go: the cards are refilled.
        QTest::newRow("narrowing to every tenth: refilled")
            << fifty << everyTenth << Runs {{5, 49}} << Runs {} << Runs {{1, 4}};
        // Rows 1 to 4 held entries 10 to 40 and now hold 1 to 4; row 0 keeps entry 0 and is not
        // redrawn, and the 45 missing rows are added at the end.
        QTest::newRow("widening back: refilled") << everyTenth << fifty << Runs {} << Runs {{5, 49}} << Runs {{1, 4}};
    }

    void aStepMovesRowsOrRefillsThem()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(Runs, expectedRemoved);
        QFETCH(Runs, expectedInserted);
        QFETCH(Runs, expectedRedrawn);
        QStringList names;
        for (int i = 0; i < 60; ++i)
            names << QStringLiteral("Game %1").arg(i);
        const QJsonArray source = catalog(names);
        LibraryItemsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.show(source, before);

        Runs removed;
        Runs inserted;
        Runs redrawn;
        // Connected only after the first show(), so the lists hold the signals of the tested step
        // alone, in the order they came.
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first, int last) {
            removed.append({first, last});
        });
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
            inserted.append({first, last});
        });
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &first, const QModelIndex &last) {
            redrawn.append({first.row(), last.row()});
        });
        QVERIFY(model.show(source, after));

        QCOMPARE(removed, expectedRemoved);
        QCOMPARE(inserted, expectedInserted);
        QCOMPARE(redrawn, expectedRedrawn);
        QStringList expected;
        for (int row : after)
            expected << names.at(row);
        QCOMPARE(shownNames(model), expected);
    }

    void aPollWithTheSameEntriesChangesNothing()
    {
        const QJsonArray first = catalog({u"Hades"_qs, u"Portal 2"_qs, u"Tetris"_qs});
        LibraryItemsModel model;
        model.show(first, {0, 2});
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &LibraryItemsModel::countChanged);

        // A fresh copy of the same list, and one where only a hidden entry changed.
        const QJsonArray copy = catalog({u"Hades"_qs, u"Portal 2"_qs, u"Tetris"_qs});
        QVERIFY(!model.show(copy, {0, 2}));
        const QJsonArray hiddenChanged = catalog({u"Hades"_qs, u"Portal"_qs, u"Tetris"_qs});
        QVERIFY(!model.show(hiddenChanged, {0, 2}));
        QCOMPARE(resets.size(), 0);

        // A shown entry that changed is redrawn, from the new list.
        const QJsonArray renamed = catalog({u"Hades II"_qs, u"Portal"_qs, u"Tetris"_qs});
        QVERIFY(model.show(renamed, {0, 2}));
        // Row 0 has a new name, which costs a reset; there are still two rows, so countChanged
        // stays silent.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(counts.size(), 0);
        QCOMPARE(shownNames(model), (QStringList {u"Hades II"_qs, u"Tetris"_qs}));
        // Row 5 is past the shown rows and yields an empty object.
        QCOMPARE(model.entryAt(5), QJsonObject());
    }
};

QTEST_GUILESS_MAIN(TestLibraryItemsModel)
#include "test_library_items_model.moc"
