#include "app/social_tour_samples.h"

#include "app/social_runtime.h"
#include "desktop/friends/friends_page_model.h"
#include "desktop/friends/profile_page_model.h"
#include "social/user_profile.h"

namespace velstrom {

namespace {

FriendEntry person(const QString &uid, const QString &name, const QString &username, const QString &status)
{
    FriendEntry entry;
    entry.uid = uid;
    entry.displayName = name;
    entry.username = username;
    entry.status = status;
    entry.incoming = status == QLatin1String("pending");
    return entry;
}

ProfileShowcase sampleShowcase()
{
    ProfileShowcase showcase;
    showcase.buildTitle = QStringLiteral("Midnight Tower");
    showcase.games = {QStringLiteral("Cyberpunk 2077"), QStringLiteral("Elden Ring"), QStringLiteral("Forza Horizon 5"),
        QStringLiteral("Hades II")};
    showcase.cpu = QStringLiteral("AMD Ryzen 7 7800X3D");
    showcase.gpu = QStringLiteral("NVIDIA GeForce RTX 4070 · 12 GB");
    showcase.ram = QStringLiteral("32 GB · DDR5 · 6000 MT/s");
    showcase.storage = QStringLiteral("C: 1 TB · D: 2 TB");
    showcase.highestUptime = QStringLiteral("6d 14h");
    return showcase;
}

} // namespace

void seedSocialForTour(SocialRuntime &social)
{
    social.friendsPage().showForTour({person(QStringLiteral("u-nadia"), QStringLiteral("Nadia Haddad"),
                                         QStringLiteral("nadia_h"), QStringLiteral("pending"))},
        {person(
             QStringLiteral("u-sam"), QStringLiteral("Sam Carter"), QStringLiteral("samc"), QStringLiteral("accepted")),
            person(QStringLiteral("u-lina"), QStringLiteral("Lina Park"), QStringLiteral("lina.p"),
                QStringLiteral("accepted")),
            person(QStringLiteral("u-omar"), QString::fromUtf8("عمر"), QStringLiteral("omar_k"),
                QStringLiteral("accepted"))});
    UserProfile own;
    own.uid = QStringLiteral("tour-user-0001");
    own.displayName = QStringLiteral("Alex Morgan");
    own.username = QStringLiteral("alexm");
    own.bio = QStringLiteral("Sim racer and late-night RPG player.");
    own.showcase = sampleShowcase();
    own.showcase.showStorage = false;
    social.profilePage().showForTour(own, QStringLiteral("alex.morgan@velstrom.dev"));
}

void setUpSocialTourPage(SocialRuntime &social, const ScreenshotTour::Page &page)
{
    if (page.destination != DesktopNavId::friends)
        return;
    if (page.variant != QLatin1String("person")) {
        social.friendsPage().closePerson();
        return;
    }
    PublicProfile sam;
    sam.displayName = QStringLiteral("Sam Carter");
    sam.username = QStringLiteral("samc");
    sam.bio = QStringLiteral("Streams strategy games on weekends.");
    sam.status = QStringLiteral("none");
    sam.showcase = sampleShowcase();
    sam.showcase.buildTitle = QStringLiteral("Compact white build");
    social.friendsPage().showPersonForTour(QStringLiteral("u-sam"), sam);
}

} // namespace velstrom
