/*
 * Names the icon strings in one place, so that code refers to a constant instead of repeating a
 * ligature. The constants are inline variables, so files that include the header share one object
 * for each name.
 */
#pragma once

#include <QString>

// Icon identifiers of feed and recent items (Material icon ligatures).
namespace velstrom::FeedIcons {

inline const QString game = QStringLiteral("sports_esports");
inline const QString apps = QStringLiteral("apps");
inline const QString folder = QStringLiteral("folder");
// The constant's name may differ from its ligature. Only the string reaches the icon font, which
// draws a glyph when the text matches a ligature exactly.
inline const QString paste = QStringLiteral("content_paste");
inline const QString chat = QStringLiteral("chat_bubble");
inline const QString lock = QStringLiteral("lock");
inline const QString bedtime = QStringLiteral("bedtime");
inline const QString history = QStringLiteral("history");
inline const QString power = QStringLiteral("power_settings_new");
inline const QString restart = QStringLiteral("restart_alt");
inline const QString volumeOff = QStringLiteral("volume_off");
inline const QString screenshot = QStringLiteral("screenshot");
inline const QString link = QStringLiteral("link");
inline const QString headphones = QStringLiteral("headphones");
inline const QString bell = QStringLiteral("notifications");
inline const QString smartphone = QStringLiteral("smartphone");
inline const QString desktop = QStringLiteral("desktop_windows");
inline const QString phoneLock = QStringLiteral("phonelink_lock");
inline const QString warning = QStringLiteral("warning");

} // namespace velstrom::FeedIcons
