/*
 * Gathers agents from two kinds of message, UDP beacons and HTTP ping answers, which ingestBeacon
 * and pingAnswer check and turn into the same DiscoveredPc. One coroutine drives both: it sends
 * pings in batches, and while it is suspended the event loop delivers beacons into the map it
 * shares with the scan. The network source decides the hosts, the port and the bind address. With
 * a listener open, the coroutine waits out the time left after the scan before it sorts the map.
 */
#include "transfer/lan_pc_discovery.h"

#include "core/http_client.h"
#include "transfer/lan_network_source.h"
#include "transfer/transfer_json.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <QCoroTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace velstrom {

Q_LOGGING_CATEGORY(lcDiscovery, "velstrom.transfer.discovery", QtWarningMsg)

namespace {

using Found = QMap<QString, DiscoveredPc>;

QString dottedIpv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok); // also unwraps IPv4-mapped IPv6
    // An address with no IPv4 form becomes an empty string, which ingestBeacon turns down, so such
    // a sender is dropped there.
    return ok ? QHostAddress(v4).toString() : QString();
}

} // namespace

LanPcDiscovery::LanPcDiscovery(HttpClient *http, const LanNetworkSource *source, Options options)
    : m_http(http)
    , m_source(source)
    , m_options(options)
{
}

LanPcDiscovery::LanPcDiscovery(HttpClient *http, const LanNetworkSource *source)
    : LanPcDiscovery(http, source, Options {})
{
}

// The address of the result is the datagram's sender; nothing in the payload can name another one.
std::optional<DiscoveredPc> LanPcDiscovery::ingestBeacon(const QString &senderAddress, const QByteArray &datagram)
{
    // Malformed UTF-8 is allowed; the JSON parser decides what is usable.
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(datagram).toUtf8());
    if (!doc.isObject() || senderAddress.isEmpty())
        return std::nullopt;
    const QJsonObject beacon = doc.object();
    if (TransferJson::text(beacon.value(QStringLiteral("service"))) != QLatin1String("velstrom"))
        return std::nullopt;
    const QString agentId = TransferJson::text(beacon.value(QStringLiteral("agent_id")));
    if (agentId.isEmpty())
        return std::nullopt;
    qint64 port = 5000;
    const QJsonValue portValue = beacon.value(QStringLiteral("port"));
    // An absent or null port, or one that does not read as an integer, becomes 5000. A number
    // outside 1 to 65535, such as 70000, drops the whole beacon instead.
    if (!portValue.isUndefined() && !portValue.isNull())
        port = TransferJson::integer(portValue).value_or(5000);
    if (port < 1 || port > 65535) {
        qCWarning(lcDiscovery) << "beacon from" << senderAddress << "names port" << port << "; ignored";
        return std::nullopt;
    }
    QString hostname = TransferJson::text(beacon.value(QStringLiteral("hostname"))).trimmed();
    if (hostname.isEmpty())
        hostname = senderAddress;
    return DiscoveredPc {senderAddress, static_cast<int>(port), agentId, hostname};
}

std::optional<DiscoveredPc> LanPcDiscovery::pingAnswer(const QString &ip, int port, const HttpResponse &response)
{
    if (response.status != 200)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject body = doc.object();
    if (TransferJson::text(body.value(QStringLiteral("status"))) != QLatin1String("ok"))
        return std::nullopt;
    const QString agentId = TransferJson::text(body.value(QStringLiteral("agent_id")));
    if (agentId.isEmpty())
        return std::nullopt;
    QString hostname = TransferJson::text(body.value(QStringLiteral("hostname"))).trimmed();
    if (hostname.isEmpty())
        hostname = ip;
    return DiscoveredPc {ip, port, agentId, hostname};
}

QCoro::Task<std::optional<DiscoveredPc>> LanPcDiscovery::probePing(QString ip)
{
    const int port = m_source->probePort();
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://%1:%2/ping").arg(ip).arg(port));
    request.timeout = m_options.probeTimeout;
    try {
        const HttpResponse response = co_await m_http->send(request);
        co_return pingAnswer(ip, port, response);
    } catch (const std::exception &) {
        co_return std::nullopt; // nobody there, or not in time
    }
}

QCoro::Task<QList<DiscoveredPc>> LanPcDiscovery::discoverLanPcs(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // Shared ownership, because the beacon handler keeps its own reference to the map beside this
    // coroutine's.
    auto found = std::make_shared<Found>();

    // The beacon listener collects datagrams between the scan's awaits.
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(m_source->beaconBindAddress(), m_source->beaconPort(),
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCDebug(lcDiscovery) << "no beacon listener:" << socket->errorString();
        socket.reset();
    } else {
        QUdpSocket *listener = socket.get();
        const qint64 maxBytes = m_options.maxDatagramBytes;
        // The socket is also the context object, so the connection ends when the socket is
        // destroyed and the captured raw pointer is not used after that.
        QObject::connect(listener, &QUdpSocket::readyRead, listener, [listener, found, maxBytes] {
            // Drains the queue, since one readyRead can stand for several datagrams and waiting
            // ones do not each bring a signal of their own.
            while (listener->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = listener->receiveDatagram(maxBytes);
                const QString sender = dottedIpv4(datagram.senderAddress());
                if (auto pc = ingestBeacon(sender, datagram.data()))
                    found->insert(pc->agentId, *pc);
                else
                    qCDebug(lcDiscovery) << "ignored a datagram from" << sender;
            }
        });
    }

    // The subnet scan: batches one after another, the probes of a batch at once.
    QStringList candidates;
    // With the defaults, two prefixes give 2 x 254 = 508 candidates, which makes 21 full batches
    // of 24 and a last one of 4.
    for (const QString &prefix : m_source->subnetPrefixes().mid(0, m_options.maxPrefixes)) {
        // Hosts 0 and 255 are the network and broadcast addresses of a /24, so they are left out.
        for (int host = 1; host <= 254; ++host)
            candidates.append(prefix + u'.' + QString::number(host));
    }
    for (qsizetype start = 0; start < candidates.size(); start += m_options.batchSize) {
        // The deadline is looked at between batches, and a batch that has started is awaited to
        // its end. If all 22 default batches took the full 450 ms, the scan would need 9.9 s, so
        // the default 8 s can end it before the last hosts.
        if (deadline.hasExpired())
            break;
        std::vector<QCoro::Task<std::optional<DiscoveredPc>>> probes;
        for (const QString &ip : candidates.mid(start, m_options.batchSize)) {
            if (m_source->mayProbe(ip))
                probes.push_back(probePing(ip));
            else
                qCWarning(lcDiscovery) << "refused to probe" << ip << "outside the discovery scope";
        }
        for (auto &probe : probes) {
            // Answers are taken in host order, whatever order they arrive in, so for an agent that
            // answers on two addresses the higher host of the batch replaces the lower.
            const std::optional<DiscoveredPc> pc = co_await std::move(probe);
            if (pc)
                found->insert(pc->agentId, *pc);
        }
    }

    // Without a listener nothing more can arrive once the scan is done, so the result is returned
    // early. With one, the sleep keeps the event loop turning and late beacons still reach the
    // map.
    if (socket) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(remaining));
        socket->close();
    }

    QList<DiscoveredPc> result = found->values();
    // The map yields its values by agent id, hence the sort; PCs with equal names have no fixed
    // order between them.
    std::sort(result.begin(), result.end(),
        [](const DiscoveredPc &a, const DiscoveredPc &b) { return a.hostname.toLower() < b.hostname.toLower(); });
    co_return result;
}

} // namespace velstrom
