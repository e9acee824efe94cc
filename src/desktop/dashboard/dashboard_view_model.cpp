/*
 * Gathers the agent's activity snapshot, the catalog, live stats and linked phones into the values
 * the home page binds to. A load replaces the snapshot, from which the session, feed and recent
 * list are rebuilt, while catalog and stats signals refresh only the parts they feed. Each update
 * function builds a new value, compares it with the stored one and signals only on a difference.
 * Loading is asynchronous, so a coroutine checks a QPointer to this object after a wait before it
 * touches members again. User actions go through the launcher.
 */
#include "desktop/dashboard/dashboard_view_model.h"

#include "agent/active_session.h"
#include "agent/activity_feed_loader.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "core/clock.h"
#include "core/errors/velstrom_error.h"
#include "desktop/dashboard/activity_feed_items.h"
#include "desktop/dashboard/dashboard_rules.h"
#include "desktop/dashboard/linked_phones_source.h"
#include "desktop/dashboard/recent_launch_items.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/library/catalog_text.h"
#include "desktop/library/game_time_format.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

namespace velstrom {

// The default level is warning, so the qCInfo lines below stay silent until a logging rule enables
// them.
Q_LOGGING_CATEGORY(lcDashboard, "velstrom.dashboard", QtWarningMsg)

DashboardViewModel::DashboardViewModel(ActivityFeedLoader *loader, PcCatalogService *catalog, PcDataService *data,
    CatalogLauncher *launcher, LinkedPhonesSource *phones, const Clock *clock, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
    , m_catalog(catalog)
    , m_data(data)
    , m_launcher(launcher)
    , m_phonesSource(phones)
    , m_clock(clock)
    , m_feedModel(&ActivityFeedItems::keyOf)
{
    // The recent list borrows names and covers from the catalog, so a catalog change must rebuild
    // it even when the history is unchanged.
    connect(m_catalog, &PcCatalogService::gamesChanged, this, &DashboardViewModel::updateRecent);
    connect(m_catalog, &PcCatalogService::appsChanged, this, &DashboardViewModel::updateRecent);
    connect(m_data, &PcDataService::statsChanged, this, &DashboardViewModel::updateStats);
    // A launch or close the agent accepted shows now, not on the next tick.
    if (m_launcher) {
        connect(m_launcher, &CatalogLauncher::sessionsChanged, this, [this] {
            if (!m_closing)
                load(true).then([] {});
        });
    }
    connect(&m_timer, &QTimer::timeout, this, [this] { load(true).then([] {}); });
    // Fills the view values from the empty snapshot and whatever the services already hold, so
    // that the properties have their full set of keys before the first load.
    updateSnapshotViews();
    updateRecent();
    updateStats();
}

// The first load waits for the cache, so older cached data cannot overwrite that load's result.
// The timer starts at once and does not wait for either.
void DashboardViewModel::start(std::chrono::milliseconds interval)
{
    QPointer<DashboardViewModel> self(this);
    primeFromCache().then([self] {
        if (self)
            self->load(false).then([] {});
    });
    m_timer.start(interval);
}

QCoro::Task<> DashboardViewModel::primeFromCache()
{
    QPointer<DashboardViewModel> self(this);
    try {
        co_await m_catalog->primeFromCache();
    } catch (const std::exception &error) {
        // An unreadable catalog cache is not fatal: the activity cache below is still tried.
        qCInfo(lcDashboard) << "catalog cache unreadable:" << error.what();
    }
    // The object may have been destroyed during the wait, and m_loader must not be reached through
    // it then.
    if (!self)
        co_return;
    ActivitySnapshot cached = m_loader->loadCached();
    const bool catalogHasItems = !m_catalog->games().isEmpty() || !m_catalog->apps().isEmpty();
    // Either kind of cached content is enough to end the loading state. With neither, m_loading
    // keeps its initial true until load() finishes.
    if (cached.hasContent() || catalogHasItems) {
        if (cached.hasContent())
            takeSnapshot(std::move(cached));
        setLoading(false);
    }
}

// Fetches the snapshot, then the phones, each with its own error handling, so one failing does not
// stop the other. A failed snapshot read leaves the previous one on show.
QCoro::Task<> DashboardViewModel::load(bool silent)
{
    QPointer<DashboardViewModel> self(this);
    // The loading state appears only while there is nothing to show: a non-silent load over a
    // filled snapshot leaves the flag alone.
    if (!silent && !m_snapshot.hasContent())
        setLoading(true);
    try {
        ActivitySnapshot snapshot = co_await m_loader->load();
        if (!self)
            co_return;
        takeSnapshot(std::move(snapshot));
    } catch (const std::exception &error) {
        qCInfo(lcDashboard) << "load failed:" << error.what();
        if (!self)
            co_return;
    }
    // The phones come from the cloud: their failure leaves the agent's fresh
    // data above and keeps the last list, marked as not current.
    if (m_phonesSource) {
        try {
            const QVariantList devices = co_await m_phonesSource->listDevicesForDesktop();
            if (!self)
                co_return;
            takePhones(devices);
        } catch (const std::exception &) {
            // This must run inside the handler, where std::current_exception() still refers to the
            // caught error.
            const VelstromError error = VelstromError::fromAny(std::current_exception());
            if (!self)
                co_return;
            qCInfo(lcDashboard) << "phones failed:" << error.technical();
            const QVariantMap map = error.toVariantMap();
            // The same failure on each poll signals once, not every time. m_phones is left
            // untouched.
            if (map != m_phonesError) {
                m_phonesError = map;
                Q_EMIT phonesChanged();
            }
        }
    }
    // Reached after failures too, so loadFinished means the attempt ended, not that it succeeded.
    setLoading(false);
    Q_EMIT loadFinished();
}

void DashboardViewModel::takePhones(const QVariantList &devices)
{
    QVariantList mobiles;
    for (const QVariant &device : devices) {
        if (device.toMap().value(QStringLiteral("isMobile")) == QVariant(true))
            mobiles.append(device);
    }
    // The error must be empty as well: after a failed read, the same list coming back still has to
    // clear the error and signal.
    if (mobiles == m_phones && m_phonesError.isEmpty())
        return;
    m_phones = mobiles;
    m_phonesError.clear();
    Q_EMIT phonesChanged();
}

void DashboardViewModel::takeSnapshot(ActivitySnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    updateSnapshotViews();
    // The recent list also reads the snapshot's sessionHistory, so it is rebuilt along with the
    // session and feed.
    updateRecent();
}

// Reads the clock on each call, so an unchanged snapshot can still give a new session value, as
// when "Running for 41m" becomes "Running for 42m".
void DashboardViewModel::updateSnapshotViews()
{
    QVariantMap session = buildSession();
    if (session != m_session) {
        m_session = std::move(session);
        Q_EMIT sessionChanged();
    }
    QVariantList feed = ActivityFeedItems::build(m_snapshot, feedLimit, m_clock->now());
    if (feed != m_feed) {
        m_feed = std::move(feed);
        // The row model and m_feed change together, so that the comparison above also stands for
        // what the model holds.
        m_feedModel.setRows(m_feed);
        Q_EMIT feedChanged();
    }
}

void DashboardViewModel::updateRecent()
{
    QVariantList recent = buildRecent();
    if (recent == m_recent)
        return;
    m_recent = std::move(recent);
    Q_EMIT recentChanged();
}

// Stats, drives and the online flag are compared separately, so a change in one does not signal
// the others.
void DashboardViewModel::updateStats()
{
    QVariantMap stats = buildStats();
    if (stats != m_stats) {
        m_stats = std::move(stats);
        Q_EMIT statsChanged();
    }
    QVariantList drives = buildDrives();
    if (drives != m_drives) {
        m_drives = std::move(drives);
        Q_EMIT drivesChanged();
    }
    // Only a JSON true counts as online; a missing member, a number or the text "true" gives
    // false.
    const bool online = m_data->stats().value(QLatin1String("online")) == QJsonValue(true);
    if (online != m_agentOnline) {
        m_agentOnline = online;
        Q_EMIT agentOnlineChanged();
    }
}

void DashboardViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

QVariantMap DashboardViewModel::buildSession() const
{
    const QJsonObject hero = DashboardRules::heroSession(m_snapshot.runningGame, m_snapshot.active);
    const bool running = ActiveSession::isRunning(hero);
    const QString name = ActiveSession::name(hero);
    QString action;
    // A running session can be closed, a named one that is not running can be resumed, and with
    // neither the action stays empty.
    if (running)
        action = QStringLiteral("close");
    else if (!name.isEmpty())
        action = QStringLiteral("resume");
    return {{QStringLiteral("running"), running},
        {QStringLiteral("headingKey"), running ? u"dh_active_session"_qs : u"dh_continue_session"_qs},
        {QStringLiteral("name"), name},
        {QStringLiteral("status"),
            running ? DashboardRules::runningText(DashboardRules::sessionMinutes(hero, m_clock->now())) : QString()},
        {QStringLiteral("isGame"), ActiveSession::isGame(hero)}, {QStringLiteral("action"), action}};
}

QVariantList DashboardViewModel::buildRecent() const
{
    // One reading of the clock serves both the history window and the last-played texts.
    const QDateTime now = m_clock->now();
    const QJsonArray items
        = RecentLaunchItems::list(m_catalog->apps(), m_catalog->games(), recentLimit, m_snapshot.sessionHistory, now);
    QVariantList result;
    for (const QJsonValue &value : items) {
        const QJsonObject entry = value.toObject();
        // Starts from all fields of the entry and adds display fields to them, so the original
        // members remain in the map.
        QVariantMap map = entry.toVariantMap();
        const QString name
            = CatalogText::firstOf(entry, {QLatin1String("game"), QLatin1String("name"), QLatin1String("id")})
                  .trimmed();
        QJsonValue last;
        // The keys are in order of preference, and a null member is passed over in favour of the
        // next key.
        for (const char *key : {"last_played", "last", "timestamp", "updated_at"}) {
            if (entry.contains(QLatin1String(key)) && !entry.value(QLatin1String(key)).isNull()) {
                last = entry.value(QLatin1String(key));
                break;
            }
        }
        map.insert(QStringLiteral("displayName"), name);
        map.insert(QStringLiteral("isApp"), CatalogText::of(entry.value(QLatin1String("type"))) == u"app"_qs);
        // With no timestamp found, last is still null; it is handed on as Undefined, so absent and
        // null members are treated alike.
        map.insert(QStringLiteral("lastPlayedText"),
            name.isEmpty() ? u"Never"_qs
                           : formatGameLastPlayed(last.isNull() ? QJsonValue(QJsonValue::Undefined) : last, now));
        result.append(map);
    }
    return result;
}

// Adds numeric percentages and a memory text beside the raw stats. With ram_used 7.5 and no
// ram_total the text is "7.5 / ? GB".
QVariantMap DashboardViewModel::buildStats() const
{
    QVariantMap stats = m_data->statsMap();
    stats.insert(QStringLiteral("cpuPercent"), DashboardRules::percentOf(stats.value(QStringLiteral("cpu"))));
    stats.insert(QStringLiteral("gpuPercent"), DashboardRules::percentOf(stats.value(QStringLiteral("gpu_usage"))));
    stats.insert(QStringLiteral("ramPercent"), DashboardRules::percentOf(stats.value(QStringLiteral("ram"))));
    const auto text = [&stats](const char *key) {
        const QVariant value = stats.value(QLatin1String(key));
        return value.isValid() && !value.isNull() ? value.toString() : u"?"_qs;
    };
    stats.insert(QStringLiteral("memoryText"),
        text("ram_used") + QStringLiteral(" / ") + text("ram_total") + QStringLiteral(" GB"));
    return stats;
}

QVariantList DashboardViewModel::buildDrives() const
{
    QVariantList result;
    const QJsonArray drives = m_data->stats().value(QLatin1String("drives")).toArray();
    // At most four drives are listed. The position in the agent's array picks the label, so
    // reordering the array would rename the first two.
    for (qsizetype i = 0; i < drives.size() && i < 4; ++i) {
        const QVariantMap drive = drives.at(i).toObject().toVariantMap();
        result.append(
            QVariantMap {{QStringLiteral("label"), DashboardRules::driveLabel(int(i), drive.value(u"drive"_qs))},
                {QStringLiteral("text"), DashboardRules::driveUsageText(drive)},
                {QStringLiteral("fraction"), DashboardRules::driveFraction(drive)}});
    }
    return result;
}

void DashboardViewModel::refresh()
{
    load(false).then([] {});
}

QCoro::Task<> DashboardViewModel::closeAndReload()
{
    QPointer<DashboardViewModel> self(this);
    // A copy taken before the wait, so a timer load that replaces m_snapshot meanwhile does not
    // change which session is closed.
    const QJsonObject hero = DashboardRules::heroSession(m_snapshot.runningGame, m_snapshot.active);
    // This reload is awaited here; the launcher's signal must not start a second one.
    m_closing = true;
    const bool sent = co_await m_launcher->closeSession(hero);
    if (!self)
        co_return;
    // Cleared before the reload, so later launcher signals cause loads again.
    m_closing = false;
    if (sent)
        co_await load(true);
}

void DashboardViewModel::closeSession()
{
    closeAndReload().then([] {});
}

void DashboardViewModel::resumeSession()
{
    const QJsonObject hero = DashboardRules::heroSession(m_snapshot.runningGame, m_snapshot.active);
    // Does nothing while a session runs or without history; otherwise the first history entry is
    // launched.
    if (ActiveSession::isRunning(hero) || m_snapshot.sessionHistory.isEmpty())
        return;
    m_launcher->launchEntry(m_snapshot.sessionHistory.first().toObject()).then([](bool) {});
}

void DashboardViewModel::launchEntry(const QVariantMap &entry)
{
    m_launcher->launchEntry(QJsonObject::fromVariantMap(entry)).then([](bool) {});
}

} // namespace velstrom
