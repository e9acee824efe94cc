// The stored form of notebooks: new records, migration of older data, card
// order, previews and counts, and the merge of two copies by score.
#include "core/clock.h"
#include "notebook/card_list_model.h"
#include "notebook/notebook_list_model.h"
#include "notebook/notebook_merge.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_time.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velstrom;

namespace {

// fromJson gives a null document for malformed text, and object() on that gives an empty object. A
// slip in a JSON literal therefore shows up as missing keys in a later comparison, not as a parse
// error.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Works like the helper above for a top-level list: text that is malformed or holds an object at
// the top gives an empty array.
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Ids are read through idText, so a stored number 7 and a stored text "7" both come out as "7".
// The tests can compare order and membership without regard to how an id was stored.
QStringList idsOf(const QJsonArray &list)
{
    QStringList ids;
    for (const QJsonValue &value : list)
        ids << NotebookModels::idText(value.toObject().value(QStringLiteral("id")));
    return ids;
}

// A card modified at `ms` since the epoch (local time text).
QJsonObject cardAt(const char *id, qint64 ms)
{
    // The time is written by NotebookTime::format, the form that parseMs reads back, so a test can
    // work out a score from `ms` alone.
    return QJsonObject {{QStringLiteral("id"), QString::fromUtf8(id)},
        {QStringLiteral("modified"), NotebookTime::format(QDateTime::fromMSecsSinceEpoch(ms))}};
}

// No notebook time or cover colour is set, so two copies built here with the same id differ in
// title and cards alone.
QJsonObject notebook(const char *id, const char *title, const QJsonArray &cards)
{
    return QJsonObject {{QStringLiteral("id"), QString::fromUtf8(id)},
        {QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("notes"), cards}};
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data runs first
// and fills the table for the slot of the same name without that ending, which then runs once per
// row.
class TestNotebookModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One models object makes every record here, because the ids have to differ across notebooks,
    // cards and checklist items, not just within one kind.
    void newRecordsHaveTheirDefaultsAndUniqueIds()
    {
        ManualClock clock;
        int draws = 0;
        // The random source is replaced by a fixed draw: 5 % bound is 5 for a bound above 5, so
        // both palettes must give their entry 5. The counter shows how many times a draw was asked
        // for.
        NotebookModels models(&clock, [&](int bound) {
            ++draws;
            return 5 % bound;
        });
        const QJsonObject book = models.newNotebook(QStringLiteral("Trips"));
        QCOMPARE(book.value(u"coverColor").toInteger(), NotebookModels::coverPalette.at(5));
        QCOMPARE(book.value(u"notes").toArray().size(), 0);
        QCOMPARE(book.value(u"modified").toString(), NotebookTime::format(clock.now()));

        const QJsonObject list = models.newChecklistCard();
        QCOMPARE(list.value(u"type").toString(), QStringLiteral("checklist"));
        QCOMPARE(list.value(u"title").toString(), QStringLiteral("To-Do"));
        // A new card takes the clock's milliseconds as its order. Cards are shown by descending
        // order, so a new one lands ahead of cards with small, position-based orders.
        QCOMPARE(list.value(u"order").toInteger(), clock.nowMs());
        QCOMPARE(list.value(u"color").toInteger(), NotebookModels::cardPalette.at(5));
        QCOMPARE(list.value(u"items").toArray().size(), 1);
        const QJsonObject item = list.value(u"items").toArray().at(0).toObject();
        QCOMPARE(item.value(u"text").toString(), QString());
        // The fallback passed to toBool is true, so a missing "done" key would fail here. The key
        // must really be stored as false.
        QCOMPARE(item.value(u"done").toBool(true), false);

        // The clock did not move: ids still differ and grow, from microseconds.
        const QString cardId = list.value(u"id").toString();
        const QString itemId = item.value(u"id").toString();
        QVERIFY(cardId != itemId);
        // With the clock standing still, the notebook got nowMs * 1000 and the card the next
        // number up. This also fixes the order of the calls: the card draws its id before its
        // first item does.
        QCOMPARE(cardId.toLongLong(), book.value(u"id").toString().toLongLong() + 1);
        QCOMPARE(book.value(u"id").toString().toLongLong(), clock.nowMs() * 1000);
        // Five milliseconds are 5000 id steps, far more than the few ids handed out so far, so the
        // next id comes straight from the clock again and not from the last id plus one.
        clock.advance(5);
        QCOMPARE(models.newId().toLongLong(), clock.nowMs() * 1000);

        const QJsonObject text = models.newTextCard();
        QCOMPARE(text.value(u"title").toString(), QString());
        QCOMPARE(text.value(u"items").toArray().size(), 0);
        QCOMPARE(text.value(u"favorite").toBool(true), false);
        // One draw for each of the three records: the notebook, the checklist card and the text
        // card. The checklist item and newId() on its own use none.
        QCOMPARE(draws, 3);
    }

    void timesCarryMicrosecondsAndParseBack()
    {
        // The time ends in 123 ms on purpose: the checks below cut that fraction off or shorten it
        // and expect the difference back.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(1'772'373'909'123);
        const QString text = NotebookTime::format(time);
        // The pattern ends right after six fraction digits, so no zone suffix may follow the time.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}$"))
                     .match(text)
                     .hasMatch(),
            qPrintable(text));
        QCOMPARE(NotebookTime::parseMs(text), time.toMSecsSinceEpoch());
        // The first 19 characters are the date and time down to whole seconds, so parsing them
        // loses exactly the 123 ms.
        QCOMPARE(NotebookTime::parseMs(text.left(19)), time.toMSecsSinceEpoch() - 123);
        // A short fraction is read as a decimal: ".1" means 100 ms, which is 23 ms less than the
        // full 123. Read as a plain count it would be 1 ms.
        QCOMPARE(NotebookTime::parseMs(text.left(19) + QStringLiteral(".1")), time.toMSecsSinceEpoch() - 23);
        // Unreadable times give 0 instead of an error. Month 13 and a stray letter after valid
        // digits are both refused as a whole, not read up to the bad part.
        for (const char *bad : {"", "yesterday", "2026-13-01T00:00:00", "2026-03-01T14:05:09.12x"})
            QCOMPARE(NotebookTime::parseMs(QString::fromLatin1(bad)), 0);
    }

    // The input mixes missing keys, wrong types and stray elements. Migration must fill what is
    // absent, replace what it cannot use, and leave usable values alone.
    void migrationFillsDefaultsAndKeepsWhatIsStored()
    {
        ManualClock clock;
        NotebookModels models(&clock);
        const QString now = models.now();
        const QJsonArray migrated = models.migrateNotebooks(array(R"([
            {"id": 42, "title": "Old", "notes": [
                {"content": "first"},
                7,
                {"id": 9, "type": "checklist", "modified": "2025-01-02T03:04:05.000000",
                 "items": [{"id": 3, "text": "milk", "done": "yes"}, "junk", {"done": true}]},
                {"type": "drawing", "items": [{"stroke": 1}], "title": 12}
            ]},
            {"id": "b", "coverColor": null, "modified": "2025-01-01T00:00:00.000000", "notes": "broken"}
        ])"));
        QCOMPARE(migrated.size(), 2);
        const QJsonObject old = migrated.at(0).toObject();
        QCOMPARE(old.value(u"id").toInteger(), 42); // kept as stored, compared as text
        // The colour comes from the id as text: "42" hashes to 52 * 31 + 50 = 1662, and 1662 % 8 =
        // 6, so entry 6 of the palette is expected. A numeric id thus gets the same colour as its
        // text form.
        QCOMPARE(old.value(u"coverColor").toInteger(),
            NotebookModels::coverPalette.at(std::llabs(NotebookModels::stableHash(QStringLiteral("42"))) % 8));
        QCOMPARE(old.value(u"modified").toString(), now);

        // The element that is no map is not a card; the others keep their positions as orders.
        const QJsonArray cards = old.value(u"notes").toArray();
        // Four elements went in and the bare 7 was dropped, so later cards move up one index in
        // the array while their orders do not.
        QCOMPARE(cards.size(), 3);
        const QJsonObject first = cards.at(0).toObject();
        QCOMPARE(first.value(u"order").toInteger(), 0);
        QCOMPARE(first.value(u"type").toString(), QStringLiteral("text"));
        QCOMPARE(first.value(u"color").toInteger(), NotebookModels::cardPalette.at(0));
        QCOMPARE(first.value(u"created").toString(), now);
        QCOMPARE(first.value(u"items").toArray().size(), 0);
        QVERIFY(!first.value(u"id").toString().isEmpty());

        // This card was element 2 of the input. Order and colour both follow that original
        // position, so dropping the 7 before it must not shift either of them to 1.
        const QJsonObject list = cards.at(1).toObject();
        QCOMPARE(list.value(u"order").toInteger(), 2);
        QCOMPARE(list.value(u"color").toInteger(), NotebookModels::cardPalette.at(2));
        // A card without "created" takes its own "modified" time when it has one. The first card
        // has neither and got the current time.
        QCOMPARE(list.value(u"created").toString(), QStringLiteral("2025-01-02T03:04:05.000000"));
        QCOMPARE(list.value(u"content").toString(), QString());
        const QJsonArray items = list.value(u"items").toArray();
        QCOMPARE(items.size(), 2);
        // The whole object is compared, so no further key may appear. The item's id 3 became text,
        // unlike the notebook's 42, and "yes" is not the boolean true, so it reads as not done.
        QCOMPARE(items.at(0).toObject(), object(R"({"id": "3", "text": "milk", "done": false})"));
        QCOMPARE(items.at(1).toObject().value(u"done").toBool(), true);
        QVERIFY(!items.at(1).toObject().value(u"id").toString().isEmpty());

        // A kind this version does not know keeps its items and its odd title.
        const QJsonObject drawing = cards.at(2).toObject();
        QCOMPARE(drawing.value(u"items").toArray().size(), 1);
        QCOMPARE(drawing.value(u"title").toInteger(), 12);

        const QJsonObject broken = migrated.at(1).toObject();
        QCOMPARE(broken.value(u"notes").toArray().size(), 0);
        QCOMPARE(broken.value(u"modified").toString(), QStringLiteral("2025-01-01T00:00:00.000000"));
        // A null colour counts as absent. "b" hashes to 98, and 98 % 8 = 2, so entry 2 is
        // expected.
        QCOMPARE(broken.value(u"coverColor").toInteger(),
            NotebookModels::coverPalette.at(std::llabs(NotebookModels::stableHash(QStringLiteral("b"))) % 8));
    }

    void coverColoursComeFromAStableHash_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint32>("hash");
        // 31-based over UTF-16 units, wrapping at 32 bits.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("a") << QStringLiteral("a") << 97;
        // Each step multiplies by 31 and adds the next unit: 97 * 31 + 98 = 3105.
        QTest::newRow("ab") << QStringLiteral("ab") << 3105;
        QTest::newRow("wraps") << QStringLiteral("1700000000000000")
                               << NotebookModels::stableHash(QStringLiteral("1700000000000000"));
        QTest::newRow("arabic") << QStringLiteral("دفتر") << NotebookModels::stableHash(QStringLiteral("دفتر"));
    }

    void coverColoursComeFromAStableHash()
    {
        QFETCH(QString, id);
        QFETCH(qint32, hash);
        QCOMPARE(NotebookModels::stableHash(id), hash);
        ManualClock clock;
        NotebookModels models(&clock);
        const QJsonObject migrated = models.migrateNotebook(QJsonObject {{QStringLiteral("id"), id}});
        // A wrapped hash can be negative, and a negative remainder would be no valid index. llabs
        // works in 64 bits, so even the smallest 32-bit value has a positive counterpart.
        QCOMPARE(migrated.value(u"coverColor").toInteger(), NotebookModels::coverPalette.at(std::llabs(hash) % 8));
        // Every run and every device picks the same colour.
        QCOMPARE(models.migrateNotebook(QJsonObject {{QStringLiteral("id"), id}}).value(u"coverColor"),
            migrated.value(u"coverColor"));
    }

    void anIdlessNotebookGetsTheSameIdEverywhereAndHashZeroColour()
    {
        // The two models run on different clocks. Equal ids below therefore show that the made-up
        // id depends on the notebook's content and not on the time of migration.
        ManualClock clock;
        NotebookModels here(&clock);
        ManualClock later(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000));
        NotebookModels there(&later);
        const QJsonObject foreign = object(R"({"title": "Found", "notes": []})");
        const QJsonObject a = here.migrateNotebook(foreign);
        const QJsonObject b = there.migrateNotebook(foreign);
        QVERIFY(a.value(u"id").toString().startsWith(QStringLiteral("legacy-")));
        QCOMPARE(a.value(u"id"), b.value(u"id"));
        // The colour is taken from the hash of the missing id, which is 0, and not from the
        // "legacy-" id assigned during migration.
        QCOMPARE(a.value(u"coverColor").toInteger(), NotebookModels::coverPalette.at(0));
        // The merge matches it with its migrated copy instead of doubling it.
        QCOMPARE(NotebookMerge::merge(QJsonArray {a}, QJsonArray {foreign}).size(), 1);
    }

    void cardsWithoutOrderKeepTheirStoredOrderAndShowReversed()
    {
        ManualClock clock;
        NotebookModels models(&clock);
        const QJsonObject migrated
            = models.migrateNotebook(object(R"({"id": "n", "notes": [{"id": "a"}, {"id": "b"}, {"id": "c"}]})"));
        // Without stored orders the positions 0, 1 and 2 are filled in. The stored list ascends by
        // order and cardsOf descends, hence the reversal.
        QCOMPARE(idsOf(migrated.value(u"notes").toArray()), (QStringList {u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(idsOf(NotebookModels::cardsOf(migrated)), (QStringList {u"c"_s, u"b"_s, u"a"_s}));
        // Mixed orders ("y" takes its position, 1): ascending when stored, descending when shown; ties stay stable.
        const QJsonObject mixed = models.migrateNotebook(object(
            R"({"id": "m", "notes": [{"id": "x", "order": 5}, {"id": "y"}, {"id": "z", "order": 1}, {"id": "w", "order": 5}]})"));
        // Orders are x 5, y 1, z 1, w 5. Equal orders keep their input sequence, so y stays before
        // z and x before w.
        QCOMPARE(idsOf(mixed.value(u"notes").toArray()), (QStringList {u"y"_s, u"z"_s, u"x"_s, u"w"_s}));
        // The shown list is not the stored one read backwards, which would give w, x, z, y. It is
        // a stable sort of its own, so x still comes before w.
        QCOMPARE(idsOf(NotebookModels::cardsOf(mixed)), (QStringList {u"x"_s, u"w"_s, u"y"_s, u"z"_s}));
        // cardsOf also has to cope with data that was never migrated: "notes" that is no list
        // gives no cards, and elements that are no objects are passed over.
        QCOMPARE(NotebookModels::cardsOf(object(R"({"notes": {"a": 1}})")).size(), 0);
        QCOMPARE(idsOf(NotebookModels::cardsOf(object(R"({"notes": [1, {"id": "q"}, "s"]})"))), QStringList {u"q"_s});
    }

    void previewsAndCounts_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::newRow("text") << QByteArray(R"({"type": "text", "content": "  Buy bread \n"})") << u"Buy bread"_s << 0
                              << 0;
        QTest::newRow("empty text") << QByteArray(R"({"type": "text", "content": "   "})") << u"Empty note"_s << 0 << 0;
        QTest::newRow("unknown kind") << QByteArray(R"({"type": "drawing"})") << u"Empty note"_s << 0 << 0;
        // Of five items one is empty, so the total is 4. The preview trims " a ", skips the empty
        // text and stops after three lines, leaving out "d".
        QTest::newRow("first three non-empty") << QByteArray(
            R"({"type": "checklist", "items": [{"text": " a "}, {"text": ""}, {"text": "b", "done": true}, {"text": "c"}, {"text": "d"}]})")
                                               << u"a\nb\nc"_s << 1 << 4;
        // The two counts follow different rules: done counts ticked items even when blank, total
        // leaves blank ones out. Done can therefore be larger than total, here 2 against 0.
        QTest::newRow("done but empty") << QByteArray(
            R"({"type": "checklist", "items": [{"text": "", "done": true}, {"text": " ", "done": true}]})")
                                        << u"Checklist"_s << 2 << 0;
        QTest::newRow("items not a list")
            << QByteArray(R"({"type": "checklist", "items": "x"})") << u"Checklist"_s << 0 << 0;
        // Neither the number 1 nor the text "true" counts as done. Only the JSON boolean does, the
        // same rule that migration applies to items.
        QTest::newRow("done must be true") << QByteArray(
            R"({"type": "checklist", "items": [{"text": "a", "done": 1}, {"text": "b", "done": "true"}]})")
                                           << u"a\nb"_s << 0 << 2;
    }

    void previewsAndCounts()
    {
        QFETCH(QByteArray, card);
        QFETCH(QString, preview);
        QFETCH(int, done);
        QFETCH(int, total);
        const QJsonObject map = QJsonDocument::fromJson(card).object();
        QCOMPARE(NotebookModels::cardPreview(map), preview);
        QCOMPARE(NotebookModels::checklistDoneCount(map), done);
        QCOMPARE(NotebookModels::checklistTotalCount(map), total);
    }

    // A colour no integer holds (a broken peer's 1e30, or NaN) shows the first
    // palette colour, not whatever the cast happened to give.
    void coloursOutsideAnyIntegerShowThePalette()
    {
        // The objects are built in code because JSON text has no way to write NaN.
        for (const double colour : {1e30, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
            const QJsonObject card {{QStringLiteral("id"), QStringLiteral("c")}, {QStringLiteral("color"), colour}};
            QCOMPARE(CardListModel::rowOf(card).color,
                QColor::fromRgba(static_cast<QRgb>(NotebookModels::cardPalette.at(0))));
            const QJsonObject notebook {
                {QStringLiteral("id"), QStringLiteral("n")}, {QStringLiteral("coverColor"), colour}};
            QCOMPARE(NotebookListModel::rowOf(notebook).cover,
                QColor::fromRgba(static_cast<QRgb>(NotebookModels::coverPalette.at(0))));
        }
    }

    // The score is the sum over the cards of their modified time in milliseconds plus 1000 each.
    // Two cards at t1 and t2 give t1 + t2 + 2000.
    void scoreSumsCardTimesPlusAThousandPerCard()
    {
        const qint64 t1 = 1'772'373'909'123;
        const qint64 t2 = t1 + 60'000;
        QCOMPARE(NotebookMerge::score(notebook("n", "", {cardAt("a", t1), cardAt("b", t2)})), t1 + t2 + 2000);
        // Elements that are not maps count 1,000 but no time; bad times count 0.
        QCOMPARE(NotebookMerge::score(object(R"({"notes": [3, {"modified": "soon"}]})")), 2000);
        // A notebook's own time adds nothing: with no usable card list the score stays 0 despite a
        // valid "modified".
        QCOMPARE(NotebookMerge::score(object(R"({"notes": "x", "modified": "2026-01-01T00:00:00.000000"})")), 0);
        QCOMPARE(NotebookMerge::score(object(R"({"title": "no notes"})")), 0);
    }

    void mergeKeepsFirstAppearanceAndPicksByScore_data()
    {
        const qint64 t = 1'772'373'909'000;
        QTest::addColumn<QJsonArray>("local");
        QTest::addColumn<QJsonArray>("remote");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("different notebooks: both kept")
            << QJsonArray {notebook("a", "A", {cardAt("1", t)})} << QJsonArray {notebook("b", "B", {cardAt("2", t)})}
            << QStringList {u"a"_s, u"b"_s} << QStringList {u"A"_s, u"B"_s};
        // Both copies hold one card, so the 1000 per card cancels out and the 5 ms between the
        // card times decides.
        QTest::newRow("newer local card wins") << QJsonArray {notebook("a", "local", {cardAt("1", t + 5)})}
                                               << QJsonArray {notebook("a", "remote", {cardAt("1", t)})}
                                               << QStringList {u"a"_s} << QStringList {u"local"_s};
        QTest::newRow("newer remote card wins") << QJsonArray {notebook("a", "local", {cardAt("1", t)})}
                                                << QJsonArray {notebook("a", "remote", {cardAt("1", t + 5)})}
                                                << QStringList {u"a"_s} << QStringList {u"remote"_s};
        QTest::newRow("tie: remote wins") << QJsonArray {notebook("a", "local", {cardAt("1", t)})}
                                          << QJsonArray {notebook("a", "remote", {cardAt("1", t)})}
                                          << QStringList {u"a"_s} << QStringList {u"remote"_s};
        // Both sides score 2000 for their two cards, and card "2" at the epoch adds 0. What
        // remains is t + 999 against t + 1000, so comparing whole seconds or rounding would not be
        // enough.
        QTest::newRow("a millisecond decides")
            << QJsonArray {notebook("a", "local", {cardAt("1", t + 999), cardAt("2", 0)})}
            << QJsonArray {notebook("a", "remote", {cardAt("1", t + 1000), cardAt("2", 0)})} << QStringList {u"a"_s}
            << QStringList {u"remote"_s};
        // The local copy's notebook time lies far ahead, yet the card times are equal. The scores
        // tie, and a tie goes to the remote copy.
        QTest::newRow("title and notebook time play no part")
            << QJsonArray {QJsonObject {{u"id"_s, u"a"_s}, {u"title"_s, u"local"_s},
                   {u"modified"_s, u"2099-01-01T00:00:00.000000"_s}, {u"notes"_s, QJsonArray {cardAt("1", t)}}}}
            << QJsonArray {notebook("a", "remote", {cardAt("1", t)})} << QStringList {u"a"_s}
            << QStringList {u"remote"_s};
        // Id 7 and id "7" are one notebook, and local wins by 1 ms. Notebook "x" exists on the
        // remote side alone: the merge cannot tell a deletion from a notebook it has not yet seen,
        // so it is kept.
        QTest::newRow("numeric and text ids match; deleted notebook comes back")
            << QJsonArray {QJsonObject {
                   {u"id"_s, 7}, {u"title"_s, u"local"_s}, {u"notes"_s, QJsonArray {cardAt("1", t + 1)}}}}
            << QJsonArray {notebook("7", "remote", {cardAt("1", t)}), notebook("x", "kept remotely", {})}
            << QStringList {u"7"_s, u"x"_s} << QStringList {u"local"_s, u"kept remotely"_s};
        // Local notebooks come first, then remote ones not yet listed. The remote copy of "a" wins
        // with t + 1000 against 0 but takes the place "a" already had, between "b" and "c".
        QTest::newRow("order of first appearance")
            << QJsonArray {notebook("b", "B", {}), notebook("a", "A", {})}
            << QJsonArray {notebook("c", "C", {}), notebook("a", "A2", {cardAt("1", t)})}
            << QStringList {u"b"_s, u"a"_s, u"c"_s} << QStringList {u"B"_s, u"A2"_s, u"C"_s};
    }

    void mergeKeepsFirstAppearanceAndPicksByScore()
    {
        QFETCH(QJsonArray, local);
        QFETCH(QJsonArray, remote);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, titles);
        const QJsonArray merged = NotebookMerge::merge(local, remote);
        QCOMPARE(idsOf(merged), ids);
        // Ids are the same whichever copy wins, so the titles are what shows which side was taken.
        QStringList mergedTitles;
        for (const QJsonValue &value : merged)
            mergedTitles << value.toObject().value(u"title").toString();
        QCOMPARE(mergedTitles, titles);
    }
};

// The guiless main starts a core application without a window system. QColor is a plain value
// type, so the colour checks work without one.
QTEST_GUILESS_MAIN(TestNotebookModels)
#include "test_notebook_models.moc"
