/*
 * Reads single fields from an agent's session record and copes with missing or differently typed
 * values, mostly by turning them into text first.
 */
#include "agent/active_session.h"

#include "core/reading.h"

#include <QVariant>

#include <cmath>

namespace velstrom {

namespace {

// Missing and null both give an empty string; the number 42 gives "42".
QString textOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    return value.toVariant().toString();
}

} // namespace

QString ActiveSession::type(const QJsonObject &session)
{
    // A record without a type counts as a game.
    const QString text = textOf(session.value(QLatin1String("type")));
    return text.isEmpty() ? QStringLiteral("game") : text;
}

bool ActiveSession::isGame(const QJsonObject &session)
{
    return type(session) == QLatin1String("game");
}

bool ActiveSession::isRunning(const QJsonObject &session)
{
    // Only the JSON value true counts, not 1 or "true".
    return session.value(QLatin1String("running")) == QJsonValue(true);
}

QString ActiveSession::name(const QJsonObject &session)
{
    const QString name = textOf(session.value(QLatin1String("name"))).trimmed();
    if (!name.isEmpty())
        return name;
    return textOf(session.value(QLatin1String("game"))).trimmed();
}

std::optional<qint64> ActiveSession::pid(const QJsonObject &session)
{
    const QJsonValue value = session.value(QLatin1String("pid"));
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::trunc(number) == number)
            return wholeNumberOf(number); // nothing for 1e20 rather than a wrapped id
    }
    // Ids sent as text work too: " 4321 " gives 4321. A fraction such as 12.5 lands here and fails
    // to parse.
    bool ok = false;
    const qint64 parsed = textOf(value).trimmed().toLongLong(&ok);
    if (ok)
        return parsed;
    return std::nullopt;
}

} // namespace velstrom
