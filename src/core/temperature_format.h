#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace velstrom {

// Whole degrees for display, or "--" when there is no usable reading.
QString formatTemp(const QVariant &value);

// The CPU temperature of a stats map, prefixed with "~" unless the agent
// marked the reading reliable. The caller adds the unit sign.
QString formatCpuTemp(const QVariantMap &stats);

} // namespace velstrom
