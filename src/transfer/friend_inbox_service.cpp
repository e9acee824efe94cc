/*
 * Keeps a live list of the files friends have announced and fetches them into local folders. The
 * list follows a document listener between watchIncoming() and stopWatching(), and is independent
 * of the downloads. Both public download methods only choose a folder and then share download(),
 * which writes to a partial file, gives it its final name and then marks the notification read.
 * Failures come back as text in Saved::error.
 */
#include "transfer/friend_inbox_service.h"

#include "cloud/cloud_account.h"
#include "cloud/cloud_error.h"
#include "cloud/document_listener.h"
#include "cloud/document_query.h"
#include "cloud/document_store.h"
#include "cloud/file_store.h"
#include "transfer/file_transfer_result.h"
#include "transfer/velstrom_downloads.h"

#include <QLoggingCategory>

namespace velstrom {

Q_LOGGING_CATEGORY(lcInbox, "velstrom.transfer.inbox", QtWarningMsg)

FriendInboxService::FriendInboxService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

FriendInboxService::~FriendInboxService() = default;

QString FriendInboxService::notificationsPath(const QString &uid)
{
    return QStringLiteral("users/%1/fileNotifications").arg(uid);
}

void FriendInboxService::watchIncoming()
{
    // Done before the sign-in check, so a call after signing out also clears the previous user's
    // list.
    stopWatching();
    if (!m_deps.account->signedIn())
        return;
    DocumentQuery query(notificationsPath(m_deps.account->uid()));
    query.orderedBy(QStringLiteral("createdAt"), true).limitedTo(watchLimit);
    m_listener = m_deps.documents->listenQuery(query);
    // The list is rebuilt from all the listener's current documents on each snapshot, so removed
    // and changed ones need no handling of their own.
    connect(m_listener.get(), &DocumentListener::snapshot, this, [this] {
        QList<FriendFileNotification> list;
        for (const DocumentSnapshot &document : m_listener->documents())
            list.append(FriendFileNotification::fromDocument(document.id, document.data));
        m_incoming = list;
        Q_EMIT incomingChanged();
    });
    m_listener->start();
}

void FriendInboxService::stopWatching()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    // The signal is sent only if there was something to clear, so stopping twice does not notify
    // twice.
    if (!m_incoming.isEmpty()) {
        m_incoming.clear();
        Q_EMIT incomingChanged();
    }
}

QCoro::Task<> FriendInboxService::markRead(QString id)
{
    // With an empty id the path below would end in "/" and name no document.
    if (!m_deps.account->signedIn() || id.isEmpty())
        co_return;
    try {
        const QVariantMap read {{QStringLiteral("read"), true}};
        // Merged rather than overwritten, so the sender, file name and storage path stay in the
        // document.
        co_await m_deps.documents->setMerge(notificationsPath(m_deps.account->uid()) + u'/' + id, read);
    } catch (const std::exception &error) {
        qCDebug(lcInbox) << "could not mark" << id << "read:" << error.what();
    }
}

QCoro::Task<FriendInboxService::Saved> FriendInboxService::download(FriendFileNotification notification, QString folder)
{
    // On return either path or error is set, never both.
    Saved saved;
    if (!notification.storagePath || notification.storagePath->isEmpty()) {
        saved.error = QStringLiteral("Missing file location");
        co_return saved;
    }
    if (folder.isEmpty()) {
        saved.error = QStringLiteral("Could not create the folder for received files");
        co_return saved;
    }
    std::unique_ptr<QFile> partial = VelstromDownloads::openPartial(folder);
    if (!partial) {
        saved.error = QStringLiteral("Could not write to %1").arg(folder);
        co_return saved;
    }
    qint64 written = 0;
    std::optional<QString> failure;
    try {
        // The object's size is checked against the limit before any byte is read.
        written = co_await m_deps.files->downloadTo(*notification.storagePath, partial.get(), m_maxDownloadBytes);
    } catch (const CloudError &error) {
        // This one code gets its own wording; other cloud errors show their own message.
        failure = error.code() == QLatin1String("object-not-found") ? QStringLiteral("File not found in storage")
                                                                    : error.message();
    } catch (...) {
        failure = TransferTexts::errorText(std::current_exception());
    }
    // An object without content is treated like a missing one, so no empty file is left in the
    // folder.
    if (!failure && written <= 0)
        failure = QStringLiteral("File not found in storage");
    if (failure) {
        partial->close();
        partial->remove();
        saved.error = failure;
        co_return saved;
    }
    // The file name comes from the sender's notification, so it goes through safeName() before it
    // is used on disk. The partial file is handed over here and must not be touched afterwards.
    const QString path
        = VelstromDownloads::commitUnique(std::move(partial), VelstromDownloads::safeName(notification.filename));
    if (path.isEmpty()) {
        saved.error = QStringLiteral("Could not save %1").arg(notification.filename);
        co_return saved;
    }
    saved.path = path;
    // Comes last, so a failed download leaves the notification as it was. markRead() only logs its
    // errors, so the saved path is returned even if marking fails.
    co_await markRead(notification.id);
    co_return saved;
}

QCoro::Task<FriendInboxService::Saved> FriendInboxService::downloadToPhone(FriendFileNotification notification)
{
    // Tested on the cleaned name, because that is the name the file is stored under.
    const bool image = VelstromDownloads::isImageFilename(VelstromDownloads::safeName(notification.filename));
    const QString folder = image ? m_deps.downloads->galleryFolder() : m_deps.downloads->velstromFolder();
    Saved saved = co_await download(notification, folder);
    // Stays false for an image that could not be saved, so callers can take it as "is in the
    // gallery".
    saved.toGallery = image && saved.path.has_value();
    co_return saved;
}

QCoro::Task<FriendInboxService::Saved> FriendInboxService::downloadToDownloads(FriendFileNotification notification)
{
    const QString folder = m_deps.downloads->downloadsFolder();
    // Checked here for a message that fits; download() would report an empty folder as one it
    // could not create.
    if (folder.isEmpty()) {
        Saved saved;
        saved.error = QStringLiteral("Could not find Downloads folder");
        co_return saved;
    }
    co_return co_await download(notification, folder);
}

} // namespace velstrom
