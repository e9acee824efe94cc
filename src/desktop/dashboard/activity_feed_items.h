#pragma once

#include "agent/activity_snapshot.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace velstrom {

// Turns an activity snapshot into feed items: text-keyed maps with "icon",
// "text", "time", "source", "away", "tone" and "tint".
class ActivityFeedItems {
public:
    static inline const QString awayTint = QStringLiteral("#E8A020");
    static inline const QString mobileTint = QStringLiteral("#4A9EFF");
    static inline const QString pcTint = QStringLiteral("#3DBA8C");
    static inline const QString localTint = QStringLiteral("#D4A94D");

    static QVariantList build(const ActivitySnapshot &snapshot, int limit, const QDateTime &now);
    // What an item stays while its relative time moves on.
    static QString keyOf(const QVariantMap &item);

    static QVariantMap parseActivityLogLine(const QString &line, const QDateTime &now);
    static QVariantMap parseStructuredActivity(const QJsonObject &activity, const QDateTime &now);
    static QString formatSessionTime(const QString &text, const QDateTime &now);
    static std::optional<QDateTime> parseTimestamp(const QString &text);

    static QString normalizeSource(const QString &source);
    static QString inferTone(const QString &text);
    static QString toneTint(const QString &tone);
    static QString tintFor(const QString &icon, const QString &text);
    // The colour of a list item: its own tint, else its tone's, else tintFor.
    static QString itemTint(const QVariantMap &item);
    static QVariantMap decorate(QVariantMap item);

    // Windows of what the feed still shows.
    static bool withinWindow(const QString &timestamp, const QDateTime &now);
    static bool historyWithinWindow(const QJsonObject &entry, const QDateTime &now);
    static bool logLineWithinWindow(const QString &line, const QDateTime &now);
};

} // namespace velstrom
