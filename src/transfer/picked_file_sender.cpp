/*
 * Routes one file to the service that fits the target's kind and reduces the different answers to
 * one SendOutcome for the page. PC, friend and session sends all pass through outcomeOf, which
 * picks the label or the message; a phone send reports a bare success flag. A session send first
 * looks up who joined and then continues as a friend send to that user. Exceptions from the
 * services are caught in sendOne and become an error text.
 */
#include "transfer/picked_file_sender.h"

#include "core/l10n/velstrom_strings.h"
#include "transfer/desktop_agent_service.h"
#include "transfer/file_transfer_service.h"
#include "transfer/peer_desktop_transfer_service.h"
#include "transfer/transfer_session_service.h"

#include <exception>

namespace velstrom {

PickedFileSender::PickedFileSender(DesktopAgentService *agent, PeerDesktopTransferService *peers,
    FileTransferService *files, TransferSessionService *sessions)
    : m_agent(agent)
    , m_peers(peers)
    , m_files(files)
    , m_sessions(sessions)
{
}

QString PickedFileSender::routeLabelKey(TransferRouteKind route)
{
    return route == TransferRouteKind::P2p ? QStringLiteral("direct_lan") : QStringLiteral("cloud_relay");
}

SendOutcome PickedFileSender::outcomeOf(const FileTransferResult &result, bool noticeAsError)
{
    SendOutcome outcome;
    outcome.ok = result.ok;
    if (result.ok) {
        outcome.routeLabelKey = routeLabelKey(result.route);
        return outcome;
    }
    // The order is the specific error, then the route's notice where the caller allows it, then
    // the general text, so a failure that comes through here gets a message.
    if (result.error && !result.error->isEmpty())
        outcome.errorToast = *result.error;
    else if (noticeAsError && result.notice && !result.notice->isEmpty())
        outcome.errorToast = *result.notice;
    else
        outcome.errorToast = TransferTexts::sendFailed;
    return outcome;
}

QCoro::Task<SendOutcome> PickedFileSender::sendOne(PickedUpload file, SendTarget target, TransferProgress *progress)
{
    try {
        switch (target.kind) {
        case SendTarget::Kind::Mobile: {
            const QString recipient = target.phoneName.isEmpty() ? QStringLiteral("Phone") : target.phoneName;
            SendOutcome outcome;
            outcome.ok = co_await m_agent->sendFileToMobile(file, recipient, progress);
            co_return outcome;
        }
        case SendTarget::Kind::Pc:
            // A target with no selection gives a default outcome: not ok, and no toast.
            if (!target.pc)
                co_return SendOutcome {};
            // The notice may serve as the message here, because an upload refused on its routes
            // comes back with the last route's notice and no error text.
            co_return outcomeOf(co_await m_peers->sendToOwnPc(file, *target.pc, progress), true);
        case SendTarget::Kind::Friend:
            if (target.friendUid.isEmpty())
                co_return SendOutcome {};
            {
                // Named first: g++ 12 miscompiles braced temporaries inside co_await.
                const QString noSession;
                const QString kind = QStringLiteral("friend");
                co_return outcomeOf(
                    co_await m_files->sendToFriend(file, target.friendUid, noSession, kind, progress), false);
            }
        case SendTarget::Kind::Qr:
            // The session service is optional in the constructor, so it is checked before
            // sendToSession uses it.
            if (target.sessionCode.isEmpty() || !m_sessions)
                co_return SendOutcome {};
            co_return co_await sendToSession(file, target.sessionCode, progress);
        }
    } catch (const std::exception &) {
        // A failure the services did not put into words still tells the user.
        co_return SendOutcome {false, TransferTexts::errorText(std::current_exception()), {}};
    }
    co_return SendOutcome {};
}

QCoro::Task<SendOutcome> PickedFileSender::sendToSession(PickedUpload file, QString code, TransferProgress *progress)
{
    // Read anew for each file, so someone who joined since the last attempt is found.
    const std::optional<TransferSession> session = co_await m_sessions->read(code);
    if (!session || !session->hasJoiner()) {
        co_return SendOutcome {
            false, VelstromStrings::current().tr(QStringLiteral("waiting_for_someone_to_scan_the_qr_code_first")), {}};
    }
    const QString recipient = *session->joinerUid;
    const QString kind = QStringLiteral("qrSession");
    // The code passed on is the one in the session just read, not the argument.
    co_return outcomeOf(co_await m_files->sendToFriend(file, recipient, session->code, kind, progress), false);
}

} // namespace velstrom
