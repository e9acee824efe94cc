/*
 * Builds the file-transfer services from parts of the AppContext and wires them together with
 * plain pointers. The LAN source and store come first, then routes and discovery, then the
 * services that send and receive, and last the sender that combines four of them.
 * File-notification toasts are forwarded to the context's toast object. Since the services are
 * handed addresses inside the context, the context must outlive this runtime.
 */
#include "app/transfer_runtime.h"

#include "app/app_context.h"
#include "core/deployment_settings.h"
#include "core/velstrom_env.h"
#include "transfer/agent_lan_store.h"
#include "transfer/desktop_agent_service.h"
#include "transfer/file_notification_service.h"
#include "transfer/file_transfer_route.h"
#include "transfer/file_transfer_service.h"
#include "transfer/friend_inbox_service.h"
#include "transfer/lan_network_source.h"
#include "transfer/lan_pc_discovery.h"
#include "transfer/mobile_upload_picker.h"
#include "transfer/peer_desktop_transfer_service.h"
#include "transfer/picked_file_sender.h"
#include "transfer/transfer_session_service.h"
#include "transfer/velstrom_downloads.h"
#include "ui/velstrom_toast.h"

#include <QFileDialog>
#include <QHostAddress>
#include <QPointer>
#include <QStandardPaths>

#include <QCoroSignal>

namespace velstrom {

// Static, so the constructor can call it in its initialiser list before any member exists.
std::unique_ptr<LanNetworkSource> TransferRuntime::lanSourceFor(AppContext &context)
{
    const QHostAddress relayHost(context.deployment().relayOrigin.host());
    // The name "localhost" needs its own test because QHostAddress parses numeric addresses only
    // and leaves a host name null. A relay given as a numeric loopback address is caught by the
    // second half.
    const bool development = context.deployment().relayOrigin.host() == QLatin1String("localhost")
        || (!relayHost.isNull() && relayHost.isLoopback());
    if (!development)
        return std::make_unique<SystemLanNetworkSource>();
    ConfinedLanNetworkSource::Scope scope;
    scope.prefixes = {QStringLiteral("127.0.0")};
    // port(5000) falls back to 5000 when the agent's base URL names no port; a base ending in
    // :5050 gives 5050.
    scope.probePort = QUrl(context.env().localAgentBase()).port(5000);
    return std::make_unique<ConfinedLanNetworkSource>(scope);
}

TransferRuntime::TransferRuntime(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_lanSource(lanSourceFor(context))
    , m_lanStore(std::make_unique<AgentLanStore>(&context.preferences()))
{
    // Creation order matters from here on: each get() must come after its object is made, or the
    // service would be handed a null pointer.
    m_routes = std::make_unique<FileTransferRoute>(
        FileTransferRoute::Deps {&context.agentApi(), &context.env(), &context.deviceConfig(), m_lanStore.get()});
    m_discovery = std::make_unique<LanPcDiscovery>(&context.agentHttp(), m_lanSource.get());
    m_peers = std::make_unique<PeerDesktopTransferService>(PeerDesktopTransferService::Deps {&context.agentHttp(),
        &context.agentApi(), &context.env(), &context.agentIdentity(), &context.deviceRegistry(), m_routes.get(),
        m_discovery.get(), m_lanStore.get(), &context.functions()});
    m_friendSends = std::make_unique<FileTransferService>(
        FileTransferService::Deps {&context.account(), &context.files(), &context.functions(), m_peers.get()});
    m_agentTransfers = std::make_unique<DesktopAgentService>(DesktopAgentService::Deps {
        &context.agentHttp(), &context.agentApi(), &context.deviceConfig(), m_routes.get(), &context.env()});
    m_downloads = std::make_unique<VelstromDownloads>(VelstromDownloads::systemFolders());
    m_inbox = std::make_unique<FriendInboxService>(
        FriendInboxService::Deps {&context.account(), &context.documents(), &context.files(), m_downloads.get()});
    m_fileNotifications = std::make_unique<FileNotificationService>(FileNotificationService::Deps {
        &context.account(), &context.documents(), m_inbox.get(), &context.mobilePrefs()});
    m_sessions = std::make_unique<TransferSessionService>(
        TransferSessionService::Deps {&context.account(), &context.documents(), &context.clock()});
    m_sender = std::make_unique<PickedFileSender>(
        m_agentTransfers.get(), m_peers.get(), m_friendSends.get(), m_sessions.get());
    m_picker = std::make_unique<MobileUploadPicker>(&TransferRuntime::chooseWithSystemDialog);
    VelstromToast *toasts = &context.toasts();
    connect(m_fileNotifications.get(), &FileNotificationService::infoToast, toasts, &VelstromToast::info);
    connect(m_fileNotifications.get(), &FileNotificationService::successToast, toasts, &VelstromToast::success);
}

QCoro::Task<QStringList> TransferRuntime::chooseWithSystemDialog(bool allowMultiple)
{
    // Window-modal over the running event loop: the interface keeps drawing.
    QPointer<QFileDialog> dialog
        = new QFileDialog(nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    // The dialog deletes itself once closed, which is why it is held in a QPointer and never
    // deleted here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList chosen;
    // filesSelected arrives before finished, so the list is filled by the time the coroutine
    // resumes. Cancelling emits no selection and the result is an empty list.
    QObject::connect(
        dialog, &QFileDialog::filesSelected, dialog, [&chosen](const QStringList &files) { chosen = files; });
    // open() returns at once; the wait happens in the co_await below, where the coroutine's frame
    // keeps the captured list alive.
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    co_return chosen;
}

TransferRuntime::~TransferRuntime()
{
    // Runs before any member is destroyed, so the listener stops while the inbox it was given
    // still exists.
    m_fileNotifications->stop();
}

} // namespace velstrom
