/*
 * Fills the friends and profile pages with made-up data so that screenshots need no account or
 * network. Seeding runs once and sets the lists and the user's own profile; after that the page
 * setup runs for a tour page and opens or closes the person view on the friends page. Both go
 * through the models' tour entry points and share the helpers that build entries, pictures and a
 * showcase.
 */
#include "app/social_tour_samples.h"

#include "app/social_runtime.h"
#include "desktop/friends/friends_page_model.h"
#include "desktop/friends/profile_page_model.h"
#include "social/user_profile.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace velstrom {

namespace {

// The incoming flag follows from the status: "pending" gives an incoming request, "accepted" a
// plain friend. An outgoing request cannot be made with this helper.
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

// A drawn head-and-shoulders picture, so the tour shows photo avatars too.
QString samplePhoto(const QColor &from, const QColor &to)
{
    // A new QImage has undefined pixels; the gradient fill below covers the whole 160 by 120 area
    // before the figure is drawn.
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 160, 120);
    background.setColorAt(0, from);
    background.setColorAt(1, to);
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(QPointF(80, 48), 22, 24);
    // The shoulders are centred at y 122 with a vertical radius of 40, so they start at y 82 and
    // the lower edge at 120 cuts them off. The head spans y 24 to 72, which leaves a gap of 10
    // pixels between the two.
    painter.drawEllipse(QPointF(80, 122), 46, 40);
    // Ends painting before the image is read for encoding.
    painter.end();
    // Encoded in memory and returned as a data URL, so the picture loads like any other photo
    // address without a file or a download.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Shared by the user's own profile and the public one; each caller changes its copy afterwards.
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
    FriendEntry sam = person(
        QStringLiteral("u-sam"), QStringLiteral("Sam Carter"), QStringLiteral("samc"), QStringLiteral("accepted"));
    sam.photoUrl = samplePhoto(QColor(0x2f, 0x6f, 0x9f), QColor(0x1b, 0x3a, 0x5c));
    FriendEntry lina = person(
        QStringLiteral("u-lina"), QStringLiteral("Lina Park"), QStringLiteral("lina.p"), QStringLiteral("accepted"));
    lina.photoUrl = samplePhoto(QColor(0xc2, 0x7b, 0x5a), QColor(0x7a, 0x3e, 0x5c));
    // The first list holds the pending request and the second the accepted friends. One friend's
    // name is in Arabic script, so the list is also drawn with right-to-left text.
    social.friendsPage().showForTour({person(QStringLiteral("u-nadia"), QStringLiteral("Nadia Haddad"),
                                         QStringLiteral("nadia_h"), QStringLiteral("pending"))},
        {sam, lina,
            person(QStringLiteral("u-omar"), QString::fromUtf8("عمر"), QStringLiteral("omar_k"),
                QStringLiteral("accepted"))});
    UserProfile own;
    own.uid = QStringLiteral("tour-user-0001");
    own.displayName = QStringLiteral("Alex Morgan");
    own.username = QStringLiteral("alexm");
    own.bio = QStringLiteral("Sim racer and late-night RPG player.");
    own.showcase = sampleShowcase();
    // The storage text stays filled in and just its display is switched off, so the tour shows a
    // profile with a hidden part.
    own.showcase.showStorage = false;
    social.profilePage().showForTour(own, QStringLiteral("alex.morgan@velstrom.dev"));
}

void setUpSocialTourPage(SocialRuntime &social, const ScreenshotTour::Page &page)
{
    if (page.destination != DesktopNavId::friends)
        return;
    // Closes a person left open by an earlier tour page; without this, a plain friends page taken
    // after the "person" variant would still show that person.
    if (page.variant != QLatin1String("person")) {
        social.friendsPage().closePerson();
        return;
    }
    PublicProfile sam;
    sam.displayName = QStringLiteral("Sam Carter");
    sam.username = QStringLiteral("samc");
    sam.bio = QStringLiteral("Streams strategy games on weekends.");
    sam.status = QStringLiteral("none");
    // Uses the same two colours as the list entry with this id, so the list and the opened profile
    // show the same picture.
    sam.photoUrl = samplePhoto(QColor(0x2f, 0x6f, 0x9f), QColor(0x1b, 0x3a, 0x5c));
    sam.showcase = sampleShowcase();
    sam.showcase.buildTitle = QStringLiteral("Compact white build");
    social.friendsPage().showPersonForTour(QStringLiteral("u-sam"), sam);
}

} // namespace velstrom
