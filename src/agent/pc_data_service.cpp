/*
 * Polls the agent for statistics and turns each outcome into one JSON map that is published whole.
 * A usable answer replaces the map and is cached; otherwise a ping decides whether the previous
 * figures are shown as degraded or offline. Polling starts from cached figures, and the timer
 * begins only after the first poll has finished. Coroutines that touch members after a wait first
 * check a QPointer to the service.
 */
#include "agent/pc_data_service.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "agent/cache_helper.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcPcData, "velstrom.agent.stats", QtWarningMsg)

namespace velstrom {

namespace {
const QString onlineKey = QStringLiteral("online");
const QString checkingKey = QStringLiteral("checking");
const QString degradedKey = QStringLiteral("degraded");
} // namespace

PcDataService::PcDataService(AgentApi *api, CacheHelper *cache, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_cache(cache)
    , m_stats {
          {onlineKey, false}, {QStringLiteral("cpu"), 0}, {QStringLiteral("ram"), 0}, {QStringLiteral("gpu_usage"), 0}}
{
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(defaultTimeout); });
}

void PcDataService::publish(QJsonObject stats)
{
    m_stats = std::move(stats);
    Q_EMIT statsChanged();
}

void PcDataService::stopPolling()
{
    m_timer.stop();
}

QCoro::Task<> PcDataService::startPolling(std::chrono::milliseconds interval)
{
    QPointer<PcDataService> guard(this);
    m_timer.stop();
    QJsonObject cached = m_cache->getStats();
    if (!cached.isEmpty()) {
        // The saved map may say "online" from an earlier run, so it is overridden until the first
        // poll gives a verdict.
        cached.insert(onlineKey, false);
        cached.insert(checkingKey, true);
        publish(cached);
    }
    co_await refresh(firstPollTimeout);
    if (!guard)
        co_return;
    m_timer.start(interval);
}

QCoro::Task<> PcDataService::refresh(std::chrono::milliseconds timeout)
{
    QPointer<PcDataService> guard(this);
    // Copied before the wait, so a failed poll builds its result from the figures held when it
    // began.
    const QJsonObject previous = m_stats;
    bool failed = false;
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::stats, timeout);
        if (!guard)
            co_return;
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (response.status != 200 || !doc.isObject()) {
            failed = true;
        } else {
            QJsonObject stats = doc.object();
            // Removed before publishing and saving, so neither the shown nor the cached map
            // carries the marker.
            stats.remove(checkingKey);
            publish(stats);
            qCDebug(lcPcData) << "stats: cpu" << stats.value(QLatin1String("cpu")).toDouble() << "ram"
                              << stats.value(QLatin1String("ram")).toDouble();
            m_cache->saveStats(stats);
            // Only a JSON boolean true matches; the number 1 or the string "true" does not.
            if (stats.value(onlineKey) == QJsonValue(true))
                Q_EMIT agentReportedOnline();
        }
    } catch (const std::exception &error) {
        qCDebug(lcPcData) << "stats poll failed:" << error.what();
        failed = true;
    }
    if (!guard)
        co_return;
    // C++ forbids co_await inside a catch handler, so failures are only flagged above and handled
    // here.
    if (failed) {
        co_await handleFailure(previous);
        if (!guard)
            co_return;
    }
    Q_EMIT pollFinished();
}

bool PcDataService::responseMeansAgentOnline(const HttpResponse &response)
{
    if (response.status != 200)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    // An "online" member overrides the status: false, or a value that is not a boolean, gives
    // false, while an array or an empty body falls through to true.
    if (doc.isObject() && doc.object().contains(onlineKey))
        return doc.object().value(onlineKey) == QJsonValue(true);
    // A 200 without a verdict of its own means the agent is up, even with an
    // empty body (the supervisor's liveness probe counts the status alone).
    return true;
}

QCoro::Task<bool> PcDataService::pingAlive()
{
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::ping, pingTimeout);
        co_return responseMeansAgentOnline(response);
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<> PcDataService::handleFailure(QJsonObject previous)
{
    QPointer<PcDataService> guard(this);
    const bool alive = co_await pingAlive();
    if (!guard)
        co_return;
    // With cpu at 40 before the failure, both branches keep the 40. An answered ping gives online
    // true and degraded true; an unanswered one gives online false and drops degraded. This result
    // is published but not cached.
    previous.remove(checkingKey);
    if (alive) {
        // The last figures stay on screen.
        previous.insert(onlineKey, true);
        previous.insert(degradedKey, true);
    } else {
        previous.insert(onlineKey, false);
        previous.remove(degradedKey);
    }
    publish(previous);
}

} // namespace velstrom
