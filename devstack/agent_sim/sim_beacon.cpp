/*
 * Sends a small JSON notice about the agent over UDP: starting works out the target addresses,
 * sends once at once and leaves the repeats to a timer.
 */
#include "sim_beacon.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>

namespace velstrom::sim {

SimBeacon::SimBeacon(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    connect(&m_timer, &QTimer::timeout, this, &SimBeacon::send);
}

bool SimBeacon::start(QString *error)
{
    // Cleared first, so that a second start does not send twice to the same address. The addresses
    // are read only here; a later change of the interface needs another start.
    m_targets.clear();
    if (m_options.interfaceName.isEmpty()) {
        m_targets.append(QHostAddress(QHostAddress::LocalHost));
    } else {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromName(m_options.interfaceName);
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull())
                m_targets.append(entry.broadcast());
        }
        // An unknown interface name also ends here, since it yields an interface without address
        // entries.
        if (m_targets.isEmpty()) {
            *error = QStringLiteral("interface \"%1\" has no IPv4 broadcast address").arg(m_options.interfaceName);
            return false;
        }
    }
    send();
    m_timer.start(m_options.intervalMs);
    return true;
}

void SimBeacon::send()
{
    const QByteArray datagram = QJsonDocument(
        QJsonObject {{QStringLiteral("service"), QStringLiteral("velstrom")},
            {QStringLiteral("agent_id"), m_options.agentId}, {QStringLiteral("port"), m_options.agentPort},
            {QStringLiteral("hostname"), m_options.hostname}})
                                    .toJson(QJsonDocument::Compact);
    // The result of a send is ignored: a lost datagram is made good by the next interval.
    for (const QHostAddress &target : m_targets)
        m_socket.writeDatagram(datagram, target, m_options.beaconPort);
}

} // namespace velstrom::sim
