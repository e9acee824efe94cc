/*
 * Turns loosely typed values from peers into checked numbers, and numbers back into text. The
 * QJsonValue overload passes strings on to the QVariant one, so text is parsed in a single place,
 * and accepted values leave through inRange().
 */
#include "core/reading.h"

#include <cmath>

namespace velstrom {

namespace {

constexpr double exactLimit = 9007199254740992.0; // 2^53

std::optional<double> inRange(double value, ReadingRange range)
{
    // NaN compares false with both bounds and would slip through the range test alone, so
    // finiteness is checked as well.
    if (!std::isfinite(value) || value < range.min || value > range.max)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> readingOf(const QVariant &value, ReadingRange range)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return inRange(value.toDouble(), range);
    case QMetaType::Bool:
        return std::nullopt;
    default:
        break;
    }
    bool ok = false;
    // Empty text fails to parse and gives nothing; "nan" and "inf" do parse, and inRange() then
    // drops them.
    const double parsed = value.toString().trimmed().toDouble(&ok);
    return ok ? inRange(parsed, range) : std::nullopt;
}

std::optional<double> readingOf(const QJsonValue &value, ReadingRange range)
{
    if (value.isDouble())
        return inRange(value.toDouble(), range);
    if (value.isString())
        return readingOf(QVariant(value.toString()), range);
    return std::nullopt;
}

QString numberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < exactLimit)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value);
}

std::optional<qint64> wholeNumberOf(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    // Tested after rounding and before the cast, so the cast stays within qint64.
    if (std::fabs(rounded) >= exactLimit)
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

} // namespace velstrom
