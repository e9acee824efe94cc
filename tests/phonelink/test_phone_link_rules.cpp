// The phone link's rules as tables: chat classification, filters and chips,
// chat cards, times, poll intervals, and the live view's intervals and input mapping.
#include "phonelink/phone_link_rules.h"
#include "phonelink/phone_live_rules.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velstrom;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

// JSON written with single quotes, to keep the tables readable.
QJsonObject obj(const char *json)
{
    // Every single quote is replaced, so a value in the tables cannot contain an apostrophe. Text
    // that does not parse gives an empty object and no error, so a typo can make a row that
    // expects false pass for the wrong reason.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

// A fixed moment in milliseconds since the epoch, handed to the time functions as the present, so
// that the expected texts do not depend on the clock.
const qint64 now = 1700000000000LL;

} // namespace

// QTest pairs each slot with the slot of the same name ending in _data and runs it once per row.
// Names and types given to QFETCH and QTEST must match the columns exactly, or the run fails.
class TestPhoneLinkRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chatClassification_data()
    {
        QTest::addColumn<QJsonObject>("notification");
        QTest::addColumn<bool>("chat");
        // com.bank matches no chat rule by itself, so in the rows that use it the other field
        // alone decides the result.
        QTest::newRow("is_message") << obj("{'package':'com.bank','is_message':true}") << true;
        // The flag counts only as a JSON boolean. The string 'true' is not converted.
        QTest::newRow("is_message as text is not true") << obj("{'package':'com.bank','is_message':'true'}") << false;
        QTest::newRow("package list") << obj("{'package':'com.whatsapp'}") << true;
        // Packages are compared without regard to case, and so are categories, as the 'MSG' row
        // shows.
        QTest::newRow("package list, upper case") << obj("{'package':'ORG.TELEGRAM.MESSENGER'}") << true;
        QTest::newRow("slack by word, not by list") << obj("{'package':'com.slack'}") << true;
        QTest::newRow("category msg") << obj("{'package':'com.bank','category':'MSG'}") << true;
        QTest::newRow("category social") << obj("{'package':'com.bank','category':'social'}") << true;
        QTest::newRow("word in app") << obj("{'package':'x.y','app':'My Signal Fork'}") << true;
        // Words are found anywhere in the text, not just as whole words: "airline" contains
        // "line", and that is enough to count as a chat.
        QTest::newRow("line inside a word") << obj("{'package':'com.airline.app'}") << true;
        QTest::newRow("gmail") << obj("{'package':'com.google.android.gm','app':'Gmail','category':'email'}") << false;
        QTest::newRow("nothing") << obj("{}") << false;
        // Fields of an unexpected type have to be tolerated, as notifications come from outside. A
        // number, a list and null all lead to "no chat" here.
        QTest::newRow("wrong types") << obj("{'package':42,'app':['x'],'category':null}") << false;
    }
    void chatClassification()
    {
        QFETCH(QJsonObject, notification);
        QFETCH(bool, chat);
        QCOMPARE(PhoneLinkRules::isChat(notification), chat);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QJsonObject>("chat");
        QTest::addColumn<bool>("passes");
        const QJsonObject whatsapp = obj("{'app':'WhatsApp','package':'com.whatsapp'}");
        const QJsonObject x = obj("{'app':'X','package':'com.twitter.android'}");
        const QJsonObject sms = obj("{'app':'Messages','package':'com.google.android.apps.messaging'}");
        // The app name is empty, so only the package can make this one pass the Messages filter.
        const QJsonObject samsungSms = obj("{'app':'','package':'com.samsung.android.messaging'}");
        const QJsonObject slack = obj("{'app':'Slack','package':'com.slack'}");
        QTest::newRow("all") << "all" << slack << true;
        QTest::newRow("whatsapp") << "WhatsApp" << whatsapp << true;
        QTest::newRow("whatsapp rejects slack") << "WhatsApp" << slack << false;
        // The app name is compared without regard to case, so 'x' matches the filter X without a
        // package.
        QTest::newRow("x by app") << "X" << obj("{'app':'x'}") << true;
        QTest::newRow("x by package") << "X" << x << true;
        QTest::newRow("x rejects whatsapp") << "X" << whatsapp << false;
        QTest::newRow("messages by app") << "Messages" << sms << true;
        QTest::newRow("messages by package") << "Messages" << samsungSms << true;
        // This chat has no app field at all. The .mms in its package is what makes it pass.
        QTest::newRow("messages by .mms") << "Messages" << obj("{'package':'com.android.mms'}") << true;
        // Slack is recognised as a chat but has no filter of its own, so it belongs to "other".
        QTest::newRow("other takes slack") << "other" << slack << true;
        // This row and the next two keep "other" apart from the named filters: chats taken by
        // WhatsApp, X or Messages must not turn up here a second time.
        QTest::newRow("other rejects whatsapp") << "other" << whatsapp << false;
        QTest::newRow("other rejects x") << "other" << x << false;
        QTest::newRow("other rejects mms") << "other" << obj("{'package':'com.android.mms'}") << false;
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QJsonObject, chat);
        QFETCH(bool, passes);
        QCOMPARE(PhoneLinkRules::passesFilter(filter, chat), passes);
    }

    void chips_data()
    {
        QTest::addColumn<QList<QJsonObject>>("chats");
        QTest::addColumn<QStringList>("values");
        // "all" and "other" are there even without chats, so the row of chips is not empty.
        QTest::newRow("empty") << QList<QJsonObject> {} << QStringList {u"all"_qs, u"other"_qs};
        // 'WhatsApp Business' brings up the WhatsApp chip, so the app name need not equal the
        // chip's value.
        QTest::newRow("some apps") << QList<QJsonObject> {obj("{'app':'WhatsApp Business'}"), obj("{'app':'Discord'}"),
            obj("{'app':'Messages'}")}
                                   << QStringList {
                                          u"all"_qs, u"WhatsApp"_qs, u"Discord"_qs, u"Messages"_qs, u"other"_qs};
        QTest::newRow("x by name and twitter")
            << QList<QJsonObject> {obj("{'app':'Twitter'}")} << QStringList {u"all"_qs, u"X"_qs, u"other"_qs};
        // Chips go by the app name only, unlike passesFilter, which accepts a package too. A chat
        // with just com.whatsapp passes the WhatsApp filter but does not bring up its chip.
        QTest::newRow("package alone shows no chip")
            << QList<QJsonObject> {obj("{'package':'com.whatsapp'}")} << QStringList {u"all"_qs, u"other"_qs};
    }
    void chips()
    {
        QFETCH(QList<QJsonObject>, chats);
        QFETCH(QStringList, values);
        QStringList shown;
        for (const ChatFilterChip &chip : PhoneLinkRules::visibleChips(chats))
            shown.append(chip.value);
        // Lists are compared element by element, so the order of the chips is checked as well.
        QCOMPARE(shown, values);
    }

    void chatCards_data()
    {
        QTest::addColumn<QJsonObject>("chat");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("badge");
        // The title is split at the colon: "Alice" becomes both headline and sender, "see you at
        // 8" the body. The badge is the first letter of the app's name.
        QTest::newRow("title split") << obj("{'app':'WhatsApp','title':'Alice: see you at 8'}") << "Alice"
                                     << "Alice"
                                     << "see you at 8"
                                     << "W";
        // A single character after the colon is too little to count as a message, so the title
        // stays whole. Two are enough, as "gg" shows in the next row.
        QTest::newRow("right part too short") << obj("{'app':'WhatsApp','title':'Bob: k'}") << "Bob: k"
                                              << ""
                                              << ""
                                              << "W";
        // A conversation name takes the headline, so the left part of the title is used for the
        // sender only.
        QTest::newRow("conversation stays headline")
            << obj("{'app':'Discord','title':'Sam: gg','conversation':'#general'}") << "#general"
            << "Sam"
            << "gg"
            << "D";
        // An explicit sender wins over the name from the title: the headline becomes "Jo", but the
        // sender stays "Jordan".
        QTest::newRow("sender kept") << obj("{'app':'Signal','title':'Jo: hi there','sender':'Jordan'}") << "Jo"
                                     << "Jordan"
                                     << "hi there"
                                     << "S";
        // The comparison ignores case: 'ALEX' only repeats the headline 'Alex', so the card shows
        // no body.
        QTest::newRow("body equal to headline dropped")
            << obj("{'app':'Telegram','title':'Alex','body':'ALEX'}") << "Alex"
            << ""
            << ""
            << "T";
        // The same rule holds when the headline comes from the conversation. The title 'x' then
        // appears nowhere on the card.
        QTest::newRow("body equal to conversation dropped")
            << obj("{'app':'Telegram','conversation':'Dev','title':'x','body':'dev'}") << "Dev"
            << ""
            << ""
            << "T";
        // Surrounding spaces are removed from title and body, so they do not reach the card.
        QTest::newRow("trimmed") << obj("{'app':'Slack','title':'  Priya  ','body':'  done  '}") << "Priya"
                                 << ""
                                 << "done"
                                 << "S";
        // Without an app name there is no letter to take, and the badge falls back to "C".
        QTest::newRow("no app") << obj("{'title':'t','body':'b'}") << "t"
                                << ""
                                << "b"
                                << "C";
        // Values that are not text are turned into text, as the textForms table describes: false
        // gives "false", and app 7 gives the badge "7".
        QTest::newRow("wrong types") << obj("{'app':7,'title':false,'body':12.5}") << "false"
                                     << ""
                                     << "12.5"
                                     << "7";
    }
    void chatCards()
    {
        QFETCH(QJsonObject, chat);
        const ChatCard card = PhoneLinkRules::chatCard(chat);
        QTEST(card.headline, "headline");
        QTEST(card.sender, "sender");
        QTEST(card.body, "body");
        QTEST(card.badge, "badge");
    }

    void appColours_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("colour");
        // QColor::name() returns lower-case "#rrggbb", so the expected values must be written in
        // lower case too.
        QTest::newRow("whatsapp") << "WhatsApp"
                                  << "#25d366";
        QTest::newRow("instagram") << "Instagram"
                                   << "#e1306c";
        // Written in lower case on purpose: the lookup ignores the case of the app name.
        QTest::newRow("discord") << "discord"
                                 << "#5865f2";
        QTest::newRow("facebook") << "Facebook"
                                  << "#0084ff";
        QTest::newRow("telegram") << "Telegram"
                                  << "#229ed9";
        QTest::newRow("signal") << "Signal"
                                << "#3a76f0";
        QTest::newRow("snapchat") << "Snapchat"
                                  << "#fffc00";
        QTest::newRow("tiktok") << "TikTok"
                                << "#69c9d0";
        QTest::newRow("x") << "X"
                           << "#1d9bf0";
        // X must match as the whole name. A search for the letter would give Xbox the colour of X
        // and not the default one, which Slack gets below.
        QTest::newRow("xbox is no x") << "Xbox"
                                      << "#d4a94d";
        QTest::newRow("other") << "Slack"
                               << "#d4a94d";
    }
    void appColours()
    {
        QFETCH(QString, app);
        QTEST(PhoneLinkRules::appColour(app).name(), "colour");
    }

    void relativeTimes_data()
    {
        QTest::addColumn<QJsonValue>("ts");
        QTest::addColumn<QString>("text");
        // Timestamps arrive in seconds, possibly with a fraction, while now is in milliseconds.
        const double seconds = now / 1000.0;
        QTest::newRow("now") << QJsonValue(seconds) << "Just now";
        QTest::newRow("59 s") << QJsonValue(seconds - 59) << "Just now";
        // A phone clock that runs ahead gives a negative age, which is shown as "Just now" and not
        // as a negative number.
        QTest::newRow("future") << QJsonValue(seconds + 3600) << "Just now";
        // The limit is exactly 60 seconds: 59 is still "Just now", 60 is already one minute.
        QTest::newRow("60 s") << QJsonValue(seconds - 60) << "1m ago";
        // The timestamp is rounded to whole milliseconds before the age is taken. Unrounded, the
        // age would be 119999.6 ms and give "1m ago"; rounded, it is 120000 ms, which is 2
        // minutes.
        QTest::newRow("fraction rounds to ms") << QJsonValue(seconds - 119.9996) << "2m ago";
        // A number written as text is accepted: 7200 seconds back gives 2 hours.
        QTest::newRow("numeric text") << QJsonValue(QString::number(seconds - 7200, 'f', 3)) << "2h ago";
        // Units are cut off, not rounded up: one second short of a day is still 23 hours.
        QTest::newRow("23 h 59") << QJsonValue(seconds - 86399) << "23h ago";
        // Zero and negative values count as no time at all and give an empty text, not a date
        // around 1970.
        QTest::newRow("zero") << QJsonValue(0) << "";
        QTest::newRow("negative") << QJsonValue(-5) << "";
        QTest::newRow("text") << QJsonValue(QStringLiteral("yesterday")) << "";
        // true is not read as the number 1, so it gives no time.
        QTest::newRow("bool") << QJsonValue(true) << "";
        QTest::newRow("absent") << QJsonValue() << "";
    }
    void relativeTimes()
    {
        QFETCH(QJsonValue, ts);
        QTEST(PhoneLinkRules::relativeTimeOf(ts, now), "text");
    }

    void olderThanADayShowsTheLocalDate()
    {
        const qint64 moment = now - 3 * 86400000LL;
        // The expected date is worked out in the machine's own time zone, so the test passes
        // anywhere. The moment is 11 November 2023, 22:13:20 UTC: in UTC the text is "11/11", two
        // hours further east it is "11/12". Neither month nor day is padded with zeros.
        const QDate local = QDateTime::fromMSecsSinceEpoch(moment).toLocalTime().date();
        QCOMPARE(
            PhoneLinkRules::relativeTime(moment, now), QStringLiteral("%1/%2").arg(local.month()).arg(local.day()));
    }

    void pollIntervals_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("ms");
        // 0 stands for a panel without an interval. The test puts it in place of the empty
        // optional through value_or.
        QTest::newRow("hub") << "hub" << 0;
        QTest::newRow("notifications") << "notifications" << 4000;
        QTest::newRow("photos") << "photos" << 0;
        QTest::newRow("sms") << "sms" << 5000;
        QTest::newRow("calls") << "calls" << 6000;
        // These intervals are checked on the running page as well, in
        // oneTimerWithThePanelsInterval, so a change has to be made in both tables.
        QTest::newRow("messages") << "messages" << 3000;
        QTest::newRow("screen") << "screen" << 0;
        QTest::newRow("camera") << "camera" << 0;
    }
    void pollIntervals()
    {
        QFETCH(QString, panel);
        const std::optional<PhonePanel> parsed = PhoneLinkRules::panelFromName(panel);
        // The check must come before *parsed is used, since reading an empty optional is
        // undefined.
        QVERIFY(parsed);
        QCOMPARE(PhoneLinkRules::panelName(*parsed), panel);
        // The count is cast to int because QTEST needs the same type as the column.
        QTEST(int(PhoneLinkRules::pollInterval(*parsed).value_or(std::chrono::milliseconds(0)).count()), "ms");
    }

    void cameraIntervals_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("ms");
        // 1000 / 7 = 142.86, rounded to the nearest millisecond and not cut off.
        QTest::newRow("7 fps") << 7.0 << 143;
        QTest::newRow("15 fps") << 15.0 << 67;
        QTest::newRow("20 fps") << 20.0 << 50;
        // 1000 / 30 would be 33 ms, but the camera interval does not go below 50 ms. The screen
        // view, which runs at 33 ms, is not bound by this limit.
        QTest::newRow("30 fps raised to 50") << 30.0 << 50;
        QTest::newRow("2 fps") << 2.0 << 500;
        QTest::newRow("1 fps lowered to 500") << 1.0 << 500;
        // Zero must not reach the division. It gets the slowest interval, the same as 1 fps.
        QTest::newRow("zero") << 0.0 << 500;
    }
    void cameraIntervals()
    {
        QFETCH(double, fps);
        QTEST(int(PhoneLiveRules::cameraInterval(fps).count()), "ms");
    }

    void fpsClamps_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("clamped");
        // The allowed range is 5 to 30, and values outside it move to the nearer end.
        QTest::newRow("60") << 60.0 << 30;
        QTest::newRow("1") << 1.0 << 5;
        // Fractions are rounded to the nearest whole rate, so 12.6 becomes 13 and not 12.
        QTest::newRow("12.6") << 12.6 << 13;
        // NaN fails every ordinary comparison, and converting it to int is undefined in C++, so it
        // needs handling of its own. The result is the lower limit.
        QTest::newRow("nan") << std::nan("") << 5;
    }
    void fpsClamps()
    {
        QFETCH(double, fps);
        QTEST(PhoneLiveRules::clampFps(fps), "clamped");
    }

    void orientations()
    {
        QVERIFY(PhoneLiveRules::validOrientation(0));
        QVERIFY(PhoneLiveRules::validOrientation(270));
        QVERIFY(!PhoneLiveRules::validOrientation(45));
        // 360 is refused although it would be the same turn as 0: angles are not wrapped round.
        QVERIFY(!PhoneLiveRules::validOrientation(360));
    }

    void inputMapping_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<bool>("maps");
        QTest::addColumn<QPointF>("fraction");
        // The frame is scaled to fit inside the view with its proportions kept, and centred. For
        // this one in a 1000 x 1000 view the scale is the smaller of 1000 / 1080 and 1000 / 2400,
        // about 0.417.
        const QSizeF portrait(1080, 2400);
        const QSizeF landscape(1280, 720);
        // A wide view: the portrait frame is 450 x 1000 with 275 px bars left and right.
        QTest::newRow("wide view, centre")
            << QSizeF(1000, 1000) << portrait << QPointF(500, 500) << true << QPointF(0.5, 0.5);
        // The edges belong to the picture: x = 275 gives 0 here, and 725 gives 1 in the next row.
        // One pixel further out would be in the bar.
        QTest::newRow("wide view, picture's left edge")
            << QSizeF(1000, 1000) << portrait << QPointF(275, 0) << true << QPointF(0, 0);
        QTest::newRow("wide view, right edge")
            << QSizeF(1000, 1000) << portrait << QPointF(725, 1000) << true << QPointF(1, 1);
        // Points in a bar give no result instead of being moved to the nearest edge, so a click
        // beside the picture cannot become a tap on the phone's border.
        QTest::newRow("wide view, left bar")
            << QSizeF(1000, 1000) << portrait << QPointF(100, 500) << false << QPointF();
        QTest::newRow("wide view, right bar")
            << QSizeF(1000, 1000) << portrait << QPointF(900, 500) << false << QPointF();
        // A tall view: the landscape frame is 400 x 225 with bars above and below.
        QTest::newRow("tall view, quarter")
            << QSizeF(400, 800) << landscape << QPointF(100, 287.5 + 56.25) << true << QPointF(0.25, 0.25);
        // The bars are (800 - 225) / 2 = 287.5 px high, so the picture covers y from 287.5 to
        // 512.5. 100 lies above it and 700 below.
        QTest::newRow("tall view, top bar") << QSizeF(400, 800) << landscape << QPointF(200, 100) << false << QPointF();
        QTest::newRow("tall view, bottom bar")
            << QSizeF(400, 800) << landscape << QPointF(200, 700) << false << QPointF();
        // View and frame have the same proportions, so there are no bars and the fractions are
        // simply 135 / 540 and 900 / 1200.
        QTest::newRow("exact fit") << QSizeF(540, 1200) << portrait << QPointF(135, 900) << true << QPointF(0.25, 0.75);
        // An empty view would lead to a division by zero, so it must be caught first.
        QTest::newRow("empty view") << QSizeF(0, 0) << portrait << QPointF(0, 0) << false << QPointF();
        // A default QSizeF is invalid, which is the state before a first frame has been measured.
        // Without a size nothing can be mapped.
        QTest::newRow("size unknown") << QSizeF(500, 500) << QSizeF() << QPointF(250, 250) << false << QPointF();
    }
    void inputMapping()
    {
        QFETCH(QSizeF, view);
        QFETCH(QSizeF, frame);
        QFETCH(QPointF, position);
        QFETCH(bool, maps);
        QFETCH(QPointF, fraction);
        const std::optional<QPointF> mapped = PhoneLiveRules::toPhone(position, view, frame);
        QCOMPARE(mapped.has_value(), maps);
        // Without a mapping the optional is empty and must not be read.
        if (maps) {
            // The fractions come out of several divisions, so they are compared with a small
            // tolerance and not for equality.
            QVERIFY2(qAbs(mapped->x() - fraction.x()) < 1e-9, qPrintable(QString::number(mapped->x())));
            QVERIFY2(qAbs(mapped->y() - fraction.y()) < 1e-9, qPrintable(QString::number(mapped->y())));
        }
    }

    void tapOrSwipe_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QString>("type");
        // View 540 x 1200 over a 1080 x 2400 frame: one view pixel is 1/540 of the width.
        QTest::newRow("click") << QPointF(270, 600) << QPointF(270, 600) << "tap";
        // The distance is measured in view pixels, not in frame pixels, which are twice as many
        // here. Anything below 12 is a tap, and 12 itself is already a swipe.
        QTest::newRow("11.9 px") << QPointF(270, 600) << QPointF(281.9, 600) << "tap";
        QTest::newRow("12 px") << QPointF(270, 600) << QPointF(282, 600) << "swipe";
        // The distance is the straight line: 6 and 8 give 10, a tap. Adding the two sides would
        // give 14 and make it a swipe.
        QTest::newRow("diagonal 10") << QPointF(100, 100) << QPointF(106, 108) << "tap";
        QTest::newRow("diagonal 15") << QPointF(100, 100) << QPointF(109, 112) << "swipe";
        QTest::newRow("long swipe up") << QPointF(270, 1000) << QPointF(270, 200) << "swipe";
        // The start is inside the picture, but x = 600 lies beyond the 540 px width. The whole
        // gesture is dropped, not shortened to the edge.
        QTest::newRow("ends outside") << QPointF(270, 600) << QPointF(600, 600) << "";
    }
    void tapOrSwipe()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(QString, type);
        const std::optional<QJsonObject> input
            = PhoneLiveRules::dragInput(start, end, QSizeF(540, 1200), QSizeF(1080, 2400));
        // A gesture without input is compared as an empty string, which is what the "ends outside"
        // row expects.
        QCOMPARE(input ? input->value(QStringLiteral("type")).toString() : QString(), type);
        if (type == QLatin1String("tap")) {
            // A tap is sent at the point where it began: the "11.9 px" row expects x = 270 / 540 =
            // 0.5, not the slightly different end point.
            QCOMPARE(input->value(QStringLiteral("x")).toDouble(), start.x() / 540);
            QCOMPARE(input->value(QStringLiteral("y")).toDouble(), start.y() / 1200);
            // A tap must not carry an end point, which belongs to a swipe only.
            QVERIFY(!input->contains(QStringLiteral("x2")));
        } else if (type == QLatin1String("swipe")) {
            QCOMPARE(input->value(QStringLiteral("x2")).toDouble(), end.x() / 540);
            QCOMPARE(input->value(QStringLiteral("y2")).toDouble(), end.y() / 1200);
            // The duration is the same for every swipe, however long the path, and does not
            // reflect how fast the hand moved.
            QCOMPARE(input->value(QStringLiteral("duration_ms")).toInt(), 280);
        }
    }

    void textForms_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QJsonValue(QStringLiteral("a")) << "a";
        // JSON numbers are doubles in Qt, yet a whole one must be written without a decimal point.
        QTest::newRow("integer") << QJsonValue(42) << "42";
        QTest::newRow("fraction") << QJsonValue(1.5) << "1.5";
        QTest::newRow("bool") << QJsonValue(false) << "false";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        // Lists, like null, have no text form and give an empty string, so no raw JSON ends up in
        // a chat card.
        QTest::newRow("list") << QJsonValue(QJsonArray {1}) << "";
    }
    void textForms()
    {
        QFETCH(QJsonValue, value);
        QTEST(PhoneLinkRules::textOf(value), "text");
    }
};

// These tests call pure functions only, so an application object without a GUI is enough and the
// run needs no display.
QTEST_GUILESS_MAIN(TestPhoneLinkRules)
#include "test_phone_link_rules.moc"
