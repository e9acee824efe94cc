/*
 * Creates the friends service, the friend-request watcher and the models of the friends page and
 * the profile page, then registers their screens with the shell. The models borrow their services
 * from the context, the desktop and, if given, the transfers, so all of these must outlive this
 * object. The constructor connects the watcher but does not start it; the destructor does stop it.
 */
#include "app/social_runtime.h"

#include "app/app_context.h"
#include "app/transfer_runtime.h"
#include "desktop/desktop_nav_id.h"
#include "desktop/desktop_runtime.h"
#include "desktop/desktop_shell.h"
#include "desktop/friends/friends_page_model.h"
#include "desktop/friends/profile_page_model.h"
#include "social/friend_request_notification_service.h"
#include "social/friends_service.h"
#include "ui/velstrom_toast.h"

#include <QtQml/qqmlextensionplugin.h>

// Whoever builds the pages also brings their QML module along.
Q_IMPORT_QML_PLUGIN(Velstrom_FriendsPlugin)

namespace velstrom {

SocialRuntime::SocialRuntime(AppContext &context, DesktopRuntime &desktop, TransferRuntime *transfers, QObject *parent)
    : QObject(parent)
    , m_friends(std::make_unique<FriendsService>(FriendsService::Deps {
          &context.account(), &context.functions(), &context.documents(), &context.preferences()}))
    , m_requestNotices(std::make_unique<FriendRequestNotificationService>(&context.account(), &context.documents()))
{
    // The watcher knows nothing of the toasts; it emits its text and this connection shows it.
    connect(
        m_requestNotices.get(), &FriendRequestNotificationService::infoToast, &context.toasts(), &VelstromToast::info);

    FriendsPageModel::Deps page;
    page.friends = m_friends.get();
    // A null pointer is passed on as null, so the page model has to cope with having no file
    // sender.
    page.files = transfers ? &transfers->friendSends() : nullptr;
    page.toasts = &context.toasts();
    page.quests = &context.quests();
    m_friendsPage = std::make_unique<FriendsPageModel>(page);
    FriendsPageModel::setInstance(m_friendsPage.get());

    DesktopShell *shell = &desktop.shell();
    ProfilePageModel::Deps profile;
    profile.profile = &desktop.profile();
    profile.photo = &desktop.photo();
    profile.account = &context.account();
    profile.toasts = &context.toasts();
    profile.quests = &context.quests();
    // Sign-out goes through the shell and not straight to the account, so the shell's own handling
    // runs as well.
    profile.signOut = [shell] { return shell->signOut(); };
    ShowcaseEditorModel::Deps editor;
    editor.profile = &desktop.profile();
    editor.api = &context.agentApi();
    editor.catalog = &context.pcCatalog();
    editor.pcData = &context.pcData();
    editor.toasts = &context.toasts();
    editor.quests = &context.quests();
    // The profile page and its showcase editor were given the same profile service above, so both
    // work on one profile.
    m_profilePage = std::make_unique<ProfilePageModel>(std::move(profile), std::move(editor));
    ProfilePageModel::setInstance(m_profilePage.get());

    shell->registerPage(
        DesktopNavId::friends, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Friends/qml/DesktopFriendsScreen.qml")));
    shell->registerRoute(
        DesktopShell::profileRoute, QUrl(QStringLiteral("qrc:/qt/qml/Velstrom/Friends/qml/ProfileHubScreen.qml")));
}

SocialRuntime::~SocialRuntime()
{
    // Stopped first, while the pages and services still exist, so the watcher is at rest before
    // anything it works beside is torn down.
    m_requestNotices->stop();
    FriendsPageModel::setInstance(nullptr);
    ProfilePageModel::setInstance(nullptr);
}

} // namespace velstrom
