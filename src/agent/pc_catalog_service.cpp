/*
 * Keeps the game, app and archived-app lists in step with the agent. A timer tick or a direct call
 * runs the refresh, which starts three fetches, waits for them in turn, uses the cache where games
 * or apps came back empty, then replaces the members and signals. A failed request, a bad status
 * and an empty catalog all arrive as the same empty list. The service may be destroyed while a
 * fetch is pending, so the refresh watches itself through a QPointer.
 */
#include "agent/pc_catalog_service.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "agent/cache_helper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcCatalog, "velstrom.agent.catalog", QtWarningMsg)

namespace velstrom {

PcCatalogService::PcCatalogService(AgentApi *api, CacheHelper *cache, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_cache(cache)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { refreshQuietly(); });
}

void PcCatalogService::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void PcCatalogService::stopPolling()
{
    m_timer.stop();
}

QCoro::Task<> PcCatalogService::startPolling(std::chrono::milliseconds interval)
{
    m_timer.stop();
    co_await primeFromCache();
    // The first refresh runs on its own; start-up does not wait for the agent.
    refreshQuietly();
    m_timer.start(interval);
}

QCoro::Task<> PcCatalogService::refreshQuietly()
{
    try {
        co_await refresh();
    } catch (const std::exception &error) {
        qCDebug(lcCatalog) << "catalog refresh failed:" << error.what();
    }
}

QCoro::Task<> PcCatalogService::primeFromCache()
{
    // The flag keeps a later call, for example when polling is started again, from laying cached
    // lists over fetched ones.
    if (m_primed)
        co_return;
    m_primed = true;
    const QJsonArray games = m_cache->getGames();
    const QJsonArray apps = m_cache->getApps();
    if (!games.isEmpty()) {
        m_games = games;
        Q_EMIT gamesChanged();
    }
    if (!apps.isEmpty()) {
        m_apps = apps;
        Q_EMIT appsChanged();
    }
}

QJsonArray PcCatalogService::listFromBody(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isArray())
        return doc.array();
    if (!doc.isObject())
        return {};
    const QJsonObject object = doc.object();
    // The first key that holds an array wins, so an object with "games" set to null and "apps" set
    // to an array yields the apps.
    for (const QLatin1String key : {QLatin1String("games"), QLatin1String("apps"), QLatin1String("items")}) {
        if (object.value(key).isArray())
            return object.value(key).toArray();
    }
    return {};
}

QCoro::Task<QJsonArray> PcCatalogService::fetchList(QString path)
{
    try {
        const HttpResponse response = co_await m_api->getFirst(path, fetchTimeout);
        if (response.status != 200)
            co_return QJsonArray();
        co_return listFromBody(response.body);
    } catch (const std::exception &error) {
        qCDebug(lcCatalog) << path << "failed:" << error.what();
        co_return QJsonArray();
    }
}

QCoro::Task<> PcCatalogService::refresh(bool forceGames, bool forceApps)
{
    QPointer<PcCatalogService> guard(this);
    // Loading is shown only when neither memory nor the cache has anything to display.
    if (m_games.isEmpty() && m_apps.isEmpty()) {
        co_await primeFromCache();
        if (m_games.isEmpty() && m_apps.isEmpty())
            setLoading(true);
    }
    ++m_refreshCount;
    // Calls 1, 2, 4 and 6 use the refreshing apps path, while calls 3 and 5 use the plain one
    // unless forceApps is set. Forced calls count too, so they shift the pattern.
    const bool refreshApps = forceApps || m_refreshCount == 1 || m_refreshCount % 2 == 0;
    const QString gamesPath = forceGames ? AgentEndpoints::gamesRefresh : AgentEndpoints::games;
    const QString appsPath = refreshApps ? AgentEndpoints::appsRefresh : AgentEndpoints::apps;
    try {
        // Started together, awaited in turn: the three requests run in parallel.
        QCoro::Task<QJsonArray> gamesTask = fetchList(gamesPath);
        QCoro::Task<QJsonArray> appsTask = fetchList(appsPath);
        QCoro::Task<QJsonArray> archivedTask = fetchList(AgentEndpoints::appsArchived);
        QJsonArray games = co_await std::move(gamesTask);
        QJsonArray apps = co_await std::move(appsTask);
        QJsonArray archived = co_await std::move(archivedTask);
        if (!guard)
            co_return;
        // Only non-empty lists are saved, so an empty answer cannot wipe the stored copy.
        if (games.isEmpty())
            games = m_cache->getGames();
        else
            m_cache->saveGames(games);
        if (apps.isEmpty())
            apps = m_cache->getApps();
        else
            m_cache->saveApps(apps);
        m_games = games;
        m_apps = apps;
        // The archived list has no cached copy, so an empty result replaces whatever was shown.
        m_archivedApps = archived;
        Q_EMIT gamesChanged();
        Q_EMIT appsChanged();
        Q_EMIT archivedAppsChanged();
    } catch (const std::exception &) {
        // Without the service no member may be touched, so the exception goes on to the awaiting
        // caller.
        if (!guard)
            throw;
        // Cache reads never raise: a damaged entry reads as empty.
        const QJsonArray cachedGames = m_cache->getGames();
        const QJsonArray cachedApps = m_cache->getApps();
        if (!cachedGames.isEmpty()) {
            m_games = cachedGames;
            Q_EMIT gamesChanged();
        }
        if (!cachedApps.isEmpty()) {
            m_apps = cachedApps;
            Q_EMIT appsChanged();
        }
    }
    setLoading(false);
    Q_EMIT refreshFinished();
}

} // namespace velstrom
