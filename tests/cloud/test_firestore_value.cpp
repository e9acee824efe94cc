/*
 * Checks the conversion between QVariant values and Firestore's typed JSON, in which a value is
 * wrapped in an object whose key names its type, and the URLs that CloudEndpoints builds. QtTest
 * pairs a slot ending in _data with the slot of the same name, runs the latter once per table row,
 * and QFETCH reads that row's columns. Encoding and decoding are first checked apart against
 * literal wire text, then together in a round trip, so an error that cancels itself out in both
 * directions still shows up in the tables. The remaining tests cover refused input, field path
 * quoting and endpoint addresses. The tests share no state and can run in any order.
 */
#include "cloud/cloud_endpoints.h"
#include "cloud/cloud_error.h"
#include "cloud/document_types.h"
#include "cloud/firestore_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace velstrom;

namespace {

// Text that is not valid JSON yields an empty object here, not an error, so a typo in a literal
// shows up later as a failed comparison in the calling test.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TestFirestoreValue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesTypedValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("string") << QVariant(QStringLiteral("Laptop")) << QByteArray("{\"stringValue\":\"Laptop\"}");
        // 64-bit integers travel as JSON text because many JSON readers hold numbers as doubles.
        QTest::newRow("int as text") << QVariant(87) << QByteArray("{\"integerValue\":\"87\"}");
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A detour
        // through double would give ...992 and fail this row.
        QTest::newRow("int64 as text") << QVariant(qint64(9007199254740993LL))
                                       << QByteArray("{\"integerValue\":\"9007199254740993\"}");
        QTest::newRow("double") << QVariant(1.5) << QByteArray("{\"doubleValue\":1.5}");
        // JSON has no literal for NaN, so the double is sent as text under the same doubleValue
        // key.
        QTest::newRow("NaN as text") << QVariant(std::numeric_limits<double>::quiet_NaN())
                                     << QByteArray("{\"doubleValue\":\"NaN\"}");
        QTest::newRow("bool") << QVariant(false) << QByteArray("{\"booleanValue\":false}");
        // A QVariant holding nullptr is valid, while the default-constructed one in the next row
        // is not. Both have to end as nullValue, though the encoder meets them as different types.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QByteArray("{\"nullValue\":null}");
        QTest::newRow("invalid is null") << QVariant() << QByteArray("{\"nullValue\":null}");
        // 12:00:00.045 at two hours ahead of UTC is 10:00:00.045Z. Dropping the offset or the
        // milliseconds would change the expected text.
        QTest::newRow("timestamp in UTC")
            << QVariant(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 45), Qt::OffsetFromUTC, 2 * 3600))
            << QByteArray("{\"timestampValue\":\"2024-05-01T10:00:00.045Z\"}");
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2)) << QByteArray("{\"bytesValue\":\"AQI=\"}");
        // A list inside a map shows that the encoder recurses: the map wraps its entries in
        // "fields", the list wraps its items in "values", and the items get type keys of their
        // own.
        QTest::newRow("nested") << QVariant(QVariantMap {{QStringLiteral("a"), QVariantList {1, QStringLiteral("x")}}})
                                << QByteArray("{\"mapValue\":{\"fields\":{\"a\":{\"arrayValue\":{\"values\":"
                                              "[{\"integerValue\":\"1\"},{\"stringValue\":\"x\"}]}}}}}");
        // QJsonValue reports whole and fractional numbers alike as type Double, so the type alone
        // cannot select integerValue; 42 must be recognised as whole.
        QTest::newRow("json whole number stays integer")
            << QVariant(QJsonValue(42)) << QByteArray("{\"integerValue\":\"42\"}");
    }

    void encodesTypedValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, wire);
        // Comparing serialised bytes also checks the JSON type: "87" in quotes and a bare 87
        // differ here. Compact format keeps whitespace out of the comparison.
        QCOMPARE(QJsonDocument(FirestoreValue::encode(value)).toJson(QJsonDocument::Compact), wire);
    }

    void decodesTheWireForms_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("integer text") << QByteArray("{\"integerValue\":\"-12\"}") << QVariant(qint64(-12));
        // The decoder takes integers as JSON numbers too, although the encoder writes them as
        // text.
        QTest::newRow("integer number") << QByteArray("{\"integerValue\":7}") << QVariant(qint64(7));
        // The service keeps microseconds; finer digits are dropped as it drops them.
        QTest::newRow("nine fraction digits") << QByteArray("{\"timestampValue\":\"2014-10-02T15:01:23.045123456Z\"}")
                                              << QVariant::fromValue(CloudTimestamp::fromMicros(1412262083045123));
        QTest::newRow("no fraction") << QByteArray("{\"timestampValue\":\"2014-10-02T15:01:23Z\"}")
                                     << QVariant::fromValue(CloudTimestamp::fromMicros(1412262083000000));
        // 17:01:23.5 at +02:00 is 15:01:23.5 UTC. The single fraction digit means tenths, so .5
        // must scale to 500000 microseconds, not 5.
        QTest::newRow("offset") << QByteArray("{\"timestampValue\":\"2014-10-02T17:01:23.5+02:00\"}")
                                << QVariant::fromValue(CloudTimestamp::fromMicros(1412262083500000));
        // An empty map or array may arrive without its inner "fields" or "values" key. It must
        // still decode to an empty container, not to null.
        QTest::newRow("empty map without fields") << QByteArray("{\"mapValue\":{}}") << QVariant(QVariantMap());
        QTest::newRow("empty array without values") << QByteArray("{\"arrayValue\":{}}") << QVariant(QVariantList());
        QTest::newRow("reference") << QByteArray(
            "{\"referenceValue\":\"projects/p/databases/(default)/documents/a/b\"}")
                                   << QVariant::fromValue(DocumentReference {
                                          QStringLiteral("projects/p/databases/(default)/documents/a/b")});
        QTest::newRow("geo point") << QByteArray("{\"geoPointValue\":{\"latitude\":1.5,\"longitude\":-2}}")
                                   << QVariant::fromValue(GeoPoint {1.5, -2.0});
        // Absent coordinates decode to the same point as a value-initialised GeoPoint, so a
        // missing latitude or longitude is no error.
        QTest::newRow("geo point at zero") << QByteArray("{\"geoPointValue\":{}}") << QVariant::fromValue(GeoPoint {});
        QTest::newRow("infinity") << QByteArray("{\"doubleValue\":\"-Infinity\"}")
                                  << QVariant(-std::numeric_limits<double>::infinity());
    }

    void decodesTheWireForms()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QVariant, value);
        const QVariant decoded = FirestoreValue::decode(QJsonDocument::fromJson(wire).object());
        // QVariant treats types without an equality operator as unequal, so the rows with
        // CloudTimestamp, DocumentReference and GeoPoint depend on those types being comparable.
        QCOMPARE(decoded, value);
    }

    void roundTripsADocument()
    {
        // One entry per kind of value, with a null placed inside a map inside a list, so the
        // recursion is covered in both directions.
        const QVariantMap fields {
            {QStringLiteral("name"), QStringLiteral("My PC")},
            {QStringLiteral("online"), true},
            {QStringLiteral("battery"), qint64(87)},
            {QStringLiteral("ratio"), 0.25},
            {QStringLiteral("lastSeenAt"), QVariant::fromValue(CloudTimestamp::fromMicros(1704067201999123))},
            {QStringLiteral("owner"),
                QVariant::fromValue(
                    DocumentReference {QStringLiteral("projects/p/databases/(default)/documents/users/u1")})},
            {QStringLiteral("where"), QVariant::fromValue(GeoPoint {52.52, 13.405})},
            {QStringLiteral("tags"),
                QVariantList {
                    QStringLiteral("a"), QVariantMap {{QStringLiteral("deep"), QVariant::fromValue(nullptr)}}}},
        };
        // encodeFields returns the bare field object, without the mapValue wrapper that encode
        // puts around a nested map; the lookups below therefore go straight to the field names.
        const QJsonObject wire = FirestoreValue::encodeFields(fields);
        QCOMPARE(wire.value(QStringLiteral("lastSeenAt")).toObject().value(QStringLiteral("timestampValue")).toString(),
            QStringLiteral("2024-01-01T00:00:01.999123Z"));
        // References and geo points also convert to a string and a map, as used further down.
        // Checking the type key makes sure the encoder did not take that route and write a plain
        // stringValue or mapValue.
        QVERIFY(wire.value(QStringLiteral("owner")).toObject().contains(QStringLiteral("referenceValue")));
        QVERIFY(wire.value(QStringLiteral("where")).toObject().contains(QStringLiteral("geoPointValue")));
        const QVariantMap back = FirestoreValue::decodeFields(wire);
        QCOMPARE(back, fields);
        // Encoding the decoded fields again must give the same JSON, which would expose a value
        // that compares equal as a QVariant but is written differently.
        QCOMPARE(FirestoreValue::encodeFields(back), wire);

        // Callers that think in QDateTime, names and maps still can.
        QCOMPARE(back.value(QStringLiteral("lastSeenAt")).toDateTime(),
            QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1, 999), Qt::UTC));
        QCOMPARE(back.value(QStringLiteral("owner")).toString(),
            QStringLiteral("projects/p/databases/(default)/documents/users/u1"));
        QCOMPARE(back.value(QStringLiteral("where")).toMap().value(QStringLiteral("latitude")).toDouble(), 52.52);
        const QVariantMap written {{QStringLiteral("at"), QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1, 5), Qt::UTC)}};
        // 5 ms written from a QDateTime comes back as .005000: the fraction is padded to six
        // digits, and the zeros before the 5 must survive.
        QCOMPARE(FirestoreValue::decodeFields(FirestoreValue::encodeFields(written))
                     .value(QStringLiteral("at"))
                     .value<CloudTimestamp>()
                     .toString(),
            QStringLiteral("2024-01-01T00:00:01.005000Z"));
    }

    void readsAsJson()
    {
        // Unlike decode, this gives ordinary JSON without type keys: the timestamp stays text with
        // its six fraction digits, and integer text turns into a number.
        const QJsonValue json = FirestoreValue::decodeToJson(
            parse("{\"mapValue\":{\"fields\":{\"at\":{\"timestampValue\":\"2024-05-01T10:00:00.123456Z\"},"
                  "\"n\":{\"integerValue\":\"3\"},\"list\":{\"arrayValue\":{}}}}}"));
        QCOMPARE(json.toObject().value(QStringLiteral("at")).toString(), QStringLiteral("2024-05-01T10:00:00.123456Z"));
        // toInteger() returns its default of 0 for a JSON string, so this passes only if "3" was
        // really converted to a number.
        QCOMPARE(json.toObject().value(QStringLiteral("n")).toInteger(), 3);
        QCOMPARE(json.toObject().value(QStringLiteral("list")).toArray(), QJsonArray());
    }

    void refusesEmptyAndReservedFieldNames_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::newRow("empty") << QVariantMap {{QString(), 1}};
        QTest::newRow("reserved") << QVariantMap {{QStringLiteral("__id__"), 1}};
        // The outer name is valid here, so the row passes only if names are checked at nested
        // levels as well.
        QTest::newRow("reserved inside a map")
            << QVariantMap {{QStringLiteral("a"), QVariantMap {{QStringLiteral("__x__"), 1}}}};
        // A QJsonObject is a different type from QVariantMap inside the variant, and its keys have
        // to go through the same check.
        QTest::newRow("empty inside a JSON object")
            << QVariantMap {{QStringLiteral("a"), QVariant(QJsonObject {{QString(), 1}})}};
    }

    void refusesEmptyAndReservedFieldNames()
    {
        QFETCH(QVariantMap, fields);
        QVERIFY_THROWS_EXCEPTION(CloudError, FirestoreValue::encodeFields(fields));
        // Underscores elsewhere are ordinary names.
        QVERIFY(FirestoreValue::encodeFields({{QStringLiteral("__x"), 1}, {QStringLiteral("_y_"), 2}})
                    .contains(QStringLiteral("__x")));
    }

    void refusesValuesWithoutTypedForm()
    {
        // A type with no Firestore counterpart throws instead of being written as null, which
        // would lose data silently.
        QVERIFY_THROWS_EXCEPTION(CloudError, FirestoreValue::encode(QVariant(QPoint(1, 2))));
        // A server timestamp is a write instruction, not a value a list may hold.
        QVERIFY_THROWS_EXCEPTION(
            CloudError, FirestoreValue::encode(QVariant(QVariantList {FieldValue::serverTimestamp()})));
        // Unreadable time text is reported through an invalid result, not an exception, so callers
        // have to test isValid().
        QVERIFY(!FirestoreValue::parseTimestamp(QStringLiteral("yesterday")).isValid());
    }

    void quotesFieldPaths_data()
    {
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringList {QStringLiteral("lastSeenAt")} << QStringLiteral("lastSeenAt");
        // The dot only joins segments. That is why the path is passed as a list and not as one
        // ready-made string.
        QTest::newRow("nested") << QStringList {QStringLiteral("showcase"), QStringLiteral("cpu")}
                                << QStringLiteral("showcase.cpu");
        QTest::newRow("dash") << QStringList {QStringLiteral("agent-1")} << QStringLiteral("`agent-1`");
        // A digit is fine later in a bare name but not as its first character, so the whole
        // segment is quoted.
        QTest::newRow("digit first") << QStringList {QStringLiteral("1st")} << QStringLiteral("`1st`");
        // Without C++ escaping the input is a`b\c and the result is `a\`b\\c`: the inner backquote
        // and the backslash each gain a backslash, then the segment is wrapped in backquotes.
        QTest::newRow("backquote and backslash")
            << QStringList {QStringLiteral("a`b\\c")} << QStringLiteral("`a\\`b\\\\c`");
    }

    void quotesFieldPaths()
    {
        QFETCH(QStringList, segments);
        QFETCH(QString, path);
        QCOMPARE(FirestoreValue::fieldPath(segments), path);
    }

    void endpointsFollowTheEmulatorRule_data()
    {
        QTest::addColumn<QString>("emulator");
        QTest::addColumn<QString>("signUp");
        QTest::addColumn<QString>("object");
        // The plus in the key "k+1" becomes %2B because a bare plus in a query is often read as a
        // space. In the object name the slash becomes %2F, which keeps "a/b c.png" a single path
        // segment.
        QTest::newRow("production") << QString()
                                    << "https://identitytoolkit.googleapis.com/v1/accounts:signUp?key=k%2B1"
                                    << "https://firebasestorage.googleapis.com/v0/b/demo.appspot.com/o/a%2Fb%20c.png";
        // With an emulator the origin goes in front and the public host name becomes the first
        // path segment. The origin ends in a slash here, and the result must not contain a double
        // one.
        QTest::newRow("emulator")
            << "http://127.0.0.1:9099/"
            << "http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k%2B1"
            << "http://127.0.0.1:9099/firebasestorage.googleapis.com/v0/b/demo.appspot.com/o/a%2Fb%20c.png";
    }

    void endpointsFollowTheEmulatorRule()
    {
        QFETCH(QString, emulator);
        QFETCH(QString, signUp);
        QFETCH(QString, object);
        CloudProjectOptions options;
        options.apiKey = QStringLiteral("k+1");
        options.projectId = QStringLiteral("demo");
        options.storageBucket = QStringLiteral("demo.appspot.com");
        options.emulatorOrigin = QUrl(emulator);
        const CloudEndpoints endpoints(options);
        // FullyEncoded is needed for the comparison: the default format of QUrl::toString() shows
        // %20 as a space.
        QCOMPARE(endpoints.accounts(QStringLiteral("signUp")).toString(QUrl::FullyEncoded), signUp);
        // Only the object name is encoded. The leading slash is added afterwards, because encoding
        // it too would turn the separator into %2F.
        QCOMPARE(endpoints.storageObjects(u'/' + CloudEndpoints::encode(QStringLiteral("a/b c.png")))
                     .toString(QUrl::FullyEncoded),
            object);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFirestoreValue)
#include "test_firestore_value.moc"
