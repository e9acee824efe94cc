#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

namespace velstrom::sim {

// Announces the agent on the LAN: {"service": "velstrom", "agent_id",
// "port", "hostname"} as a UDP datagram every interval, to the broadcast
// addresses of one named interface, or to 127.0.0.1 when none is named.
class SimBeacon : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 beaconPort = 45678;
        QString interfaceName; // empty: loopback only
        int intervalMs = 1000;
        QString agentId;
        quint16 agentPort = 5000;
        QString hostname;
    };

    explicit SimBeacon(Options options, QObject *parent = nullptr);

    // False (with a reason) when the named interface has no IPv4 broadcast address.
    bool start(QString *error);

private:
    void send();

    Options m_options;
    QList<QHostAddress> m_targets;
    QUdpSocket m_socket;
    QTimer m_timer;
};

} // namespace velstrom::sim
