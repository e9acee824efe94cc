/*
 * Converts timestamps between text, QDateTime and a count of microseconds since 1970 in UTC, and
 * registers QVariant conversions for the document value types. Parsing yields an invalid timestamp
 * for bad input instead of throwing, and invalid values convert to an empty QDateTime or string.
 */
#include "cloud/document_types.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <mutex>

namespace velstrom {

CloudTimestamp CloudTimestamp::fromDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return fromMicros(time.toMSecsSinceEpoch() * 1000);
}

CloudTimestamp CloudTimestamp::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?"
                                                           ":\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // The pattern checks digits only; the validity test below rejects dates such as February 30.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    qint64 seconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    if (m.captured(8).isEmpty()) {
        const qint64 offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
        // A zone ahead of UTC is subtracted: 12:00+02:00 is 10:00 UTC.
        seconds += m.captured(9) == u"+" ? -offset : offset;
    }
    // The service keeps microseconds; finer digits are dropped as it drops them.
    const qint64 fraction = (m.captured(7) + QStringLiteral("000000")).left(6).toLongLong();
    // A fraction of ".5" is padded to 500000, so one and a half seconds after 1970 gives 1500000.
    return fromMicros(seconds * 1000000 + fraction);
}

QDateTime CloudTimestamp::toDateTime() const
{
    if (!valid)
        return {};
    // Floor division, so times before 1970 round towards the past as well.
    const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString CloudTimestamp::toString() const
{
    if (!valid)
        return {};
    qint64 seconds = micros / 1000000;
    qint64 rest = micros % 1000000;
    // Division truncates towards zero, so -1 microsecond gives 0 seconds and a rest of -1;
    // borrowing a second makes it 23:59:59.999999 of the day before.
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral(".%1Z").arg(rest, 6, 10, QLatin1Char('0'));
}

void registerDocumentValueTypes()
{
    // Makes repeated calls, also from several threads, register the converters just once.
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<CloudTimestamp, QDateTime>(&CloudTimestamp::toDateTime);
        QMetaType::registerConverter<CloudTimestamp, QString>(&CloudTimestamp::toString);
        QMetaType::registerConverter<DocumentReference, QString>([](const DocumentReference &r) { return r.name; });
        QMetaType::registerConverter<GeoPoint, QVariantMap>([](const GeoPoint &point) {
            return QVariantMap {
                {QStringLiteral("latitude"), point.latitude}, {QStringLiteral("longitude"), point.longitude}};
        });
    });
}

} // namespace velstrom
