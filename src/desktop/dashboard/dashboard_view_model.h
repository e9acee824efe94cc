#pragma once

#include "agent/activity_snapshot.h"
#include "ui/variant_rows_model.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class ActivityFeedLoader;
class CatalogLauncher;
class Clock;
class LinkedPhonesSource;
class PcCatalogService;
class PcDataService;

using namespace std::chrono_literals;

// The home page: the hero session, linked phones, recent launches, the
// activity feed, drives and live figures, refreshed quietly every 20 s and
// right after a launch or close the agent accepted. Each view value is
// published only when it differs from the last one, so a poll that brings
// nothing new leaves the window without a frame to draw.
class DashboardViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QVariantMap session READ session NOTIFY sessionChanged)
    // The feed for the list view, which keeps its rows across updates.
    Q_PROPERTY(velstrom::VariantRowsModel *feedModel READ feedModel CONSTANT)
    Q_PROPERTY(QVariantList recentItems READ recentItems NOTIFY recentChanged)
    Q_PROPERTY(QVariantList phones READ phones NOTIFY phonesChanged)
    // The last failed read of the phones (VelstromError map), empty after a good one.
    Q_PROPERTY(QVariantMap phonesError READ phonesError NOTIFY phonesChanged)
    Q_PROPERTY(QVariantMap stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QVariantList drives READ drives NOTIFY drivesChanged)
    Q_PROPERTY(bool agentOnline READ agentOnline NOTIFY agentOnlineChanged)
public:
    static constexpr std::chrono::milliseconds defaultRefreshInterval = 20s;
    static constexpr int feedLimit = 8;
    static constexpr int recentLimit = 5;

    // `phones` may be null until the device registry exists: no phones.
    DashboardViewModel(ActivityFeedLoader *loader, PcCatalogService *catalog, PcDataService *data,
        CatalogLauncher *launcher, LinkedPhonesSource *phones, const Clock *clock, QObject *parent = nullptr);

    // Primes from the cache, loads, then refreshes silently every `interval`.
    void start(std::chrono::milliseconds interval = defaultRefreshInterval);
    QCoro::Task<> primeFromCache();
    QCoro::Task<> load(bool silent);

    bool loading() const { return m_loading; }
    QVariantMap session() const { return m_session; }
    QVariantList feedItems() const { return m_feed; }
    VariantRowsModel *feedModel() { return &m_feedModel; }
    QVariantList recentItems() const { return m_recent; }
    QVariantList phones() const { return m_phones; }
    QVariantMap phonesError() const { return m_phonesError; }
    QVariantMap stats() const { return m_stats; }
    QVariantList drives() const { return m_drives; }
    bool agentOnline() const { return m_agentOnline; }
    const ActivitySnapshot &snapshot() const { return m_snapshot; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void closeSession();
    Q_INVOKABLE void resumeSession();
    Q_INVOKABLE void launchEntry(const QVariantMap &entry);

    QCoro::Task<> closeAndReload();

Q_SIGNALS:
    void loadingChanged();
    void sessionChanged();
    void feedChanged();
    void recentChanged();
    void phonesChanged();
    void statsChanged();
    void drivesChanged();
    void agentOnlineChanged();
    void loadFinished();

private:
    void setLoading(bool loading);
    void takeSnapshot(ActivitySnapshot snapshot);
    void takePhones(const QVariantList &devices);
    void updateSnapshotViews();
    void updateRecent();
    void updateStats();
    QVariantMap buildSession() const;
    QVariantList buildRecent() const;
    QVariantMap buildStats() const;
    QVariantList buildDrives() const;

    ActivityFeedLoader *m_loader;
    PcCatalogService *m_catalog;
    PcDataService *m_data;
    CatalogLauncher *m_launcher;
    LinkedPhonesSource *m_phonesSource;
    const Clock *m_clock;
    ActivitySnapshot m_snapshot;
    QVariantList m_phones;
    QVariantMap m_phonesError;
    QVariantMap m_session;
    QVariantList m_feed;
    VariantRowsModel m_feedModel;
    QVariantList m_recent;
    QVariantMap m_stats;
    QVariantList m_drives;
    bool m_agentOnline = false;
    bool m_loading = true;
    bool m_closing = false;
    QTimer m_timer;
};

} // namespace velstrom
