#pragma once

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;
class CacheHelper;
struct HttpResponse;

using namespace std::chrono_literals;

// Polls the agent's live statistics and derives the online / degraded /
// offline state from them. The stats map is replaced whole on every change.
class PcDataService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap stats READ statsMap NOTIFY statsChanged)
public:
    static constexpr std::chrono::milliseconds defaultInterval = 5s;
    static constexpr std::chrono::milliseconds defaultTimeout = 6s;
    static constexpr std::chrono::milliseconds firstPollTimeout = 2s;
    static constexpr std::chrono::milliseconds pingTimeout = 2s;

    PcDataService(AgentApi *api, CacheHelper *cache, QObject *parent = nullptr);

    const QJsonObject &stats() const { return m_stats; }
    QVariantMap statsMap() const { return m_stats.toVariantMap(); }

    // Shows cached figures as "checking", polls once with a short timeout,
    // then polls every `interval`. Unreadable cached stats count as none.
    QCoro::Task<> startPolling(std::chrono::milliseconds interval = defaultInterval);
    // One poll; never fails.
    QCoro::Task<> refresh(std::chrono::milliseconds timeout = defaultTimeout);
    void stopPolling();

    // Whether an answer means the agent is up.
    static bool responseMeansAgentOnline(const HttpResponse &response);

Q_SIGNALS:
    void statsChanged();
    // A stats answer reported "online" true (the agent was seen).
    void agentReportedOnline();
    void pollFinished();

private:
    QCoro::Task<> handleFailure(QJsonObject previous);
    QCoro::Task<bool> pingAlive();
    void publish(QJsonObject stats);

    AgentApi *m_api;
    CacheHelper *m_cache;
    QJsonObject m_stats;
    QTimer m_timer;
};

} // namespace velstrom
