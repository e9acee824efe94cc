#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace velstrom {

// Where LAN discovery may look: the subnet prefixes to scan, the port agents
// answer "/ping" on, and where the beacon listener binds. Production reads
// the machine's interfaces; development and tests confine every probe to
// loopback or to network namespaces a test made itself.
class LanNetworkSource {
public:
    virtual ~LanNetworkSource() = default;

    // "a.b.c" prefixes of the /24 subnets to scan, each once, in order.
    virtual QStringList subnetPrefixes() const = 0;
    virtual int probePort() const = 0;
    virtual QHostAddress beaconBindAddress() const = 0;
    virtual quint16 beaconPort() const = 0;
    // Whether a scan may probe this host at all (a last guard for the source's prefixes).
    virtual bool mayProbe(const QString &ip) const = 0;
};

// The machine's own interfaces: prefixes by the rule of subnetPrefixesOf(),
// agents on port 5000, beacons on any IPv4 address, port 45678.
class SystemLanNetworkSource final : public LanNetworkSource {
public:
    QStringList subnetPrefixes() const override;
    int probePort() const override { return 5000; }
    QHostAddress beaconBindAddress() const override { return QHostAddress(QHostAddress::AnyIPv4); }
    quint16 beaconPort() const override { return 45678; }
    bool mayProbe(const QString &) const override { return true; }

    // Skips loopback ("127."), link-local ("169.254.") and anything that is
    // not four dotted parts (IPv6); each "a.b.c" once, in the order found.
    static QStringList subnetPrefixesOf(const QStringList &addresses);
};

// A fixed scope: the given prefixes only, and no host outside loopback or
// the allowed prefixes is ever probed. The development profile uses it with
// "127.0.0" and tests with their own namespaces' prefixes.
class ConfinedLanNetworkSource final : public LanNetworkSource {
public:
    struct Scope {
        QStringList prefixes {QStringLiteral("127.0.0")};
        int probePort = 5000;
        QHostAddress beaconBindAddress {QHostAddress::LocalHost};
        quint16 beaconPort = 45678;
    };

    explicit ConfinedLanNetworkSource(Scope scope);

    QStringList subnetPrefixes() const override { return m_scope.prefixes; }
    int probePort() const override { return m_scope.probePort; }
    QHostAddress beaconBindAddress() const override { return m_scope.beaconBindAddress; }
    quint16 beaconPort() const override { return m_scope.beaconPort; }
    bool mayProbe(const QString &ip) const override;

private:
    Scope m_scope;
};

} // namespace velstrom
