/*
 * Forwards stats figures to shared helpers, formatCpuTemp and formatTemp for temperatures and
 * DashboardRules for the gauge colour, and holds no state.
 */
#include "desktop/dashboard/dashboard_format.h"

#include "core/temperature_format.h"
#include "desktop/dashboard/dashboard_rules.h"

namespace velstrom {

QString DashboardFormat::cpuTemp(const QVariantMap &stats)
{
    return formatCpuTemp(stats);
}
QString DashboardFormat::temp(const QVariant &value)
{
    return formatTemp(value);
}
QString DashboardFormat::gaugeColor(double percent)
{
    return DashboardRules::gaugeColor(percent);
}

} // namespace velstrom
