#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace velstrom {

class Clock;
class Preferences;

// The last good copies of agent data in the local preferences, so screens show
// something at once after a restart. Values are JSON texts; each list or map
// has a companion "_time" key where it is a figure of the moment. A missing key
// reads as empty, and so does one that cannot be read back (a warning says so
// once): a damaged copy never stops anything, and the next good copy replaces it.
class CacheHelper {
public:
    static inline const QString statsKey = QStringLiteral("cached_stats");
    static inline const QString gamesKey = QStringLiteral("cached_games");
    static inline const QString appsKey = QStringLiteral("cached_apps");
    static inline const QString activityKey = QStringLiteral("cached_activity");
    static inline const QString structuredActivityKey = QStringLiteral("cached_structured_activity");
    static inline const QString sessionHistoryKey = QStringLiteral("cached_session_history");
    static inline const QString runningKey = QStringLiteral("cached_running");
    static inline const QString friendsKey = QStringLiteral("cached_friends");

    CacheHelper(Preferences *prefs, const Clock *clock);

    // Stats come every few seconds, and every change rewrites the whole
    // settings file with a sync to disk. The stored copy only has to show
    // something at once after a restart, so it is rewritten at most once per
    // statsStoreIntervalMs; getStats() returns the latest either way.
    static constexpr qint64 statsStoreIntervalMs = 60'000;
    QJsonObject getStats() const;
    void saveStats(const QJsonObject &stats);
    QJsonArray getGames() const;
    void saveGames(const QJsonArray &games); // stores the first 48
    QJsonArray getApps() const;
    void saveApps(const QJsonArray &apps); // stores the first 60 by usage
    QStringList getActivity() const;
    void saveActivity(const QStringList &lines); // stores the first 120
    QJsonArray getStructuredActivity() const;
    void saveStructuredActivity(const QJsonArray &items);
    QJsonArray getSessionHistory() const;
    void saveSessionHistory(const QJsonArray &history);
    QJsonObject getRunning() const;
    void saveRunning(const QJsonObject &running);
    QJsonArray getFriends() const;
    void saveFriends(const QJsonArray &friends);

private:
    QJsonDocument document(const QString &key, bool wantObject) const;
    QJsonObject object(const QString &key) const;
    QJsonArray array(const QString &key) const;
    void write(const QString &key, const QByteArray &json, bool stamped);

    Preferences *m_prefs;
    const Clock *m_clock;
    mutable QSet<QString> m_reportedUnreadable;
    std::optional<QJsonObject> m_unstoredStats;
    QDateTime m_statsStoredAt;
};

} // namespace velstrom
