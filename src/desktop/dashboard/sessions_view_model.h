#pragma once

#include "agent/activity_snapshot.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class ActivityFeedLoader;
class AgentApi;
class CatalogLauncher;
class Clock;

using namespace std::chrono_literals;

// What runs now and what was launched lately, with the PC's activity feed.
class SessionsViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QVariantMap active READ active NOTIFY changed)
    Q_PROPERTY(QVariantList historyRows READ historyRows NOTIFY changed)
    Q_PROPERTY(QVariantList feedItems READ feedItems NOTIFY changed)
public:
    static constexpr int feedLimit = 40;
    static constexpr std::chrono::milliseconds statsTimeout = 3s;
    static inline const QString unreachableText = QStringLiteral("Agent not reachable — is velstrom.exe running?");

    SessionsViewModel(ActivityFeedLoader *loader, AgentApi *api, CatalogLauncher *launcher, const Clock *clock,
        QObject *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> closeAndReload();

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool online() const { return m_online; }
    QVariantMap active() const;
    QVariantList historyRows() const;
    QVariantList feedItems() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void closeSession();

    // The online flag from a "/stats" answer: only a 200 JSON map whose
    // "online" is not true clears it.
    static bool onlineFromStats(int status, const QByteArray &body);

Q_SIGNALS:
    void changed();
    void loadFinished();

private:
    ActivityFeedLoader *m_loader;
    AgentApi *m_api;
    CatalogLauncher *m_launcher;
    const Clock *m_clock;
    bool m_loading = true;
    QString m_error;
    bool m_online = true;
    QJsonObject m_active;
    QJsonArray m_history;
    ActivitySnapshot m_snapshot;
};

} // namespace velstrom
