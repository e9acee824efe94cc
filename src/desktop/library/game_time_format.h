#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

namespace velstrom {

// "Just now", "5m ago", "Yesterday", "3 days ago", "3/7/2025" or "Never".
QString formatGameLastPlayed(const QJsonValue &value, const QDateTime &now);
// "—", "1 hr", "13 hrs", or the agent's own text when it already names hours.
QString formatGameHours(const QJsonValue &value);

} // namespace velstrom
