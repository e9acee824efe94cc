#pragma once

#include "agent/activity_snapshot.h"
#include "ui/variant_rows_model.h"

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
// Reloads quietly (no spinner) right after a launch or close the agent
// accepted; each view value is published only when it changed.
class SessionsViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool online READ online NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap active READ active NOTIFY activeChanged)
    Q_PROPERTY(QVariantList historyRows READ historyRows NOTIFY historyChanged)
    // The feed for the list view, which keeps its rows across updates.
    Q_PROPERTY(velstrom::VariantRowsModel *feedModel READ feedModel CONSTANT)
public:
    static constexpr int feedLimit = 40;
    static constexpr std::chrono::milliseconds statsTimeout = 3s;
    static inline const QString unreachableText = QStringLiteral("Agent not reachable — is velstrom.exe running?");

    SessionsViewModel(ActivityFeedLoader *loader, AgentApi *api, CatalogLauncher *launcher, const Clock *clock,
        QObject *parent = nullptr);

    // Silent: no spinner and the error stays until the answer (after a launch or close).
    QCoro::Task<> load(bool silent = false);
    QCoro::Task<> closeAndReload();

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool online() const { return m_online; }
    QVariantMap active() const { return m_activeView; }
    QVariantList historyRows() const { return m_historyRows; }
    QVariantList feedItems() const { return m_feed; }
    VariantRowsModel *feedModel() { return &m_feedModel; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void closeSession();

    // The online flag from a "/stats" answer: only a 200 JSON map whose
    // "online" is not true clears it.
    static bool onlineFromStats(int status, const QByteArray &body);

Q_SIGNALS:
    void stateChanged();
    void activeChanged();
    void historyChanged();
    void feedChanged();
    void loadFinished();

private:
    void setState(bool loading, QString error, bool online);
    void updateViews();
    QVariantMap buildActive() const;
    QVariantList buildHistoryRows() const;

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
    QVariantMap m_activeView;
    QVariantList m_historyRows;
    QVariantList m_feed;
    VariantRowsModel m_feedModel;
    bool m_closing = false;
};

} // namespace velstrom
