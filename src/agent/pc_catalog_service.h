#pragma once

#include <QJsonArray>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;
class CacheHelper;

using namespace std::chrono_literals;

// Polls the agent's game and app catalog and keeps the last good lists in
// the cache, so an offline agent still leaves the library on screen.
class PcCatalogService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList games READ gamesList NOTIFY gamesChanged)
    Q_PROPERTY(QVariantList apps READ appsList NOTIFY appsChanged)
    Q_PROPERTY(QVariantList archivedApps READ archivedAppsList NOTIFY archivedAppsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    static constexpr std::chrono::milliseconds defaultInterval = 90s;
    static constexpr std::chrono::milliseconds fetchTimeout = 25s;

    PcCatalogService(AgentApi *api, CacheHelper *cache, QObject *parent = nullptr);

    const QJsonArray &games() const { return m_games; }
    const QJsonArray &apps() const { return m_apps; }
    const QJsonArray &archivedApps() const { return m_archivedApps; }
    QVariantList gamesList() const { return m_games.toVariantList(); }
    QVariantList appsList() const { return m_apps.toVariantList(); }
    QVariantList archivedAppsList() const { return m_archivedApps.toVariantList(); }
    bool loading() const { return m_loading; }

    // Primes from the cache, starts a first refresh without waiting for it and
    // refreshes every `interval`. An unreadable cache entry counts as empty.
    QCoro::Task<> startPolling(std::chrono::milliseconds interval = defaultInterval);
    // One catalog poll; an offline agent leaves the cached lists on screen.
    QCoro::Task<> refresh(bool forceGames = false, bool forceApps = false);
    // First call only: fills empty lists from the cache.
    QCoro::Task<> primeFromCache();
    void stopPolling();

    // A catalog answer as a list: the list itself, or the "games", "apps" or
    // "items" member of an object; anything else is empty.
    static QJsonArray listFromBody(const QByteArray &body);

Q_SIGNALS:
    void gamesChanged();
    void appsChanged();
    void archivedAppsChanged();
    void loadingChanged();
    void refreshFinished();

private:
    QCoro::Task<QJsonArray> fetchList(QString path);
    QCoro::Task<> refreshQuietly();
    void setLoading(bool loading);

    AgentApi *m_api;
    CacheHelper *m_cache;
    QJsonArray m_games;
    QJsonArray m_apps;
    QJsonArray m_archivedApps;
    bool m_loading = false;
    bool m_primed = false;
    int m_refreshCount = 0;
    QTimer m_timer;
};

} // namespace velstrom
