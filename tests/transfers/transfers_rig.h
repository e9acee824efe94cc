/*
 * Builds the receiving services and the three screen models on top of the sending rig, so one
 * object is a complete user. A send runs from the page through the picker and sender to the base
 * rig's services, and incoming files come through the inbox to the join and received models. The
 * system's edges are replaced by members a test can set or read: chosen answers the file dialog,
 * opened collects URLs and toasts keeps the messages.
 */
#pragma once

// The transfers page and the join screen over the production services, one
// signed-up user each, on the development cloud.
#include "account/mobile_prefs.h"
#include "desktop/transfers/received_files_model.h"
#include "desktop/transfers/transfer_join_model.h"
#include "desktop/transfers/transfers_page_model.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/toast_log.h"
#include "social/friends_service.h"
#include "transfer/file_notification_service.h"
#include "transfer/friend_inbox_service.h"
#include "transfer/mobile_upload_picker.h"
#include "transfer/picked_file_sender.h"
#include "transfer/transfer_cloud_rig.h"
#include "transfer/transfer_session_service.h"
#include "transfer/velstrom_downloads.h"

#include <QDir>

namespace velstrom::testing {

struct TransfersRig : TransferCloudRig {
    // Saved files land under this temporary folder, which is removed with the rig, so the real
    // Downloads and Documents stay untouched.
    QTemporaryDir home;
    VelstromDownloads downloads {
        {home.filePath(QStringLiteral("Downloads")), home.filePath(QStringLiteral("Documents"))}};
    MobilePrefs mobilePrefs {&prefs};
    // With every timing at 1 ms, toasts pass at once and hold up no test.
    VelstromToast toast {VelstromToast::Timings {
        std::chrono::milliseconds(1), std::chrono::milliseconds(1), std::chrono::milliseconds(1)}};
    ToastLog toasts {&toast};
    QStringList chosen; // what the file dialog answers next
    std::unique_ptr<FriendsService> social;
    std::unique_ptr<TransferSessionService> sessions;
    std::unique_ptr<PickedFileSender> sender;
    std::unique_ptr<MobileUploadPicker> picker;
    std::unique_ptr<FriendInboxService> inbox;
    std::unique_ptr<FileNotificationService> notifications;
    std::unique_ptr<TransfersPageModel> page;
    std::unique_ptr<TransferJoinModel> join;
    std::unique_ptr<ReceivedFilesModel> received;
    QList<QUrl> opened;

    // The relay address is always one that refuses connections, and so is the agent's unless a
    // test passes its own, as the phone tests do with a fake agent.
    explicit TransfersRig(const QString &origin, const QString &agentBase = FakeHttpServer::refusingUrl())
        : TransferCloudRig(origin, agentBase, FakeHttpServer::refusingUrl())
    {
        // A short listen interval brings cloud changes to the models quickly, so the tests' waits
        // stay brief.
        documents->setListenInterval(std::chrono::milliseconds(40));
        QDir().mkpath(downloads.downloadsFolder());
        social = std::make_unique<FriendsService>(
            FriendsService::Deps {account.get(), functions.get(), documents.get(), &prefs});
        sessions = std::make_unique<TransferSessionService>(
            TransferSessionService::Deps {account.get(), documents.get(), &clock});
        sender = std::make_unique<PickedFileSender>(agentService.get(), peers.get(), friends.get(), sessions.get());
        // The lambda reads chosen when the dialog would open, so a test can change the answer
        // between sends. The bool argument has no effect here.
        picker = std::make_unique<MobileUploadPicker>([this](bool) -> QCoro::Task<QStringList> { co_return chosen; });
        inbox = std::make_unique<FriendInboxService>(
            FriendInboxService::Deps {account.get(), documents.get(), files.get(), &downloads});
        notifications = std::make_unique<FileNotificationService>(
            FileNotificationService::Deps {account.get(), documents.get(), inbox.get(), &mobilePrefs});
        TransfersPageModel::Deps pageDeps;
        pageDeps.registry = registry.get();
        pageDeps.peers = peers.get();
        // This is the friend list. The base rig's member named friends is the service that sends
        // files to them, and it reaches the page through the sender.
        pageDeps.friends = social.get();
        pageDeps.sessions = sessions.get();
        pageDeps.sender = sender.get();
        pageDeps.picker = picker.get();
        pageDeps.toasts = &toast;
        pageDeps.clock = &clock;
        pageDeps.appOrigin = QUrl(origin);
        page = std::make_unique<TransfersPageModel>(pageDeps);
        join = std::make_unique<TransferJoinModel>(TransferJoinModel::Deps {sessions.get(), inbox.get(), &toast, {}});
        ReceivedFilesModel::Deps receivedDeps;
        receivedDeps.agent = agentService.get();
        receivedDeps.inbox = inbox.get();
        receivedDeps.notifications = notifications.get();
        receivedDeps.toasts = &toast;
        receivedDeps.downloadsFolder = downloads.downloadsFolder();
        // Returning true reports the URL as opened, while no real program starts.
        receivedDeps.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        // Tests count their waits in this interval, such as 400 ms for eight reloads; change both
        // together.
        receivedDeps.reloadInterval = std::chrono::milliseconds(50);
        received = std::make_unique<ReceivedFilesModel>(receivedDeps);
    }
    // Runs while the models of this struct still exist. The base destructor finishes open calls
    // once more after they are gone.
    ~TransfersRig() { finishOpenCalls({&nam}); }

    // The page's recent rows as "name: pending|done".
    QStringList rows()
    {
        QStringList out;
        RecentSendsModel &model = page->recent();
        for (int i = 0; i < model.rowCount(); ++i)
            out.append(model.nameAt(i) + (model.pendingAt(i) ? QStringLiteral(": pending") : QStringLiteral(": done")));
        return out;
    }
};

// Reads the whole file into memory. A file that cannot be opened gives an empty array, so check
// the path first.
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace velstrom::testing
