/*
 * Holds the file-transfer services for the rest of the application and lends them out by
 * reference. The constructor creates them all, so the accessors have no empty state to check for.
 * Services refer to each other by pointer, which makes the order of the members below part of the
 * design.
 */
#pragma once

#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace velstrom {

// Forward declarations are enough for the unique_ptr members because the constructor and
// destructor are defined in the .cpp, where the full types are included.
class AgentLanStore;
class AppContext;
class DesktopAgentService;
class FileNotificationService;
class FileTransferRoute;
class FileTransferService;
class FriendInboxService;
class LanNetworkSource;
class LanPcDiscovery;
class MobileUploadPicker;
class PickedFileSender;
class PeerDesktopTransferService;
class TransferSessionService;
class VelstromDownloads;

// The file-transfer services, created once: routes and LAN discovery,
// sending, and receiving with the file-notification listener that the
// sign-in gate starts and stops.
class TransferRuntime final : public QObject {
    Q_OBJECT
public:
    explicit TransferRuntime(AppContext &context, QObject *parent = nullptr);
    ~TransferRuntime() override;

    // The references stay owned by this runtime and are valid only while it lives; callers must
    // not delete what they refer to.
    FileTransferRoute &routes() const { return *m_routes; }
    LanPcDiscovery &discovery() const { return *m_discovery; }
    PeerDesktopTransferService &peers() const { return *m_peers; }
    FileTransferService &friendSends() const { return *m_friendSends; }
    DesktopAgentService &agentTransfers() const { return *m_agentTransfers; }
    FriendInboxService &inbox() const { return *m_inbox; }
    FileNotificationService &fileNotifications() const { return *m_fileNotifications; }
    PickedFileSender &sender() const { return *m_sender; }
    MobileUploadPicker &picker() const { return *m_picker; }
    TransferSessionService &sessions() const { return *m_sessions; }
    VelstromDownloads &downloads() const { return *m_downloads; }

    // Loopback only while the deployment is the development stack (its relay
    // on this machine); the machine's interfaces otherwise.
    static std::unique_ptr<LanNetworkSource> lanSourceFor(AppContext &context);

private:
    // Static, so it can be given to the picker as a plain function that needs no runtime instance.
    static QCoro::Task<QStringList> chooseWithSystemDialog(bool allowMultiple);

    // Members are destroyed in reverse order, so a service goes before the ones it was given:
    // m_sender before m_sessions, m_peers before m_discovery, and m_lanSource last. Keep a new
    // member below everything it points to.
    std::unique_ptr<LanNetworkSource> m_lanSource;
    std::unique_ptr<AgentLanStore> m_lanStore;
    std::unique_ptr<FileTransferRoute> m_routes;
    std::unique_ptr<LanPcDiscovery> m_discovery;
    std::unique_ptr<PeerDesktopTransferService> m_peers;
    std::unique_ptr<FileTransferService> m_friendSends;
    std::unique_ptr<DesktopAgentService> m_agentTransfers;
    std::unique_ptr<VelstromDownloads> m_downloads;
    std::unique_ptr<FriendInboxService> m_inbox;
    std::unique_ptr<FileNotificationService> m_fileNotifications;
    std::unique_ptr<TransferSessionService> m_sessions;
    std::unique_ptr<PickedFileSender> m_sender;
    std::unique_ptr<MobileUploadPicker> m_picker;
};

} // namespace velstrom
