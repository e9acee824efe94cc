#pragma once

#include "agent/activity_snapshot.h"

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
// activity feed, drives and live figures, refreshed quietly every 20 s.
class DashboardViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QVariantMap session READ session NOTIFY snapshotChanged)
    Q_PROPERTY(QVariantList feedItems READ feedItems NOTIFY snapshotChanged)
    Q_PROPERTY(QVariantList recentItems READ recentItems NOTIFY recentChanged)
    Q_PROPERTY(QVariantList phones READ phones NOTIFY phonesChanged)
    Q_PROPERTY(QVariantMap stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(QVariantList drives READ drives NOTIFY statsChanged)
    Q_PROPERTY(bool agentOnline READ agentOnline NOTIFY statsChanged)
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
    QVariantMap session() const;
    QVariantList feedItems() const;
    QVariantList recentItems() const;
    QVariantList phones() const { return m_phones; }
    QVariantMap stats() const;
    QVariantList drives() const;
    bool agentOnline() const;
    const ActivitySnapshot &snapshot() const { return m_snapshot; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void closeSession();
    Q_INVOKABLE void resumeSession();
    Q_INVOKABLE void launchEntry(const QVariantMap &entry);

    QCoro::Task<> closeAndReload();

Q_SIGNALS:
    void loadingChanged();
    void snapshotChanged();
    void recentChanged();
    void phonesChanged();
    void statsChanged();
    void loadFinished();

private:
    void setLoading(bool loading);
    void takeSnapshot(ActivitySnapshot snapshot);

    ActivityFeedLoader *m_loader;
    PcCatalogService *m_catalog;
    PcDataService *m_data;
    CatalogLauncher *m_launcher;
    LinkedPhonesSource *m_phonesSource;
    const Clock *m_clock;
    ActivitySnapshot m_snapshot;
    QVariantList m_phones;
    bool m_loading = true;
    QTimer m_timer;
};

} // namespace velstrom
