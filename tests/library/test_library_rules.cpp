/*
 * Checks the library's rules for play times, launch paths, name filter, column counts, session
 * names and picture sources, mostly with tables of input and expected output. QTest calls a test
 * once for each row that its _data function added, and the test fetches the columns by name, so
 * names and types must match in both. Times are measured from a fixed moment handed to the
 * formatters, so results do not depend on when the tests run.
 */
#include "desktop/library/catalog_images.h"
#include "desktop/library/game_time_format.h"
#include "desktop/library/launch_paths.h"
#include "desktop/library/library_filter.h"
#include "desktop/library/session_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velstrom;

namespace {

// A fixed local "now"; moments in the cases are relative to it.
const QDateTime now = QDateTime(QDate(2026, 3, 20), QTime(15, 30, 0));

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
QString iso(const QDateTime &moment)
{
    return moment.toString(Qt::ISODate);
}

} // namespace

class TestLibraryRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lastPlayed_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        const qint64 twoDaysSeconds = now.addDays(-2).toSecsSinceEpoch();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << u"Never"_qs;
        QTest::newRow("null") << QJsonValue() << u"Never"_qs;
        QTest::newRow("zero") << QJsonValue(0) << u"Never"_qs;
        QTest::newRow("negative") << QJsonValue(-5) << u"Never"_qs;
        QTest::newRow("empty text") << QJsonValue(u""_qs) << u"Never"_qs;
        QTest::newRow("blank text") << QJsonValue(u"   "_qs) << u"Never"_qs;
        QTest::newRow("boolean") << QJsonValue(true) << u"Never"_qs;
        // More digits than a 64-bit integer can hold: the text counts as no time at all and is not
        // handed back like other text that fails to parse.
        QTest::newRow("too many digits") << QJsonValue(u"99999999999999999999999"_qs) << u"Never"_qs;
        // Text already meant for reading passes through with only its outer blanks removed; even a
        // word that is no date, such as "soon", is shown as it is.
        QTest::newRow("friendly ago") << QJsonValue(u" 2 days ago "_qs) << u"2 days ago"_qs;
        QTest::newRow("friendly date") << QJsonValue(u"12/1/2024"_qs) << u"12/1/2024"_qs;
        QTest::newRow("friendly yesterday") << QJsonValue(u"Yesterday"_qs) << u"Yesterday"_qs;
        QTest::newRow("now playing") << QJsonValue(u"Now Playing"_qs) << u"Now Playing"_qs;
        QTest::newRow("unparsable text") << QJsonValue(u"soon"_qs) << u"soon"_qs;
        QTest::newRow("seconds text") << QJsonValue(QString::number(twoDaysSeconds)) << u"2 days ago"_qs;
        // The same moment in milliseconds is a thousand times larger, 13 digits against 10, and
        // must come out the same as the seconds above.
        QTest::newRow("milliseconds text") << QJsonValue(QString::number(twoDaysSeconds * 1000)) << u"2 days ago"_qs;
        QTest::newRow("seconds number") << QJsonValue(double(twoDaysSeconds) + 0.7) << u"2 days ago"_qs;
        QTest::newRow("30 s back") << QJsonValue(double(now.addSecs(-30).toSecsSinceEpoch())) << u"Just now"_qs;
        QTest::newRow("future") << QJsonValue(double(now.addDays(3).toSecsSinceEpoch())) << u"Just now"_qs;
        // Units are cut down, not rounded: 60 s is the first full minute, 3599 s is still 59m,
        // 5400 s is 1h rather than 2h, and 86399 s, one second short of a day, is 23h.
        QTest::newRow("1 minute back") << QJsonValue(iso(now.addSecs(-60))) << u"1m ago"_qs;
        QTest::newRow("59 minutes back") << QJsonValue(iso(now.addSecs(-59 * 60 - 59))) << u"59m ago"_qs;
        QTest::newRow("90 minutes back") << QJsonValue(iso(now.addSecs(-90 * 60))) << u"1h ago"_qs;
        QTest::newRow("23 h back") << QJsonValue(iso(now.addSecs(-23 * 3600 - 3599))) << u"23h ago"_qs;
        QTest::newRow("25 h back") << QJsonValue(iso(now.addSecs(-25 * 3600))) << u"Yesterday"_qs;
        QTest::newRow("13 days back") << QJsonValue(iso(now.addSecs(-13 * 86400))) << u"13 days ago"_qs;
        // At 14 days a date replaces the count of days. The expected text is built from the moment
        // itself and comes to 3/6/2026, with no leading zeros.
        const QDateTime fourteen = now.addSecs(-14 * 86400);
        QTest::newRow("14 days back") << QJsonValue(iso(fourteen))
                                      << QStringLiteral("%1/%2/%3")
                                             .arg(fourteen.date().month())
                                             .arg(fourteen.date().day())
                                             .arg(fourteen.date().year());
        QTest::newRow("old date") << QJsonValue(u"2025-03-07T10:00:00"_qs) << u"3/7/2025"_qs;
    }
    void lastPlayed()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(formatGameLastPlayed(value, now), expected);
    }

    void hours_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << u"—"_qs;
        QTest::newRow("empty") << QJsonValue(u""_qs) << u"—"_qs;
        QTest::newRow("blank") << QJsonValue(u"  "_qs) << u"—"_qs;
        // Hours are rounded to whole numbers, halves away from zero: 12.6 gives 13, 0.5 gives 1
        // and 2.5 gives 3. A result of 1 takes the singular, and 0.4, which rounds to 0, shows the
        // dash of a missing value.
        QTest::newRow("12.6 text") << QJsonValue(u"12.6"_qs) << u"13 hrs"_qs;
        QTest::newRow("1.4 number") << QJsonValue(1.4) << u"1 hr"_qs;
        QTest::newRow("0.5 rounds up") << QJsonValue(0.5) << u"1 hr"_qs;
        QTest::newRow("0.4 text") << QJsonValue(u"0.4"_qs) << u"—"_qs;
        QTest::newRow("2.5 rounds away") << QJsonValue(2.5) << u"3 hrs"_qs;
        // "3h 20m" and "5 Hours" are kept as written, but a lone capital H does not mark a
        // finished text: "7 H" is reduced to its number and gets the usual ending.
        QTest::newRow("h unchanged") << QJsonValue(u"3h 20m"_qs) << u"3h 20m"_qs;
        QTest::newRow("hours unchanged") << QJsonValue(u"5 Hours"_qs) << u"5 Hours"_qs;
        QTest::newRow("upper H is stripped") << QJsonValue(u"7 H"_qs) << u"7 hrs"_qs;
        // The number is picked out of the words around it; "abc" has no digits to keep, so it is
        // returned whole.
        QTest::newRow("noise stripped") << QJsonValue(u"~42 played"_qs) << u"42 hrs"_qs;
        QTest::newRow("abc unchanged") << QJsonValue(u"abc"_qs) << u"abc"_qs;
    }
    void hours()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(formatGameHours(value), expected);
    }

    void gamePaths_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("expected");
        QTest::newRow("launcher default") << u"{\"id\":\"570\"}"_qs << u"/launch/steam/570"_qs;
        QTest::newRow("epic") << u"{\"id\":\"fn\",\"launcher\":\"epic\"}"_qs << u"/launch/epic/fn"_qs;
        QTest::newRow("custom") << u"{\"id\":\"c-1\",\"launcher\":\"custom\"}"_qs << u"/launch/custom/c-1"_qs;
        QTest::newRow("numeric id") << u"{\"id\":730}"_qs << u"/launch/steam/730"_qs;
        // An id cannot walk to another endpoint.
        QTest::newRow("id with slash") << u"{\"id\":\"../close/1\"}"_qs << u"/launch/steam/..%2Fclose%2F1"_qs;
    }
    void gamePaths()
    {
        QFETCH(QString, game);
        QFETCH(QString, expected);
        QCOMPARE(LaunchPaths::forGame(QJsonDocument::fromJson(game.toUtf8()).object()), expected);
    }

    void appPaths_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QString>("expected");
        QTest::newRow("custom with id") << u"{\"id\":\"x\",\"launcher\":\"custom\",\"exe\":\"a.exe\"}"_qs << false
                                        << u"/launch/custom/x"_qs;
        // Four backslashes here are two in the JSON and one in the value, which becomes %5C; the
        // colon becomes %3A and a blank %20.
        QTest::newRow("custom without id uses exe")
            << u"{\"launcher\":\"custom\",\"exe_path\":\"C:\\\\Program Files\\\\My App\\\\app.exe\"}"_qs << false
            << u"/launch/exe/C%3A%5CProgram%20Files%5CMy%20App%5Capp.exe"_qs;
        // These marks must stay as they are, the same set that JavaScript's encodeURIComponent
        // leaves alone; QUrl's percent encoding would escape !, *, ', ( and ) unless told to keep
        // them.
        QTest::newRow("exe keeps marks") << u"{\"exe\":\"a-b_c.d!~*'().exe\"}"_qs << false
                                         << u"/launch/exe/a-b_c.d!~*'().exe"_qs;
        // Escapes are made from the UTF-8 bytes, so é becomes two of them; a raw ? or # would end
        // the path early.
        QTest::newRow("exe utf8") << u"{\"exe\":\"é?#&.exe\"}"_qs << false << u"/launch/exe/%C3%A9%3F%23%26.exe"_qs;
        QTest::newRow("app id default exe") << u"{\"id\":\"notepad\"}"_qs << false << u"/launch/exe/notepad"_qs;
        QTest::newRow("app id launcher") << u"{\"id\":\"7\",\"launcher\":\"xbox\"}"_qs << false << u"/launch/xbox/7"_qs;
        QTest::newRow("app nothing") << u"{\"name\":\"Ghost\"}"_qs << false << QString();
        // The two lookups differ in their default: an id with no launcher gives steam for an
        // entry, but exe for an app, as in the notepad row.
        QTest::newRow("entry default steam")
            << u"{\"id\":\"570\",\"game\":\"Dota\"}"_qs << true << u"/launch/steam/570"_qs;
        QTest::newRow("entry custom") << u"{\"id\":\"c7\",\"launcher\":\"custom\"}"_qs << true
                                      << u"/launch/custom/c7"_qs;
        // The program path wins over the id, which alone would lead to /launch/steam/1.
        QTest::newRow("entry exe with blanks") << u"{\"id\":\"1\",\"exe\":\"D:\\\\My Games\\\\x.exe\"}"_qs << true
                                               << u"/launch/exe/D%3A%5CMy%20Games%5Cx.exe"_qs;
        QTest::newRow("entry nothing") << u"{\"game\":\"Name only\"}"_qs << true << QString();
    }
    void appPaths()
    {
        QFETCH(QString, app);
        QFETCH(bool, entry);
        QFETCH(QString, expected);
        const QJsonObject item = QJsonDocument::fromJson(app.toUtf8()).object();
        // Catches a slip in a row's JSON: it would parse to an empty object, and the rows that
        // expect no path could then pass by mistake.
        QVERIFY(!item.isEmpty());
        const auto path = entry ? LaunchPaths::forEntry(item) : LaunchPaths::forApp(item);
        QCOMPARE(path.value_or(QString()), expected);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("empty keeps order") << QString() << QList<int> {0, 1, 2, 3, 4};
        QTest::newRow("upper case query") << u"HALF"_qs << QList<int> {0, 2};
        // The leading blank is part of the query, so "Half Life" matches and "half-life2" does
        // not.
        QTest::newRow("blanks not trimmed") << u" life"_qs << QList<int> {0};
        QTest::newRow("numeric name") << u"20"_qs << QList<int> {3};
        QTest::newRow("none") << u"zzz"_qs << QList<int> {};
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, expected);
        // Results are positions in this array. Entry 3 has a number for a name and is matched by
        // its digits; entry 4 has no name, so among these queries only the empty one lists it.
        const QJsonArray items = QJsonDocument::fromJson(
            R"([{"name":"Half Life"},{"name":"Portal"},{"name":"half-life2"},{"name":2048},{"id":"x"}])")
                                     .array();
        QCOMPARE(LibraryFilter::matching(items, query), expected);
    }

    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        // The widths sit on both sides of each limit: exactly 900, 640 or 420 still belongs to the
        // smaller count, and one unit more adds a column.
        QTest::newRow("901") << 901.0 << 5;
        QTest::newRow("900") << 900.0 << 4;
        QTest::newRow("641") << 641.0 << 4;
        QTest::newRow("640") << 640.0 << 3;
        QTest::newRow("421") << 421.0 << 3;
        QTest::newRow("420") << 420.0 << 2;
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(LibraryFilter::columnsFor(width), columns);
    }

    void sessionNames()
    {
        // A blank name falls through to the name inside game, and game may also be plain text; an
        // empty game object gives an empty result. The history variant prefers game and falls back
        // to the id when game is empty.
        QCOMPARE(SessionNames::activeName(object(R"({"name":"  ","game":{"name":"Hades"}})")), u"Hades"_qs);
        QCOMPARE(SessionNames::activeName(object(R"({"name":" Doom "})")), u"Doom"_qs);
        QCOMPARE(SessionNames::activeName(object(R"({"game":"Celeste"})")), u"Celeste"_qs);
        QCOMPARE(SessionNames::activeName(object(R"({"game":{}})")), QString());
        QCOMPARE(SessionNames::historyName(object(R"({"game":"","id":"570"})")), u"570"_qs);
        QCOMPARE(SessionNames::historyName(object(R"({"game":"Dota 2","id":"570"})")), u"Dota 2"_qs);
    }

    void images_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("executable");
        const QString png = u"iVBORw0KGgo="_qs;
        const QString dataPng = u"data:image/png;base64,"_qs + png;
        QTest::newRow("portrait preferred")
            << QVariantMap {{u"cover_url_portrait"_qs, u"https://c/p.jpg"_qs}, {u"cover_url"_qs, u"https://c/l.jpg"_qs}}
            << u"https://c/p.jpg"_qs << QString() << QString() << false;
        QTest::newRow("cover key, not http")
            << QVariantMap {{u"cover"_qs, u"/local/x.jpg"_qs}} << QString() << QString() << QString() << false;
        QTest::newRow("bare base64 icon")
            << QVariantMap {{u"icon"_qs, png}, {u"exe"_qs, u"a.exe"_qs}} << QString() << dataPng << dataPng << true;
        // The source declares jpeg, yet the expected value says png, just as for the bare text:
        // the declared type is not carried over.
        QTest::newRow("data url icon") << QVariantMap {{u"icon_url"_qs, u"data:image/jpeg;base64,"_qs + png}}
                                       << QString() << dataPng << dataPng << false;
        // The marks * and ! are outside the base64 alphabet, so no picture comes out; install_dir
        // alone is enough for the item to count as executable.
        QTest::newRow("not base64") << QVariantMap {{u"icon"_qs, u"not*base64!"_qs}, {u"install_dir"_qs, u"D:"_qs}}
                                    << QString() << QString() << QString() << true;
        // A web address serves as the icon only and does not become fallback data for the cover.
        QTest::newRow("http icon") << QVariantMap {{u"icon_url"_qs, u"http://127.0.0.1/i.png"_qs}} << QString()
                                   << QString() << u"http://127.0.0.1/i.png"_qs << false;
    }
    void images()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QString, cover);
        QFETCH(QString, fallback);
        QFETCH(QString, icon);
        QFETCH(bool, executable);
        QCOMPARE(CatalogImages::coverUrl(item, true), cover);
        QCOMPARE(CatalogImages::coverFallbackData(item), fallback);
        QCOMPARE(CatalogImages::iconSource(item), icon);
        QCOMPARE(CatalogImages::hasExecutable(item), executable);
    }

    void historyTime_data()
    {
        QTest::addColumn<QJsonValue>("timestamp");
        QTest::addColumn<QString>("expected");
        // Unlike the last-played text, an absent time gives an empty string here, not "Never".
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("unparsable") << QJsonValue(u"later"_qs) << u"later"_qs;
        QTest::newRow("future") << QJsonValue(iso(now.addSecs(600))) << u"Just now"_qs;
        QTest::newRow("59 s") << QJsonValue(iso(now.addSecs(-59))) << u"Just now"_qs;
        QTest::newRow("59 m") << QJsonValue(iso(now.addSecs(-3599))) << u"59m ago"_qs;
        QTest::newRow("23 h") << QJsonValue(iso(now.addSecs(-86399))) << u"23h ago"_qs;
        // Days are still counted past two weeks, where the last-played text would have switched to
        // a date.
        QTest::newRow("20 d") << QJsonValue(iso(now.addDays(-20))) << u"20d ago"_qs;
    }
    void historyTime()
    {
        QFETCH(QJsonValue, timestamp);
        QFETCH(QString, expected);
        QCOMPARE(SessionNames::historyTime(timestamp, now), expected);
    }
};

QTEST_GUILESS_MAIN(TestLibraryRules)
#include "test_library_rules.moc"
