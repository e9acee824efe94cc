/*
 * Feeds JSON text to RecentLaunchItems::list and checks which entries come back and in what order.
 * Usable history decides the result and is enriched from the app and game catalogs; with only
 * stale or empty history, the catalogs are ranked by score instead. Time comes from a fixed now
 * that is passed in, so results don't depend on the day of the run.
 */
#include "desktop/dashboard/recent_launch_items.h"

#include <QJsonDocument>
#include <QTest>

using namespace velstrom;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 20), QTime(15, 30, 0));
QJsonArray array(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).array();
}
// Formats a local time without an offset: recent(1) gives "2026-03-20T14:30:00".
QString recent(int hoursBack)
{
    return now.addSecs(-hoursBack * 3600).toString(Qt::ISODate);
}

// Shortens each item to "type:label". A missing type reads as game, and the label falls through
// game, name and id, so {"id":"570"} becomes "game:570". A fallback applies only where the value
// is no string; an empty string would be kept.
QStringList summary(const QJsonArray &items)
{
    QStringList result;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        result << item.value(u"type"_qs).toString(u"game"_qs) + u':'
                + item.value(u"game"_qs).toString(item.value(u"name"_qs).toString(item.value(u"id"_qs).toString()));
    }
    return result;
}

} // namespace

// Slot bodies follow the class: moc misreads the multi-line raw JSON strings.
class TestRecentLaunchItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deduplicatesHistoryWithinWindow();
    void enrichesFromCatalog();
    void fallsBackToCatalogByScore();
};

#ifndef Q_MOC_RUN

void TestRecentLaunchItems::deduplicatesHistoryWithinWindow()
{
    const QJsonArray history = array(QStringLiteral(R"([
            {"game":"Doom","timestamp":"%1"},
            {"game":" doom ","timestamp":"%1"},
            {"name":"Doom","type":"app","timestamp":"%1"},
            {"game":"   ","timestamp":"%1"},
            {"game":"Old","timestamp":"%2"},
            "not an object",
            {"id":"570","timestamp":"%1"},
            {"game":"Hades","timestamp":"%1"},
            {"game":"Celeste","timestamp":"%1"}
        ])")
                                         .arg(recent(1), recent(24 * 20)));
    // The limit of 4 is reached at Hades, which cuts Celeste. Before that, " doom " falls to Doom
    // after trimming and case folding, the app Doom stays because its type differs, and the blank
    // name, the 20-day-old entry and the bare string are dropped.
    QCOMPARE(summary(RecentLaunchItems::list({}, {}, 4, history, now)),
        QStringList({u"game:Doom"_qs, u"app:Doom"_qs, u"game:570"_qs, u"game:Hades"_qs}));
}

void TestRecentLaunchItems::enrichesFromCatalog()
{
    const QJsonArray games = array(QString::fromUtf8(R"([
            {"id":"570","launcher":"epic","name":"Wrong launcher"},
            {"id":"570","launcher":"steam","name":"Dota 2","cover_url":"http://127.0.0.1/c.jpg","icon":""},
            {"id":"9","name":"Hades","cover":"abc"}
        ])"));
    const QJsonArray apps
        = array(QString::fromUtf8(R"([{"name":"Notepad","exe":"C:\\Windows\\NOTEPAD.EXE","icon_b64":"AAA"}])"));
    const QJsonArray history = array(QStringLiteral(R"([
            {"id":"570","launcher":"steam","timestamp":"%1"},
            {"game":"HADES","launcher":"epic","timestamp":"%1"},
            {"id":"c:\\windows\\notepad.exe","type":"app","timestamp":"%1"},
            {"game":"Unknown","timestamp":"%1"}
        ])")
                                         .arg(recent(2)));
    const QJsonArray result = RecentLaunchItems::list(apps, games, 5, history, now);
    // The limit leaves room for a fifth item, but the epic entry with id 570 isn't added: catalog
    // entries don't top up usable history.
    QCOMPARE(result.size(), 4);
    const QJsonObject dota = result.at(0).toObject();
    QCOMPARE(dota.value(u"game"_qs).toString(), u"Dota 2"_qs);
    QCOMPARE(dota.value(u"cover_url"_qs).toString(), u"http://127.0.0.1/c.jpg"_qs);
    // The catalog's icon is an empty string, and empty values are not copied over.
    QVERIFY(!dota.contains(u"icon"_qs));
    // Matched by name regardless of case. The catalog entry names no launcher, so that doesn't
    // rule it out, and the launcher from history survives.
    const QJsonObject hades = result.at(1).toObject();
    QCOMPARE(hades.value(u"name"_qs).toString(), u"Hades"_qs);
    QCOMPARE(hades.value(u"cover"_qs).toString(), u"abc"_qs);
    QCOMPARE(hades.value(u"id"_qs).toString(), u"9"_qs);
    QCOMPARE(hades.value(u"launcher"_qs).toString(), u"epic"_qs);
    // Here the history id equals the catalog's exe path except for case.
    const QJsonObject notepad = result.at(2).toObject();
    QCOMPARE(notepad.value(u"name"_qs).toString(), u"Notepad"_qs);
    QCOMPARE(notepad.value(u"icon_b64"_qs).toString(), u"AAA"_qs);
    QCOMPARE(notepad.value(u"exe"_qs).toString(), u"C:\\Windows\\NOTEPAD.EXE"_qs);
    // Without a catalog match the history entry comes back unchanged.
    QCOMPARE(result.at(3).toObject(),
        array(QStringLiteral(R"([{"game":"Unknown","timestamp":"%1"}])").arg(recent(2))).at(0).toObject());
}

void TestRecentLaunchItems::fallsBackToCatalogByScore()
{
    const QJsonArray games = array(QString::fromUtf8(R"([
            {"id":"1","name":"Low","last_played":10},
            {"id":"2","name":"High","last_played":1900000000000},
            {"id":"3","name":"Text last played","last_played":"999999999999999"},
            {"id":"4","name":"Mid","last_played":1700000000000.9},
            {"id":"5","name":"high"}
        ])"));
    const QJsonArray apps = array(QString::fromUtf8(R"([
            {"name":"Editor","last_used":"2023-01-01T00:00:00Z"},
            {"name":"Browser","last_used":"2031-01-01T00:00:00Z"},
            {"name":"Mid"}
        ])"));
    const QJsonArray stale = array(QString::fromUtf8(R"([{"game":"Ancient","timestamp":"2001-01-01T00:00:00"}])"));
    // Dates and numbers share one millisecond scale: 2031 is 1924992000000, above High's
    // 1900000000000, while 2023 is 1672531200000, below Mid. The text last_played earns no top
    // place although its digits would beat them all.
    const QJsonArray result = RecentLaunchItems::list(apps, games, 5, stale, now);
    QCOMPARE(summary(result),
        QStringList({u"app:Browser"_qs, u"game:High"_qs, u"game:Mid"_qs, u"app:Editor"_qs, u"game:Low"_qs}));
    // The fraction .9 is cut off, not rounded up.
    QCOMPARE(RecentLaunchItems::catalogScore(result.at(2).toObject()), 1700000000000LL);
    QCOMPARE(RecentLaunchItems::list(apps, games, 3, {}, now).size(), 3);
}
#endif

QTEST_GUILESS_MAIN(TestRecentLaunchItems)
#include "test_recent_launch_items.moc"
