// The devices page's pure rules: the timer text, the pairing card's values and
// the access request rows.
#include "account/devices/access_request_row.h"
#include "account/devices/devices_page_model.h"
#include "account/devices/pairing_code_view.h"

#include <QJsonDocument>
#include <QTest>

using namespace velstrom;

namespace {

// Wraps the record in an optional, the type the view takes. Without an agent id the PC ID text is
// expected to be empty.
std::optional<DesktopPairingCode> code(const QString &text, int expiresIn, std::optional<QString> agentId = {})
{
    DesktopPairingCode record;
    record.code = text;
    record.expiresIn = expiresIn;
    record.agentId = std::move(agentId);
    return record;
}

} // namespace

// Lets the optional record be used as a column type in the data tables and be read back by QFETCH.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<DesktopPairingCode>)

class TestDevicesRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Negative times count as zero. Minutes stop at 99 while the seconds are still the remainder:
    // 6000 s is 100 min 0 s and gives "99:00", and 100000 s is 1666 min 40 s and gives "99:40".
    void formatTimer_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("ten minutes") << 600 << u"10:00"_qs;
        QTest::newRow("under a minute") << 59 << u"00:59"_qs;
        QTest::newRow("one minute one") << 61 << u"01:01"_qs;
        QTest::newRow("zero") << 0 << u"00:00"_qs;
        QTest::newRow("negative") << -5 << u"00:00"_qs;
        QTest::newRow("negative minutes") << -125 << u"00:00"_qs;
        QTest::newRow("99 minutes 59") << 5999 << u"99:59"_qs;
        QTest::newRow("over 99 minutes") << 6000 << u"99:00"_qs;
        QTest::newRow("far over") << 100000 << u"99:40"_qs;
    }
    void formatTimer()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(DevicesPageModel::formatTimer(seconds), text);
    }

    // The two copy columns differ on purpose: copyEnabled is the state of the button, while
    // copyable says whether the code itself may be copied. The last row is the one where they
    // part.
    void pairingCard_data()
    {
        QTest::addColumn<std::optional<DesktopPairingCode>>("record");
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("copyEnabled");
        QTest::addColumn<bool>("copyable");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("pcId");
        // No record shows dashes and counts as expired.
        QTest::newRow("no agent") << std::optional<DesktopPairingCode>() << u"------"_qs << true << false << false
                                  << u"Code expired — tap refresh"_qs << QString();
        QTest::newRow("six digits") << code(u"123456"_qs, 600, u"agent-7f3e99"_qs) << u"1  2  3  4  5  6"_qs << false
                                    << true << true << u"Expires in 10:00"_qs << u"PC ID: agent-…"_qs;
        // The dots are not digits, so nothing can be copied although 600 seconds remain.
        QTest::newRow("placeholder") << code(PairingCodeView::placeholderCode, 600) << u"·  ·  ·  ·  ·  ·"_qs << false
                                     << false << false << u"Expires in 10:00"_qs << QString();
        // An id shorter than six characters is kept whole and still gets the ellipsis: "abc"
        // becomes "abc…".
        QTest::newRow("expired") << code(u"123456"_qs, 0, u"abc"_qs) << u"1  2  3  4  5  6"_qs << true << false << false
                                 << u"Code expired — tap refresh"_qs << u"PC ID: abc…"_qs;
        // A time below zero is treated like zero, and the code stays visible.
        QTest::newRow("past expiry") << code(u"654321"_qs, -3) << u"6  5  4  3  2  1"_qs << true << false << false
                                     << u"Code expired — tap refresh"_qs << QString();
        // One second left is still valid; expiry begins at zero.
        QTest::newRow("last second") << code(u"654321"_qs, 1) << u"6  5  4  3  2  1"_qs << false << true << true
                                     << u"Expires in 00:01"_qs << QString();
        // Five digits are shown without spacing. The button is on because the code has not
        // expired, but the code is not copyable as it lacks the expected length.
        QTest::newRow("other length as sent")
            << code(u"12345"_qs, 90) << u"12345"_qs << false << true << false << u"Expires in 01:30"_qs << QString();
    }
    // QTEST looks the expected value up by column name, so the names here must match those in
    // pairingCard_data().
    void pairingCard()
    {
        QFETCH(std::optional<DesktopPairingCode>, record);
        const PairingCodeView view(record);
        QTEST(view.displayedCode(), "displayed");
        QTEST(view.expired(), "expired");
        QTEST(view.copyEnabled(), "copyEnabled");
        QTEST(view.copyable(), "copyable");
        QTEST(view.statusText(), "status");
        QTEST(view.pcIdText(), "pcId");
    }

    // The title is the name, else the e-mail, else "Another account". The e-mail is put in the
    // subtitle only when the name has taken the title, so it is not shown twice.
    void accessRequestRow_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("enabled");
        // Blanks around the values are trimmed, and a value of blanks alone counts as absent.
        QTest::newRow("name and e-mail") << QByteArray(
            R"({"id":"r1","requesterName":" Nina ","requesterEmail":"nina@example.com ","deviceName":"Pixel 8"})")
                                         << u"Nina"_qs << u"nina@example.com · Pixel 8"_qs << true;
        QTest::newRow("name only") << QByteArray(R"({"id":"r2","requesterName":"Nina","deviceName":"Pixel 8"})")
                                   << u"Nina"_qs << u"Pixel 8"_qs << true;
        QTest::newRow("e-mail only") << QByteArray(
            R"({"id":"r3","requesterEmail":"nina@example.com","deviceName":"iPad"})")
                                     << u"nina@example.com"_qs << u"iPad"_qs << true;
        QTest::newRow("neither, with device")
            << QByteArray(R"({"id":"r4","requesterName":"  ","requesterEmail":"","deviceName":"Galaxy"})")
            << u"Another account"_qs << u"Galaxy"_qs << true;
        // A number is accepted as id, so this row can still be answered.
        QTest::newRow("neither, no device")
            << QByteArray(R"({"id":7})") << u"Another account"_qs << u"Phone"_qs << true;
        QTest::newRow("empty device") << QByteArray(R"({"id":"r5","requesterName":"Nina","deviceName":" "})")
                                      << u"Nina"_qs << u"Phone"_qs << true;
        // Without an id there is nothing to send back with an answer, so the row is shown but
        // disabled.
        QTest::newRow("no id") << QByteArray(R"({"requesterName":"Nina","requesterEmail":"n@example.com"})")
                               << u"Nina"_qs << u"n@example.com · Phone"_qs << false;
    }
    // Goes from the JSON to the map handed to the page, so parsing and the choice of texts are
    // tested together.
    void accessRequestRow()
    {
        QFETCH(QByteArray, json);
        const AccessRequestRow row = AccessRequestRow::fromJson(QJsonDocument::fromJson(json).object());
        const QVariantMap view = row.toVariantMap();
        QTEST(view.value(u"title"_qs).toString(), "title");
        QTEST(view.value(u"subtitle"_qs).toString(), "subtitle");
        QTEST(view.value(u"enabled"_qs).toBool(), "enabled");
    }

    // JSON numbers are doubles, yet the id must come out as "42", without a decimal part, to match
    // when it is sent back.
    void numericIdIsText()
    {
        const AccessRequestRow row = AccessRequestRow::fromJson(QJsonObject {{u"id"_qs, 42}});
        QCOMPARE(row.id, u"42"_qs);
    }
};

QTEST_GUILESS_MAIN(TestDevicesRules)
#include "test_devices_rules.moc"
