/*
 * Watches the signed-in user's friend documents that are both pending and incoming, and emits one
 * toast text per newly added id. start() builds the query and the listener, the first snapshot
 * fills m_seen silently, and later ones are checked against that set. stop() drops the listener
 * and empties the set, so the next start() primes again.
 */
#include "social/friend_request_notification_service.h"

#include "cloud/cloud_account.h"
#include "cloud/document_listener.h"
#include "cloud/document_query.h"
#include "cloud/document_store.h"
#include "core/l10n/velstrom_strings.h"
#include "social/friends_service.h"

namespace velstrom {

FriendRequestNotificationService::FriendRequestNotificationService(
    CloudAccount *account, DocumentStore *documents, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_documents(documents)
{
}

FriendRequestNotificationService::~FriendRequestNotificationService() = default;

void FriendRequestNotificationService::start()
{
    if (!m_account->signedIn())
        return;
    // Drops the previous listener and its ids first, so a second start() never leaves two
    // listeners announcing.
    stop();
    DocumentQuery query(FriendsService::friendsPath(m_account->uid()));
    query.whereEqual(QStringLiteral("status"), QStringLiteral("pending")).whereEqual(QStringLiteral("incoming"), true);
    m_listener = m_documents->listenQuery(query);
    connect(m_listener.get(), &DocumentListener::snapshot, this, &FriendRequestNotificationService::onSnapshot);
    m_listener->start();
}

void FriendRequestNotificationService::stop()
{
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    m_seen.clear();
    m_primed = false;
}

void FriendRequestNotificationService::onSnapshot(const QList<DocumentChange> &changes, bool first)
{
    if (first || !m_primed) {
        for (const DocumentChange &change : changes)
            m_seen.insert(change.document.id);
        m_primed = true;
        return;
    }
    for (const DocumentChange &change : changes) {
        // An id stays in m_seen after its document goes away, so a request withdrawn and sent
        // again under the same id is not announced twice while this listener runs.
        if (change.type != DocumentChange::Type::Added || m_seen.contains(change.document.id))
            continue;
        m_seen.insert(change.document.id);
        QString name = change.document.data.value(QStringLiteral("displayName")).toString();
        if (name.isEmpty())
            name = QStringLiteral("Someone");
        Q_EMIT infoToast(VelstromStrings::current().tr(
            QStringLiteral("friend_request_from"), StringParams {{QStringLiteral("name"), name}}));
    }
}

} // namespace velstrom
