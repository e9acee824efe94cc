#pragma once

#include <QObject>

#include <memory>

namespace velstrom {

class AppContext;
class DesktopRuntime;
class FriendRequestNotificationService;
class FriendsPageModel;
class FriendsService;
class ProfilePageModel;
class TransferRuntime;

// The friends services and pages, created once: the friend lists and
// requests, the watcher that announces new requests while the sign-in gate
// shows someone signed in, the friends page and the profile route.
class SocialRuntime final : public QObject {
    Q_OBJECT
public:
    // Without `transfers` the friends page cannot send files.
    SocialRuntime(AppContext &context, DesktopRuntime &desktop, TransferRuntime *transfers, QObject *parent = nullptr);
    ~SocialRuntime() override;

    FriendsService &friends() const { return *m_friends; }
    FriendRequestNotificationService &requestNotices() const { return *m_requestNotices; }
    FriendsPageModel &friendsPage() const { return *m_friendsPage; }
    ProfilePageModel &profilePage() const { return *m_profilePage; }

private:
    std::unique_ptr<FriendsService> m_friends;
    std::unique_ptr<FriendRequestNotificationService> m_requestNotices;
    std::unique_ptr<FriendsPageModel> m_friendsPage;
    std::unique_ptr<ProfilePageModel> m_profilePage;
};

} // namespace velstrom
