#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace velstrom {

// Recently launched games and apps: the session history within its window,
// de-duplicated and completed from the catalog, else the catalog by recency.
class RecentLaunchItems {
public:
    static QJsonArray list(
        const QJsonArray &apps, const QJsonArray &games, int limit, const QJsonArray &history, const QDateTime &now);

    static qint64 catalogScore(const QJsonObject &item);
    static QJsonObject enrich(const QJsonObject &entry, const QJsonArray &apps, const QJsonArray &games);
};

} // namespace velstrom
