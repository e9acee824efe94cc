#pragma once

#include "agent/activity_snapshot.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace velstrom {

class ActivityCloudSource;
class AgentApi;
class AgentCredentials;
class CacheHelper;
class Preferences;

// Assembles the activity feed of a PC from the cloud document, the cache and,
// for this PC only, the agent itself.
class ActivityFeedLoader final : public QObject {
    Q_OBJECT
public:
    static inline const QString trackActivityKey = QStringLiteral("vl_track_activity");

    // `cloud` may be null: no cloud document is read.
    ActivityFeedLoader(AgentApi *api, AgentCredentials *credentials, CacheHelper *cache, Preferences *prefs,
        ActivityCloudSource *cloud, QObject *parent = nullptr);

    // The activity of `agentId`, by default of the active agent.
    QCoro::Task<ActivitySnapshot> load(std::optional<QString> agentId = std::nullopt);
    ActivitySnapshot loadCached() const;
    QCoro::Task<ActivitySnapshot> loadCloud(QString agentId);

    bool trackingEnabled() const;
    static QString documentPath(const QString &uid, const QString &agentId);

private:
    struct AgentResults;
    QCoro::Task<ActivitySnapshot> loadCloudOrCache(QString agentId, bool thisPc);
    QCoro::Task<> fetchLog(AgentResults *results);
    QCoro::Task<> fetchStructured(AgentResults *results);
    QCoro::Task<> fetchSessions(AgentResults *results);
    QCoro::Task<> fetchRunning(AgentResults *results);

    AgentApi *m_api;
    AgentCredentials *m_credentials;
    CacheHelper *m_cache;
    Preferences *m_prefs;
    ActivityCloudSource *m_cloud;
};

} // namespace velstrom
