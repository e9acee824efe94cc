#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velstrom::LaunchPaths {

// One URI component: letters, digits and - _ . ! ~ * ' ( ) stay, the rest is
// percent-encoded UTF-8.
QString encodeComponent(const QString &text);

// The agent path that starts a catalog game; launcher defaults to "steam".
QString forGame(const QJsonObject &game);
// The agent path that starts a catalog app; launcher defaults to "exe".
// Nothing when the app has neither an id nor an executable.
std::optional<QString> forApp(const QJsonObject &app);
// A session-history or recent entry; launcher defaults to "steam".
std::optional<QString> forEntry(const QJsonObject &entry);

} // namespace velstrom::LaunchPaths
