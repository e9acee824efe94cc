/*
 * Checks how the phone's raw JSON records become the text and rows of the SMS and calls panels,
 * with no agent or network. Small JSON literals are parsed by the helpers and then go one of two
 * ways: straight into static functions, or through showForTour into a model that is given nothing
 * but a clock. The clock stands still at one fixed moment, so relative times come out the same on
 * each run. Much of the data is odd on purpose: seconds mixed with milliseconds, numbers sent as
 * text, and missing fields.
 */
#include "core/clock.h"
#include "phonemedia/phone_calls_model.h"
#include "phonemedia/phone_record.h"
#include "phonemedia/phone_sms_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace velstrom;

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a literal shows up as
// empty fields in the comparison.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Parses a JSON array and keeps its order, which matters for messages with equal dates.
QList<QJsonObject> objects(const char *json)
{
    QList<QJsonObject> list;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
        list.append(value.toObject());
    return list;
}

// Picks one field from each record as text, so that a whole order of records can be compared in
// one list.
QStringList field(const QList<QJsonObject> &list, const char *key)
{
    QStringList values;
    for (const QJsonObject &item : list)
        values.append(PhoneRecord::text(item, QString::fromLatin1(key)));
    return values;
}

// 2026-12-15 12:00 UTC.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'797'336'000'000LL, Qt::UTC);

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and
// names the row when it fails.
class PhoneMediaRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The dates come as the phone may send them: in seconds, in milliseconds or as text. Values
    // above 10^12 are read as milliseconds and the rest as seconds. Rows sit close to the limits
    // between the forms, such as 59 s for "Just now" and 59 min 59 s for minutes.
    void relativeTimes_data()
    {
        QTest::addColumn<QJsonValue>("date");
        QTest::addColumn<QString>("shown");
        const qint64 ms = now.toMSecsSinceEpoch();
        // A date that is null, zero or unreadable shows nothing at all, not a time counted from
        // 1970.
        QTest::newRow("absent") << QJsonValue() << QString();
        QTest::newRow("zero") << QJsonValue(0) << QString();
        QTest::newRow("unparsable text") << QJsonValue(QStringLiteral("soon")) << QString();
        QTest::newRow("seconds, 59 s ago") << QJsonValue(double(ms / 1000 - 59)) << QStringLiteral("Just now");
        // The phone's clock may run ahead of this one: 90 s in the future still reads as "Just
        // now" and not as a negative time.
        QTest::newRow("a moment ahead") << QJsonValue(double(ms + 90'000)) << QStringLiteral("Just now");
        QTest::newRow("milliseconds, 5 min ago") << QJsonValue(double(ms - 5 * 60'000)) << QStringLiteral("5m ago");
        // Text that holds a number is accepted here, unlike in PhoneRecord::number, which refuses
        // it.
        QTest::newRow("seconds as text, 5 min ago")
            << QJsonValue(QString::number(ms / 1000 - 5 * 60)) << QStringLiteral("5m ago");
        // Parts are cut off, not rounded: 3599 s is 59.98 minutes and shows as 59m.
        QTest::newRow("59 min 59 s") << QJsonValue(double(ms - 3'599'000)) << QStringLiteral("59m ago");
        QTest::newRow("3 h ago") << QJsonValue(double(ms - 3 * 3'600'000 - 1)) << QStringLiteral("3h ago");
        // 10^12 is still seconds: far in the future, so "Just now".
        QTest::newRow("10^12 is seconds") << QJsonValue(1e12) << QStringLiteral("Just now");
        // The expected day is worked out in local time, because the day shown depends on the time
        // zone of the machine. In UTC this is 12 December, so "12/12".
        const QDate threeDaysAgo = QDateTime::fromMSecsSinceEpoch(ms - 3 * 86'400'000LL).toLocalTime().date();
        QTest::newRow("three days: month/day") << QJsonValue(
            double(ms - 3 * 86'400'000LL)) << QStringLiteral("%1/%2").arg(threeDaysAgo.month()).arg(threeDaysAgo.day());
    }
    void relativeTimes()
    {
        QFETCH(QJsonValue, date);
        QFETCH(QString, shown);
        QCOMPARE(PhoneRecord::relativeTime(date, now), shown);
    }

    void secondsAndMillisecondsOfOneMomentShowTheSame()
    {
        // The moment lies 2 days and 12345 s back, at 1797150855000 ms. Dividing by 1000 gives its
        // seconds, and multiplying again drops any part of a second, so both calls mean exactly
        // the same moment.
        const qint64 moment = now.toMSecsSinceEpoch() - 2 * 86'400'000LL - 12'345'000;
        QCOMPARE(PhoneRecord::relativeTime(QJsonValue(double(moment / 1000)), now),
            PhoneRecord::relativeTime(QJsonValue(double(moment / 1000 * 1000)), now));
    }

    void fieldsOfOtherTypesAreReadAsText()
    {
        const QJsonObject odd = object(R"({"address": 15550100, "body": null, "type": "2", "duration": "30",
            "flag": true, "list": [1, "a"], "big": 1797336000000})");
        // Whole numbers become plain digits with no fraction or exponent, which the 13-digit value
        // below checks too. A phone number sent as a JSON number therefore stays readable.
        QCOMPARE(PhoneRecord::text(odd, QStringLiteral("address")), QStringLiteral("15550100"));
        QCOMPARE(PhoneRecord::text(odd, QStringLiteral("body")), QString());
        QCOMPARE(PhoneRecord::text(odd, QStringLiteral("flag")), QStringLiteral("true"));
        QCOMPARE(PhoneRecord::text(odd, QStringLiteral("list")), QStringLiteral(R"([1,"a"])"));
        QCOMPARE(PhoneRecord::text(odd, QStringLiteral("big")), QStringLiteral("1797336000000"));
        // A number as text is no number.
        QVERIFY(!PhoneRecord::number(odd, QStringLiteral("type")));
        QVERIFY(!PhoneRecord::number(odd, QStringLiteral("duration")));
        QCOMPARE(PhoneRecord::number(odd, QStringLiteral("address")), std::optional<double>(15550100));
    }

    void threadsGroupByTrimmedAddressAndShowTheNewest()
    {
        const QList<QJsonObject> messages = objects(R"([
            {"address": "+1555", "body": "old", "date": 1700000000},
            {"address": "+1555", "body": "date as text orders as none", "date": "1800000000"},
            {"address": " +1555 ", "body": "newest, in seconds", "date": 1700000500},
            {"address": "+1555", "body": "older in ms", "date": 1700000400000},
            {"address": "   ", "body": "no address"},
            {"body": "missing address"},
            {"address": "Bank", "body": "first of a tie", "date": 1600000000000},
            {"address": "Bank", "body": "second of a tie", "date": 1600000000000},
            {"address": "Alex", "body": "no date"}
        ])");
        // The three spellings of +1555 form one thread. Its newest message is dated 1700000500 s,
        // which is 1700000500000 ms and so later than 1700000400000. Messages with a blank or
        // missing address get no thread. For Bank both dates are equal and the first one stays.
        // The threads run from newest to oldest, so Alex, without a date, comes last.
        const QList<QJsonObject> threads = PhoneSmsModel::threadsOf(messages);
        // Seconds and milliseconds compare as the moments they stand for.
        QCOMPARE(field(threads, "body"),
            (QStringList {
                QStringLiteral("newest, in seconds"), QStringLiteral("first of a tie"), QStringLiteral("no date")}));

        // The open thread holds the messages whose address is exactly the row's.
        QCOMPARE(field(PhoneSmsModel::threadMessages(messages, QStringLiteral("+1555")), "body"),
            (QStringList {
                QStringLiteral("date as text orders as none"), QStringLiteral("old"), QStringLiteral("older in ms")}));
        // Blanks count here, although they are ignored when threads are grouped, so this spelling
        // finds its own message alone.
        QCOMPARE(field(PhoneSmsModel::threadMessages(messages, QStringLiteral(" +1555 ")), "body"),
            QStringList {QStringLiteral("newest, in seconds")});
    }

    void smsRowsShowTheFirstLineAndWhoSent()
    {
        ManualClock clock(now);
        // Just the clock is given and the other deps keep their defaults. That is enough, because
        // showForTour fills the rows from the list it is handed.
        PhoneSmsModel sms({.clock = &clock});
        sms.showForTour(objects(R"([
            {"address": "Bank", "body": "Your code is 1234.\nDo not share it.", "date": 1797335940, "type": 1},
            {"address": "Bank", "body": "Thanks", "date": 1797335950000, "type": 2},
            {"address": "Bank", "body": "Typed as text", "date": 1797335960000, "type": "2"}
        ])"),
            QStringLiteral("Bank"));
        QCOMPARE(sms.threads()->count(), 1);
        // The dates are 60, 50 and 40 s before now once seconds and milliseconds are brought
        // together, so the third message is the newest and gives the preview.
        QCOMPARE(sms.threads()->get(0).value(QStringLiteral("preview")).toString(), QStringLiteral("Typed as text"));
        QCOMPARE(sms.bubbles()->count(), 3);
        // A bubble shows the whole text with its line break.
        QCOMPARE(sms.bubbles()->get(0).value(QStringLiteral("body")).toString(),
            QStringLiteral("Your code is 1234.\nDo not share it."));
        // 1797336000 - 1797335940 is 60 s, the first value that no longer reads "Just now".
        QCOMPARE(sms.bubbles()->get(0).value(QStringLiteral("when")).toString(), QStringLiteral("1m ago"));
        QCOMPARE(sms.bubbles()->get(0).value(QStringLiteral("sent")).toBool(), false);
        QCOMPARE(sms.bubbles()->get(1).value(QStringLiteral("sent")).toBool(), true);
        // Type 2 marks a sent message only when it is a number; the text "2" counts as received.
        QCOMPARE(sms.bubbles()->get(2).value(QStringLiteral("sent")).toBool(), false);
    }

    // Each row gives one call and what the list shows for it. The detail joins kind, duration and
    // relative time, and a part without data keeps its place: no duration reads 0s, and no date
    // leaves the last separator with nothing after it.
    void callRows_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("showNumber");
        QTest::addColumn<bool>("missed");
        // The title is the name, so the number is shown separately. The date is 300 s before now,
        // hence "5m ago".
        QTest::newRow("named incoming") << QByteArray(
            R"({"number": "+1", "name": "Alex", "type": 1, "duration": 184, "date": 1797335700})")
                                        << QStringLiteral("Alex") << QStringLiteral("Incoming · 184s · 5m ago") << true
                                        << false;
        // With no name the number becomes the title and is not shown a second time. This is the
        // same moment as in the row above, in milliseconds.
        QTest::newRow("missed, no name") << QByteArray(R"({"number": "+2", "type": 3, "date": 1797335700000})")
                                         << QStringLiteral("+2") << QStringLiteral("Missed · 0s · 5m ago") << false
                                         << true;
        // An empty name is treated like a missing one.
        QTest::newRow("type absent is incoming")
            << QByteArray(R"({"number": "+3", "name": ""})") << QStringLiteral("+3")
            << QStringLiteral("Incoming · 0s · ") << false << false;
        // Text is not taken as a number, so "3" does not make the call missed and "9" does not
        // become its duration.
        QTest::newRow("type as text is incoming")
            << QByteArray(R"({"number": "+4", "type": "3", "duration": "9"})") << QStringLiteral("+4")
            << QStringLiteral("Incoming · 0s · ") << false << false;
        QTest::newRow("outgoing") << QByteArray(R"({"number": "+5", "type": 2})") << QStringLiteral("+5")
                                  << QStringLiteral("Outgoing · 0s · ") << false << false;
        QTest::newRow("voicemail") << QByteArray(R"({"number": "+6", "type": 4})") << QStringLiteral("+6")
                                   << QStringLiteral("Voicemail · 0s · ") << false << false;
        QTest::newRow("rejected") << QByteArray(R"({"number": "+7", "type": 5})") << QStringLiteral("+7")
                                  << QStringLiteral("Rejected · 0s · ") << false << false;
        QTest::newRow("blocked") << QByteArray(R"({"number": "+8", "type": 6})") << QStringLiteral("+8")
                                 << QStringLiteral("Blocked · 0s · ") << false << false;
        QTest::newRow("unknown type") << QByteArray(R"({"number": "+9", "type": 7})") << QStringLiteral("+9")
                                      << QStringLiteral("Call · 0s · ") << false << false;
        // The type is not cut to a whole number: 2.5 is an unknown type and not an outgoing call.
        QTest::newRow("fractional type") << QByteArray(R"({"number": "+10", "type": 2.5})") << QStringLiteral("+10")
                                         << QStringLiteral("Call · 0s · ") << false << false;
    }
    void callRows()
    {
        QFETCH(QByteArray, call);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, showNumber);
        QFETCH(bool, missed);
        ManualClock clock(now);
        PhoneCallsModel calls({.clock = &clock});
        // The list holds this one call, so row 0 below is the call under test.
        calls.showForTour({QJsonDocument::fromJson(call).object()});
        const QVariantMap row = calls.calls()->get(0);
        QCOMPARE(row.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(row.value(QStringLiteral("detail")).toString(), detail);
        QCOMPARE(row.value(QStringLiteral("showNumber")).toBool(), showNumber);
        QCOMPARE(row.value(QStringLiteral("missed")).toBool(), missed);
    }
};

// The models are used without a window, so no GUI application is created.
QTEST_GUILESS_MAIN(PhoneMediaRulesTest)
#include "test_phone_media_rules.moc"
