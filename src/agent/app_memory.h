#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace velstrom {

// The limits and ordering of what is kept of the agent's lists.
class AppMemory {
public:
    static constexpr int maxLines = 120;
    static constexpr int maxGames = 48;
    static constexpr int maxApps = 60;

    static QStringList trimLines(const QStringList &lines);
    static QJsonArray trimLines(const QJsonArray &lines);
    static QJsonArray trimGames(const QJsonArray &games);
    // Sorted by usage, then the first 60.
    static QJsonArray trimApps(const QJsonArray &apps);
    // Used ones first, then the latest "last_used", then by name.
    static QJsonArray sortAppsByUsage(const QJsonArray &apps);
    // Shallow equality: same keys, plainly equal values.
    static bool mapsEqual(const QJsonObject &a, const QJsonObject &b);
};

} // namespace velstrom
