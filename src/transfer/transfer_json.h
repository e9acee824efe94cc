#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace velstrom::TransferJson {

// The text form of a JSON value as peers mean it: strings as they are,
// integral numbers without a fraction, booleans as "true"/"false", and ""
// for null, absent, arrays and objects.
QString text(const QJsonValue &value);

// An integer from a number (rounded toward zero) or from a decimal text.
std::optional<qint64> integer(const QJsonValue &value);

} // namespace velstrom::TransferJson
