/*
 * Turns loosely typed stats into the card's title and its CPU and GPU lines. A load is read by
 * numberOf, then bounded and rounded, while a temperature is filtered by plausibleTemp, formatted
 * by the shared helpers and given its degree sign. Each line builder puts one of both into a
 * localized template.
 */
#include "desktop/overlay/overlay_stats_text.h"

#include "core/l10n/velstrom_strings.h"
#include "core/temperature_format.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velstrom::OverlayStatsText {

namespace {

// withUnit compares with this text, so it must equal what the shared formatting returns for a
// missing value, or the placeholder would get a degree sign.
const QString noReading = QStringLiteral("--");
// No sensor reads this; larger values are garbage, not heat.
constexpr double maxPlausibleDegrees = 1000;

// Types are listed by hand because QVariant would also convert a bool, turning true into 1. Text
// such as "nan" parses successfully, so callers still have to test for finite numbers.
std::optional<double> numberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Absurd temperatures become no reading before the shared formatting sees them.
QVariant plausibleTemp(const QVariant &value)
{
    const std::optional<double> number = numberOf(value);
    // 1500 becomes an invalid variant and 65 passes. A value that is no number also passes
    // unchanged and is left to the formatter.
    if (number && (!std::isfinite(*number) || std::abs(*number) > maxPlausibleDegrees))
        return {};
    return value;
}

} // namespace

QString load(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0");
    const std::optional<double> number = numberOf(value);
    if (!number || !std::isfinite(*number))
        return noReading;
    // Clamping before rounding keeps lround and the int cast in range: 1e300 gives 100, 49.5 gives
    // 50.
    return QString::number(static_cast<int>(std::lround(std::clamp(*number, 0.0, 100.0))));
}

QString withUnit(const QString &degrees)
{
    return degrees == noReading ? degrees : degrees + QStringLiteral("°");
}

QString cpuLine(const QVariantMap &stats, const VelstromStrings &strings)
{
    // formatCpuTemp takes the whole map, so the filtered temperature goes into a copy and the
    // caller's map stays untouched.
    QVariantMap safe = stats;
    safe.insert(QStringLiteral("cpu_temp"), plausibleTemp(stats.value(QStringLiteral("cpu_temp"))));
    return strings.tr(QStringLiteral("cpu_stats_line"),
        StringParams {{QStringLiteral("cpu"), load(stats.value(QStringLiteral("cpu")))},
            {QStringLiteral("temp"), withUnit(formatCpuTemp(safe))}});
}

QString gpuLine(const QVariantMap &stats, const VelstromStrings &strings)
{
    return strings.tr(QStringLiteral("gpu_stats_line"),
        StringParams {{QStringLiteral("gpu"), load(stats.value(QStringLiteral("gpu_usage")))},
            {QStringLiteral("temp"), withUnit(formatTemp(plausibleTemp(stats.value(QStringLiteral("gpu_temp")))))}});
}

QString title(const QVariantMap &runningGame)
{
    const QVariant name = runningGame.value(QStringLiteral("name"));
    // simplified() folds line breaks and runs of spaces, so a name of blanks only ends up empty
    // and gets the default title.
    const QString text = name.typeId() == QMetaType::QString ? name.toString().simplified() : QString();
    return text.isEmpty() ? QStringLiteral("Velstrom HUD") : text;
}

} // namespace velstrom::OverlayStatsText
