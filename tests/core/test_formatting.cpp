/*
 * Checks the functions that turn raw values into short display text: plain numbers, temperatures
 * and the version label. The values may come from peers in the wrong type or far out of range, so
 * most rows probe odd input and expect either a sensible figure or "--" for no reading. The CPU
 * variant adds a "~" in front of a figure that is not marked as reliable. The functions are called
 * directly and need no setup, and several test slots carry the same names as the functions they
 * test.
 */
#include "core/app_version_info.h"
#include "core/build_info.h"
#include "core/reading.h"
#include "core/temperature_format.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>

using namespace velstrom;

class TestFormatting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Peers send numbers where text belongs; whole ones read as written, and
    // none is cast to an integer it does not fit (undefined, and shown wrapped).
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Whole numbers are written digit by digit. Six significant digits, as the large values
        // below get, would turn this one into 1.79737e+09.
        QTest::newRow("whole") << 1797370450.0 << QStringLiteral("1797370450");
        QTest::newRow("negative whole") << -42.0 << QStringLiteral("-42");
        QTest::newRow("fraction") << 12.5 << QStringLiteral("12.5");
        // This is 2^53 - 1; up to here a double holds each whole number exactly.
        QTest::newRow("largest exact whole") << 9007199254740991.0 << QStringLiteral("9007199254740991");
        // Above the int64 maximum of about 9.22e18, so an integer cast would be undefined. It is
        // shown in exponent form instead.
        QTest::newRow("past exact wholes") << 1e20 << QStringLiteral("1e+20");
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << QStringLiteral("1.79769e+308");
        QTest::newRow("below int64") << -1e300 << QStringLiteral("-1e+300");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QStringLiteral("inf");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("nan");
    }

    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        // The namespace is spelled out because the bare name would find the test slot, which takes
        // no arguments.
        QCOMPARE(velstrom::numberText(value), expected);
    }

    void formatTemp_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QVariant() << QStringLiteral("--");
        // Zero and negative figures count as no reading, not as a cold part.
        QTest::newRow("zero") << QVariant(0) << QStringLiteral("--");
        QTest::newRow("negative") << QVariant(-3) << QStringLiteral("--");
        QTest::newRow("empty text") << QVariant(QString()) << QStringLiteral("--");
        // Text is trimmed before it is compared with the words that mean no value.
        QTest::newRow("null text with spaces") << QVariant(QStringLiteral("  null ")) << QStringLiteral("--");
        QTest::newRow("question mark") << QVariant(QStringLiteral("?")) << QStringLiteral("--");
        QTest::newRow("dashes") << QVariant(QStringLiteral("--")) << QStringLiteral("--");
        QTest::newRow("not numeric") << QVariant(QStringLiteral("warm")) << QStringLiteral("--");
        QTest::newRow("half rounds away from zero") << QVariant(61.5) << QStringLiteral("62");
        QTest::newRow("rounds up") << QVariant(45.6) << QStringLiteral("46");
        QTest::newRow("text number") << QVariant(QStringLiteral("48.2")) << QStringLiteral("48");
        // Numbers in text form follow the same rules as real numbers, so "0" is no reading either.
        QTest::newRow("text zero") << QVariant(QStringLiteral("0")) << QStringLiteral("--");
        QTest::newRow("integer") << QVariant(70) << QStringLiteral("70");
        // A broken sensor's figure is no reading, never a wrapped integer.
        QTest::newRow("huge number") << QVariant(1e20) << QStringLiteral("--");
        QTest::newRow("huge negative number") << QVariant(-1e20) << QStringLiteral("--");
        QTest::newRow("huge text") << QVariant(QStringLiteral("1e20")) << QStringLiteral("--");
        QTest::newRow("huge negative text") << QVariant(QStringLiteral("-1e20")) << QStringLiteral("--");
        QTest::newRow("nan text") << QVariant(QStringLiteral("NaN")) << QStringLiteral("--");
        QTest::newRow("inf text") << QVariant(QStringLiteral("inf")) << QStringLiteral("--");
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << QStringLiteral("--");
        QTest::newRow("largest double") << QVariant(std::numeric_limits<double>::max()) << QStringLiteral("--");
        // This is 2^63, one more than the largest int64.
        QTest::newRow("past int64") << QVariant(QStringLiteral("9223372036854775808")) << QStringLiteral("--");
        // Shows that an upper limit exists well below the integer range. The rows place it between
        // 104.6, which is shown, and 1000.5, which is not; its exact value is not tested.
        QTest::newRow("above any part") << QVariant(1000.5) << QStringLiteral("--");
        QTest::newRow("hot but real") << QVariant(QStringLiteral("104.6")) << QStringLiteral("105");
        // A boolean converts to the number 1, so the type has to be checked before conversion or
        // this would read as "1".
        QTest::newRow("a flag is not a reading") << QVariant(true) << QStringLiteral("--");
    }

    void formatTemp()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(velstrom::formatTemp(value), expected);
    }

    void formatCpuTemp_data()
    {
        QTest::addColumn<QVariantMap>("stats");
        QTest::addColumn<QString>("expected");
        // Without the reliability flag the figure is treated as an estimate and gets the "~".
        QTest::newRow("unmarked") << QVariantMap {{QStringLiteral("cpu_temp"), 55}} << QStringLiteral("~55");
        QTest::newRow("reliable") << QVariantMap {{QStringLiteral("cpu_temp"), 55},
            {QStringLiteral("cpu_temp_reliable"), true}}
                                  << QStringLiteral("55");
        // Only a real boolean counts. QVariant would convert the text "true" to true, so a plain
        // toBool() is not enough.
        QTest::newRow("reliable as text is not reliable") << QVariantMap {{QStringLiteral("cpu_temp"), 55},
            {QStringLiteral("cpu_temp_reliable"), QStringLiteral("true")}}
                                                          << QStringLiteral("~55");
        QTest::newRow("absent") << QVariantMap {} << QStringLiteral("--");
        // The mark belongs to a figure: with nothing to show the result is "--", never "~--".
        QTest::newRow("no reading stays bare")
            << QVariantMap {{QStringLiteral("cpu_temp"), 0}, {QStringLiteral("cpu_temp_reliable"), false}}
            << QStringLiteral("--");
        QTest::newRow("huge reading stays bare")
            << QVariantMap {{QStringLiteral("cpu_temp"), 1e20}, {QStringLiteral("cpu_temp_reliable"), true}}
            << QStringLiteral("--");
        QTest::newRow("nan text stays bare")
            << QVariantMap {{QStringLiteral("cpu_temp"), QStringLiteral("nan")}} << QStringLiteral("--");
    }

    void formatCpuTemp()
    {
        QFETCH(QVariantMap, stats);
        QFETCH(QString, expected);
        QCOMPARE(velstrom::formatCpuTemp(stats), expected);
    }

    void versionLabelEndsWithShortCommit()
    {
        // The build has to supply a full 40-digit lowercase commit id; a build without one fails
        // here. The short form is its first 7 characters.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(BuildInfo::sourceRevision()).hasMatch());
        QCOMPARE(BuildInfo::shortCommit(), BuildInfo::sourceRevision().left(7));
        const QString label = AppVersionInfo::displayLabel();
        QVERIFY2(label.endsWith(QStringLiteral(" \u00B7 ") + BuildInfo::shortCommit()), qPrintable(label));
        // Passing the three parts explicitly checks the whole layout without depending on the
        // current build.
        QCOMPARE(AppVersionInfo::displayLabel(QStringLiteral("1.4.0"), QStringLiteral("57"), QStringLiteral("abcdef1")),
            QStringLiteral("v1.4.0 (build 57) \u00B7 abcdef1"));
    }
};

QTEST_GUILESS_MAIN(TestFormatting)
#include "test_formatting.moc"
