/*
 * Builds an activity snapshot in layers. load() first takes the cloud document of the wanted PC,
 * or the cache when that gives nothing and the PC is the active one, and then lets answers from
 * the local agent replace the matching parts. Successful agent answers are written to the cache on
 * the way, and so is a cloud document of the active agent. The tracking preference is checked at
 * the start of each public load, which returns an empty snapshot when it is off.
 */
#include "agent/activity_feed_loader.h"

#include "agent/activity_cloud_source.h"
#include "agent/agent_api.h"
#include "agent/agent_credentials.h"
#include "agent/agent_endpoints.h"
#include "agent/app_memory.h"
#include "agent/cache_helper.h"
#include "core/preferences.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QVariant>

#include <exception>

Q_LOGGING_CATEGORY(lcActivity, "velstrom.agent.activity", QtWarningMsg)

namespace velstrom {

using namespace std::chrono_literals;

namespace {

// Entries that are not strings go through QVariant, so 5 becomes "5"; an object becomes an empty
// line.
QStringList linesOf(const QJsonArray &array)
{
    QStringList lines;
    for (const QJsonValue &value : array)
        lines << (value.isString() ? value.toString() : value.toVariant().toString());
    return lines;
}

} // namespace

// What the agent answered in one load. An unset field means no usable answer and keeps the earlier
// layer, while a set but empty one replaces it. Each fetch writes fields of its own, so the order
// in which they finish does not matter.
struct ActivityFeedLoader::AgentResults {
    std::optional<QStringList> logs;
    std::optional<QJsonArray> structured;
    std::optional<QJsonObject> active;
    std::optional<QJsonArray> history;
    std::optional<QJsonObject> running;
};

ActivityFeedLoader::ActivityFeedLoader(AgentApi *api, AgentCredentials *credentials, CacheHelper *cache,
    Preferences *prefs, ActivityCloudSource *cloud, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_credentials(credentials)
    , m_cache(cache)
    , m_prefs(prefs)
    , m_cloud(cloud)
{
}

bool ActivityFeedLoader::trackingEnabled() const
{
    // Tracking counts as on until the preference has been set.
    return m_prefs->boolean(trackActivityKey).value_or(true);
}

QString ActivityFeedLoader::documentPath(const QString &uid, const QString &agentId)
{
    return QStringLiteral("users/%1/devices/%2/activity/current").arg(uid, agentId);
}

ActivitySnapshot ActivityFeedLoader::loadCached() const
{
    if (!trackingEnabled())
        return {};
    ActivitySnapshot snapshot;
    snapshot.activityLogs = m_cache->getActivity();
    snapshot.structuredActivity = m_cache->getStructuredActivity();
    snapshot.sessionHistory = m_cache->getSessionHistory();
    return snapshot;
}

QCoro::Task<ActivitySnapshot> ActivityFeedLoader::loadCloud(QString agentId)
{
    // No cloud source and an empty agent id give an empty snapshot, not an error, as do a
    // signed-out user and a missing document below. A failed read throws through to the caller.
    if (!trackingEnabled() || !m_cloud || agentId.isEmpty())
        co_return ActivitySnapshot();
    const std::optional<QString> uid = co_await m_cloud->signedInUid();
    if (!uid || uid->isEmpty())
        co_return ActivitySnapshot();
    const std::optional<QJsonObject> doc = co_await m_cloud->readDocument(documentPath(*uid, agentId));
    if (!doc)
        co_return ActivitySnapshot();
    ActivitySnapshot snapshot;
    // toArray() turns a missing or differently typed field into an empty array.
    snapshot.activityLogs = linesOf(doc->value(QLatin1String("activityLogs")).toArray());
    snapshot.structuredActivity = doc->value(QLatin1String("structuredActivity")).toArray();
    snapshot.sessionHistory = doc->value(QLatin1String("sessionHistory")).toArray();
    const std::optional<QString> active = co_await m_credentials->activeAgentId();
    // The cache holds one set of data without an agent id. Saving another PC's document would make
    // loadCached() show it as this PC's activity.
    if (active && *active == agentId) {
        m_cache->saveActivity(snapshot.activityLogs);
        m_cache->saveStructuredActivity(snapshot.structuredActivity);
        m_cache->saveSessionHistory(snapshot.sessionHistory);
    }
    co_return snapshot;
}

QCoro::Task<ActivitySnapshot> ActivityFeedLoader::loadCloudOrCache(QString agentId, bool thisPc)
{
    ActivitySnapshot snapshot;
    try {
        snapshot = co_await loadCloud(agentId);
    } catch (const std::exception &error) {
        qCDebug(lcActivity) << "cloud activity unavailable:" << error.what();
        // The cache belongs to the active agent, so it cannot stand in for another PC.
        if (!thisPc)
            co_return ActivitySnapshot();
        co_return loadCached();
    }
    // loadCloud() reports a signed-out user or a missing document by an empty snapshot instead of
    // throwing, so emptiness is tested besides failure.
    if (!snapshot.hasContent() && thisPc)
        co_return loadCached();
    co_return snapshot;
}

// Like the other fetches, swallows failures and leaves its result unset, so that one dead endpoint
// does not cost the answers of the rest.
QCoro::Task<> ActivityFeedLoader::fetchLog(AgentResults *results)
{
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::activityLog, 5s);
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        // Both the status and the shape must fit: a body that does not parse gives a null document
        // and is skipped, leaving the cache untouched.
        if (response.status == 200 && doc.isArray()) {
            const QStringList lines = AppMemory::trimLines(linesOf(doc.array()));
            m_cache->saveActivity(lines);
            results->logs = lines;
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<> ActivityFeedLoader::fetchStructured(AgentResults *results)
{
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::activity, 5s);
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (response.status == 200 && doc.isArray()) {
            m_cache->saveStructuredActivity(doc.array());
            results->structured = doc.array();
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<> ActivityFeedLoader::fetchSessions(AgentResults *results)
{
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::sessions, 5s);
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (response.status == 200 && doc.isObject()) {
            // A missing "history" or "active" becomes empty but still counts as an answer, so it
            // replaces the history from the cloud.
            const QJsonArray history = doc.object().value(QLatin1String("history")).toArray();
            m_cache->saveSessionHistory(history);
            results->active = doc.object().value(QLatin1String("active")).toObject();
            results->history = history;
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<> ActivityFeedLoader::fetchRunning(AgentResults *results)
{
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::runningGame, 3s);
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (response.status == 200 && doc.isObject()) {
            // Cached here, yet loadCached() does not read it: a snapshot from the cache never
            // claims a running game.
            m_cache->saveRunning(doc.object());
            results->running = doc.object();
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<ActivitySnapshot> ActivityFeedLoader::load(std::optional<QString> agentId)
{
    if (!trackingEnabled())
        co_return ActivitySnapshot();
    const QString active = (co_await m_credentials->activeAgentId()).value_or(QString());
    const QString target = agentId.value_or(active);
    // With no active agent and no id given, both are empty strings and compare equal. The cloud is
    // then skipped, the cache is read and the local agent is still asked.
    const bool thisPc = target == active;

    ActivitySnapshot snapshot = co_await loadCloudOrCache(target, thisPc);
    if (!thisPc)
        co_return snapshot; // another PC's agent is never contacted

    // The fetches write into this local through a pointer, so all four have to be awaited before
    // the coroutine ends.
    AgentResults results;
    // QCoro tasks start when called, so the four requests run side by side and the awaits below
    // only collect them.
    QCoro::Task<> logTask = fetchLog(&results);
    QCoro::Task<> structuredTask = fetchStructured(&results);
    QCoro::Task<> sessionsTask = fetchSessions(&results);
    QCoro::Task<> runningTask = fetchRunning(&results);
    co_await std::move(logTask);
    co_await std::move(structuredTask);
    co_await std::move(sessionsTask);
    co_await std::move(runningTask);

    ActivitySnapshot merged;
    merged.activityLogs = results.logs.value_or(snapshot.activityLogs);
    merged.structuredActivity = results.structured.value_or(snapshot.structuredActivity);
    merged.sessionHistory = results.history.value_or(snapshot.sessionHistory);
    // Neither the cloud nor the cache supplies these two, so without an agent answer they stay
    // empty.
    merged.active = results.active.value_or(QJsonObject());
    merged.runningGame = results.running.value_or(QJsonObject());
    co_return merged;
}

} // namespace velstrom
