#include "core/temperature_format.h"

#include <cmath>

namespace velstrom {

namespace {

const QString noReading = QStringLiteral("--");

QString wholeDegrees(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return noReading;
    return QString::number(static_cast<qint64>(std::round(value))); // std::round: halves away from zero
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QString formatTemp(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return noReading;
    if (isNumber(value))
        return wholeDegrees(value.toDouble());
    const QString text = value.toString().trimmed();
    if (text.isEmpty() || text == u"null" || text == u"?" || text == noReading)
        return noReading;
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    return ok ? wholeDegrees(parsed) : noReading;
}

QString formatCpuTemp(const QVariantMap &stats)
{
    const QString t = formatTemp(stats.value(QStringLiteral("cpu_temp")));
    if (t == noReading)
        return t;
    const QVariant reliable = stats.value(QStringLiteral("cpu_temp_reliable"));
    if (reliable.typeId() == QMetaType::Bool && reliable.toBool())
        return t;
    return u'~' + t;
}

} // namespace velstrom
