/*
 * Turns the machine's interface addresses into the /24 prefixes a scan walks, and checks single
 * hosts against a fixed scope. The prefix rule works on plain strings, so it needs no real
 * interface; the confined source bypasses it and hands out its scope as given.
 */
#include "transfer/lan_network_source.h"

#include <QNetworkInterface>

namespace velstrom {

QStringList SystemLanNetworkSource::subnetPrefixesOf(const QStringList &addresses)
{
    QStringList prefixes;
    for (const QString &address : addresses) {
        if (address.startsWith(QLatin1String("127.")) || address.startsWith(QLatin1String("169.254.")))
            continue;
        const QStringList parts = address.split(u'.');
        if (parts.size() != 4)
            continue;
        const QString prefix = parts.mid(0, 3).join(u'.');
        if (!prefixes.contains(prefix))
            prefixes.append(prefix);
    }
    return prefixes;
}

QStringList SystemLanNetworkSource::subnetPrefixes() const
{
    QStringList addresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        addresses.append(address.toString());
    return subnetPrefixesOf(addresses);
}

ConfinedLanNetworkSource::ConfinedLanNetworkSource(Scope scope)
    : m_scope(std::move(scope))
{
}

bool ConfinedLanNetworkSource::mayProbe(const QString &ip) const
{
    const QHostAddress address(ip);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (address.isLoopback())
        return true;
    const QString prefix = ip.section(u'.', 0, 2);
    return m_scope.prefixes.contains(prefix);
}

} // namespace velstrom
