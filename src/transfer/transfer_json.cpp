/*
 * Reads text and integers from JSON whose senders may mix up numbers and strings, without ever
 * throwing.
 */
#include "transfer/transfer_json.h"
#include "core/reading.h"

#include <cmath>

namespace velstrom::TransferJson {

QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return numberText(value.toDouble());
    default:
        return {};
    }
}

std::optional<qint64> integer(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        // The bound stays below the qint64 maximum of about 9.22e18, since casting a double
        // outside the range is undefined. -2.7 was already truncated to -2 above.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

} // namespace velstrom::TransferJson
