#pragma once

#include "account/registered_device.h"
#include "transfer/file_transfer_result.h"

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;
class AgentIdentityStore;
class AgentLanStore;
class BackendFunctions;
class DeviceRegistryService;
class FileTransferRoute;
class HttpClient;
class LanPcDiscovery;
class TransferProgress;
class VelstromEnv;

// Desktop-to-desktop sends: to the user's own PCs with their pairing tokens,
// and to a friend's desktop with a one-time grant from the backend. Never
// throws: every failure is a result with a message, or nothing.
class PeerDesktopTransferService {
public:
    struct Deps {
        HttpClient *http = nullptr;
        AgentApi *api = nullptr;
        const VelstromEnv *env = nullptr;
        AgentIdentityStore *identity = nullptr;
        DeviceRegistryService *registry = nullptr;
        FileTransferRoute *routes = nullptr;
        LanPcDiscovery *discovery = nullptr;
        AgentLanStore *lanStore = nullptr;
        BackendFunctions *functions = nullptr;
    };
    struct Options {
        std::chrono::milliseconds uploadTimeout {180000};
        std::chrono::milliseconds pingTimeout {2000};
        std::chrono::milliseconds grantTimeout {12000};
        std::chrono::milliseconds discoveryTimeout {5000};
    };

    // Everything a peer upload needs besides the file.
    struct PeerTarget {
        QString peerName;
        TransferRoutes routes;
        QString agentId;
        QString token; // empty: no bearer token
        QString grantId; // with uploadToken: the grant fields are sent
        QString uploadToken;
    };

    PeerDesktopTransferService(Deps deps, Options options);
    explicit PeerDesktopTransferService(Deps deps);

    QCoro::Task<std::optional<QString>> localAgentId();
    QCoro::Task<QList<RegisteredDevice>> listSendablePcs();
    QCoro::Task<FileTransferResult> sendToOwnPc(PickedUpload file, RegisteredDevice device, TransferProgress *progress);
    // Nothing when no direct send was possible (the caller then uses storage).
    QCoro::Task<std::optional<FileTransferResult>> trySendToRemoteDesktop(
        PickedUpload file, QString recipientUid, QString sessionCode, TransferProgress *progress);

    QCoro::Task<FileTransferResult> uploadPeer(PickedUpload file, PeerTarget target, TransferProgress *progress);
    // The grant object when the backend answered "ok"; nothing otherwise.
    QCoro::Task<std::optional<QJsonObject>> prepareGrant(QString recipientUid, QString sessionCode);

private:
    Deps m_deps;
    Options m_options;
};

} // namespace velstrom
