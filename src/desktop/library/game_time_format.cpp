/*
 * Turns last-played and hours values of mixed JSON types into short English labels. Last-played
 * text that already reads well passes through, while digits, ISO dates and numbers go to
 * formatMoment, which words their distance from the given now. Hours are reduced to a number,
 * rounded and given a unit; missing values become "Never" or a dash.
 */
#include "desktop/library/game_time_format.h"

#include "core/reading.h"
#include "desktop/library/catalog_text.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace velstrom {

namespace {

QString never()
{
    return QStringLiteral("Never");
}

QString formatMoment(qint64 value, const QDateTime &now)
{
    if (value <= 0)
        return never();
    // Ten digits and below are seconds; the agent sends either.
    const qint64 ms = value >= 100'000'000'000LL ? value : value * 1000;
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    // A moment in the future gives a negative difference and so also reads "Just now".
    const qint64 diffMs = now.toMSecsSinceEpoch() - ms;
    if (diffMs < 60'000)
        return QStringLiteral("Just now");
    // Counts full 24-hour spans, not calendar days: 47 hours gives 1 and reads "Yesterday", while
    // 23 hours falls through to "23h ago".
    const qint64 days = diffMs / 86'400'000;
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days >= 2 && days <= 13)
        return QString::number(days) + QStringLiteral(" days ago");
    if (days >= 14) {
        const QDate date = moment.date();
        return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
    }
    const qint64 hours = diffMs / 3'600'000;
    if (hours >= 1)
        return QString::number(hours) + QStringLiteral("h ago");
    return QString::number(diffMs / 60'000) + QStringLiteral("m ago");
}

bool isFriendly(const QString &text)
{
    // The slash is included so that a month/day/year text like the one formatMoment writes passes
    // through unchanged.
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("ago")) || lower == QLatin1String("yesterday")
        || lower == QLatin1String("just now") || lower == QLatin1String("now playing") || lower.contains(u'/');
}

} // namespace

QString formatGameLastPlayed(const QJsonValue &value, const QDateTime &now)
{
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return never();
        if (isFriendly(text))
            return text;
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        if (digits.match(text).hasMatch()) {
            bool ok = false;
            // Digits too long for qint64 make ok false and read "Never".
            const qint64 number = text.toLongLong(&ok);
            return ok ? formatMoment(number, now) : never();
        }
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            return text;
        return formatMoment(parsed.toMSecsSinceEpoch(), now);
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The negated test also catches NaN, for which every ordering comparison is false.
        if (!(number > 0) || !std::isfinite(number))
            return never();
        // Casting a double of 2^63 or more to qint64 is undefined, so this must precede the cast
        // below.
        if (number >= static_cast<double>(std::numeric_limits<qint64>::max()))
            return never();
        return formatMoment(static_cast<qint64>(number), now);
    }
    return never();
}

QString formatGameHours(const QJsonValue &value)
{
    const QString dash = QStringLiteral("—");
    const QString text = CatalogText::of(value).trimmed();
    if (text.isEmpty())
        return dash;
    // Text that carries its own unit, such as "12h", is kept as it is.
    if (text.contains(QLatin1String("hour"), Qt::CaseInsensitive) || text.contains(u'h'))
        return text;
    static const QRegularExpression strip(QStringLiteral("[^0-9.]"));
    QString numeric = text;
    numeric.remove(strip);
    bool ok = false;
    const double number = numeric.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return text;
    // Halves round up: "0.4" becomes 0 and shows the dash, "0.5" becomes "1 hr", and "12.6"
    // becomes 13.
    const double rounded = std::round(number);
    if (rounded < 1)
        return dash;
    if (rounded == 1)
        return QStringLiteral("1 hr");
    return numberText(rounded) + QStringLiteral(" hrs");
}

} // namespace velstrom
