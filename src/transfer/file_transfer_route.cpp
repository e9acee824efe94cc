/*
 * Decides over which base URLs a file can reach a PC agent, and in which order. The agent on this
 * machine is asked first, then a known LAN address if its pings are quick enough, and the relay is
 * what remains. orderedRoutes() builds on selectRoute() for the user's own PC, while
 * orderedRoutesForAgent() looks for one agent id in the LAN store. Request failures are caught
 * where they occur and count as "not reachable". An address learned from the relay is kept in the
 * device config for later calls.
 */
#include "transfer/file_transfer_route.h"

#include "account/device_config.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/velstrom_env.h"
#include "transfer/agent_lan_store.h"
#include "transfer/transfer_json.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <numeric>

namespace velstrom {

Q_LOGGING_CATEGORY(lcRoute, "velstrom.transfer.route", QtWarningMsg)

namespace {

const QString localhost = QStringLiteral("localhost");

// The relay's PC list is outside input: only an address may become a base URL.
bool isAddress(const QString &ip)
{
    return !QHostAddress(ip).isNull();
}

} // namespace

FileTransferRoute::FileTransferRoute(Deps deps, Options options)
    : m_deps(deps)
    , m_options(options)
{
}

FileTransferRoute::FileTransferRoute(Deps deps)
    : FileTransferRoute(deps, Options {})
{
}

// Any failure, a timeout included, becomes false, so callers need no handling of their own. The
// base is taken by value because the coroutine still needs it after it suspends.
QCoro::Task<bool> FileTransferRoute::pingOk(QString base)
{
    try {
        const HttpResponse response
            = co_await m_deps.api->get(AgentEndpoints::ping, m_options.pingTimeout, false, base);
        co_return response.status == 200;
    } catch (const std::exception &error) {
        qCDebug(lcRoute) << "ping of" << base << "failed:" << error.what();
        co_return false;
    }
}

bool FileTransferRoute::isStable(const QList<qint64> &durationsMs) const
{
    // No measurements means not stable; this also keeps the division below from dividing by zero.
    if (durationsMs.isEmpty())
        return false;
    // The 0.0 makes the sum a double. With whole numbers a total of 1351 ms over three pings would
    // give 450 and pass the default limit, though the average is above it.
    const double average = std::accumulate(durationsMs.begin(), durationsMs.end(), 0.0) / durationsMs.size();
    if (average > m_options.stableAverageMs)
        return false;
    // Catches a single slow ping that the average hides: 200, 200 and 950 ms average exactly 450
    // and pass the first test, but 950 is over the default 900.
    return *std::max_element(durationsMs.begin(), durationsMs.end()) <= m_options.stableLongestMs;
}

QCoro::Task<bool> FileTransferRoute::isDirectStable(QString base)
{
    QList<qint64> durations;
    // The pings run one after another, and the first one without an answer ends the test. An
    // answer after 1500 ms is within the default ping timeout but still makes the link unstable.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool answered = co_await pingOk(base);
        if (!answered)
            co_return false;
        durations.append(timer.elapsed());
    }
    qCDebug(lcRoute) << "pings of" << base << durations;
    co_return isStable(durations);
}

QCoro::Task<QString> FileTransferRoute::syncIpFromRelay()
{
    try {
        const HttpResponse response = co_await m_deps.api->getFirst(AgentEndpoints::pcs, m_options.relayPcsTimeout);
        if (response.status != 200)
            co_return QString();
        const QJsonArray pcs = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("pcs")).toArray();
        if (pcs.isEmpty())
            co_return QString();
        // The first PC is the fallback when none has "is_default" set to true; otherwise the first
        // one that has it wins.
        QJsonObject chosen = pcs.first().toObject();
        for (const QJsonValue &pc : pcs) {
            if (pc.toObject().value(QStringLiteral("is_default")) == QJsonValue(true)) {
                chosen = pc.toObject();
                break;
            }
        }
        const QString ip = TransferJson::text(chosen.value(QStringLiteral("ip_address"))).trimmed();
        // Returned without being stored; lanAgentBase() treats both values as "no LAN address".
        if (ip.isEmpty() || ip == localhost)
            co_return ip;
        if (!isAddress(ip)) {
            qCWarning(lcRoute) << "the relay's PC list gave an ip_address that is no address; ignored";
            co_return QString();
        }
        // Stored only after the address check, because lanAgentBase() reads this value first and
        // then skips the relay.
        m_deps.deviceConfig->setMainPcIp(ip);
        co_return ip;
    } catch (const std::exception &error) {
        qCDebug(lcRoute) << "relay PC list failed:" << error.what();
        co_return QString();
    }
}

QCoro::Task<std::optional<QString>> FileTransferRoute::lanAgentBase()
{
    QString ip = m_deps.deviceConfig->getMainPc().value(QStringLiteral("ip")).trimmed();
    if (ip.isEmpty() || ip == localhost)
        ip = co_await syncIpFromRelay();
    if (ip.isEmpty() || ip == localhost)
        co_return std::nullopt;
    if (ip.contains(u':') && isAddress(ip))
        ip = u'[' + ip + u']'; // an IPv6 literal in a URL
    co_return QStringLiteral("http://%1:%2").arg(ip).arg(m_options.lanAgentPort);
}

TransferRouteSelection FileTransferRoute::relayRoute(bool withNotice) const
{
    TransferRouteSelection route {TransferRouteKind::Relay, m_deps.env->effectiveRelayUrl(), std::nullopt};
    if (withNotice)
        route.notice = transferRouteNotice;
    return route;
}

QCoro::Task<TransferRouteSelection> FileTransferRoute::selectRoute()
{
    // One answered ping is enough for the local agent; the three-ping test is kept for the LAN
    // link.
    const QString local = m_deps.env->localAgentBase();
    const bool localUp = co_await pingOk(local);
    if (localUp)
        co_return TransferRouteSelection {TransferRouteKind::P2p, local, std::nullopt};
    const std::optional<QString> lan = co_await lanAgentBase();
    bool stable = false;
    if (lan)
        stable = co_await isDirectStable(*lan);
    if (stable)
        co_return TransferRouteSelection {TransferRouteKind::P2p, *lan, std::nullopt};
    // The notice is added only if a LAN address was known but its link was not good enough. With
    // no address there was no direct route to give up.
    co_return relayRoute(lan.has_value());
}

QCoro::Task<TransferRoutes> FileTransferRoute::orderedRoutes()
{
    const TransferRouteSelection first = co_await selectRoute();
    if (first.kind == TransferRouteKind::Relay)
        co_return TransferRoutes {first};
    // The relay is the fallback after a direct route here, so it carries the notice.
    co_return TransferRoutes {first, relayRoute(true)};
}

QCoro::Task<TransferRoutes> FileTransferRoute::orderedRoutesForAgent(QString agentId)
{
    const QString local = m_deps.env->localAgentBase();
    try {
        const HttpResponse response
            = co_await m_deps.api->get(AgentEndpoints::ping, m_options.pingTimeout, false, local);
        const QJsonValue localId = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("agent_id"));
        // The agent on this machine counts only if it reports the wanted id. The checks for an
        // empty or absent id keep two missing ids from matching. On a match the local route is the
        // whole list, with no relay after it.
        if (response.status == 200 && !agentId.isEmpty() && !localId.isUndefined() && !localId.isNull()
            && TransferJson::text(localId) == agentId)
            co_return TransferRoutes {TransferRouteSelection {TransferRouteKind::P2p, local, std::nullopt}};
    } catch (const std::exception &error) {
        qCDebug(lcRoute) << "local agent ping failed:" << error.what();
    }

    TransferRoutes routes;
    const std::optional<QString> stored = m_deps.lanStore->urlForAgent(agentId);
    bool stable = false;
    if (stored)
        stable = co_await isDirectStable(*stored);
    if (stable)
        routes.append(TransferRouteSelection {TransferRouteKind::P2p, *stored, std::nullopt});
    // The notice depends on a LAN address being stored, not on its pings, so it is set both when
    // the relay follows a direct route and when it replaces an unstable one.
    routes.append(relayRoute(stored.has_value()));
    co_return routes;
}

} // namespace velstrom
