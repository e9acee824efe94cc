/*
 * Turns loosely typed JSON records into values the panels can sort and show. Unusable input comes
 * back as an empty string, an empty list, nullopt or 0, so callers get no exception from a bad
 * field. Dates take two paths: moment() also reads integer text and feeds relativeTime(), while
 * orderingMoment() goes through number() and gives 0 for a date held as text.
 */
#include "phonemedia/phone_record.h"

#include "core/l10n/velstrom_strings.h"
#include "core/reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>

namespace velstrom {

QString PhoneRecord::text(const QJsonObject &record, const QString &key)
{
    const QJsonValue value = record.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Whole numbers read as the phone wrote them, without exponent.
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and missing keys both end here as an empty string.
    default:
        return {};
    }
}

QList<QJsonObject> PhoneRecord::recordsOf(const QJsonValue &list)
{
    QList<QJsonObject> records;
    for (const QJsonValue &value : list.toArray()) {
        if (value.isObject())
            records.append(value.toObject());
    }
    return records;
}

QList<QJsonObject> PhoneRecord::recordsIn(const QByteArray &body, const QString &key)
{
    // A body that does not parse gives an empty object, then an undefined value, then an empty
    // array, so a malformed answer looks the same as an empty list.
    return recordsOf(QJsonDocument::fromJson(body).object().value(key));
}

std::optional<double> PhoneRecord::number(const QJsonObject &record, const QString &key)
{
    const QJsonValue value = record.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

qint64 PhoneRecord::moment(const QJsonValue &date)
{
    if (date.isDouble()) {
        // The bound also keeps the cast defined, since converting a double outside the qint64
        // range is undefined behaviour. Fractions are cut off.
        const double value = date.toDouble();
        // Beyond what any date needs: treated as unusable.
        return std::isfinite(value) && std::abs(value) < 9e15 ? qint64(value) : 0;
    }
    if (date.isString()) {
        bool ok = false;
        const qint64 value = date.toString().trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }
    return 0;
}

qint64 PhoneRecord::orderingMoment(const QJsonObject &record)
{
    const std::optional<double> date = number(record, QStringLiteral("date"));
    if (!date || *date < 1 || *date > 9e15)
        return 0;
    const qint64 value = qint64(*date);
    // Both units meet in milliseconds: 1'700'000'000 becomes 1'700'000'000'000, while
    // 1'700'000'000'000 stays as it is.
    return value <= 1'000'000'000'000LL ? value * 1000 : value;
}

QString PhoneRecord::relativeTime(const QJsonValue &date, const QDateTime &now)
{
    const qint64 value = moment(date);
    if (value < 1)
        return {};
    const qint64 ms = value <= 1'000'000'000'000LL ? value * 1000 : value;
    const qint64 elapsed = now.toMSecsSinceEpoch() - ms;
    const VelstromStrings &strings = VelstromStrings::current();
    // A date ahead of `now` gives a negative difference and also reads as "now".
    if (elapsed < 60'000)
        return strings.tr(QStringLiteral("phone_when_now"));
    if (elapsed < 3'600'000)
        return strings.tr(QStringLiteral("phone_when_minutes"),
            StringParams {{QStringLiteral("n"), QString::number(elapsed / 60'000)}});
    // Integer division rounds down: 7'500'000 ms is past the hour limit and gives n = 2.
    if (elapsed < 86'400'000)
        return strings.tr(QStringLiteral("phone_when_hours"),
            StringParams {{QStringLiteral("n"), QString::number(elapsed / 3'600'000)}});
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone()).date();
    return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
}

} // namespace velstrom
