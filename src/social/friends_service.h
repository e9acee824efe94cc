#pragma once

#include "social/friend_entry.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace velstrom {

class BackendFunctions;
class CloudAccount;
class DocumentListener;
class DocumentStore;
class Preferences;
struct DocumentChange;

// A live list of people from users/{uid}/friends; `entries` is replaced on
// every snapshot. Not started until start().
class FriendListWatch final : public QObject {
    Q_OBJECT
public:
    using Mapper = std::function<std::optional<FriendEntry>(const QString &id, const QVariantMap &data)>;

    FriendListWatch(std::unique_ptr<DocumentListener> listener, Mapper mapper, QObject *parent = nullptr);
    ~FriendListWatch() override;

    void start();
    void stop();
    bool delivered() const { return m_delivered; }
    const QList<FriendEntry> &entries() const { return m_entries; }

Q_SIGNALS:
    void changed(const QList<velstrom::FriendEntry> &entries);

private:
    void onSnapshot();

    std::unique_ptr<DocumentListener> m_listener; // none: signed out, one empty list
    Mapper m_mapper;
    QList<FriendEntry> m_entries;
    bool m_delivered = false;
};

// Friend relations: found through the backend functions, changed only
// through them, read live from the signed-in user's friend list.
class FriendsService final : public QObject {
    Q_OBJECT
public:
    static inline const QString cacheKey = QStringLiteral("cached_friends");
    static constexpr std::chrono::milliseconds callTimeout {12000};
    static constexpr int minimumQueryLength = 2;

    struct Deps {
        CloudAccount *account = nullptr;
        BackendFunctions *functions = nullptr;
        DocumentStore *documents = nullptr;
        Preferences *prefs = nullptr;
    };

    explicit FriendsService(Deps deps, QObject *parent = nullptr);

    static QString friendsPath(const QString &uid) { return QStringLiteral("users/%1/friends").arg(uid); }

    // Status "none" entries; empty for short queries and on any failure.
    QCoro::Task<QList<FriendEntry>> searchUsers(QString query);
    QCoro::Task<std::optional<PublicProfile>> fetchPublicProfile(QString uid);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> sendRequestByUid(QString uid);
    QCoro::Task<bool> acceptRequest(QString uid);
    // Also declines an incoming request and cancels an outgoing one.
    QCoro::Task<bool> removeFriend(QString uid);

    // Accepted friends; each new list is also cached.
    std::unique_ptr<FriendListWatch> watchFriends();
    // Incoming requests.
    std::unique_ptr<FriendListWatch> watchPendingRequests();
    QList<FriendEntry> loadCachedFriends() const;

private:
    QCoro::Task<bool> respond(QString uid, QString action);
    void cacheFriends(const QList<FriendEntry> &friends);

    Deps m_deps;
};

} // namespace velstrom
