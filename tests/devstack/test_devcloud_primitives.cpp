/*
 * Checks the building blocks of the development cloud on fixed inputs, with no server running:
 * one-time codes, field paths, value ordering, timestamps and multipart bodies. The slots share no
 * state and can run in any order. A slot ending in _data fills a table, and Qt Test runs the slot
 * of the matching name once per row.
 */
#include "firestore_values.h"
#include "multipart_body.h"
#include "time_format.h"
#include "totp.h"

#include <QBuffer>
#include <QJsonArray>
#include <QTest>

using namespace velstrom::devcloud;

class TestDevCloudPrimitives : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // RFC 6238 appendix B, SHA-1 seed, last six digits.
    void totpMatchesTheReferenceVectors_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        QTest::newRow("59") << qint64(59) << "287082";
        QTest::newRow("1111111109") << qint64(1111111109) << "081804";
        QTest::newRow("1234567890") << qint64(1234567890) << "005924";
        QTest::newRow("2000000000") << qint64(2000000000) << "279037";
    }

    void totpMatchesTheReferenceVectors()
    {
        QFETCH(qint64, time);
        QFETCH(QString, code);
        const QByteArray key = "12345678901234567890";
        QCOMPARE(totp::code(key, time), code);
        // In 30-second steps, time 59 lies in step 1, 89 in step 2 and 29 in step 0, so a code
        // must hold one step either way. Adding 61 seconds moves at least two steps on (59 + 61 =
        // 120 is step 4), which must fail.
        QVERIFY(totp::verify(key, code, time + 30));
        QVERIFY(totp::verify(key, code, time - 30));
        QVERIFY(!totp::verify(key, code, time + 61));
        QCOMPARE(totp::decodeBase32(QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")).value_or(QByteArray()), key);
    }

    void fieldPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("segments");
        QTest::newRow("simple") << "a" << QStringList {QStringLiteral("a")};
        QTest::newRow("nested") << "a.b.c"
                                << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QTest::newRow("quoted dot") << "`a.b`.c" << QStringList {QStringLiteral("a.b"), QStringLiteral("c")};
        QTest::newRow("empty segment") << "a..b" << QStringList {};
        QTest::newRow("unterminated quote") << "`a" << QStringList {};
    }

    void fieldPaths()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, segments);
        // A path that can't be parsed has no value and is read here as an empty list, as the last
        // two rows expect.
        QCOMPARE(values::parseFieldPath(path).value_or(QStringList {}), segments);
    }

    void valuesOrderAcrossTypes()
    {
        // Lowest first. Integers and doubles share one numeric range with NaN at its bottom, so
        // -3, 2.5 and 9007199254740993 sort by value and not by field name.
        const QList<QJsonObject> ordered {
            {{QStringLiteral("nullValue"), QJsonValue::Null}},
            {{QStringLiteral("booleanValue"), true}},
            {{QStringLiteral("doubleValue"), QStringLiteral("NaN")}},
            {{QStringLiteral("integerValue"), QStringLiteral("-3")}},
            {{QStringLiteral("doubleValue"), 2.5}},
            {{QStringLiteral("integerValue"), QStringLiteral("9007199254740993")}},
            {{QStringLiteral("timestampValue"), QStringLiteral("2020-01-01T00:00:00Z")}},
            {{QStringLiteral("stringValue"), QStringLiteral("a")}},
            {{QStringLiteral("bytesValue"), QStringLiteral("AA==")}},
        };
        for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
            QVERIFY2(values::compare(ordered.at(i), ordered.at(i + 1)) < 0, qPrintable(QString::number(i)));
            QVERIFY(values::compare(ordered.at(i + 1), ordered.at(i)) > 0);
        }
        QCOMPARE(values::compare(
                     {{QStringLiteral("integerValue"), QStringLiteral("2")}}, {{QStringLiteral("doubleValue"), 2.0}}),
            0);
    }

    void timestampsParseAndFormat()
    {
        // The fallback -1 keeps a failed parse apart from 0, the valid result of the next line,
        // where 01:00 at +01:00 is midnight UTC.
        QCOMPARE(parseRfc3339Micros(QStringLiteral("1970-01-01T00:00:01.5Z")).value_or(-1), 1500000);
        QCOMPARE(parseRfc3339Micros(QStringLiteral("1970-01-01T01:00:00+01:00")).value_or(-1), 0);
        QVERIFY(!parseRfc3339Micros(QStringLiteral("1970-13-01T00:00:00Z")));
        // With 0 the fraction is as long as the value needs, three digits for 500 ms and six for 1
        // µs; with 6 all six stay even when zero.
        QCOMPARE(formatRfc3339Micros(1500000, 0), QStringLiteral("1970-01-01T00:00:01.500Z"));
        QCOMPARE(formatRfc3339Micros(1000001, 0), QStringLiteral("1970-01-01T00:00:01.000001Z"));
        QCOMPARE(formatRfc3339Micros(1000000, 6), QStringLiteral("1970-01-01T00:00:01.000000Z"));
    }

    void multipartFindsTheDataPart()
    {
        // The data starts like a delimiter line and holds a zero byte; without the explicit length
        // it would end at that byte.
        const QByteArray data("\r\n--almost-the-boundary\r\nbinary\0bytes", 38);
        QByteArray body = "--B1\r\nContent-Type: application/json\r\n\r\n{\"name\":\"x\"}\r\n--B1\r\nContent-Type: "
                          "image/png\r\n\r\n"
            + data + "\r\n--B1--\r\n";
        QBuffer buffer(&body);
        buffer.open(QIODevice::ReadOnly);
        MultipartBody parsed;
        QVERIFY(parseMultipartRelated("multipart/related; boundary=B1", &buffer, &parsed));
        QCOMPARE(parsed.metadata, QByteArray("{\"name\":\"x\"}"));
        QCOMPARE(parsed.dataContentType, QByteArray("image/png"));
        QCOMPARE(body.mid(parsed.dataOffset, parsed.dataLength), data);
        QBuffer truncated;
        // The last 8 bytes are --B1-- and its line break, so the cut body lacks the closing
        // delimiter.
        truncated.setData(body.left(body.size() - 8));
        truncated.open(QIODevice::ReadOnly);
        QVERIFY(!parseMultipartRelated("multipart/related; boundary=B1", &truncated, &parsed));
    }
};

QTEST_GUILESS_MAIN(TestDevCloudPrimitives)
#include "test_devcloud_primitives.moc"
