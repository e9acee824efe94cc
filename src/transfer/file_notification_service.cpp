/*
 * Listens to the signed-in user's file notifications, turns unread ones that arrive after the
 * first snapshot into toasts, and has the inbox service save them and mark them read. Control runs
 * from start() through the listener's snapshots to onSnapshot(), which calls autoSave() for a
 * document. m_period changes whenever listening starts or stops, so a save that finishes late can
 * tell that it belongs to an earlier period and stays silent.
 */
#include "transfer/file_notification_service.h"

#include "account/mobile_prefs.h"
#include "cloud/cloud_account.h"
#include "cloud/document_listener.h"
#include "cloud/document_query.h"
#include "cloud/document_store.h"
#include "core/l10n/velstrom_strings.h"
#include "transfer/friend_inbox_service.h"
#include "transfer/received_items.h"

#include <QCoroTask>
#include <QPointer>

namespace velstrom {

FileNotificationService::FileNotificationService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

// Defined here, where DocumentListener is a complete type, which the unique_ptr member needs to
// delete it.
FileNotificationService::~FileNotificationService() = default;

QString FileNotificationService::announcement(const QVariantMap &data, bool hideSensitive)
{
    QString sender = data.value(QStringLiteral("fromName")).toString();
    if (sender.isEmpty())
        sender = QStringLiteral("A friend");
    // Hiding covers the file name alone: the sender is still named.
    if (hideSensitive)
        return sender + QStringLiteral(" sent you a file");
    QString file = data.value(QStringLiteral("filename")).toString();
    if (file.isEmpty())
        file = QStringLiteral("a file");
    return sender + QStringLiteral(" sent you ") + file;
}

void FileNotificationService::start()
{
    if (!m_deps.account->signedIn())
        return;
    // Drops an earlier listener and clears m_primed, so the new listener's first snapshot is again
    // taken as old content.
    stop();
    ++m_period;
    DocumentQuery query(FriendInboxService::notificationsPath(m_deps.account->uid()));
    query.orderedBy(QStringLiteral("createdAt"), true).limitedTo(listenLimit);
    m_listener = m_deps.documents->listenQuery(query);
    connect(m_listener.get(), &DocumentListener::snapshot, this, &FileNotificationService::onSnapshot);
    m_listener->start();
}

void FileNotificationService::stop()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    m_autoSaved.clear();
    m_primed = false;
    ++m_period;
}

void FileNotificationService::onSnapshot(const QList<DocumentChange> &changes, bool first)
{
    if (first || !m_primed) {
        m_primed = true; // what was there before listening is never announced
        return;
    }
    for (const DocumentChange &change : changes) {
        if (change.type != DocumentChange::Type::Added)
            continue;
        // A document without a "read" field counts as unread.
        const QVariantMap data = change.document.data;
        if (data.value(QStringLiteral("read")) == QVariant(true))
            continue;
        Q_EMIT infoToast(announcement(data, m_deps.prefs && m_deps.prefs->hideSensitive()));
        autoSave(change.document.id, data);
        QCoro::connect(m_deps.inbox->markRead(change.document.id), this, [] {});
    }
}

void FileNotificationService::autoSave(const QString &id, const QVariantMap &data)
{
    if (m_autoSaved.contains(id))
        return;
    // Noted before the download begins, so a repeated change for the same id cannot start a second
    // one meanwhile.
    m_autoSaved.insert(id);
    const FriendFileNotification notification = FriendFileNotification::fromDocument(id, data);
    // The lambda captures nothing and takes its data as by-value parameters, which live in the
    // coroutine frame: run itself is gone once autoSave() returns, while the download may still be
    // going.
    auto run = [](QPointer<FileNotificationService> self, FriendInboxService *inbox,
                   FriendFileNotification notification, quint64 period) -> QCoro::Task<> {
        const FriendInboxService::Saved saved = co_await inbox->downloadToPhone(notification);
        // self is null when the service was destroyed during the download. Either way the saved
        // file stays; just the signals are dropped.
        if (!self || self->m_period != period)
            co_return;
        if (saved.path) {
            const QString location
                = saved.toGallery ? QStringLiteral("Pictures/Velstrom") : QStringLiteral("Downloads/Velstrom");
            Q_EMIT self->successToast(VelstromStrings::current().tr(QStringLiteral("file_saved_to"),
                QVariantMap {{QStringLiteral("name"), notification.filename}, {QStringLiteral("location"), location}}));
        }
        Q_EMIT self->autoSaveFinished(notification.id, saved.path.value_or(QString()));
    };
    QCoro::connect(run(QPointer<FileNotificationService>(this), m_deps.inbox, notification, m_period), this, [] {});
}

} // namespace velstrom
