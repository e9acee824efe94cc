/*
 * Derives display names and relative times from the agent's session JSON. Both name functions fall
 * back from one field to another, and the time is measured against a moment the caller passes in.
 */
#include "desktop/library/session_names.h"

#include "desktop/library/catalog_text.h"

namespace velstrom {

QString SessionNames::activeName(const QJsonObject &active)
{
    const QString name = CatalogText::of(active.value(QLatin1String("name"))).trimmed();
    if (!name.isEmpty())
        return name;
    // "game" may be an object carrying its own name or a plain value that is itself the name.
    const QJsonValue game = active.value(QLatin1String("game"));
    if (game.isObject())
        return CatalogText::of(game.toObject().value(QLatin1String("name")));
    return CatalogText::of(game);
}

QString SessionNames::historyName(const QJsonObject &entry)
{
    return CatalogText::firstOf(entry, {QLatin1String("game"), QLatin1String("id")});
}

QString SessionNames::historyTime(const QJsonValue &timestamp, const QDateTime &now)
{
    const QString text = CatalogText::of(timestamp);
    if (text.isEmpty())
        return {};
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return text;
    // Epoch milliseconds make the difference independent of time zones. A timestamp in the future
    // gives a negative difference and reads "Just now".
    const qint64 diffMs = now.toMSecsSinceEpoch() - moment.toMSecsSinceEpoch();
    if (diffMs < 60'000)
        return QStringLiteral("Just now");
    if (diffMs < 3'600'000)
        return QString::number(diffMs / 60'000) + QStringLiteral("m ago");
    // Integer division rounds down: 47 hours is 169,200,000 ms and reads "1d ago", while 90
    // minutes falls through to "1h ago".
    if (diffMs >= 86'400'000)
        return QString::number(diffMs / 86'400'000) + QStringLiteral("d ago");
    return QString::number(diffMs / 3'600'000) + QStringLiteral("h ago");
}

} // namespace velstrom
