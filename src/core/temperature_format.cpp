#include "core/temperature_format.h"

#include "core/reading.h"

namespace velstrom {

namespace {

const QString noReading = QStringLiteral("--");

} // namespace

QString formatTemp(const QVariant &value)
{
    // Texts such as "null", "?" and "--" are not numbers; a reading at or
    // below zero is a sensor that reports nothing.
    const std::optional<double> celsius = readingOf(value, ReadingRange::celsius());
    const std::optional<qint64> whole = celsius && *celsius > 0 ? wholeNumberOf(*celsius) : std::nullopt;
    return whole ? QString::number(*whole) : noReading;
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
