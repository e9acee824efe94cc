/*
 * Converts between microseconds since the epoch and RFC 3339 text, writing UTC and accepting any
 * numeric offset.
 */
#include "time_format.h"

#include <QDateTime>
#include <QRegularExpression>

namespace velstrom::devcloud {

QString formatRfc3339Micros(qint64 microsSinceEpoch, int fixedDigits)
{
    qint64 seconds = microsSinceEpoch / 1000000;
    qint64 micros = microsSinceEpoch % 1000000;
    // Division rounds toward zero, so times before 1970 need a borrow to keep the fraction
    // positive: -1 gives 0 s and -1 us, which becomes -1 s and 999999 us, or
    // 1969-12-31T23:59:59.999999Z.
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    const QString base
        = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (fixedDigits == 6)
        return base + QStringLiteral(".%1Z").arg(micros, 6, 10, QLatin1Char('0'));
    if (micros == 0)
        return base + u'Z';
    // Whole milliseconds need three digits: 500000 gives .500Z, while 500001 falls through to
    // .500001Z.
    if (micros % 1000 == 0)
        return base + QStringLiteral(".%1Z").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    return base + QStringLiteral(".%1Z").arg(micros, 6, 10, QLatin1Char('0'));
}

std::optional<qint64> parseRfc3339Micros(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?"
                                                           ":\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // QTime allows seconds up to 59 only, so a leap second written as :60 is rejected.
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    qint64 seconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    // A local time ahead of UTC is moved back: 12:00:00+02:00 subtracts 7200 s and gives
    // 10:00:00Z.
    if (!match.captured(9).isEmpty()) {
        const qint64 offset = match.captured(10).toInt() * 3600 + match.captured(11).toInt() * 60;
        seconds += match.captured(9) == QStringLiteral("+") ? -offset : offset;
    }
    // Sub-microsecond digits are dropped, as the service stores microseconds.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    return seconds * 1000000 + fraction.toLongLong();
}

} // namespace velstrom::devcloud
