#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace velstrom::DashboardRules {

// Whole minutes a session has run (0..9999), from its start or its own count.
std::optional<int> sessionMinutes(const QJsonObject &session, const QDateTime &now);
// "Running now", "Running for 42m", "Running for 2h 15m".
QString runningText(std::optional<int> minutes);
// The session the hero card shows: a running game, else the active entry.
QJsonObject heroSession(const QJsonObject &runningGame, const QJsonObject &active);

QString driveLabel(int index, const QVariant &drive);
// Fraction 0..1 of a drive map and its "Used: ..." text.
double driveFraction(const QVariantMap &drive);
QString driveUsageText(const QVariantMap &drive);
// A stats member read as a real number; absent or unparsable gives 0.
double percentOf(const QVariant &value);
QString gaugeColor(double percent);

} // namespace velstrom::DashboardRules
