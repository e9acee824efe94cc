#pragma once

#include <QObject>

#include <memory>

namespace velstrom {

class AppContext;
class FriendRequestNotificationService;
class FriendsService;

// The friends services, created once: the friend lists and requests, and the
// watcher that announces new requests while the sign-in gate shows someone
// signed in.
class SocialRuntime final : public QObject {
    Q_OBJECT
public:
    explicit SocialRuntime(AppContext &context, QObject *parent = nullptr);
    ~SocialRuntime() override;

    FriendsService &friends() const { return *m_friends; }
    FriendRequestNotificationService &requestNotices() const { return *m_requestNotices; }

private:
    std::unique_ptr<FriendsService> m_friends;
    std::unique_ptr<FriendRequestNotificationService> m_requestNotices;
};

} // namespace velstrom
