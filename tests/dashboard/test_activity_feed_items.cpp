/*
 * Checks the rules that turn raw agent data into the feed and the dashboard texts. Log lines and
 * structured entries are parsed into maps with text, time, source and away state, and decorate
 * adds tone, icon and tint. Before that, window checks drop entries that are too old, and build
 * merges the sources, removes duplicates and applies a limit. DashboardRules is covered at the end
 * for session lengths, drive usage and gauges. The shared helpers derive their times from one
 * fixed moment, which is also passed to the code under test, so results do not depend on the real
 * clock.
 */
#include "desktop/dashboard/activity_feed_items.h"
#include "desktop/dashboard/dashboard_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velstrom;

namespace {

// A date and time without a zone, so it means local time, as do the stamps made from it. Using the
// real clock instead would make the rows that sit exactly on a limit unreliable.
const QDateTime now = QDateTime(QDate(2026, 3, 20), QTime(15, 30, 0));

// Formats the moment that many seconds before now. stamp(60) is "2026-03-20 15:29:00", and a
// negative argument gives a time in the future.
QString stamp(qint64 secondsBack)
{
    return now.addSecs(-secondsBack).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
// Puts the stamp in square brackets in front of the text, the form in which the agent log lines
// are parsed here.
QString line(qint64 secondsBack, const QString &rest)
{
    return u'[' + stamp(secondsBack) + QStringLiteral("] ") + rest;
}
// Text that is not valid JSON gives an empty object and no error, so a typing mistake in a row
// shows up as missing fields.
QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

class TestActivityFeedItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("away");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tint");
        // The src and away markers and the trailing spaces are cut from the text, and the
        // remaining bar becomes a dash. The phone still counts as the source, but away=1 takes
        // over the tone, the icon and the tint.
        QTest::newRow("marker phone away")
            << line(120, u"Screenshot | saved ||src=phone||away=1  "_qs) << u"Screenshot — saved"_qs << u"2m ago"_qs
            << u"mobile"_qs << true << u"away"_qs << u"phonelink_lock"_qs << u"#E8A020"_qs;
        // The marker value is matched without regard to case, and "Desktop" maps to pc. 3 * 3600
        // seconds give 3h.
        QTest::newRow("marker desktop") << line(3 * 3600, u"Clipboard | copied ||src=Desktop||away=0"_qs)
                                        << u"Clipboard — copied"_qs << u"3h ago"_qs << u"pc"_qs << false << u"pc"_qs
                                        << u"content_paste"_qs << u"#3DBA8C"_qs;
        // A source name that is not known falls back to local and is not passed through.
        QTest::newRow("marker unknown source")
            << line(30, u"Lock | locked ||src=tablet||away=0"_qs) << u"Lock — locked"_qs << u"Just now"_qs
            << u"local"_qs << false << u"local"_qs << u"lock"_qs << u"#D4A94D"_qs;
        // Being away also changes the icon, but not in the same way for all entries: a lock gets
        // the warning sign, while the screenshot above gets the locked phone.
        QTest::newRow("away lock warns") << line(2 * 86400, u"Lock | PC locked ||src=pc||away=1"_qs)
                                         << u"Lock — PC locked"_qs << u"2d ago"_qs << u"pc"_qs << true << u"away"_qs
                                         << u"warning"_qs << u"#E8A020"_qs;
        // Without markers the source is inferred from words in the text. The tint follows the
        // source here, so this folder is blue, whereas tintFor gives the folder icon green when it
        // has no text to go by.
        QTest::newRow("inferred mobile") << line(600, u"Files | sent from phone"_qs) << u"Files — sent from phone"_qs
                                         << u"10m ago"_qs << u"mobile"_qs << false << u"mobile"_qs << u"folder"_qs
                                         << u"#4A9EFF"_qs;
        // The word "remote" sets the away state without naming a device, so the source stays local
        // while the tone becomes away.
        QTest::newRow("inferred remote is away")
            << line(600, u"Power | remote shutdown"_qs) << u"Power — remote shutdown"_qs << u"10m ago"_qs << u"local"_qs
            << true << u"away"_qs << u"warning"_qs << u"#E8A020"_qs;
        QTest::newRow("inferred pc") << line(600, u"Notification | from PC"_qs) << u"Notification — from PC"_qs
                                     << u"10m ago"_qs << u"pc"_qs << false << u"pc"_qs << u"notifications"_qs
                                     << u"#3DBA8C"_qs;
        // A detail made of nothing but a bar counts as empty, so no dash is added after the title.
        QTest::newRow("bar detail dropped") << line(600, u"Sleep | |"_qs) << u"Sleep"_qs << u"10m ago"_qs << u"local"_qs
                                            << false << u"local"_qs << u"bedtime"_qs << u"#D4A94D"_qs;
        // With no bar there is no title to split off. The whole line, stamp included, is kept
        // behind the word Activity, and the age is still read from the brackets.
        QTest::newRow("no title") << line(600, u"something odd"_qs)
                                  << (u"Activity — "_qs + line(600, u"something odd"_qs)) << u"10m ago"_qs
                                  << u"local"_qs << false << u"local"_qs << u"history"_qs << u"#D4A94D"_qs;
        // The word "app" in the detail decides the icon of a launch.
        QTest::newRow("launch app") << line(600, u"Launch | app notepad.exe"_qs) << u"Launch — app notepad.exe"_qs
                                    << u"10m ago"_qs << u"local"_qs << false << u"local"_qs << u"apps"_qs
                                    << u"#D4A94D"_qs;
        QTest::newRow("discord vc") << line(600, u"Discord | joined"_qs) << u"Discord — joined"_qs << u"10m ago"_qs
                                    << u"local"_qs << false << u"local"_qs << u"headphones"_qs << u"#D4A94D"_qs;
    }
    void logLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, text);
        QFETCH(QString, time);
        QFETCH(QString, source);
        QFETCH(bool, away);
        QFETCH(QString, tone);
        QFETCH(QString, icon);
        QFETCH(QString, tint);
        // The same two steps as for a feed entry: parse reads the line, then decorate fills in
        // tone, icon and tint from the result.
        const QVariantMap item = ActivityFeedItems::decorate(ActivityFeedItems::parseActivityLogLine(line, now));
        QCOMPARE(item.value(u"text"_qs).toString(), text);
        QCOMPARE(item.value(u"time"_qs).toString(), time);
        QCOMPARE(item.value(u"source"_qs).toString(), source);
        QCOMPARE(item.value(u"away"_qs).toBool(), away);
        QCOMPARE(item.value(u"tone"_qs).toString(), tone);
        QCOMPARE(item.value(u"icon"_qs).toString(), icon);
        QCOMPARE(item.value(u"tint"_qs).toString(), tint);
        // Working out the tint from the finished item must agree with the tint stored in it.
        QCOMPARE(ActivityFeedItems::itemTint(item), tint);
    }

    void logWindow_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("within");
        // A line without a bracketed time cannot be dated and therefore counts as outside the
        // window.
        QTest::newRow("no brackets") << u"Launch | Doom"_qs << false;
        QTest::newRow("fresh") << line(60, u"Launch | Doom"_qs) << true;
        // The limit is 14 * 86400 = 1209600 seconds and does not belong to the window. One minute
        // less is kept, and the next row at exactly 14 days is dropped.
        QTest::newRow("13.9 days") << line(14 * 86400 - 60, u"Launch | Doom"_qs) << true;
        QTest::newRow("14 days") << line(14 * 86400, u"Launch | Doom"_qs) << false;
        // One minute ahead of now is already outside, unlike the history window below, which
        // accepts a future time.
        QTest::newRow("future") << line(-60, u"Launch | Doom"_qs) << false;
        QTest::newRow("garbage time") << u"[yesterday] Launch | Doom"_qs << false;
        // The brackets may also hold seconds since the epoch in place of a formatted date.
        QTest::newRow("seconds in brackets")
            << (u'[' + QString::number(now.addSecs(-60).toSecsSinceEpoch()) + u"] Launch | Doom"_qs) << true;
    }
    void logWindow()
    {
        QFETCH(QString, line);
        QFETCH(bool, within);
        QCOMPARE(ActivityFeedItems::logLineWithinWindow(line, now), within);
    }

    // History entries have a longer window than log lines: 14.5 days is still inside and 15.2 days
    // is not.
    void historyWindow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("within");
        const double nowSeconds = double(now.toSecsSinceEpoch());
        // Format 'f' with no decimals writes the whole number. The default format would switch to
        // an exponent and round away seconds.
        QTest::newRow("last 14.5 days") << QStringLiteral("{\"last\":%1}").arg(nowSeconds - 14.5 * 86400, 0, 'f', 0)
                                        << true;
        QTest::newRow("last 15.2 days") << QStringLiteral("{\"last\":%1}").arg(nowSeconds - 15.2 * 86400, 0, 'f', 0)
                                        << false;
        // Even 99 days ahead is accepted, so the check limits age alone and not distance from now.
        QTest::newRow("future last") << QStringLiteral("{\"last\":%1}").arg(nowSeconds + 99 * 86400, 0, 'f', 0) << true;
        // The timestamp is 20 days old while last equals now. The entry is dropped, so last is not
        // consulted when a timestamp can be read.
        QTest::newRow("timestamp wins")
            << QStringLiteral("{\"timestamp\":\"%1\",\"last\":%2}").arg(stamp(20 * 86400)).arg(nowSeconds, 0, 'f', 0)
            << false;
        // Milliseconds sent as text are recognised as a time too.
        QTest::newRow("ms timestamp")
            << QStringLiteral("{\"timestamp\":\"%1\"}").arg(now.addSecs(-5).toMSecsSinceEpoch()) << true;
        QTest::newRow("nothing") << u"{\"game\":\"x\"}"_qs << false;
        // The field last must be a JSON number. The same digits as text are ignored, which leaves
        // the entry without a time and outside the window.
        QTest::newRow("text last") << u"{\"last\":\"123\"}"_qs << false;
    }
    void historyWindow()
    {
        QFETCH(QString, entry);
        QFETCH(bool, within);
        QCOMPARE(ActivityFeedItems::historyWithinWindow(object(entry), now), within);
    }

    void sessionTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Empty text stays empty and unreadable text is returned unchanged, so the caller can show
        // whatever the agent sent.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("unparsable") << u"teatime"_qs << u"teatime"_qs;
        // A future time gives no negative age but reads the same as an entry under a minute old.
        QTest::newRow("future") << stamp(-3600) << u"Just now"_qs;
        // Ages are cut down to whole units, not rounded. 59 seconds is still "Just now", 3599
        // seconds is 59m and 86399 seconds is 23h.
        QTest::newRow("59 s") << stamp(59) << u"Just now"_qs;
        QTest::newRow("1 m") << stamp(60) << u"1m ago"_qs;
        QTest::newRow("59 m") << stamp(3599) << u"59m ago"_qs;
        QTest::newRow("1 h") << stamp(3600) << u"1h ago"_qs;
        QTest::newRow("23 h") << stamp(86399) << u"23h ago"_qs;
        QTest::newRow("1 d") << stamp(86400) << u"1d ago"_qs;
        QTest::newRow("13 d") << stamp(14 * 86400 - 1) << u"13d ago"_qs;
        // From exactly 14 days on the count stops and a plus sign marks the cap, while one second
        // less still reads 13d.
        QTest::newRow("14 d") << stamp(14 * 86400) << u"14d+ ago"_qs;
        // The same moment in seconds and in milliseconds must give the same age, so the unit is
        // told from the number itself.
        QTest::newRow("seconds number") << QString::number(now.addSecs(-120).toSecsSinceEpoch()) << u"2m ago"_qs;
        QTest::newRow("ms number") << QString::number(now.addSecs(-120).toMSecsSinceEpoch()) << u"2m ago"_qs;
    }
    void sessionTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ActivityFeedItems::formatSessionTime(text, now), expected);
    }

    void tintFor_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tint");
        // A notification in the text sets the tint ahead of the icon, and upper case makes no
        // difference.
        QTest::newRow("notification") << u"history"_qs << u"New Notification"_qs << u"#E0A030"_qs;
        // Four rows share one icon and differ in their words, which shows that the text decides
        // when there is some. The away wording has a tint of its own, apart from those of phone,
        // desktop and local.
        QTest::newRow("text away") << u"lock"_qs << u"locked while away"_qs << u"#E8A020"_qs;
        QTest::newRow("text mobile") << u"lock"_qs << u"from phone"_qs << u"#4A9EFF"_qs;
        QTest::newRow("text pc") << u"lock"_qs << u"desktop"_qs << u"#3DBA8C"_qs;
        QTest::newRow("text local") << u"lock"_qs << u"hello"_qs << u"#D4A94D"_qs;
        // From here on the text is empty, so the icon name picks the colour. An icon without a
        // rule of its own, such as link, gets the same gold as a local entry.
        QTest::newRow("paste") << u"content_paste"_qs << QString() << u"#4A9EFF"_qs;
        QTest::newRow("chat") << u"chat_bubble"_qs << QString() << u"#4A9EFF"_qs;
        QTest::newRow("game") << u"sports_esports"_qs << QString() << u"#D4A94D"_qs;
        QTest::newRow("apps") << u"apps"_qs << QString() << u"#3DBA8C"_qs;
        QTest::newRow("folder") << u"folder"_qs << QString() << u"#3DBA6E"_qs;
        QTest::newRow("warning") << u"warning"_qs << QString() << u"#E8A020"_qs;
        QTest::newRow("phone lock") << u"phonelink_lock"_qs << QString() << u"#E8A020"_qs;
        QTest::newRow("other") << u"link"_qs << QString() << u"#D4A94D"_qs;
    }
    void tintFor()
    {
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(QString, tint);
        QCOMPARE(ActivityFeedItems::tintFor(icon, text), tint);
    }

    void structured()
    {
        // Here launch becomes "Launched", the id stands in because there is no game or name, and
        // ios counts as mobile. The away state outranks the app type when the icon is chosen.
        const QVariantMap launched = ActivityFeedItems::decorate(ActivityFeedItems::parseStructuredActivity(
            object(u"{\"action\":\"launch\",\"id\":\"570\",\"type\":\"app\",\"source\":\"ios\",\"away\":true,"
                   "\"timestamp\":\""_qs
                + stamp(300) + u"\"}"_qs),
            now));
        QCOMPARE(launched.value(u"text"_qs).toString(), u"Launched 570"_qs);
        QCOMPARE(launched.value(u"time"_qs).toString(), u"5m ago"_qs);
        QCOMPARE(launched.value(u"source"_qs).toString(), u"mobile"_qs);
        QCOMPARE(launched.value(u"icon"_qs).toString(), u"phonelink_lock"_qs);
        // Parsing alone, without decorate, already sets the text and the away flag. An entry with
        // no action gets the plain word Activity, and the text "true" is not taken for the
        // boolean.
        const QVariantMap bare = ActivityFeedItems::parseStructuredActivity(object(u"{\"away\":\"true\"}"_qs), now);
        QCOMPARE(bare.value(u"text"_qs).toString(), u"Activity"_qs);
        QCOMPARE(bare.value(u"away"_qs).toBool(), false);
    }

    // Builds one feed from several sources, each holding entries that should survive beside others
    // that should be dropped.
    void buildOrderAndDuplicates()
    {
        ActivitySnapshot snapshot;
        snapshot.runningGame = object(u"{\"running\":true,\"name\":\"Hades\",\"type\":\"game\"}"_qs);
        // Both fields say that something is running. The running game wins, so this name must not
        // appear while the other is set.
        snapshot.active = object(u"{\"running\":true,\"name\":\"Ignored\"}"_qs);
        // Of these four lines one survives: the second repeats the first, the third has no time
        // and the fourth is 20 days old.
        snapshot.activityLogs = {line(60, u"Clipboard | copied"_qs), line(60, u"Clipboard | copied"_qs),
            u"Launch | no brackets"_qs, line(20 * 86400, u"Launch | old"_qs)};
        snapshot.structuredActivity = QJsonArray {
            object(u"{\"action\":\"Paired\",\"game\":\"Pixel\",\"timestamp\":\""_qs + stamp(600) + u"\"}"_qs),
            object(u"{\"action\":\"old\",\"timestamp\":\""_qs + stamp(15 * 86400) + u"\"}"_qs)};
        // Two of the four survive. The third has an empty id and no name to show, and the last
        // repeats the Doom entry.
        snapshot.sessionHistory = QJsonArray {
            object(u"{\"game\":\"Doom\",\"timestamp\":\""_qs + stamp(7200) + u"\"}"_qs),
            object(u"{\"name\":\"Notepad\",\"type\":\"app\",\"action\":\"closed\",\"timestamp\":\""_qs + stamp(9000)
                + u"\"}"_qs),
            object(u"{\"id\":\"\",\"timestamp\":\""_qs + stamp(60) + u"\"}"_qs),
            object(u"{\"game\":\"Doom\",\"timestamp\":\""_qs + stamp(7200) + u"\"}"_qs),
        };
        // The limit of 8 is above the five expected entries, so what is missing was dropped by the
        // filters and not cut off by the limit.
        const QVariantList items = ActivityFeedItems::build(snapshot, 8, now);
        QStringList texts;
        // Joins text and age so that one comparison covers the wording, the times, the order and
        // the number of entries.
        for (const QVariant &item : items)
            texts << item.toMap().value(u"text"_qs).toString() + u'@' + item.toMap().value(u"time"_qs).toString();
        // The running game leads, then come the log line, the structured entry and the history.
        // Their ages of 60, 600, 7200 and 9000 seconds rise, so the list also reads newest first.
        // 9000 seconds is 2.5 hours and is shown as 2h.
        QCOMPARE(texts,
            QStringList({u"Running Hades@Now"_qs, u"Clipboard — copied@1m ago"_qs, u"Paired Pixel@10m ago"_qs,
                u"Launched Doom@2h ago"_qs, u"closed Notepad@2h ago"_qs}));
        QCOMPARE(items.first().toMap().value(u"icon"_qs).toString(), u"sports_esports"_qs);
        QCOMPARE(items.last().toMap().value(u"icon"_qs).toString(), u"apps"_qs);

        // The limit counts the running entry as well.
        QCOMPARE(ActivityFeedItems::build(snapshot, 2, now).size(), 2);
        // With the running game cleared, the active entry takes the first place, worded as Playing
        // instead of Running.
        snapshot.runningGame = {};
        QCOMPARE(ActivityFeedItems::build(snapshot, 1, now).first().toMap().value(u"text"_qs).toString(),
            u"Playing Ignored"_qs);
    }

    void sessionMinutes_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("status");
        // 135 * 60 + 30 seconds is 135.5 minutes, cut down to 135 and shown as 2h 15m.
        QTest::newRow("135 minutes") << (u"{\"started_at\":\""_qs + stamp(135 * 60 + 30) + u"\"}"_qs)
                                     << u"Running for 2h 15m"_qs;
        // A start ahead of now is held at zero and still counts as running.
        QTest::newRow("future start") << (u"{\"started_at\":\""_qs + stamp(-600) + u"\"}"_qs) << u"Running for 0m"_qs;
        // A start time that cannot be read does not end the search, and the next field, since,
        // supplies 300 seconds or 5 minutes.
        QTest::newRow("bad start skipped")
            << (u"{\"started_at\":\"x\",\"since\":\""_qs + stamp(300) + u"\"}"_qs) << u"Running for 5m"_qs;
        // The age is capped at 9999 minutes, which is 166 * 60 + 39, so a start far in the past
        // cannot produce an absurd length.
        QTest::newRow("clamped") << (u"{\"start_time\":\"2001-01-01T00:00:00\"}"_qs) << u"Running for 166h 39m"_qs;
        // Without a start time, a ready-made count of minutes is used, whether it comes as a
        // number or as numeric text.
        QTest::newRow("elapsed") << u"{\"elapsed_minutes\":\"42\"}"_qs << u"Running for 42m"_qs;
        QTest::newRow("minutes number") << u"{\"minutes\":61}"_qs << u"Running for 1h 1m"_qs;
        // With no usable value the session has no length, and the text changes to "Running now"
        // instead of showing 0m.
        QTest::newRow("none") << u"{\"minutes\":\"lots\"}"_qs << u"Running now"_qs;
    }
    void sessionMinutes()
    {
        QFETCH(QString, session);
        QFETCH(QString, status);
        QCOMPARE(DashboardRules::runningText(DashboardRules::sessionMinutes(object(session), now)), status);
    }

    void drives_data()
    {
        QTest::addColumn<QVariantMap>("drive");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fraction");
        // Sizes from the thousands up switch to TB, divided by 1000: 1850 becomes 1.85 and shows
        // as 1.9, where dividing by 1024 would show 1.8. The fraction is taken from the unrounded
        // sizes.
        QTest::newRow("tb total") << QVariantMap {{u"used_gb"_qs, 920}, {u"total_gb"_qs, 1850}}
                                  << u"Used: 920 GB / 1.9 TB"_qs << 920.0 / 1850;
        // Numeric text is accepted. The label rounds 250.4 to 250 while the fraction keeps it and
        // gives 0.5008.
        QTest::newRow("numeric text") << QVariantMap {{u"used_gb"_qs, u"250.4"_qs}, {u"total_gb"_qs, u"500"_qs}}
                                      << u"Used: 250 GB / 500 GB"_qs << 250.4 / 500;
        // With no sizes, the percentage serves for both results: 37.6 is rounded to 38 in the text
        // but kept as 0.376 in the fraction.
        QTest::newRow("percent") << QVariantMap {{u"percent"_qs, 37.6}} << u"Used: 38%"_qs << 0.376;
        // The text shows the sizes as reported, while the fraction stops at 1.0 so that a bar
        // cannot run past its end.
        QTest::newRow("over full") << QVariantMap {{u"used_gb"_qs, 600}, {u"total_gb"_qs, 500}}
                                   << u"Used: 600 GB / 500 GB"_qs << 1.0;
    }
    void drives()
    {
        QFETCH(QVariantMap, drive);
        QFETCH(QString, text);
        QFETCH(double, fraction);
        QCOMPARE(DashboardRules::driveUsageText(drive), text);
        // qFuzzyCompare works relative to the size of the numbers and is unsuited to comparing
        // with 0, so keep that in mind when adding a row for an empty drive.
        QVERIFY(qFuzzyCompare(DashboardRules::driveFraction(drive), fraction));
        // The position in the list picks the name: 0 is the main drive, 1 the games drive, and 3
        // gets the general word. The letter is trimmed and given one colon, and a missing letter
        // becomes a question mark.
        QCOMPARE(DashboardRules::driveLabel(0, u" C: "_qs), u"Main Drive (C:)"_qs);
        QCOMPARE(DashboardRules::driveLabel(1, u"D:"_qs), u"Games Drive (D:)"_qs);
        QCOMPARE(DashboardRules::driveLabel(3, QVariant()), u"Drive (?)"_qs);
    }

    void gaugeColor()
    {
        // The limits belong to the higher band: 85 is already red and 65 already amber, while 84.9
        // and 64.9 stay one band lower.
        QCOMPARE(DashboardRules::gaugeColor(85), u"#E05252"_qs);
        QCOMPARE(DashboardRules::gaugeColor(84.9), u"#E0A030"_qs);
        QCOMPARE(DashboardRules::gaugeColor(65), u"#E0A030"_qs);
        QCOMPARE(DashboardRules::gaugeColor(64.9), u"#3DBA6E"_qs);
        // Spaces around the number are ignored, and text that is no number counts as 0.
        QCOMPARE(DashboardRules::percentOf(u" 42.5 "_qs), 42.5);
        QCOMPARE(DashboardRules::percentOf(u"n/a"_qs), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestActivityFeedItems)
#include "test_activity_feed_items.moc"
