#pragma once

#include "transfer/transfer_route.h"

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;
class AgentLanStore;
class DeviceConfig;
class VelstromEnv;

// Which routes a file to a PC agent takes, in which order, and whether a
// direct LAN link is good enough. Never throws: a failure makes a route
// unavailable, and the relay is always in the route lists.
class FileTransferRoute {
public:
    struct Options {
        int lanAgentPort = 5000; // the own PC's agent port on the LAN
        std::chrono::milliseconds pingTimeout {2000};
        std::chrono::milliseconds relayPcsTimeout {5000};
        // A direct link is stable when three pings average at most this...
        double stableAverageMs = 450.0;
        // ...and none took longer than this.
        qint64 stableLongestMs = 900;
    };

    struct Deps {
        AgentApi *api = nullptr;
        const VelstromEnv *env = nullptr;
        DeviceConfig *deviceConfig = nullptr;
        const AgentLanStore *lanStore = nullptr;
    };

    FileTransferRoute(Deps deps, Options options);
    explicit FileTransferRoute(Deps deps);

    QCoro::Task<TransferRouteSelection> selectRoute();
    // For the user's own (active) PC.
    QCoro::Task<TransferRoutes> orderedRoutes();
    // For one specific agent (desktop-to-desktop sends).
    QCoro::Task<TransferRoutes> orderedRoutesForAgent(QString agentId);

    QCoro::Task<bool> pingOk(QString base);
    QCoro::Task<bool> isDirectStable(QString base);
    // Three ping durations in milliseconds; the rule of isDirectStable.
    bool isStable(const QList<qint64> &durationsMs) const;
    // The own PC's agent on the LAN, from "main_pc_ip" or the relay's PC list.
    QCoro::Task<std::optional<QString>> lanAgentBase();
    // The default PC's "ip_address" from "/pcs"; stored as "main_pc_ip". "" on any failure.
    QCoro::Task<QString> syncIpFromRelay();

private:
    TransferRouteSelection relayRoute(bool withNotice) const;

    Deps m_deps;
    Options m_options;
};

} // namespace velstrom
