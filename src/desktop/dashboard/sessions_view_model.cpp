/*
 * Loads the activity snapshot and the agent's stats, and turns them into the view values for the
 * active session, the launch history and the feed. load() awaits the snapshot first: a failure
 * there ends the load with an error, while failing stats only leave the online flag at true.
 * updateViews() then rebuilds the values from m_active, m_history and m_snapshot. closeAndReload()
 * sets m_closing so that the launcher's signal and its own reload do not both load. The coroutines
 * watch themselves through a QPointer, because the object may be destroyed while they wait.
 */
#include "desktop/dashboard/sessions_view_model.h"

#include "agent/active_session.h"
#include "agent/activity_feed_loader.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/clock.h"
#include "desktop/dashboard/activity_feed_items.h"
#include "desktop/library/catalog_launcher.h"
#include "desktop/library/catalog_text.h"
#include "desktop/library/session_names.h"

#include <QJsonDocument>
#include <QPointer>

namespace velstrom {

SessionsViewModel::SessionsViewModel(
    ActivityFeedLoader *loader, AgentApi *api, CatalogLauncher *launcher, const Clock *clock, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
    , m_api(api)
    , m_launcher(launcher)
    , m_clock(clock)
    , m_feedModel(&ActivityFeedItems::keyOf)
{
    if (m_launcher) {
        connect(m_launcher, &CatalogLauncher::sessionsChanged, this, [this] {
            if (!m_closing)
                load(true).then([] {});
        });
    }
    // Built once from empty data, so the active map has its running, title and detail keys before
    // the first answer arrives.
    updateViews();
}

void SessionsViewModel::setState(bool loading, QString error, bool online)
{
    // One signal covers all three values, so a call that changes two of them still emits once.
    if (loading == m_loading && error == m_error && online == m_online)
        return;
    m_loading = loading;
    m_error = std::move(error);
    m_online = online;
    Q_EMIT stateChanged();
}

void SessionsViewModel::updateViews()
{
    QVariantMap active = buildActive();
    if (active != m_activeView) {
        m_activeView = std::move(active);
        Q_EMIT activeChanged();
    }
    QVariantList rows = buildHistoryRows();
    if (rows != m_historyRows) {
        m_historyRows = std::move(rows);
        Q_EMIT historyChanged();
    }
    QVariantList feed = ActivityFeedItems::build(m_snapshot, feedLimit, m_clock->now());
    if (feed != m_feed) {
        m_feed = std::move(feed);
        // The model takes the rows before the signal, so a slot on feedChanged finds both in step.
        m_feedModel.setRows(m_feed);
        Q_EMIT feedChanged();
    }
}

bool SessionsViewModel::onlineFromStats(int status, const QByteArray &body)
{
    if (status != 200)
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return true;
    // Compared as a JSON boolean: {"online":1}, {"online":"true"} and {} all give false.
    return document.object().value(QLatin1String("online")) == QJsonValue(true);
}

QCoro::Task<> SessionsViewModel::load(bool silent)
{
    QPointer<SessionsViewModel> self(this);
    if (!silent)
        setState(true, {}, m_online);
    ActivitySnapshot snapshot;
    try {
        snapshot = co_await m_loader->load();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // The last good data stays under the banner.
        setState(false, unreachableText, m_online);
        Q_EMIT loadFinished();
        co_return;
    }
    // Starts at true on each load, so an earlier offline verdict is not carried over when the
    // stats request throws.
    bool online = true;
    try {
        const HttpResponse response = co_await m_api->getFirst(AgentEndpoints::stats, statsTimeout);
        online = onlineFromStats(response.status, response.body);
    } catch (const std::exception &) {
    }
    // Placed after the try block to cover both ways out of it, the answer and the exception.
    if (!self)
        co_return;
    // These copies must come before the move below, which leaves the snapshot's contents
    // unspecified.
    m_active = snapshot.active;
    m_history = snapshot.sessionHistory;
    m_snapshot = std::move(snapshot);
    // Views go first, so whoever sees loading turn false already reads the new data.
    updateViews();
    setState(false, {}, online);
    Q_EMIT loadFinished();
}

QCoro::Task<> SessionsViewModel::closeAndReload()
{
    QPointer<SessionsViewModel> self(this);
    // This reload is awaited here; the launcher's signal must not start a second one.
    m_closing = true;
    const bool sent = co_await m_launcher->closeSession(m_active);
    if (!self)
        co_return;
    // Cleared before the reload, so a launch made while that reload waits still triggers its own.
    m_closing = false;
    if (sent)
        co_await load(true);
}

QVariantMap SessionsViewModel::buildActive() const
{
    const bool running = ActiveSession::isRunning(m_active);
    const QJsonValue session = m_active.value(QLatin1String("session"));
    QString detail;
    if (running && !session.isUndefined() && !session.isNull())
        detail = (ActiveSession::isGame(m_active) ? u"Game"_qs : u"App"_qs) + QStringLiteral(" · ")
            + CatalogText::of(session);
    return {{QStringLiteral("running"), running},
        {QStringLiteral("title"), running ? SessionNames::activeName(m_active) : u"Nothing running"_qs},
        {QStringLiteral("detail"), detail}};
}

QVariantList SessionsViewModel::buildHistoryRows() const
{
    const QDateTime now = m_clock->now();
    QVariantList rows;
    for (const QJsonValue &value : m_history) {
        const QJsonObject entry = value.toObject();
        QString type = CatalogText::of(entry.value(QLatin1String("type")));
        // An entry without a type counts as a game: isGame is true and the subtitle starts with
        // "game · ".
        if (type.isEmpty())
            type = QStringLiteral("game");
        rows.append(QVariantMap {{QStringLiteral("isGame"), type == u"game"_qs},
            {QStringLiteral("title"), SessionNames::historyName(entry)},
            {QStringLiteral("subtitle"),
                type + QStringLiteral(" · ")
                    + SessionNames::historyTime(entry.value(QLatin1String("timestamp")), now)}});
    }
    return rows;
}

void SessionsViewModel::refresh()
{
    load().then([] {});
}

void SessionsViewModel::closeSession()
{
    closeAndReload().then([] {});
}

} // namespace velstrom
