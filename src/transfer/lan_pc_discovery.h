#pragma once

#include "transfer/discovered_pc.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velstrom {

class HttpClient;
class LanNetworkSource;
struct HttpResponse;

// Finds PCs on the LAN that run the agent: a UDP beacon listener and an HTTP
// subnet scan run together until the deadline, and both write into one map
// by agent id (the later finding of an agent replaces the earlier). Never
// throws; what the network cannot give is simply not found.
class LanPcDiscovery {
public:
    struct Options {
        std::chrono::milliseconds probeTimeout {450};
        int batchSize = 24;
        int maxPrefixes = 2;
        qint64 maxDatagramBytes = 4096;
    };

    LanPcDiscovery(HttpClient *http, const LanNetworkSource *source, Options options);
    LanPcDiscovery(HttpClient *http, const LanNetworkSource *source);

    // Sorted by host name, compared in lower case.
    QCoro::Task<QList<DiscoveredPc>> discoverLanPcs(std::chrono::milliseconds timeout = std::chrono::seconds(8));

    QCoro::Task<std::optional<DiscoveredPc>> probePing(QString ip);

    // A beacon: {"service": "velstrom", "agent_id": non-empty, "port"?, "hostname"?}.
    static std::optional<DiscoveredPc> ingestBeacon(const QString &senderAddress, const QByteArray &datagram);
    // A "/ping" answer: status 200, {"status": "ok", "agent_id": non-empty, "hostname"?}.
    static std::optional<DiscoveredPc> pingAnswer(const QString &ip, int port, const HttpResponse &response);

private:
    HttpClient *m_http;
    const LanNetworkSource *m_source;
    Options m_options;
};

} // namespace velstrom
