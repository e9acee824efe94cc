/*
 * Wires the sending services together in dependency order on top of the account rig's network,
 * identity and registry. The agent API comes first, the route chooser is built on it, the peer
 * service takes the routes and LAN discovery, and the friend service takes the peer service. They
 * hold raw pointers to one another, and the rig owns them all. Tests use the finished services,
 * with makeFile and pairWith to supply a file to send and an agent token.
 */
#pragma once

// The sending services of one signed-up user, wired to a development cloud,
// with their own local agent base and relay so no test touches port 5000.
#include "account/account_cloud_rig.h"
#include "agent/agent_api.h"
#include "agent/agent_rig.h"
#include "cloud/file_store.h"
#include "transfer/agent_lan_store.h"
#include "transfer/desktop_agent_service.h"
#include "transfer/file_transfer_route.h"
#include "transfer/file_transfer_service.h"
#include "transfer/lan_network_source.h"
#include "transfer/lan_pc_discovery.h"
#include "transfer/peer_desktop_transfer_service.h"

#include <QFile>
#include <QTemporaryDir>

namespace velstrom::testing {

struct TransferCloudRig : AccountCloudRig {
    TransferCloudRig(const QString &cloudOrigin, const QString &localAgentBase, const QString &relayBase,
        ConfinedLanNetworkSource::Scope lanScope = {})
        : AccountCloudRig(cloudOrigin)
        , transferEnv(QUrl(cloudOrigin), QUrl(relayBase), localAgentBase)
        , lanSource(lanScope)
    {
        // Requests go straight to the loopback servers, whatever proxy the machine has configured.
        nam.setProxy(QNetworkProxy::NoProxy);
        api = std::make_unique<AgentApi>(&http, &transferEnv, identity.get());
        files = std::make_unique<FileStore>(&http, endpoints, account.get());
        routes = std::make_unique<FileTransferRoute>(
            FileTransferRoute::Deps {api.get(), &transferEnv, &config, &lanStore}, FileTransferRoute::Options {});
        discovery = std::make_unique<LanPcDiscovery>(&http, &lanSource);
        PeerDesktopTransferService::Deps peerDeps {&http, api.get(), &transferEnv, identity.get(), registry.get(),
            routes.get(), discovery.get(), &lanStore, functions.get()};
        PeerDesktopTransferService::Options peerOptions;
        peerOptions.discoveryTimeout = std::chrono::milliseconds(1500);
        peers = std::make_unique<PeerDesktopTransferService>(peerDeps, peerOptions);
        friends = std::make_unique<FileTransferService>(
            FileTransferService::Deps {account.get(), files.get(), functions.get(), peers.get()});
        agentService = std::make_unique<DesktopAgentService>(
            DesktopAgentService::Deps {&http, api.get(), &config, routes.get(), &transferEnv});
    }
    // The body runs before any member is destroyed, so open calls finish while the services they
    // use still exist.
    ~TransferCloudRig() { finishOpenCalls({&nam}); }

    // A file of `size` bytes with a repeating pattern, in the rig's folder.
    PickedUpload makeFile(const QString &name, qint64 size)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 16, Qt::Uninitialized);
        // Byte i is (i * 31 + size) % 251, so a 10-byte file starts 10, 41, 72. The pattern
        // repeats after 251 bytes, and it shifts with the size, which helps tell files apart when
        // their contents are compared.
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 31 + size) % 251);
        // The last write is cut to what is left: 70000 bytes go out as 65536 and then 4464. A size
        // of 0 skips the loop and leaves an empty file.
        for (qint64 left = size; left > 0; left -= block.size())
            file.write(block.constData(), qMin<qint64>(left, block.size()));
        file.close();
        return {name, path, size};
    }

    // The token map is written as a whole with this one pair, so a second call passes on a map
    // without the first agent.
    void pairWith(const QString &agentId, const QString &token)
    {
        setTokenMapText(
            QString::fromUtf8(QJsonDocument(QJsonObject {{agentId, token}}).toJson(QJsonDocument::Compact)));
    }

    VelstromEnv transferEnv;
    ConfinedLanNetworkSource lanSource;
    AgentLanStore lanStore {&prefs};
    QTemporaryDir folder;
    // Members are destroyed in reverse order, so each service goes before the ones it was given
    // pointers to. Keep this order in step with the constructor.
    std::unique_ptr<AgentApi> api;
    std::unique_ptr<FileStore> files;
    std::unique_ptr<FileTransferRoute> routes;
    std::unique_ptr<LanPcDiscovery> discovery;
    std::unique_ptr<PeerDesktopTransferService> peers;
    std::unique_ptr<FileTransferService> friends;
    std::unique_ptr<DesktopAgentService> agentService;
};

} // namespace velstrom::testing
