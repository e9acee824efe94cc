#pragma once

#include <QString>

namespace velstrom {

// A PC on the LAN whose agent answered a probe or sent a beacon.
struct DiscoveredPc {
    QString ip; // dotted IPv4
    int port = 5000;
    QString agentId; // never empty
    QString hostname; // the IP when the agent gave no host name

    QString baseUrl() const { return QStringLiteral("http://%1:%2").arg(ip).arg(port); }
    bool operator==(const DiscoveredPc &) const = default;
};

} // namespace velstrom
