#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

namespace velstrom::MacroSave {

inline constexpr double minSeconds = 0.5;
inline constexpr double maxSeconds = 300;

// A wait's seconds as saved: parsed as a number (1 when that fails), clamped.
double seconds(const QJsonValue &value);

// The "actions" sent to the agent: game steps without a game and app steps
// without an app left out, waits normalised, everything else as it is.
QJsonArray actions(const QList<QJsonObject> &steps);

} // namespace velstrom::MacroSave
