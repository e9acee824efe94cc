#pragma once

#include "account/registered_device.h"
#include "transfer/file_transfer_result.h"

#include <QCoroTask>

#include <optional>

namespace velstrom {

class DesktopAgentService;
class FileTransferService;
class PeerDesktopTransferService;
class TransferProgress;
class TransferSessionService;

// Where the transfers page sends: the current target and its selection.
struct SendTarget {
    enum class Kind { Mobile, Pc, Friend, Qr };
    Kind kind = Kind::Mobile;
    QString phoneName; // the selected phone; empty: "Phone"
    std::optional<RegisteredDevice> pc; // the selected PC
    QString friendUid; // the selected friend
    QString sessionCode; // the QR session; empty: none yet
};

// What the page shows after one file.
struct SendOutcome {
    bool ok = false;
    QString errorToast; // shown as an error toast when not empty
    QString routeLabelKey; // "direct_lan" or "cloud_relay" after a PC or friend send
};

// Sends one picked file to the current target, by its kind.
class PickedFileSender {
public:
    PickedFileSender(DesktopAgentService *agent, PeerDesktopTransferService *peers, FileTransferService *files,
        TransferSessionService *sessions = nullptr);

    QCoro::Task<SendOutcome> sendOne(PickedUpload file, SendTarget target, TransferProgress *progress = nullptr);

    static QString routeLabelKey(TransferRouteKind route);

private:
    static SendOutcome outcomeOf(const FileTransferResult &result, bool noticeAsError);
    // To whoever joined the session; an error toast while nobody has.
    QCoro::Task<SendOutcome> sendToSession(PickedUpload file, QString code, TransferProgress *progress);

    DesktopAgentService *m_agent;
    PeerDesktopTransferService *m_peers;
    FileTransferService *m_files;
    TransferSessionService *m_sessions;
};

} // namespace velstrom
