#include "app/social_runtime.h"

#include "app/app_context.h"
#include "social/friend_request_notification_service.h"
#include "social/friends_service.h"
#include "ui/velstrom_toast.h"

namespace velstrom {

SocialRuntime::SocialRuntime(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_friends(std::make_unique<FriendsService>(FriendsService::Deps {
          &context.account(), &context.functions(), &context.documents(), &context.preferences()}))
    , m_requestNotices(std::make_unique<FriendRequestNotificationService>(&context.account(), &context.documents()))
{
    connect(
        m_requestNotices.get(), &FriendRequestNotificationService::infoToast, &context.toasts(), &VelstromToast::info);
}

SocialRuntime::~SocialRuntime()
{
    m_requestNotices->stop();
}

} // namespace velstrom
