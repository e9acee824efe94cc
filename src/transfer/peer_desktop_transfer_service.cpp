/*
 * Sends files between desktops by trying routes in order until an agent accepts. uploadPeer is the
 * shared core: sendToOwnPc gives it a pairing token, while trySendToRemoteDesktop asks for a
 * grant, tries a stored token first and then takes the grant to the agent found on the LAN. A
 * failed upload is logged and folded into the result, so control moves on to the next route or
 * back to the caller. Cancellation is asked between the steps, because each await can let it
 * happen.
 */
#include "transfer/peer_desktop_transfer_service.h"

#include "account/agent_identity_store.h"
#include "account/device_registry_service.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "cloud/backend_functions.h"
#include "core/velstrom_env.h"
#include "transfer/agent_file_upload.h"
#include "transfer/agent_lan_store.h"
#include "transfer/file_transfer_route.h"
#include "transfer/lan_pc_discovery.h"
#include "transfer/transfer_json.h"
#include "transfer/transfer_progress.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace velstrom {

Q_LOGGING_CATEGORY(lcPeer, "velstrom.transfer.peer", QtWarningMsg)

PeerDesktopTransferService::PeerDesktopTransferService(Deps deps, Options options)
    : m_deps(deps)
    , m_options(options)
{
}

PeerDesktopTransferService::PeerDesktopTransferService(Deps deps)
    : PeerDesktopTransferService(deps, Options {})
{
}

// The running agent's word comes before the stored identity. A 200 answer with a JSON object
// settles the matter even when it has no id, and then the result is nothing. Another status, a
// body that is not an object or an exception falls through to the stored id.
QCoro::Task<std::optional<QString>> PeerDesktopTransferService::localAgentId()
{
    try {
        const HttpResponse response = co_await m_deps.api->get(
            AgentEndpoints::ping, m_options.pingTimeout, false, m_deps.env->localAgentBase());
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (response.status == 200 && doc.isObject()) {
            const QJsonValue id = doc.object().value(QStringLiteral("agent_id"));
            if (id.isUndefined() || id.isNull())
                co_return std::nullopt;
            co_return TransferJson::text(id);
        }
    } catch (const std::exception &error) {
        qCDebug(lcPeer) << "local agent ping failed:" << error.what();
    }
    co_return co_await m_deps.identity->activeAgentId();
}

QCoro::Task<QList<RegisteredDevice>> PeerDesktopTransferService::listSendablePcs()
{
    const std::optional<QString> local = co_await localAgentId();
    QList<RegisteredDevice> devices;
    try {
        devices = co_await m_deps.registry->listDevices();
    } catch (const std::exception &error) {
        qCDebug(lcPeer) << "registry read failed:" << error.what();
        co_return QList<RegisteredDevice>();
    }
    const QSet<QString> paired = co_await m_deps.identity->pairedAgentIds();
    QList<RegisteredDevice> sendable;
    for (const RegisteredDevice &device : devices) {
        // Leaves out phones, entries without an agent id and this PC itself. When the local id is
        // unknown, that last test is skipped and this PC can stay in the list if it is paired.
        if (device.isMobile() || device.agentId.isEmpty() || (local && device.agentId == *local))
            continue;
        if (paired.contains(device.agentId))
            sendable.append(device);
    }
    // The comparison is by plain string order, so upper and lower case count as different: "Zoe"
    // comes before "anna".
    std::sort(sendable.begin(), sendable.end(),
        [](const RegisteredDevice &a, const RegisteredDevice &b) { return a.name < b.name; });
    co_return sendable;
}

QCoro::Task<FileTransferResult> PeerDesktopTransferService::uploadPeer(
    PickedUpload file, PeerTarget target, TransferProgress *progressPtr)
{
    // The progress object may be destroyed while this coroutine is suspended. The pointer then
    // reads as null, and the remaining routes are tried without progress or a cancel check.
    const QPointer<TransferProgress> progress(progressPtr);
    FileTransferResult result;
    for (const TransferRouteSelection &route : target.routes) {
        if (progress && progress->cancelled())
            break; // the route last tried stays the one reported
        // Starts afresh for each route, so after a full round of refusals the result carries the
        // last route's kind and notice, with no error text. With an empty route list the result
        // keeps its default values.
        result = {false, route.kind, route.notice, std::nullopt};
        AgentFileUpload::Fields fields {{QStringLiteral("peer_name"), target.peerName}};
        // The grant id decides for both fields: without it, an upload token in the target is not
        // sent.
        if (!target.grantId.isEmpty()) {
            fields.append({QStringLiteral("grant_id"), target.grantId});
            fields.append({QStringLiteral("upload_token"), target.uploadToken});
        }
        try {
            // Another PC's agent: its own id, and its token when this PC holds one.
            HttpHeaders headers = co_await m_deps.api->headers(false);
            if (!target.token.isEmpty())
                headers.append({QByteArrayLiteral("Authorization"), "Bearer " + target.token.toUtf8()});
            headers.append({QByteArrayLiteral("X-Velstrom-Agent-Id"), target.agentId.toUtf8()});
            const HttpResponse response = co_await AgentFileUpload::send(m_deps.http, route.baseUrl,
                AgentEndpoints::filesReceivePeer, headers, fields, file, progress.data(), m_options.uploadTimeout);
            // The first acceptance ends the loop, so a cancel that comes after it does not turn
            // the send into a failure.
            if (AgentFileUpload::accepted(response)) {
                result.ok = true;
                co_return result;
            }
            qCDebug(lcPeer) << "peer refused on" << route.baseUrl << response.status;
        } catch (const std::exception &error) {
            // An exception counts like a refusal, and the loop goes on to the next route.
            qCDebug(lcPeer) << "peer upload on" << route.baseUrl << "failed:" << error.what();
        }
    }
    // Covers both a cancel seen at the top of the loop and one that came during the last route.
    if (progress && progress->cancelled())
        result.error = TransferTexts::cancelled;
    co_return result;
}

QCoro::Task<FileTransferResult> PeerDesktopTransferService::sendToOwnPc(
    PickedUpload file, RegisteredDevice device, TransferProgress *progress)
{
    const std::optional<QString> token = co_await m_deps.identity->tokenForAgent(device.agentId);
    // Stops before routes are looked up, since a send to an own PC has no grant to fall back on.
    if (!token || !AgentIdentityStore::isUsableToken(*token))
        co_return FileTransferResult::failure(TransferTexts::noPairingToken(device.name));
    PeerTarget target;
    target.peerName = device.name;
    target.routes = co_await m_deps.routes->orderedRoutesForAgent(device.agentId);
    target.agentId = device.agentId;
    target.token = *token;
    co_return co_await uploadPeer(std::move(file), std::move(target), progress);
}

QCoro::Task<std::optional<QJsonObject>> PeerDesktopTransferService::prepareGrant(
    QString recipientUid, QString sessionCode)
{
    QJsonObject body {{QStringLiteral("recipient_uid"), recipientUid}};
    if (!sessionCode.isEmpty())
        body.insert(QStringLiteral("session_code"), sessionCode);
    const FunctionResult answer
        = co_await m_deps.functions->post(QStringLiteral("prepareDesktopPeerTransfer"), body, m_options.grantTimeout);
    if (!answer.ok())
        co_return std::nullopt;
    co_return answer.body;
}

// The result has three meanings for the caller: a successful send, a cancelled one that must go no
// further, and nothing, which lets it try another way. Ordinary upload failures therefore end as
// nothing and not as a failed result.
QCoro::Task<std::optional<FileTransferResult>> PeerDesktopTransferService::trySendToRemoteDesktop(
    PickedUpload file, QString recipientUid, QString sessionCode, TransferProgress *progressPtr)
{
    const QPointer<TransferProgress> progress(progressPtr);
    const std::optional<QJsonObject> grant = co_await prepareGrant(recipientUid, sessionCode);
    if (!grant)
        co_return std::nullopt;
    const QString agentId = TransferJson::text(grant->value(QStringLiteral("agentId")));
    const QString grantId = TransferJson::text(grant->value(QStringLiteral("grantId")));
    const QString uploadToken = TransferJson::text(grant->value(QStringLiteral("uploadToken")));
    const QString recipientName = TransferJson::text(grant->value(QStringLiteral("recipientName")));
    // All three are required, even though the token attempt needs just the agent id; the
    // recipient's name may be empty and is filled in later.
    if (agentId.isEmpty() || grantId.isEmpty() || uploadToken.isEmpty())
        co_return std::nullopt;

    // This PC may hold the recipient desktop's own pairing token.
    const std::optional<QString> token = co_await m_deps.identity->tokenForAgent(agentId);
    if (token && AgentIdentityStore::isUsableToken(*token)) {
        // The grant fields stay empty here, so this attempt goes out with the bearer token alone
        // and the grant is not sent until the LAN attempt.
        PeerTarget direct;
        direct.peerName = recipientName.isEmpty() ? QStringLiteral("PC") : recipientName;
        direct.routes = co_await m_deps.routes->orderedRoutesForAgent(agentId);
        direct.agentId = agentId;
        direct.token = *token;
        // The file is passed as a copy because the LAN attempt below may need it again; that last
        // use moves it.
        const FileTransferResult sent = co_await uploadPeer(file, direct, progress.data());
        if (sent.ok)
            co_return sent;
    }
    // A cancel is returned as a failure and not as nothing, because nothing would make the caller
    // carry on through storage. Checking here also spares a cancelled send the discovery wait.
    if (progress && progress->cancelled())
        co_return FileTransferResult::failure(TransferTexts::cancelled);

    // Otherwise the grant, to the agent found on the LAN.
    const QList<DiscoveredPc> found = co_await m_deps.discovery->discoverLanPcs(m_options.discoveryTimeout);
    // The agent id from the grant picks the PC; host names play no part, since two PCs may share
    // one.
    const auto match = std::find_if(
        found.begin(), found.end(), [&agentId](const DiscoveredPc &pc) { return pc.agentId == agentId; });
    if (match == found.end())
        co_return std::nullopt;
    // Stored before the upload, so the address is kept even when the send then fails.
    m_deps.lanStore->saveLanUrl(agentId, match->ip, match->port);
    PeerTarget lan;
    lan.peerName = recipientName.isEmpty() ? match->hostname : recipientName;
    lan.routes = {TransferRouteSelection {TransferRouteKind::P2p, match->baseUrl(), std::nullopt}};
    lan.agentId = agentId;
    lan.grantId = grantId;
    lan.uploadToken = uploadToken;
    const FileTransferResult sent = co_await uploadPeer(std::move(file), std::move(lan), progress.data());
    // A cancelled send is handed back as it is, for the same reason as above; another failure
    // gives way to the caller's fallback.
    if (sent.ok || (progress && progress->cancelled()))
        co_return sent;
    co_return std::nullopt;
}

} // namespace velstrom
