/*
 * Turns the documents under users/{uid}/friends into live lists, and sends searches and friend
 * changes to backend functions. A FriendListWatch owns its listener, maps the documents on each
 * snapshot and emits changed when the result differs from the last one. FriendsService builds the
 * watches, and the one for accepted friends also fills the preference cache that
 * loadCachedFriends() reads back. Sending or answering a request does not touch these lists; they
 * follow what the listener reports. Signed out, no call is sent and a watch gives one empty list.
 */
#include "social/friends_service.h"

#include "cloud/backend_functions.h"
#include "cloud/cloud_account.h"
#include "cloud/document_listener.h"
#include "cloud/document_query.h"
#include "cloud/document_store.h"
#include "core/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace velstrom {

FriendListWatch::FriendListWatch(std::unique_ptr<DocumentListener> listener, Mapper mapper, QObject *parent)
    : QObject(parent)
    , m_listener(std::move(listener))
    , m_mapper(std::move(mapper))
{
    // Without a listener nothing is connected, so onSnapshot() may use m_listener and m_mapper
    // unchecked; the signed-out watches pass an empty mapper.
    if (m_listener)
        connect(m_listener.get(), &DocumentListener::snapshot, this, &FriendListWatch::onSnapshot);
}

FriendListWatch::~FriendListWatch() = default;

void FriendListWatch::start()
{
    if (m_listener) {
        m_listener->start();
        return;
    }
    // Signed out: one empty list, delivered like a snapshot would be.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, so a caller that connects right after start() still receives
        // the signal. With the watch as context object, the call is dropped if the watch is
        // destroyed first.
        m_delivered = true;
        m_entries.clear();
        Q_EMIT changed(m_entries);
    });
}

void FriendListWatch::stop()
{
    if (m_listener)
        m_listener->stop();
}

void FriendListWatch::onSnapshot()
{
    QList<FriendEntry> entries;
    // The listener's whole document set is mapped again each time, not just the changes; a
    // document for which the mapper returns nothing is left out.
    for (const DocumentSnapshot &document : m_listener->documents()) {
        if (std::optional<FriendEntry> entry = m_mapper(document.id, document.data))
            entries.append(std::move(*entry));
    }
    // m_delivered lets the first snapshot through even when it is empty: with no friends both
    // lists are equal, yet changed is emitted once. After that, equal entries stay silent.
    const bool same = m_delivered && entries == m_entries;
    m_delivered = true;
    if (same)
        return;
    m_entries = std::move(entries);
    Q_EMIT changed(m_entries);
}

FriendsService::FriendsService(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

QCoro::Task<QList<FriendEntry>> FriendsService::searchUsers(QString query)
{
    // The length is tested after trimming, so " A " becomes "a", has size 1 and returns an empty
    // list without a call.
    const QString trimmed = query.trimmed().toLower();
    if (trimmed.size() < minimumQueryLength || !m_deps.account->signedIn())
        co_return QList<FriendEntry>();
    try {
        const QJsonObject body {{QStringLiteral("query"), trimmed}};
        const FunctionResult result = co_await m_deps.functions->post(QStringLiteral("searchUsers"), body, callTimeout);
        if (!result.ok())
            co_return QList<FriendEntry>();
        QList<FriendEntry> entries;
        for (const QJsonValue &element : result.body.value(QStringLiteral("users")).toArray()) {
            FriendEntry entry = FriendEntry::fromSearchResult(element.toVariant());
            // The other calls identify a person by uid, so a result without one is dropped.
            if (!entry.uid.isEmpty())
                entries.append(std::move(entry));
        }
        co_return entries;
    } catch (const std::exception &) {
        co_return QList<FriendEntry>();
    }
}

QCoro::Task<std::optional<PublicProfile>> FriendsService::fetchPublicProfile(QString uid)
{
    if (uid.isEmpty() || !m_deps.account->signedIn())
        co_return std::nullopt;
    try {
        const QJsonObject body {{QStringLiteral("friend_uid"), uid}};
        const FunctionResult result
            = co_await m_deps.functions->post(QStringLiteral("getPublicProfile"), body, callTimeout);
        const QJsonValue profile = result.body.value(QStringLiteral("profile"));
        // A missing "profile" key reads as an undefined value, so isObject() also covers an answer
        // that succeeded but holds no profile.
        if (!result.ok() || !profile.isObject())
            co_return std::nullopt;
        co_return PublicProfile::fromAnswer(profile.toObject().toVariantMap());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> FriendsService::sendRequestByUid(QString uid)
{
    if (!m_deps.account->signedIn())
        co_return QStringLiteral("Sign in first");
    const QString trimmed = uid.trimmed();
    if (trimmed.isEmpty())
        co_return QStringLiteral("Username must be at least 3 characters");
    const QString fallback = QStringLiteral("Could not send request");
    try {
        const QJsonObject body {{QStringLiteral("friend_uid"), trimmed}};
        const FunctionResult result
            = co_await m_deps.functions->post(QStringLiteral("sendFriendRequest"), body, callTimeout);
        if (result.ok())
            co_return std::nullopt;
        // When the call itself failed in transport, the fixed text is returned instead of the
        // technical detail; otherwise the backend's own error text is preferred.
        if (!result.transportError.isEmpty())
            co_return fallback;
        co_return result.errorOr(fallback);
    } catch (const std::exception &) {
        co_return fallback;
    }
}

QCoro::Task<bool> FriendsService::acceptRequest(QString uid)
{
    return respond(std::move(uid), QStringLiteral("accept"));
}

QCoro::Task<bool> FriendsService::removeFriend(QString uid)
{
    return respond(std::move(uid), QStringLiteral("remove"));
}

// Shared by acceptRequest() and removeFriend(), which differ only in the action word. False covers
// an empty uid, being signed out, a refused call and an exception alike.
QCoro::Task<bool> FriendsService::respond(QString uid, QString action)
{
    if (uid.isEmpty() || !m_deps.account->signedIn())
        co_return false;
    try {
        const QJsonObject body {{QStringLiteral("friend_uid"), uid}, {QStringLiteral("action"), action}};
        const FunctionResult result
            = co_await m_deps.functions->post(QStringLiteral("respondFriendRequest"), body, callTimeout);
        co_return result.ok();
    } catch (const std::exception &) {
        co_return false;
    }
}

std::unique_ptr<FriendListWatch> FriendsService::watchFriends()
{
    if (!m_deps.account->signedIn())
        return std::make_unique<FriendListWatch>(nullptr, FriendListWatch::Mapper());
    auto watch = std::make_unique<FriendListWatch>(
        m_deps.documents->listenQuery(DocumentQuery(friendsPath(m_deps.account->uid()))),
        [](const QString &id, const QVariantMap &data) -> std::optional<FriendEntry> {
            FriendEntry entry = FriendEntry::fromFriendDocument(id, data);
            if (entry.status != QLatin1String("accepted"))
                return std::nullopt;
            return entry;
        });
    // Connected before the caller can start the watch, so the first list is cached too. The
    // signed-out watch returns earlier without this connection, so its empty list does not replace
    // the cached friends.
    connect(watch.get(), &FriendListWatch::changed, this, &FriendsService::cacheFriends);
    return watch;
}

std::unique_ptr<FriendListWatch> FriendsService::watchPendingRequests()
{
    if (!m_deps.account->signedIn())
        return std::make_unique<FriendListWatch>(nullptr, FriendListWatch::Mapper());
    DocumentQuery query(friendsPath(m_deps.account->uid()));
    query.whereEqual(QStringLiteral("status"), QStringLiteral("pending")).whereEqual(QStringLiteral("incoming"), true);
    return std::make_unique<FriendListWatch>(m_deps.documents->listenQuery(query),
        [](const QString &id, const QVariantMap &data) -> std::optional<FriendEntry> {
            FriendEntry entry = FriendEntry::fromFriendDocument(id, data);
            // The query already selects on these two values; setting them here makes the entry
            // agree with it whatever fromFriendDocument() read.
            entry.status = QStringLiteral("pending");
            entry.incoming = true;
            return entry;
        });
}

QList<FriendEntry> FriendsService::loadCachedFriends() const
{
    const std::optional<QString> text = m_deps.prefs->string(cacheKey);
    if (!text)
        return {};
    QList<FriendEntry> friends;
    // Text that is not valid JSON parses to a null document, whose array is empty, so a damaged
    // cache gives no friends rather than an error.
    for (const QJsonValue &element : QJsonDocument::fromJson(text->toUtf8()).array()) {
        if (element.isObject())
            friends.append(FriendEntry::fromCache(element.toObject()));
    }
    return friends;
}

void FriendsService::cacheFriends(const QList<FriendEntry> &friends)
{
    // The stored text is replaced as a whole; an empty list is written as "[]", so losing the last
    // friend also empties the cache.
    QJsonArray list;
    for (const FriendEntry &entry : friends)
        list.append(entry.toCache());
    m_deps.prefs->setString(cacheKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

} // namespace velstrom
