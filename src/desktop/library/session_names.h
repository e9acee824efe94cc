#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace velstrom::SessionNames {

// Display name of the agent's active-session map.
QString activeName(const QJsonObject &active);
// Display name of one launch-history entry.
QString historyName(const QJsonObject &entry);
// "Just now", "5m ago", "3h ago", "2d ago"; unparsable text is shown as is.
QString historyTime(const QJsonValue &timestamp, const QDateTime &now);

} // namespace velstrom::SessionNames
